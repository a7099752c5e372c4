#include "platform/video/pipeline/Sampler.h"

#include "platform/video/pipeline/FloatRules.h"
#include "platform/video/pipeline/SamplerKernel.h"

#include <cmath>
#include <cstring>

namespace platform::pipeline {

bool MakeSamplerState(uint32_t addressU, uint32_t addressV, uint32_t magFilter, uint32_t minFilter,
                      uint32_t mipFilter, uint32_t lodBiasBits, uint32_t maxMipLevel, uint32_t maxAnisotropy,
                      SamplerState* out) {
    bool clean = true;
    auto address = [&clean](uint32_t word) {
        if (word == 1) return TextureAddress::Wrap;
        if (word != 3) clean = false;
        return TextureAddress::Clamp;
    };
    auto filter = [&clean](uint32_t word, bool allowNone) {
        if (word <= 3 && (word != 0 || allowNone)) return static_cast<TextureFilter>(word);
        clean = false;
        return TextureFilter::Linear;
    };
    out->addressU = address(addressU);
    out->addressV = address(addressV);
    out->magFilter = filter(magFilter, false);
    out->minFilter = filter(minFilter, false);
    out->mipFilter = mipFilter == 3 ? TextureFilter::Linear : filter(mipFilter, true);
    float bias;
    std::memcpy(&bias, &lodBiasBits, sizeof bias);
    out->mipLodBias = IsFinite(bias) ? bias : 0.0f;
    out->maxMipLevel = maxMipLevel;
    out->maxAnisotropy = maxAnisotropy < 1 ? 1 : (maxAnisotropy > kMaxAnisotropyLimit ? kMaxAnisotropyLimit : maxAnisotropy);
    return clean;
}

float SafeCoordinate(float value) {
    if (!(value == value)) {
        return 0.0f;
    }
    if (value > kCoordinateLimit) return kCoordinateLimit;
    if (value < -kCoordinateLimit) return -kCoordinateLimit;
    return value;
}

namespace {

struct LevelChoice {
    int32_t first = 0, second = 0;
    float blend = 0.0f;   // weight of second
    bool linear = false;  // filter within a level
};

LevelChoice ChooseLevels(const TextureView& t, const SamplerState& s, float lambda, bool anisotropic) {
    LevelChoice c;
    const int32_t last = t.levelCount - 1;
    const int32_t top = static_cast<int32_t>(s.maxMipLevel < static_cast<uint32_t>(last) ? s.maxMipLevel : last);
    c.first = c.second = top;
    if (!(lambda > 0.0f)) {  // magnification, NaN included: the top level
        c.linear = s.magFilter != TextureFilter::Point;
        return c;
    }
    c.linear = anisotropic || s.minFilter != TextureFilter::Point;
    auto clampLevel = [top, last](float level) {
        if (!(level < static_cast<float>(last))) return last;
        const int32_t i = ToInt32(level);
        return i < top ? top : i;
    };
    if (s.mipFilter == TextureFilter::Point) {
        c.first = c.second = clampLevel(std::floor(lambda + 0.5f));
    } else if (s.mipFilter == TextureFilter::Linear) {
        const float base = std::floor(lambda);
        c.first = clampLevel(base);
        c.second = clampLevel(base + 1.0f);
        c.blend = c.first == c.second ? 0.0f : lambda - base;
    }
    return c;
}

float Length(float a, float b) { return std::sqrt(a * a + b * b); }

}  // namespace

void SampleQuad(const TextureView& t, const SamplerState& s, const float u[4], const float v[4], Float4 out[4],
                uint32_t laneMask, FilterQuadFn filter) {
    if (t.levelCount <= 0) {
        for (int i = 0; i < 4; ++i) out[i] = {1, 1, 1, 1};
        return;
    }
    QuadFootprint f;
    for (int i = 0; i < 4; ++i) {
        f.u[i] = SafeCoordinate(u[i]);
        f.v[i] = SafeCoordinate(v[i]);
    }
    const float w = static_cast<float>(t.levels[0].width);
    const float h = static_cast<float>(t.levels[0].height);
    const float dudx = (f.u[1] - f.u[0]) * w, dvdx = (f.v[1] - f.v[0]) * h;
    const float dudy = (f.u[2] - f.u[0]) * w, dvdy = (f.v[2] - f.v[0]) * h;
    const float rhoX = Length(dudx, dvdx);
    const float rhoY = Length(dudy, dvdy);
    const float major = rhoX > rhoY ? rhoX : rhoY;
    const float minor = rhoX > rhoY ? rhoY : rhoX;

    // Anisotropic rule: N = min(ceil(major / minor), MAXANISOTROPY) probes, each
    // filtered like LINEAR with the mip filter at lambda = log2(major / N), spaced
    // evenly along the major axis across the footprint and averaged in order.
    const bool anisotropic = s.minFilter == TextureFilter::Anisotropic;
    int32_t probes = 1;
    if (anisotropic && major > 0.0f) {
        const float ratio = minor > 0.0f ? std::ceil(major / minor) : static_cast<float>(s.maxAnisotropy);
        probes = ratio < static_cast<float>(s.maxAnisotropy) ? ToInt32(ratio) : static_cast<int32_t>(s.maxAnisotropy);
        if (probes < 1) probes = 1;
    }
    const float lambda = std::log2(major / static_cast<float>(probes)) + s.mipLodBias;
    const LevelChoice choice = ChooseLevels(t, s, lambda, anisotropic);
    f.first = choice.first;
    f.second = choice.second;
    f.blend = choice.blend;
    f.linear = choice.linear;
    f.probes = lambda > 0.0f ? probes : 1;
    if (f.probes > 1) {
        f.axisU = rhoX > rhoY ? f.u[1] - f.u[0] : f.u[2] - f.u[0];
        f.axisV = rhoX > rhoY ? f.v[1] - f.v[0] : f.v[2] - f.v[0];
    }
    (filter != nullptr ? filter : FilterQuadSse2)(t, s, f, out, laneMask);
}

}  // namespace platform::pipeline
