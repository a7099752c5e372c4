#pragma once
// What the script language needs of the game data, which sits above it: the
// event-parameter objects that calls carry (the initiator, participants,
// enumeration parameters and event string a called event receives). The game
// data installs the two operations at start-up; with none installed, calls run
// without their event parameters and their text shows nothing for them.
#include <cstdint>
#include <string>

class cBase;
struct gcEventContext;
struct gcEventParams;

struct gcScriptDataServices {
    // Fills context and params for the called event from object; the event
    // string may point into buffer (size wide characters).
    using EvaluateEventParams = void (*)(cBase* object, gcEventContext* context, gcEventParams* params,
                                         char16_t* buffer, uint32_t size);
    // Appends object's items, each after ", " once anything was written
    // (writtenBefore for what came before); true when it wrote anything.
    using AppendEventParamsText = bool (*)(const cBase* object, std::string& text, bool writtenBefore);

    EvaluateEventParams evaluateEventParams = nullptr;
    AppendEventParamsText appendEventParamsText = nullptr;
};

void InstallScriptDataServices(const gcScriptDataServices& services);
const gcScriptDataServices& GetScriptDataServices();
void ResetScriptDataServices();
