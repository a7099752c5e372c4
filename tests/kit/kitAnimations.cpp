/*
 * Builds small eAnimation objects with known keys for tests. MakeAnimation fills the arrays
 * directly and then adjusts them for the chosen variant. MakeRootMotionAnimation edits such an
 * object, writes it to bytes and reads those into a second one, which it registers.
 * MakeTimedAnimation skips keys altogether. The last two return null when registration fails, so
 * callers must check.
 */
#include "tests/kit/kitAnimations.h"

#include "cCore/cMemoryStream.h"

#include <cmath>

namespace kit {

namespace {
template <class T>
void Fill(cArray<T>& array, const std::vector<T>& values) {
    // Elements are copied only after Resize succeeds, so a failed allocation is never written to.
    if (array.Resize(int32_t(values.size()))) {
        for (size_t i = 0; i < values.size(); ++i) array[int32_t(i)] = values[i];
    }
}
// Builds a quaternion in x, y, z, w order with 16384 standing for 1.0. It uses half the angle: 90
// degrees gives z and w of 11585 each, 180 gives z 16384 and w 0.
eRotationKey AboutZ(double degrees) {
    const double half = degrees * 3.141592653589793 / 360.0;
    return {{0, 0, int16_t(std::lround(std::sin(half) * 16384.0)), int16_t(std::lround(std::cos(half) * 16384.0))}};
}
}  // namespace

std::unique_ptr<eAnimation> MakeAnimation(AnimationVariant variant) {
    auto a = std::make_unique<eAnimation>();
    a->length = 20;
    a->keyInterval = 10;
    // One key at each end of every interval: 20 / 10 + 1 = 3.
    a->keyCount = 3;
    a->channelCount = 2;
    a->positionFactor = 0.5f;
    a->scaleFactor = 0.25f;
    a->hasFloatTracks = 1;
    using namespace channelflags;
    Fill<uint8_t>(a->channelFlags, {0, RotationConstant | PositionConstant | NoScaleKeys});
    // Channel 0's three keys come first, then the single key of constant channel 1; the positions
    // follow the same layout. With positionFactor 0.5, a stored 2 means 1 unit.
    Fill<eRotationKey>(a->rotationKeys, {AboutZ(0), AboutZ(90), AboutZ(180), AboutZ(45)});
    Fill<eVectorKey>(a->positionKeys, {{{0, 0, 0}}, {{2, 0, 0}}, {{4, 0, 0}}, {{0, 6, 0}}});
    Fill<eVectorKey>(a->scaleKeys, {{{4, 4, 4}}, {{8, 4, 4}}, {{12, 4, 4}}});
    Fill<eFloatTrackFrame>(a->floatFrames, {{0, 1}, {1, 1}, {2, 1}});
    Fill<uint8_t>(a->floatSlots, {3, 3, 35});
    // The track reads 0, 0.5, 1.0, so 4096 stands for 1.0.
    Fill<int16_t>(a->floatValues, {0, 2048, 4096});
    switch (variant) {
        case AnimationVariant::Basic:
            break;
        case AnimationVariant::NotLooping:
            a->loops = 0;
            break;
        case AnimationVariant::Partial:
            a->partial = 1;
            // Channel 0's flags are replaced, while channel 1 keeps its constant flags and gains
            // one. The key arrays stay as they were.
            a->channelFlags[0] = PositionAbsent;
            a->channelFlags[1] |= LeftOutOfPartial;
            break;
        case AnimationVariant::IndexTable:
            // Channel 0's rotation keys 1 and 2 share key 1; position through the identity.
            Fill<uint16_t>(a->rotationTable, {0, 1, 1, 3});
            Fill<uint16_t>(a->positionTable, {0, 1, 2, 3});
            break;
        case AnimationVariant::ThreeChannels:
            a->channelCount = 3;
            // The new channel is not constant, so it appends three rotation and three position
            // keys, making 4 + 3 = 7 of each. NoScaleKeys lets scaleKeys stay unchanged.
            Fill<uint8_t>(a->channelFlags, {0, RotationConstant | PositionConstant | NoScaleKeys, NoScaleKeys});
            Fill<eRotationKey>(a->rotationKeys, {AboutZ(0), AboutZ(90), AboutZ(180), AboutZ(45), AboutZ(0), AboutZ(0), AboutZ(0)});
            Fill<eVectorKey>(a->positionKeys,
                             {{{0, 0, 0}}, {{2, 0, 0}}, {{4, 0, 0}}, {{0, 6, 0}}, {{0, 0, 2}}, {{0, 0, 4}}, {{0, 0, 6}}});
            break;
    }
    return a;
}

std::vector<uint8_t> AnimationBytes(const eAnimation& animation) {
    cMemoryStream stream;
    animation.Write(stream);
    return stream.Bytes();
}

std::unique_ptr<eAnimation> MakeTimedAnimation(const char* name, int32_t length, bool loops) {
    auto animation = std::make_unique<eAnimation>();
    animation->SetName(name);
    animation->length = length;
    animation->loops = loops ? 1 : 0;
    animation->flags |= cObject::kLoaded;
    if (!animation->RegisterHandle()) return nullptr;
    return animation;
}

std::unique_ptr<eAnimation> MakeRootMotionAnimation(bool turns, int32_t length) {
    std::unique_ptr<eAnimation> source = MakeAnimation();
    if (!turns) {
        // Repeats channel 0's first rotation over its other two keys; key 3 belongs to channel 1
        // and is left alone.
        for (int32_t k = 1; k < 3; ++k) source->rotationKeys[k] = source->rotationKeys[0];
    }
    source->length = length;
    // Three keys span two intervals, so half the length puts the last key at the loop's end: 30
    // ticks give keys at 0, 15 and 30.
    source->keyInterval = length / 2;
    cMemoryStream bytes(AnimationBytes(*source));
    auto animation = std::make_unique<eAnimation>();
    if (!animation->Read(bytes, nullptr)) return nullptr;
    animation->flags |= cObject::kLoaded;
    if (!animation->RegisterHandle()) return nullptr;
    return animation;
}

}  // namespace kit
