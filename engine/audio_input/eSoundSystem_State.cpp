// The sound system's pausing and resuming, category volumes, the release of
// channels whose objects go, and the sound part of game-state snapshots.
#include "engine/audio_input/eSoundSystem.h"

#include "cCore/cBitStream.h"
#include "cCore/cObject.h"
#include "engine/audio_input/eSound.h"
#include "engine/audio_input/eSoundSystem_Local.h"

namespace {

// Writer and reader share this width, so changing it on one side would shift every field that
// follows in the stream.
constexpr int32_t kCategoryBits = 4;

bool HasChannels() {
    const SoundChannelTable& table = GetSoundChannelTable();
    return table.channels != nullptr && table.channelCount > 0;
}

// The channel starts to fall silent for a pause; the buffer stops when the
// envelope reaches 0.
void BeginPause(eSoundChannel& channel, int32_t ticks) {
    // The target is kept, not the current level: a channel paused halfway through a fade from 0 to
    // 0.8 comes back to 0.8, not to 0.4.
    channel.savedLevel = channel.envelope.target;
    channel.flags |= kChannelPausing;
    channel.envelope.target = 0.0f;
    // Negative marks a falling ramp, whose speed is that of a fall from 1. With 600 ticks a
    // channel at 0.5 is therefore silent after about 300.
    channel.envelope.step = -ticks;
    channel.envelope.active = 1;
    // Without ticks there is no ramp to run, so the level is put on its target here.
    if (ticks == 0) channel.envelope.current = 0.0f;
}

// A paused channel makes a new buffer at its kept position; a pausing one
// plays on with the buffer it has.
void ResumeFlags(eSoundChannel& channel) {
    // Only flags change here. BeginPause left the envelope's target at 0, so the caller must also
    // set the envelope from savedLevel, or the channel stays silent.
    if ((channel.flags & kChannelPaused) != 0) {
        channel.flags &= ~kChannelPaused;
        channel.flags |= kChannelPlaying | kChannelStartPending;
    } else {
        channel.flags &= ~(kChannelPaused | kChannelPausing);
        channel.flags |= kChannelPlaying;
    }
}

template <class Visit>
void ForEachBusyChannel(int32_t first, int32_t last, Visit visit) {
    for (int32_t i = first; i <= last; ++i) {
        eSoundChannel* channel = SoundChannelAt(i);
        // The channel is looked up afresh by index on each turn, so the visitor may release the
        // one it is given.
        if (channel != nullptr && channel->IsBusy()) visit(i, *channel);
    }
}

template <class Visit>
void ForEachBusyChannelInTable(Visit visit) {
    // The last index is inclusive. An empty table gives -1 and the loop visits nothing.
    ForEachBusyChannel(0, GetSoundChannelTable().channelCount - 1, visit);
}

// Null when either index is out of range, which makes the setter do nothing and the getter answer
// 1.0.
eSoundFader* CategoryFader(int32_t category, int32_t fader) {
    if (SoundCategoryAt(category) == nullptr || fader < 0 || fader > 2) return nullptr;
    return &GetSoundCategories()[category].faders[fader];
}

}  // namespace

void PauseSoundCategory(int32_t category, int32_t fadeTicks) {
    const eSoundCategory* record = SoundCategoryAt(category);
    if (record == nullptr) return;
    ForEachBusyChannel(record->first, record->last, [&](int32_t, eSoundChannel& c) { BeginPause(c, fadeTicks); });
}

void ResumeSoundCategory(int32_t category, int32_t fadeTicks) {
    const eSoundCategory* record = SoundCategoryAt(category);
    if (record == nullptr) return;
    ForEachBusyChannel(record->first, record->last, [&](int32_t, eSoundChannel& c) {
        ResumeFlags(c);
        FadeStart(c.envelope, ClampUnit(c.savedLevel), fadeTicks);
    });
}

void PauseAllSounds() {
    SoundChannelTable& table = GetSoundChannelTable();
    // Only the outermost pause touches the channels. A second BeginPause would save the target of
    // 0 as savedLevel, and the resume would then bring back silence.
    if (table.pauseNesting == 0 && HasChannels()) {
        ForEachBusyChannelInTable([](int32_t, eSoundChannel& c) { BeginPause(c, 0); });
    }
    // Counted even when there are no channels, so that pauses and resumes still pair up.
    ++table.pauseNesting;
}

void ResumeAllSounds() {
    SoundChannelTable& table = GetSoundChannelTable();
    if (table.pauseNesting == 0) return;  // a resume without a pause: later pauses still act
    // The count drops before the channels are checked, for the same pairing. After two pauses the
    // first resume goes from 2 to 1 and returns; the second reaches 0 and wakes the channels.
    if (--table.pauseNesting != 0 || !HasChannels()) return;
    ForEachBusyChannelInTable([](int32_t, eSoundChannel& c) {
        ResumeFlags(c);
        const float level = ClampUnit(c.savedLevel);
        // The level returns at once: current equals target, so nothing is left to ramp.
        c.envelope.step = 0;
        c.envelope.target = level;
        c.envelope.current = level;
        c.envelope.active = 1;
    });
}

void SetSoundCategoryVolume(int32_t category, int32_t fader, float volume, int32_t fadeTicks) {
    if (eSoundFader* target = CategoryFader(category, fader)) FadeStart(*target, volume, fadeTicks);
}

float GetSoundCategoryVolume(int32_t category, int32_t fader) {
    const eSoundFader* source = CategoryFader(category, fader);
    // This is the level reached so far, so during a fade it differs from the volume last asked
    // for.
    return source != nullptr ? source->current : 1.0f;
}

