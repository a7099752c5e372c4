/*
 * Saves, loads, copies and queries entity templates. Read takes the fields back in the order Write
 * puts them out and then runs Initialise, which prepares the value and controller arrays and
 * shapes the relationship table. That table is indexed by position in relationEnumerations and
 * then by entry, so the two lists must stay in step. FindRelationIndex supplies the row number
 * that GetRelatedObjects uses.
 */
#include "game/entity/gcEntityTemplate.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"
#include "game/data/gcEnumeration.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityConfigs.h"
#include "game/entity/gcEntityController.h"
#include "game/entity/gcEntityValueRecord.h"

BRZ_IMPLEMENT_CLASS(gcEntityTemplate, cObject, TypeId::gcEntityTemplate);
BRZ_IMPLEMENT_CLASS(gcEntityTemplateGroup, cGroup, TypeId::gcEntityTemplateGroup);

// The field order is the stored format: moving, adding or dropping a line here needs the same
// change in Read and a new kVersion, since Read accepts that one version.
void gcEntityTemplate::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    cObject::Write(stream);
    chunk.WriteUInt8(templateFlags);
    geometryTemplate.Write(chunk);
    geometryConfigs.Write(chunk);
    controllerTemplates.Write(chunk);
    partialControllerTemplates.Write(chunk);
    constants.Write(chunk);
    variables.Write(chunk);
    timeSinceEnumerations.Write(chunk);
    soundConfigs.Write(chunk);
    rumbleConfigs.Write(chunk);
    relationEnumerations.Write(chunk);
    categories.Write(chunk);
    chunk.WriteUInt32(instanceBlockId);
    firstBoneName.Write(chunk);
    soundBoneName.Write(chunk);
    chunk.WriteUInt8(defaultController);
    chunk.WriteInt32(networkRole);
    chunk.WriteUInt32(spare);
    // The row count stands in front of the rows. Read has no separate line for it because
    // ReadHandleArrays takes in both.
    chunk.WriteInt32(relationshipTable.GetCount());
    chunk.WriteHandleArrays(relationshipTable);
    chunk.End();
}

bool gcEntityTemplate::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, kVersion, "gcEntityTemplate")) return false;
    bool ok = cObject::Read(stream, pool);
    templateFlags = chunk.ReadUInt8();
    ok = geometryTemplate.Read(chunk, pool) && ok;
    // After the first failure the later array reads are skipped while the plain fields are still
    // read. Their values mean nothing then, and the false result tells the caller so.
    ok = ok && geometryConfigs.Read(chunk, gcEntityGeomConfig::GetStaticType());
    ok = ok && controllerTemplates.Read(chunk, gcEntityControllerTemplate::GetStaticType());
    ok = ok && partialControllerTemplates.Read(chunk, gcPartialEntityControllerTemplate::GetStaticType());
    ok = ok && constants.Read(chunk);
    ok = ok && variables.Read(chunk);
    ok = ok && timeSinceEnumerations.Read(chunk);
    ok = ok && soundConfigs.Read(chunk, gcEntitySoundConfig::GetStaticType());
    ok = ok && rumbleConfigs.Read(chunk, gcEntityRumbleConfig::GetStaticType());
    ok = ok && relationEnumerations.Read(chunk);
    ok = ok && categories.Read(chunk);
    instanceBlockId = chunk.ReadUInt32();
    firstBoneName.Read(chunk);
    soundBoneName.Read(chunk);
    defaultController = chunk.ReadUInt8();
    networkRole = chunk.ReadInt32();
    spare = chunk.ReadUInt32();
    ok = ok && ReadHandleArrays(chunk, relationshipTable);
    // End stands first in the expression so that it also runs after a failure and closes the
    // chunk.
    ok = chunk.End() && ok;
    // A failed read skips Initialise, which leaves the template part-filled and unprepared.
    if (ok) Initialise(pool, 0);
    return ok;
}

void gcEntityTemplate::Initialise(cMemPool* pool, uint32_t) {
    constants.InitialiseAll(pool);
    variables.InitialiseAll(pool);
    controllerTemplates.InitialiseAll(pool);
    partialControllerTemplates.InitialiseAll(pool);
    // Without the flag the table is dropped even if the stream held rows, and GetRelationship and
    // GetRelatedObjects then find nothing.
    if ((templateFlags & kHasRelationships) == 0) {
        relationshipTable.Clear();
        return;
    }
    // One row per relation and one cell per entry: two relations with 3 and 5 entries give rows of
    // 3 and 5 handles.
    if (!relationshipTable.Resize(relationEnumerations.GetCount())) return;
    for (int32_t i = 0; i < relationshipTable.GetCount(); ++i) {
        const gcEnumeration* enumeration = gcEnumeration::Cast(relationEnumerations[i].Get());
        // A row whose enumeration does not resolve or is a placeholder keeps the size it had, so
        // handles already read into it are not cut off.
        if (enumeration == nullptr || (enumeration->flags & kPlaceholder) != 0) continue;
        (void)relationshipTable[i].Resize(enumeration->GetEntryCount());
    }
}

