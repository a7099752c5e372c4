/*
 * Formats printf-style lines into one shared channel, which is created on first use and so is
 * ready for early callers.
 */
#include "game/flow/gcFlowLog.h"

#include "cCore/cLogChannel.h"

namespace {
cLogChannel& Channel() {
    static cLogChannel channel;
    return channel;
}
}  // namespace

void SetFlowLogSink(FlowLogSink sink) { Channel().SetSink(std::move(sink)); }

void FlowLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Channel().WriteV(format, args);
    va_end(args);
}
