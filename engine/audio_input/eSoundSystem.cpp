// The sound system's start-up, playing, stopping and per-frame update.
// Pausing, category volumes, object release and snapshots are in
// eSoundSystem_State.cpp.
#include "engine/audio_input/eSoundSystem.h"

#include "cCore/cApplication.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cMath.h"
#include "cCore/cTransform.h"
#include "engine/audio_input/eAudioStreamer.h"
#include "engine/audio_input/eSound.h"
#include "engine/audio_input/eSoundData.h"
#include "engine/audio_input/eSoundLog.h"
#include "engine/audio_input/eSoundSystem_Local.h"
#include "platform/audio/SoundDevice.h"
#include "platform/audio/SoundOutput.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr int32_t kMusicFadeTicks = 1800;  // 3 seconds

SoundDeviceMaker deviceMaker;
cMemPool* channelPool = nullptr;

// Clamped to 100..200000 Hz and truncated; not a number gives the lowest.
uint32_t ClampFrequency(float hz) {
    if (!(hz >= float(platform::kSoundFrequencyMin))) return platform::kSoundFrequencyMin;
    if (hz > float(platform::kSoundFrequencyMax)) return platform::kSoundFrequencyMax;
    return uint32_t(FloatToInt32(hz));
}

int32_t ClampInt(int32_t value, int32_t low, int32_t high) {
    return value < low ? low : value > high ? high : value;
}

// Takes the buffer from the channel and hands it back to its keeper: a stream buffer goes to the
// streamer, a duplicate made by StartChannelBuffer is released here. The channel's pointer is
// cleared first, so a second call finds nothing to stop.
void StopChannelBuffer(eSoundChannel& channel) {
    platform::SoundBuffer* buffer = channel.buffer;
    if (buffer == nullptr) return;
    channel.buffer = nullptr;
    buffer->Stop();
    eAudioStreamer* streamer = GetAudioStreamer();
    if (streamer != nullptr && streamer->IsStreamBuffer(buffer)) {
        streamer->StopStreamBuffer(buffer);
    } else {
        buffer->Release();
    }
}

// Makes the channel audible from its position and returns the buffer, or null when the data is
// gone, has no samples or the device refuses. Streamed data gets a buffer from the streamer. Other
// data gets a duplicate of its wave buffer, so that several channels can play one wave at once,
// each with its own volume, pan and frequency.
platform::SoundBuffer* StartChannelBuffer(eSoundChannel& channel, float volume, float rate, int32_t listenerCount,
                                          const cTransform* listeners) {
    const eSoundData* data = ResolveSoundData(cObjectHandle{channel.soundData});
    if (data == nullptr) return nullptr;
    if (!data->streamed && (data->wave == nullptr || data->wave->buffer == nullptr)) return nullptr;
    // A tick is 1/600 second. 16-bit stereo at 44100 Hz takes 32 / 8 * 44100 = 176400 bytes a
    // second, so position 300 starts about 88200 bytes in. A position below zero starts at byte 0.
    const float bytesPerSecond = float(data->bitsPerFrame / 8u) * float(data->sampleRate);
    const int32_t startBytes = FloatToInt32(bytesPerSecond * (float(channel.position) * (1.0f / 600.0f)));
    const uint32_t startByte = startBytes > 0 ? uint32_t(startBytes) : 0;
    float gains[4];
    ComputeSpeakerGains(channel, listenerCount, listeners, gains);
    const uint32_t frequency = ClampFrequency(float(data->sampleRate) * rate);

    if (data->streamed) {
        eAudioStreamer* streamer = GetAudioStreamer();
        if (streamer == nullptr) return nullptr;
        // Two words of eight hex digits and the closing null take 17 of the 20 characters.
        char name[20];
        std::snprintf(name, sizeof name, "%08X%08X", data->id.word0, data->id.word1);
        const std::string path = std::string(DataFolder()) + "/Sounds/" + name + ".mus";
        platform::SoundBuffer* buffer = streamer->Queue(path, startByte, data->looping);
        SetBufferVolumeAndPan(buffer, volume, gains);
        return buffer;  // stream buffers play at their own frequency
    }
    platform::SoundDevice* device = GetSoundDevice();
    platform::SoundBuffer* duplicate = nullptr;
    if (device == nullptr || !platform::Succeeded(device->DuplicateSoundBuffer(data->wave->buffer, &duplicate))) {
        return nullptr;
    }
    // Keeps a start beyond the samples inside the buffer. LoadSamples makes no buffer for a wave
    // of 0 bytes, so the divisor is not zero here.
    duplicate->SetCurrentPosition(startByte % data->wave->byteSize);
    SetBufferVolumeAndPan(duplicate, volume, gains);
    duplicate->SetFrequency(frequency);
    if (!platform::Succeeded(duplicate->Play(data->looping ? platform::kSoundPlayLooping : 0))) {
        duplicate->Release();
        return nullptr;
    }
    return duplicate;
}