void gcEntityTemplate::VisitReferences(uint32_t mask, cBase*, cVisitCallback callback, void* context,
                                       void* context2) {
    VisitHandle(geometryTemplate, mask, this, callback, context, context2);
    const cObjectArray* arrays[] = {&geometryConfigs,          &soundConfigs, &rumbleConfigs, &controllerTemplates,
                                    &partialControllerTemplates, &constants,    &variables};
    // The records in these arrays visit their own references, with this template as their parent.
    // Handles held directly by the template follow below, and a new handle member needs a line
    // there too.
    for (const cObjectArray* array : arrays) {
        for (uint32_t i = 0; i < array->GetCount(); ++i) {
            if (cBase* element = array->GetElement(i)) element->VisitReferences(mask, this, callback, context, context2);
        }
    }
    VisitHandles(timeSinceEnumerations.data, timeSinceEnumerations.GetCount(), mask, this, callback, context, context2);
    VisitHandles(relationEnumerations.data, relationEnumerations.GetCount(), mask, this, callback, context, context2);
    for (int32_t i = 0; i < categories.GetCount(); ++i) {
        VisitHandle(categories[i].container, mask, this, callback, context, context2);
    }
    for (int32_t i = 0; i < relationshipTable.GetCount(); ++i) {
        const cArray<cObjectHandle>& row = relationshipTable[i];
        VisitHandles(row.data, row.GetCount(), mask, this, callback, context, context2);
    }
}

// Copies member by member, so a new member needs its own line here. Null or an object of another
// type resets this template to default values by copying from an empty one.
void gcEntityTemplate::CopyFrom(const cBase* other) {
    const gcEntityTemplate* source = Cast(other);
    if (source == this) return;
    static const gcEntityTemplate empty;
    if (source == nullptr) source = &empty;
    cObject::CopyFrom(source);
    instanceBlockId = source->instanceBlockId;
    geometryTemplate = source->geometryTemplate;
    geometryConfigs.CopyFrom(source->geometryConfigs);
    soundConfigs.CopyFrom(source->soundConfigs);
    rumbleConfigs.CopyFrom(source->rumbleConfigs);
    controllerTemplates.CopyFrom(source->controllerTemplates);
    partialControllerTemplates.CopyFrom(source->partialControllerTemplates);
    constants.CopyFrom(source->constants);
    variables.CopyFrom(source->variables);
    defaultController = source->defaultController;
    templateFlags = source->templateFlags;
    timeSinceEnumerations = source->timeSinceEnumerations;
    relationEnumerations = source->relationEnumerations;
    categories = source->categories;
    relationshipTable = source->relationshipTable;
    firstBoneName = source->firstBoneName;
    soundBoneName = source->soundBoneName;
    networkRole = source->networkRole;
    spare = source->spare;
}

namespace {
int32_t FindHandle(const cArray<cObjectHandle>& handles, const cObjectHandle& wanted) {
    // An empty handle is refused up front, as it would otherwise match the first unset slot in the
    // list.
    if (wanted.value == 0) return -1;
    for (int32_t i = 0; i < handles.GetCount(); ++i) {
        if (handles[i] == wanted) return i;
    }
    return -1;
}
}  // namespace

int32_t gcEntityTemplate::FindTimeSince(const cObjectHandle& enumeration) const {
    return FindHandle(timeSinceEnumerations, enumeration);
}

namespace {
int32_t FindRecord(const cObjectArray& records, const cObjectHandle& enumeration) {
    if (enumeration.value == 0) return -1;
    for (uint32_t i = 0; i < records.GetCount(); ++i) {
        const gcEntityValueRecord* record = gcEntityValueRecord::Cast(records.GetElement(i));
        // Null slots and objects of another class are stepped over but still count, so the result
        // is a position in the array itself.
        if (record != nullptr && record->enumeration == enumeration) return int32_t(i);
    }
    return -1;
}
}  // namespace

int32_t gcEntityTemplate::FindVariable(const cObjectHandle& enumeration) const {
    return FindRecord(variables, enumeration);
}

int32_t gcEntityTemplate::FindConstant(const cObjectHandle& enumeration) const {
    return FindRecord(constants, enumeration);
}

int32_t gcEntityTemplate::FindRelationIndex(const cObjectHandle& enumeration) const {
    return FindHandle(relationEnumerations, enumeration);
}

cObject* gcEntityTemplate::GetRelationship(int32_t relation, int32_t entry) const {
    if (relation < 0 || relation >= relationshipTable.GetCount()) return nullptr;
    const cArray<cObjectHandle>& row = relationshipTable[relation];
    // Rows differ in length, so the entry is checked against its own row.
    if (entry < 0 || entry >= row.GetCount()) return nullptr;
    return row[entry].Get();
}

int32_t gcEntityTemplate::GetRelatedObjects(const cObjectHandle& relation, int32_t max, cObject** out) const {
    const int32_t index = FindRelationIndex(relation);
    // The position comes from relationEnumerations but the row from the table, which is empty
    // without kHasRelationships, hence the second bound.
    if (index < 0 || index >= relationshipTable.GetCount()) return 0;
    const cArray<cObjectHandle>& row = relationshipTable[index];
    // For a row of 5, max 3 gives 3, max 9 gives 5 and max -1 gives 0. The caller's array needs
    // room for that many pointers.
    const int32_t count = max < row.GetCount() ? (max > 0 ? max : 0) : row.GetCount();
    for (int32_t i = 0; i < count; ++i) out[i] = row[i].Get();
    return count;
}

bool gcEntityTemplate::HasCategory(const cEntryRef& entry) const {
    for (int32_t i = 0; i < categories.GetCount(); ++i) {
        // The same key in another container is a different category, so both parts must match.
        if (categories[i].container == entry.container && categories[i].key == entry.key) return true;
    }
    return false;
}
