#pragma once
// Arithmetic the materials' vertex and pixel programs share. The operations
// run in one fixed order (no fused multiply-add), so every program that uses
// them gives the same bits for the same inputs.
#include "engine/video/eVideoResources.h"
#include "platform/video/pipeline/PipelineTypes.h"
#include "platform/video/pipeline/VertexStage.h"

namespace materialmath {

using platform::pipeline::ConstantView;
using platform::pipeline::Float4;

inline float Dot4(const Float4& a, const Float4& b) {
    return ((a.x * b.x + a.y * b.y) + a.z * b.z) + a.w * b.w;
}

inline float Dot3(const Float4& a, const Float4& b) {
    return (a.x * b.x + a.y * b.y) + a.z * b.z;
}

// 0 to 1; NaN gives 0.
inline float Clamp01(float value) {
    return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
}

inline Float4 Mul(const Float4& a, const Float4& b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w};
}

// The row vector v times the transposed matrix in four registers from first.
inline Float4 Transform4(const Float4& v, const ConstantView& constants, int32_t first) {
    return {Dot4(v, constants.Read(first)), Dot4(v, constants.Read(first + 1)), Dot4(v, constants.Read(first + 2)),
            Dot4(v, constants.Read(first + 3))};
}

// The direction v times the 3 x 3 part of the transposed matrix from first; w 0.
inline Float4 Transform3(const Float4& v, const ConstantView& constants, int32_t first) {
    return {Dot3(v, constants.Read(first)), Dot3(v, constants.Read(first + 1)), Dot3(v, constants.Read(first + 2)),
            0.0f};
}

// a / b, or 0 when b is 0: divisions by values that come from data.
inline float GuardedDivide(float a, float b) {
    return b != 0.0f ? a / b : 0.0f;
}

// c24 x (1 + c31) with alpha c24.a x alphaFactor: the flat colour of the
// shadow and projected model programs.
inline Float4 TintColour(const ConstantView& constants, float alphaFactor) {
    const Float4 colour = constants.Read(24);
    const Float4 tint = constants.Read(31);
    return {colour.x * (1.0f + tint.x), colour.y * (1.0f + tint.y), colour.z * (1.0f + tint.z), colour.w * alphaFactor};
}

// A vertex format descriptor of a program and its two element lists.
inline eVertexFormat MakeVertexFormat(const platform::pipeline::VertexProgram* program,
                                      const platform::VideoVertexElement* shaderElements,
                                      const platform::VideoVertexElement* fixedElements) {
    eVertexFormat format;
    format.byteCode = program;
    format.shaderElements = shaderElements;
    format.fixedElements = fixedElements;
    return format;
}

}  // namespace materialmath
