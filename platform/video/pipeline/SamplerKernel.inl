// The body of the filtering kernel, included once per instruction set by
// SamplerKernel.cpp (SSE2) and SamplerKernelAvx2.cpp (-mavx2). It uses only the
// lane type of its own build and helpers with internal linkage, so nothing built
// for AVX2 can stand in for a baseline function at link time.

namespace platform::pipeline {

namespace {

using namespace BRZ_LANES;

// The float rules of FloatRules.h and SafeCoordinate, restated here with internal linkage.
int32_t KernelToInt32(double value) {
    if (value > -2147483649.0 && value < 2147483648.0) return static_cast<int32_t>(value);
    return INT32_MIN;
}

float KernelSafe(float value) {
    if (!(value == value)) return 0.0f;
    if (value > kCoordinateLimit) return kCoordinateLimit;
    if (value < -kCoordinateLimit) return -kCoordinateLimit;
    return value;
}

int32_t KernelAddress(int32_t i, int32_t size, TextureAddress mode) {
    if (mode == TextureAddress::Wrap) {
        if ((size & (size - 1)) == 0) return i & (size - 1);
        const int32_t r = i % size;
        return r < 0 ? r + size : r;
    }
    return i < 0 ? 0 : (i >= size ? size - 1 : i);
}

const uint8_t* TexelAt(const TextureLevel& level, int32_t x, int32_t y) {
    return level.bgra + static_cast<size_t>(y) * static_cast<size_t>(level.pitchBytes) + static_cast<size_t>(x) * 4;
}

// One filtered sample of a level, channels B, G, R, A; u and v are safe.
Lanes4 KernelSampleLevel(const TextureLevel& level, const SamplerState& s, bool linear, float u, float v) {
    const float fu = u * static_cast<float>(level.width);
    const float fv = v * static_cast<float>(level.height);
    if (!linear) {
        const int32_t x = KernelAddress(KernelToInt32(__builtin_floorf(fu)), level.width, s.addressU);
        const int32_t y = KernelAddress(KernelToInt32(__builtin_floorf(fv)), level.height, s.addressV);
        return UnitBytes4(TexelAt(level, x, y));
    }
    const float su = fu - 0.5f;
    const float sv = fv - 0.5f;
    const float bu = __builtin_floorf(su);
    const float bv = __builtin_floorf(sv);
    const float tu = su - bu;
    const float tv = sv - bv;
    const int32_t iu = KernelToInt32(bu);
    const int32_t iv = KernelToInt32(bv);
    const int32_t x0 = KernelAddress(iu, level.width, s.addressU);
    const int32_t x1 = KernelAddress(iu + 1, level.width, s.addressU);
    const int32_t y0 = KernelAddress(iv, level.height, s.addressV);
    const int32_t y1 = KernelAddress(iv + 1, level.height, s.addressV);
    // Rows y0 and y1 side by side: each half is lerp(left, right, tu), then lerp(top, bottom, tv).
    const Lanes8 left = UnitBytes8(TexelAt(level, x0, y0), TexelAt(level, x0, y1));
    const Lanes8 right = UnitBytes8(TexelAt(level, x1, y0), TexelAt(level, x1, y1));
    const Lanes8 rows = left * Splat8(1.0f - tu) + right * Splat8(tu);
    return Low(rows) * Splat4(1.0f - tv) + High(rows) * Splat4(tv);
}

Lanes4 KernelSampleChoice(const TextureView& t, const SamplerState& s, const QuadFootprint& f, float u, float v) {
    const Lanes4 a = KernelSampleLevel(t.levels[f.first], s, f.linear, u, v);
    if (f.blend == 0.0f) return a;
    const Lanes4 b = KernelSampleLevel(t.levels[f.second], s, f.linear, u, v);
    return a * Splat4(1.0f - f.blend) + b * Splat4(f.blend);
}

void Put(Lanes4 bgra, Float4* out) {
    float c[4];
    Store(bgra, c);
    out->x = c[2];
    out->y = c[1];
    out->z = c[0];
    out->w = c[3];
}

}  // namespace

void BRZ_FILTER_QUAD(const TextureView& t, const SamplerState& s, const QuadFootprint& f, Float4 out[4],
                     uint32_t laneMask) {
    if (f.probes == 1) {
        for (int i = 0; i < 4; ++i) {
            if ((laneMask & (1u << i)) != 0) Put(KernelSampleChoice(t, s, f, f.u[i], f.v[i]), &out[i]);
        }
        return;
    }
    // Probes spaced evenly along the major axis, summed in order, then averaged.
    const float n = static_cast<float>(f.probes);
    for (int i = 0; i < 4; ++i) {
        if ((laneMask & (1u << i)) == 0) continue;
        Lanes4 sum = Splat4(0.0f);
        for (int32_t k = 0; k < f.probes; ++k) {
            const float offset = (static_cast<float>(k) + 0.5f) / n - 0.5f;
            sum = sum + KernelSampleChoice(t, s, f, KernelSafe(f.u[i] + f.axisU * offset),
                                           KernelSafe(f.v[i] + f.axisV * offset));
        }
        Put(sum / Splat4(n), &out[i]);
    }
}

}  // namespace platform::pipeline
