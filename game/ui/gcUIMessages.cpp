/*
 * Forwards interface messages through a replaceable pair of function pointers, so that senders
 * need not know the handler class.
 */
#include "game/ui/gcUIMessages.h"

#include "game/script/gcScriptGlobals.h"

namespace {

gcUIMessageServices installed;

}  // namespace

void InstallUIMessageServices(const gcUIMessageServices& services) {
    installed = services;
}

float DispatchUIMessage(const cObjectArray& handlers, uint32_t message, gcEventContext& context,
                        const gcEventParams& params, bool* handled) {
    if (handled != nullptr) *handled = false;
    // Messages run only while scripts do.
    if (installed.dispatch == nullptr || ScriptEnableCount != 1) return 0.0f;
    // The delivery writes its flag unconditionally, while the caller's pointer may be null; the
    // local stands between them.
    bool ran = false;
    const float result = installed.dispatch(handlers, message, context, params, &ran);
    if (handled != nullptr) *handled = ran;
    return result;
}

bool HasUsableUIHandler(const cObjectArray& handlers, uint32_t message) {
    return installed.hasUsableHandler != nullptr && installed.hasUsableHandler(handlers, message);
}