void ResetSoundCategoryFaders() {
    for (int32_t category = 0; category < kSoundCategoryCount; ++category) {
        // Starts at 1 because fader 0 keeps its level through a reset; the snapshot leaves it out
        // as well.
        for (int32_t fader = 1; fader <= 2; ++fader) {
            eSoundFader& record = GetSoundCategories()[category].faders[fader];
            record.current = 1.0f;
            record.target = 1.0f;
            record.step = 0;
            record.active = 1;
        }
    }
}

void ReleaseChannelsOfReleasedObjects(cMemPool* pool, uint32_t mask) {
    ForEachBusyChannelInTable([&](int32_t index, eSoundChannel& c) {
        cObject* data = cObjectHandle{c.soundData}.Get();
        // Either object is enough to end the channel. When the data handle no longer resolves, the
        // owner alone decides.
        const bool released = (data != nullptr && IsReferenceReleased(data, pool, mask)) ||
                              (c.owner != nullptr && IsReferenceReleased(c.owner, pool, mask));
        if (released) ReleaseChannel(index);
    });
}

void WriteSoundState(cBitStream& bits) {
    for (int32_t category = 0; category < kSoundCategoryCount; ++category) {
        // No count or index is written, so ReadSoundState must walk categories and faders in this
        // same order and take the four fields in the same sequence.
        for (int32_t fader = 1; fader <= 2; ++fader) {
            const eSoundFader& record = GetSoundCategories()[category].faders[fader];
            bits.WriteBit(record.active != 0);
            bits.WriteFloat(record.current, true);
            bits.WriteFloat(record.target, true);
            // The sign survives the cast: -600 goes out as 4294966696 and is read back into an
            // int32_t.
            WriteCompactUInt32(bits, uint32_t(record.step));
        }
    }
    for (int32_t category = 0; category < kSoundCategoryCount; ++category) {
        const eSoundCategory& record = GetSoundCategories()[category];
        // Positioned and owned channels come back from their owners' sound list.
        ForEachBusyChannel(record.first, record.last, [&](int32_t, eSoundChannel& c) {
            if ((c.flags & kChannelPositioned) != 0 || c.owner != nullptr) return;
            // A set bit announces each channel record and a clear bit after the last one ends the
            // list, so the channels need not be counted first.
            bits.WriteBit(true);
            bits.WriteInt(category, kCategoryBits, true);
            bits.WriteBit((c.flags & kChannelPaused) != 0);
            cObjectHandle{c.soundData}.WriteBits(bits);
            WriteCompactUInt32(bits, uint32_t(c.position));
            bits.WriteFloat(c.savedLevel, true);
            bits.WriteFloat(c.rate, true);
            bits.WriteFloat(c.pitchOffset, true);
            bits.WriteFloat(c.volumeScale, true);
        });
    }
    bits.WriteBit(false);
}

bool ReadSoundState(cBitStream& bits) {
    StopAllChannels();
    // An update of 0 ticks lets the stops take effect before the channels are filled again,
    // without moving time on.
    UpdateSoundSystem(0, 0, nullptr, nullptr);
    bool ok = true;
    for (int32_t category = 0; category < kSoundCategoryCount; ++category) {
        for (int32_t fader = 1; fader <= 2; ++fader) {
            eSoundFader& record = GetSoundCategories()[category].faders[fader];
            uint8_t active = 0;
            int32_t step = 0;
            // The read stands before "&& ok", so every fader field is still read after a failure,
            // while ok remembers that one failed.
            ok = bits.ReadBit(&active) && ok;
            ok = bits.ReadFloat(&record.current, true) && ok;
            ok = bits.ReadFloat(&record.target, true) && ok;
            ok = ReadCompactInt32(bits, &step) && ok;
            record.active = active;
            record.step = step;
        }
    }
    while (ok) {
        uint8_t more = 0;
        ok = bits.ReadBit(&more);
        if (!ok || more == 0) break;
        int32_t category = 0;  // the sound data decides the category again
        uint8_t paused = 0;
        cObjectHandle data;
        uint32_t position = 0;
        float savedLevel = 0.0f;  // not used: the pause starts from the envelope
        float rate = 0.0f;
        float pitchOffset = 0.0f;
        float volumeScale = 0.0f;
        // Here the chain stops at the first failed read, and the check below drops the incomplete
        // record without starting a channel.
        ok = bits.ReadInt(&category, kCategoryBits, true) && bits.ReadBit(&paused) && data.ReadBits(bits) &&
             ReadCompactUInt32(bits, &position) && bits.ReadFloat(&savedLevel, true) && bits.ReadFloat(&rate, true) &&
             bits.ReadFloat(&pitchOffset, true) && bits.ReadFloat(&volumeScale, true);
        if (!ok) break;
        // No owner and not positioned, matching the channels WriteSoundState lets through; the
        // saved position becomes the start.
        const int32_t index = PlaySoundData(data, nullptr, 0, int32_t(position), false, rate, -1);
        eSoundChannel* channel = SoundChannelAt(index);
        // PlaySoundData gives -1 for a dead handle or when no channel is free. The record has been
        // read in full by then, so the next one can follow.
        if (channel == nullptr) continue;
        SetChannelPitch(index, pitchOffset);
        channel->volumeScale = ClampUnit(volumeScale);
        // The scale was written straight into the channel, so the flag has to tell the update that
        // the volume changed.
        channel->flags |= kChannelVolumeChanged;
        // This comes last because it saves the target of the envelope that PlaySoundData has just
        // set up.
        if (paused != 0) BeginPause(*channel, 0);
    }
    return ok;
}