// Turns a pending start into a playing channel. The flags change even when no buffer came back:
// the channel then runs on silently, its position still advances, and a one-shot ends at its usual
// time instead of being tried again each frame.
void StartChannel(eSoundChannel& channel, float volume, float rate, int32_t listenerCount, const cTransform* listeners) {
    channel.buffer = StartChannelBuffer(channel, volume, rate, listenerCount, listeners);
    channel.flags &= ~(kChannelPaused | kChannelStartPending | kChannelStopping);
    channel.flags |= kChannelPlaying;
}

// Sets the buffer to the data's sample rate times the multiplier, and only when that differs from
// the present value. 22050 Hz times 1.5 gives 33075; a multiplier of 0 gives the lowest frequency,
// not silence.
void SetChannelFrequency(eSoundChannel& channel, float multiplier) {
    if (channel.buffer == nullptr) return;
    const eSoundData* data = ResolveSoundData(cObjectHandle{channel.soundData});
    if (data == nullptr) return;
    const uint32_t frequency = ClampFrequency(float(data->sampleRate) * multiplier);
    uint32_t current = 0;
    // Stream buffers have no frequency control: both calls are left out.
    if (!platform::Succeeded(channel.buffer->GetFrequency(&current))) return;
    if (current != frequency) channel.buffer->SetFrequency(frequency);
}

void ApplyChannelVolumeAndPan(eSoundChannel& channel, float level, int32_t listenerCount, const cTransform* listeners) {
    float gains[4];
    ComputeSpeakerGains(channel, listenerCount, listeners, gains);
    SetBufferVolumeAndPan(channel.buffer, level, gains);
}

