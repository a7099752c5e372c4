/*
 * Turns raw sampler words into a checked SamplerState and sends a quad of coordinates to a
 * sampling kernel. SampleAxis is a scalar form of one axis of that sampling: it passes the
 * coordinate through SafeCoordinate, scales it, then folds the texel index into the level with
 * AddressTexel. SampleQuad answers an unbound texture itself, since the kernels need at least one
 * level.
 */
#include "platform/video/pipeline/Sampler.h"

#include "platform/video/pipeline/FloatRules.h"
#include "platform/video/pipeline/SamplerKernel.h"

#include <cmath>
#include <cstring>

namespace platform::pipeline {

// Only a replaced address or filter word makes the result false. A non-finite bias becoming 0, an
// anisotropy brought into range and mip filter 3 read as Linear all still return true.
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
    // Only NaN differs from itself. It would fail both limit tests below and be returned
    // unchanged.
    if (!(value == value)) {
        return 0.0f;
    }
    if (value > kCoordinateLimit) return kCoordinateLimit;
    if (value < -kCoordinateLimit) return -kCoordinateLimit;
    return value;
}

namespace {

// The kernels' addressing (SamplerKernel.inl), on the baseline instruction set.
int32_t AddressTexel(int32_t i, int32_t size, TextureAddress mode) {
    if (mode == TextureAddress::Wrap) {
        // For a power of two the mask also wraps negative indices: size 8, i -1 gives 7.
        if ((size & (size - 1)) == 0) return i & (size - 1);
        const int32_t r = i % size;
        // The remainder takes the sign of i: size 6, i -1 leaves -1, moved up to 5.
        return r < 0 ? r + size : r;
    }
    return i < 0 ? 0 : (i >= size ? size - 1 : i);
}

}  // namespace

AxisTexels SampleAxis(float coordinate, int32_t size, TextureAddress mode, bool linear) {
    // With the limit of 65536 and a size of 4096 the product is at most 2^28, so the index and its
    // neighbour fit in 32 bits.
    const float f = SafeCoordinate(coordinate) * static_cast<float>(size);
    AxisTexels a;
    if (!linear) {
        a.first = a.second = AddressTexel(ToInt32(std::floor(f)), size, mode);
        return a;
    }
    // Texel centres lie at half positions. Coordinate 0 at size 4 gives -0.5, so base is -1 and
    // take 0.5: Wrap blends texels 3 and 0, Clamp reads texel 0 twice.
    const float shifted = f - 0.5f;
    const float base = std::floor(shifted);
    a.take = shifted - base;
    a.keep = 1.0f - a.take;
    const int32_t i = ToInt32(base);
    a.first = AddressTexel(i, size, mode);
    a.second = AddressTexel(i + 1, size, mode);
    return a;
}

void SampleQuad(const TextureView& t, const SamplerState& s, const float u[4], const float v[4], Float4 out[4],
                uint32_t laneMask, SampleQuadFn kernel) {
    if (t.levelCount <= 0) {
        for (int i = 0; i < 4; ++i) out[i] = {1, 1, 1, 1};
        return;
    }
    (kernel != nullptr ? kernel : SampleQuadSse2)(t, s, u, v, out, laneMask);
}

}  // namespace platform::pipeline
