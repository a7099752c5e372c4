/*
 * Resolves stored references to entities and entity templates afresh at each call, keeping no
 * found object. A gcDesiredEntity starts from its relationship part or, without one, from its
 * object selector, from where it can take one step to a related entity. A gcDesiredEntityTemplate
 * takes the template of such an entity or uses the base class's lookup. The relation, category and
 * related-object queries of both go through the helpers at the top, which put the question to
 * gcEntityServices in terms of the template.
 */
#include "game/data/gcDesiredEntity.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"
#include "game/data/gcDataServices.h"

#include <algorithm>

namespace {

// Looked up by id at each call, so this code does not need the template class's header.
const cType* TemplateType() {
    return cType::Find(TypeId::gcEntityTemplate);
}

// The entity's template when it is one.
cBase* TemplateOf(cBase* entity) {
    // A null entity or a missing provider gives a null template, and the next line then returns
    // null whatever IsOfType answers.
    cBase* entityTemplate = entity != nullptr ? gcEntityServices::GetTemplate(entity) : nullptr;
    return gcDesiredObject::IsOfType(entityTemplate, TemplateType()) ? entityTemplate : nullptr;
}

bool ListsRelation(cBase* entityTemplate, const cEntryRef& entry) {
    // Index 0 is a match, so the test is for 0 or more. A null template lists nothing.
    return entityTemplate != nullptr && gcEntityServices::FindRelationIndex(entityTemplate, entry.container) >= 0;
}

bool InCategories(cBase* entityTemplate, const cEntryRef& entry) {
    // The entry is checked first, so an invalid one is never put to the category list.
    return entityTemplate != nullptr && gcEnumerationEntryRef{entry}.IsValid(0) &&
           gcEntityServices::HasCategory(entityTemplate, entry);
}

int32_t EntryCountOf(const cObjectHandle& enumeration) {
    const gcEnumeration* found = gcEnumeration::Cast(enumeration.Get());
    // A handle that yields no enumeration counts as having no entries, which leaves
    // GetRelatedObjects of the template reference with nothing to fill.
    return found != nullptr ? found->GetEntryCount() : 0;
}

}  // namespace

// ---- Entities ----

BRZ_IMPLEMENT_CLASS(gcDesiredEntity, gcDesiredObject, TypeId::gcDesiredEntity);

void gcDesiredEntity::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    // Read expects the same order: the shared reference part, the selector, then the relation
    // entry.
    BeginReferenceChunk(chunk, stream, kVersion);
    objectSelector.Write(chunk);
    relationEntry.Write(stream);
    chunk.End();
}

bool gcDesiredEntity::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!OpenReferenceChunk(chunk, stream, kVersion)) {
        return false;
    }
    bool ok = objectSelector.Read(chunk);
    // The read stands before ok so that the relation entry is still taken from the stream after
    // the selector failed.
    ok = relationEntry.Read(stream, pool) && ok;
    return chunk.End() && ok;
}

void gcDesiredEntity::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                      void* context2) {
    gcDesiredObject::VisitReferences(mask, parent, callback, context, context2);
    VisitHandle(objectSelector.object, mask, this, callback, context, context2);
    relationEntry.VisitReferences(mask, this, callback, context, context2);
}

void gcDesiredEntity::CopyFrom(const cBase* other) {
    const gcDesiredEntity* source = Cast(other);
    if (source == nullptr || source == this) {
        return;
    }
    gcDesiredObject::CopyFrom(source);
    objectSelector = source->objectSelector;
    relationEntry.CopyFrom(&source->relationEntry);
}

const cType* gcDesiredEntity::GetTargetType() const {
    return cType::Find(TypeId::gcEntity);
}

// Gives the starting entity without the relation step. A relationship part wins outright: when its
// target is null the selector is not tried.
cBase* gcDesiredEntity::FindEntity(uint32_t word) {
    if (gcObjectRelationship* part = GetRelationship()) {
        return part->GetTarget(word, GetTargetType());
    }
    return objectSelector.ResolveWithRelations(word);
}

