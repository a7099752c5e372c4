#include "game/data/gcObjectValues.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"

BRZ_IMPLEMENT_CLASS(gcValObjectCompare, gcValue, TypeId::gcValObjectCompare);
BRZ_IMPLEMENT_CLASS(gcValObjectIsValid, gcValue, TypeId::gcValObjectIsValid);
BRZ_IMPLEMENT_CLASS(gcValObjectHasCategory, gcValue, TypeId::gcValObjectHasCategory);
BRZ_IMPLEMENT_CLASS(gcValObjectHasRelation, gcValue, TypeId::gcValObjectHasRelation);

namespace {

gcDesiredObject* ReferenceOf(const cOwnedPtr& owned) { return gcDesiredObject::Cast(owned.Get()); }

// Null stands both for an empty holder and for a reference that finds nothing; callers cannot tell
// the two apart.
cBase* FindTargetOf(const cOwnedPtr& owned) {
    gcDesiredObject* reference = ReferenceOf(owned);
    return reference != nullptr ? reference->FindTarget(0) : nullptr;
}

bool ReadReference(cOwnedPtr& owned, cChunkReader& chunk) {
    // The expected type is passed along so that the holder is read as a gcDesiredObject, the type
    // ReferenceOf later casts to.
    return owned.Read(chunk, gcDesiredObject::GetStaticType());
}

void VisitReference(const cOwnedPtr& owned, uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                    void* context2) {
    VisitOperand(owned.Get(), mask, parent, callback, context, context2);
}

// The reference's own text, "<none>" when empty.
void AppendReferenceText(const cOwnedPtr& owned, std::string& text) {
    if (const gcDesiredObject* reference = ReferenceOf(owned)) {
        reference->AppendTargetText(text);
    } else {
        text += "<none>";
    }
}

}  // namespace

// ---- gcValObjectCompare ----

void gcValObjectCompare::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    // The base part goes to the same stream while the node's chunk is open, so it lies inside the
    // chunk, ahead of the operands. Read relies on this position.
    gcValue::Write(stream);
    left.Write(chunk);
    right.Write(chunk);
    chunk.End();
}

bool gcValObjectCompare::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    // If the chunk does not open, || skips the base read; either failure leaves through Abandon
    // before any operand is replaced.
    if (!chunk.Open(stream, kVersion) || !gcValue::Read(stream, pool)) return chunk.Abandon();
    bool ok = ReadReference(left, chunk);
    // The right side is read even when the left one failed, and one failure is enough to make the
    // whole result false.
    ok = ReadReference(right, chunk) && ok;
    return chunk.End() && ok;
}

void gcValObjectCompare::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                         void* context2) {
    gcValue::VisitReferences(mask, parent, callback, context, context2);
    // The references are visited with this node as their parent, while the base class above
    // receives the node's own parent.
    VisitReference(left, mask, this, callback, context, context2);
    VisitReference(right, mask, this, callback, context, context2);
}

void gcValObjectCompare::CopyFrom(const cBase* other) {
    const gcValObjectCompare* from = Cast(other);
    // Cast leaves null for an object of another type, in which case this node keeps its operands;
    // copying from itself is also a no-op.
    if (from == nullptr || from == this) return;
    left.Assign(from->left);
    right.Assign(from->right);
}

// Compares the objects found, not the references: two different references to one object give 1.0.
// An empty left side and a right side that finds nothing are both null, so they also give 1.0.
float gcValObjectCompare::Evaluate() { return FindTargetOf(left) == FindTargetOf(right) ? 1.0f : 0.0f; }

void gcValObjectCompare::ToScriptText(std::string& text) const {
    auto side = [&text](const cOwnedPtr& owned) {
        if (const gcDesiredObject* reference = ReferenceOf(owned)) {
            reference->AppendDisplayName(text);
        } else {
            text += "<none>";
        }
    };
    text += "( ";
    side(left);
    text += " == ";
    side(right);
    text += " )";
}

// ---- gcValObjectIsValid ----

void gcValObjectIsValid::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcValue::Write(stream);
    reference.Write(chunk);
    chunk.End();
}

bool gcValObjectIsValid::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcValue::Read(stream, pool)) return chunk.Abandon();
    const bool ok = ReadReference(reference, chunk);
    return chunk.End() && ok;
}

void gcValObjectIsValid::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                         void* context2) {
    gcValue::VisitReferences(mask, parent, callback, context, context2);
    VisitReference(reference, mask, this, callback, context, context2);
}

void gcValObjectIsValid::CopyFrom(const cBase* other) {
    const gcValObjectIsValid* from = Cast(other);
    if (from != nullptr && from != this) reference.Assign(from->reference);
}

