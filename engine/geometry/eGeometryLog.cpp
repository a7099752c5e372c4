/*
 * Sends formatted geometry messages to one shared channel and thins them out while reads are in
 * progress. Scopes raise a per-thread depth as readers nest, and the logger consults that state to
 * drop or prefix a line. The chunk opener reports unknown versions through the same logger.
 */
#include "engine/geometry/eGeometryLog.h"

#include "cCore/cChunkReader.h"
#include "cCore/cLogChannel.h"
#include "cCore/cObjectStream.h"

#include <cstdio>

namespace {
cLogChannel& Channel() {
    static cLogChannel channel;
    return channel;
}

void Write(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Write(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Channel().WriteV(format, args);
    va_end(args);
}

struct ReadState {
    int depth = 0;
    bool reported = false;        // the outermost read has its line
    const char* outer = nullptr;  // the outermost read's class
};
thread_local ReadState readState;
}  // namespace

void SetGeometryLogSink(GeometryLogSink sink) { Channel().SetSink(std::move(sink)); }

void GeometryLog(const char* format, ...) {
    ReadState& state = readState;
    if (state.depth > 0 && state.reported) return;
    va_list args;
    va_start(args, format);
    // In a nested read the line gets the outermost class in front, for example "Outer: Inner:
    // reason"; the inner text is cut at 447 characters.
    if (state.depth > 1) {
        char line[448];
        std::vsnprintf(line, sizeof line, format, args);
        Write("%s: %s", state.outer, line);
    } else {
        Channel().WriteV(format, args);
    }
    va_end(args);
    if (state.depth > 0) state.reported = true;
}

eGeomReadScope::eGeomReadScope(const char* className, const cObjectStream& stream)
    : className(className), stream(stream) {
    ReadState& state = readState;
    if (state.depth++ == 0) {
        state.reported = false;
        state.outer = className;
    }
}

eGeomReadScope::~eGeomReadScope() {
    // Must run before the depth drops, so the line still counts as part of this read and gets its
    // prefix.
    if (stream.IsFailed() && !readState.reported) {
        GeometryLog("%s: chunk damaged or cut short (offset %llu)", className,
                    static_cast<unsigned long long>(stream.GetOffset()));
    }
    --readState.depth;
}

bool OpenGeomChunk(cChunkReader& chunk, cObjectStream& stream, uint32_t lowest, uint32_t highest,
                   const char* className) {
    // No line here: if the stream failed, the caller's scope reports it on closing.
    if (!chunk.Begin(stream, highest, 0)) return false;
    if (chunk.version < lowest || chunk.version > highest) {
        GeometryLog("%s: chunk version %u unknown, skipped", className, chunk.version);
        chunk.Skip();
        return false;
    }
    return true;
}
