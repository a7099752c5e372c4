/*
 * Stores, loads, prints and assigns a node that names one number of the running event. Read limits
 * the stored index to its kind's range, and Assign looks the address up in the current frame each
 * time, so no pointer outlives a run.
 */
#include "game/script/gcValEventVar.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cString.h"
#include "cCore/cTypeTable.h"
#include "game/script/gcScriptFrame.h"

BRZ_IMPLEMENT_CLASS(gcValEventVar, gcLValue, TypeId::gcValEventVar);

void gcValEventVar::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcLValue::Write(stream);
    chunk.WriteInt32(kind);
    chunk.WriteInt32(index);
    chunk.End();
}

bool gcValEventVar::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcLValue::Read(stream, pool)) {
        return chunk.Abandon();
    }
    kind = chunk.ReadInt32();
    index = chunk.ReadInt32();
    // Indexes count from 0, so 3 is Param4 and 4 is Temp5. A stored Param index of 7 becomes 3 and
    // -2 becomes 0; with other kinds the index stays as read.
    const int32_t last = kind == kParam ? 3 : 4;
    if (kind == kParam || kind == kTemp) {
        index = index < 0 ? 0 : (index > last ? last : index);
    }
    return chunk.End();
}

void gcValEventVar::CopyFrom(const cBase* other) {
    if (const gcValEventVar* source = Cast(other)) {
        kind = source->kind;
        index = source->index;
    }
}

void gcValEventVar::Assign(float value) {
    // Slot gives null for EventHandled, so the byte is handled first.
    if (kind == kEventHandled) {
        if (gcEventContext* context = gcScriptFrame::GetContext()) {
            context->eventHandled = value != 0.0f ? 1 : 0;  // a NaN sets it
        }
        return;
    }
    if (float* slot = Slot()) {
        *slot = value;
    }
}

void gcValEventVar::ToScriptText(std::string& text) const {
    switch (kind) {
        case kParam: text += cString256("[Param%i]", index + 1).c_str(); break;
        case kTemp: text += cString256("[Temp%i]", index + 1).c_str(); break;
        case kEventHandled: text += "[EventHandled]"; break;
        default: break;
    }
}
