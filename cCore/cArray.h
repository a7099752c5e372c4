#pragma once
// The dynamic array: one word, a pointer to the first element. The u32 before
// the elements holds the count in bits 0-29 and, in aligned blocks, the
// padding words before it in bits 30-31. No capacity: every change of length
// reallocates to exactly the new length, from the pool whose region holds the
// array object (the C heap when none does); a block is released to the pool
// that holds it. Elements are copied, never moved. One thread at a time.
//
// Stored forms go through cArrayElement<T>, specialised once per element kind
// beside the kind: the least bytes one element takes in a stream, and its
// ReadElements and WriteElements.
#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemPool.h"
#include "cCore/cObjectStream.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

static_assert(std::endian::native == std::endian::little, "plain arrays are read and written as little-endian blocks");

inline constexpr uint32_t kArrayCountMask = 0x3FFFFFFFu;
inline constexpr uint32_t kArrayCountLimit = 0x40000000u;  // counts from here on cannot be stored

// The block for count elements of the given size in the form the alignment
// asks for (1, 2, 4: count at raw, data at raw + 4; 8: data = (raw + 11) & ~7;
// 16: data = (raw + 19) & ~15), taken from the pool whose region holds
// arrayObject. Returns the data pointer with the count word written, or null.
void* ArrayAllocateBlock(const void* arrayObject, uint32_t count, size_t elementSize, size_t elementAlignment);
// Frees the raw block of data (4 x (1 + bits 30-31) before it); nothing for null.
void ArrayReleaseBlock(void* data);
// The raw block that holds data.
void* ArrayRawBlock(const void* data);
// The whole count word of data.
inline uint32_t ArrayCountWord(const void* data) {
    uint32_t word;
    std::memcpy(&word, static_cast<const uint8_t*>(data) - 4, 4);
    return word;
}
// True when count elements of at least leastStoredBytes each fit in the bytes
// left of the innermost open chunk and count is below 2^30; otherwise the
// stream fails.
bool ArrayCheckStoredCount(cChunkReader& reader, uint32_t count, uint32_t leastStoredBytes);

// The stored form of one element kind. The primary template has none: an
// array of a kind without a specialisation cannot be read or written.
template <class T>
struct cArrayElement;

// Plain numbers: the elements' bytes as one block (the host is little-endian).
template <class T>
struct cArrayPlainElement {
    static constexpr uint32_t kLeastStoredBytes = sizeof(T);
    static bool ReadElements(cChunkReader& reader, int32_t count, T* first) {
        return count <= 0 || reader.ReadBytes(static_cast<size_t>(count) * sizeof(T), first);
    }
    static void WriteElements(cChunkWriter& writer, int32_t count, const T* first) {
        if (count > 0) {
            writer.WriteBytes(static_cast<size_t>(count) * sizeof(T), first);
        }
    }
};

template <> struct cArrayElement<uint8_t> : cArrayPlainElement<uint8_t> {};
template <> struct cArrayElement<uint16_t> : cArrayPlainElement<uint16_t> {};
template <> struct cArrayElement<char16_t> : cArrayPlainElement<char16_t> {};
template <> struct cArrayElement<int16_t> : cArrayPlainElement<int16_t> {};
template <> struct cArrayElement<uint32_t> : cArrayPlainElement<uint32_t> {};
template <> struct cArrayElement<int32_t> : cArrayPlainElement<int32_t> {};
template <> struct cArrayElement<float> : cArrayPlainElement<float> {};

// Three bytes, stored one at a time.
struct cByteTriple {
    uint8_t bytes[3] = {};
};

template <>
struct cArrayElement<cByteTriple> {
    static constexpr uint32_t kLeastStoredBytes = 3;
    static bool ReadElements(cChunkReader& reader, int32_t count, cByteTriple* first);
    static void WriteElements(cChunkWriter& writer, int32_t count, const cByteTriple* first);
};

template <class T>
class cArray {
public:
    T* data = nullptr;

    cArray() = default;
    // A deep copy; the block comes from the pool that holds the new array.
    cArray(const cArray& other) { Assign(other); }
    cArray& operator=(const cArray& other) { return Assign(other); }
    ~cArray() { Clear(); }

    int32_t GetCount() const { return data != nullptr ? static_cast<int32_t>(ArrayCountWord(data) & kArrayCountMask) : 0; }
    T& operator[](int32_t index) { return data[index]; }
    const T& operator[](int32_t index) const { return data[index]; }

