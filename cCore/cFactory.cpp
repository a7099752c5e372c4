/*
 * Looks up, creates, stores and purges the objects a factory holds in its groups, and ties the
 * factory to the memory pool around it. A lookup goes from a type to a group and from there to a
 * member by id, climbing to enclosing factories where that is allowed. Creation uses the same
 * group search, then allocates and loads inside a block scope on the group's pool. Garbage
 * collection depends on its order: clear marks, mark what is reached, purge the children, then the
 * factory itself. Stored groups carry a class id and are matched by position when read. Shared
 * factories form a further place to search, outside the owner chain.
 */
#include "cCore/cFactory.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cCrc32.h"
#include "cCore/cFileStream.h"
#include "cCore/cGroup.h"
#include "cCore/cLocalisation.h"
#include "cCore/cLogChannel.h"
#include "cCore/cMemAllocator.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"

#include <cstring>

namespace {

// Child factories nest as deep as the game's tree of maps and regions; the
// walks stop below this depth rather than follow a cycle.
constexpr uint32_t kMaxFactoryDepth = 64;

// A tag and not an address to follow: the marking walks pass it as context2 beside a null
// callback, and cFactory::VisitReferences hands it on unchanged to the groups.
void* const kSkipStandaloneGroups = reinterpret_cast<void*>(uintptr_t{1});

template <class Visit>
void ForEachChild(cFactory* factory, Visit&& visit) {
    uint32_t count = 0;
    cFactory** children = factory->GetChildFactories(&count);
    for (uint32_t i = 0; children != nullptr && i < count; ++i) {
        if (children[i] != nullptr) {
            visit(children[i]);
        }
    }
}

// The root is depth 0. A factory at depth 64 is still cleared, but its children are not visited;
// MarkTree stops at the same level, so both walks cover the same factories.
void ClearTree(cFactory* factory, uint32_t depth) {
    factory->ClearMarks();
    if (depth < kMaxFactoryDepth) {
        ForEachChild(factory, [depth](cFactory* child) { ClearTree(child, depth + 1); });
    }
}

// The root's mask is passed down the whole tree, so a child is marked with that bit and not with
// its own referenceMask.
void MarkTree(cFactory* factory, uint32_t mask, uint32_t depth) {
    factory->VisitReferences(mask, nullptr, nullptr, nullptr, kSkipStandaloneGroups);
    if (depth < kMaxFactoryDepth) {
        ForEachChild(factory, [mask, depth](cFactory* child) { MarkTree(child, mask, depth + 1); });
    }
}

// Purges the descendants but not the factory it is given. At depth 63 it still purges the children
// at depth 64, the last level that ClearTree and MarkTree reach, so no factory is purged without
// having been marked.
void PurgeChildren(cFactory* factory, uint32_t depth) {
    if (depth >= kMaxFactoryDepth) {
        return;
    }
    ForEachChild(factory, [depth](cFactory* child) {
        // Deepest first: a child's own children are purged before the child. The result of a
        // child's purge is not used, so one that stops early does not hold up its siblings.
        PurgeChildren(child, depth + 1);
        child->PurgeUnreferenced(0, false);
    });
}

// An object whose file did not load stands in as a placeholder. A file that
// opened and then failed has had its line from the reader; a file that could
// not be opened gets one here, naming what is missing.
void MarkPlaceholder(cObject& object) {
    // Set before the early return below, so the object counts as a placeholder whether or not a
    // line is logged.
    object.flags |= cObject::kPlaceholder;
    const cFile::OpenFailure why = LastObjectLoadOpenFailure();
    if (why == cFile::OpenFailure::None) {
        return;
    }
    char path[kObjectPathSize];
    if (!object.GetObjectFilePath(path)) {
        std::strcpy(path, "(no path)");
    }
    CoreLog("class %u object %08X%08X: %s %s; a placeholder stands in", object.GetType()->id, object.id.word0,
            object.id.word1, path, why == cFile::OpenFailure::TableFull ? "not opened, file table full" : "cannot be opened");
}

}  // namespace

cFactory::cFactory(cBase* owner) : cObject(owner) {
    // The pool is found from the factory's own address. A factory outside a pool records nothing,
    // and a later factory in the same pool replaces the earlier one.
    if (cMemPool* pool = cMemPool::FindOwner(this)) {
        pool->ownerFactory = this;
    }
}

