#pragma once
// Plain data of the drawing pipeline: vectors, matrices (row vectors: v' = v * M),
// the state numbers the pipeline understands (their documented values, so the
// device passes its stored state words unchanged) and the vertex-stage output.
#include <cstdint>

namespace platform::pipeline {

struct Float4 {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
};

// m[row][column]; a point transforms as the row (x, y, z, w) times the matrix.
struct Matrix4 {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

Float4 Transform(const Float4& v, const Matrix4& matrix);
Matrix4 Multiply(const Matrix4& a, const Matrix4& b);

enum class PrimitiveType : uint32_t { LineList = 2, TriangleList = 4, TriangleStrip = 5, TriangleFan = 6 };
enum class CullMode : uint32_t { None = 1, Cw = 2, Ccw = 3 };
enum class CompareFunc : uint32_t {
    Never = 1, Less = 2, Equal = 3, LessEqual = 4, Greater = 5, NotEqual = 6, GreaterEqual = 7, Always = 8
};
enum class BlendFactor : uint32_t {
    Zero = 1, One = 2, SrcColor = 3, InvSrcColor = 4, SrcAlpha = 5, InvSrcAlpha = 6,
    DestAlpha = 7, InvDestAlpha = 8, DestColor = 9, InvDestColor = 10
};
enum class BlendOp : uint32_t { Add = 1, Subtract = 2, RevSubtract = 3, Min = 4, Max = 5 };
enum class FogMode : uint32_t { None = 0, Exp = 1, Exp2 = 2, Linear = 3 };
enum class TextureOp : uint32_t {
    Disable = 1, SelectArg1 = 2, SelectArg2 = 3, Modulate = 4, Modulate2x = 5, Add = 7,
    Subtract = 10, BlendTextureAlpha = 13
};
enum class TextureArg : uint32_t { Diffuse = 0, Current = 1, Texture = 2, TFactor = 3 };
enum class TextureAddress : uint32_t { Wrap = 1, Clamp = 3 };
enum class TextureFilter : uint32_t { None = 0, Point = 1, Linear = 2, Anisotropic = 3 };
enum class MaterialSource : uint32_t { Material = 0, Color1 = 1, Color2 = 2 };
enum class LightType : uint32_t { Point = 1, Directional = 3 };
enum class DepthFormat : uint32_t { D24 = 0, D16 = 1, D16InWord = 2 };

constexpr uint32_t kTexCoordCameraSpaceNormal = 0x10000;
constexpr uint32_t kTexCoordCameraSpacePosition = 0x20000;
constexpr uint32_t kTextureTransformProjected = 0x100;
constexpr int kStageCount = 4;
constexpr int kVertexConstantCount = 96;
constexpr int kPixelConstantCount = 8;

// What a vertex stage (fixed function or program) hands to the rasteriser.
struct VertexOut {
    Float4 position;             // clip space
    Float4 colour;               // saturated
    Float4 texCoord[kStageCount];
    float fog = 1.0f;            // used only when the draw has vertex fog
};

// A colour as a device state word holds it: 0xAARRGGBB.
inline Float4 ColourFromWord(uint32_t argb) {
    return {static_cast<float>((argb >> 16) & 0xFF) / 255.0f, static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
            static_cast<float>(argb & 0xFF) / 255.0f, static_cast<float>(argb >> 24) / 255.0f};
}

}  // namespace platform::pipeline
