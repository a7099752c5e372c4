/*
 * Checks reading, writing and copying of sound data, the paths and durations worked out from it,
 * and the wave chunk that becomes a mixer buffer. Most tests fill a record with known values, have
 * the kit write it to bytes, sometimes change those bytes, and read them back through a memory
 * stream. The stream position is checked along with the fields, because a refused chunk must still
 * be passed over for the reader to go on with what follows. The wave tests run on a recording
 * device and compare buffer contents and logged calls.
 */
#include "engine/audio_input/eSoundData.h"

#include "cCore/cMemoryStream.h"
#include "cCore/cTypeTable.h"
#include "engine/audio_input/eSoundLog.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitSound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

namespace {

using platform::PcmFormat;

// Reads a little-endian value one byte at a time, so the offset need not be aligned. There is no
// bounds check: at + 3 must lie inside the vector.
uint32_t Get32(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// OldChunk and the version test repeat these values by hand, as numbers or as float bits (0.75 is
// 0x3F400000), so a change here has to be made there too.
void Fill(eSoundData& data) {
    data.name.SetText("hit01");
    data.length = 1234;
    data.bitsPerFrame = 16;
    data.sampleRate = 22050;
    data.volume = 0.75f;
    data.looping = true;
    data.reservedFlag = 1;
    data.streamed = false;
    data.maxDistance = 40.0f;
    data.minDistance = 3.0f;
    data.instanceLimit = 3;
}

struct LogLines {
    std::vector<std::string> lines;
    LogLines() {
        // The sink holds this object's address, so a LogLines must not be copied or moved while it
        // is installed. The destructor takes the sink out again before the vector goes.
        SetSoundLogSink([this](const std::string& line) { lines.push_back(line); });
    }
    ~LogLines() { SetSoundLogSink({}); }
};

// A sound data chunk of an older version: the object part of a written one,
// then the fields that version stores.
std::vector<uint8_t> OldChunk(uint32_t version) {
    kit::VoiceSoundData source;
    Fill(source);
    const std::vector<uint8_t> written = kit::SoundDataBytes(source);
    // Offset 12 is where the object chunk starts, just after the outer header. The second word of
    // its own header, at 16, gives the position of the end marker, and 4 more bytes take in the
    // marker itself.
    const uint32_t objectEnd = Get32(written, 12 + 4) + 4;  // after the object chunk's end marker
    kit::Bytes bytes;
    bytes.Open(version).Append(std::vector<uint8_t>(written.begin() + 12, written.begin() + objectEnd));
    bytes.U32(1234).U32(16).U32(22050).U32(0x3F400000).U8(1);
    // The later fields sit in the middle of the record, not at its end: reservedFlag comes between
    // looping and streamed. A reader that misjudges the version misreads every field after this
    // point.
    if (version >= 5) bytes.U8(1);
    bytes.U8(0).U32(0x42200000);  // streamed, maximum distance 40
    if (version >= 4) bytes.U32(0x40400000);
    if (version >= 3) bytes.U8(3);
    bytes.Close();
    return bytes.Get();
}

struct VersionCase {
    const char* name;
    uint32_t version;
    bool readable;
    float minDistance;
    uint8_t reservedFlag;
    uint8_t instanceLimit;
};

// What a version does not store gets a default: minimum distance 10 before version 4, no instance
// limit before 3, reserved flag 0 before 5. The zeros of versions 1 and 6 are not compared, since
// the test returns early for them.
const VersionCase kVersions[] = {
    {"Version5", 5, true, 3.0f, 1, 3}, {"Version4", 4, true, 3.0f, 0, 3}, {"Version3", 3, true, 10.0f, 0, 3},
    {"Version2", 2, true, 10.0f, 0, 0}, {"Version1", 1, false, 0, 0, 0},     {"Version6", 6, false, 0, 0, 0},
};

void PrintTo(const VersionCase& c, std::ostream* out) { *out << c.name; }

class SoundDataVersions : public testing::TestWithParam<VersionCase> {};

TEST_P(SoundDataVersions, ReadOrSkipToTheChunksEnd) {
    const VersionCase& c = GetParam();
    std::vector<uint8_t> bytes = OldChunk(c.version);
    bytes.push_back(0xAB);  // whatever follows the chunk
    cMemoryStream stream(bytes);
    kit::VoiceSoundData data;
    // Values that neither the file nor the defaults contain, so the checks show that Read sets
    // missing fields and does not leave them as they were.
    data.minDistance = 99.0f;
    data.instanceLimit = 9;
    data.reservedFlag = 7;
    LogLines log;
    EXPECT_EQ(data.Read(stream, nullptr), c.readable);
    // Holds for refused versions too: the reader stops right before the extra byte.
    EXPECT_EQ(stream.GetPosition(), bytes.size() - 1);
    if (!c.readable) {
        EXPECT_EQ(log.lines.size(), 1u);
        return;
    }
    EXPECT_STREQ(data.name.text, "hit01");
    EXPECT_EQ(data.length, 1234);
    EXPECT_EQ(data.bitsPerFrame, 16u);
    EXPECT_EQ(data.sampleRate, 22050u);
    EXPECT_EQ(data.volume, 0.75f);
    EXPECT_TRUE(data.looping);
    EXPECT_FALSE(data.streamed);
    EXPECT_EQ(data.maxDistance, 40.0f);
    EXPECT_EQ(data.minDistance, c.minDistance);
    EXPECT_EQ(data.reservedFlag, c.reservedFlag);
    EXPECT_EQ(data.instanceLimit, c.instanceLimit);
    EXPECT_EQ(data.wave, nullptr);
}

INSTANTIATE_TEST_SUITE_P(eSoundData, SoundDataVersions, testing::ValuesIn(kVersions), kit::CaseName());

// The base type has no factory, so a record cannot be made from it directly; the map type derived
// from it can be made.
TEST(eSoundData, TypeRecords) {
    const cType* data = eSoundData::GetStaticType();
    const cType* map = eSoundDataMap::GetStaticType();
    EXPECT_EQ(data->id, TypeId::eSoundData);
    EXPECT_EQ(data->parent, cObject::GetStaticType());
    EXPECT_EQ(data->factory, nullptr);
    EXPECT_STREQ(data->folder, "Sounds");
    EXPECT_STREQ(data->extension, "snd");
    EXPECT_EQ(map->id, TypeId::eSoundDataMap);
    EXPECT_EQ(map->parent, data);
    ASSERT_NE(map->factory, nullptr);
    cBase* made = map->factory(nullptr, nullptr);
    EXPECT_EQ(made->GetType(), map);
    EXPECT_FALSE(static_cast<eSoundData*>(made)->IsVoice());
    // What the factory returns belongs to the caller.
    delete made;
}

TEST(eSoundDataMap, RoundTripsByteForByte) {
    eSoundDataMap source;
    Fill(source);
    const std::vector<uint8_t> written = kit::SoundDataBytes(source);
    // A chunk's version is 8 bytes into its header. The inner chunk starts at 12, which puts its
    // version at 20.
    EXPECT_EQ(Get32(written, 8), 2u);   // the map's own chunk
    EXPECT_EQ(Get32(written, 20), 5u);  // the sound data chunk inside it
    cMemoryStream stream(written);
    eSoundDataMap read;
    ASSERT_TRUE(read.Read(stream, nullptr));
    EXPECT_EQ(stream.GetPosition(), written.size());
    // Comparing bytes also catches a field that is written but not read back, even if no check
    // names it.
    EXPECT_TRUE(kit::SameBytes(written, kit::SoundDataBytes(read)));
}

TEST(eSoundDataMap, ReadsOnlyItsOwnVersion) {
    eSoundDataMap source;
    Fill(source);
    std::vector<uint8_t> written = kit::SoundDataBytes(source);
    // The low byte of the little-endian version word, so the version goes from 2 to 3 and nothing
    // else changes.
    written[8] = 3;
    cMemoryStream stream(written);
    eSoundDataMap read;
    LogLines log;
    EXPECT_FALSE(read.Read(stream, nullptr));
    EXPECT_EQ(stream.GetPosition(), written.size());
}

TEST(eSoundData, FilePathByLanguageAndPlatform) {
    eSoundDataMap data;
    char path[256];
    data.GetFilePath(0, path);
    EXPECT_STREQ(path, "");  // no name
    Fill(data);
    data.GetFilePath(0, path);
    EXPECT_STREQ(path, "WAVs/hit01.wav");
    // With both flags set, the language folder comes before the platform folder.
    data.flags |= cObject::kMediaByLanguage | cObject::kPlatformFile;
    data.GetFilePath(0, path);
    EXPECT_STREQ(path, "WAVs/eng/pcr/hit01.wav");
    data.flags = cObject::kLocalised;  // the object file's own flag does not choose the wave's folder
    data.GetFilePath(0, path);
    EXPECT_STREQ(path, "WAVs/hit01.wav");
}

// The duration is length / rate, so 600 ticks at rate 2 last 300. Rates that are zero, negative,
// infinite or not a number give 0; dividing by them could yield a value whose conversion to an
// integer is undefined in C++.
TEST(eSoundData, DurationFollowsTheRate) {
    eSoundDataMap data;
    data.length = 600;
    EXPECT_EQ(data.GetDurationTicks(1.0f), 600);
    EXPECT_EQ(data.GetDurationTicks(2.0f), 300);
    EXPECT_EQ(data.GetDurationTicks(0.5f), 1200);
    for (float rate : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity()}) {
        EXPECT_EQ(data.GetDurationTicks(rate), 0) << rate;
    }
}

// ---- The wave chunk, on the memory mixer ----

class SoundWaves : public testing::Test {
protected:
    // As a member it outlives the sounds that tests hold in local variables, so their buffers are
    // released while the device is still there.
    kit::SoundRig rig;

