/*
 * Writes an enumeration entry into the running event's parameter block when the statement is
 * evaluated. The entry is looked up at that moment, and the block comes from the current script
 * frame, so the statement itself keeps no result. The remaining methods store, copy, visit and
 * print the entry and the parameter number.
 */
#include "game/data/gcDoSetEventEnumParam.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"
#include "game/script/gcScriptFrame.h"

BRZ_IMPLEMENT_CLASS(gcDoSetEventEnumParam, gcAction, TypeId::gcDoSetEventEnumParam);

void gcDoSetEventEnumParam::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    entry.Write(stream);
    chunk.WriteInt32(static_cast<int32_t>(parameter));
    chunk.End();
}

bool gcDoSetEventEnumParam::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, 1, kVersion) || !gcAction::Read(stream, pool)) {
        return chunk.Abandon();
    }
    bool ok = entry.Read(stream, pool);
    if (chunk.version >= 2) {
        // The cast keeps the bits, so a stored -1 becomes 4294967295 and fails the range test in
        // Evaluate.
        parameter = static_cast<uint32_t>(chunk.ReadInt32());
    }
    return chunk.End() && ok;
}

void gcDoSetEventEnumParam::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                            void* context2) {
    gcAction::VisitReferences(mask, parent, callback, context, context2);
    entry.VisitReferences(mask, this, callback, context, context2);
}

void gcDoSetEventEnumParam::CopyFrom(const cBase* other) {
    if (const gcDoSetEventEnumParam* source = Cast(other)) {
        CopyActionFlags(*source);
        entry.CopyFrom(&source->entry);
        parameter = source->parameter;
    }
}

float gcDoSetEventEnumParam::Evaluate() {
    gcEventParams* params = gcScriptFrame::GetParams();
    // Both tests come before the array access: there may be no parameter block, and enumParam is
    // indexed only with 0 or 1.
    if (params != nullptr && parameter < kParameterCount) {
        CopyEnumerationEntryRef(params->enumParam[parameter], entry.GetEntry());
    }
    return 1.0f;
}

void gcDoSetEventEnumParam::ToScriptText(std::string& text) const {
    text += "??? = ";
    entry.AppendTextWithIndex(text, false);
}