    // A block of exactly count elements: the first ones copied over, the new
    // ones copies of fill (which may be an element of this array). The same
    // count keeps the block; a count of 0 or less empties. False, with the
    // array unchanged, when no block can be had or count is 2^30 or more.
    [[nodiscard]] bool Resize(int32_t count, const T& fill);
    [[nodiscard]] bool Resize(int32_t count) { return Resize(count, T{}); }
    // An element-wise copy of other: in place at equal count, else into a new
    // block (the array is left unchanged when none can be had).
    cArray& Assign(const cArray& other);
    // Releases the block (each element's own data first); the array is empty.
    void Clear() { Replace(nullptr); }
    // Releases the block; with flag bit 0 also the array object itself, which
    // must then have come from a pool or the C heap.
    cArray* DeletingDestructor(uint8_t flags);

    // The count, then the elements. A count of 2^30 or more, or one whose
    // elements cannot fit in the bytes left, fails the stream before anything
    // is allocated. False when the stream failed.
    bool Read(cChunkReader& reader);
    void Write(cChunkWriter& writer) const;
    static bool ReadElements(cChunkReader& reader, int32_t count, T* first) {
        return cArrayElement<T>::ReadElements(reader, count, first);
    }
    static void WriteElements(cChunkWriter& writer, int32_t count, const T* first) {
        cArrayElement<T>::WriteElements(writer, count, first);
    }

private:
    T* Allocate(int32_t count) {
        return static_cast<T*>(ArrayAllocateBlock(this, static_cast<uint32_t>(count), sizeof(T), alignof(T)));
    }
    // Stores fresh as the block and releases the old one with its elements.
    void Replace(T* fresh) {
        T* old = data;
        int32_t oldCount = GetCount();
        data = fresh;
        if constexpr (!std::is_trivially_destructible_v<T>) {
            for (int32_t i = 0; i < oldCount; ++i) {
                old[i].~T();
            }
        }
        ArrayReleaseBlock(old);
    }
};

// Nested arrays: each inner array with its count.
template <class U>
struct cArrayElement<cArray<U>> {
    static constexpr uint32_t kLeastStoredBytes = 4;
    static bool ReadElements(cChunkReader& reader, int32_t count, cArray<U>* first) {
        for (int32_t i = 0; i < count; ++i) {
            if (!first[i].Read(reader)) {
                return false;
            }
        }
        return reader.IsOk();
    }
    static void WriteElements(cChunkWriter& writer, int32_t count, const cArray<U>* first) {
        for (int32_t i = 0; i < count; ++i) {
            first[i].Write(writer);
        }
    }
};

template <class T>
bool cArray<T>::Resize(int32_t count, const T& fill) {
    if (count < 0) {
        count = 0;
    }
    int32_t oldCount = GetCount();
    if (count == oldCount) {
        return true;
    }
    if (static_cast<uint32_t>(count) >= kArrayCountLimit) {
        return false;
    }
    T* fresh = nullptr;
    if (count > 0) {
        fresh = Allocate(count);
        if (fresh == nullptr) {
            return false;
        }
        // Every copy is made before the old block goes: fill may live in it.
        for (int32_t i = 0; i < count; ++i) {
            ::new (static_cast<void*>(&fresh[i])) T(i < oldCount ? data[i] : fill);
        }
    }
    Replace(fresh);
    return true;
}

template <class T>
cArray<T>& cArray<T>::Assign(const cArray& other) {
    if (&other == this) {
        return *this;
    }
    int32_t count = other.GetCount();
    if (count == GetCount()) {
        for (int32_t i = 0; i < count; ++i) {
            data[i] = other.data[i];
        }
        return *this;
    }
    T* fresh = nullptr;
    if (count > 0) {
        fresh = Allocate(count);
        if (fresh == nullptr) {
            return *this;
        }
        for (int32_t i = 0; i < count; ++i) {
            ::new (static_cast<void*>(&fresh[i])) T(other.data[i]);
        }
    }
    Replace(fresh);
    return *this;
}

template <class T>
cArray<T>* cArray<T>::DeletingDestructor(uint8_t flags) {
    Clear();
    if ((flags & 1u) != 0) {
        this->~cArray();
        MemFree(this);
    }
    return this;
}

template <class T>
bool cArray<T>::Read(cChunkReader& reader) {
    uint32_t count = reader.ReadUInt32();
    if (!reader.IsOk() || !ArrayCheckStoredCount(reader, count, cArrayElement<T>::kLeastStoredBytes)) {
        return false;
    }
    if (!Resize(static_cast<int32_t>(count))) {
        reader.stream->Fail();
        return false;
    }
    return ReadElements(reader, GetCount(), data) && reader.IsOk();
}

template <class T>
void cArray<T>::Write(cChunkWriter& writer) const {
    int32_t count = GetCount();
    writer.WriteInt32(count);
    WriteElements(writer, count, data);
}
