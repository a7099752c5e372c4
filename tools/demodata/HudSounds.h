#pragma once
// The arena's sounds: a short hit (a seeded noise burst, its samples inside
// its sound data file) and a looping music track streamed from its own
// RIFF/WAVE file beside the program, which WriteHud starts with the arena.
#include "tools/demodata/DemoData.h"

#include <cstdint>
#include <string>
#include <vector>

class gcMap;
class gcStatementList;

namespace demodata {

inline constexpr Slot kHitSound = Slot(kHudSlots + 12);
inline constexpr Slot kMusic = Slot(kHudSlots + 13);
// The hit at 22050 Hz, the music at 44100 Hz (as tracks are
// streamed), both 16-bit mono, and their lengths.
inline constexpr uint32_t kHitRate = 22050;
inline constexpr int32_t kHitTicks = 120;
inline constexpr int32_t kMusicTicks = 2400;
inline constexpr const char* kMusicName = "demo_music";

// Both sounds listed in the arena and written under root, the track as
// "Sounds/<id>.mus".
[[nodiscard]] bool WriteHudSounds(gcMap& arena, const char* root, std::string* error);
// Appends to list the statement that plays the hit sound; false when the
// arena holds no hit sound (WriteHud first).
bool AppendHitSound(gcStatementList& list, gcMap& arena);

// The music track's RIFF/WAVE bytes and the hit's samples, as written.
std::vector<uint8_t> MusicTrackBytes();
std::vector<int16_t> HitSamples();

}  // namespace demodata
