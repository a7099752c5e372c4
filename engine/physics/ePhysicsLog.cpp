#include "engine/physics/ePhysicsLog.h"

#include <cstdarg>
#include <cstdio>

namespace {
PhysicsLogSink& Sink() {
    static PhysicsLogSink sink;
    return sink;
}
}  // namespace

void SetPhysicsLogSink(PhysicsLogSink sink) { Sink() = std::move(sink); }

void PhysicsLog(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (Sink()) {
        Sink()(line);
    } else {
        std::fprintf(stderr, "%s\n", line);
    }
}
