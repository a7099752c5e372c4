#include "platform/video/pipeline/Sampler.h"

#include "platform/video/pipeline/FloatRules.h"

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

int32_t Address(int32_t i, int32_t size, TextureAddress mode) {
    if (mode == TextureAddress::Wrap) {
        if ((size & (size - 1)) == 0) return i & (size - 1);  // the same result, without a division
        const int32_t r = i % size;
        return r < 0 ? r + size : r;
    }
    return i < 0 ? 0 : (i >= size ? size - 1 : i);
}

// byte / 255.0f for every byte, computed once: the same values as the division.
struct UnitTable {
    float value[256];
    UnitTable() {
        for (int i = 0; i < 256; ++i) value[i] = static_cast<float>(i) / 255.0f;
    }
};
const UnitTable kUnit;

Float4 Texel(const TextureLevel& level, int32_t x, int32_t y) {
    const uint8_t* p = level.bgra + static_cast<size_t>(y) * static_cast<size_t>(level.pitchBytes) +
                       static_cast<size_t>(x) * 4;
    return {kUnit.value[p[2]], kUnit.value[p[1]], kUnit.value[p[0]], kUnit.value[p[3]]};
}

Float4 Lerp(const Float4& a, const Float4& b, float t) {
    const float s = 1.0f - t;
    return {a.x * s + b.x * t, a.y * s + b.y * t, a.z * s + b.z * t, a.w * s + b.w * t};
}

// One filtered sample of a level; u and v are safe coordinates.
Float4 SampleLevel(const TextureLevel& level, const SamplerState& s, bool linear, float u, float v) {
    const float fu = u * static_cast<float>(level.width);
    const float fv = v * static_cast<float>(level.height);
    if (!linear) {
        const int32_t x = Address(ToInt32(std::floor(fu)), level.width, s.addressU);
        const int32_t y = Address(ToInt32(std::floor(fv)), level.height, s.addressV);
        return Texel(level, x, y);
    }
    const float su = fu - 0.5f;
    const float sv = fv - 0.5f;
    const float bu = std::floor(su);
    const float bv = std::floor(sv);
    const float tu = su - bu;
    const float tv = sv - bv;
    const int32_t iu = ToInt32(bu);
    const int32_t iv = ToInt32(bv);
    const int32_t x0 = Address(iu, level.width, s.addressU);
    const int32_t x1 = Address(iu + 1, level.width, s.addressU);
    const int32_t y0 = Address(iv, level.height, s.addressV);
    const int32_t y1 = Address(iv + 1, level.height, s.addressV);
    const Float4 top = Lerp(Texel(level, x0, y0), Texel(level, x1, y0), tu);
    const Float4 bottom = Lerp(Texel(level, x0, y1), Texel(level, x1, y1), tu);
    return Lerp(top, bottom, tv);
}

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

Float4 SampleChoice(const TextureView& t, const SamplerState& s, const LevelChoice& c, float u, float v) {
    const Float4 a = SampleLevel(t.levels[c.first], s, c.linear, u, v);
    if (c.blend == 0.0f) {
        return a;
    }
    return Lerp(a, SampleLevel(t.levels[c.second], s, c.linear, u, v), c.blend);
}

float Length(float a, float b) { return std::sqrt(a * a + b * b); }

}  // namespace

void SampleQuad(const TextureView& t, const SamplerState& s, const float u[4], const float v[4], Float4 out[4],
                uint32_t laneMask) {
    if (t.levelCount <= 0) {
        for (int i = 0; i < 4; ++i) out[i] = {1, 1, 1, 1};
        return;
    }
    float su[4], sv[4];
    for (int i = 0; i < 4; ++i) {
        su[i] = SafeCoordinate(u[i]);
        sv[i] = SafeCoordinate(v[i]);
    }
    const float w = static_cast<float>(t.levels[0].width);
    const float h = static_cast<float>(t.levels[0].height);
    const float dudx = (su[1] - su[0]) * w, dvdx = (sv[1] - sv[0]) * h;
    const float dudy = (su[2] - su[0]) * w, dvdy = (sv[2] - sv[0]) * h;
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
    if (probes == 1 || !(lambda > 0.0f)) {
        for (int i = 0; i < 4; ++i) {
            if ((laneMask & (1u << i)) != 0) out[i] = SampleChoice(t, s, choice, su[i], sv[i]);
        }
        return;
    }
    const float axisU = rhoX > rhoY ? su[1] - su[0] : su[2] - su[0];
    const float axisV = rhoX > rhoY ? sv[1] - sv[0] : sv[2] - sv[0];
    const float n = static_cast<float>(probes);
    for (int i = 0; i < 4; ++i) {
        if ((laneMask & (1u << i)) == 0) continue;
        Float4 sum;
        for (int32_t k = 0; k < probes; ++k) {
            const float offset = (static_cast<float>(k) + 0.5f) / n - 0.5f;
            const Float4 p = SampleChoice(t, s, choice, SafeCoordinate(su[i] + axisU * offset),
                                          SafeCoordinate(sv[i] + axisV * offset));
            sum = {sum.x + p.x, sum.y + p.y, sum.z + p.z, sum.w + p.w};
        }
        out[i] = {sum.x / n, sum.y / n, sum.z / n, sum.w / n};
    }
}

}  // namespace platform::pipeline
