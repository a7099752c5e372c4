/*
 * Switches a single word between an owned child and the parent that would own one. While a child
 * is held, its owner field is the only record of the parent, so the parent has to be fetched
 * before the child goes. Clear, Detach and Read then store it back through SetEmpty.
 */
#include "cCore/cOwnedPtr.h"

#include "cCore/cBase.h"
#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemPool.h"
#include "cCore/cObjectStream.h"

cBase* cOwnedPtr::GetParent() const {
    cBase* child = Get();
    // Bit 0 is only the tag, so parents need even addresses: the word 0x1001 stands for a parent
    // at 0x1000.
    return child != nullptr ? child->owner : reinterpret_cast<cBase*>(word & ~static_cast<uintptr_t>(1));
}

void cOwnedPtr::Set(cBase* child) {
    cBase* parent = GetParent();
    Clear();
    if (child != nullptr) {
        child->owner = parent;
        word = reinterpret_cast<uintptr_t>(child);
    }
}

void cOwnedPtr::Clear() {
    cBase* child = Get();
    if (child == nullptr) {
        return;
    }
    // This comes before the delete because it reads the child's owner, and so that the word no
    // longer names an object being destroyed.
    SetEmpty(child->owner);
    delete child;
}

cBase* cOwnedPtr::Detach() {
    cBase* child = Get();
    if (child != nullptr) {
        SetEmpty(child->owner);
    }
    return child;
}

bool cOwnedPtr::NotEquals(const cBase* object) const {
    cBase* child = Get();
    return child != nullptr ? child != object : object != nullptr;
}

void cOwnedPtr::Assign(const cOwnedPtr& other) {
    if (&other == this) {
        return;
    }
    Clear();
    cBase* source = other.Get();
    if (source == nullptr) {
        return;
    }
    cBase* parent = GetParent();
    cBase* copy = source->Clone(cMemPool::FindOwner(this), parent);
    if (copy != nullptr) {
        word = reinterpret_cast<uintptr_t>(copy);
    }
}

void cOwnedPtr::Write(cChunkWriter& writer) const {
    writer.WriteObject(Get());
}

bool cOwnedPtr::Read(cChunkReader& reader, const cType* kind) {
    // Taken before ReadObject, which can destroy the child and its owner field with it.
    cBase* parent = GetParent();
    cBase* slot = Get();
    bool ok = reader.ReadObject(cMemPool::FindOwner(this), parent, &slot, kind);
    if (slot != nullptr) {
        word = reinterpret_cast<uintptr_t>(slot);
    } else {
        SetEmpty(parent);
    }
    return ok;
}

void cOwnedPtr::WriteInChunk(cChunkWriter& writer) const {
    cChunkWriter chunk;
    chunk.Begin(*writer.stream, 1);
    Write(chunk);
    chunk.End();
}

bool cOwnedPtr::ReadInChunk(cChunkReader& reader, const cType* kind) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(*reader.stream, 1, "owned object")) {
        return false;
    }
    bool ok = Read(chunk, kind);
    // End is called even when Read failed, and both must succeed.
    return chunk.End() && ok;
}
