#pragma once
// Animation fixtures: length 20, interval 10, 3 keys, 2 channels, looping,
// one float track (0, 0.5, 1.0 in slot 3), and the variants the samplers need.
#include "engine/geometry/eAnimation.h"

#include <memory>
#include <vector>

namespace kit {

enum class AnimationVariant { Basic, NotLooping, Partial, IndexTable, ThreeChannels };
// Channel 0: rotation about z (0, 90, 180 degrees), position x 0, 1, 2;
// channel 1: constant rotation and position, no scale keys.
std::unique_ptr<eAnimation> MakeAnimation(AnimationVariant variant = AnimationVariant::Basic);
std::vector<uint8_t> AnimationBytes(const eAnimation& animation);
// A registered, loaded animation without keys: only its name, length and loop
// flag, for code that reads no more of it.
std::unique_ptr<eAnimation> MakeTimedAnimation(const char* name, int32_t length, bool loops);
// The basic animation read back from its bytes, so that it samples,
// registered and loaded: its root (channel 0) moves 1 unit along x per key
// interval of 10 ticks and, with turns, turns 90 degrees about z a key.
// Length sets the loop's ticks (keys spread over it).
std::unique_ptr<eAnimation> MakeRootMotionAnimation(bool turns, int32_t length = 20);

}  // namespace kit
