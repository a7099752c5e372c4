/*
 * Keeps the stats tracking nodes loadable, savable, copyable and printable while no tracking
 * service exists. GetStatsTracker returns null, so evaluating gives 0.0 and assignments are
 * dropped, yet each node still carries its selector number and operands through Write, Read and
 * CopyFrom. Within each class Write and Read must name the fields in the same order, as nothing in
 * the chunk code here labels them. The two value nodes share AppendPathText for the text they
 * show.
 */
#include "game/script/gcStatsTracking.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"

BRZ_IMPLEMENT_CLASS(gcDoStatsTrackingOp, gcAction, TypeId::gcDoStatsTrackingOp);
BRZ_IMPLEMENT_CLASS(gcValStatsTracking, gcLValue, TypeId::gcValStatsTracking);
BRZ_IMPLEMENT_CLASS(gcStatsTrackingStrings, gcStringLValue, TypeId::gcStatsTrackingStrings);

// The single point where the nodes ask for the service; callers discard the null result.
gcStatsTracker* GetStatsTracker() {
    return nullptr;
}

namespace {

// Without a path the text is just the prefix; with one, the path's own text follows in square
// brackets.
void AppendPathText(const cOwnedPtr& path, std::string& text) {
    text += "StatsTracking.\?\?\?";
    if (path.Get() == nullptr) return;
    text += "[";
    gcStringValue::AppendValueText(path, text);
    text += "]";
}

}  // namespace

// ---- gcDoStatsTrackingOp ----

void gcDoStatsTrackingOp::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    chunk.WriteInt32(operation);
    numberA.WriteInChunk(chunk);
    numberB.WriteInChunk(chunk);
    stringA.Write(chunk);
    stringB.Write(chunk);
    chunk.End();
}

bool gcDoStatsTrackingOp::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    // The base part is read only once the chunk has opened; if either step fails, the node's own
    // fields keep their values and the chunk is abandoned.
    if (!chunk.Open(stream, kVersion) || !gcAction::Read(stream, pool)) return chunk.Abandon();
    operation = chunk.ReadInt32();
    bool ok = numberA.ReadInChunk(chunk);
    // Each operand is read before ok is tested, so a failed one does not leave the next unread and
    // the fields out of step.
    ok = numberB.ReadInChunk(chunk) && ok;
    // String operands are read with gcStringValue as the required kind.
    ok = stringA.Read(chunk, gcStringValue::GetStaticType()) && ok;
    ok = stringB.Read(chunk, gcStringValue::GetStaticType()) && ok;
    // End runs whatever ok says, so the chunk is closed after a failed operand too.
    return chunk.End() && ok;
}

void gcDoStatsTrackingOp::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                          void* context2) {
    gcAction::VisitReferences(mask, parent, callback, context, context2);
    for (cBase* part : {static_cast<cBase*>(numberA.Get()), static_cast<cBase*>(numberB.Get()), stringA.Get(),
                        stringB.Get()}) {
        // The operands get this node as their parent, while the base visit above passes on the
        // parent it was given.
        VisitOperand(part, mask, this, callback, context, context2);
    }
}

void gcDoStatsTrackingOp::CopyFrom(const cBase* other) {
    const gcDoStatsTrackingOp* from = Cast(other);
    // Copying a node onto itself stops here, before its operands would be assigned from
    // themselves.
    if (from == nullptr || from == this) return;
    CopyActionFlags(*from);
    operation = from->operation;
    numberA.Assign(from->numberA);
    numberB.Assign(from->numberB);
    stringA.Assign(from->stringA);
    stringB.Assign(from->stringB);
}

float gcDoStatsTrackingOp::Evaluate() {
    // Without a service no operation runs.
    static_cast<void>(GetStatsTracker());
    return 0.0f;
}

void gcDoStatsTrackingOp::ToScriptText(std::string& text) const {
    text += "StatsTracking.\?\?\?( ";
    // Only operations 7 to 9 show an operand, and only numberA: operation 8 puts it between the
    // parentheses, while operation 3 leaves just two spaces there.
    if (operation >= 7 && operation <= 9) gcExpression::AppendOptionalText(numberA, text);
    text += " )";
}

// ---- gcValStatsTracking ----

void gcValStatsTracking::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcLValue::Write(stream);
    chunk.WriteInt32(query);
    number.WriteInChunk(chunk);
    path.Write(chunk);
    chunk.End();
}

bool gcValStatsTracking::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcLValue::Read(stream, pool)) return chunk.Abandon();
    query = chunk.ReadInt32();
    bool ok = number.ReadInChunk(chunk);
    ok = path.Read(chunk, gcStringValue::GetStaticType()) && ok;
    return chunk.End() && ok;
}

void gcValStatsTracking::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                         void* context2) {
    gcLValue::VisitReferences(mask, parent, callback, context, context2);
    VisitOperand(number.Get(), mask, this, callback, context, context2);
    VisitOperand(path.Get(), mask, this, callback, context, context2);
}

void gcValStatsTracking::CopyFrom(const cBase* other) {
    const gcValStatsTracking* from = Cast(other);
    if (from == nullptr || from == this) return;
    query = from->query;
    number.Assign(from->number);
    path.Assign(from->path);
}

// The result is 0.0 for every query; neither number nor path is evaluated.
float gcValStatsTracking::Evaluate() {
    static_cast<void>(GetStatsTracker());
    return 0.0f;
}

// The text shows only the path, so two nodes that differ in query or number read the same.
void gcValStatsTracking::ToScriptText(std::string& text) const {
    AppendPathText(path, text);
}

// The assigned value is dropped, so a later Evaluate still gives 0.0.
void gcValStatsTracking::Assign(float) {
    static_cast<void>(GetStatsTracker());
}

// ---- gcStatsTrackingStrings ----

void gcStatsTrackingStrings::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcStringLValue::Write(stream);
    chunk.WriteInt32(document);
    number.WriteInChunk(chunk);
    path.Write(chunk);
    chunk.End();
}

bool gcStatsTrackingStrings::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcStringLValue::Read(stream, pool)) return chunk.Abandon();
    // The selector is stored as read, with no range check.
    document = chunk.ReadInt32();
    bool ok = number.ReadInChunk(chunk);
    ok = path.Read(chunk, gcStringValue::GetStaticType()) && ok;
    return chunk.End() && ok;
}

void gcStatsTrackingStrings::GetDisplayName(char* buffer) const {
    std::string text;
    AppendPathText(path, text);
    // The text is built in full first; CopyDisplayName then moves it into the caller's buffer.
    CopyDisplayName(text, buffer);
}

void gcStatsTrackingStrings::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                             void* context2) {
    gcStringLValue::VisitReferences(mask, parent, callback, context, context2);
    VisitOperand(number.Get(), mask, this, callback, context, context2);
    VisitOperand(path.Get(), mask, this, callback, context, context2);
}

void gcStatsTrackingStrings::CopyFrom(const cBase* other) {
    const gcStatsTrackingStrings* from = Cast(other);
    if (from == nullptr || from == this) return;
    document = from->document;
    number.Assign(from->number);
    path.Assign(from->path);
}

void gcStatsTrackingStrings::GetText(char16_t* buffer, uint32_t size) {
    // The buffer is still handed to BeginText, although no text of its own follows; what the
    // caller sees is what that call leaves there.
    static_cast<void>(BeginText(buffer, size));
    static_cast<void>(GetStatsTracker());
}

// The new text is ignored and the node stays unchanged.
void gcStatsTrackingStrings::SetText(const char16_t*) {
    static_cast<void>(GetStatsTracker());
}
