#pragma once
// The sound channels: one table of channel records, created once when the
// sound device starts, split into four categories of consecutive channels
// (0 music, 1 voice, 2 unpositioned, 3 positioned), each with three volume
// faders. Playing, fading and the per-frame update belong to the sound
// system; this unit holds the records, their layout and the busy test.
// Main thread only.
#include <cstdint>

class cMemPool;
class eSound;
namespace platform {
class SoundBuffer;
class SoundDevice;
}

// A linear ramp of a value in 0..1.
struct eSoundFader {
    uint8_t active = 0;
    float current = 1.0f;
    float target = 1.0f;  // clamped to 0..1 when a ramp starts
    int32_t step = 0;     // ramp length in ticks, negative when falling, 0 jumps
};

// Channel flag bits.
inline constexpr uint32_t kChannelPlaying = 0x001;
inline constexpr uint32_t kChannelPaused = 0x002;     // buffer stopped and released
inline constexpr uint32_t kChannelStartPending = 0x004;
inline constexpr uint32_t kChannelPausing = 0x008;
inline constexpr uint32_t kChannelStopping = 0x010;
inline constexpr uint32_t kChannelPitchChanged = 0x020;
inline constexpr uint32_t kChannelVolumeChanged = 0x040;
inline constexpr uint32_t kChannelPositioned = 0x080;
inline constexpr uint32_t kChannelPlayerSet = 0x100;

struct eSoundChannel {
    uint32_t flags = 0;
    int32_t position = 0;           // ticks played (wrapped for looping sounds)
    eSoundFader envelope;           // fade in, fade out and pause level
    float savedLevel = 1.0f;        // envelope target kept while paused
    float rate = 1.0f;              // playback-rate multiplier
    float pitchOffset = 0.0f;       // -1..1, added to the rate
    float volumeScale = 1.0f;       // 0..1
    int32_t playerIndex = -1;       // -1: no player
    eSoundFader pitchRamp;
    eSoundFader volumeRamp;
    eSound* owner = nullptr;        // the sound that plays here, null when unowned
    uint32_t soundData = 0;         // handle of the sound data being played
    platform::SoundBuffer* buffer = nullptr;  // null while none exists

    // In use: playing or paused; a free channel has neither bit.
    bool IsBusy() const { return (flags & (kChannelPlaying | kChannelPaused)) != 0; }
};

struct eSoundCategory {
    int32_t first = 0;
    int32_t last = -1;  // inclusive; last < first means no channels
    eSoundFader faders[3];
};

inline constexpr int32_t kSoundCategoryCount = 4;
inline constexpr int32_t kMaxSoundChannels = 256;

// The four categories, indexed by category number.
eSoundCategory* GetSoundCategories();
// Empties the four categories (first 0, last -1) and resets their faders.
void InitSoundCategories();

struct SoundChannelTable {
    int32_t channelCount = 0;
    eSoundChannel* channels = nullptr;  // null before creation or after a failed one
    uint32_t nextMusicChannel = 0;      // 0 or 1
    uint32_t pauseNesting = 0;
    uint32_t finishMargin = 0;          // ticks a finished one-shot channel may run on
    platform::SoundDevice* device = nullptr;        // from SoundStartup to SoundShutdown
    platform::SoundBuffer* primaryBuffer = nullptr;
};

// Multiplies every category's volume; the game flow silences sound with it
// while it fast-forwards a skipped cinematic. 1.0 at start.
extern float MasterSoundVolume;

SoundChannelTable& GetSoundChannelTable();

// Lays the categories out from the engine configuration's three channel
// counts (music and voice share the first; without a configuration 2, 4 and
// 24), then allocates and constructs the channels in the pool (null: the pool
// "Global"). A negative count counts as 0. False with a null table when the
// allocation fails (counts and categories stay set) or when the counts add
// up to more than kMaxSoundChannels (one log line; categories left empty).
[[nodiscard]] bool InitSoundChannels(uint32_t finishMargin, cMemPool* pool = nullptr);
// Forgets the table (its memory goes back to its pool) and empties the categories.
void ReleaseSoundChannels();

// True when the sound has a channel and that channel is busy.
bool IsSoundPlaying(const eSound* sound);