// Moves one playing channel on by dt ticks: steps the envelope, settles whether the channel
// pauses, ends or starts in this frame, then passes level and frequency to the buffer and advances
// the position. Free and paused channels are left alone. Pausing is looked at first, so a pausing
// channel is neither ended nor started in the same call.
void UpdateChannel(int32_t index, int32_t dt, float categoryVolume, int32_t listenerCount,
                   const cTransform* listeners) {
    eSoundChannel* channel = SoundChannelAt(index);
    if (channel == nullptr || (channel->flags & kChannelPlaying) == 0) return;
    const eSoundData* data = ResolveSoundData(cObjectHandle{channel->soundData});
    if (data == nullptr) {
        // The handle no longer resolves, so there is no length or volume to go by; the channel is
        // given up and its owner loses the index.
        ReleaseChannel(index);
        return;
    }
    // True only in the step that reaches the target, so a pause or fade-out is completed in just
    // one frame.
    const bool done = FadeStep(channel->envelope, dt);
    const bool pausing = (channel->flags & kChannelPausing) != 0;
    bool ended = false;
    bool startDue = false;
    if (pausing) {
        if (done) {
            StopChannelBuffer(*channel);
            channel->flags &= ~(kChannelPlaying | kChannelPausing);
            channel->flags |= kChannelPaused;
        }
    } else if ((channel->flags & kChannelStopping) != 0 && done) {
        ReleaseChannel(index);
        ended = true;
    } else if (!data->looping &&
               int64_t(channel->position) > int64_t(data->GetDurationTicks(channel->rate)) + GetSoundChannelTable().finishMargin) {
        // A one-shot has run past its duration and the margin. That sum is made in 64 bits, so a
        // long sound and a large margin cannot overflow it.
        ReleaseChannel(index);
        ended = true;
    } else if ((channel->flags & kChannelStartPending) != 0) {
        startDue = true;
    }
    // The buffer is refreshed only while it goes on playing: not after a completed pause or an
    // ending, and not in the frame of the start, since StartChannelBuffer sets volume, pan and
    // frequency itself.
    const bool refresh = pausing ? !done : !ended && !startDue;

    // A release above has already cleared the owner, so it is read only now and 1.0 stands in for
    // it.
    const float ownerScale = channel->owner != nullptr ? channel->owner->volumeScale : 1.0f;
    // All volumes multiply: an envelope of 0.5, data at 0.8 and a category at 0.5, with the other
    // two at 1.0, give 0.2.
    const float level = channel->envelope.current * ownerScale * data->volume * channel->volumeScale * categoryVolume;
    channel->flags &= ~(kChannelPitchChanged | kChannelVolumeChanged);

    if (startDue) StartChannel(*channel, level, channel->rate, listenerCount, listeners);
    // A channel that was released or paused above has lost its playing bit. Going on would add dt
    // to a position that was just zeroed or is kept for the resume.
    if ((channel->flags & kChannelPlaying) == 0) return;
    if (refresh) {
        ApplyChannelVolumeAndPan(*channel, level, listenerCount, listeners);
        SetChannelFrequency(*channel, channel->rate + channel->pitchOffset);
    }
    if ((channel->flags & kChannelPaused) == 0) {
        channel->position += dt;
        // A looping position wraps: 1190 plus 20 in a sound of 1200 ticks gives 10. A one-shot's
        // position runs on, which is how its end is noticed above.
        const int32_t duration = data->GetDurationTicks(channel->rate);
        if (data->looping && duration > 0) channel->position %= duration;
    }
}

// Steps the three faders once per frame, then hands their product times the master volume to each
// channel of the range. Because they multiply, one fader at 0 silences the whole category whatever
// the other two hold.
void UpdateSoundCategory(int32_t category, int32_t dt, int32_t listenerCount, const cTransform* listeners) {
    eSoundCategory& record = GetSoundCategories()[category];
    for (eSoundFader& fader : record.faders) FadeStep(fader, dt);
    const float volume =
        MasterSoundVolume * (record.faders[0].current * record.faders[1].current * record.faders[2].current);
    for (int32_t i = record.first; i <= record.last; ++i) UpdateChannel(i, dt, volume, listenerCount, listeners);
}

// The sounds of the list within reach of a listener, at most capacity; a
// sound out of reach of every listener loses its channel at once.
int32_t GatherAudibleSounds(eSoundList& list, int32_t listenerCount, const cTransform* listeners, int32_t capacity,
                            eSound** found) {
    if (list.head == nullptr) return 0;
    // The ring is measured before the lap because a release may unlink sounds on the way, the head
    // included. A walk that waited to meet list.head again could then miss its end.
    int32_t ringLength = 1;
    for (eSound* s = list.head->next; s != list.head; s = s->next) ++ringLength;
    int32_t count = 0;
    eSound* sound = list.head;
    // One lap; the next link is taken first, since a release may unlink the sound.
    for (int32_t k = 0; k < ringLength && count < capacity; ++k) {
        eSound* next = sound->next;
        const eSoundData* data = ResolveSoundData(sound->soundData);
        // Sounds whose data does not resolve or whose reach is 0 or less are passed over: neither
        // reported nor stopped here.
        if (data != nullptr && data->maxDistance > 0.0f) {
            // Squared distances are compared, which saves the root. One listener in reach is
            // enough and ends the inner loop.
            const float reach = data->maxDistance * data->maxDistance;
            bool inRange = false;
            for (int32_t i = 0; i < listenerCount && !inRange; ++i) {
                const cVector3& at = listeners[i].translation;
                const float dx = sound->position.x - at.x;
                const float dy = sound->position.y - at.y;
                const float dz = sound->position.z - at.z;
                inRange = (dx * dx + dy * dy) + dz * dz <= reach;
            }
            if (inRange) {
                found[count++] = sound;
            } else if (sound->channelIndex >= 0) {
                StopChannel(sound->channelIndex, 0);
            }
        }
        sound = next;
    }
    return count;
}

