#pragma once
// The sound system: the sound device, the channel table split into four
// categories (0 music, 1 voice, 2 unpositioned, 3 positioned) and the
// per-frame update that turns each playing channel's envelope, volume, rate
// and position relative to the listeners into calls on its sound buffer.
// Time is in game ticks (600 per second). Channels run on game ticks; only
// the music streamer reads a device cursor. Main thread only; the streamer's
// worker is touched only while it is idle.
#include "cCore/cObjectHandle.h"
#include "engine/audio_input/eSoundChannel.h"

#include <cstdint>
#include <functional>

class cBitStream;
class cMemPool;
class eSoundData;
struct cTransform;
struct cVector3;
struct eSoundList;
namespace platform {
class Window;
}

// Where SoundStartup gets its device (one reference, kept until
// SoundShutdown). Empty: the SDL output, which falls back to SDL's dummy
// driver, so a machine without sound hardware runs silent.
using SoundDeviceMaker = std::function<platform::SoundDevice*()>;
void SetSoundDeviceMaker(SoundDeviceMaker maker);
platform::SoundDevice* GetSoundDevice();
// Where SoundStartup allocates the channel table; null: the pool "Global",
// which is never emptied (tests that start the system often give their own).
void SetSoundChannelPool(cMemPool* pool);

// Channels, device, primary buffer and music streamer; false (and nothing
// kept) when any step fails.
[[nodiscard]] bool SoundStartup(platform::Window* window);
// Stops every channel, ends the streamer (file, buffers, thread), releases
// the primary buffer and the device and frees the channel table.
void SoundShutdown();
[[nodiscard]] bool CreatePrimarySoundBuffer();

// Fades: a rising ramp moves at the speed that takes 0 to the target in
// |step| ticks, a falling one at the speed that takes 1 to the target.
void FadeStart(eSoundFader& fader, float target, int32_t ticks);
// True when the ramp finished in this step.
bool FadeStep(eSoundFader& fader, int32_t dtTicks);

// Plays the sound data behind data on a channel of its category: the
// channel index, or -1 for a dead handle, a duration of 0 ticks at this rate
// or no free channel. Nothing is heard before the next update.
int32_t PlaySoundData(cObjectHandle data, eSound* owner, int32_t fadeInTicks, int32_t startTicks, bool positioned,
                      float rate, int32_t playerIndex);
// The free channel of the category for data: with a limit the lowest free
// one, unless limit channels already play data; without one the first free.
int32_t FindFreeChannel(int32_t category, uint32_t limit, cObjectHandle data);
void StopChannel(int32_t channel, int32_t fadeTicks);
void StopSoundData(cObjectHandle data, int32_t fadeTicks);
void StopSoundDataInCategory(int32_t category, cObjectHandle data, int32_t fadeTicks);
void StopSoundCategory(int32_t category, int32_t fadeTicks);
void StopAllChannels();
void ReleaseChannel(int32_t channel);
void SetChannelVolume(int32_t channel, float volume);
void SetChannelPitch(int32_t channel, float offset);

void PauseSoundCategory(int32_t category, int32_t fadeTicks);
void ResumeSoundCategory(int32_t category, int32_t fadeTicks);
// Nestable; a resume without a pause does nothing.
void PauseAllSounds();
void ResumeAllSounds();
void SetSoundCategoryVolume(int32_t category, int32_t fader, float volume, int32_t fadeTicks);
// 1.0 for a category outside 0..3 or a fader outside 0..2.
float GetSoundCategoryVolume(int32_t category, int32_t fader);
void ResetSoundCategoryFaders();

// listeners: listenerCount transforms (rotation rows, then the position);
// fewer than one means one listener at the origin. soundList: the map's
// positioned sounds, or null.
void UpdateSoundSystem(int32_t dtTicks, int32_t listenerCount, const cTransform* listeners, eSoundList* soundList);
// Releases every channel whose sound data or owner sound is among the objects released.
void ReleaseChannelsOfReleasedObjects(cMemPool* pool, uint32_t mask);

// The sound part of a game-state snapshot: the category faders 1 and 2 and
// every channel that is neither positioned nor owned.
void WriteSoundState(cBitStream& bits);
// False when the stream ran out; what was read until then plays.
bool ReadSoundState(cBitStream& bits);

// Corner gains (front-left, front-right, rear-left, rear-right) of a channel
// for the listeners: by distance for a positioned channel with an owner,
// else 0.25 each.
void ComputeSpeakerGains(const eSoundChannel& channel, int32_t listenerCount, const cTransform* listeners,
                         float gains[4]);
// Adds one listener's gains for p, the sound relative to it in its frame.
void AccumulateSpeakerGains(const cVector3& p, float minDistance, float maxDistance, float gains[4]);
// Pan and level of the gains; the pan is kept within -10000..10000 and the
// level within -10000..0. A null buffer does nothing.
void SetBufferVolumeAndPan(platform::SoundBuffer* buffer, float volume, const float gains[4]);
