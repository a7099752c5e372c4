/*
 * Formats printf-style messages and hands each one to a single channel, built on first use, whose
 * sink can be replaced.
 */
#include "engine/world/eWorldLog.h"

#include "cCore/cLogChannel.h"

namespace {
cLogChannel& Channel() {
    static cLogChannel channel;
    return channel;
}
}  // namespace

void SetWorldLogSink(WorldLogSink sink) { Channel().SetSink(std::move(sink)); }

void WorldLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Channel().WriteV(format, args);
    va_end(args);
}