// Gives a sound in reach a channel if it has none. When no channel is free the index stays -1, and
// the next frame tries again as long as the sound is in the list and in reach.
void StartPositionedSound(eSound& sound) {
    if (sound.channelIndex >= 0) return;
    const int32_t index = PlaySoundData(sound.soundData, &sound, 0, sound.playPosition, true, sound.rate,
                                        sound.playerIndex);
    // The cast loses nothing: the table holds at most kMaxSoundChannels records, 256.
    sound.channelIndex = int16_t(index);
    if (index >= 0) {
        // PlaySoundData resets the pitch offset and the volume scale, so the sound's own values
        // have to follow it.
        SetChannelPitch(index, sound.pitchOffset);
        SetChannelVolume(index, sound.volume);
    }
}

}  // namespace

// Gives null for every index outside the table, -1 included, so a caller can pass on the result of
// a failed search and test just the pointer.
eSoundChannel* SoundChannelAt(int32_t index) {
    const SoundChannelTable& table = GetSoundChannelTable();
    if (table.channels == nullptr || index < 0 || index >= table.channelCount) return nullptr;
    return &table.channels[index];
}

const eSoundCategory* SoundCategoryAt(int32_t category) {
    return category >= 0 && category < kSoundCategoryCount ? &GetSoundCategories()[category] : nullptr;
}

// ---- Device, start-up and shutdown ----

void SetSoundDeviceMaker(SoundDeviceMaker maker) {
    deviceMaker = std::move(maker);
}

void SetSoundChannelPool(cMemPool* pool) {
    channelPool = pool;
}

platform::SoundDevice* GetSoundDevice() {
    return GetSoundChannelTable().device;
}

// Builds the system in the order its parts need each other: channel table, device, primary buffer,
// streamer. A step runs only after the one before it succeeded. A failure past the table is undone
// by SoundShutdown, which copes with parts that were not made.
bool SoundStartup(platform::Window* window) {
    if (!InitSoundChannels(0, channelPool)) {
        // A failed allocation leaves the counts and categories set, so they are emptied here.
        ReleaseSoundChannels();
        return false;
    }
    SoundChannelTable& table = GetSoundChannelTable();
    table.nextMusicChannel = 0;
    table.pauseNesting = 0;
    table.device = deviceMaker ? deviceMaker() : platform::OpenSoundOutput();
    bool started = table.device != nullptr &&
                   platform::Succeeded(table.device->SetCooperativeLevel(window, platform::kSoundCooperativePriority)) &&
                   CreatePrimarySoundBuffer();
    if (started) {
        auto* streamer = new eAudioStreamer();
        // Registered before Start, so that SoundShutdown finds and deletes the streamer when Start
        // fails.
        SetAudioStreamer(streamer);
        started = streamer->Start(table.device);
    }
    if (!started) {
        SoundLog("sound start-up failed");
        SoundShutdown();
    }
    return started;
}

// Channels go first, because StopChannelBuffer asks the streamer which buffers are its own, and
// the primary buffer goes before the device that made it. The pointers are cleared on the way, so
// a second call finds nothing left to release.
void SoundShutdown() {
    StopAllChannels();
    delete GetAudioStreamer();
    SetAudioStreamer(nullptr);
    SoundChannelTable& table = GetSoundChannelTable();
    if (table.primaryBuffer != nullptr) table.primaryBuffer->Release();
    table.primaryBuffer = nullptr;
    if (table.device != nullptr) table.device->Release();
    table.device = nullptr;
    ReleaseSoundChannels();
}

bool CreatePrimarySoundBuffer() {
    SoundChannelTable& table = GetSoundChannelTable();
    if (table.device == nullptr) return false;
    platform::SoundBufferDesc desc;
    desc.flags = platform::soundbuffer::Primary | platform::soundbuffer::Control3D;
    platform::SoundBuffer* primary = nullptr;
    if (!platform::Succeeded(table.device->CreateSoundBuffer(desc, &primary))) return false;
    // The buffer enters the table only after both calls succeeded. Until then it has to be
    // released here, since SoundShutdown would not know of it.
    if (!platform::Succeeded(primary->SetFormat(platform::PcmFormat(2, 44100, 16))) ||
        !platform::Succeeded(primary->Play(platform::kSoundPlayLooping))) {
        primary->Release();
        return false;
    }
    table.primaryBuffer = primary;
    return true;
}

