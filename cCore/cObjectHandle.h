#pragma once
// 32-bit handles of registered objects: bits 0-15 index the global table of
// 8192 slots, bits 16-31 are random with bit 16 set, so a valid handle is never
// 0. A handle resolves only while its object still stores exactly that value.
// Registration and the id hash take the object table lock; Get and the walk
// over all objects read the table without it (slots and handles are atomics).
#include <cstdint>

class cBitStream;
class cChunkReader;
class cChunkWriter;
class cMemPool;
class cObject;

class cObjectHandle {
public:
    static constexpr uint32_t kSlotCount = 8192;

    uint32_t value = 0;

    cObject* Get() const;
    // The table's object at the handle's slot, without the validity check;
    // null for handle 0.
    cObject* GetUnchecked() const;
    // True when the object the handle resolves to (null when stale) is not object.
    bool NotEquals(const cObject* object) const { return Get() != object; }
    // True when the handle resolves to exactly object; 0 and stale handles match only null.
    bool RefersTo(const cObject* object) const { return !NotEquals(object); }
    static cObjectHandle FromObject(const cObject* object);

    // A reference: 0xFFFFFFFF when the handle does not resolve; else class id
    // (u16), format version 1 (u16), id, load size, name and a byte that is 1
    // for a standalone class.
    void Write(cChunkWriter& writer) const;
    // The same for a member a group lists: an object whose class is not
    // standalone ends with 1 and then its own chunk, so it reads back whole.
    void WriteWithObject(cChunkWriter& writer) const;
    // Reads a reference, keeping the stream in step. The object is looked up
    // in the owner factory of pool (and its enclosing factories when it
    // searches them); when not found it is created there and loaded from its
    // own file, read from the inline chunk, or stood in for by a placeholder.
    // The handle changes only when there is an object. False when the stream failed.
    [[nodiscard]] bool Read(cChunkReader& reader, cMemPool* pool);
    // count references into first..: each handle cleared, then read in the
    // pool that contains it. False when the stream failed.
    static bool ReadArray(cChunkReader& reader, int32_t count, cObjectHandle* first);

    // The referenced object's network id in the compact 32-bit form; 0 for a
    // null or stale handle.
    void WriteBits(cBitStream& stream) const;
    // Reads a network id; the handle becomes that of the object with that id
    // when it carries the loaded flag, else 0. False (and 0) when the stream ran
    // out.
    bool ReadBits(cBitStream& stream);

    // "<none>" for 0, "[???]" when stale, "( Unnamed )" for an empty name, else the name.
    const char* GetName() const;

    friend bool operator==(const cObjectHandle&, const cObjectHandle&) = default;
};

template <class T>
struct cArrayElement;

// In arrays: each handle in the reference form.
template <>
struct cArrayElement<cObjectHandle> {
    static constexpr uint32_t kLeastStoredBytes = 4;  // a null reference
    static bool ReadElements(cChunkReader& reader, int32_t count, cObjectHandle* first) {
        return cObjectHandle::ReadArray(reader, count, first);
    }
    static void WriteElements(cChunkWriter& writer, int32_t count, const cObjectHandle* first);
};

// The first registered object whose word 0 XOR word 1 is netId; null for 0.
cObject* FindObjectByNetId(uint32_t netId);

// All registered objects in slot order; null at the end.
cObject* GetFirstObject();
cObject* GetNextObject(cObject* object);

// Test hook: with no object registered, restarts the free-slot search at slot 0.
void ResetObjectTableHint();