cBase* gcDesiredEntity::GetEntity(uint32_t word) {
    // With a relationship part the relation entry is ignored, since the part already leads to the
    // target.
    if (GetRelationship() != nullptr) {
        return FindEntity(word);
    }
    cBase* entity = objectSelector.ResolveWithRelations(word);
    if (entity == nullptr) {
        return entity;
    }
    const gcEnumerationEntryRef entry = relationEntry.GetEntry();
    // An entry without an enumeration means that no step is wanted, so the starting entity is the
    // answer.
    if (entry.GetEnumeration() == nullptr) {
        return entity;
    }
    cBase* related = gcEntityServices::GetRelationship(entity, entry);
    // Once a step is wanted there is no way back to the starting entity: a missing related object,
    // or one that is not an entity, gives null.
    return IsEntity(related) ? related : nullptr;
}

// An unresolved reference and an entity controlled elsewhere both come out as null.
cBase* gcDesiredEntity::GetLocalEntity(uint32_t word) {
    cBase* entity = GetEntity(word);
    return entity != nullptr && gcEntityServices::IsLocallyControlled(entity) ? entity : nullptr;
}

cBase* gcDesiredEntity::FindTarget(uint32_t word) {
    return GetEntity(word);
}

void gcDesiredEntity::AppendTargetText(std::string& text) const {
    if (GetRelationship() == nullptr) {
        objectSelector.AppendText(text);
    }
    const gcDesiredEnumerationEntry& step = relationEntry;
    const bool plainExplicit = step.kind == gcDesiredEnumerationEntry::kExplicit &&
                               step.choice == gcDesiredEnumerationEntry::kNoChoice;
    // The brackets appear only when there is a step to show: selector text S and step text T give
    // "S[T]". An invalid entry suppresses them only for an explicit step without a choice; other
    // kinds are shown without that check.
    if (step.kind == gcDesiredEnumerationEntry::kNone || (plainExplicit && !step.entry.IsValid(0))) {
        return;
    }
    text += "[";
    step.AppendTextWithIndex(text, false);
    text += "]";
}

bool gcDesiredEntity::HasRelation(const cEntryRef& entry, bool mustHaveObject) {
    cBase* entity = GetEntity(0);
    if (!ListsRelation(TemplateOf(entity), entry)) {
        return false;
    }
    // The entity cannot be null here, because a null one has no template and ListsRelation has
    // already refused it.
    return !mustHaveObject || gcEntityServices::GetRelationship(entity, entry) != nullptr;
}

bool gcDesiredEntity::HasCategory(const cEntryRef& entry) {
    return InCategories(TemplateOf(GetEntity(0)), entry);
}

// Fills out with the objects the entity holds for one relation, replacing empty handles by the
// template's defaults. The array needs room for maximum entries.
int32_t gcDesiredEntity::GetRelatedObjects(const cObjectHandle& enumeration, int32_t maximum, cBase** out) {
    cBase* entity = GetEntity(0);
    cBase* entityTemplate = TemplateOf(entity);
    const int32_t relation = entityTemplate != nullptr ? gcEntityServices::FindRelationIndex(entityTemplate, enumeration) : -1;
    if (relation < 0) {
        return 0;
    }
    const cObjectHandle* handles = nullptr;
    // Five handles with a maximum of 3 give 3. A maximum of -1 gives -1, which skips the loop and
    // is raised to 0 on return.
    const int32_t count = std::min(gcEntityServices::GetRelatedHandles(entity, relation, &handles), maximum);
    for (int32_t i = 0; i < count; ++i) {
        cBase* object = handles[i].Get();
        // The handle's position doubles as the entry index of the default. That default can be
        // null too, so the count returned includes null entries.
        out[i] = object != nullptr ? object : gcEntityServices::GetTemplateRelationship(entityTemplate, relation, i);
    }
    return std::max(count, 0);
}

// ---- Entity templates ----

BRZ_IMPLEMENT_CLASS(gcDesiredEntityTemplate, gcDesiredObject, TypeId::gcDesiredEntityTemplate);

void gcDesiredEntityTemplate::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    BeginReferenceChunk(chunk, stream, kVersion);
    selector.Write(chunk);
    entity.Write(chunk);
    chunk.End();
}

