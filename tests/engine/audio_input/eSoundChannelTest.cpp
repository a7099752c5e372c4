/*
 * Checks how the sound channel table is sized, split among four categories, allocated and
 * released. InitSoundChannels takes its counts from the engine configuration if one exists, gives
 * the categories adjoining index ranges and then allocates the channels from a pool;
 * IsSoundPlaying looks a sound's channel up in that table. Table and categories are global, so the
 * fixture sets the categories up before each test and releases the channels after it. Creating an
 * eConfigBase object is enough to make it the engine's configuration.
 */
#include "engine/audio_input/eSoundChannel.h"

#include "cCore/cMemPool.h"
#include "engine/audio_input/eSound.h"
#include "engine/world/eConfigBase.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace {

// Both ends are inclusive, and an empty range has last = first - 1, such as {4, 3}.
struct Range {
    int32_t first, last;
};

struct LayoutCase {
    const char* name;
    bool withConfiguration;
    uint32_t counts[3];  // the configuration's three counts
    int32_t channelCount;
    Range ranges[kSoundCategoryCount];
};

// The bit pattern of -5 in an unsigned field. It must count as 0 and not as some four billion
// channels: 2 + 2 + 0 + 22 = 26.
constexpr uint32_t kNegative = static_cast<uint32_t>(-5);

// The first count serves the first two categories alike, so {3, 6, 22} gives 3 + 3 + 6 + 22 = 34
// channels. Without a configuration the sizes are 2, 2, 4 and 24. A total of 256 is still
// accepted.
const LayoutCase kLayouts[] = {
    {"DefaultConfiguration", true, {2, 6, 22}, 32, {{0, 1}, {2, 3}, {4, 9}, {10, 31}}},
    {"NoConfiguration", false, {}, 32, {{0, 1}, {2, 3}, {4, 7}, {8, 31}}},
    {"FirstCountThree", true, {3, 6, 22}, 34, {{0, 2}, {3, 5}, {6, 11}, {12, 33}}},
    {"NegativeCountIsZero", true, {2, kNegative, 22}, 26, {{0, 1}, {2, 3}, {4, 3}, {4, 25}}},
    {"ExactlyTheLimit", true, {0, 0, 256}, 256, {{0, -1}, {0, -1}, {0, -1}, {0, 255}}},
};

// GoogleTest finds this overload by argument type and prints the case's name in place of its raw
// bytes.
void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

class SoundChannels : public testing::Test {
protected:
    // Room for a few tables; each test gets a fresh one.
    cStaticMemPool pool{"SoundChannelTest", 64 * 1024, 0};

    void SetUp() override { InitSoundCategories(); }
    // Runs before the fixture's members are destroyed, so the table goes back while its pool still
    // exists.
    void TearDown() override { ReleaseSoundChannels(); }

    static void ExpectRanges(const Range (&ranges)[kSoundCategoryCount]) {
        for (int32_t i = 0; i < kSoundCategoryCount; ++i) {
            SCOPED_TRACE("category " + std::to_string(i));
            EXPECT_EQ(GetSoundCategories()[i].first, ranges[i].first);
            EXPECT_EQ(GetSoundCategories()[i].last, ranges[i].last);
        }
    }
};

class SoundChannelLayout : public SoundChannels, public testing::WithParamInterface<LayoutCase> {};

