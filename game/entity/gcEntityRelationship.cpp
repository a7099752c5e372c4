/*
 * Stores and resolves relationships named by an enumeration entry, one kind held by a live entity
 * and one by an entity template. In both, an outer chunk holds a chunk for the entry and then the
 * subject, with the entry part shared by the two classes. To get a target, the subject is resolved
 * first, then asked for the object under the entry, and the answer is kept only if it has the
 * requested type. Only the entity kind can be assigned to.
 */
#include "game/entity/gcEntityRelationship.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObject.h"
#include "cCore/cTypeTable.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityLog.h"
#include "game/entity/gcEntityTemplate.h"

BRZ_IMPLEMENT_CLASS(gcEntityRelationship, gcObjectRelationship, TypeId::gcEntityRelationship);
BRZ_IMPLEMENT_CLASS(gcEntityTemplateRelationship, gcObjectRelationship, TypeId::gcEntityTemplateRelationship);

// ---- The entry part ----

void gcRelationshipEntryPart::BeginRelationshipChunk(cChunkWriter& chunk, cObjectStream& stream) const {
    // The outer chunk is left open on return: the caller writes its subject into it and must then
    // call End.
    chunk.Begin(stream, kVersion);
    cChunkWriter part;
    part.Begin(stream, kEntryVersion);
    entry.Write(stream);
    part.End();
}

// On true the outer chunk is open just after the entry, and the caller must read the subject and
// call End. On false there is nothing left to close, so the caller simply returns.
bool gcRelationshipEntryPart::OpenRelationshipChunk(cChunkReader& chunk, cObjectStream& stream, cMemPool* pool,
                                                    const char* className) {
    if (!chunk.BeginVersion(stream, kVersion, className)) {
        return false;
    }
    cChunkReader part;
    if (!part.Begin(stream, kEntryVersion, 0)) {
        chunk.Skip();
        return false;
    }
    // Begin takes the version as an argument, yet the version found is compared again, so that an
    // entry chunk of another version is logged and not read as if it were this one.
    bool ok = part.version == kEntryVersion;
    if (!ok) {
        EntityLog("%s: entry chunk version %u unknown", className, part.version);
    } else {
        ok = entry.Read(stream, pool);
    }
    // End comes before && so that the entry chunk is closed even when its contents failed.
    ok = part.End() && ok;
    if (!ok) {
        chunk.Skip();
    }
    return ok;
}

// ---- Entities ----

void gcEntityRelationship::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    BeginRelationshipChunk(chunk, stream);
    subject.Write(chunk);
    chunk.End();
}

bool gcEntityRelationship::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!OpenRelationshipChunk(chunk, stream, pool, "gcEntityRelationship")) {
        return false;
    }
    bool ok = subject.Read(chunk);
    // The outer chunk is closed whether or not the subject was read, so the stream is not left
    // inside it.
    return chunk.End() && ok;
}

void gcEntityRelationship::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                           void* context2) {
    gcObjectRelationship::VisitReferences(mask, parent, callback, context, context2);
    // The base class reports under the parent passed in, while this object's own references name
    // this object as their parent.
    entry.VisitReferences(mask, this, callback, context, context2);
    VisitHandle(subject.object, mask, this, callback, context, context2);
}

void gcEntityRelationship::CopyFrom(const cBase* other) {
    const gcEntityRelationship* source = Cast(other);
    // A source of another class changes nothing, and copying from itself is a no-op.
    if (source == nullptr || source == this) {
        return;
    }
    entry.CopyFrom(&source->entry);
    subject = source->subject;
}

gcEntity* gcEntityRelationship::GetSubject(uint32_t word) const {
    return gcEntity::Cast(subject.ResolveWithRelations(word));
}

cBase* gcEntityRelationship::GetTarget(uint32_t word, const cType* type) {
    const gcEntity* entity = GetSubject(word);
    if (entity == nullptr) {
        return nullptr;
    }
    cBase* object = entity->GetRelationship(entry.GetEntry());
    // An object of the wrong type is reported as null, so callers can cast the result to the type
    // they asked for.
    return gcDesiredObject::IsOfType(object, type) ? object : nullptr;
}

void gcEntityRelationship::SetTarget(cBase* object) {
    gcEntity* entity = GetSubject(1);
    // Only the machine in control of the entity changes its relationships; elsewhere the call does
    // nothing. Whether SetRelationship accepted the object is dropped, so the caller is not told.
    if (entity == nullptr || !entity->IsLocallyControlled()) {
        return;
    }
    static_cast<void>(entity->SetRelationship(entry.GetEntry(), cObject::Cast(object)));
}

// ---- Entity templates ----

void gcEntityTemplateRelationship::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    BeginRelationshipChunk(chunk, stream);
    subject.Write(chunk);
    chunk.End();
}

bool gcEntityTemplateRelationship::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!OpenRelationshipChunk(chunk, stream, pool, "gcEntityTemplateRelationship")) {
        return false;
    }
    // The subject's chunk must be of version 3.
    cChunkReader part;
    // Unlike the entity kind, the subject's chunk is opened here and its fields read directly,
    // which lets any version but the expected one be logged and turned away.
    if (!part.Begin(stream, kSubjectVersion, 0)) {
        chunk.Skip();
        return false;
    }
    bool ok = part.version == kSubjectVersion;
    if (!ok) {
        EntityLog("gcEntityTemplateRelationship: subject chunk version %u unknown", part.version);
    } else {
        ok = subject.ReadFields(part);
    }
    ok = part.End() && ok;
    // Both chunks are closed from the inside out, and a failure in either makes the whole read
    // fail.
    return chunk.End() && ok;
}

void gcEntityTemplateRelationship::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback,
                                                   void* context, void* context2) {
    gcObjectRelationship::VisitReferences(mask, parent, callback, context, context2);
    entry.VisitReferences(mask, this, callback, context, context2);
    VisitHandle(subject.object, mask, this, callback, context, context2);
}

void gcEntityTemplateRelationship::CopyFrom(const cBase* other) {
    const gcEntityTemplateRelationship* source = Cast(other);
    if (source == nullptr || source == this) {
        return;
    }
    entry.CopyFrom(&source->entry);
    subject = source->subject;
}

gcEntityTemplate* gcEntityTemplateRelationship::GetSubject() const {
    return gcEntityTemplate::Cast(subject.GetSelectedObject());
}

cBase* gcEntityTemplateRelationship::GetTarget(uint32_t, const cType* type) {
    const gcEntityTemplate* source = GetSubject();
    if (source == nullptr) {
        return nullptr;
    }
    const gcEnumerationEntryRef named = entry.GetEntry();
    // The lookup takes two steps: the enumeration picks the relation, and the entry's index within
    // it picks the object. The word argument is unused, as a template subject is selected without
    // it.
    const int32_t relation = source->FindRelationIndex(named.container);
    cBase* object = source->GetRelationship(relation, named.GetIndex(0));
    return gcDesiredObject::IsOfType(object, type) ? object : nullptr;
}

// Templates are shared data, so assigning a target through this kind has no effect.
void gcEntityTemplateRelationship::SetTarget(cBase*) {}
