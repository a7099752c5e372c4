/*
 * Checks key lookup, pose sampling, float tracks, channel motion and the refusal of damaged
 * chunks. Most sampling tests write a kit animation, read it back through ReadBack and sample the
 * result, so they exercise the data that Read built. Poses are preset by IdentityPose to values
 * that show whether a component was written. The geometry log sink is shared by the whole program,
 * so the tests that set it clear it again at their end.
 */
#include "engine/geometry/eAnimation.h"
#include "cCore/cMemoryStream.h"
#include "engine/geometry/eGeometryLog.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitAnimations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using kit::AnimationVariant;

std::unique_ptr<eAnimation> ReadBack(const eAnimation& source) {
    auto a = std::make_unique<eAnimation>();
    cMemoryStream stream(kit::AnimationBytes(source));
    EXPECT_TRUE(a->Read(stream, nullptr));
    return a;
}

// Position 9 and scale 7 mark components that sampling left alone; a rotation left alone stays the
// identity.
void IdentityPose(ePoseChannel* pose, int count) {
    for (int i = 0; i < count; ++i) {
        pose[i].rotation = {0, 0, 0, 1};
        pose[i].position = {9, 9, 9, 0};
        pose[i].scale = {7, 7, 7, 0};
    }
}

TEST(eAnimation, KeyLookup) {
    eAnimation a;
    a.length = 100;
    a.keyInterval = 10;
    a.keyCount = 11;
    int32_t k0, k1;
    float f;
    // Looping is on here: 105 wraps to 5 in a length of 100, half way between keys 0 and 1 at an
    // interval of 10.
    a.GetKeyFrameIndices(105, &k0, &k1, &f);
    EXPECT_EQ(k0, 0);
    EXPECT_EQ(k1, 1);
    EXPECT_EQ(f, 0.5f);
    a.loops = 0;
    // Without looping, a time at or past the end holds the last key, 100 / 10 = 10, instead of
    // wrapping to 0.
    for (int32_t t : {100, 150}) {
        a.GetKeyFrameIndices(t, &k0, &k1, &f);
        EXPECT_EQ(k0, 10);
        EXPECT_EQ(k1, 10);
    }
    a.keyCount = 5;  // keys past the count are clamped
    // 95 / 10 would name keys 9 and 10, but with five keys both become 4.
    a.GetKeyFrameIndices(95, &k0, &k1, &f);
    EXPECT_EQ(k0, 4);
    EXPECT_EQ(k1, 4);
    // A length of zero leaves nothing to wrap into, and the lookup must still give key 0 and
    // fraction 0.
    a.length = 0;
    a.GetKeyFrameIndices(50, &k0, &k1, &f);
    EXPECT_EQ(k0 + k1, 0);
    EXPECT_EQ(f, 0.0f);
}

TEST(eAnimation, RoundTripsAndSamplesAfterAConstantChannel) {
    auto a = ReadBack(*kit::MakeAnimation());
    ePoseChannel pose[2];
    IdentityPose(pose, 2);
    a->SamplePose(15, 1.0f, pose, nullptr, false);
    EXPECT_EQ(pose[0].position.x, 1.5f);  // keys 2 and 4, half way, times 0.5
    EXPECT_EQ(pose[0].scale.x, 2.5f);
    // Channel 1 reads the one key right after channel 0's three.
    EXPECT_EQ(pose[1].position.y, 3.0f);
    EXPECT_EQ(pose[1].scale.x, 1.0f);
    // A turn about z stores the sine of half its angle: sin 22.5 = 0.3827 for 45 degrees here, and
    // sin 67.5 = 0.9239 for 135 below. The tolerances allow for quantized keys.
    EXPECT_NEAR(pose[1].rotation.z, 0.38268343f, 1e-4f);
    EXPECT_NEAR(pose[0].rotation.z, 0.9238795f, 1e-3f);  // 135 degrees
}