TEST_P(SoundChannelLayout, LaysOutCategoriesAndConstructsEveryChannel) {
    const LayoutCase& c = GetParam();
    // Optional, so that no configuration object exists at all in the case without one. It must
    // outlive InitSoundChannels, which reads the counts.
    std::optional<eConfigBase> config;
    if (c.withConfiguration) {
        config.emplace();
        config->soundChannels1 = c.counts[0];
        config->soundChannels2 = c.counts[1];
        config->soundChannels3 = c.counts[2];
    }
    ASSERT_EQ(GetEngineConfiguration() != nullptr, c.withConfiguration);

    ASSERT_TRUE(InitSoundChannels(7, &pool));
    const SoundChannelTable& table = GetSoundChannelTable();
    EXPECT_EQ(table.channelCount, c.channelCount);
    EXPECT_EQ(table.finishMargin, 7u);
    ExpectRanges(c.ranges);
    ASSERT_NE(table.channels, nullptr);
    EXPECT_EQ(cMemPool::FindOwner(table.channels), &pool);
    for (int32_t i = 0; i < table.channelCount; ++i) {
        const eSoundChannel& channel = table.channels[i];
        // ASSERT, not EXPECT: one wrong initial value would otherwise be reported for up to 256
        // channels.
        ASSERT_EQ(channel.flags, 0u) << i;
        ASSERT_EQ(channel.position, 0) << i;
        ASSERT_EQ(channel.envelope.active, 0) << i;
        ASSERT_EQ(channel.envelope.current, 1.0f) << i;
        ASSERT_EQ(channel.rate, 1.0f) << i;
        ASSERT_EQ(channel.pitchOffset, 0.0f) << i;
        ASSERT_EQ(channel.volumeScale, 1.0f) << i;
        ASSERT_EQ(channel.playerIndex, -1) << i;
        ASSERT_EQ(channel.owner, nullptr) << i;
        ASSERT_EQ(channel.buffer, nullptr) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(eSoundChannel, SoundChannelLayout, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST_F(SoundChannels, CategoriesStartEmptyWithFullFaders) {
    for (int32_t i = 0; i < kSoundCategoryCount; ++i) {
        const eSoundCategory& category = GetSoundCategories()[i];
        EXPECT_LT(category.last, category.first);
        for (const eSoundFader& fader : category.faders) {
            EXPECT_EQ(fader.active, 0);
            EXPECT_EQ(fader.current, 1.0f);
            EXPECT_EQ(fader.target, 1.0f);
            EXPECT_EQ(fader.step, 0);
        }
    }
    EXPECT_EQ(GetSoundChannelTable().channels, nullptr);
}

TEST_F(SoundChannels, DefaultPoolIsGlobal) {
    ASSERT_TRUE(InitSoundChannels(0));
    EXPECT_EQ(cMemPool::FindOwner(GetSoundChannelTable().channels), GetGlobalMemPool());
}

// The layout is worked out before the memory is requested, so a failed allocation leaves 32
// channels and their ranges on record with a null table. Code that walks the channels must test
// the pointer, not the count.
TEST_F(SoundChannels, FailedAllocationKeepsCountsAndCategories) {
    cStaticMemPool tiny("TinySoundPool", 256, 0);
    EXPECT_FALSE(InitSoundChannels(0, &tiny));
    EXPECT_EQ(GetSoundChannelTable().channels, nullptr);
    EXPECT_EQ(GetSoundChannelTable().channelCount, 32);
    ExpectRanges({{0, 1}, {2, 3}, {4, 7}, {8, 31}});
}

TEST_F(SoundChannels, TotalAboveTheLimitFailsWithoutChannels) {
    const uint32_t kHuge = 0x7FFFFFFFu;  // three of these would overflow a 32-bit sum
    // The first count is added twice: 100 + 100 + 56 + 1 = 257, one too many. The huge counts give
    // 4 x 0x7FFFFFFF, which a signed 32-bit sum would turn into -4, a value below the limit.
    const uint32_t cases[][3] = {{0, 0, 257}, {100, 56, 1}, {kHuge, kHuge, kHuge}};
    for (const auto& counts : cases) {
        eConfigBase config;
        config.soundChannels1 = counts[0];
        config.soundChannels2 = counts[1];
        config.soundChannels3 = counts[2];
        EXPECT_FALSE(InitSoundChannels(0, &pool)) << counts[0] << " " << counts[1] << " " << counts[2];
        EXPECT_EQ(GetSoundChannelTable().channels, nullptr);
        EXPECT_EQ(GetSoundChannelTable().channelCount, 0);
        // Unlike a failed allocation, a total above the limit empties the layout as well.
        ExpectRanges({{0, -1}, {0, -1}, {0, -1}, {0, -1}});
    }
}

TEST_F(SoundChannels, SoundPlaysWhileItsChannelIsPlayingOrPaused) {
    eSound sound;
    EXPECT_FALSE(IsSoundPlaying(&sound));  // no table yet
    ASSERT_TRUE(InitSoundChannels(0, &pool));
    eSoundChannel* channels = GetSoundChannelTable().channels;
    struct Case {
        int16_t index;
        uint32_t flags;
        bool playing;
    };
    const Case cases[] = {
        {-1, kChannelPlaying, false},
        {3, 0, false},
        {3, kChannelPlaying, true},
        {3, kChannelPaused, true},
        {3, ~(kChannelPlaying | kChannelPaused), false},  // bits 2 and up only
        {31, kChannelPlaying, true},
        {32, kChannelPlaying, false},  // past the table
    };
    for (const Case& c : cases) {
        // Index 32 has no channel to write to, so for that row the answer must come from the
        // bounds check alone.
        if (c.index >= 0 && c.index < 32) channels[c.index].flags = c.flags;
        // Channel 0 is marked as playing here, so an index of -1 wrongly raised to 0 would give
        // true.
        if (c.index == -1) channels[0].flags = c.flags;  // a negative index never reads a channel
        sound.channelIndex = c.index;
        EXPECT_EQ(IsSoundPlaying(&sound), c.playing) << c.index << " flags " << c.flags;
    }
    EXPECT_FALSE(IsSoundPlaying(nullptr));
}

}  // namespace
