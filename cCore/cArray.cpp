/*
 * Gives dynamic arrays their memory and checks the counts they read from a stream. A block comes
 * from the pool that holds the array object, or else from the C heap, and its count word also
 * records the padding needed to find the raw start again at release. cArray's Read checks a stored
 * count here before it allocates, so an impossible count fails the stream first.
 */
#include "cCore/cArray.h"

#include "cCore/cMemPool.h"
#include "cCore/cObjectStream.h"

#include <cstdlib>

namespace {

// The source location natural blocks are tagged with.
constexpr const char* kTagFile = "cCore/cArray";
constexpr int kTagLine = 274;

void* AllocateRaw(const void* arrayObject, uint64_t bytes, size_t alignment, bool tagged) {
    // The limit keeps the casts to size_t below from cutting off high bits where size_t has 32
    // bits.
    if (bytes > SIZE_MAX / 2) {
        return nullptr;
    }
    cMemPool* pool = cMemPool::FindOwner(arrayObject);
    if (pool == nullptr) {
        // The C heap: malloc's alignment (16) serves every form.
        return std::malloc(static_cast<size_t>(bytes));
    }
    // A pool without an allocator means failure; the C heap does not step in.
    if (pool->allocator == nullptr) {
        return nullptr;
    }
    return pool->allocator->Alloc(static_cast<size_t>(bytes), alignment, tagged ? kTagFile : nullptr,
                                  tagged ? kTagLine : -1);
}

void StoreWord(void* at, uint32_t value) {
    std::memcpy(at, &value, 4);
}

}  // namespace

void* ArrayAllocateBlock(const void* arrayObject, uint32_t count, size_t elementSize, size_t elementAlignment) {
    if (count == 0 || count >= kArrayCountLimit) {
        return nullptr;
    }
    uint64_t payload = static_cast<uint64_t>(count) * elementSize;
    uintptr_t raw = 0;
    uintptr_t data = 0;
    if (elementAlignment <= 4) {
        raw = reinterpret_cast<uintptr_t>(AllocateRaw(arrayObject, payload + 4, elementAlignment, true));
        data = raw + 4;
    } else if (elementAlignment == 8) {
        raw = reinterpret_cast<uintptr_t>(AllocateRaw(arrayObject, payload + 8, 4, true));
        // With raw at 16, data is 27 rounded down to 24 and one padding word precedes the count;
        // with raw at 20, data is again 24 and there is none.
        data = (raw + 11) & ~uintptr_t{7};
    } else if (elementAlignment == 16) {
        raw = reinterpret_cast<uintptr_t>(AllocateRaw(arrayObject, payload + 16, 0, false));
        data = (raw + 19) & ~uintptr_t{15};
    } else {
        return nullptr;
    }
    if (raw == 0) {
        return nullptr;
    }
    // For raw on a 4-byte boundary the distance is 4 to 16 bytes, so the result is 0 to 3 and fits
    // the two top bits.
    uint32_t padding = static_cast<uint32_t>((data - raw) / 4 - 1);
    StoreWord(reinterpret_cast<void*>(data - 4), count | (padding << 30));
    return reinterpret_cast<void*>(data);
}

void* ArrayRawBlock(const void* data) {
    uint32_t padding = ArrayCountWord(data) >> 30;
    return const_cast<uint8_t*>(static_cast<const uint8_t*>(data) - 4 - 4 * padding);
}

void ArrayReleaseBlock(void* data) {
    if (data != nullptr) {
        MemFree(ArrayRawBlock(data));
    }
}

bool ArrayCheckStoredCount(cChunkReader& reader, uint32_t count, uint32_t leastStoredBytes) {
    if (count >= kArrayCountLimit ||
        static_cast<uint64_t>(count) * leastStoredBytes > reader.stream->BytesLeft()) {
        reader.stream->Fail();
        return false;
    }
    return true;
}

bool cArrayElement<cByteTriple>::ReadElements(cChunkReader& reader, int32_t count, cByteTriple* first) {
    for (int32_t i = 0; i < count; ++i) {
        for (uint8_t& byte : first[i].bytes) {
            byte = reader.ReadUInt8();
        }
    }
    return reader.IsOk();
}

void cArrayElement<cByteTriple>::WriteElements(cChunkWriter& writer, int32_t count, const cByteTriple* first) {
    for (int32_t i = 0; i < count; ++i) {
        for (uint8_t byte : first[i].bytes) {
            writer.WriteUInt8(byte);
        }
    }
}