TEST(eAnimation, EqualTableEntriesGiveOneKey) {
    auto a = ReadBack(*kit::MakeAnimation(AnimationVariant::IndexTable));
    ePoseChannel pose[2];
    IdentityPose(pose, 2);
    a->SamplePose(15, 1.0f, pose, nullptr, false);
    cQuaternion key;
    // Both keys around time 15 name stored key 1, so the pose must equal that dequantized key
    // exactly, without any blending error.
    DequantizeQuaternion(a->rotationKeys[1].v, key);
    EXPECT_EQ(pose[0].rotation.z, key.z);
    EXPECT_EQ(pose[0].rotation.w, key.w);
}

TEST(eAnimation, PartialAnimations) {
    auto a = ReadBack(*kit::MakeAnimation(AnimationVariant::Partial));
    ePoseChannel pose[2];
    IdentityPose(pose, 2);
    eFloatTrackOutput tracks;
    ASSERT_TRUE(tracks.values.Resize(8));
    // The last argument selects partial sampling. With false, a partial animation must write
    // neither pose nor tracks; the same call with true then fills the scale and rotation.
    a->SamplePose(15, 1.0f, pose, &tracks, false);  // full body: nothing
    EXPECT_EQ(pose[0].position.x, 9.0f);
    EXPECT_EQ(pose[0].rotation.w, 1.0f);
    EXPECT_EQ(tracks.mask, 0u);
    a->SamplePose(15, 1.0f, pose, &tracks, true);
    EXPECT_EQ(pose[0].position.x, 9.0f);  // absent
    EXPECT_EQ(pose[0].scale.x, 2.5f);
    EXPECT_NE(pose[0].rotation.w, 1.0f);
    EXPECT_EQ(pose[1].position.y, 9.0f);  // left out of partial slots
}

TEST(eAnimation, LeftOutChannelStillMovesTheKeysOn) {
    auto source = kit::MakeAnimation(AnimationVariant::ThreeChannels);
    source->partial = 1;
    source->channelFlags[1] |= channelflags::LeftOutOfPartial;
    auto a = ReadBack(*source);
    ePoseChannel pose[3];
    IdentityPose(pose, 3);
    // Channel 1 is not written, but its single key must still be counted. Otherwise channel 2
    // would start one key too early and read the wrong position.
    a->SamplePose(10, 1.0f, pose, nullptr, true);
    EXPECT_EQ(pose[1].position.y, 9.0f);
    EXPECT_EQ(pose[2].position.z, 2.0f);  // its own key 1, after channel 1's one key
}

TEST(eAnimation, WeightOneReplacesOtherWeightsBlend) {
    auto a = ReadBack(*kit::MakeAnimation());
    ePoseChannel pose[2];
    IdentityPose(pose, 2);
    a->SamplePose(0, 1.0f, pose, nullptr, false);
    EXPECT_EQ(pose[0].position.x, 0.0f);
    IdentityPose(pose, 2);
    a->SamplePose(0, 0.999f, pose, nullptr, false);
    // The preset 9 moves 0.999 of the way to the key's 0, leaving about 0.009, where weight 1 gave
    // exactly 0.
    EXPECT_EQ(pose[0].position.x, 9.0f + (0.0f - 9.0f) * 0.999f);
}

TEST(eAnimation, FloatTracksWrapSlotsAndBlend) {
    auto a = ReadBack(*kit::MakeAnimation());
    ePoseChannel pose[2];
    IdentityPose(pose, 2);
    eFloatTrackOutput tracks;
    ASSERT_TRUE(tracks.values.Resize(4));
    // Half way from 0.5 to 1.0 gives 0.75. Four values are enough because slot 35 wraps to 3.
    a->SamplePose(15, 1.0f, pose, &tracks, false);  // key 1 (0.5) towards key 2 (1.0, slot 35 -> 3)
    EXPECT_EQ(tracks.mask, 1u << 3);
    EXPECT_EQ(tracks.values[3], 0.75f);
    // The second call blends with the value already there: 0.75 moved half way to 0 is 0.375.
    a->SamplePose(0, 0.5f, pose, &tracks, false);
    EXPECT_EQ(tracks.values[3], 0.375f);
}

