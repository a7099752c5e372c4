/*
 * Implements two script statements over relationships: one stores the object a reference resolves
 * to under a relationship, the other runs a statement list for each object related to a resolved
 * subject. References are kept as owned nodes and resolved on every evaluation, so the same
 * statement can act on different objects each time it runs. The loop gathers its objects into a
 * fixed local array first and then hands them one by one to a gcIterationScope, which runs the
 * body and keeps the result. An empty subject or relationship slot makes Evaluate return 0.0.
 */
#include "game/entity/gcDoSetObjectRelationship.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cObject.h"
#include "cCore/cTypeTable.h"
#include "game/data/gcDesiredObject.h"
#include "game/script/gcIterationScope.h"

BRZ_IMPLEMENT_CLASS(gcDoSetObjectRelationship, gcAction, TypeId::gcDoSetObjectRelationship);
BRZ_IMPLEMENT_CLASS(gcDoObjectForEachRelationship, gcAction, TypeId::gcDoObjectForEachRelationship);

namespace {

// "<none>", or the reference's class name and target text.
void AppendObjectText(const cOwnedPtr& reference, std::string& text) {
    if (const gcDesiredObject* desired = gcDesiredObject::Cast(reference.Get())) {
        desired->AppendDisplayName(text);
    } else {
        text += "<none>";
    }
}

}  // namespace

// ---- SetObjectRelationship ----

void gcDoSetObjectRelationship::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    relationship.Write(chunk);
    object.Write(chunk);
    chunk.End();
}

bool gcDoSetObjectRelationship::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcAction::Read(stream, pool)) return chunk.Abandon();
    // The expected type is passed for each owned node, because Evaluate later casts the two slots
    // to exactly these classes.
    bool ok = relationship.Read(chunk, gcObjectRelationship::GetStaticType());
    // Reading comes before the && so the second node is consumed even when the first one failed.
    ok = object.Read(chunk, gcDesiredObject::GetStaticType()) && ok;
    return chunk.End() && ok;
}

void gcDoSetObjectRelationship::VisitReferences(uint32_t mask, cBase* owner, cVisitCallback callback,
                                                void* context, void* context2) {
    gcAction::VisitReferences(mask, owner, callback, context, context2);
    VisitOperand(relationship.Get(), mask, this, callback, context, context2);
    VisitOperand(object.Get(), mask, this, callback, context, context2);
}

void gcDoSetObjectRelationship::CopyFrom(const cBase* other) {
    const gcDoSetObjectRelationship* source = Cast(other);
    if (source == nullptr || source == this) return;
    CopyActionFlags(*source);
    relationship.Assign(source->relationship);
    object.Assign(source->object);
}

float gcDoSetObjectRelationship::Evaluate() {
    gcObjectRelationship* target = gcObjectRelationship::Cast(relationship.Get());
    if (target == nullptr) return 0.0f;
    gcDesiredObject* desired = gcDesiredObject::Cast(object.Get());
    // A missing reference and one that finds nothing both leave found null, and SetTarget is still
    // called with it. That is how a script empties the entry, and the statement then returns 1.0.
    cBase* found = desired != nullptr ? desired->FindTarget(0) : nullptr;
    target->SetTarget(cObject::Cast(found));
    return 1.0f;
}

void gcDoSetObjectRelationship::ToScriptText(std::string& text) const {
    // A set relationship has no text of its own: the left side stays empty.
    if (relationship.Get() == nullptr) text += "<none>";
    text += " = ";
    AppendObjectText(object, text);
}

// ---- ObjectForEachRelationship ----

void gcDoObjectForEachRelationship::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    object.Write(chunk);
    // The relation is written to the stream itself, not through the chunk writer as its neighbours
    // are; Read has to use the same route at the same place.
    relation.Write(stream);
    body.Write(chunk);
    chunk.End();
}

bool gcDoObjectForEachRelationship::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kOldestVersion, kVersion) || !gcAction::Read(stream, pool))
        return chunk.Abandon();
    bool ok = object.Read(chunk, gcDesiredObject::GetStaticType());
    if (chunk.version >= kVersion) {
        ok = relation.Read(stream, pool) && ok;
    } else {
        // Version 1 stored a bare enumeration handle. It is turned into an explicit entry with key
        // 0, no choice and no index, so Evaluate finds the enumeration in the entry's container
        // just as with a version 2 node.
        cObjectHandle enumeration;
        ok = enumeration.Read(chunk, pool) && ok;
        relation.kind = gcDesiredEnumerationEntry::kExplicit;
        relation.choice = gcDesiredEnumerationEntry::kNoChoice;
        relation.entry = gcEnumerationEntryRef{enumeration, 0};
        relation.index.Clear();
    }
    ok = body.Read(chunk) && ok;
    return chunk.End() && ok;
}

void gcDoObjectForEachRelationship::VisitReferences(uint32_t mask, cBase* owner, cVisitCallback callback,
                                                    void* context, void* context2) {
    gcAction::VisitReferences(mask, owner, callback, context, context2);
    VisitOperand(object.Get(), mask, this, callback, context, context2);
    relation.VisitReferences(mask, this, callback, context, context2);
    body.VisitReferences(mask, this, callback, context, context2);
}

void gcDoObjectForEachRelationship::CopyFrom(const cBase* other) {
    const gcDoObjectForEachRelationship* source = Cast(other);
    if (source == nullptr || source == this) return;
    CopyActionFlags(*source);
    object.Assign(source->object);
    relation.CopyFrom(&source->relation);
    body.Assign(source->body);
}

float gcDoObjectForEachRelationship::Evaluate() {
    gcDesiredObject* desired = gcDesiredObject::Cast(object.Get());
    if (desired == nullptr) return 0.0f;
    // The array starts out null, and its size is passed on as the limit, so at most 100 related
    // objects are visited.
    cBase* related[kMaxObjects] = {};
    // Only the container of the entry is used: the loop covers the whole enumeration, whichever
    // entry is named.
    const int32_t count = desired->GetRelatedObjects(relation.GetEntry().container, kMaxObjects, related);
    if (count <= 0) return 0.0f;
    // One scope serves the whole loop, so GetResult below can answer for the last body that ran.
    gcIterationScope scope;
    for (int32_t i = 0; i < count && i < kMaxObjects; ++i) {
        // A false return from Run ends the loop early; the remaining objects are skipped, but the
        // scope's result is still returned.
        if (!scope.Run(related[i], body)) break;
    }
    return scope.GetResult();
}

gcStatementList* gcDoObjectForEachRelationship::GetStatementList(uint32_t) const {
    // The index is ignored because there is a single list. The const_cast is needed as the method
    // is const while callers get a list they can edit.
    return const_cast<gcStatementList*>(&body);
}

void gcDoObjectForEachRelationship::SetStatementList(uint32_t, gcAction* head) {
    body.SetHead(head);
}

void gcDoObjectForEachRelationship::ToScriptText(std::string& text) const {
    text += "ForEachRelationship( ";
    AppendObjectText(object, text);
    text += ", ";
    relation.AppendTextWithIndex(text, true);
    text += " )";
}
