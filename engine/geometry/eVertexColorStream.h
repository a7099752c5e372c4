#pragma once
// Per-vertex colours of one model or heightmap instance: a system copy of
// the colours and a device buffer of 4-byte entries made and filled under the
// video device lock. Records and their colours come from the render-data pool.
#include <cstdint>

class cChunkReader;
class cChunkWriter;
class cMemPool;
class cObjectStream;
namespace platform {
class VideoVertexBuffer;
}

struct eVertexColorStream {
    static constexpr uint32_t kChunkVersion = 1;

    uint32_t count = 0;
    uint32_t* colours = nullptr;
    platform::VideoVertexBuffer* buffer = nullptr;

    // count white colours and their buffer in the render-data pool of pool;
    // null when memory or the buffer cannot be had.
    static eVertexColorStream* Create(cMemPool* pool, uint32_t count);
    // The colour chunk: u8 present, then a u32 count and the colours. Version 0
    // is skipped; others read as version 1. Sets *out (null when absent); false
    // when the chunk is damaged (nothing is allocated beyond its bytes).
    static bool ReadChunk(cObjectStream& stream, cMemPool* pool, eVertexColorStream** out);
    static void WriteChunk(cObjectStream& stream, const eVertexColorStream* record);
    static void Release(eVertexColorStream*& record);

    // Copies the colours into the device buffer under the device lock.
    bool Upload();
};