cFactory::~cFactory() {
    cMemPool* pool = cMemPool::FindOwner(this);
    // Another factory may have taken over the pool since construction; its entry must survive this
    // destructor.
    if (pool != nullptr && pool->ownerFactory == this) {
        pool->ownerFactory = nullptr;
    }
}

BRZ_IMPLEMENT_CLASS(cFactory, cObject, TypeId::cFactory);

// The chunk holds just the cObject part. The groups are stored separately by WriteGroups, and
// factoryFlags and referenceMask are not written here.
void cFactory::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    cObject::Write(stream);
    chunk.End();
}

bool cFactory::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, kVersion, "cFactory")) {
        return false;
    }
    if (!cObject::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    return chunk.End();
}

void cFactory::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                               void* context2) {
    cObject::VisitReferences(mask, parent, callback, context, context2);
    uint32_t count = 0;
    cGroup** groups = GetGroups(&count);
    for (uint32_t i = 0; groups != nullptr && i < count; ++i) {
        if (groups[i] != nullptr) {
            // The groups see this factory as their parent, not the parent passed in.
            groups[i]->VisitReferences(mask, this, callback, context, context2);
        }
    }
}

void cFactory::OnNameChanged() {
    cMemPool* pool = cMemPool::FindOwner(this);
    if (pool == nullptr) {
        return;
    }
    // At most one byte less than the pool's name field is copied, so a terminating zero always
    // fits. Changing "Harbour" to "Bay" copies 3 bytes and zeroes the rest, leaving nothing of the
    // old name.
    size_t length = strnlen(name.text, sizeof(pool->name) - 1);
    std::memcpy(pool->name, name.text, length);
    std::memset(pool->name + length, 0, sizeof(pool->name) - length);
    pool->nameChecksum = Crc32(pool->name, length, 0xFFFFFFFFu);
}

bool cFactory::LoadFromFile() {
    char localisation[kObjectPathSize];
    // The localisation file has to come first: ReadGroups spares members flagged kLocalised, so
    // references in the main file can find them.
    if (BuildLocalisationPath(this, localisation)) {
        ReadLocalisationFile(this, localisation);
    }
    bool loaded = cObject::LoadFromFile();
    // A zero mask turns this marking off. Unlike CollectGarbage, it neither clears old marks first
    // nor descends into child factories.
    if (loaded && referenceMask != 0) {
        VisitReferences(referenceMask, nullptr, nullptr, nullptr, kSkipStandaloneGroups);
    }
    return loaded;
}

bool cFactory::SearchesParent() const {
    return false;
}

cFactory** cFactory::GetChildFactories(uint32_t* count) {
    if (count != nullptr) {
        *count = 0;
    }
    return nullptr;
}

// The whole tree is cleared before the first mark is set, because a reference may reach into
// another factory and clearing that one later would wipe the mark. The keep argument applies to
// this factory's groups; the children are purged with false.
void cFactory::CollectGarbage(bool keep) {
    ClearTree(this, 0);
    MarkTree(this, referenceMask, 0);
    PurgeChildren(this, 0);
    PurgeUnreferenced(0, keep);
}

cGroup* cFactory::FindGroup(const cType* type) {
    if (type == nullptr) {
        return nullptr;
    }
    cFactory* factory = this;
    for (uint32_t depth = 0; factory != nullptr && depth < kMaxFactoryDepth; ++depth) {
        uint32_t count = 0;
        cGroup** groups = factory->GetGroups(&count);
        for (uint32_t i = 0; groups != nullptr && i < count; ++i) {
            // Array order decides: if a group for an ancestor class stands before the group for
            // the type itself, the ancestor's group is returned.
            if (groups[i] != nullptr && type->IsDerivedFrom(groups[i]->GetElementType())) {
                return groups[i];
            }
        }
        // The question goes to the factory just searched, so the climb ends at the first one that
        // keeps lookups to itself.
        factory = factory->SearchesParent() ? FindEnclosingFactory(factory) : nullptr;
    }
    return nullptr;
}