// Gives 0.0 for an empty holder as well as for a reference whose object cannot be found.
float gcValObjectIsValid::Evaluate() { return FindTargetOf(reference) != nullptr ? 1.0f : 0.0f; }

void gcValObjectIsValid::ToScriptText(std::string& text) const {
    const gcDesiredObject* held = ReferenceOf(reference);
    // Handled apart because the normal form also prints the target type, which only an existing
    // reference can supply.
    if (held == nullptr) {
        text += "<none>.IsValid( )";
        return;
    }
    // Builds the target text, then the type in brackets: a target text of T and a type name of N
    // give "T.IsValid( [N] )".
    held->AppendTargetText(text);
    text += ".IsValid( [";
    text += gcDesiredObject::TypeName(held->GetTargetType());
    text += "] )";
}

// ---- gcValObjectHasCategory ----

void gcValObjectHasCategory::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcValue::Write(stream);
    reference.Write(chunk);
    // The category takes the stream rather than the chunk writer, but is still enclosed because
    // the chunk ends only afterwards.
    category.Write(stream);
    chunk.End();
}

bool gcValObjectHasCategory::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcValue::Read(stream, pool)) return chunk.Abandon();
    bool ok = ReadReference(reference, chunk);
    // Runs even if the reference failed, so the category is consumed from its place after the
    // reference.
    ok = category.Read(stream, pool) && ok;
    return chunk.End() && ok;
}

void gcValObjectHasCategory::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                             void* context2) {
    gcValue::VisitReferences(mask, parent, callback, context, context2);
    VisitReference(reference, mask, this, callback, context, context2);
    // The category is a direct member, not an owned pointer, so it is visited without a null
    // check.
    category.VisitReferences(mask, this, callback, context, context2);
}

void gcValObjectHasCategory::CopyFrom(const cBase* other) {
    const gcValObjectHasCategory* from = Cast(other);
    if (from == nullptr || from == this) return;
    reference.Assign(from->reference);
    // Copied through its own CopyFrom, so the member object stays in place and only takes over the
    // source's contents.
    category.CopyFrom(&from->category);
}

float gcValObjectHasCategory::Evaluate() {
    gcDesiredObject* held = ReferenceOf(reference);
    // Without a reference the category is never looked up; the && ends the test and the value is
    // 0.0.
    return held != nullptr && held->HasCategory(category.GetEntry()) ? 1.0f : 0.0f;
}

void gcValObjectHasCategory::ToScriptText(std::string& text) const {
    AppendReferenceText(reference, text);
    text += ".HasSearchCategory( ";
    category.AppendTextWithIndex(text, false);
    text += " )";
}

// ---- gcValObjectHasRelation ----

void gcValObjectHasRelation::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcValue::Write(stream);
    reference.Write(chunk);
    relation.Write(stream);
    // The flag is the last field; Read has to fetch it after the relation.
    chunk.WriteBool(validObject);
    chunk.End();
}

bool gcValObjectHasRelation::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcValue::Read(stream, pool)) return chunk.Abandon();
    bool ok = ReadReference(reference, chunk);
    ok = relation.Read(stream, pool) && ok;
    // Taken whether or not the earlier reads succeeded, so after a failed Read the flag may
    // already have changed.
    validObject = chunk.ReadBool();
    return chunk.End() && ok;
}

void gcValObjectHasRelation::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                             void* context2) {
    gcValue::VisitReferences(mask, parent, callback, context, context2);
    VisitReference(reference, mask, this, callback, context, context2);
    relation.VisitReferences(mask, this, callback, context, context2);
}

void gcValObjectHasRelation::CopyFrom(const cBase* other) {
    const gcValObjectHasRelation* from = Cast(other);
    if (from == nullptr || from == this) return;
    reference.Assign(from->reference);
    relation.CopyFrom(&from->relation);
    // A plain value with no owner, so assignment is enough; leaving it out would make the copy ask
    // a different question from its source.
    validObject = from->validObject;
}

float gcValObjectHasRelation::Evaluate() {
    gcDesiredObject* held = ReferenceOf(reference);
    // validObject is handed on to HasRelation, so one node type serves both the plain test and the
    // stricter one that needs an object in the relation.
    return held != nullptr && held->HasRelation(relation.GetEntry(), validObject) ? 1.0f : 0.0f;
}

void gcValObjectHasRelation::ToScriptText(std::string& text) const {
    AppendReferenceText(reference, text);
    text += validObject ? ".HasValidObjectInRelation( " : ".HasRelationSet( ";
    relation.AppendTextWithIndex(text, true);
    text += " )";
}
