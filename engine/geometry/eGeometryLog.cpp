#include "engine/geometry/eGeometryLog.h"

#include "cCore/cLogChannel.h"

namespace {
cLogChannel& Channel() {
    static cLogChannel channel;
    return channel;
}
}  // namespace

void SetGeometryLogSink(GeometryLogSink sink) { Channel().SetSink(std::move(sink)); }

void GeometryLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Channel().WriteV(format, args);
    va_end(args);
}
