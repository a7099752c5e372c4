/*
 * Serves a list whose items are floats carried in the bits of an item id. An empty value array
 * switches the look-ups to positions counted from 1, while a filled one is searched or indexed
 * directly. Adding and removing keep the array in step with the count held by the list part.
 */
#include "game/ui/gcGenericSubscriber.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cLogChannel.h"
#include "cCore/cTypeTable.h"
#include "game/ui/gcDoUIEditBoxOp.h"

#include <algorithm>

BRZ_IMPLEMENT_CLASS(gcGenericSubscriber, cListSubscriber, TypeId::gcGenericSubscriber);

void gcGenericSubscriber::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    cListSubscriber::Write(stream);
    chunk.WriteInt32(values.GetCount());
    chunk.End();
}

bool gcGenericSubscriber::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, kVersion, "gcGenericSubscriber")) return false;
    bool ok = cListSubscriber::Read(stream, pool);
    const int32_t stored = chunk.ReadInt32();
    if (!chunk.IsOk() || stored < 0 || stored > kMaxValues) {
        CoreLog("gcGenericSubscriber: %d values cannot be read", stored);
        static_cast<void>(chunk.End());
        return false;
    }
    // Resize stands before ok so that the array gets its size even when the list part failed, and
    // End is likewise called whatever ok holds.
    ok = values.Resize(stored, 0.0f) && ok;
    return chunk.End() && ok;
}

void gcGenericSubscriber::CopyFrom(const cBase* other) {
    const gcGenericSubscriber* source = Cast(other);
    if (source == nullptr || source == this) return;
    active = source->active;
    selection = source->selection;
    firstVisible = source->firstVisible;
    count = source->count;
    visibleRows = source->visibleRows;
    values.Assign(source->values);
}

int32_t gcGenericSubscriber::GetItemPosition(uint32_t item) {
    const float value = ItemToFloat(item);
    if (!HasValues()) {
        // Item 3.0 gives position 2 and item 0.0 gives -1. The subtraction is done in 64 bits
        // because the smallest 32-bit integer less one would overflow.
        const int64_t position = static_cast<int64_t>(FloatToInt32(value)) - 1;
        return position >= 0 ? static_cast<int32_t>(position) : -1;
    }
    const int32_t counted = std::min(count, values.GetCount());
    for (int32_t i = 0; i < counted; ++i) {
        if (values[i] == value) return i;
    }
    return -1;
}

uint32_t gcGenericSubscriber::GetItemAt(int32_t position) {
    if (!HasValues()) return FloatToItem(static_cast<float>(static_cast<int64_t>(position) + 1));
    return position >= 0 && position < values.GetCount() ? FloatToItem(values[position]) : 0u;
}

void gcGenericSubscriber::OnItemAdded(uint32_t item) {
    // The old count is the new value's index: with 2 counted entries the item goes into values[2].
    const int32_t before = count;
    if (HasValues() && (before < 0 || before >= values.GetCount())) return;
    cListSubscriber::OnItemAdded(item);
    if (HasValues()) values[before] = ItemToFloat(item);
}

void gcGenericSubscriber::OnItemRemoved(uint32_t item) {
    if (count <= 0) return;
    const int32_t before = count;
    // Looked up before the list part counts down, since the search covers counted entries alone.
    // Removing 7 from 5, 7, 9 leaves 5, 9, 9, the last one past the count.
    const int32_t position = GetItemPosition(item);
    cListSubscriber::OnItemRemoved(item);
    if (!HasValues() || position < 0) return;
    const int32_t last = std::min(before, values.GetCount());
    for (int32_t i = position; i + 1 < last; ++i) values[i] = values[i + 1];
}
