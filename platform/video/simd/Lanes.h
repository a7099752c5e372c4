#pragma once
// The software device's one SIMD lane type: four floats (one texel's channels)
// and eight floats (two texels). Sources built with -mavx2 get the AVX2 form of
// Lanes8, all others two SSE2 halves. Both forms do the same IEEE operations in
// the same order lane by lane (no FMA, no approximate reciprocals), so a kernel
// written once against these gives the same bits in either build. Each build
// has its own namespace, so the two never meet at link time.
#include <cstdint>
#include <cstring>

#include <emmintrin.h>
#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace platform::simd {

#if defined(__AVX2__)
namespace avx2 {
#else
namespace sse2 {
#endif

struct Lanes4 {
    __m128 v;
};

inline Lanes4 Splat4(float value) { return {_mm_set1_ps(value)}; }
inline Lanes4 Set4(float a, float b, float c, float d) { return {_mm_setr_ps(a, b, c, d)}; }
inline Lanes4 operator+(Lanes4 a, Lanes4 b) { return {_mm_add_ps(a.v, b.v)}; }
inline Lanes4 operator*(Lanes4 a, Lanes4 b) { return {_mm_mul_ps(a.v, b.v)}; }
inline Lanes4 operator/(Lanes4 a, Lanes4 b) { return {_mm_div_ps(a.v, b.v)}; }
inline void Store(Lanes4 a, float out[4]) { _mm_storeu_ps(out, a.v); }
inline Lanes4 Load4(const float in[4]) { return {_mm_loadu_ps(in)}; }

// Rows to columns: a, b, c, d become (a.0, b.0, c.0, d.0), (a.1, ...), ...
inline void Transpose(Lanes4& a, Lanes4& b, Lanes4& c, Lanes4& d) { _MM_TRANSPOSE4_PS(a.v, b.v, c.v, d.v); }

// Four bytes at p as floats, each byte / 255.
inline Lanes4 UnitBytes4(const uint8_t* p) {
    int32_t word;
    std::memcpy(&word, p, 4);
    const __m128i zero = _mm_setzero_si128();
    const __m128i wide = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero);
    return {_mm_div_ps(_mm_cvtepi32_ps(wide), _mm_set1_ps(255.0f))};
}

#if defined(__AVX2__)

struct Lanes8 {
    __m256 v;
};

inline Lanes8 Splat8(float value) { return {_mm256_set1_ps(value)}; }
inline Lanes8 operator+(Lanes8 a, Lanes8 b) { return {_mm256_add_ps(a.v, b.v)}; }
inline Lanes8 operator*(Lanes8 a, Lanes8 b) { return {_mm256_mul_ps(a.v, b.v)}; }
inline Lanes4 Low(Lanes8 a) { return {_mm256_castps256_ps128(a.v)}; }
inline Lanes4 High(Lanes8 a) { return {_mm256_extractf128_ps(a.v, 1)}; }

// Four bytes at a (low half) and four at b (high half), each byte / 255.
inline Lanes8 UnitBytes8(const uint8_t* a, const uint8_t* b) {
    int32_t wa, wb;
    std::memcpy(&wa, a, 4);
    std::memcpy(&wb, b, 4);
    const __m256i wide = _mm256_cvtepu8_epi32(_mm_unpacklo_epi32(_mm_cvtsi32_si128(wa), _mm_cvtsi32_si128(wb)));
    return {_mm256_div_ps(_mm256_cvtepi32_ps(wide), _mm256_set1_ps(255.0f))};
}

#else

struct Lanes8 {
    __m128 lo, hi;
};

inline Lanes8 Splat8(float value) { return {_mm_set1_ps(value), _mm_set1_ps(value)}; }
inline Lanes8 operator+(Lanes8 a, Lanes8 b) { return {_mm_add_ps(a.lo, b.lo), _mm_add_ps(a.hi, b.hi)}; }
inline Lanes8 operator*(Lanes8 a, Lanes8 b) { return {_mm_mul_ps(a.lo, b.lo), _mm_mul_ps(a.hi, b.hi)}; }
inline Lanes4 Low(Lanes8 a) { return {a.lo}; }
inline Lanes4 High(Lanes8 a) { return {a.hi}; }

inline Lanes8 UnitBytes8(const uint8_t* a, const uint8_t* b) { return {UnitBytes4(a).v, UnitBytes4(b).v}; }

#endif

}  // namespace sse2 / avx2

}  // namespace platform::simd
