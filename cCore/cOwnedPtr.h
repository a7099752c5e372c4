#pragma once
// A one-word owning pointer to a child object. Bit 0 clear: the child. Bit 0
// set: no child, and the other bits point to the parent that would own one,
// so a later read or clone creates it in the right place. Never simply null.
#include <cstdint>

class cBase;
class cChunkReader;
class cChunkWriter;
class cType;

class cOwnedPtr {
public:
    explicit cOwnedPtr(cBase* parent) : word(reinterpret_cast<uintptr_t>(parent) | 1u) {}
    cOwnedPtr(const cOwnedPtr&) = delete;
    cOwnedPtr& operator=(const cOwnedPtr&) = delete;
    ~cOwnedPtr() { Clear(); }

    cBase* Get() const { return (word & 1u) != 0 ? nullptr : reinterpret_cast<cBase*>(word); }
    // The owner of the child, or the parent kept while empty.
    cBase* GetParent() const;
    uintptr_t GetWord() const { return word; }

    // Takes ownership of child (null empties); the child's owner becomes the parent.
    void Set(cBase* child);
    // Destroys the child and keeps its owner as the parent.
    void Clear();
    // Gives up the child without destroying it (the caller owns it) and keeps
    // its owner as the parent; null when empty.
    cBase* Detach();
    // Holding a child: true when it is not object. Empty: true when object is not null.
    bool NotEquals(const cBase* object) const;
    // Replaces the child by a clone of other's child, made in the pool that
    // contains this pointer; an empty other leaves this empty.
    void Assign(const cOwnedPtr& other);

    // The child as an owned object (class id and chunks).
    void Write(cChunkWriter& writer) const;
    // Reads an owned object into the child: the same class is read in place,
    // 0xFFFFFFFF destroys it, a class without a factory or not of kind (null:
    // any) leaves it as it was.
    bool Read(cChunkReader& reader, const cType* kind = nullptr);
    // The same inside a chunk of version 1.
    void WriteInChunk(cChunkWriter& writer) const;
    bool ReadInChunk(cChunkReader& reader, const cType* kind = nullptr);

private:
    void SetEmpty(cBase* parent) { word = reinterpret_cast<uintptr_t>(parent) | 1u; }

    uintptr_t word;
};
