/*
 * Runs one block through the write or read side of the sync context, with both sides taking the
 * fields in the same order and widths.
 */
#include "tests/kit/kitSync.h"

#include "cCore/cBitStream.h"

namespace kit {

bool OneBlockObject::SyncState(gcSyncContext& context) {
    if (context.IsWriting()) {
        cBitStream* stream = context.BeginWriteBlock(record, interval);
        if (stream == nullptr) return false;
        stream->WriteInt(int32_t(value), 32, false);
        {
            gcUncheckedField unchecked(*stream);
            stream->WriteInt(int32_t(volume), 8, false);
        }
        context.EndWriteBlock();
        return true;
    }
    cBitStream* stream = context.BeginReadBlock(record);
    if (stream == nullptr) return false;
    // Read into locals, so a failed read leaves both members untouched, while the block is still
    // ended.
    uint32_t readValue = 0, readVolume = 0;
    const bool ok = stream->ReadUInt(&readValue, 32, false) && stream->ReadUInt(&readVolume, 8, false);
    context.EndReadBlock();
    if (!ok) return false;
    value = readValue;
    volume = readVolume;
    return true;
}

}  // namespace kit
