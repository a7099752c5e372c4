/*
 * Builds stored settings chunks by hand for different versions and checks what gcGameSettings
 * makes of them. Settings() writes a chunk from a StoredSettings description and puts a marker
 * word after it; the tests read those bytes and check that the stream stops just before the
 * marker, whether the read succeeds or is refused. A refusal must also leave no blocks behind and
 * report exactly one line. The fixture collects data log lines through a global sink, which it has
 * to remove again after each test.
 */
#include "game/data/gcGameSettings.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cMemoryStream.h"
#include "game/data/gcConfig.h"
#include "game/data/gcDataLog.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitClasses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class GameSettings : public testing::Test {
protected:
    void SetUp() override {
        kit::RegisterKitClasses();
        SetDataLogSink([this](const std::string& line) { lines.push_back(line); });
    }
    // The sink's lambda points into this fixture, so it must not stay installed once the fixture
    // is destroyed.
    void TearDown() override { SetDataLogSink(nullptr); }

    gcConfig config;  // the block size: fields 26 and 27
    std::vector<std::string> lines;
};

// The fields of a stored settings chunk of the given version, field by field.
struct StoredSettings {
    // The defaults describe a chunk that reads successfully; a test changes just the field it is
    // about. Several tests fill the struct by position, so reordering the fields would silently
    // change their meaning.
    int32_t profiles = 2;
    int32_t saveSlots = 3;
    int32_t blocks = 2;
    uint32_t headerValues = 2;
    uint32_t setClass = 0xFFFFFFFF;  // one element of the first set array: none, or a class
};

// Writes the fields in stored order. The version conditions follow that order, which is why the
// two arrays added in version 7 stand on either side of the pair from version 5 and cannot be
// merged into one block.
std::vector<uint8_t> Settings(uint32_t version, const StoredSettings& stored) {
    cMemoryStream stream;
    cChunkWriter chunk;
    chunk.Begin(stream, version);
    chunk.WriteInt32(stored.profiles);
    chunk.WriteInt32(stored.saveSlots);
    if (version >= 8) chunk.WriteInt32(stored.blocks);
    chunk.WriteUInt32(1);  // group A float sets: one element
    chunk.WriteUInt32(stored.setClass);
    if (stored.setClass != 0xFFFFFFFF) {
        // A present set is stored as a chunk nested in the same stream, here an empty one. A
        // reader that does not know the class can use its extent to step over it.
        cChunkWriter set;
        set.Begin(stream, 1);
        set.End();
    }
    chunk.WriteUInt32(0);  // group A text sets
    if (version >= 7) chunk.WriteUInt32(0);
    if (version >= 5) {
        chunk.WriteUInt32(0);
        chunk.WriteUInt32(0);
    }
    if (version >= 7) chunk.WriteUInt32(0);
    // The count is followed by that many pairs of words; the second word of a pair comes back as
    // the key. Numbering from 0x100 tells the pairs apart.
    chunk.WriteUInt32(stored.headerValues);
    for (uint32_t i = 0; i < stored.headerValues; ++i) {
        chunk.WriteUInt32(0xFFFFFFFF);
        chunk.WriteUInt32(0x100 + i);
    }
    if (version >= 6) {
        for (uint32_t key : {0x201u, 0x202u}) {
            chunk.WriteUInt32(0xFFFFFFFF);
            chunk.WriteUInt32(key);
        }
    }
    if (version >= 9) {
        chunk.WriteUInt32(0xFFFFFFFF);
        chunk.WriteUInt32(0xFFFFFFFF);
    }
    chunk.End();
    // Written after End, so it lies outside the chunk. It takes four bytes, hence the size() - 4
    // in the position checks.
    chunk.WriteUInt32(0xCAFEF00D);  // what follows the chunk
    return stream.Bytes();
}

TEST_F(GameSettings, EachVersionReadsWhatItHoldsAndEndsAfterItsChunk) {
    for (uint32_t version = 4; version <= 9; ++version) {
        const std::vector<uint8_t> bytes = Settings(version, {});
        gcGameSettings settings;
        cMemoryStream stream(bytes);
        ASSERT_TRUE(settings.Read(stream, nullptr)) << version;
        EXPECT_EQ(stream.GetPosition(), bytes.size() - 4) << version;
        EXPECT_EQ(settings.profiles.GetCount(), 2) << version;
        EXPECT_EQ(settings.saveSlots.GetCount(), 3) << version;
        // Versions before 8 store no block count and get a single block.
        EXPECT_EQ(settings.blocks.GetCount(), version >= 8 ? 2 : 1) << version;
        EXPECT_EQ(settings.blockFlags.GetCount(), settings.blocks.GetCount()) << version;
        EXPECT_EQ(settings.GetFlagCount(), 16384 + 98304) << version;
        EXPECT_EQ(settings.profileSlots.GetCount(), 3) << version;
        EXPECT_EQ(settings.headerValues[1].key, 0x101u) << version;
        EXPECT_EQ(settings.description.key, version >= 6 ? 0x201u : 0u) << version;
        for (int32_t i = 0; i < 2; ++i) {
            const gcProfile* profile = settings.GetProfile(i);
            ASSERT_NE(profile, nullptr) << version;
            // The chunk holds no profile names. Reading creates them from the position counted
            // from one, so index 0 becomes Profile1.
            EXPECT_STREQ(profile->name.text, i == 0 ? "Profile1" : "Profile2");
            EXPECT_EQ(std::u16string(profile->displayNames[1]), i == 0 ? u"Profile1" : u"Profile2");
            EXPECT_EQ(profile->checksum, 0u);
        }
        EXPECT_EQ(settings.GetCurrentProfile(), settings.GetProfile(0));
        // ProfileCount is a global that reading the settings also brings up to date.
        EXPECT_EQ(ProfileCount, 2);
    }
}

