/*
 * Stores, loads and copies a sound together with the reference to its text entry. The sound part
 * is handled by the base class inside this class's chunk, and the text reference follows it.
 * Loading also accepts the older layout by reading past its extra reference.
 */
#include "game/flow/gcVoiceOver.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemPool.h"
#include "cCore/cObjectHandle.h"
#include "cCore/cTypeTable.h"

BRZ_IMPLEMENT_CLASS(gcVoiceOver, eSoundData, TypeId::gcVoiceOver);

void gcVoiceOver::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    eSoundData::Write(stream);
    text.Write(chunk);
    chunk.End();
}

bool gcVoiceOver::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) return false;
    // Versions 3 and 4 are accepted; a 2 or a 5 is skipped as unknown.
    if (chunk.version < kOldestVersion || chunk.version > kVersion) return chunk.SkipUnknownVersion("gcVoiceOver");
    if (!eSoundData::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    bool ok = text.Read(chunk);
    // Only version 3 has the extra reference. It is read even if the text failed, so that the
    // reader passes over it before End.
    if (chunk.version == kOldestVersion) ok = SkipOldEntryRef(chunk, cMemPool::FindOwner(this)) && ok;
    return chunk.End() && ok;
}

void gcVoiceOver::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                  void* context2) {
    cObject::VisitReferences(mask, parent, callback, context, context2);
    VisitHandle(text.container, mask, this, callback, context, context2);
}

void gcVoiceOver::CopyFrom(const cBase* other) {
    const gcVoiceOver* source = Cast(other);
    if (source == nullptr || source == this) return;
    cObject::CopyFrom(source);
    CopySoundDataFields(*source);
    text = source->text;
}

bool gcVoiceOver::IsVoice() const {
    return true;
}

bool gcVoiceOver::SkipOldEntryRef(cChunkReader& reader, cMemPool* pool) {
    cObjectHandle dropped;
    const bool referenceRead = dropped.Read(reader, pool);
    // Read whether or not the reference succeeded, since the reader has to end up behind the key.
    reader.ReadUInt32();  // the entry's key
    return referenceRead && reader.IsOk();
}

gcVoiceOver* ResolveVoiceOver(cObjectHandle handle) {
    return gcVoiceOver::Cast(handle.Get());
}