// ---- Fades ----

void FadeStart(eSoundFader& fader, float target, int32_t ticks) {
    fader.target = ClampUnit(target);
    // The sign of step carries the direction to FadeStep. Equal values count as falling and finish
    // at the first step.
    fader.step = fader.current < fader.target ? ticks : -ticks;
    fader.active = 1;
    // A length of 0 jumps at once, yet the fader stays active so that the next FadeStep still
    // reports the finish.
    if (ticks == 0) fader.current = fader.target;
}

// Moves the fader and returns true only in the call that reaches the target; an idle fader returns
// false. The speed depends on the target and the length, not on the distance left: with a length
// of 600 ticks, 0 to 1 takes 600 ticks but 0.5 to 1 only 300.
bool FadeStep(eSoundFader& fader, int32_t dtTicks) {
    if (fader.active == 0) return false;
    bool finished = fader.step == 0;
    if (!finished) {
        const float f = float(dtTicks) / float(fader.step);
        if (fader.step > 0) {
            fader.current += fader.target * f;
            finished = fader.current >= fader.target;
        } else {
            // step is negative here, so f is too and the value falls: on the way to 0 in 600
            // ticks, a dt of 60 takes off 0.1.
            fader.current += (1.0f - fader.target) * f;
            finished = fader.current <= fader.target;
        }
    }
    if (!finished) return false;
    // The last step may overshoot, so the value is set to the target itself.
    fader.current = fader.target;
    fader.active = 0;
    return true;
}

// ---- Playing and stopping ----

int32_t PlaySoundData(cObjectHandle data, eSound* owner, int32_t fadeInTicks, int32_t startTicks, bool positioned,
                      float rate, int32_t playerIndex) {
    // Claims a channel and fills in its record, but nothing sounds yet: UpdateChannel makes the
    // buffer when it next meets the pending flag. The owner's channelIndex is left to the caller.
    // The result is -1 when the data does not resolve, the duration is 0 or no channel can be had.
    const eSoundData* sound = ResolveSoundData(data);
    if (sound == nullptr) return -1;
    const int32_t duration = sound->GetDurationTicks(rate);
    // This also keeps a zero divisor out of the wrap below.
    if (duration == 0) return -1;
    // Streamed goes before voice and voice before positioned, so a positioned voice line still
    // takes a voice channel.
    const int32_t category = sound->streamed ? 0 : sound->IsVoice() ? 1 : positioned ? 3 : 2;
    int32_t start = startTicks;
    if (sound->looping) {
        // Brings the start into 0..duration - 1. With 600 ticks, 1500 becomes 300, and -100 stays
        // -100 after the remainder and is lifted to 500.
        start %= duration;
        if (start < 0) start += duration;
    }
    int32_t index = -1;
    if (category == 0) {
        SoundChannelTable& table = GetSoundChannelTable();
        const eSoundCategory& music = GetSoundCategories()[0];
        const int32_t count = music.last - music.first + 1;
        if (count >= 2) {
            // Two channels take turns so that tracks cross-fade. With the toggle at 0 the new
            // track takes the first channel, the second fades out, and the toggle becomes 1 for
            // the next track. Further music channels are not used here.
            const uint32_t toggle = table.nextMusicChannel & 1u;
            StopChannel(music.first + int32_t(toggle ^ 1u), kMusicFadeTicks);
            index = music.first + int32_t(toggle);
            table.nextMusicChannel = toggle ^ 1u;
        } else if (count == 1) {
            index = music.first;  // one music channel: each track cuts the last one off
        }
        eSoundChannel* taken = SoundChannelAt(index);
        // The channel may still be fading out an earlier track. It is released first, so that its
        // buffer and its owner are let go before the record is overwritten.
        if (taken != nullptr && taken->IsBusy()) StopChannel(index, 0);
    } else {
        index = FindFreeChannel(category, sound->instanceLimit, data);
    }
    eSoundChannel* channel = SoundChannelAt(index);
    if (channel == nullptr) return -1;
    // The envelope still holds the level of the channel's last sound. Starting from 0 makes
    // FadeStart choose a rising ramp.
    channel->envelope.current = 0.0f;
    channel->soundData = data.value;
    channel->owner = owner;
    channel->position = start;
    FadeStart(channel->envelope, 1.0f, fadeInTicks);
    channel->flags |= kChannelPlaying | kChannelStartPending;
    channel->rate = rate;
    channel->pitchOffset = 0.0f;
    channel->playerIndex = playerIndex;
    channel->volumeScale = 1.0f;
    // Both bits are set or cleared outright, because ReleaseChannel leaves those of the last sound
    // standing.
    channel->flags = positioned ? channel->flags | kChannelPositioned : channel->flags & ~kChannelPositioned;
    channel->flags = playerIndex != -1 ? channel->flags | kChannelPlayerSet : channel->flags & ~kChannelPlayerSet;
    return index;
}