TEST_F(GameSettings, WriteThenReadIsByteStable) {
    gcGameSettings settings;
    cMemoryStream stream(Settings(9, {}));
    ASSERT_TRUE(settings.Read(stream, nullptr));
    cMemoryStream written;
    settings.Write(written);
    gcGameSettings again;
    cMemoryStream in(written.Bytes());
    ASSERT_TRUE(again.Read(in, nullptr));
    cMemoryStream rewritten;
    again.Write(rewritten);
    // Compares two outputs of Write rather than output and input, because the hand-made bytes also
    // contain the marker after the chunk.
    EXPECT_TRUE(kit::SameBytes(written.Bytes(), rewritten.Bytes()));
}

TEST_F(GameSettings, HeaderValuesPastTheSecondAreReadPast) {
    StoredSettings stored;
    stored.headerValues = 4;
    const std::vector<uint8_t> bytes = Settings(9, stored);
    gcGameSettings settings;
    cMemoryStream stream(bytes);
    ASSERT_TRUE(settings.Read(stream, nullptr));
    EXPECT_EQ(settings.headerValues[0].key, 0x100u);
    EXPECT_EQ(settings.headerValues[1].key, 0x101u);
    // Shows that the two surplus pairs were consumed. Had the reader stopped after the second
    // pair, the description would have picked up the third one and its key would be 0x102.
    EXPECT_EQ(settings.description.key, 0x201u);
}

TEST_F(GameSettings, SetsOfClassesNotBuiltAreSkipped) {
    StoredSettings stored;
    stored.setClass = kit::TestTypeId::Unregistered;
    gcGameSettings settings;
    cMemoryStream stream(Settings(9, stored));
    EXPECT_TRUE(settings.Read(stream, nullptr));
    ASSERT_EQ(settings.floatSetsA.GetCount(), 1u);
    // The element keeps its place in the array as null, and the read as a whole still succeeds.
    EXPECT_EQ(settings.floatSetsA.GetElement(0), nullptr);
}

struct Refused {
    const char* name;
    uint32_t version;
    StoredSettings stored;
};

// Found by GoogleTest through the argument's type, so a failing case is printed by name instead of
// as raw bytes.
void PrintTo(const Refused& c, std::ostream* out) { *out << c.name; }

class RefusedSettings : public GameSettings, public testing::WithParamInterface<Refused> {};

TEST_P(RefusedSettings, FailWithOneLineAndKeepTheRead) {
    const Refused& c = GetParam();
    const std::vector<uint8_t> bytes = Settings(c.version, c.stored);
    gcGameSettings settings;
    cMemoryStream stream(bytes);
    kit::CoreLogLines reported;  // unknown versions are reported on the stream
    EXPECT_FALSE(settings.Read(stream, nullptr));
    EXPECT_EQ(stream.GetPosition(), bytes.size() - 4);
    EXPECT_EQ(settings.blocks.GetCount(), 0);
    // Bad counts are reported to the data log and unknown versions to the core log, so the sum
    // checks for one report in total without caring which way it came.
    EXPECT_EQ(lines.size() + reported.lines.size(), 1u);
}

// Versions 3 and 10 lie just outside the readable range of 4 to 9. The other rows are valid
// version 9 chunks with one count spoiled, each of which must be refused before blocks are made.
const Refused kRefused[] = {
    {"Version3", 3, {}},
    {"Version10", 10, {}},
    {"NegativeProfileCount", 9, {-1, 3, 2, 2, 0xFFFFFFFF}},
    {"HugeBlockCount", 9, {2, 3, 0x7FFFFFFF, 2, 0xFFFFFFFF}},
    {"HugeSaveSlotCount", 9, {2, 1 << 30, 2, 2, 0xFFFFFFFF}},
};

INSTANTIATE_TEST_SUITE_P(gcGameSettings, RefusedSettings, testing::ValuesIn(kRefused), kit::CaseName());

// Sixteen blocks are allowed, but not of 8 MiB each: 64 MiB in all at most.
TEST_F(GameSettings, BlocksOfMoreThan64MiBInAllAreRefused) {
    gcConfig config;
    // Makes a block 8 MiB by this field. Seven of them come to 56 MiB and are read; eight reach 64
    // MiB from this field alone and are refused, with one log line and no blocks kept.
    config.SetField(27, 8u << 20);
    for (int32_t count : {7, 8}) {
        const std::vector<uint8_t> bytes = Settings(9, {2, 3, count, 2, 0xFFFFFFFF});
        gcGameSettings settings;
        cMemoryStream stream(bytes);
        lines.clear();
        EXPECT_EQ(settings.Read(stream, nullptr), count == 7) << count;
        EXPECT_EQ(settings.blocks.GetCount(), count == 7 ? 7 : 0);
        EXPECT_EQ(lines.size(), count == 7 ? 0u : 1u);
    }
}

}  // namespace
