#pragma once
// One line per failed read or refused request of the geometry layer: the class
// and the reason. Tests install a sink to count and read the lines.
#include <cstdint>
#include <functional>
#include <string>

class cChunkReader;
class cObjectStream;

using GeometryLogSink = std::function<void(const std::string& line)>;
void SetGeometryLogSink(GeometryLogSink sink);  // empty: stderr
void GeometryLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Keeps one line per failed read however deeply the readers nest. Every Read of
// the layer opens a scope with its class name; within the outermost scope the
// first line stands (a nested class's line carries the outermost class's name
// in front) and later lines of that read are dropped. A scope that closes on a
// failed stream nothing has reported yet (a chunk cut short, a broken marker)
// reports it for its class. One state per thread: the loader reads too.
class eGeomReadScope {
public:
    eGeomReadScope(const char* className, const cObjectStream& stream);
    ~eGeomReadScope();
    eGeomReadScope(const eGeomReadScope&) = delete;
    eGeomReadScope& operator=(const eGeomReadScope&) = delete;

private:
    const char* className;
    const cObjectStream& stream;
};

// Opens the chunk at the stream's position and accepts versions lowest to
// highest; any other is skipped with one line naming the class.
[[nodiscard]] bool OpenGeomChunk(cChunkReader& chunk, cObjectStream& stream, uint32_t lowest, uint32_t highest,
                                 const char* className);
