/*
 * Builds small RIFF files in memory, writes them to a temporary folder and checks that the wave
 * reader either opens them at the first sample or refuses them. A table of cases drives one
 * parameterized test through open, read and close; a second test covers path lookup. The accepted
 * files all carry the same 600 sample bytes, so one set of expectations serves them.
 */
#include "engine/audio_input/eWaveReader.h"

#include "tests/kit/TempFolder.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitSound.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::PcmFormat;

// dataSize is compared only when opens is true; refused files leave it 0.
struct WaveCase {
    const char* name;
    std::vector<uint8_t> file;
    bool opens;
    uint32_t dataSize;
};

void PrintTo(const WaveCase& c, std::ostream* out) { *out << c.name; }

const platform::SoundFormat kStereo = PcmFormat(2, 44100, 16);
const std::vector<uint8_t> kSamples = kit::PatternBytes(600, 3);

// The extra size is non-zero so that the 0 expected after opening can only come from the reader.
platform::SoundFormat WithExtra(platform::SoundFormat format) {
    format.extraSize = 22;
    return format;
}

platform::SoundFormat WithTag(platform::SoundFormat format, uint16_t tag) {
    format.formatTag = tag;
    return format;
}

// The 7-byte LIST and 1-byte junk chunks make the reader step over odd sizes both before and after
// the format. The cut-off case claims 5000 data bytes but holds 600, and 600 is the size expected.
const WaveCase kWaves[] = {
    {"SixteenByteFmt", kit::RiffWriter().Fmt(kStereo).Data(kSamples).Bytes(), true, 600},
    {"EighteenByteFmtExtraSizeForcedToZero", kit::RiffWriter().Fmt(WithExtra(kStereo), 18).Data(kSamples).Bytes(), true,
     600},
    {"OddListBeforeFmt",
     kit::RiffWriter().Chunk("LIST", kit::PatternBytes(7)).Fmt(kStereo).Chunk("junk", {1}).Data(kSamples).Bytes(), true,
     600},
    {"DataCutOffByTheFileEnd", kit::RiffWriter().Fmt(kStereo).Data(kSamples, 5000).Bytes(), true, 600},
    {"DataBeforeFmtIsNotFound", kit::RiffWriter().Data(kSamples).Fmt(kStereo).Bytes(), false, 0},
    {"NoDataChunk", kit::RiffWriter().Fmt(kStereo).Chunk("LIST", {1, 2}).Bytes(), false, 0},
    {"TwentyByteFmt", kit::RiffWriter().Fmt(kStereo, 20).Data(kSamples).Bytes(), false, 0},
    {"FourteenByteFmt", kit::RiffWriter().Fmt(kStereo, 14).Data(kSamples).Bytes(), false, 0},
    {"NotPcm", kit::RiffWriter().Fmt(WithTag(kStereo, 3)).Data(kSamples).Bytes(), false, 0},
    {"NotWave", kit::RiffWriter("AVI ").Fmt(kStereo).Data(kSamples).Bytes(), false, 0},
    {"NotRiff", kit::FromHex("52494658 10000000 57415645"), false, 0},
    {"Empty", {}, false, 0},
};

class WaveFiles : public testing::TestWithParam<WaveCase> {
protected:
    kit::TempFolder folder;
};

TEST_P(WaveFiles, OpenAtTheFirstSampleOrFail) {
    const WaveCase& c = GetParam();
    ASSERT_TRUE(kit::WriteBinaryFile(folder / "track.mus", c.file));
    eWaveReader reader;
    ASSERT_EQ(OpenWaveFile(reader, folder / "track.mus"), c.opens);
    if (c.opens) {
        EXPECT_EQ(reader.dataSize, c.dataSize);
        EXPECT_EQ(reader.format.channels, 2);
        EXPECT_EQ(reader.format.samplesPerSecond, 44100u);
        EXPECT_EQ(reader.format.blockAlign, 4);
        EXPECT_EQ(reader.format.bitsPerSample, 16);
        EXPECT_EQ(reader.format.extraSize, 0);
        // Asking for 1000 bytes must yield the 600 present; the buffer is then trimmed to compare
        // the samples alone.
        std::vector<uint8_t> read(1000, 0xEE);
        EXPECT_EQ(ReadWaveFile(reader, read.data(), 1000), 600u);
        read.resize(600);
        EXPECT_TRUE(kit::SameBytes(kSamples, read));
        EXPECT_EQ(ReadWaveFile(reader, read.data(), 10), 0u);
    }
    // Reached after a refused open too, so closing must cope with a reader that holds no file.
    CloseWaveFile(reader);
    EXPECT_FALSE(reader.file.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(eWaveReader, WaveFiles, testing::ValuesIn(kWaves), kit::CaseName());

TEST(eWaveReader, FindsTheFileInAnyCaseUnderALongFolder) {
    kit::TempFolder folder;
    // The two folder names add 271 characters, more than the classic 260-character Windows path
    // limit.
    const std::string deep = folder / (std::string(120, 'a') + "/" + std::string(150, 'B'));
    // WriteFile takes a path relative to the folder, so the prefix and its separator are cut off.
    // The empty file is then overwritten through its full path.
    ASSERT_TRUE(folder.WriteFile(deep.substr(folder.Path().size() + 1) + "/Sounds/Track.MUS", ""));
    ASSERT_TRUE(kit::WriteBinaryFile(deep + "/Sounds/Track.MUS", kit::RiffWriter().Fmt(kStereo).Data(kSamples).Bytes()));
    eWaveReader reader;
    EXPECT_TRUE(OpenWaveFile(reader, deep + "/sounds/track.mus"));
    EXPECT_EQ(reader.dataSize, 600u);
    CloseWaveFile(reader);
    EXPECT_FALSE(OpenWaveFile(reader, deep + "/sounds/other.mus"));
    EXPECT_FALSE(OpenWaveFile(reader, ""));
    CloseWaveFile(reader);
}

}  // namespace