bool gcDesiredEntityTemplate::Read(cObjectStream& stream, cMemPool*) {
    cChunkReader chunk;
    if (!OpenReferenceChunk(chunk, stream, kVersion)) {
        return false;
    }
    bool ok = selector.Read(chunk);
    ok = entity.Read(chunk, gcDesiredEntity::GetStaticType()) && ok;
    return chunk.End() && ok;
}

void gcDesiredEntityTemplate::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                              void* context2) {
    gcDesiredObject::VisitReferences(mask, parent, callback, context, context2);
    // Without an entity reference only the base class's part is visited.
    if (gcDesiredEntity* reference = GetEntityReference()) {
        reference->VisitReferences(mask, this, callback, context, context2);
    }
}

void gcDesiredEntityTemplate::CopyFrom(const cBase* other) {
    const gcDesiredEntityTemplate* source = Cast(other);
    if (source == nullptr || source == this) {
        return;
    }
    gcDesiredObject::CopyFrom(source);
    entity.Assign(source->entity);
}

const cType* gcDesiredEntityTemplate::GetTargetType() const {
    return TemplateType();
}

gcDesiredEntity* gcDesiredEntityTemplate::GetEntityReference() const {
    return gcDesiredEntity::Cast(entity.Get());
}

cBase* gcDesiredEntityTemplate::GetTemplate(uint32_t word) {
    if (gcDesiredEntity* reference = GetEntityReference()) {
        // An entity reference decides alone: when its entity has no template the result is null
        // and the base lookup is not tried. The caller's word reaches only the other branch; the
        // entity is resolved with 1.
        return TemplateOf(reference->GetEntity(1));
    }
    // The call must name the base class: a plain FindTarget would reach the override below, which
    // calls back here without end.
    return gcDesiredObject::FindTarget(word);
}

cBase* gcDesiredEntityTemplate::FindTarget(uint32_t word) {
    return GetTemplate(word);
}

void gcDesiredEntityTemplate::AppendTargetText(std::string& text) const {
    if (const gcDesiredEntity* reference = GetEntityReference()) {
        // A reference whose display name is N gives "N.Template".
        reference->AppendDisplayName(text);
        text += ".Template";
        return;
    }
    gcDesiredObject::AppendTargetText(text);
}

bool gcDesiredEntityTemplate::HasRelation(const cEntryRef& entry, bool mustHaveObject) {
    cBase* entityTemplate = GetTemplate(0);
    if (!ListsRelation(entityTemplate, entry)) {
        return false;
    }
    if (!mustHaveObject) {
        return true;
    }
    // ListsRelation only tells that the relation exists, so its position is asked for again; it is
    // needed to address the default object.
    const int32_t relation = gcEntityServices::FindRelationIndex(entityTemplate, entry.container);
    const int32_t index = gcEnumerationEntryRef{entry}.GetIndex(0);
    // An entry without a position is refused before the lookup, so no negative index reaches the
    // provider.
    return index >= 0 && gcEntityServices::GetTemplateRelationship(entityTemplate, relation, index) != nullptr;
}

bool gcDesiredEntityTemplate::HasCategory(const cEntryRef& entry) {
    return InCategories(GetTemplate(0), entry);
}

int32_t gcDesiredEntityTemplate::GetRelatedObjects(const cObjectHandle& enumeration, int32_t maximum, cBase** out) {
    cBase* entityTemplate = GetTemplate(0);
    const int32_t relation = entityTemplate != nullptr ? gcEntityServices::FindRelationIndex(entityTemplate, enumeration) : -1;
    if (relation < 0) {
        return 0;
    }
    // A template holds one default per entry, so the enumeration sets the count: 4 entries with a
    // maximum of 10 give 4, and a maximum of -2 gives 0. Entries without a default are stored as
    // null and still counted.
    const int32_t count = std::max(std::min(EntryCountOf(enumeration), maximum), 0);
    for (int32_t i = 0; i < count; ++i) {
        out[i] = gcEntityServices::GetTemplateRelationship(entityTemplate, relation, i);
    }
    return count;
}
