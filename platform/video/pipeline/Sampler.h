#pragma once
// Texture sampling over RGBA8 mip chains (bytes B, G, R, A). A 2x2 quad is
// sampled at once: the mip level comes from the quad's differences. Coordinates
// are made safe before any index is formed; a view without levels is opaque white.
#include "platform/video/pipeline/PipelineTypes.h"

#include <cstdint>

namespace platform::pipeline {

constexpr int kMaxTextureLevels = 13;  // 4096 down to 1
constexpr float kCoordinateLimit = 65536.0f;
constexpr uint32_t kMaxAnisotropyLimit = 16;

struct TextureLevel {
    const uint8_t* bgra = nullptr;
    int32_t width = 0, height = 0, pitchBytes = 0;
};

struct TextureView {
    TextureLevel levels[kMaxTextureLevels];
    int32_t levelCount = 0;  // 0: no texture bound
};

struct SamplerState {
    TextureAddress addressU = TextureAddress::Wrap, addressV = TextureAddress::Wrap;
    TextureFilter magFilter = TextureFilter::Point, minFilter = TextureFilter::Point;
    TextureFilter mipFilter = TextureFilter::None;
    float mipLodBias = 0.0f;
    uint32_t maxMipLevel = 0;
    uint32_t maxAnisotropy = 1;
};

// Raw sampler words as the device stores them; unknown address modes become
// CLAMP and unknown filters LINEAR. Returns false when something was replaced.
[[nodiscard]] bool MakeSamplerState(uint32_t addressU, uint32_t addressV, uint32_t magFilter,
                                    uint32_t minFilter, uint32_t mipFilter, uint32_t lodBiasBits,
                                    uint32_t maxMipLevel, uint32_t maxAnisotropy, SamplerState* outState);

// NaN to 0, infinities and huge values to +-kCoordinateLimit.
float SafeCoordinate(float value);

// One axis of a sample within a single level, formed from a coordinate as the
// kernels form it: the coordinate made safe and scaled by the level's size, and
// the addressed index of the texel (point) or of the two texels and their
// weights (linear: keep the first's, take the second's).
struct AxisTexels {
    int32_t first = 0, second = 0;
    float keep = 1.0f, take = 0.0f;
};
AxisTexels SampleAxis(float coordinate, int32_t size, TextureAddress mode, bool linear);

using SampleQuadFn = void (*)(const TextureView& texture, const SamplerState& sampler, const float u[4],
                              const float v[4], Float4 out[4], uint32_t laneMask);

// Lanes: 0 (x, y), 1 (x + 1, y), 2 (x, y + 1), 3 (x + 1, y + 1). Every lane's
// coordinates set the footprint; only lanes in laneMask are sampled, the others
// keep what out held. kernel: one from ChooseSampleQuad (null: the baseline).
void SampleQuad(const TextureView& texture, const SamplerState& sampler, const float u[4], const float v[4],
                Float4 out[4], uint32_t laneMask = 0xF, SampleQuadFn kernel = nullptr);

}  // namespace platform::pipeline
