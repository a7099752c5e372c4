/*
 * Sends formatted script lines to one shared channel, built on first use so that logging works
 * even during static initialisation.
 */
#include "game/script/gcScriptLog.h"

#include "cCore/cLogChannel.h"

namespace {
cLogChannel& Channel() {
    static cLogChannel channel;
    return channel;
}
}  // namespace

void SetScriptLogSink(ScriptLogSink sink) { Channel().SetSink(std::move(sink)); }

void ScriptLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Channel().WriteV(format, args);
    va_end(args);
}