    // Reads a map with the wave chunk; the stream must end right after it.
    std::unique_ptr<eSoundDataMap> Load(const kit::WaveSpec& wave, bool streamed = false, bool* outRead = nullptr) {
        eSoundDataMap source;
        Fill(source);
        source.streamed = streamed;
        std::vector<uint8_t> bytes = kit::SoundDataBytes(source, &wave);
        cMemoryStream stream(bytes);
        auto data = std::make_unique<eSoundDataMap>();
        const bool read = data->Read(stream, nullptr);
        if (outRead != nullptr) *outRead = read;
        // Checked on every call, so damaged, absent and streamed waves also have to leave the
        // stream at the end.
        EXPECT_EQ(stream.GetPosition(), bytes.size());
        return data;
    }

    // Locks the whole buffer from its start, so one region is enough and the second may be null.
    // The bytes are copied out because the region may not be used after Unlock.
    static std::vector<uint8_t> BufferBytes(platform::SoundBuffer* buffer) {
        void* region = nullptr;
        uint32_t bytes = 0;
        EXPECT_EQ(buffer->Lock(0, 0, &region, &bytes, nullptr, nullptr, platform::kSoundLockEntireBuffer),
                  platform::SoundResult::Ok);
        std::vector<uint8_t> copy(static_cast<uint8_t*>(region), static_cast<uint8_t*>(region) + bytes);
        buffer->Unlock(region, bytes, nullptr, 0);
        return copy;
    }
};

TEST_F(SoundWaves, FillABufferWithTheExactBytes) {
    ASSERT_TRUE(rig.IsStarted());
    for (const platform::SoundFormat& format : {PcmFormat(1, 11025, 8), PcmFormat(2, 44100, 16)}) {
        kit::WaveSpec wave{format, kit::PatternBytes(format.blockAlign * 301u, 5)};
        bool read = false;
        std::unique_ptr<eSoundDataMap> data = Load(wave, false, &read);
        EXPECT_TRUE(read);
        ASSERT_NE(data->wave, nullptr);
        ASSERT_NE(data->wave->buffer, nullptr);
        EXPECT_EQ(data->wave->format, format);
        EXPECT_EQ(data->wave->byteSize, wave.samples.size());
        EXPECT_EQ(data->wave->reserved, nullptr);
        EXPECT_TRUE(kit::SameBytes(wave.samples, BufferBytes(data->wave->buffer)));
    }
    // 301 frames of 4 bytes are 1204. The number #5 counts the buffers made before it, so another
    // buffer created earlier in the rig or in the loop changes this line.
    EXPECT_EQ(rig.recording->Lines("CreateSoundBuffer").back(),
              "CreateSoundBuffer(Frequency|Pan|Volume|Defer, 1204, PCM 2x16 44100) = Ok -> #5");
}

platform::SoundFormat WithTag(platform::SoundFormat format, uint16_t tag) {
    format.formatTag = tag;
    return format;
}

// Changes one field of a valid format, so the case fails for that field alone.
platform::SoundFormat WithBlockAlign(platform::SoundFormat format, uint16_t blockAlign) {
    format.blockAlign = blockAlign;
    return format;
}

struct DamagedWave {
    const char* name;
    kit::WaveSpec wave;
};

void PrintTo(const DamagedWave& c, std::ostream* out) { *out << c.name; }

// A 16-bit stereo frame has 4 bytes, so a block alignment of 2 contradicts its own format. Where a
// third value is given, it is the size the chunk claims, while 64 bytes of samples really follow.
// The largest claim would wrap if it were added to a position in 32 bits.
const DamagedWave kDamagedWaves[] = {
    {"NotPcm", {WithTag(PcmFormat(1, 22050, 16), 3), kit::PatternBytes(64)}},
    {"BlockAlignMismatch", {WithBlockAlign(PcmFormat(2, 22050, 16), 2), kit::PatternBytes(64)}},
    {"NoBytes", {PcmFormat(1, 22050, 16), kit::PatternBytes(64), 0}},
    {"SizePastTheChunk", {PcmFormat(1, 22050, 16), kit::PatternBytes(64), 1000}},
    {"SizeOfFourGigabytes", {PcmFormat(1, 22050, 16), kit::PatternBytes(64), 0xFFFFFFFF}},
};

class DamagedWaves : public SoundWaves, public testing::WithParamInterface<DamagedWave> {};

// A bad wave does not fail the record: Read returns true, the format record stays without a
// buffer, and one line is logged. No buffer may even be requested, so the size has to be checked
// before the device is asked.
TEST_P(DamagedWaves, KeepTheRecordWithoutABufferAndReadOn) {
    LogLines log;
    bool read = false;
    std::unique_ptr<eSoundDataMap> data = Load(GetParam().wave, false, &read);
    EXPECT_TRUE(read);
    ASSERT_NE(data->wave, nullptr);
    EXPECT_EQ(data->wave->buffer, nullptr);
    EXPECT_EQ(log.lines.size(), 1u);
    EXPECT_TRUE(rig.recording->Lines("CreateSoundBuffer(Frequency").empty());
}

INSTANTIATE_TEST_SUITE_P(eSoundData, DamagedWaves, testing::ValuesIn(kDamagedWaves), kit::CaseName());

TEST_F(SoundWaves, NoSamplesForStreamedOrAbsentOrUnknownWaves) {
    const kit::WaveSpec samples{PcmFormat(1, 22050, 16), kit::PatternBytes(64)};
    EXPECT_EQ(Load(samples, true)->wave, nullptr);  // music streams from its file
    kit::WaveSpec absent = samples;
    absent.present = 0;
    EXPECT_EQ(Load(absent)->wave, nullptr);
    kit::WaveSpec unknown = samples;
    unknown.version = 2;
    // Installed only now, so the single expected line belongs to the unknown version.
    LogLines log;
    EXPECT_EQ(Load(unknown)->wave, nullptr);
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST_F(SoundWaves, CopiesShareTheWaveAndTheLastOneReleasesIt) {
    const kit::WaveSpec wave{PcmFormat(1, 22050, 16), kit::PatternBytes(64)};
    std::unique_ptr<eSoundDataMap> original = Load(wave);
    ASSERT_NE(original->wave, nullptr);
    eSoundWave* shared = original->wave;
    auto copy = std::make_unique<eSoundDataMap>();
    copy->CopyFrom(original.get());
    EXPECT_EQ(copy->wave, shared);
    EXPECT_EQ(shared->owners, 2u);
    EXPECT_EQ(copy->maxDistance, 40.0f);
    EXPECT_EQ(copy->instanceLimit, 3);
    EXPECT_EQ(copy->reservedFlag, 1);
    // A copy that released its own wave without taking it again would lower the count here.
    copy->CopyFrom(copy.get());  // itself: nothing changes
    EXPECT_EQ(shared->owners, 2u);
    original.reset();
    EXPECT_EQ(copy->wave->owners, 1u);
    EXPECT_TRUE(kit::SameBytes(wave.samples, BufferBytes(copy->wave->buffer)));
    // Fetched while the buffer exists; after the reset the number is the only way to find its
    // lines in the recording.
    const uint32_t number = copy->wave->buffer->GetCreationNumber();
    copy.reset();
    const std::vector<std::string> lines = rig.recording->BufferLines(number);
    EXPECT_EQ(lines.back(), "Release() = 0");
}

}  // namespace
