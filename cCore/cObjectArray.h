#pragma once
// An owned array of owned objects: a block of cBase pointers (nulls allowed)
// with its u32 count in the word before the first element, and the owner given
// to the elements. Stored as the count, then each element as an owned object.
// Blocks come from the pool that contains the array, aligned to 8: raw block
// at data - 8, count at data - 4.
#include <cstdint>

class cBase;
class cChunkReader;
class cChunkWriter;
class cMemPool;
class cType;

class cObjectArray {
public:
    cBase** data = nullptr;
    cBase* owner = nullptr;

    explicit cObjectArray(cBase* owner) : owner(owner) {}
    cObjectArray(const cObjectArray&) = delete;
    cObjectArray& operator=(const cObjectArray&) = delete;
    ~cObjectArray() { Clear(); }

    uint32_t GetCount() const { return data != nullptr ? reinterpret_cast<const uint32_t*>(data)[-1] : 0; }
    cBase* GetElement(uint32_t index) const { return data[index]; }
    // A block of count pointers: the first ones moved over, new ones null,
    // those beyond count destroyed. False when the block cannot be had.
    bool Resize(uint32_t count);
    void Clear();
    // Destroys the old element unless it is object; object's owner becomes the array's owner.
    void SetElement(uint32_t index, cBase* object);
    void CopyFrom(const cObjectArray& other);
    void InitialiseAll(cMemPool* pool);

    void Write(cChunkWriter& writer) const;
    // Elements not of kind (null: any) are left null. A count larger than the
    // bytes left in the chunk could hold fails the stream before any allocation.
    bool Read(cChunkReader& reader, const cType* kind = nullptr);
};
