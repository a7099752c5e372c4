#pragma once
// Packed 32-bit colours: alpha << 24 | red << 16 | green << 8 | blue, so the
// bytes in memory are blue, green, red, alpha. Float forms use 0..1 with the
// factors 255 and 1/255.
#include <cstdint>
#include <type_traits>

constexpr float kInverse255 = 0.003921569f;

struct cColor {
    uint32_t value;

    static cColor FromChannels(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
        return {(a & 0xFFu) << 24 | (r & 0xFFu) << 16 | (g & 0xFFu) << 8 | (b & 0xFFu)};
    }
    uint32_t Alpha() const { return value >> 24; }
    uint32_t Red() const { return (value >> 16) & 0xFFu; }
    uint32_t Green() const { return (value >> 8) & 0xFFu; }
    uint32_t Blue() const { return value & 0xFFu; }

    // Each channel is trunc(value * 255), kept as its low 8 bits (no clamping:
    // inputs belong in [0, 1]); NaN and out-of-range products give 0.
    void SetFloat(float a, float r, float g, float b);
    void SetFloatRGB(float r, float g, float b);
    void GetFloat(float& a, float& r, float& g, float& b) const;
    void GetFloatRGB(float out[3]) const;
    void GetFloatRGBA(float out[4]) const;
    // Channel * other's channel / 255, rounded down.
    void Modulate(cColor other);
    void ModulateRGB(cColor other);
    void ScaleAlpha(float factor);
    void SetLerp(cColor c0, cColor c1, float t);
};

static_assert(sizeof(cColor) == 4 && std::is_trivially_copyable_v<cColor>);
