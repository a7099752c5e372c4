/*
 * Resolves a desired string to an entry of a string table and hands it out as a text, as a
 * reference or as a slot number. The two classes share the reading code: both accept an older
 * chunk that names the string directly and a newer one that holds a whole desired string. The
 * text, the reference and the number are looked up with FindString(0) at the call, and neither
 * class keeps the result.
 */
#include "game/data/gcStringTableValue.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cMemPool.h"
#include "cCore/cString.h"
#include "cCore/cTypeTable.h"
#include "game/data/gcStringTable.h"

BRZ_IMPLEMENT_CLASS(gcStringTableValue, gcStringValue, TypeId::gcStringTableValue);
BRZ_IMPLEMENT_CLASS(gcValStringIndex, gcValue, TypeId::gcValStringIndex);

namespace {

// The older stored form: a table handle and a key, read as an explicit
// reference to that string, without an index.
bool ReadDirect(gcDesiredString& string, cChunkReader& chunk, cMemPool* pool) {
    // Both the selector and the index are reset first, so nothing of an earlier desired string
    // mixes with the two values read here; kExplicit then makes the table and key count.
    string.stringSelector = gcStringSelector{};
    string.stringSelector.kind = gcDesiredObjectHelper::kExplicit;
    string.index.Clear();
    const bool ok = string.stringSelector.table.Read(chunk, pool);
    string.stringSelector.key = chunk.ReadUInt32();
    return ok;
}

bool ReadString(gcDesiredString& string, gcNodeChunk& chunk, cObjectStream& stream, cMemPool* pool,
                uint32_t directVersion) {
    // directVersion differs by class (2 for the text value, 1 for the index), which is why the
    // caller passes it.
    if (chunk.version == directVersion) return ReadDirect(string, chunk, pool);
    return string.Read(stream, pool);
}

}  // namespace

// ---- gcStringTableValue ----

void gcStringTableValue::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcStringValue::Write(stream);
    string.Write(stream);
    chunk.End();
}

bool gcStringTableValue::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    // The base part is read only after Open accepts the version; the || ends the read there, and
    // Abandon deals with both failures.
    if (!chunk.Open(stream, kDirectVersion, kVersion) || !gcStringValue::Read(stream, pool)) {
        return chunk.Abandon();
    }
    const bool ok = ReadString(string, chunk, stream, pool, kDirectVersion);
    return chunk.End() && ok;
}

void gcStringTableValue::GetDisplayName(char* buffer) const {
    std::string text;
    string.AppendTargetText(text);
    CopyDisplayName(text, buffer);
}

void gcStringTableValue::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                         void* context2) {
    gcStringValue::VisitReferences(mask, parent, callback, context, context2);
    string.VisitReferences(mask, this, callback, context, context2);
}

void gcStringTableValue::CopyFrom(const cBase* other) {
    const gcStringTableValue* from = Cast(other);
    if (from != nullptr && from != this) string.CopyFrom(&from->string);
}

void gcStringTableValue::GetStringRef(cEntryRef& out) const {
    out = cEntryRef{};
    const gcString* found = const_cast<gcDesiredString&>(string).FindString(0);
    if (found == nullptr) return;
    // The key is set before the owner is tested, so a string whose owner is not a string table
    // still gives (0, key).
    out.key = found->key;
    if (const gcStringTable* table = gcStringTable::Cast(found->owner)) out.container = table->GetHandle();
}

void gcStringTableValue::GetText(char16_t* buffer, uint32_t size) {
    if (!BeginText(buffer, size)) return;
    // When nothing resolves, the buffer stays as BeginText left it.
    if (const gcString* found = string.FindString(0)) WStrCopyN(buffer, found->GetText(), size);
}

// ---- gcValStringIndex ----

void gcValStringIndex::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcValue::Write(stream);
    string.Write(stream);
    chunk.End();
}

bool gcValStringIndex::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kDirectVersion, kVersion) || !gcValue::Read(stream, pool)) return chunk.Abandon();
    const bool ok = ReadString(string, chunk, stream, pool, kDirectVersion);
    return chunk.End() && ok;
}

void gcValStringIndex::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                       void* context2) {
    gcValue::VisitReferences(mask, parent, callback, context, context2);
    string.VisitReferences(mask, this, callback, context, context2);
}

void gcValStringIndex::CopyFrom(const cBase* other) {
    const gcValStringIndex* from = Cast(other);
    if (from != nullptr && from != this) string.CopyFrom(&from->string);
}

float gcValStringIndex::Evaluate() {
    const gcString* found = string.FindString(0);
    // Key 0x00030007 gives 7.0. Slot 0 and an unresolved string both give 0.0, so a caller cannot
    // tell them apart by this number. 16 bits fit a float exactly.
    return found != nullptr ? static_cast<float>(found->key & 0xFFFFu) : 0.0f;
}

void gcValStringIndex::ToScriptText(std::string& text) const {
    string.AppendTargetText(text);
    text += ".StringIndex";
}
