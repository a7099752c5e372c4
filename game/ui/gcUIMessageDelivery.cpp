// The interface messages delivered through the script layer's message
// handlers: message n is entry n of the game globals' "Events".
#include "game/data/gcEnumeration.h"
#include "game/data/gcGameGlobals.h"
#include "game/data/gcMessageHandler.h"
#include "game/script/gcScriptFrame.h"
#include "game/ui/gcUIMessages.h"

namespace {

// The "Events" entry of the message; a reference to nothing without the globals.
gcEnumerationEntryRef MessageRef(uint32_t message) {
    const gcGameGlobals* globals = GetGameGlobals();
    const gcEnumeration* events = globals != nullptr ? gcEnumeration::Cast(globals->eventsEnumeration.Get()) : nullptr;
    // A message past the last entry gives the empty reference, which Matches then refuses for each
    // handler.
    if (events == nullptr || static_cast<int32_t>(message) >= events->GetEntryCount()) return {};
    return events->GetEntryRef(static_cast<int32_t>(message));
}

bool Matches(const gcMessageHandler& handler, const gcEnumerationEntryRef& message) {
    // Without the key test, a handler whose message was never set could match a message that did
    // not resolve.
    return message.key != 0 && handler.message.container == message.container && handler.message.key == message.key;
}

float Dispatch(const cObjectArray& handlers, uint32_t message, gcEventContext& context, const gcEventParams& params,
               bool* handled) {
    const gcEnumerationEntryRef entry = MessageRef(message);
    float result = 0.0f;
    *handled = false;
    for (uint32_t i = 0, n = handlers.GetCount(); i < n; ++i) {
        gcMessageHandler* handler = gcMessageHandler::Cast(handlers.GetElement(i));
        if (handler == nullptr || !Matches(*handler, entry)) continue;
        // Each handler gets a fresh copy, so what one does to its parameters does not reach the
        // next.
        gcEventParams copy(params);
        // Set again before each run, because the handler before may have cleared it; a handler
        // passes the message on by clearing the flag.
        context.eventHandled = 1;
        float value = result;
        // A failed run leaves the earlier result standing. If the first handler returns 2 and
        // clears the flag, and the second returns 5 and leaves it set, the result is 5, handled,
        // and a third does not run.
        if (handler->Invoke(context, copy, &value)) result = value;
        if (context.eventHandled != 0) {
            *handled = true;
            break;
        }
    }
    return result;
}

bool HasUsable(const cObjectArray& handlers, uint32_t message) {
    const gcEnumerationEntryRef entry = MessageRef(message);
    for (uint32_t i = 0, n = handlers.GetCount(); i < n; ++i) {
        const gcMessageHandler* handler = gcMessageHandler::Cast(handlers.GetElement(i));
        if (handler != nullptr && Matches(*handler, entry) && entry.IsValid(0) && !handler->IsEmpty()) return true;
    }
    return false;
}

}  // namespace

bool FindUIMessage(const cEntryRef& entry, uint32_t* message) {
    const gcGameGlobals* globals = GetGameGlobals();
    // Keys mean something only within their own container, so an entry of another enumeration is
    // turned away before its index is asked for. On failure the output stays untouched.
    if (globals == nullptr || entry.container != globals->eventsEnumeration) return false;
    const int32_t index = gcEnumerationEntryRef(entry).GetIndex(0);
    if (index < 0) return false;
    *message = static_cast<uint32_t>(index);
    return true;
}

void InstallUIMessageDelivery() {
    gcUIMessageServices services;
    services.dispatch = Dispatch;
    services.hasUsableHandler = HasUsable;
    InstallUIMessageServices(services);
}
