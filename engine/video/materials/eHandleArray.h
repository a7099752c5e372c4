#pragma once
// TODO: a stand-in for the core's dynamic array of handles until it lands:
// the same one-word-plus-count storage in the pool that contains the array,
// the same stored form (u32 count, then each handle as a reference).
#include "cCore/cObjectHandle.h"
#include <cstdint>

class eHandleArray {
public:
    eHandleArray() = default;
    ~eHandleArray() { Clear(); }
    eHandleArray(const eHandleArray&) = delete;
    eHandleArray& operator=(const eHandleArray&) = delete;

    int32_t GetCount() const { return count; }
    cObjectHandle& operator[](int32_t i) { return data[i]; }
    const cObjectHandle& operator[](int32_t i) const { return data[i]; }
    // Exactly n handles (new ones null) from the pool containing the array.
    bool Resize(int32_t n);
    void Assign(const eHandleArray& other);
    void Clear();
    void Write(cChunkWriter& writer) const;
    // A count beyond what the chunk can hold fails without allocating.
    [[nodiscard]] bool Read(cChunkReader& reader, cMemPool* pool);

private:
    cObjectHandle* data = nullptr;
    int32_t count = 0;
};
