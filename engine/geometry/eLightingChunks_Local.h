#pragma once
// Chunk helpers the lighting, shadow, flare and fluid classes share.
#include "cCore/cChunkReader.h"
#include "engine/geometry/eGeometryLog.h"

#include <cstdint>

// Opens the chunk at the stream's position and accepts versions lowest to
// highest; any other is skipped with one line naming the class.
[[nodiscard]] inline bool OpenLightingChunk(cChunkReader& chunk, cObjectStream& stream, uint32_t lowest,
                                            uint32_t highest, const char* className) {
    if (!chunk.Begin(stream, highest, 0)) return false;
    if (chunk.version < lowest || chunk.version > highest) {
        GeometryLog("%s: chunk version %u unknown, skipped", className, chunk.version);
        chunk.Skip();
        return false;
    }
    return true;
}
