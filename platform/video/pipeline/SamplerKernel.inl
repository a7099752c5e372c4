// The body of the sampling kernel, included once per instruction set by
// SamplerKernel.cpp (SSE2) and SamplerKernelAvx2.cpp (-mavx2). It uses only the
// lane type of its own build and helpers with internal linkage, so nothing built
// for AVX2 can stand in for a baseline function at link time.

namespace platform::pipeline {

namespace {

using namespace BRZ_LANES;

// What a quad's footprint decided, for the filtering below.
struct QuadFootprint {
    float u[4], v[4];  // safe coordinates per lane
    int32_t probes;    // > 1: anisotropic probes along (axisU, axisV)
    float axisU, axisV;
    int32_t first, second;
    float blend;  // weight of level second; 0: first alone
    bool linear;  // bilinear within a level
};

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

// Sampler.cpp's SampleAxis forms the same indices and weights on the baseline.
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

float KernelLength(float a, float b) { return __builtin_sqrtf(a * a + b * b); }

// log2 of 1 + i / 256 for i = 0..256, rounded to float; worked out at compile
// time in double (ln m = 2 atanh((m - 1) / (m + 1)) as a series), so no run-time
// library routine, whose choice of code may differ between processors, is used.
constexpr double KernelSeriesLn(double m) {
    const double s = (m - 1.0) / (m + 1.0);
    const double s2 = s * s;
    double term = s, sum = 0.0;
    for (int k = 1; k < 80; k += 2) {
        sum += term / k;
        term *= s2;
    }
    return 2.0 * sum;
}

constexpr int kLog2Steps = 256;

struct KernelLog2Table {
    float at[kLog2Steps + 1];
    constexpr KernelLog2Table() : at() {
        const double ln2 = KernelSeriesLn(2.0);
        for (int i = 0; i < kLog2Steps; ++i) {
            at[i] = static_cast<float>(KernelSeriesLn(1.0 + static_cast<double>(i) / kLog2Steps) / ln2);
        }
        at[kLog2Steps] = 1.0f;
    }
};

constexpr KernelLog2Table kLog2Table;

// log2 from the exponent bits plus a straight line between table entries in
// the mantissa's top 8 bits, with the low 15 bits as the fraction: exact at
// powers of two, never decreasing, within 3e-6 of the true value. Two entries
// are close enough that their difference is exact, so a segment ends on the
// next one's start. 0 gives -infinity, negative and NaN give NaN.
float KernelLog2(float x) {
    if (!(x > 0.0f)) return x == 0.0f ? -__builtin_inff() : __builtin_nanf("");
    if (!(x - x == 0.0f)) return x;  // +infinity
    uint32_t bits = __builtin_bit_cast(uint32_t, x);
    int32_t exponent = static_cast<int32_t>(bits >> 23) - 127;
    if ((bits >> 23) == 0) {  // subnormal: scale up by 2^24 (exact)
        bits = __builtin_bit_cast(uint32_t, x * 16777216.0f);
        exponent = static_cast<int32_t>(bits >> 23) - 127 - 24;
    }
    const uint32_t mantissa = bits & 0x7FFFFFu;
    const uint32_t i = mantissa >> 15;
    const float fraction = static_cast<float>(static_cast<int32_t>(mantissa & 0x7FFFu)) * (1.0f / 32768.0f);
    const float low = kLog2Table.at[i];
    const float rise = kLog2Table.at[i + 1] - low;
    return static_cast<float>(exponent) + (low + rise * fraction);
}

// The mip levels and in-level filter for lambda (the rules of ChooseLevels).
void KernelChooseLevels(const TextureView& t, const SamplerState& s, float lambda, bool anisotropic,
                        QuadFootprint* f) {
    const int32_t last = t.levelCount - 1;
    const int32_t top = static_cast<int32_t>(s.maxMipLevel < static_cast<uint32_t>(last) ? s.maxMipLevel : last);
    f->first = f->second = top;
    f->blend = 0.0f;
    if (!(lambda > 0.0f)) {  // magnification, NaN included: the top level
        f->linear = s.magFilter != TextureFilter::Point;
        return;
    }
    f->linear = anisotropic || s.minFilter != TextureFilter::Point;
    auto clampLevel = [top, last](float level) {
        if (!(level < static_cast<float>(last))) return last;
        const int32_t i = KernelToInt32(level);
        return i < top ? top : i;
    };
    if (s.mipFilter == TextureFilter::Point) {
        f->first = f->second = clampLevel(__builtin_floorf(lambda + 0.5f));
    } else if (s.mipFilter == TextureFilter::Linear) {
        const float base = __builtin_floorf(lambda);
        f->first = clampLevel(base);
        f->second = clampLevel(base + 1.0f);
        f->blend = f->first == f->second ? 0.0f : lambda - base;
    }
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

float BRZ_MIP_LOG2(float x) { return KernelLog2(x); }

void BRZ_SAMPLE_QUAD(const TextureView& t, const SamplerState& s, const float u[4], const float v[4], Float4 out[4],
                     uint32_t laneMask) {
    QuadFootprint f;
    for (int i = 0; i < 4; ++i) {
        f.u[i] = KernelSafe(u[i]);
        f.v[i] = KernelSafe(v[i]);
    }
    const float w = static_cast<float>(t.levels[0].width);
    const float h = static_cast<float>(t.levels[0].height);
    const float dudx = (f.u[1] - f.u[0]) * w, dvdx = (f.v[1] - f.v[0]) * h;
    const float dudy = (f.u[2] - f.u[0]) * w, dvdy = (f.v[2] - f.v[0]) * h;
    const float rhoX = KernelLength(dudx, dvdx);
    const float rhoY = KernelLength(dudy, dvdy);
    const float major = rhoX > rhoY ? rhoX : rhoY;
    const float minor = rhoX > rhoY ? rhoY : rhoX;

    // Anisotropic rule: N = min(ceil(major / minor), MAXANISOTROPY) probes, each
    // filtered like LINEAR with the mip filter at lambda = log2(major / N), spaced
    // evenly along the major axis across the footprint and averaged in order.
    const bool anisotropic = s.minFilter == TextureFilter::Anisotropic;
    int32_t probes = 1;
    if (anisotropic && major > 0.0f) {
        const float ratio = minor > 0.0f ? __builtin_ceilf(major / minor) : static_cast<float>(s.maxAnisotropy);
        probes = ratio < static_cast<float>(s.maxAnisotropy) ? KernelToInt32(ratio)
                                                             : static_cast<int32_t>(s.maxAnisotropy);
        if (probes < 1) probes = 1;
    }
    const float lambda = KernelLog2(major / static_cast<float>(probes)) + s.mipLodBias;
    KernelChooseLevels(t, s, lambda, anisotropic, &f);
    f.probes = lambda > 0.0f ? probes : 1;
    f.axisU = f.axisV = 0.0f;
    if (f.probes > 1) {
        f.axisU = rhoX > rhoY ? f.u[1] - f.u[0] : f.u[2] - f.u[0];
        f.axisV = rhoX > rhoY ? f.v[1] - f.v[0] : f.v[2] - f.v[0];
    }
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