// Returns the lowest free channel of the category, or -1. With a limit, the whole range is walked
// to count the channels busy with this data, paused ones included, and walking backwards leaves
// the lowest free index in free. With a limit of 2 and two such channels the answer is -1, however
// many others are free.
int32_t FindFreeChannel(int32_t category, uint32_t limit, cObjectHandle data) {
    const eSoundCategory* record = SoundCategoryAt(category);
    if (record == nullptr) return -1;
    if (limit == 0) {
        for (int32_t i = record->first; i <= record->last; ++i) {
            const eSoundChannel* channel = SoundChannelAt(i);
            if (channel != nullptr && !channel->IsBusy()) return i;
        }
        return -1;
    }
    int32_t free = -1;
    uint32_t playing = 0;
    for (int32_t i = record->last; i >= record->first; --i) {
        const eSoundChannel* channel = SoundChannelAt(i);
        if (channel == nullptr) continue;
        if (!channel->IsBusy()) {
            free = i;
        } else if (channel->soundData == data.value && ++playing >= limit) {
            return -1;  // never taken from another sound
        }
    }
    return free;
}

// Releases a busy channel at once, or starts a fade and leaves the release to UpdateChannel when
// the envelope reaches 0. A free channel is ignored, so callers may pass whole ranges.
void StopChannel(int32_t index, int32_t fadeTicks) {
    eSoundChannel* channel = SoundChannelAt(index);
    if (channel == nullptr || !channel->IsBusy()) return;
    if (fadeTicks > 0) {
        // A paused channel is set playing again, because UpdateChannel steps only playing ones and
        // the fade would otherwise stand still. A start still pending is dropped, so the sound is
        // not begun just to fade out.
        channel->flags &= ~(kChannelPaused | kChannelStartPending | kChannelPitchChanged);
        channel->flags |= kChannelPlaying | kChannelStopping;
    } else {
        ReleaseChannel(index);
    }
    FadeStart(channel->envelope, 0.0f, fadeTicks);
}

void StopSoundDataInCategory(int32_t category, cObjectHandle data, int32_t fadeTicks) {
    const eSoundCategory* record = SoundCategoryAt(category);
    if (record == nullptr) return;
    for (int32_t i = record->first; i <= record->last; ++i) {
        const eSoundChannel* channel = SoundChannelAt(i);
        if (channel != nullptr && channel->IsBusy() && channel->soundData == data.value) StopChannel(i, fadeTicks);
    }
}

void StopSoundData(cObjectHandle data, int32_t fadeTicks) {
    // A handle that no longer resolves stops nothing here; UpdateChannel releases playing channels
    // with such data by itself.
    if (ResolveSoundData(data) == nullptr) return;
    for (int32_t category = 0; category < kSoundCategoryCount; ++category) {
        StopSoundDataInCategory(category, data, fadeTicks);
    }
}

void StopSoundCategory(int32_t category, int32_t fadeTicks) {
    const eSoundCategory* record = SoundCategoryAt(category);
    if (record == nullptr) return;
    for (int32_t i = record->first; i <= record->last; ++i) StopChannel(i, fadeTicks);
}