cObject* cFactory::FindObjectById(const cType* type, const cGUID* id, bool searchParents) {
    cFactory* factory = this;
    for (uint32_t depth = 0; factory != nullptr && depth < kMaxFactoryDepth; ++depth) {
        // FindGroup may climb by itself, so even without searchParents the object can come from an
        // enclosing factory when this one has no group for the type.
        if (cGroup* group = factory->FindGroup(type)) {
            if (cObject* object = group->FindById(id)) {
                return object;
            }
        }
        factory = searchParents ? FindEnclosingFactory(factory) : nullptr;
    }
    return nullptr;
}

cObject* cFactory::CreateFromReference(cType* type, const cGUID& id, uint32_t loadSize, cObjectStream& stream,
                                       bool fromFile) {
    cGroup* group = FindGroup(type);
    if (group == nullptr) {
        return nullptr;
    }
    // Taken from the group and not from this factory: FindGroup may have returned an enclosing
    // factory's group, and the object belongs in that group's pool.
    cMemPool* pool = cMemPool::FindOwner(group);
    cBlockAllocation scope(pool, loadSize);
    cObject* object = group->CreateItem(type, &id, pool, false, false);
    if (object == nullptr) {
        return nullptr;
    }
    object->flags |= stream.createdFlags;  // before loading: a localised object loads from its language folder
    if (fromFile) {
        if (object->LoadFromFile()) {
            object->flags &= static_cast<uint16_t>(~kPlaceholder);
        } else {
            MarkPlaceholder(*object);
        }
    } else {
        // A failed inline read skips its chunk; the object stays, as read so far.
        (void)object->Read(stream, pool);
    }
    // Set after a failed load as well, so the caller gets a non-null object that counts as loaded.
    object->flags |= kLoaded;
    object->loadSize = loadSize;
    return object;
}

cObject* cFactory::CreateObjectFromFile(cType* type, const cGUID& id, const cObjectInfo& header) {
    cGroup* group = FindGroup(type);
    if (group == nullptr) {
        return nullptr;
    }
    cMemPool* pool = cMemPool::FindOwner(group);
    cBlockAllocation scope(pool, header.loadSize);
    cObject* object = group->CreateItem(type, &id, pool, false, false);
    if (object == nullptr) {
        return nullptr;
    }
    if (!object->LoadFromFile()) {
        MarkPlaceholder(*object);
    }
    object->flags |= kLoaded;
    object->loadSize = header.loadSize;
    return object;
}

cObject* cFactory::CreatePlaceholder(cType* type, const cGUID& id, uint32_t loadSize) {
    cGroup* group = FindGroup(type);
    if (group == nullptr) {
        return nullptr;
    }
    cMemPool* pool = cMemPool::FindOwner(group);
    // With a load size of 0 the scope gets no pool, though the object itself is still created in
    // the group's pool.
    cBlockAllocation scope(loadSize != 0 ? pool : nullptr, loadSize);
    cObject* object = group->CreateItem(type, &id, pool, false, true);
    if (object != nullptr) {
        object->flags |= kPlaceholder;
    }
    return object;
}

void cFactory::WriteGroups(cObjectStream& stream) {
    cChunkWriter writer(stream);
    uint32_t count = 0;
    cGroup** groups = GetGroups(&count);
    if (groups == nullptr) {
        count = 0;
    }
    // Null entries are counted too, since reading goes by position. For a null entry and a present
    // one the stream gets the count 2, a byte 0, a byte 1, the class id and the group's chunk.
    writer.WriteUInt32(count);
    for (uint32_t i = 0; i < count; ++i) {
        cGroup* group = groups[i];
        writer.WriteUInt8(group != nullptr ? 1 : 0);
        if (group != nullptr) {
            writer.WriteUInt32(group->GetType()->id);
            group->Write(stream);
        }
    }
}

