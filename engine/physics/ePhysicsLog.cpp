/*
 * Sends printf-style physics messages to one log channel, built on first use and shared by sink
 * setter and writer.
 */
#include "engine/physics/ePhysicsLog.h"

#include "cCore/cLogChannel.h"

namespace {
cLogChannel& Channel() {
    static cLogChannel channel;
    return channel;
}
}  // namespace

void SetPhysicsLogSink(PhysicsLogSink sink) { Channel().SetSink(std::move(sink)); }

void PhysicsLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Channel().WriteV(format, args);
    va_end(args);
}
