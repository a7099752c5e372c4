/*
 * Two string nodes whose text comes from the program itself: one picks a build text by a stored
 * field, the other a language's name by an operand evaluated at each call. Each nests the string
 * base's data in its own chunk, ahead of its own value, and reads it back in that order. Both
 * GetText methods write only after BeginText has accepted the buffer.
 */
#include "game/script/gcGameStrings.h"

#include "cCore/cApplication.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cLanguage.h"
#include "cCore/cString.h"
#include "cCore/cTypeTable.h"

#include <string>

BRZ_IMPLEMENT_CLASS(gcGameStrings, gcStringValue, TypeId::gcGameStrings);
BRZ_IMPLEMENT_CLASS(gcLanguageStrings, gcStringValue, TypeId::gcLanguageStrings);

// ---- gcGameStrings ----

void gcGameStrings::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcStringValue::Write(stream);
    chunk.WriteUInt32(field);
    chunk.End();
}

bool gcGameStrings::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    // The base is read only once the chunk is open. Either failure ends in Abandon, which skips
    // what remains of an open chunk, and field keeps its old value.
    if (!chunk.Open(stream, kVersion) || !gcStringValue::Read(stream, pool)) return chunk.Abandon();
    field = chunk.ReadUInt32();
    return chunk.End();
}

void gcGameStrings::GetDisplayName(char* buffer) const {
    CopyDisplayName("Game.\?\?\?", buffer);
}

void gcGameStrings::CopyFrom(const cBase* other) {
    if (const gcGameStrings* from = Cast(other)) field = from->field;
}

void gcGameStrings::GetText(char16_t* buffer, uint32_t size) {
    if (!BeginText(buffer, size)) return;
    // A field other than 0 or 1 fails both tests, so the buffer stays as BeginText left it.
    if (field == kBuildDate) StrToWStrN(buffer, GetBuildDate(), size);
    if (field == kBuildInfo) StrToWStrN(buffer, GetBuildInfo(), size);
}

// ---- gcLanguageStrings ----

void gcLanguageStrings::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcStringValue::Write(stream);
    index.WriteInChunk(chunk);
    chunk.End();
}

bool gcLanguageStrings::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcStringValue::Read(stream, pool)) return chunk.Abandon();
    const bool ok = index.ReadInChunk(chunk);
    // End comes first so that the chunk is closed even when the index could not be read.
    return chunk.End() && ok;
}

void gcLanguageStrings::GetDisplayName(char* buffer) const {
    std::string text = "LanguageName( ";
    gcExpression::AppendOptionalText(index, text);
    text += " )";
    CopyDisplayName(text, buffer);
}

void gcLanguageStrings::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                        void* context2) {
    gcStringValue::VisitReferences(mask, parent, callback, context, context2);
    VisitOperand(index.Get(), mask, this, callback, context, context2);
}

void gcLanguageStrings::CopyFrom(const cBase* other) {
    const gcLanguageStrings* from = Cast(other);
    // Copying a node onto itself does nothing; otherwise Assign would have the same operand as
    // both source and target.
    if (from != nullptr && from != this) index.Assign(from->index);
}

void gcLanguageStrings::GetText(char16_t* buffer, uint32_t size) {
    if (!BeginText(buffer, size)) return;
    // A negative index (or NaN's 0x80000000) names no language.
    const auto language = static_cast<uint32_t>(FloatToInt32(index.Evaluate()));
    // The names are single bytes (Latin-1), widened one by one.
    StrToWStrN(buffer, GetLanguageNativeName(language), size);
}
