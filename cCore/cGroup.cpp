/*
 * Keeps a group of owned objects in a circular, doubly linked list threaded through the members
 * themselves, and saves, loads, finds, visits and deletes them. AddItem links an object and
 * registers its handle; CreateItem builds one from a type's factory and adds it, undoing both
 * steps if registering fails. Members leave by Unlink followed by DeleteInReleaseScope. The loops
 * that delete or visit take the count and the next pointer beforehand, because the member at hand
 * may vanish on the way.
 */
#include "cCore/cGroup.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cFactory.h"
#include "cCore/cGUID.h"
#include "cCore/cMemAllocator.h"
#include "cCore/cObject.h"
#include "cCore/cObjectHandle.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"

BRZ_IMPLEMENT_CLASS(cGroup, cBase, TypeId::cGroup);

// Each stored member follows a byte of 1, and a byte of 0 ends the list, so an empty group writes
// just the 0. Members without kListed are left out.
void cGroup::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    if (cObject* member = firstMember) {
        do {
            if ((member->flags & cObject::kListed) != 0) {
                chunk.WriteUInt8(1);
                member->GetHandle().WriteWithObject(chunk);
            }
            member = member->groupNext;
        } while (member != firstMember);
    }
    chunk.WriteUInt8(0);
    chunk.End();
}

bool cGroup::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, kVersion, "cGroup")) {
        return false;
    }
    bool ok = true;
    for (;;) {
        if (stream.BytesLeft() == 0) {
            ok = false;  // no closing 0: the list ends at the chunk's end
            break;
        }
        if (chunk.ReadUInt8() == 0) {
            break;
        }
        cObjectHandle handle;
        if (!handle.Read(chunk, pool)) {
            ok = false;
            break;
        }
        if (cObject* object = handle.Get()) {
            // Only listed members are written, so one that was read back gets the flag again;
            // otherwise the next Write would drop it. A handle that gives no object is passed over
            // without failing the read.
            object->flags |= cObject::kListed;
        }
    }
    // End comes first so that the chunk is closed even when the list itself went wrong.
    return chunk.End() && ok;
}

void cGroup::WriteTyped(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kTypedVersion);
    // The qualified name picks this class's own list format even when called on a derived group.
    // Its chunk ends up nested in the typed one, as ReadTyped expects.
    cGroup::Write(stream);
    chunk.End();
}

bool cGroup::ReadTyped(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kTypedVersion, 0)) {
        return false;
    }
    if (chunk.version != kTypedVersion) {
        // Skipping moves past the unknown chunk, so the caller can go on with what follows it.
        chunk.Skip();
        return false;
    }
    const bool read = cGroup::Read(stream, pool);
    return chunk.End() && read;
}

cGroup::~cGroup() {
    DeleteAllItems();
}

void cGroup::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                             void* context2) {
    if (callback != nullptr) {
        callback(parent, this, context);
    }
    // Standalone members are reached through references, not through their group.
    if ((reinterpret_cast<uintptr_t>(context2) & 1u) != 0 && IsElementStandalone() && listsAll == 0) {
        return;
    }
    uint32_t marks = mask & cObject::kReferenceMarks;
    cObject* member = firstMember;
    for (uint32_t left = GetCount(); left > 0 && member != nullptr; --left) {
        cObject* next = member->groupNext;
        // A member already carrying one of the requested marks is reported but not entered; the
        // others are visited with this group as their parent. If mask holds no reference marks,
        // every member is entered.
        if ((member->flags & marks) != 0) {
            if (callback != nullptr) {
                callback(this, member, context);
            }
        } else {
            member->VisitReferences(mask, this, callback, context, context2);
        }
        member = next;
    }
}

// The object must not be null or still linked in a group, since its links are overwritten. False
// means only that the handle was not registered: the object is then still linked, and the caller
// has to unlink it.
bool cGroup::AddItem(cObject* object, const cGUID* id, bool platform, bool listed) {
    if (firstMember == nullptr) {
        firstMember = object;
        object->groupNext = object;
        object->groupPrev = object;
    } else {
        // The new object goes between the last member and the first, so the list keeps the order
        // of adding. The first member's groupPrev must change last, because the two lines before
        // still use it to reach the old tail: adding C to A, B makes B point on to C and C to A.
        object->groupNext = firstMember;
        object->groupPrev = firstMember->groupPrev;
        firstMember->groupPrev->groupNext = object;
        firstMember->groupPrev = object;
    }
    if (id != nullptr) {
        object->id = *id;
    }
    object->owner = this;
    if (platform) {
        object->flags |= cObject::kPlatformFile;
    }
    if (listed || listsAll != 0) {
        object->flags |= cObject::kListed;
    }
    return object->RegisterHandle();
}

