/*
 * The nodes here take texts from other string values and pass them on: into a caller's buffer,
 * into an assignable target, or into a comparison that gives a float. Operands are owned pointers
 * that may be empty or hold another type, so they are cast when a node runs and each node has a
 * result for a failed cast. Storage nests the base part first inside the node's own chunk, then
 * the fields; Read must take them in the order Write puts them.
 */
#include "game/script/gcStringNodes.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cString.h"
#include "cCore/cTypeTable.h"
#include "game/script/gcScriptFrame.h"

BRZ_IMPLEMENT_CLASS(gcEventString, gcStringValue, TypeId::gcEventString);
BRZ_IMPLEMENT_CLASS(gcDoSetStringValue, gcAction, TypeId::gcDoSetStringValue);
BRZ_IMPLEMENT_CLASS(gcValStringCompare, gcValue, TypeId::gcValStringCompare);

// ---- gcEventString ----

void gcEventString::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcStringValue::Write(stream);
    chunk.End();
}

bool gcEventString::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    // The base part is read only once the chunk has opened with an accepted version; if either
    // step fails, the result is that of abandoning the chunk.
    if (!chunk.Open(stream, kVersion) || !gcStringValue::Read(stream, pool)) return chunk.Abandon();
    return chunk.End();
}

void gcEventString::GetDisplayName(char* buffer) const {
    CopyDisplayName("EventString", buffer);
}

void gcEventString::GetText(char16_t* buffer, uint32_t size) {
    if (!BeginText(buffer, size)) return;
    const gcEventContext* context = gcScriptFrame::GetContext();
    // BeginText has already left the empty text in the buffer, so a missing context or a context
    // without a string needs no write of its own.
    if (context != nullptr && context->eventString != nullptr) WStrCopyN(buffer, context->eventString, size);
}

// ---- gcDoSetStringValue ----

void gcDoSetStringValue::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    target.Write(chunk);
    source.Write(chunk);
    chunk.End();
}

bool gcDoSetStringValue::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcAction::Read(stream, pool)) return chunk.Abandon();
    bool ok = target.Read(chunk, gcStringLValue::GetStaticType());
    // The read stands to the left of && so that the source is read even when the target failed;
    // the reader then stays in step with the stored order and the failure is still reported.
    ok = source.Read(chunk, gcStringValue::GetStaticType()) && ok;
    return chunk.End() && ok;
}

void gcDoSetStringValue::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                         void* context2) {
    gcAction::VisitReferences(mask, parent, callback, context, context2);
    // The operands are visited with this node as their parent, while the base part keeps the
    // parent passed in.
    VisitOperand(target.Get(), mask, this, callback, context, context2);
    VisitOperand(source.Get(), mask, this, callback, context, context2);
}

void gcDoSetStringValue::CopyFrom(const cBase* other) {
    const gcDoSetStringValue* from = Cast(other);
    // Another type or null casts to null and leaves this node unchanged; copying from itself stops
    // here too, before the operands would be assigned from themselves.
    if (from == nullptr || from == this) return;
    CopyActionFlags(*from);
    target.Assign(from->target);
    source.Assign(from->source);
}

float gcDoSetStringValue::Evaluate() {
    gcStringLValue* assignable = gcStringLValue::Cast(target.Get());
    // Without an assignable target the source is not even asked for its text.
    if (assignable == nullptr) return 0.0f;
    if (gcStringValue* value = gcStringValue::Cast(source.Get())) {
        assignable->AssignFrom(*value);
    } else {
        // A missing source, or one that is not a string value, clears the target instead of
        // keeping its old text, and the statement still counts as done.
        assignable->SetText(u"");
    }
    return 1.0f;
}

void gcDoSetStringValue::ToScriptText(std::string& text) const {
    gcStringValue::AppendValueText(target, text);
    text += " = ";
    gcStringValue::AppendValueText(source, text);
}

// ---- gcValStringCompare ----

void gcValStringCompare::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcValue::Write(stream);
    first.Write(chunk);
    second.Write(chunk);
    chunk.WriteUInt8(ignoreCase);
    chunk.WriteUInt8(equalityForm);
    chunk.End();
}

bool gcValStringCompare::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    // Unlike the other nodes here, this one accepts a range of versions, 1 to kVersion, so older
    // data still loads.
    if (!chunk.Open(stream, 1, kVersion) || !gcValue::Read(stream, pool)) return chunk.Abandon();
    bool ok = first.Read(chunk, gcStringValue::GetStaticType());
    ok = second.Read(chunk, gcStringValue::GetStaticType()) && ok;
    ignoreCase = chunk.ReadUInt8();
    // A version 1 chunk ends after the ignore-case byte, so nothing more may be read from it. The
    // field is set explicitly, because the object may have held 0 before the read.
    equalityForm = chunk.version >= 2 ? chunk.ReadUInt8() : 1;
    return chunk.End() && ok;
}

void gcValStringCompare::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                         void* context2) {
    gcValue::VisitReferences(mask, parent, callback, context, context2);
    VisitOperand(first.Get(), mask, this, callback, context, context2);
    VisitOperand(second.Get(), mask, this, callback, context, context2);
}

void gcValStringCompare::CopyFrom(const cBase* other) {
    const gcValStringCompare* from = Cast(other);
    if (from == nullptr || from == this) return;
    first.Assign(from->first);
    second.Assign(from->second);
    ignoreCase = from->ignoreCase;
    equalityForm = from->equalityForm;
}

namespace {

// Taking the array by reference keeps its length in the type, so sizeof gives 256 here and not the
// size of a pointer. A missing operand gives the empty text, so it compares equal to an operand
// whose text is empty.
void Narrow(const cOwnedPtr& operand, char (&out)[gcValStringCompare::kNarrowSize]) {
    out[0] = '\0';
    if (gcStringValue* value = gcStringValue::Cast(operand.Get())) value->GetNarrowText(out, sizeof out);
}

}  // namespace

// Both texts are cut to fit kNarrowSize before the comparison: two texts that first differ at
// character 300 compare equal.
float gcValStringCompare::Evaluate() {
    char a[kNarrowSize], b[kNarrowSize];
    Narrow(first, a);
    Narrow(second, b);
    const int32_t order = StrCompare(a, b, ignoreCase != 0);
    // The two forms read in opposite senses: equal texts give 1.0 here but 0.0 as a raw order, so
    // a condition on the raw form holds when the texts differ.
    if (equalityForm != 0) return order == 0 ? 1.0f : 0.0f;
    return static_cast<float>(order);
}

void gcValStringCompare::ToScriptText(std::string& text) const {
    // Only the form shows in the text; ignoreCase leaves no trace in it.
    if (equalityForm != 0) {
        gcStringValue::AppendValueText(first, text);
        text += " == ";
        gcStringValue::AppendValueText(second, text);
        return;
    }
    text += "StringCompare( ";
    gcStringValue::AppendValueText(first, text);
    text += ", ";
    gcStringValue::AppendValueText(second, text);
    text += " )";
}
