#pragma once
// Sound fixtures: sound data bytes from eSoundData::Write with a wave chunk
// spliced in (also the malformed ones), RIFF/WAVE files for music tracks,
// a voice sound data, and a sound system on the memory mixer behind the
// recording device. The demo data writer may use the writers too.
#include "cCore/cMemPool.h"
#include "engine/audio_input/eSound.h"
#include "engine/audio_input/eSoundChannel.h"
#include "engine/audio_input/eSoundData.h"
#include "platform/audio/SoundDevice.h"
#include "platform/audio/SoundMixer.h"
#include "tests/kit/RecordingSoundDevice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>


namespace kit {

// The wave chunk of a sound data file.
struct WaveSpec {
    platform::SoundFormat format;
    std::vector<uint8_t> samples;
    int64_t statedSize = -1;  // the byte size written; -1: the samples' size
    uint8_t present = 1;
    uint32_t version = 1;
};

// The object's own chunks, with the wave chunk inside its innermost chunk
// before that chunk's end marker (as data files carry it).
std::vector<uint8_t> SoundDataBytes(const eSoundData& data, const WaveSpec* wave = nullptr);

// Samples of a pattern that tells positions apart: byte i is (i * 7 + salt) & 0xFF.
std::vector<uint8_t> PatternBytes(size_t count, uint8_t salt = 0);

// A RIFF file of form "WAVE" (or another form) made of chunks in the order given.
class RiffWriter {
public:
    explicit RiffWriter(const char* form = "WAVE") : form(form) {}
    // A "fmt " chunk of size bytes: the 18-byte record, cut off or padded with zeros.
    RiffWriter& Fmt(const platform::SoundFormat& format, uint32_t size = 16);
    RiffWriter& Chunk(const char* id, const std::vector<uint8_t>& data);
    // A "data" chunk whose stated size may claim more than it holds (a cut-off file).
    RiffWriter& Data(const std::vector<uint8_t>& samples, int64_t statedSize = -1);
    std::vector<uint8_t> Bytes() const;

private:
    std::string form;
    std::vector<uint8_t> body;
};

// "Sounds/%08X%08X.mus" of an id.
std::string MusicFileName(const cGUID& id);
bool WriteBinaryFile(const std::string& path, const std::vector<uint8_t>& bytes);

// A sound data that reports itself as voice, of the voice-over type (354).
class VoiceSoundData final : public eSoundData {
public:
    explicit VoiceSoundData(cBase* owner = nullptr) : eSoundData(owner) {}
    BRZ_DECLARE_CLASS(VoiceSoundData);
    bool IsVoice() const override { return true; }
    void CopyFrom(const cBase* other) override;
};

// A sound system on the memory mixer, seen through the recording device:
// SoundStartup on construction, SoundShutdown on destruction.
class SoundRig {
public:
    SoundRig();
    ~SoundRig();
    SoundRig(const SoundRig&) = delete;
    SoundRig& operator=(const SoundRig&) = delete;

    bool IsStarted() const { return started; }
    // Mixes frames of output; the samples (2 per frame).
    std::vector<int16_t> Mix(uint32_t frames);

    cStaticMemPool pool{"SoundRig", 16 * 1024, 0};  // the channel table's
    platform::MixerSoundDevice* const mixer;
    RecordingSoundDevice* const recording;

private:
    bool started = false;
};

// A sound data with samples of its length (none when streamed): ticks at
// rate 1.0, the format of its wave and its settings.
struct SoundSpec {
    int32_t length = 600;
    uint16_t bits = 16;
    uint16_t channels = 1;
    uint32_t rate = 22050;
    bool looping = false;
    bool streamed = false;
    float minDistance = 2.5f;
    float maxDistance = 10.0f;
    uint8_t instanceLimit = 0;
};

// Read from its stored form, so the wave buffer is made by the sound device
// in use; registered under a fresh id, marked loaded.
void ReadSound(eSoundDataMap& data, const SoundSpec& spec);
std::unique_ptr<eSoundDataMap> LoadSound(const SoundSpec& spec);

// Tests of the sound system on a started rig.
class SoundFixture : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(rig.IsStarted()); }

    SoundRig rig;
    eSoundList list;
    std::vector<std::unique_ptr<eSoundDataMap>> sounds;

    eSoundData* MakeSound(const SoundSpec& spec);
    // Prepared at rate 1.0, placed, linked into the list and active.
    void AddSound(eSound& sound, eSoundData* data, const cVector3& position);
    eSoundChannel& Channel(int32_t index);
    // An update without listeners or sound list.
    void Update(int32_t dtTicks);
    // The number of the buffer the last duplicate made.
    uint32_t DuplicateNumber();
};

}  // namespace kit