void StopAllChannels() {
    for (int32_t i = 0; i < GetSoundChannelTable().channelCount; ++i) {
        const eSoundChannel* channel = SoundChannelAt(i);
        if (channel != nullptr && channel->IsBusy()) ReleaseChannel(i);
    }
}

// Frees the channel and then tells its owner. The order matters: deactivating the owner stops its
// sound, which leads back to the channel, and by then the channel is free and the owner's index is
// -1.
void ReleaseChannel(int32_t index) {
    eSoundChannel* channel = SoundChannelAt(index);
    if (channel == nullptr) return;
    StopChannelBuffer(*channel);
    eSound* owner = channel->owner;
    // Looked up before soundData is cleared, since what happens to the owner depends on it.
    const eSoundData* data = ResolveSoundData(cObjectHandle{channel->soundData});
    channel->owner = nullptr;
    // Pausing goes too: a channel taken again must not pause its new sound.
    channel->flags &= ~(kChannelPlaying | kChannelPaused | kChannelStartPending | kChannelPausing | kChannelStopping |
                        kChannelPitchChanged);
    channel->position = 0;
    channel->soundData = 0;
    if (owner == nullptr) return;
    owner->channelIndex = -1;
    // A finished one-shot is deactivated and so leaves its list. A looping sound stays active and
    // linked, and gets a channel again once a listener is in reach.
    if (data != nullptr && !data->looping) owner->SetFlags(0, eSound::kActive);
}

void SetChannelVolume(int32_t index, float volume) {
    eSoundChannel* channel = SoundChannelAt(index);
    if (channel == nullptr || !channel->IsBusy()) return;
    const float scale = ClampUnit(volume);
    if (scale != channel->volumeScale) {
        channel->volumeScale = scale;
        channel->flags |= kChannelVolumeChanged;
    }
}

void SetChannelPitch(int32_t index, float offset) {
    eSoundChannel* channel = SoundChannelAt(index);
    if (channel == nullptr) return;
    const eSoundData* data = ResolveSoundData(cObjectHandle{channel->soundData});
    // A one-shot accepts no offset but 0. Its end is timed from the rate alone, so a shifted speed
    // would no longer match that time.
    if (data != nullptr && !data->looping && offset != 0.0f) return;
    if (!channel->IsBusy()) return;
    // Not a number fails offset == offset and becomes 0.
    const float clamped = offset > 1.0f ? 1.0f : offset < -1.0f ? -1.0f : offset == offset ? offset : 0.0f;
    if (clamped != channel->pitchOffset) {
        channel->pitchOffset = clamped;
        channel->flags |= kChannelPitchChanged;
    }
}

// ---- Per frame ----

void UpdateSoundSystem(int32_t dtTicks, int32_t listenerCount, const cTransform* listeners, eSoundList* soundList) {
    // Declared outside the test because listeners may point to it until the function ends. Without
    // a listener, sounds are heard from the origin with no rotation.
    cTransform origin;
    if (listenerCount < 1 || listeners == nullptr) {
        origin = TransformIdentity();
        listenerCount = 1;
        listeners = &origin;
    }
    if (soundList != nullptr) {
        eSound* found[kMaxSoundChannels];
        // InitSoundChannels refuses more than kMaxSoundChannels, so found has room for this many.
        const int32_t capacity = GetSoundChannelTable().channelCount;
        const int32_t count = GatherAudibleSounds(*soundList, listenerCount, listeners, capacity, found);
        // Starts come before the category updates, so a new channel gets its buffer in the same
        // frame.
        for (int32_t i = 0; i < count; ++i) StartPositionedSound(*found[i]);
    }
    for (int32_t category = 0; category < kSoundCategoryCount; ++category) {
        UpdateSoundCategory(category, dtTicks, listenerCount, listeners);
    }
    eAudioStreamer* streamer = GetAudioStreamer();
    if (streamer != nullptr && !streamer->IsBusy()) streamer->FrameStep();
}