// Searches from the first member on, so if two members share an id the one nearer the front is
// returned.
cObject* cGroup::FindById(const cGUID* id) const {
    cObject* member = firstMember;
    if (member == nullptr || id == nullptr) {
        return nullptr;
    }
    do {
        if (member->id.word0 == id->word0 && member->id.word1 == id->word1) {
            return member;
        }
        member = member->groupNext;
    } while (member != firstMember);
    return nullptr;
}

// A null groupNext means the object is in no list, which makes a second call harmless. Only the
// links change; owner, flags and handle stay as they are.
void cGroup::Unlink(cObject* object) {
    if (object == nullptr || object->groupNext == nullptr) {
        return;
    }
    // An object that is its own next is the sole member, so the list becomes empty.
    if (object->groupNext == object) {
        if (firstMember == object) {
            firstMember = nullptr;
        }
    } else {
        object->groupPrev->groupNext = object->groupNext;
        object->groupNext->groupPrev = object->groupPrev;
        if (firstMember == object) {
            firstMember = object->groupNext;
        }
    }
    object->groupNext = nullptr;
    object->groupPrev = nullptr;
}

cObject* cGroup::CreateItem(cType* type, const cGUID* id, cMemPool* pool, bool platform, bool listed) {
    // The type check is what makes the cast to cObject below correct, and it runs before anything
    // is built.
    if (type == nullptr || type->factory == nullptr || !type->IsDerivedFrom(cObject::GetStaticType())) {
        return nullptr;
    }
    cBase* created = type->factory(pool, this);
    if (created == nullptr) {
        return nullptr;
    }
    // Its group releases it on its own, also when it was built inside the
    // block of an object that is loading.
    KeepBlockForObject(created);
    auto* object = static_cast<cObject*>(created);
    if (!AddItem(object, id, platform, listed)) {
        // AddItem links before it registers, so after a failure the object must leave the list
        // before it is deleted, or its neighbours would point at freed memory.
        Unlink(object);
        DeleteInReleaseScope(object);
        return nullptr;
    }
    return object;
}

// Members with any bit of keepFlags stay; a value of 0 deletes all of them.
void cGroup::DeleteAllItems(uint16_t keepFlags) {
    cObject* member = firstMember;
    // The count is taken once, before any deletion. For the last remaining member next is the
    // member itself, so the loop must stop by count and not follow that pointer.
    for (uint32_t left = GetCount(); left > 0 && member != nullptr; --left) {
        cObject* next = member->groupNext;
        if ((member->flags & keepFlags) == 0) {
            Unlink(member);
            DeleteInReleaseScope(member);
        }
        member = next;
    }
}

// Takes the reference marks named in mask off each member and deletes those left with none; a
// member holding some other reference mark survives. The result is true in every case, also when
// the group is exempt and nothing was touched.
bool cGroup::PurgeUnreferenced(uint32_t mask, bool keep) {
    if (!IsElementStandalone() || listsAll != 0 || keep) {
        return true;
    }
    uint16_t cleared = static_cast<uint16_t>(mask & cObject::kReferenceMarks);
    cObject* member = firstMember;
    for (uint32_t left = GetCount(); left > 0 && member != nullptr; --left) {
        cObject* next = member->groupNext;  // taken before member may go
        member->flags &= static_cast<uint16_t>(~cleared);
        if ((member->flags & cObject::kReferenceMarks) == 0) {
            Unlink(member);
            DeleteInReleaseScope(member);
        }
        member = next;
    }
    return true;
}

// Walks the whole list on each call, so the cost grows with the members; the loops above call it
// once, in their initialiser.
uint32_t cGroup::GetCount() const {
    uint32_t count = 0;
    if (cObject* member = firstMember) {
        do {
            ++count;
            member = member->groupNext;
        } while (member != firstMember);
    }
    return count;
}

cFactory* cGroup::GetFactory() const {
    return cFactory::Cast(owner);
}

void DeleteInReleaseScope(cBase* object) {
    if (object == nullptr) {
        return;
    }
    // The scope is a local object, begun before the delete and destroyed after it, so it spans the
    // whole destructor of the deleted object.
    cBlockAllocation scope;
    scope.BeginForObject(object);
    delete object;
}
