/*
 * Defines the script globals. Each start value stands both in its definition and in
 * ResetScriptGlobals, and the two must agree.
 */
#include "game/script/gcScriptGlobals.h"

int32_t ScriptEnableCount = 1;
uint32_t NetworkSessionFlags = 0;
gcScriptFrame* CurrentScriptFrame = nullptr;
float CurrentSwitchValue = 0.0f;
uint32_t ScriptRunDepth = 0;
bool ScriptRunDepthReported = false;

void ResetScriptGlobals() {
    ScriptEnableCount = 1;
    NetworkSessionFlags = 0;
    CurrentScriptFrame = nullptr;
    CurrentSwitchValue = 0.0f;
    ScriptRunDepth = 0;
    ScriptRunDepthReported = false;
}
