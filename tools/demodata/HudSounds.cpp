/*
 * Synthesizes a noise burst and an eight-note tune as 16-bit mono samples, then lists and writes
 * them as the arena's sounds. The burst's samples travel inside its own sound data file. The
 * tune's sound data holds settings only, and its samples go to a separate track file. Both
 * generators start from fixed seeds, so repeated runs give the same samples. The hit must be
 * listed before a statement that plays it can be appended, because that statement refers to it by
 * handle.
 */
#include "tools/demodata/HudSounds.h"

#include "cCore/cChunkWriter.h"
#include "engine/audio_input/eSoundData.h"
#include "game/data/gcDoPlay2dSound.h"
#include "game/flow/gcMap.h"
#include "game/script/gcStatementList.h"
#include "platform/audio/SoundDevice.h"
#include "tools/demodata/DemoWriters.h"

#include <cmath>
#include <cstdio>

namespace demodata {

namespace {

// A small generator of its own, so the set's other seeded values stay as they are.
struct Noise {
    uint32_t state;
    // -1 to 1.
    float Next() {
        // The multiplication wraps modulo 2^32, which unsigned arithmetic defines.
        state = state * 1664525u + 1013904223u;
        // Dropping the low 8 bits, the least random of such a generator, leaves 0 to 2^24 - 1,
        // which a float holds exactly once centred. The result reaches -1 but stays just below 1.
        return float(int32_t(state >> 8) - (1 << 23)) / float(1 << 23);
    }
};

// Low byte first whatever the host's byte order: -2 becomes FE FF.
std::vector<uint8_t> SampleBytes(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> bytes;
    bytes.reserve(samples.size() * 2);
    for (int16_t s : samples) {
        bytes.push_back(uint8_t(uint16_t(s)));
        bytes.push_back(uint8_t(uint16_t(s) >> 8));
    }
    return bytes;
}

// Ticks are 1/600 second.
int32_t SampleCount(int32_t ticks, uint32_t rate) { return int32_t(int64_t(ticks) * rate / 600); }

void Put32(std::vector<uint8_t>& bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(value >> (8 * i)));
}

// A sound data map's file: the class chunk around the sound data's chunk,
// which carries the wave chunk (its format and samples) after its fields
// when there are samples; a streamed sound has none.
bool SaveSoundFile(eSoundDataMap& sound, const std::vector<int16_t>& samples) {
    // Chunks nest, so they end in reverse order: wave, sound data, class.
    return SaveObjectFile(sound, [&](cObjectStream& stream) {
        cChunkWriter outer;
        outer.Begin(stream, eSoundDataMap::kVersion);
        cChunkWriter chunk;
        chunk.Begin(stream, eSoundData::kVersion);
        sound.cObject::Write(stream);
        chunk.WriteInt32(sound.length);
        chunk.WriteUInt32(sound.bitsPerFrame);
        chunk.WriteUInt32(sound.sampleRate);
        chunk.WriteFloat(sound.volume);
        chunk.WriteBool(sound.looping);
        chunk.WriteUInt8(sound.reservedFlag);
        chunk.WriteBool(sound.streamed);
        chunk.WriteFloat(sound.maxDistance);
        chunk.WriteFloat(sound.minDistance);
        chunk.WriteUInt8(sound.instanceLimit);
        if (!samples.empty()) {
            cChunkWriter wave;
            wave.Begin(stream, eSoundData::kWaveVersion);
            wave.WriteUInt8(1);
            uint8_t format[platform::kSoundFormatBytes];
            platform::WriteSoundFormat(platform::PcmFormat(1, sound.sampleRate, 16), format);
            wave.WriteBytes(sizeof format, format);
            const std::vector<uint8_t> bytes = SampleBytes(samples);
            wave.WriteUInt32(uint32_t(bytes.size()));
            wave.WriteBytes(bytes.size(), bytes.data());
            wave.End();
        }
        chunk.End();
        outer.End();
    });
}

// Length stays in ticks here, not samples. Null when the map gives no object for the slot.
eSoundDataMap* NewSound(gcMap& map, Slot slot, const char* name, uint32_t rate, int32_t ticks) {
    auto* sound = ListedObject<eSoundDataMap>(map, slot, name);
    if (sound == nullptr) return nullptr;
    sound->bitsPerFrame = 16;
    sound->sampleRate = rate;
    sound->length = ticks;
    return sound;
}

}  // namespace

