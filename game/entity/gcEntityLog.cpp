/*
 * Formats entity log lines into one channel shared by all callers, built on first use rather than
 * at program start.
 */
#include "game/entity/gcEntityLog.h"

#include "cCore/cLogChannel.h"

namespace {
cLogChannel& Channel() {
    static cLogChannel channel;
    return channel;
}
}  // namespace

void SetEntityLogSink(EntityLogSink sink) { Channel().SetSink(std::move(sink)); }

void EntityLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Channel().WriteV(format, args);
    va_end(args);
}
