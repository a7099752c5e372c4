/*
 * Turns a user expression into a slot number and gives that slot's name as wide text, leaving the
 * empty text whenever a check fails.
 */
#include "game/script/gcUserStrings.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cString.h"
#include "cCore/cTypeTable.h"
#include "cCore/cUserSlots.h"

#include <string>

BRZ_IMPLEMENT_CLASS(gcUserStrings, gcStringValue, TypeId::gcUserStrings);

void gcUserStrings::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcStringValue::Write(stream);
    user.WriteInChunk(chunk);
    chunk.WriteInt32(field);
    chunk.End();
}

bool gcUserStrings::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcStringValue::Read(stream, pool)) return chunk.Abandon();
    // The result is kept until the field has been read and the chunk ended, so a failed operand
    // does not cut the sequence short.
    const bool ok = user.ReadInChunk(chunk);
    field = chunk.ReadInt32();
    return chunk.End() && ok;
}

void gcUserStrings::GetDisplayName(char* buffer) const {
    std::string text = "User[";
    gcExpression::AppendOptionalText(user, text);
    text += "].\?\?\?";
    CopyDisplayName(text, buffer);
}

void gcUserStrings::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                    void* context2) {
    gcStringValue::VisitReferences(mask, parent, callback, context, context2);
    VisitOperand(user.Get(), mask, this, callback, context, context2);
}

void gcUserStrings::CopyFrom(const cBase* other) {
    const gcUserStrings* from = Cast(other);
    if (from == nullptr || from == this) return;
    user.Assign(from->user);
    field = from->field;
}

void gcUserStrings::GetText(char16_t* buffer, uint32_t size) {
    // BeginText comes first so that an unsupported field still leaves a terminated, empty buffer.
    if (!BeginText(buffer, size) || field != 0) return;
    const int32_t slot = FloatToInt32(user.Evaluate());
    // The range is checked on the signed number, before the cast: -1 would otherwise become 65535.
    if (slot < 0 || slot >= kUserSlotCount) return;
    char name[kUserSlotNameSize];
    // The name is fetched as narrow characters and then widened into the caller's buffer; when no
    // name is given, the buffer stays empty.
    if (GetUserSlotName(static_cast<uint16_t>(slot), name, sizeof name)) StrToWStrN(buffer, name, size);
}
