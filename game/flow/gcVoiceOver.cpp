#include "game/flow/gcVoiceOver.h"

#include "cCore/cChunkReader.h"
#include "cCore/cObjectHandle.h"

bool gcVoiceOver::SkipOldEntryRef(cChunkReader& reader, cMemPool* pool) {
    cObjectHandle dropped;
    const bool referenceRead = dropped.Read(reader, pool);
    reader.ReadUInt32();  // the entry's key
    return referenceRead && reader.IsOk();
}
