/*
 * Keeps the sound system's shared state: one block of channel records and the four categories that
 * divide it by first and last index. InitSoundChannels turns the configured counts into
 * consecutive ranges and then allocates the records, so the ranges and the block have to agree.
 * Other code reaches both through the getters, and ReleaseSoundChannels empties them together.
 */
#include "engine/audio_input/eSoundChannel.h"

#include "cCore/cMemPool.h"
#include "engine/audio_input/eSound.h"
#include "engine/world/eConfigBase.h"

#include <cstdio>
#include <new>

namespace {

eSoundCategory categories[kSoundCategoryCount];
SoundChannelTable table;

// The stored value is unsigned but is read as signed: 0xFFFFFFFF becomes -1 and so counts as 0.
int32_t CountOrZero(uint32_t stored) {
    const auto count = static_cast<int32_t>(stored);
    return count < 0 ? 0 : count;
}

}  // namespace

float MasterSoundVolume = 1.0f;

eSoundCategory* GetSoundCategories() {
    return categories;
}

void InitSoundCategories() {
    for (eSoundCategory& category : categories) category = eSoundCategory{};
}

SoundChannelTable& GetSoundChannelTable() {
    return table;
}

bool InitSoundChannels(uint32_t finishMargin, cMemPool* pool) {
    table.finishMargin = finishMargin;
    table.channelCount = 0;
    table.channels = nullptr;

    int32_t counts[kSoundCategoryCount] = {2, 2, 4, 24};
    if (const eConfigBase* config = GetEngineConfiguration()) {
        counts[0] = CountOrZero(config->soundChannels1);
        counts[1] = counts[0];  // music and voice always have as many channels
        counts[2] = CountOrZero(config->soundChannels2);
        counts[3] = CountOrZero(config->soundChannels3);
    }
    // Summed in 64 bits, so that huge configured counts cannot wrap round and slip under the
    // limit.
    int64_t total = 0;
    for (int32_t count : counts) total += count;
    if (total > kMaxSoundChannels) {
        std::fprintf(stderr, "sound: %lld channels configured, at most %d; no channels\n",
                     static_cast<long long>(total), kMaxSoundChannels);
        InitSoundCategories();
        return false;
    }

    // Counts of 2, 2, 4 and 24 give the ranges 0..1, 2..3, 4..7 and 8..31. A count of 0 gives last
    // = first - 1, which loops over the range skip.
    int32_t running = 0;
    for (int32_t i = 0; i < kSoundCategoryCount; ++i) {
        categories[i].first = running;
        running += counts[i];
        categories[i].last = running - 1;
    }
    table.channelCount = running;

    if (running == 0) return true;  // no channels: every play finds none free
    if (pool == nullptr) pool = GetGlobalMemPool();
    void* memory = nullptr;
    if (pool != nullptr && pool->allocator != nullptr) {
        // The record's own alignment: it holds pointers.
        memory = pool->allocator->Alloc(sizeof(eSoundChannel) * static_cast<size_t>(running),
                                        alignof(eSoundChannel), nullptr, -1);
    }
    if (memory == nullptr) return false;
    auto* channels = static_cast<eSoundChannel*>(memory);
    for (int32_t i = 0; i < running; ++i) ::new (&channels[i]) eSoundChannel();
    table.channels = channels;
    return true;
}

void ReleaseSoundChannels() {
    MemFree(table.channels);
    table.channels = nullptr;
    table.channelCount = 0;
    InitSoundCategories();
}

bool IsSoundPlaying(const eSound* sound) {
    if (sound == nullptr || sound->channelIndex < 0) return false;
    // An index can outlast the table it came from, so it is checked against the present one.
    if (table.channels == nullptr || sound->channelIndex >= table.channelCount) return false;
    return table.channels[sound->channelIndex].IsBusy();
}