TEST(eAnimation, ChannelMotionAcrossAWrap) {
    auto source = kit::MakeAnimation();
    // Channel 0 turned 90 degrees about z at every key.
    for (int k = 0; k < 3; ++k) source->rotationKeys[k] = source->rotationKeys[1];
    auto a = ReadBack(*source);
    cVector3 translation{};
    cQuaternion rotation{};
    a->SampleChannelMotion(0, 15, 25, 1.0f, translation, rotation);
    // A = 1.5 (t 15), B = 0.5 (t 25 wraps to 5), S = 0, E = 2: (2 - 1.5) + (0.5 - 0) = 1 along x;
    // in A's frame, turned a quarter about z, that is the frame's y axis.
    EXPECT_NEAR(translation.x, 0.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(translation.y), 1.0f, 1e-4f);
    EXPECT_NEAR(translation.z, 0.0f, 1e-4f);
    // All keys of channel 0 now hold the same turn, so no rotation is left between the two times.
    EXPECT_NEAR(rotation.w, 1.0f, 1e-4f);
    cVector3 before = translation;
    // A missing channel must leave the outputs untouched, so y keeps its earlier value.
    a->SampleChannelMotion(5, 15, 25, 1.0f, translation, rotation);  // no such channel
    EXPECT_EQ(translation.y, before.y);
}

struct Damage {
    const char* name;
    std::function<void(eAnimation&)> apply;
};
// The damage is applied before writing, so the chunk keeps a valid frame and only its contents
// disagree. An ASSERT_TRUE in a lambda returns from that lambda alone; the test itself goes on.
const Damage kDamages[] = {
    {"IntervalZero", [](eAnimation& a) { a.keyInterval = 0; }},
    {"NoKeys", [](eAnimation& a) { a.keyCount = 0; }},
    {"ShortKeys", [](eAnimation& a) { ASSERT_TRUE(a.positionKeys.Resize(3)); }},
    {"ShortTable", [](eAnimation& a) { ASSERT_TRUE(a.rotationTable.Resize(2)); }},
    {"TableNamesNoKey", [](eAnimation& a) { ASSERT_TRUE(a.scaleTable.Resize(3, 9)); }},
    {"FramePastValues", [](eAnimation& a) { a.floatFrames[2].count = 2; }},
};
class DamagedAnimation : public testing::TestWithParam<Damage> {};

TEST_P(DamagedAnimation, FailsWithOneLineAndTheStreamAfterTheChunk) {
    std::vector<std::string> lines;
    SetGeometryLogSink([&](const std::string& line) { lines.push_back(line); });
    auto source = kit::MakeAnimation();
    GetParam().apply(*source);
    std::vector<uint8_t> bytes = kit::AnimationBytes(*source);
    // Four bytes after the chunk show where the stream stops: even a failed read must skip to the
    // chunk's end and leave them unread.
    bytes.insert(bytes.end(), {1, 2, 3, 4});
    cMemoryStream stream(bytes);
    eAnimation a;
    EXPECT_FALSE(a.Read(stream, nullptr));
    EXPECT_EQ(stream.GetPosition(), bytes.size() - 4);
    EXPECT_EQ(lines.size(), 1u);
    ePoseChannel pose[2];
    IdentityPose(pose, 2);
    // Sampling an animation whose read failed must do nothing, so the preset 9 stays.
    a.SamplePose(15, 1.0f, pose, nullptr, false);
    EXPECT_EQ(pose[0].position.x, 9.0f);
    // The sink refers to the local lines, so it has to go before they do.
    SetGeometryLogSink({});
}
INSTANTIATE_TEST_SUITE_P(Animations, DamagedAnimation, testing::ValuesIn(kDamages), kit::CaseName());

TEST(eAnimation, OtherVersionFails) {
    SetGeometryLogSink([](const std::string&) {});
    kit::Bytes bytes;
    // A version 2 chunk holding a single word; the word after Close lies outside it and must stay
    // unread.
    bytes.Open(2).U32(0).Close().U32(0xCAFE);
    cMemoryStream stream(bytes.Get());
    eAnimation a;
    EXPECT_FALSE(a.Read(stream, nullptr));
    EXPECT_EQ(stream.GetPosition(), bytes.Size() - 4);
    SetGeometryLogSink({});
}

}  // namespace
