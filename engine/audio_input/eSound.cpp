/*
 * Carries a sound from activation to release, between the ring of active sounds and a playback
 * channel. SetFlags links a sound into its list's ring when it becomes active, and takes it out
 * and stops it when it no longer is. While it is active, Update advances the position and passes
 * pitch and volume to the channel. A negative channelIndex means that no channel is held.
 */
#include "engine/audio_input/eSound.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObject.h"
#include "cCore/cTypeTable.h"
#include "engine/audio_input/eSoundData.h"
#include "engine/audio_input/eSoundLog.h"
#include "engine/audio_input/eSoundSystem.h"

BRZ_IMPLEMENT_CLASS(eSound, cBase, TypeId::eSound);

void eSoundList::Remove(eSound* sound) {
    sound->Stop();
    if (!sound->IsLinked()) return;  // stopping may already have unlinked it
    // The ring is circular, so a sound that is its own neighbour is the last one and leaves the
    // list empty.
    if (sound->next == sound) {
        head = nullptr;
    } else {
        sound->prev->next = sound->next;
        sound->next->prev = sound->prev;
        if (head == sound) head = sound->next;
    }
    sound->prev = nullptr;
    sound->next = nullptr;
}

eSound::~eSound() {
    // A sound without a list still gives its channel back: no channel may
    // keep a pointer to a sound that is gone.
    if (list != nullptr) {
        list->Remove(this);
    } else {
        Stop();
    }
}

void eSound::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    chunk.End();
}

bool eSound::Read(cObjectStream& stream, cMemPool*) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) return false;
    // A chunk of another version is skipped whole, so the stream can be read on after it.
    if (chunk.version != kVersion) {
        SoundLog("sound: chunk version %u unknown, skipped", chunk.version);
        chunk.Skip();
        return false;
    }
    return chunk.End();
}

void eSound::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context, void* context2) {
    if (callback != nullptr) callback(parent, this, context);
    cObject* data = soundData.Get();
    if (data == nullptr) return;
    // Data carrying one of the requested marks is only reported; otherwise the visit goes on into
    // it.
    if ((data->flags & mask & cObject::kReferenceMarks) != 0) {
        if (callback != nullptr) callback(this, data, context);
    } else {
        data->VisitReferences(mask, this, callback, context, context2);
    }
}

void eSound::CopyFrom(const cBase* other) {
    const eSound* source = Cast(other);
    if (source == nullptr || source == this) return;
    // The channel belongs to the sound that plays, and a copy is not in the ring.
    flags = uint16_t(source->flags & ~kActive);
    boneIndex = source->boneIndex;
    position = source->position;
    playPosition = source->playPosition;
    soundData = source->soundData;
    playerIndex = source->playerIndex;
    pitchOffset = source->pitchOffset;
    volume = source->volume;
    volumeScale = source->volumeScale;
    rate = source->rate;
}

void eSound::SetFlags(uint16_t set, uint16_t clear) {
    // Clearing comes last, so a bit given in both masks ends up cleared.
    uint16_t updated = uint16_t((flags | set) & ~clear);
    if (updated == flags) return;
    const bool activating = (updated & kActive) != 0 && (flags & kActive) == 0;
    const bool deactivating = (updated & kActive) == 0 && (flags & kActive) != 0;
    if (activating) {
        // Returning before the flags are stored drops the whole request, including bits that have
        // nothing to do with activation.
        if (ResolveSoundData(soundData) == nullptr) return;
        updated |= kStartedThisFrame;
    }
    flags = updated;
    if (activating && list != nullptr && !IsLinked()) {
        if (list->head == nullptr) {
            list->head = this;
            prev = this;
            next = this;
        } else {
            // The head's prev is the tail, so a sound is appended without walking the ring, and
            // the order of activation is kept.
            eSound* tail = list->head->prev;
            tail->next = this;
            prev = tail;
            next = list->head;
            list->head->prev = this;
        }
    }
    if (deactivating) {
        if (list != nullptr) {
            list->Remove(this);
        } else {
            Stop();
        }
        pitchOffset = 0.0f;
    }
}

void eSound::Update(int32_t dtTicks) {
    if (dtTicks == 0 || (flags & kActive) == 0) return;
    if ((flags & kStartedThisFrame) != 0) {
        // The first update only removes the mark, so playback counts from its start position: from
        // 0 with steps of 16 the position goes 0, 16, 32.
        flags = uint16_t(flags & ~kStartedThisFrame);
    } else {
        playPosition += dtTicks;
    }
    if (channelIndex >= 0) {
        SetChannelPitch(channelIndex, pitchOffset);
        SetChannelVolume(channelIndex, volume);
    }
}

// Readies the sound for new data but neither sets kActive nor links it; activation goes through
// SetFlags. Stopping first gives back a channel still held for the old data.
void eSound::Prepare(cObjectHandle data, float newVolumeScale, float newRate, int32_t startTicks,
                     int16_t newPlayerIndex) {
    Stop();
    volumeScale = newVolumeScale;
    volume = 1.0f;
    flags = uint16_t(flags | kStartedThisFrame);
    rate = newRate;
    playPosition = startTicks;
    soundData = data;
    pitchOffset = 0.0f;
    playerIndex = newPlayerIndex;
}

// Does nothing without a channel, so Remove, Prepare and the destructor can call it whatever the
// sound's state.
void eSound::Stop() {
    if (channelIndex < 0) return;
    StopChannel(channelIndex, 0);
    channelIndex = -1;  // also when the channel was no longer in use
}
