/*
 * Presents the configuration's offered languages as a list view. An item encodes the language
 * index itself, while a position counts offered languages only, so the two drift apart as soon as
 * one language is missing. Activate joins the shared ring and replays the offered languages as
 * additions; the lookups in both directions rescan the configuration on every call, as no list is
 * stored here.
 */
#include "cCore/cLanguageSubscriber.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cConfigBase.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cTypeTable.h"

#include <bit>

namespace {

cListSubscriber* languageRing = nullptr;

// Accepts a negative index, so the -1 of LanguageOfItem can be passed straight in without reaching
// the array.
bool IsOffered(const cConfigBase* configuration, int32_t index) {
    return configuration != nullptr && index >= 0 && index < static_cast<int32_t>(kLanguageCount) &&
           configuration->languageAvailable[index];
}

}  // namespace

uint32_t LanguageItem(uint32_t languageIndex) {
    // The added 1 keeps English away from 0.0f, whose bits are 0, the word GetItemAt returns for
    // no item.
    return std::bit_cast<uint32_t>(static_cast<float>(languageIndex + 1));
}

int32_t LanguageOfItem(uint32_t item) {
    const int32_t value = FloatToInt32(std::bit_cast<float>(item));
    return value >= 1 && value <= static_cast<int32_t>(kLanguageCount) ? value - 1 : -1;
}

cListSubscriber** GetLanguageSubscriberRing() {
    return &languageRing;
}

BRZ_IMPLEMENT_CLASS(cLanguageSubscriber, cListSubscriber, TypeId::cLanguageSubscriber);

void cLanguageSubscriber::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    cListSubscriber::Write(stream);
    chunk.End();
}

bool cLanguageSubscriber::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, kVersion, "cLanguageSubscriber")) {
        return false;
    }
    const bool inner = cListSubscriber::Read(stream, pool);
    // End comes first so that the chunk is closed even when the inner read failed.
    return chunk.End() && inner;
}

cLanguageSubscriber::~cLanguageSubscriber() {
    LeaveRing(&languageRing);
}

void cLanguageSubscriber::CopyFrom(const cBase* other) {
    const cLanguageSubscriber* source = Cast(other);
    if (source == nullptr || source == this) {
        return;
    }
    active = source->active;
    selection = source->selection;
    firstVisible = source->firstVisible;
    count = source->count;
    visibleRows = source->visibleRows;
}

void cLanguageSubscriber::Activate() {
    active = 1;
    JoinRing(&languageRing);
    const cConfigBase* configuration = GetConfiguration();
    for (uint32_t i = 0; i < kLanguageCount; ++i) {
        // Each call raises count by one, and the first also selects row 0 when nothing was
        // selected.
        if (IsOffered(configuration, static_cast<int32_t>(i))) OnItemAdded(LanguageItem(i));
    }
}

void cLanguageSubscriber::Deactivate() {
    // Done before the base call, which returns early for an inactive subscriber.
    LeaveRing(&languageRing);
    cListSubscriber::Deactivate();
}

int32_t cLanguageSubscriber::GetItemPosition(uint32_t item) {
    const cConfigBase* configuration = GetConfiguration();
    const int32_t language = LanguageOfItem(item);
    if (!IsOffered(configuration, language)) return -1;
    int32_t position = 0;
    // With languages 0, 2 and 5 offered, the item of language 5 is at position 2, and GetItemAt(2)
    // leads back to it.
    for (int32_t i = 0; i < language; ++i) {
        if (IsOffered(configuration, i)) ++position;
    }
    return position;
}

uint32_t cLanguageSubscriber::GetItemAt(int32_t position) {
    const cConfigBase* configuration = GetConfiguration();
    int32_t seen = 0;
    for (uint32_t i = 0; i < kLanguageCount; ++i) {
        if (!IsOffered(configuration, static_cast<int32_t>(i))) continue;
        if (seen == position) return LanguageItem(i);
        ++seen;
    }
    return 0;
}