std::vector<int16_t> HitSamples() {
    // A noise burst fading out linearly over the sound.
    const int32_t count = SampleCount(kHitTicks, kHitRate);
    Noise noise{0xD3A0u};
    std::vector<int16_t> samples(size_t(count), 0);
    for (int32_t i = 0; i < count; ++i) {
        // Over the 4410 samples the level falls from 24000 through 12000 at sample 2205 to about
        // 5, within int16_t's range throughout.
        const float level = 24000.0f * float(count - i) / float(count);
        samples[size_t(i)] = int16_t(std::lround(noise.Next() * level));
    }
    return samples;
}

std::vector<uint8_t> MusicTrackBytes() {
    // Eight notes of a seeded walk over a pentatonic scale, each a decaying
    // sine, looping seamlessly (each note ends at silence).
    constexpr uint32_t kRate = 44100;
    constexpr double kScale[5] = {220.0, 246.94, 277.18, 329.63, 369.99};
    constexpr int32_t kNotes = 8;
    const int32_t count = SampleCount(kMusicTicks, kRate), perNote = count / kNotes;
    Noise noise{0x3E5Cu};
    std::vector<int16_t> samples(size_t(count), 0);
    int32_t step = 0;
    for (int32_t n = 0; n < kNotes; ++n) {
        // The draw adds 0 to 2 to the fixed 1, so the walk moves 1 to 3 places and wraps: 4 plus 3
        // gives 2. It can't move 0 or 5, so no note repeats its predecessor.
        step = (step + 1 + int32_t((noise.Next() + 1.0f) * 1.5f)) % 5;
        const double frequency = kScale[step];
        for (int32_t i = 0; i < perNote; ++i) {
            // Time restarts with each note, so its sine begins at 0. At the last of 22050 samples
            // the fade leaves an amplitude of about 0.4, which rounds to 0, so notes join without
            // a click.
            const double t = double(i) / kRate, fade = 1.0 - double(i) / perNote;
            samples[size_t(n * perNote + i)] =
                int16_t(std::lround(9000.0 * fade * std::sin(2.0 * 3.141592653589793 * frequency * t)));
        }
    }
    const std::vector<uint8_t> data = SampleBytes(samples);
    std::vector<uint8_t> bytes;
    auto id = [&](const char* four) { bytes.insert(bytes.end(), four, four + 4); };
    id("RIFF");
    // Counts everything after this field: "WAVE", the format chunk's header and 16 bytes, the data
    // header and the samples. For 176400 samples that is 36 + 352800 = 352836.
    Put32(bytes, uint32_t(4 + 8 + 16 + 8 + data.size()));
    id("WAVE");
    id("fmt ");
    Put32(bytes, 16);
    uint8_t format[platform::kSoundFormatBytes];
    platform::WriteSoundFormat(platform::PcmFormat(1, kRate, 16), format);
    // Only the first 16 bytes are taken, matching the size written above.
    bytes.insert(bytes.end(), format, format + 16);
    id("data");
    Put32(bytes, uint32_t(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

bool WriteHudSounds(gcMap& map, const char* root, std::string* error) {
    eSoundDataMap* hit = NewSound(map, kHitSound, "demo_hit", kHitRate, kHitTicks);
    eSoundDataMap* music = NewSound(map, kMusic, kMusicName, 44100, kMusicTicks);
    if (hit == nullptr || music == nullptr) {
        *error = "the arena has no room for its sounds";
        return false;
    }
    // Set before saving, since SaveSoundFile writes these fields as they stand.
    music->streamed = true;
    music->looping = true;
    music->volume = 0.5f;
    char track[48];
    std::snprintf(track, sizeof track, "/Sounds/%08X%08X.mus", kIdWord, uint32_t(kMusic));
    // Stops at the first failure, leaving files already written in place.
    if (!SaveSoundFile(*hit, HitSamples()) || !SaveSoundFile(*music, {}) ||
        !WriteLooseFile(root + std::string(track), MusicTrackBytes())) {
        *error = "writing the arena's sounds failed";
        return false;
    }
    return true;
}

bool AppendHitSound(gcStatementList& list, gcMap& arena) {
    eSoundDataMap* hit = ListedMember<eSoundDataMap>(arena, kHitSound);
    // Returns before anything is allocated, so the list is unchanged on failure.
    if (hit == nullptr) return false;
    auto* play = new gcDoPlay2dSound(list.owner);
    play->sound.selector.object = hit->GetHandle();
    list.Append(play);
    return true;
}

}  // namespace demodata
