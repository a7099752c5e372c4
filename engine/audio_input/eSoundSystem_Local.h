#pragma once
// What the sound system's sources share: checked access to channels and
// categories by index, and the clamp of levels to 0..1.
#include "engine/audio_input/eSoundChannel.h"

#include <cstdint>

// Null for an index outside the table, or before the table exists.
eSoundChannel* SoundChannelAt(int32_t index);
// Null for a category outside 0..3.
const eSoundCategory* SoundCategoryAt(int32_t category);

// Clamped to 0..1; not a number gives 0.
inline float ClampUnit(float value) {
    return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
}
