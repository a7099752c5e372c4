/*
 * Names the numbers that cross the video device interface. Scoped enumerations hold values where
 * one choice is made at a time, and plain uint32_t constants in small namespaces hold flag bits
 * that callers combine with OR. The three state enumerations also serve as table positions: each
 * has a slot count one past its largest value, so a state number can index an array directly. The
 * value sets further down are what gets stored in those slots, cast to uint32_t.
 */
#pragma once
// Values of the video device interface: result codes, formats, pools, usages,
// lock and clear flags, state numbers and their value sets. The numbers are the
// documented ones of the platform graphics interface the engine was written
// against; they are stored and compared as they stand.
#include <cstdint>

namespace platform {

// The nodiscard attribute makes the compiler warn when a caller drops a result, so an ignored
// result needs an explicit cast to void.
enum class [[nodiscard]] VideoResult : uint32_t{
    Ok = 0,
    NotFound = 0x88760866,
    DeviceLost = 0x88760868,
    DeviceNotReset = 0x88760869,
    NotAvailable = 0x8876086A,
    InvalidCall = 0x8876086C,
    OutOfVideoMemory = 0x8876017C,
};
// Only Ok counts as success. Any other value is a failure, including a number that has no name in
// the enumeration.
inline bool Succeeded(VideoResult result) { return result == VideoResult::Ok; }
const char* VideoResultName(VideoResult result);

// The first character lands in the lowest byte, so the code reads in order in little-endian
// memory: 'D','X','T','1' gives 0x31545844. The uint8_t casts stop a char with its top bit set
// from sign-extending over the bytes above it.
constexpr uint32_t FourCharacterCode(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

// Small sequential numbers and four-character codes share this type, so a format value is compared
// or switched on and is not fit as an array index.
enum class VideoFormat : uint32_t {
    Unknown = 0,
    A8R8G8B8 = 21,
    X8R8G8B8 = 22,
    D24S8 = 75,
    D24X8 = 77,
    D16 = 80,
    Index16 = 101,
    Index32 = 102,
    Dxt1 = FourCharacterCode('D', 'X', 'T', '1'),
    Dxt5 = FourCharacterCode('D', 'X', 'T', '5'),
    Yuy2 = FourCharacterCode('Y', 'U', 'Y', '2'),  // off-screen surfaces only: two pixels in Y0 U Y1 V
};
const char* VideoFormatName(VideoFormat format);
bool IsDepthFormat(VideoFormat format);

enum class VideoPool : uint32_t { Default = 0, Managed = 1, SystemMem = 2, Scratch = 3 };
const char* VideoPoolName(VideoPool pool);

// VertexLayout, VertexShader and PixelShader are our own kinds.
enum class ResourceKind : uint32_t { Surface = 1, Volume = 2, Texture = 3, VolumeTexture = 4, CubeTexture = 5, VertexBuffer = 6, IndexBuffer = 7, VertexLayout = 0x100, VertexShader = 0x101, PixelShader = 0x102 };

enum class DeviceKind : uint32_t { Hardware = 1, Reference = 2, Software = 3 };

enum class PrimitiveKind : uint32_t { PointList = 1, LineList = 2, LineStrip = 3, TriangleList = 4, TriangleStrip = 5, TriangleFan = 6 };

enum class TextureFilter : uint32_t { None = 0, Point = 1, Linear = 2, Anisotropic = 3 };

namespace usage {
// Each usage is a separate bit: a dynamic write-only buffer is 0x200 | 0x8 = 0x208.
constexpr uint32_t RenderTarget = 0x1;
constexpr uint32_t DepthStencil = 0x2;
constexpr uint32_t WriteOnly = 0x8;
constexpr uint32_t SoftwareProcessing = 0x10;
constexpr uint32_t Dynamic = 0x200;
}  // namespace usage

namespace lockflags {
constexpr uint32_t ReadOnly = 0x10;
constexpr uint32_t NoSysLock = 0x800;
// With NoOverwrite the caller promises to leave alone the data that earlier draws may still read,
// so the lock need not wait for them.
constexpr uint32_t NoOverwrite = 0x1000;
// With Discard the caller gives up the whole old content, so whatever it still needs must be
// written again.
constexpr uint32_t Discard = 0x2000;
}  // namespace lockflags

namespace clearflags {
// The bits combine, so one clear can cover several surfaces: colour and depth together are 0x1 |
// 0x2 = 0x3.
constexpr uint32_t Target = 0x1;
constexpr uint32_t ZBuffer = 0x2;
constexpr uint32_t Stencil = 0x4;
}  // namespace clearflags

namespace createflags {
constexpr uint32_t FpuPreserve = 0x2;
constexpr uint32_t Multithreaded = 0x4;
// This and the next two flags are alternatives that say where vertices are processed; the two
// flags above are independent of that choice.
constexpr uint32_t SoftwareVertexProcessing = 0x20;
constexpr uint32_t HardwareVertexProcessing = 0x40;
constexpr uint32_t MixedVertexProcessing = 0x80;
}  // namespace createflags

namespace presentinterval {
// Default and One are different numbers with the same effect in the window sink, which turns vsync
// off for Immediate alone.
constexpr uint32_t Default = 0;
constexpr uint32_t One = 0x1;
constexpr uint32_t Immediate = 0x80000000u;
}  // namespace presentinterval

// The values start at 1, so a zero-initialised field matches none of them.
enum class SwapEffect : uint32_t { Discard = 1, Flip = 2, Copy = 3 };

// Vertex format bits of the fixed layouts.
namespace fvf {
// The bits add up to a layout: position, diffuse colour and one texture coordinate set are 0x2 |
// 0x40 | 0x100 = 0x142.
constexpr uint32_t Xyz = 0x2;
constexpr uint32_t Normal = 0x10;
constexpr uint32_t Diffuse = 0x40;
constexpr uint32_t Tex1 = 0x100;
}  // namespace fvf

// The numbering has gaps, for example from 9 to 14. The wrap states are split in two runs, 128 to
// 135 and 198 to 205, so Wrap0 + n holds only for n up to 7; Wrap8 is 198, not 136, which is
// Clipping.
enum class RenderState : uint32_t {
    ZEnable = 7, FillMode = 8, ShadeMode = 9, ZWriteEnable = 14, AlphaTestEnable = 15, LastPixel = 16,
    SrcBlend = 19, DestBlend = 20, CullMode = 22, ZFunc = 23, AlphaRef = 24, AlphaFunc = 25,
    DitherEnable = 26, AlphaBlendEnable = 27, FogEnable = 28, SpecularEnable = 29, FogColor = 34,
    FogTableMode = 35, FogStart = 36, FogEnd = 37, FogDensity = 38, RangeFogEnable = 48,
    StencilEnable = 52, StencilFail = 53, StencilZFail = 54, StencilPass = 55, StencilFunc = 56,
    StencilRef = 57, StencilMask = 58, StencilWriteMask = 59, TextureFactor = 60,
    Wrap0 = 128, Wrap1 = 129, Wrap2 = 130, Wrap3 = 131, Wrap4 = 132, Wrap5 = 133, Wrap6 = 134, Wrap7 = 135,
    Clipping = 136, Lighting = 137, Ambient = 139, FogVertexMode = 140, ColorVertex = 141,
    LocalViewer = 142, NormalizeNormals = 143, DiffuseMaterialSource = 145,
    SpecularMaterialSource = 146, AmbientMaterialSource = 147, EmissiveMaterialSource = 148,
    VertexBlend = 151, ClipPlaneEnable = 152, PointSize = 154, PointSizeMin = 155,
    PointSpriteEnable = 156, PointScaleEnable = 157, PointScaleA = 158, PointScaleB = 159,
    PointScaleC = 160, MultisampleAntialias = 161, MultisampleMask = 162, PatchEdgeStyle = 163,
    DebugMonitorToken = 165, PointSizeMax = 166, IndexedVertexBlendEnable = 167,
    ColorWriteEnable = 168, TweenFactor = 170, BlendOp = 171, PositionDegree = 172,
    NormalDegree = 173, ScissorTestEnable = 174, SlopeScaleDepthBias = 175,
    AntialiasedLineEnable = 176, MinTessellationLevel = 178, MaxTessellationLevel = 179,
    AdaptiveTessX = 180, AdaptiveTessY = 181, AdaptiveTessZ = 182, AdaptiveTessW = 183,
    EnableAdaptiveTessellation = 184, TwoSidedStencilMode = 185, CcwStencilFail = 186,
    CcwStencilZFail = 187, CcwStencilPass = 188, CcwStencilFunc = 189, ColorWriteEnable1 = 190,
    ColorWriteEnable2 = 191, ColorWriteEnable3 = 192, BlendFactor = 193, SrgbWriteEnable = 194,
    DepthBias = 195, Wrap8 = 198, Wrap9 = 199, Wrap10 = 200, Wrap11 = 201, Wrap12 = 202,
    Wrap13 = 203, Wrap14 = 204, Wrap15 = 205, SeparateAlphaBlendEnable = 206,
    SrcBlendAlpha = 207, DestBlendAlpha = 208, BlendOpAlpha = 209,
};
// One past BlendOpAlpha (209). A state with a higher number needs this raised first, or a table of
// this size is indexed past its end. Slots for the unnamed numbers exist but have no enumerator.
constexpr uint32_t kRenderStateSlots = 210;

enum class SamplerState : uint32_t {
    AddressU = 1, AddressV = 2, AddressW = 3, BorderColor = 4, MagFilter = 5, MinFilter = 6,
    MipFilter = 7, MipMapLodBias = 8, MaxMipLevel = 9, MaxAnisotropy = 10, SrgbTexture = 11,
    ElementIndex = 12, DisplacementMapOffset = 13,
};
// One past DisplacementMapOffset (13); slot 0 has no named state.
constexpr uint32_t kSamplerStateSlots = 14;

enum class StageState : uint32_t {
    ColorOp = 1, ColorArg1 = 2, ColorArg2 = 3, AlphaOp = 4, AlphaArg1 = 5, AlphaArg2 = 6,
    BumpEnvMat00 = 7, BumpEnvMat01 = 8, BumpEnvMat10 = 9, BumpEnvMat11 = 10, TexCoordIndex = 11,
    BumpEnvLScale = 22, BumpEnvLOffset = 23, TextureTransformFlags = 24, ColorArg0 = 26,
    AlphaArg0 = 27, ResultArg = 28, Constant = 32,
};
// One past Constant (32), with unnamed slots such as 12 to 21 in between.
constexpr uint32_t kStageStateSlots = 33;

// Texture stage n is Texture0 + n for n from 0 to 3. World lies far above the rest, so a table
// indexed directly by these values would need 257 entries.
enum class TransformKind : uint32_t { View = 2, Projection = 3, Texture0 = 16, Texture1 = 17, Texture2 = 18, Texture3 = 19, World = 256 };

// Value sets of the states above.
enum class CullMode : uint32_t { None = 1, Cw = 2, Ccw = 3 };
enum class FillMode : uint32_t { Point = 1, Wireframe = 2, Solid = 3 };
enum class ShadeMode : uint32_t { Flat = 1, Gouraud = 2 };
// The value less one is a three-bit mask of the outcomes that pass: 1 for less, 2 for equal, 4 for
// greater. NotEqual is 6, and 6 - 1 = 5 = 1 + 4, so less and greater pass; Always is 8, giving 7,
// all three.
enum class CompareFunc : uint32_t { Never = 1, Less = 2, Equal = 3, LessEqual = 4, Greater = 5, NotEqual = 6, GreaterEqual = 7, Always = 8 };
// From SrcColor on the values come in pairs, an odd factor followed by its inverse: SrcAlpha is 5
// and InvSrcAlpha 6.
enum class BlendFactor : uint32_t {
    Zero = 1, One = 2, SrcColor = 3, InvSrcColor = 4, SrcAlpha = 5, InvSrcAlpha = 6,
    DestAlpha = 7, InvDestAlpha = 8, DestColor = 9, InvDestColor = 10,
};
enum class BlendOp : uint32_t { Add = 1, Subtract = 2, RevSubtract = 3, Min = 4, Max = 5 };
enum class FogMode : uint32_t { None = 0, Exp = 1, Exp2 = 2, Linear = 3 };
enum class MaterialSource : uint32_t { Material = 0, Color1 = 1, Color2 = 2 };
enum class StencilOp : uint32_t { Keep = 1 };
enum class TextureAddress : uint32_t { Wrap = 1, Mirror = 2, Clamp = 3, Border = 4 };
enum class TextureOp : uint32_t {
    Disable = 1, SelectArg1 = 2, SelectArg2 = 3, Modulate = 4, Modulate2x = 5, Modulate4x = 6,
    Add = 7, AddSigned = 8, AddSigned2x = 9, Subtract = 10, AddSmooth = 11,
    BlendDiffuseAlpha = 12, BlendTextureAlpha = 13,
};
enum class TextureArg : uint32_t { Diffuse = 0, Current = 1, Texture = 2, TFactor = 3 };
enum class ZBufferKind : uint32_t { False = 0, True = 1 };
// Lies above the low 16 bits, so it can be combined with a coordinate set number in the
// TexCoordIndex state: set 1 with this source is 0x10001.
constexpr uint32_t kTexCoordCameraSpaceNormal = 0x10000;

// Vertex layout element values.
enum class DeclType : uint8_t { Float1 = 0, Float2 = 1, Float3 = 2, Float4 = 3, Color = 4, UByte4 = 5, Short2 = 6, Short4 = 7, Unused = 17 };
enum class DeclMethod : uint8_t { Default = 0 };
enum class DeclUsage : uint8_t { Position = 0, Normal = 3, TexCoord = 5, Color = 10 };
// Stream number that marks the closing element of a vertex layout, so a layout needs no separate
// length.
constexpr uint16_t kDeclEndStream = 0xFF;

enum class LightKind : uint32_t { Point = 1, Spot = 2, Directional = 3 };

}  // namespace platform
