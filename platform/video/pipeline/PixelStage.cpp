/*
 * Turns the raw texture-stage words of a draw into a checked Combiner, runs that combiner on one
 * pixel's colours, and blends the result into a BGRA pixel in memory. MakeCombiner comes first: it
 * rejects operations and arguments that the arithmetic does not handle, so RunCombiner can run
 * without error paths. RunCombiner passes a running colour from stage to stage, and BlendAndWrite
 * rounds a source colour to bytes before combining it with the stored pixel. The functions share
 * no state beyond their arguments.
 */
#include "platform/video/pipeline/PixelStage.h"

#include "platform/video/pipeline/FloatRules.h"

namespace platform::pipeline {

namespace {

// Disable (1) is not accepted here, because MakeCombiner treats it separately for colour and
// alpha.
bool KnownOp(uint32_t op) {
    switch (op) {
    case 2: case 3: case 4: case 5: case 7: case 10: case 13: return true;
    default: return false;
    }
}

bool UsesArg1(TextureOp op) { return op != TextureOp::SelectArg2; }
bool UsesArg2(TextureOp op) { return op != TextureOp::SelectArg1; }

// An unused argument is stored as Current whatever its word holds. A stray value there then
// neither fails the draw nor, if it is 2 (Texture), sets a bit in textureMask.
bool CheckArg(uint32_t word, bool used, int stage, const char* which, TextureArg* out, std::string* reason) {
    if (!used) {
        *out = TextureArg::Current;
        return true;
    }
    if (word > 3) {
        *reason = "stage " + std::to_string(stage) + " " + which + " " + std::to_string(word) + " not supported";
        return false;
    }
    *out = static_cast<TextureArg>(word);
    return true;
}

// BlendTextureAlpha weighs a against b by the stage's own texture alpha: a = 1, b = 0.5 and alpha
// 0.25 give 0.25 + 0.375 = 0.625.
float ApplyOp(TextureOp op, float a, float b, float textureAlpha) {
    switch (op) {
    case TextureOp::SelectArg1: return Saturate(a);
    case TextureOp::SelectArg2: return Saturate(b);
    case TextureOp::Modulate: return Saturate(a * b);
    case TextureOp::Modulate2x: return Saturate(2.0f * (a * b));
    case TextureOp::Add: return Saturate(a + b);
    case TextureOp::Subtract: return Saturate(a - b);
    case TextureOp::BlendTextureAlpha: return Saturate(a * textureAlpha + b * (1.0f - textureAlpha));
    default: return a;
    }
}

}  // namespace

// On failure, reason names the first bad word and out may hold the stages before it, so out is
// usable only after true. On success reason is left untouched.
bool MakeCombiner(const StageWords words[kStageCount], Combiner* out, std::string* reason) {
    *out = Combiner{};
    for (int i = 0; i < kStageCount; ++i) {
        const StageWords& w = words[i];
        // The first disabled colour operation ends the chain, and words of later stages are not
        // even checked. If stage 0 is disabled, stageCount stays 0 and RunCombiner returns the
        // diffuse colour.
        if (w.colourOp == static_cast<uint32_t>(TextureOp::Disable)) {
            break;
        }
        Combiner::Stage& s = out->stages[i];
        if (!KnownOp(w.colourOp)) {
            *reason = "stage " + std::to_string(i) + " colour operation " + std::to_string(w.colourOp) + " not supported";
            return false;
        }
        if (w.alphaOp != static_cast<uint32_t>(TextureOp::Disable) && !KnownOp(w.alphaOp)) {
            *reason = "stage " + std::to_string(i) + " alpha operation " + std::to_string(w.alphaOp) + " not supported";
            return false;
        }
        s.colourOp = static_cast<TextureOp>(w.colourOp);
        s.alphaOp = static_cast<TextureOp>(w.alphaOp);
        // UsesArg1 and UsesArg2 both return true for Disable, so this flag is needed to keep the
        // arguments of a disabled alpha operation from being checked.
        const bool alphaLive = s.alphaOp != TextureOp::Disable;
        if (!CheckArg(w.colourArg1, UsesArg1(s.colourOp), i, "colour argument 1", &s.colourArg1, reason) ||
            !CheckArg(w.colourArg2, UsesArg2(s.colourOp), i, "colour argument 2", &s.colourArg2, reason) ||
            !CheckArg(w.alphaArg1, alphaLive && UsesArg1(s.alphaOp), i, "alpha argument 1", &s.alphaArg1, reason) ||
            !CheckArg(w.alphaArg2, alphaLive && UsesArg2(s.alphaOp), i, "alpha argument 2", &s.alphaArg2, reason)) {
            return false;
        }
        const bool texture = s.colourArg1 == TextureArg::Texture || s.colourArg2 == TextureArg::Texture ||
                             s.alphaArg1 == TextureArg::Texture || s.alphaArg2 == TextureArg::Texture ||
                             s.colourOp == TextureOp::BlendTextureAlpha || s.alphaOp == TextureOp::BlendTextureAlpha;
        // BlendTextureAlpha reads the texture without naming it as an argument, hence its part in
        // the test. Stages 0 and 2 reading textures give mask 5.
        if (texture) {
            out->textureMask |= 1u << i;
        }
        out->stageCount = i + 1;
    }
    return true;
}

Float4 RunCombiner(const Combiner& c, const Float4& diffuse, const Float4 texture[kStageCount],
                   const Float4& textureFactor) {
    // Starting from diffuse makes Current mean the diffuse colour in stage 0.
    Float4 current = diffuse;
    for (int i = 0; i < c.stageCount; ++i) {
        const Combiner::Stage& s = c.stages[i];
        auto arg = [&](TextureArg a) -> const Float4& {
            switch (a) {
            case TextureArg::Diffuse: return diffuse;
            case TextureArg::Texture: return texture[i];
            case TextureArg::TFactor: return textureFactor;
            default: return current;
            }
        };
        const Float4& a1 = arg(s.colourArg1);
        const Float4& a2 = arg(s.colourArg2);
        // Read for every active stage, even one outside textureMask, so texture[i] must hold an
        // initialised value there too.
        const float ta = texture[i].w;
        // a1 and a2 may refer to current itself, so the result is built apart; writing into
        // current directly would let later channels see changed inputs.
        Float4 next;
        next.x = ApplyOp(s.colourOp, a1.x, a2.x, ta);
        next.y = ApplyOp(s.colourOp, a1.y, a2.y, ta);
        next.z = ApplyOp(s.colourOp, a1.z, a2.z, ta);
        // A disabled alpha operation carries the previous alpha through while the colour still
        // changes.
        next.w = s.alphaOp == TextureOp::Disable ? current.w
                                                  : ApplyOp(s.alphaOp, arg(s.alphaArg1).w, arg(s.alphaArg2).w, ta);
        current = next;
    }
    return current;
}

namespace {

// Factor for one channel (index 0..2 colour, 3 alpha) from unorm-derived floats.
float Factor(BlendFactor f, const float src[4], const float dst[4], int channel) {
    // The alpha factors apply to all four channels, while the colour factors pick the matching
    // channel, which for channel 3 is alpha. A value outside the enumerators acts as One.
    switch (f) {
    case BlendFactor::Zero: return 0.0f;
    case BlendFactor::One: return 1.0f;
    case BlendFactor::SrcColor: return src[channel];
    case BlendFactor::InvSrcColor: return 1.0f - src[channel];
    case BlendFactor::SrcAlpha: return src[3];
    case BlendFactor::InvSrcAlpha: return 1.0f - src[3];
    case BlendFactor::DestAlpha: return dst[3];
    case BlendFactor::InvDestAlpha: return 1.0f - dst[3];
    case BlendFactor::DestColor: return dst[channel];
    case BlendFactor::InvDestColor: return 1.0f - dst[channel];
    }
    return 1.0f;
}

}  // namespace

// The source is rounded to bytes even when blending, so both blend inputs are multiples of 1/255.
// The stored pixel is read in full before a byte of it is written.
void BlendAndWrite(const OutputState& s, const Float4& source, uint8_t* bgra) {
    // Channels in R, G, B, A order; memory holds B, G, R, A.
    const uint8_t srcBytes[4] = {UnitToByte(source.x), UnitToByte(source.y), UnitToByte(source.z),
                                 UnitToByte(source.w)};
    uint8_t result[4] = {srcBytes[0], srcBytes[1], srcBytes[2], srcBytes[3]};
    const uint8_t dstBytes[4] = {bgra[2], bgra[1], bgra[0], bgra[3]};
    if (s.blend) {
        float src[4], dst[4];
        for (int c = 0; c < 4; ++c) {
            src[c] = static_cast<float>(srcBytes[c]) / 255.0f;
            dst[c] = static_cast<float>(dstBytes[c]) / 255.0f;
        }
        for (int c = 0; c < 4; ++c) {
            // With SrcAlpha and InvSrcAlpha, a source byte of 255 at alpha 128 over 0 gives a =
            // 128/255 and b = 0.
            const float a = src[c] * Factor(s.srcBlend, src, dst, c);
            const float b = dst[c] * Factor(s.destBlend, src, dst, c);
            float r;
            switch (s.blendOp) {
            case BlendOp::Subtract: r = a - b; break;
            case BlendOp::RevSubtract: r = b - a; break;
            // Min and Max compare the unscaled channels, so the blend factors have no effect on
            // them.
            case BlendOp::Min: r = src[c] < dst[c] ? src[c] : dst[c]; break;
            case BlendOp::Max: r = src[c] > dst[c] ? src[c] : dst[c]; break;
            default: r = a + b; break;
            }
            // r can leave 0..1 here: One with One reaches 2, and the subtractions can go below 0.
            result[c] = UnitToByte(r);
        }
    }
    // Mask bits run red, green, blue, alpha from the lowest, unlike the byte order in memory. A
    // mask of 7 keeps the stored alpha.
    const uint32_t mask = s.colourWriteMask;
    if (mask & 1) bgra[2] = result[0];
    if (mask & 2) bgra[1] = result[1];
    if (mask & 4) bgra[0] = result[2];
    if (mask & 8) bgra[3] = result[3];
}

}  // namespace platform::pipeline
