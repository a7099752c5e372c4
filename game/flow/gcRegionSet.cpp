/*
 * Keeps named lists of region sets, each a pair of region ids with a key, and stores, copies and
 * searches them. gcNamedObjectList does the shared work for both group classes, which supply the
 * element kind its Read needs. A set refers to its regions by id and not by pointer, so it can
 * name regions that are not loaded. Display names are looked up among the existing objects, and
 * DropRegionStates hands the ids to the current map.
 */
#include "game/flow/gcRegionSet.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObject.h"
#include "cCore/cObjectHandle.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "game/flow/gcMap.h"

#include <cstdio>
#include <cstring>

BRZ_IMPLEMENT_CLASS(gcRegionSet, cBase, TypeId::gcRegionSet);
BRZ_IMPLEMENT_CLASS(gcRegionSetGroup, cNamed, TypeId::gcRegionSetGroup);
BRZ_IMPLEMENT_CLASS(gcStreamedCinematicConfigGroup, cNamed, TypeId::gcStreamedCinematicConfigGroup);

// The lowest bit is forced on, so a new key is never 0: a word of 0x10 becomes 0x11. CopyFrom
// takes over the source's key, so a copy shares it.
gcRegionSet::gcRegionSet(cBase* setOwner) : cBase(setOwner), key(NewUniqueWord() | 1u) {}

void gcRegionSet::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    chunk.WriteUInt32(key);
    // Written although it is fixed, because Read goes by the stored count and accepts fewer or
    // more ids.
    chunk.WriteInt32(kIdCount);
    for (const cGUID& id : regionIds) id.Write(chunk);
    chunk.End();
}

bool gcRegionSet::Read(cObjectStream& stream, cMemPool*) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, kVersion, "gcRegionSet")) return false;
    const uint32_t readKey = chunk.ReadUInt32();
    const int32_t count = chunk.ReadInt32();
    // Starts from the present ids, so a chunk with one id leaves the second as it was. The members
    // are assigned only after End succeeds, which keeps the set unchanged when reading fails.
    cGUID read[kIdCount] = {regionIds[0], regionIds[1]};
    // Each id takes 8 bytes: a count past the chunk's end fails on its first missing id.
    for (int32_t i = 0; i < count && chunk.IsOk(); ++i) {
        cGUID id;
        id.Read(chunk);
        if (i < kIdCount) read[i] = id;  // further ids are dropped
    }
    if (!chunk.End()) return false;
    key = readKey;
    regionIds[0] = read[0];
    regionIds[1] = read[1];
    return true;
}

void gcRegionSet::GetDisplayName(char* buffer) const {
    buffer[0] = 0;
    size_t used = 0;
    // Follows what has been printed, not the index, so a null first id does not leave a leading
    // comma.
    bool first = true;
    for (const cGUID& id : regionIds) {
        if (id.IsNull()) continue;
        char name[64];
        MakeObjectIdName(TypeId::gcRegion, id, name, sizeof name);
        // The caller's buffer must hold 256 bytes, as the size passed is what remains of that. Two
        // names of up to 63 characters and the separator make 128, so the text fits.
        used += std::snprintf(buffer + used, used < 256 ? 256 - used : 0, first ? "%s" : ", %s", name);
        first = false;
    }
}

void gcRegionSet::CopyFrom(const cBase* other) {
    if (const gcRegionSet* source = Cast(other)) {
        regionIds[0] = source->regionIds[0];
        regionIds[1] = source->regionIds[1];
        key = source->key;
    }
}

void gcNamedObjectList::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    cNamed::Write(stream);
    elements.Write(chunk);
    chunk.End();
}

bool gcNamedObjectList::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, kVersion, GetType()->name)) return false;
    bool ok = cNamed::Read(stream, pool);
    // Read even when the name failed, and End is called in either case to close the chunk.
    ok = elements.Read(chunk, GetElementKind()) && ok;
    return chunk.End() && ok;
}

void gcNamedObjectList::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                        void* context2) {
    cNamed::VisitReferences(mask, parent, callback, context, context2);
    for (uint32_t i = 0; i < elements.GetCount(); ++i) {
        if (cBase* element = elements.GetElement(i)) element->VisitReferences(mask, this, callback, context, context2);
    }
}

void gcNamedObjectList::CopyFrom(const cBase* other) {
    // The other object must be of this object's own class, so one kind of group cannot take in the
    // elements of another. This also makes the cast below valid.
    if (other == nullptr || other == this || !other->IsKindOf(GetType())) return;
    cNamed::CopyFrom(other);
    elements.CopyFrom(static_cast<const gcNamedObjectList*>(other)->elements);
}

const cType* gcRegionSetGroup::GetElementKind() const {
    return gcRegionSet::GetStaticType();
}

gcRegionSet* gcRegionSetGroup::GetSet(int32_t index) const {
    if (index < 0 || static_cast<uint32_t>(index) >= elements.GetCount()) return nullptr;
    return gcRegionSet::Cast(elements.GetElement(static_cast<uint32_t>(index)));
}

// Appends to the caller's list, so *count must be set beforehand and the entries below it filled.
// Ids already held are left out: a list of A with the sets (A, B) and (B, null) ends as A, B with
// a count of 2. It stops quietly once limit is reached.
void gcRegionSetGroup::CollectRegionIds(cGUID* list, int32_t* count, int32_t limit) const {
    for (uint32_t i = 0; i < elements.GetCount(); ++i) {
        const gcRegionSet* set = gcRegionSet::Cast(elements.GetElement(i));
        if (set == nullptr) continue;
        for (const cGUID& id : set->regionIds) {
            if (*count >= limit) return;
            if (id.IsNull()) continue;
            bool held = false;
            for (int32_t k = 0; k < *count && !held; ++k) held = list[k] == id;
            if (!held) list[(*count)++] = id;
        }
    }
}

void gcRegionSetGroup::DropRegionStates(int32_t index) const {
    gcMap* map = GetCurrentMap();
    if (map == nullptr) return;
    const auto drop = [map](const gcRegionSet* set) {
        if (set == nullptr) return;
        for (const cGUID& id : set->regionIds) map->DropRegionState(id);
    };
    // A negative index stands for all sets of the group.
    if (index < 0) {
        for (uint32_t i = 0; i < elements.GetCount(); ++i) drop(gcRegionSet::Cast(elements.GetElement(i)));
    } else {
        drop(GetSet(index));  // null out of range
    }
}

// Looked up by id at each call, and null while that class is not registered.
const cType* gcStreamedCinematicConfigGroup::GetElementKind() const {
    return cType::Find(TypeId::gcStreamedCinematicConfig);
}

// Walks the existing objects until one matches the id and the kind and has a name, so the cost
// grows with their number. Without a match, or with an unknown type, the text is the id as 16 hex
// digits: words 0x1A and 0x2B give 0000001A0000002B. Text longer than outSize is cut and still
// terminated.
void MakeObjectIdName(uint32_t typeId, const cGUID& id, char* out, size_t outSize) {
    const cType* type = cType::Find(typeId);
    for (cObject* object = GetFirstObject(); object != nullptr && type != nullptr; object = GetNextObject(object)) {
        if (object->id == id && object->IsKindOf(type) && object->name.length != 0) {
            std::snprintf(out, outSize, "%s", object->name.text);
            return;
        }
    }
    std::snprintf(out, outSize, "%08X%08X", id.word0, id.word1);
}
