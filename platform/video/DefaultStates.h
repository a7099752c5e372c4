#pragma once
// Every render, sampler and texture-stage state with its documented starting
// value, as tables that callers walk (floats are stored by their bits).
#include "platform/video/VideoTypes.h"
#include <cstdint>
#include <span>

namespace platform {

namespace stateflags {
constexpr uint8_t DebugMonitorToken = 0x1;  // never set by a walk that restores defaults
constexpr uint8_t FollowsAutoDepth = 0x2;   // starts TRUE only with an automatic depth surface
constexpr uint8_t Float = 0x4;              // the word holds a float's bits
}  // namespace stateflags

struct RenderStateDefault {
    RenderState state;
    const char* name;
    uint32_t value;
    uint8_t flags;
};

struct SamplerStateDefault {
    SamplerState state;
    const char* name;
    uint32_t value;
};

struct StageStateDefault {
    StageState state;
    const char* name;
    uint32_t stage0;       // value on stage 0
    uint32_t laterStages;  // value on stages 1 and up
    bool isStageIndex;     // the value is the stage's own number
};

std::span<const RenderStateDefault> RenderStateDefaults();
std::span<const SamplerStateDefault> SamplerStateDefaults();
std::span<const StageStateDefault> StageStateDefaults();

// Null for a number that names no state.
const RenderStateDefault* FindRenderState(uint32_t state);
const SamplerStateDefault* FindSamplerState(uint32_t state);
const StageStateDefault* FindStageState(uint32_t state);
uint32_t StageStateStartValue(const StageStateDefault& entry, uint32_t stage);

}  // namespace platform
