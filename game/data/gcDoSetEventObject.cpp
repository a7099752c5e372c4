/*
 * Puts objects into the temporary slots of the running event's parameter block, for later use by
 * that event. Both statement classes end in StoreTempObject, which does the slot check and the
 * lookup; they differ only in where the reference comes from. One owns a single reference, the
 * other owns an array and evaluates an index to choose from it. The reference is stored with the
 * statement, but the object it finds is looked up anew on each run.
 */
#include "game/data/gcDoSetEventObject.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cTypeTable.h"
#include "game/data/gcDesiredObject.h"
#include "game/script/gcScriptFrame.h"

namespace {

// What reference finds now, into temporary object slot of the running block.
void StoreTempObject(uint32_t slot, cBase* reference) {
    gcEventParams* params = gcScriptFrame::GetParams();
    // The slot is tested before the lookup, so a bad slot neither writes past tempObject nor runs
    // FindTarget.
    if (params == nullptr || slot >= gcEventParams::kTempObjectCount) {
        return;
    }
    gcDesiredObject* desired = gcDesiredObject::Cast(reference);
    // A missing reference, or one that finds nothing, overwrites the slot with null rather than
    // leaving the previous object there.
    params->tempObject[slot] = desired != nullptr ? desired->FindTarget(0) : nullptr;
}

}  // namespace

// ---- One reference ----

BRZ_IMPLEMENT_CLASS(gcDoSetEventObject, gcAction, TypeId::gcDoSetEventObject);

void gcDoSetEventObject::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    chunk.WriteUInt32(slot);
    object.Write(chunk);
    chunk.End();
}

bool gcDoSetEventObject::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcAction::Read(stream, pool)) {
        return chunk.Abandon();
    }
    slot = chunk.ReadUInt32();
    bool ok = object.Read(chunk, gcDesiredObject::GetStaticType());
    // End stands on the left of && so that the chunk is closed even when the reference could not
    // be read.
    return chunk.End() && ok;
}

void gcDoSetEventObject::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                         void* context2) {
    gcAction::VisitReferences(mask, parent, callback, context, context2);
    VisitOperand(object.Get(), mask, this, callback, context, context2);
}

void gcDoSetEventObject::CopyFrom(const cBase* other) {
    if (const gcDoSetEventObject* source = Cast(other)) {
        CopyActionFlags(*source);
        slot = source->slot;
        object.Assign(source->object);
    }
}

gcDesiredObject* gcDoSetEventObject::GetReference() const {
    return gcDesiredObject::Cast(object.Get());
}

float gcDoSetEventObject::Evaluate() {
    // The result is 1 whether or not something was stored, so a caller cannot tell from it that
    // the lookup failed.
    StoreTempObject(slot, object.Get());
    return 1.0f;
}

void gcDoSetEventObject::ToScriptText(std::string& text) const {
    text += "??? = ";
    if (const gcDesiredObject* reference = GetReference()) {
        reference->AppendDisplayName(text);
    } else {
        text += "<empty>";
    }
}

// ---- A reference picked from an array ----

BRZ_IMPLEMENT_CLASS(gcDoSetEventObjectArray, gcAction, TypeId::gcDoSetEventObjectArray);

void gcDoSetEventObjectArray::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    chunk.WriteUInt32(slot);
    references.Write(chunk);
    index.WriteInChunk(chunk);
    chunk.End();
}

bool gcDoSetEventObjectArray::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcAction::Read(stream, pool)) {
        return chunk.Abandon();
    }
    slot = chunk.ReadUInt32();
    bool ok = references.Read(chunk, gcDesiredObject::GetStaticType());
    // The index is read even after the array failed, which keeps the reads in step with the order
    // used by Write.
    ok = index.ReadInChunk(chunk) && ok;
    return chunk.End() && ok;
}

void gcDoSetEventObjectArray::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                              void* context2) {
    gcAction::VisitReferences(mask, parent, callback, context, context2);
    for (uint32_t i = 0, n = references.GetCount(); i < n; ++i) {
        // Null elements are passed on as they are; VisitOperand receives whatever the array holds.
        VisitOperand(references.GetElement(i), mask, this, callback, context, context2);
    }
    VisitOperand(index.Get(), mask, this, callback, context, context2);
}

void gcDoSetEventObjectArray::CopyFrom(const cBase* other) {
    if (const gcDoSetEventObjectArray* source = Cast(other)) {
        CopyActionFlags(*source);
        slot = source->slot;
        references.CopyFrom(source->references);
        index.Assign(source->index);
    }
}

float gcDoSetEventObjectArray::Evaluate() {
    const int32_t i = FloatToInt32(index.Evaluate());
    // With three references, an index of 2.9 picks element 2 and 3.0 is refused. An index of -0.5
    // truncates to 0 and picks the first. The sign is tested before the cast, because a negative
    // number would turn into a large unsigned one.
    if (i < 0 || static_cast<uint32_t>(i) >= references.GetCount()) {
        return 0.0f;
    }
    // An element in range that is null still counts as a success: it clears the slot and answers
    // 1, unlike an index outside the array.
    StoreTempObject(slot, references.GetElement(static_cast<uint32_t>(i)));
    return 1.0f;
}

void gcDoSetEventObjectArray::ToScriptText(std::string& text) const {
    text += "??? = ObjectArray[";
    AppendOptionalText(index, text);
    text += "]";
}
