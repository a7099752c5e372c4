#pragma once
// The plain globals of the script language, all of the main thread: the
// running frame, the enable count that gates every run, the value of the
// switch being matched, the depth of nested event runs, and the network
// session's flag word that scripts consult. ResetScriptGlobals puts them back
// to their start values (tests).
#include <cstdint>

struct gcScriptFrame;

// Scripts run only while this is exactly 1; code that must not let scripts
// react lowers it around its work.
extern int32_t ScriptEnableCount;

// The session flag bits of the network layer, kept here because the script
// language and the game layer below the network read them.
enum NetworkSessionFlagBits : uint32_t {
    NetworkSessionRunning = 0x1,
    NetworkSessionClient = 0x2,
    NetworkSessionHost = 0x4,
    NetworkSessionConfigured = 0x8,      // the configuration's session flag, copied at start
    NetworkSessionRandomSeeded = 0x10,   // the shared generator has been seeded
};
// 0 until the network session writes it.
extern uint32_t NetworkSessionFlags;

// The frame of the running list, or null outside scripts.
extern gcScriptFrame* CurrentScriptFrame;
// Written by each switch, read by its cases and ranges; not saved across nesting.
extern float CurrentSwitchValue;
// Event runs in progress, and whether the outermost one has reported its depth limit.
extern uint32_t ScriptRunDepth;
extern bool ScriptRunDepthReported;

void ResetScriptGlobals();