void ComputeSpeakerGains(const eSoundChannel& channel, int32_t listenerCount, const cTransform* listeners,
                         float gains[4]) {
    const eSoundData* data = ResolveSoundData(cObjectHandle{channel.soundData});
    if ((channel.flags & kChannelPositioned) == 0 || data == nullptr || channel.owner == nullptr) {
        // Four times 0.25 adds up to 1 with left and right equal, which SetBufferVolumeAndPan
        // turns into an undamped, centred sound.
        for (int32_t i = 0; i < 4; ++i) gains[i] = 0.25f;
        return;
    }
    for (int32_t i = 0; i < 4; ++i) gains[i] = 0.0f;
    const cVector3& at = channel.owner->position;
    for (int32_t i = 0; i < listenerCount; ++i) {
        const cTransform& listener = listeners[i];
        const float rx = at.x - listener.translation.x;
        const float ry = at.y - listener.translation.y;
        const float rz = at.z - listener.translation.z;
        // Two dot products turn the offset into the listener's frame, x to the right and y ahead,
        // so the gains follow the way the listener faces.
        const cVector3& right = listener.rotation.row0;
        const cVector3& forward = listener.rotation.row1;
        // The height in the listener's frame is left out: distances are in its x-y plane.
        const cVector3 relative{(rx * right.x + ry * right.y) + rz * right.z,
                                (rx * forward.x + ry * forward.y) + rz * forward.z, 0.0f, 0.0f};
        AccumulateSpeakerGains(relative, data->minDistance, data->maxDistance, gains);
    }
}

// Spreads a sound over front left, front right, back left and back right for one listener. Each
// speaker keeps the larger of its old and new gain, so several listeners do not add up. The four
// new values sum to a. With distances 2.5 and 10 and a sound 5 to the right, a is about 0.67 and
// the gains are about 0.083, 0.25, 0.083 and 0.25.
void AccumulateSpeakerGains(const cVector3& p, float minDistance, float maxDistance, float gains[4]) {
    const float d = std::sqrt((p.x * p.x + p.y * p.y) + p.z * p.z);
    if (d > maxDistance) return;
    // Full level up to the minimum distance, then a straight fall to 0 at the maximum: between 2.5
    // and 10, a distance of 6.25 gives 0.5.
    const float a = ClampToRange((maxDistance - d) / (maxDistance - minDistance), 0.0f, 1.0f);
    const float span = 2.0f * maxDistance;
    const float k = a / (span * span);
    const float corner[4] = {
        (k * (maxDistance - p.x)) * (maxDistance + p.y),
        (k * (maxDistance + p.x)) * (maxDistance + p.y),
        (k * (maxDistance - p.x)) * (maxDistance - p.y),
        (k * (maxDistance + p.x)) * (maxDistance - p.y),
    };
    // Not a number (minimum and maximum equal) is never the larger.
    for (int32_t i = 0; i < 4; ++i) {
        if (corner[i] > gains[i]) gains[i] = corner[i];
    }
}

void SetBufferVolumeAndPan(platform::SoundBuffer* buffer, float volume, const float gains[4]) {
    if (buffer == nullptr) return;
    // Negative levels and not a number become 0, since powf has no real result for a negative
    // base.
    const float scale = volume > 0.0f ? volume : 0.0f;
    // Right speakers minus left ones, shifted so that balance gives 0. A difference of 0.5 already
    // reaches 10000, full right; gains of 0.083, 0.25, 0.083 and 0.25 give about 6667.
    const float pan = (((gains[1] + gains[3]) - (gains[2] + gains[0])) + 0.5f) * 20000.0f - 10000.0f;
    const float sum = ((gains[0] + gains[1]) + gains[2]) + gains[3];
    // The tenth root maps the linear level to the buffer's scale: 1 gives 0, 0.5 about -670 and 0
    // gives -10000.
    const float level = powf(sum * scale, 0.1f) * 10000.0f - 10000.0f;
    buffer->SetPan(ClampInt(FloatToInt32(pan), platform::kSoundPanLeft, platform::kSoundPanRight));
    buffer->SetVolume(ClampInt(FloatToInt32(level), platform::kSoundVolumeSilent, platform::kSoundVolumeFull));
}