bool cFactory::ReadGroups(cObjectStream& stream, cMemPool* pool) {
    uint32_t count = 0;
    cGroup** groups = GetGroups(&count);
    if (groups == nullptr) {
        count = 0;
    }
    // With namesLeftOut set, the groups keep their present members and are read into as they
    // stand.
    if (!stream.namesLeftOut) {
        // Members the localisation file just brought in are kept: they were
        // read for this load, and the groups' references find them.
        for (uint32_t i = 0; i < count; ++i) {
            if (groups[i] != nullptr) {
                groups[i]->DeleteAllItems(cObject::kLocalised);
            }
        }
    }
    cChunkReader reader(stream);
    uint32_t storedCount = reader.ReadUInt32();
    // Moves on after a match or an absent entry, but not after a mismatch. With factory groups A,
    // B and stored groups A, X, B, the X is skipped while current stays at 1, and the stored B
    // then meets B.
    uint32_t current = 0;
    bool ok = true;
    // Each stored group takes at least one byte, so a damaged count ends with the stream.
    for (uint32_t stored = 0; stored < storedCount && !stream.IsFailed(); ++stored) {
        if (reader.ReadUInt8() == 0) {
            ++current;  // an absent stored group passes over the factory's group
            continue;
        }
        uint32_t classId = reader.ReadUInt32();
        if (stream.IsFailed()) {
            break;
        }
        cGroup* group = current < count ? groups[current] : nullptr;
        if (group != nullptr && group->GetType()->id == classId && cMemPool::FindOwner(group) == pool) {
            // Read stands before ok, so an earlier failure does not keep this group from being
            // read and the stream from moving on.
            ok = group->Read(stream, pool) && ok;
            ++current;
        } else {
            cChunkReader skipped;
            if (!skipped.SkipNestedChunk(stream)) {
                ok = false;
            }
        }
    }
    return ok && !stream.IsFailed();
}

// Belongs in the concrete destructor: GetGroups is pure virtual here, so it can no longer be
// called once ~cFactory runs.
void cFactory::DeleteGroups() {
    uint32_t count = 0;
    cGroup** groups = GetGroups(&count);
    for (uint32_t i = 0; groups != nullptr && i < count; ++i) {
        cGroup* group = groups[i];
        // Cleared before the delete, so code run by the group's destructor does not find a dying
        // group through GetGroups.
        groups[i] = nullptr;
        delete group;
    }
}

bool cFactory::PurgeUnreferenced(uint32_t mask, bool keep) {
    uint32_t count = 0;
    cGroup** groups = GetGroups(&count);
    for (uint32_t i = 0; groups != nullptr && i < count; ++i) {
        // The first group that reports false ends the purge, and the groups after it are left
        // untouched.
        if (groups[i] != nullptr && !groups[i]->PurgeUnreferenced(mask, keep)) {
            return false;
        }
    }
    return true;
}

void cFactory::ClearMarks() {
    flags &= static_cast<uint16_t>(~kReferenceMarks);
    uint32_t count = 0;
    cGroup** groups = GetGroups(&count);
    for (uint32_t i = 0; groups != nullptr && i < count; ++i) {
        cGroup* group = groups[i];
        if (group == nullptr || group->firstMember == nullptr) {
            continue;
        }
        cObject* member = group->firstMember;
        // Members form a ring, so the walk ends on coming back to the first one, not on a null
        // link.
        do {
            member->flags &= static_cast<uint16_t>(~kReferenceMarks);
            member = member->groupNext;
        } while (member != group->firstMember);
    }
}

cFactory* FindEnclosingFactory(cBase* object) {
    if (object == nullptr) {
        return nullptr;
    }
    // Starting at the owner means a factory is not returned as its own enclosing factory, which
    // lets the climbing lookups move up a level with each call.
    for (cBase* current = object->owner; current != nullptr; current = current->owner) {
        if (cFactory* factory = cFactory::Cast(current)) {
            return factory;
        }
    }
    return nullptr;
}

namespace {
// Plain pointers, not owned. Whoever fills a slot must set it to null before that factory is
// destroyed, as ~cFactory does not touch this table.
cFactory* sharedFactories[uint32_t(cSharedFactory::Count)] = {};
}  // namespace

void SetSharedFactory(cSharedFactory slot, cFactory* factory) {
    sharedFactories[uint32_t(slot)] = factory;
}

cFactory* GetSharedFactory(cSharedFactory slot) {
    return sharedFactories[uint32_t(slot)];
}

cObject* FindSharedObject(const cType* type, const cGUID& id, const cFactory* except) {
    for (cFactory* factory : sharedFactories) {
        // A caller that has already searched one of these factories passes it as except to save a
        // second search. Slots are tried in enum order, so Globals wins over Game.
        if (factory == nullptr || factory == except) continue;
        if (cObject* object = factory->FindObjectById(type, &id, false)) return object;
    }
    return nullptr;
}

cFactory* GetOwnerFactory(cMemPool* pool) {
    return pool != nullptr ? cFactory::Cast(pool->ownerFactory) : nullptr;
}
