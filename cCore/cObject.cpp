/*
 * Copies, stores and traverses named objects. Clone finds the group for the object's type, and
 * CloneInto builds, registers and fills the copy there. Write and Read nest the name chunk inside
 * the object's own chunk, beside the few flags that persist. VisitHandle passes references on to
 * VisitReferences, which leaves mark bits in flags that IsReferenceReleased tests.
 */
#include "cCore/cObject.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cFactory.h"
#include "cCore/cGroup.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"

#include <cstring>

BRZ_IMPLEMENT_CLASS(cObject, cNamed, TypeId::cObject);

cBase* cObject::Clone(cMemPool* pool, cBase*) const {
    // The pool decides the destination: its factory supplies the group, and the owner argument
    // plays no part.
    cFactory* factory = GetOwnerFactory(pool);
    cGroup* group = factory != nullptr ? factory->FindGroup(GetType()) : nullptr;
    return group != nullptr ? CloneInto(group) : nullptr;
}

cObject* cObject::CloneInto(cGroup* group) const {
    cType* type = GetType();
    if (group == nullptr || type == nullptr || type->factory == nullptr) {
        return nullptr;
    }
    cBase* created = type->factory(cMemPool::FindOwner(group), group);
    if (created == nullptr) {
        return nullptr;
    }
    auto* copy = static_cast<cObject*>(created);
    cGUID newId;
    newId.Generate();
    // The copy joins the group under its new id before it is filled. On failure it is unlinked
    // first and then deleted, so the ring keeps no pointer to it.
    if (!group->AddItem(copy, &newId, (flags & kPlatformFile) != 0, (flags & kListed) != 0)) {
        group->Unlink(copy);
        DeleteInReleaseScope(copy);
        return nullptr;
    }
    copy->CopyFrom(this);
    return copy;
}

void cObject::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    WriteNameChunk(stream, StoredName());
    chunk.WriteUInt16(flags & kStoredFlags);
    chunk.End();
}

cNameKey cObject::StoredName() const {
    cNameKey stored = name;
    // "Rock*" with length 5 becomes "Rock" with length 4. The hash covers the text, so it is
    // computed again; the object's own name keeps its mark.
    if ((flags & kPlaceholder) != 0 && stored.length != 0 && stored.text[stored.length - 1] == '*') {
        stored.text[--stored.length] = 0;
        stored.ComputeHash();
    }
    return stored;
}

bool cObject::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) {
        return false;
    }
    if (chunk.version != 1 && chunk.version != 2) {
        return chunk.SkipUnknownVersion("cObject");
    }
    if (!cNamed::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    // Version 1 has no flag word, so the object's present bits stand in for it.
    uint16_t stored = flags & kStoredFlags;
    if (chunk.version >= 2) {
        stored = chunk.ReadUInt16() & kStoredFlags;
    }
    if (!chunk.End()) {
        return false;
    }
    // Replaces just the persistent bits; placement, loading and mark bits survive the read.
    flags = static_cast<uint16_t>((flags & ~kStoredFlags) | stored);
    if (stream.namesLeftOut) {
        flags |= kNamesLeftOut;
    }
    return true;
}

void cObject::GetDisplayName(char* buffer) const {
    // Copies all 20 bytes, terminator included, so buffer needs at least that much room.
    std::memcpy(buffer, name.text, cNameKey::kTextSize);
}

cObject::~cObject() {
    // Any linked member leaves its group's ring, registered or not, so the
    // ring never keeps a freed object.
    if (cGroup* group = groupNext != nullptr ? cGroup::Cast(owner) : nullptr) {
        group->Unlink(this);
    }
    if (handle.load(std::memory_order_acquire) != 0) {
        UnregisterHandle();
    }
}

void cObject::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context, void*) {
    if (callback != nullptr) {
        callback(parent, this, context);
    }
    // Marks go only on registered objects, and only the bits of mask within 0xFE00.
    if (handle.load(std::memory_order_acquire) != 0) {
        flags |= static_cast<uint16_t>(mask & kReferenceMarks);
    }
}

void cObject::CopyFrom(const cBase* other) {
    const cObject* source = cObject::Cast(other);
    if (source == nullptr) {
        return;
    }
    cNamed::CopyFrom(source);
    if ((source->flags & kKeptByCopy) != 0) {
        flags |= kKeptByCopy;
    }
}

void cObject::GetFilePath(uint32_t, char*) {}

bool cObject::HasFilePath() const {
    return false;
}

uint32_t cObject::GetInfoTag() const {
    return 0;
}

cObject* FindEnclosingObject(cBase* object) {
    for (cBase* current = object; current != nullptr; current = current->owner) {
        if (cObject* found = cObject::Cast(current)) {
            return found;
        }
    }
    return nullptr;
}

bool IsReferenceReleased(cBase* object, cMemPool* pool, uint32_t mask) {
    if (object == nullptr) {
        return false;
    }
    // Pool membership is tested before the marks, so a zero mask still releases what lies in pool.
    if (pool != nullptr && cMemPool::FindOwner(object) == pool) {
        return true;
    }
    if (mask == 0) {
        return false;
    }
    cObject* enclosing = FindEnclosingObject(object);
    if (enclosing == nullptr) {
        return false;
    }
    uint32_t marks = enclosing->flags & cObject::kReferenceMarks;
    // Released only when mask covers every mark: marks 0x0600 with mask 0x0200 leave 0x0400, so
    // the reference stays. An unmarked object is not released.
    return marks != 0 && (marks & ~mask) == 0;
}

void VisitHandle(const cObjectHandle& handle, uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                 void* context2) {
    cObject* object = handle.Get();
    if (object == nullptr) return;
    // An object already carrying a mark of mask is reported but not entered again, which stops the
    // walk from looping through references that lead back to it.
    if ((object->flags & mask & cObject::kReferenceMarks) != 0) {
        if (callback != nullptr) callback(parent, object, context);
    } else {
        object->VisitReferences(mask, parent, callback, context, context2);
    }
}

void VisitHandles(const cObjectHandle* handles, int32_t count, uint32_t mask, cBase* parent, cVisitCallback callback,
                  void* context, void* context2) {
    for (int32_t i = 0; i < count; ++i) VisitHandle(handles[i], mask, parent, callback, context, context2);
}
