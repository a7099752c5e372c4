/*
 * Keeps object handles in one block from the pool that owns the array. Resize does the allocating
 * for Assign and Read, which clear the old contents first when they need a new block.
 */
#include "engine/video/materials/eHandleArray.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemPool.h"
#include "cCore/cObjectStream.h"

#include <new>

bool eHandleArray::Resize(int32_t n) {
    if (n == count) return true;
    cObjectHandle* block = nullptr;
    if (n > 0) {
        block = static_cast<cObjectHandle*>(
            PoolAllocAligned(sizeof(cObjectHandle) * size_t(n), alignof(cObjectHandle), cMemPool::FindOwner(this)));
        // The old block is still untouched here, so a failed allocation leaves the array as it
        // was.
        if (block == nullptr) return false;
        for (int32_t i = 0; i < n; ++i) ::new (&block[i]) cObjectHandle(i < count ? data[i] : cObjectHandle{});
    }
    MemFree(data);
    data = block;
    count = n > 0 ? n : 0;
    return true;
}

void eHandleArray::Assign(const eHandleArray& other) {
    if (this == &other) return;
    if (other.count != count) {
        Clear();
        if (!Resize(other.count)) return;
    }
    for (int32_t i = 0; i < count; ++i) data[i] = other.data[i];
}

void eHandleArray::Clear() {
    MemFree(data);
    data = nullptr;
    count = 0;
}

void eHandleArray::Write(cChunkWriter& writer) const {
    writer.WriteInt32(count);
    for (int32_t i = 0; i < count; ++i) data[i].Write(writer);
}

bool eHandleArray::Read(cChunkReader& reader, cMemPool* pool) {
    // The count is checked before allocating: with 16 bytes left, 4 passes and 5 fails. The 64-bit
    // product matters, as 0x40000000 * 4 would wrap to 0 in 32 bits.
    uint32_t n = reader.ReadUInt32();
    // Every stored reference takes at least four bytes.
    if (!reader.IsOk() || uint64_t(n) * 4 > reader.stream->BytesLeft() || n > 0x3FFFFFFFu) {
        reader.stream->Fail();
        return false;
    }
    Clear();
    if (!Resize(int32_t(n))) return false;
    for (int32_t i = 0; i < count; ++i) {
        if (!data[i].Read(reader, pool)) return false;
    }
    return true;
}
