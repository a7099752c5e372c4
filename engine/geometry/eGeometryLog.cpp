#include "engine/geometry/eGeometryLog.h"

#include <cstdarg>
#include <cstdio>

namespace {
GeometryLogSink& Sink() {
    static GeometryLogSink sink;
    return sink;
}
}  // namespace

void SetGeometryLogSink(GeometryLogSink sink) { Sink() = std::move(sink); }

void GeometryLog(const char* format, ...) {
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
