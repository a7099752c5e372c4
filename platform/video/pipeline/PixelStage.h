#pragma once
// Pixel stage: native pixel programs over 2x2 quads, the texture-stage combiner,
// and the per-pixel tests and blending that follow them. Values are floats from
// 0 to 1; only the shaded result is saturated, intermediates keep full range.
#include "platform/video/pipeline/PipelineTypes.h"

#include <cstdint>
#include <string>

namespace platform::pipeline {

// Lanes as the sampler numbers them: 0 (x, y), 1 (x + 1, y), 2 (x, y + 1), 3 (x + 1, y + 1).
// A program computes each lane from that lane's inputs: lanes that will not be
// written (outside the primitive, or hidden by the depth test) are not sampled
// and their t reads (0, 0, 0, 0).
struct PixelQuad {
    Float4 v0[4];                 // interpolated vertex colour
    Float4 t[kStageCount][4];     // sampled stage colours, for the stages the program reads
    const Float4* constants;      // c0-c7
};

class PixelProgram {
public:
    virtual ~PixelProgram() = default;
    virtual uint32_t TextureReadMask() const = 0;  // bit N: reads tN
    virtual void Run(const PixelQuad& quad, Float4 out[4]) const = 0;
};

// Stage words in the order COLOROP, COLORARG1, COLORARG2, ALPHAOP, ALPHAARG1, ALPHAARG2.
struct StageWords {
    uint32_t colourOp = 1, colourArg1 = 2, colourArg2 = 1, alphaOp = 1, alphaArg1 = 2, alphaArg2 = 1;
};

struct Combiner {
    struct Stage {
        TextureOp colourOp, alphaOp;  // alphaOp Disable: keep CURRENT alpha
        TextureArg colourArg1, colourArg2, alphaArg1, alphaArg2;
    };
    Stage stages[kStageCount];
    int stageCount = 0;
    uint32_t textureMask = 0;  // stages whose texture is read
};

// Validates the live stages (up to the first COLOROP DISABLE); false with a reason
// for operations or arguments the combiner does not have.
[[nodiscard]] bool MakeCombiner(const StageWords words[kStageCount], Combiner* outCombiner,
                                std::string* outReason);

Float4 RunCombiner(const Combiner& combiner, const Float4& diffuse, const Float4 texture[kStageCount],
                   const Float4& textureFactor);

struct OutputState {
    bool alphaTest = false;
    CompareFunc alphaFunc = CompareFunc::Always;
    uint32_t alphaRef = 0;
    bool depthTest = true;   // ZENABLE (no depth surface: no test)
    CompareFunc depthFunc = CompareFunc::LessEqual;
    bool depthWrite = true;
    bool fog = false;        // FOGENABLE
    FogMode fogTableMode = FogMode::None;
    float fogStart = 0.0f, fogEnd = 1.0f;
    bool fogUsesW = true;    // perspective projection: range from w, else from device z
    uint32_t fogColour = 0;  // 0xAARRGGBB
    bool blend = false;
    BlendFactor srcBlend = BlendFactor::One, destBlend = BlendFactor::Zero;
    BlendOp blendOp = BlendOp::Add;
    uint32_t colourWriteMask = 0xF;  // red 1, green 2, blue 4, alpha 8
};

inline bool Compare(CompareFunc func, uint32_t value, uint32_t reference) {
    switch (func) {
    case CompareFunc::Never: return false;
    case CompareFunc::Less: return value < reference;
    case CompareFunc::Equal: return value == reference;
    case CompareFunc::LessEqual: return value <= reference;
    case CompareFunc::Greater: return value > reference;
    case CompareFunc::NotEqual: return value != reference;
    case CompareFunc::GreaterEqual: return value >= reference;
    default: return true;
    }
}

// Linear table fog factor for range d; FOGEND <= FOGSTART: 1 before FOGEND, 0 from it.
// A NaN factor counts as no fog.
inline float LinearFogFactor(float d, float fogStart, float fogEnd) {
    if (fogEnd <= fogStart) {
        return d < fogEnd ? 1.0f : 0.0f;
    }
    const float f = (fogEnd - d) / (fogEnd - fogStart);
    if (!(f == f)) {
        return 1.0f;
    }
    return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
}

// Blends a saturated source colour over destination bytes B, G, R, A and writes
// through the colour mask.
void BlendAndWrite(const OutputState& state, const Float4& source, uint8_t* bgra);

}  // namespace platform::pipeline
