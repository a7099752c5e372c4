/*
 * Checks the seeded generator behind Random, the conversions from its words to floats and
 * integers, and the separate word source used by the integer and cone draws. The whole state of
 * Random is a seed and a counter, so restoring both replays the sequence.
 */
#include "cCore/cRandom.h"

#include "cCore/cBitStream.h"
#include "cCore/cGUID.h"
#include "platform/os/Clock.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(cRandom, SeededSequenceReplays) {
    const uint32_t expected[4] = {0x5208F10Fu, 0xE9574F4Eu, 0x8FBCB0D8u, 0xDBFEB76Au};
    for (int pass = 0; pass < 2; ++pass) {
        SeedRandom(0, 0);
        for (uint32_t value : expected) {
            EXPECT_EQ(Random(), value);
        }
    }
    SeedRandom(0x1234, 77);
    // A draw leaves the seed alone and advances the counter by one, from 77 to 78.
    Random();
    uint32_t seed, counter;
    GetRandomState(seed, counter);
    EXPECT_EQ(seed, 0x1234u);
    EXPECT_EQ(counter, 78u);
    SeedRandom(seed, counter);
    uint32_t next = Random();
    SeedRandom(seed, counter);
    EXPECT_EQ(Random(), next);
}

// Peers keep in step by sending the two state words (32 bits each) and the
// next value: a receiver seeded from them replays the sender's draws.
TEST(cRandom, StateCarriedThroughABitStreamReplaysTheNextValue) {
    SeedRandom(0xC0FFEE, 5);
    Random();
    uint32_t seed, counter;
    GetRandomState(seed, counter);
    uint8_t buffer[16] = {};
    cBitStream writer(buffer, sizeof buffer);
    writer.WriteBits(&seed, 32);
    writer.WriteBits(&counter, 32);
    const uint32_t senderNext = Random();

    for (int i = 0; i < 7; ++i) Random();  // the receiver has drawn on its own since
    cBitStream reader(buffer, sizeof buffer);
    uint32_t readSeed = 0, readCounter = 0;
    ASSERT_TRUE(reader.ReadBits(&readSeed, 32));
    ASSERT_TRUE(reader.ReadBits(&readCounter, 32));
    SeedRandom(readSeed, readCounter);
    EXPECT_EQ(Random(), senderNext);
}

TEST(cRandom, UnitAndSignedForms) {
    // The largest word must stay below 1, or a range draw could pass its upper bound.
    EXPECT_EQ(UnitFromWord(0xFFFFFFFFu), 0.99999982f);
    EXPECT_LT(UnitFromWord(0xFFFFFFFFu), 1.0f);
    EXPECT_EQ(UnitFromWord(0), 0.0f);
    SeedRandom(0, 0);
    EXPECT_EQ(RandomUnit(), 0.320448875f);          // from the first word, 0x5208F10F
    // With u at about 0.911488 for this word, the value equals 1 - 2u.
    EXPECT_EQ(RandomFloatSigned(), -0.822976708f);  // from the second, 0xE9574F4E
}

TEST(cRandom, IntegerRangesNeverOverflow) {
    const float top = UnitFromWord(0xFFFFFFFFu);
    // The span is hi - lo + 1 = 2^32, which needs 64 bits. The top unit is 3 * 2^-24 below 1, so
    // the result falls 768 short of 2^32.
    EXPECT_EQ(IntInRangeFromUnit(top, INT32_MIN, INT32_MAX), INT32_MIN + 4294966528ll);
    EXPECT_EQ(IntInRangeFromUnit(0.0f, INT32_MIN, INT32_MAX), INT32_MIN);
    EXPECT_EQ(IntInRangeFromUnit(0.5f, INT32_MIN, INT32_MAX), 0);
    EXPECT_EQ(IntInRangeFromUnit(top, 0, 9), 9);
    EXPECT_EQ(IntInRangeFromUnit(0.0f, 0, 9), 0);
    for (float unit : {0.0f, 0.3f, top}) {
        EXPECT_EQ(IntInRangeFromUnit(unit, 5, 2), 2) << unit;  // reversed bounds give hi
    }
    // A NaN unit yields hi as well.
    EXPECT_EQ(IntInRangeFromUnit(NAN, 5, 9), 9);

    // The integer and cone draws take the id generator's words, never Random's.
    SeedRandom(0, 0);
    // Seeded with 0, this source starts with the same word as Random does, 0x5208F10F.
    SeedUniqueWord(0);
    EXPECT_EQ(RandomIntInRange(0, 999), IntInRangeFromUnit(UnitFromWord(0x5208F10Fu), 0, 999));
    EXPECT_EQ(RandomIntInRange(5, 2), 2);
    cVector3 d = {0, 0, 0, 4};
    RandomDirectionInCone(30.0f, d);
    uint32_t seed, counter;
    GetRandomState(seed, counter);
    // The counter is still 0, so neither draw touched Random's state.
    EXPECT_EQ(counter, 0u);
    EXPECT_NEAR(d.Length(), 1.0f, 1e-6f);
    // The cone lies around +y: within 30 degrees of it, y is at least cos 30, about 0.866.
    EXPECT_GE(d.y, std::cos(30.0 * 0.017453292) - 1e-6);
    EXPECT_EQ(d.w, 4.0f);
}

TEST(cRandom, StartUpSeedsFromTheCalendarClock) {
    const uint32_t before = static_cast<uint32_t>(platform::CalendarSeconds());
    SeedRandomFromClock();
    uint32_t seed, counter;
    GetRandomState(seed, counter);
    EXPECT_EQ(counter, 0u);
    // One second of difference allows for the clock ticking over between the two readings. The
    // subtraction is unsigned, so a seed older than before would wrap and fail.
    EXPECT_LE(seed - before, 1u);
}
