/*
 * Packs floats into 32-bit colours, unpacks them, and multiplies, fades and blends whole colours.
 * Each changing method rebuilds the value through FromChannels, so a channel that must stay is
 * read from the old value and passed in again. SetLerp unpacks both colours, blends the floats and
 * packs them with SetFloat, so its result is truncated like that of the other float setters.
 */
#include "cCore/cColor.h"

#include "cCore/cFloatConvert.h"

namespace {

// 0.5 gives 127.5 and is cut to 127; 2.0 gives 510 (0x1FE), whose low byte is 254, so values above
// 1 wrap.
uint32_t ChannelFromFloat(float v) {
    return static_cast<uint32_t>(FloatToInt32(v * 255.0f)) & 0xFFu;
}

}  // namespace

void cColor::SetFloat(float a, float r, float g, float b) {
    *this = FromChannels(ChannelFromFloat(a), ChannelFromFloat(r), ChannelFromFloat(g), ChannelFromFloat(b));
}

void cColor::SetFloatRGB(float r, float g, float b) {
    *this = FromChannels(Alpha(), ChannelFromFloat(r), ChannelFromFloat(g), ChannelFromFloat(b));
}

void cColor::GetFloat(float& a, float& r, float& g, float& b) const {
    a = static_cast<float>(Alpha()) * kInverse255;
    r = static_cast<float>(Red()) * kInverse255;
    g = static_cast<float>(Green()) * kInverse255;
    b = static_cast<float>(Blue()) * kInverse255;
}

void cColor::GetFloatRGB(float out[3]) const {
    out[0] = static_cast<float>(Red()) * kInverse255;
    out[1] = static_cast<float>(Green()) * kInverse255;
    out[2] = static_cast<float>(Blue()) * kInverse255;
}

void cColor::GetFloatRGBA(float out[4]) const {
    GetFloatRGB(out);
    out[3] = static_cast<float>(Alpha()) * kInverse255;
}

// 255 leaves the other factor unchanged; 128 with 128 gives 16384 / 255, stored as 64.
void cColor::Modulate(cColor other) {
    *this = FromChannels(Alpha() * other.Alpha() / 255u, Red() * other.Red() / 255u,
                         Green() * other.Green() / 255u, Blue() * other.Blue() / 255u);
}

void cColor::ModulateRGB(cColor other) {
    *this = FromChannels(Alpha(), Red() * other.Red() / 255u, Green() * other.Green() / 255u,
                         Blue() * other.Blue() / 255u);
}

// Alpha 255 with factor 0.25 gives 63.75, stored as 63.
void cColor::ScaleAlpha(float factor) {
    float scaled = static_cast<float>(Alpha()) * kInverse255 * factor;
    *this = FromChannels(ChannelFromFloat(scaled), Red(), Green(), Blue());
}

void cColor::SetLerp(cColor c0, cColor c1, float t) {
    float a0, r0, g0, b0, a1, r1, g1, b1;
    c0.GetFloat(a0, r0, g0, b0);
    c1.GetFloat(a1, r1, g1, b1);
    SetFloat(a0 + (a1 - a0) * t, r0 + (r1 - r0) * t, g0 + (g1 - g0) * t, b0 + (b1 - b0) * t);
}
