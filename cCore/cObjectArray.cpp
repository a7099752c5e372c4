/*
 * Manages a resizable block of owned object pointers. Resize does the block allocation and
 * freeing; Clear, CopyFrom and Read go through it, the last two then filling the slots. The pool
 * is looked up from the array's own address, so the block comes from the pool that holds the
 * array. Elements are given the array's owner as theirs, since the array is not a cBase itself.
 */
#include "cCore/cObjectArray.h"

#include "cCore/cBase.h"
#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemPool.h"
#include "cCore/cObjectStream.h"

#include <cstring>

namespace {

// The count needs 4 bytes; 8 keep the pointers on the block's alignment. With 8-byte pointers,
// three elements take 8 + 24 = 32 bytes.
constexpr size_t kHeaderSize = 8;
constexpr size_t kBlockAlignment = 8;
// Each stored element takes at least its u32 class id.
constexpr uint64_t kMinStoredElement = 4;

uint32_t* CountWord(cBase** data) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(data) - 4);
}

void* RawBlock(cBase** data) {
    return reinterpret_cast<uint8_t*>(data) - kHeaderSize;
}

}  // namespace

bool cObjectArray::Resize(uint32_t count) {
    uint32_t oldCount = GetCount();
    if (count == oldCount) {
        return true;
    }
    cBase** newData = nullptr;
    if (count != 0) {
        size_t bytes = kHeaderSize + static_cast<size_t>(count) * sizeof(cBase*);
        void* block = PoolAllocAligned(bytes, kBlockAlignment, cMemPool::FindOwner(this));
        // Nothing has changed yet, so a failed allocation leaves the old array intact.
        if (block == nullptr) {
            return false;
        }
        std::memset(block, 0, bytes);
        newData = reinterpret_cast<cBase**>(static_cast<uint8_t*>(block) + kHeaderSize);
        *CountWord(newData) = count;
    }
    uint32_t kept = count < oldCount ? count : oldCount;
    for (uint32_t i = 0; i < kept; ++i) {
        newData[i] = data[i];
    }
    // Pointers below kept now belong to the new block; just the surplus objects are destroyed.
    for (uint32_t i = kept; i < oldCount; ++i) {
        delete data[i];
    }
    if (data != nullptr) {
        MemFree(RawBlock(data));
    }
    data = newData;
    return true;
}

void cObjectArray::Clear() {
    Resize(0);
}

void cObjectArray::SetElement(uint32_t index, cBase* object) {
    // Without this test the object would be deleted and then stored.
    if (data[index] == object) {
        return;
    }
    delete data[index];
    data[index] = object;
    if (object != nullptr) {
        object->owner = owner;
    }
}

void cObjectArray::CopyFrom(const cObjectArray& other) {
    if (&other == this) {
        return;
    }
    // Old elements go first; otherwise Resize would keep them and the clones would overwrite their
    // pointers.
    Clear();
    uint32_t count = other.GetCount();
    if (!Resize(count)) {
        return;
    }
    cMemPool* pool = cMemPool::FindOwner(this);
    for (uint32_t i = 0; i < count; ++i) {
        cBase* source = other.data[i];
        data[i] = source != nullptr ? source->Clone(pool, owner) : nullptr;
    }
}

void cObjectArray::InitialiseAll(cMemPool* pool) {
    uint32_t count = GetCount();
    for (uint32_t i = 0; i < count; ++i) {
        if (data[i] != nullptr) {
            data[i]->Initialise(pool, 1);
        }
    }
}

void cObjectArray::Write(cChunkWriter& writer) const {
    uint32_t count = GetCount();
    writer.WriteUInt32(count);
    for (uint32_t i = 0; i < count; ++i) {
        writer.WriteObject(data[i]);
    }
}

bool cObjectArray::Read(cChunkReader& reader, const cType* kind) {
    uint32_t count = reader.ReadUInt32();
    if (!reader.IsOk()) {
        return false;
    }
    // With 40 bytes left at most 10 elements fit, so a count of 11 fails here.
    if (count > reader.stream->BytesLeft() / kMinStoredElement) {
        reader.stream->Fail();
        return false;
    }
    if (!Resize(count)) {
        reader.stream->Fail();
        return false;
    }
    cMemPool* pool = cMemPool::FindOwner(this);
    bool ok = true;
    for (uint32_t i = 0; i < count && reader.IsOk(); ++i) {
        if (!reader.ReadObject(pool, owner, &data[i], kind)) {
            // A failed element fails the result, but the loop goes on while the reader is still
            // good.
            ok = false;
        }
    }
    return ok && reader.IsOk();
}
