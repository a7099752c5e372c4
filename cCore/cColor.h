#pragma once
// Packed 32-bit colours: alpha << 24 | red << 16 | green << 8 | blue, so the
// bytes in memory are blue, green, red, alpha. Float forms use 0..1 with the
// factors 255 and 1/255. Inline: particles call them per particle and vertex.
#include "cCore/cFloatConvert.h"

#include <cstdint>
#include <type_traits>

constexpr float kInverse255 = 0.003921569f;

struct cColor {
    uint32_t value;

    static cColor FromChannels(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
        return {(a & 0xFFu) << 24 | (r & 0xFFu) << 16 | (g & 0xFFu) << 8 | (b & 0xFFu)};
    }
    // trunc(v * 255), kept as its low 8 bits; NaN and out-of-range products give 0.
    static uint32_t ChannelFromFloat(float v) { return static_cast<uint32_t>(FloatToInt32(v * 255.0f)) & 0xFFu; }
    uint32_t Alpha() const { return value >> 24; }
    uint32_t Red() const { return (value >> 16) & 0xFFu; }
    uint32_t Green() const { return (value >> 8) & 0xFFu; }
    uint32_t Blue() const { return value & 0xFFu; }

    // Each channel is ChannelFromFloat of its value (no clamping: inputs belong in [0, 1]).
    void SetFloat(float a, float r, float g, float b) {
        *this = FromChannels(ChannelFromFloat(a), ChannelFromFloat(r), ChannelFromFloat(g), ChannelFromFloat(b));
    }
    void SetFloatRGB(float r, float g, float b) {
        *this = FromChannels(Alpha(), ChannelFromFloat(r), ChannelFromFloat(g), ChannelFromFloat(b));
    }
    void GetFloat(float& a, float& r, float& g, float& b) const {
        a = static_cast<float>(Alpha()) * kInverse255;
        r = static_cast<float>(Red()) * kInverse255;
        g = static_cast<float>(Green()) * kInverse255;
        b = static_cast<float>(Blue()) * kInverse255;
    }
    void GetFloatRGB(float out[3]) const {
        out[0] = static_cast<float>(Red()) * kInverse255;
        out[1] = static_cast<float>(Green()) * kInverse255;
        out[2] = static_cast<float>(Blue()) * kInverse255;
    }
    void GetFloatRGBA(float out[4]) const {
        GetFloatRGB(out);
        out[3] = static_cast<float>(Alpha()) * kInverse255;
    }
    // Channel * other's channel / 255, rounded down.
    void Modulate(cColor other) {
        *this = FromChannels(Alpha() * other.Alpha() / 255u, Red() * other.Red() / 255u,
                             Green() * other.Green() / 255u, Blue() * other.Blue() / 255u);
    }
    void ModulateRGB(cColor other) {
        *this = FromChannels(Alpha(), Red() * other.Red() / 255u, Green() * other.Green() / 255u,
                             Blue() * other.Blue() / 255u);
    }
    void ScaleAlpha(float factor) {
        const float scaled = static_cast<float>(Alpha()) * kInverse255 * factor;
        *this = FromChannels(ChannelFromFloat(scaled), Red(), Green(), Blue());
    }
    // Every channel through the float form: c0 + (c1 - c0) * t. Each of the 256
    // channel values survives the round trip, so equal colours and a finite t
    // give c0's bits.
    void SetLerp(cColor c0, cColor c1, float t) {
        float a0, r0, g0, b0, a1, r1, g1, b1;
        c0.GetFloat(a0, r0, g0, b0);
        c1.GetFloat(a1, r1, g1, b1);
        SetFloat(a0 + (a1 - a0) * t, r0 + (r1 - r0) * t, g0 + (g1 - g0) * t, b0 + (b1 - b0) * t);
    }
};

static_assert(sizeof(cColor) == 4 && std::is_trivially_copyable_v<cColor>);
