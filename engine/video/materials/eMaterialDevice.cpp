/*
 * Puts material state on the video device along two paths: shader registers and a bound pixel
 * shader, or fixed-function transforms, lights and stage combiners. Functions that serve both
 * paths test VideoShaderFlags when called, and they test the vertex and pixel bits separately. The
 * device pointer is fetched on each call and result codes are dropped, so state setters do nothing
 * without a device. Matrices are built for row vectors: the fixed-function device gets them as
 * they are, vertex registers get them transposed. The reflection flag and the light factors are
 * shared values handed out by reference, so a write to either affects later calls.
 */
#include "engine/video/materials/eMaterialDevice.h"

#include "cCore/cMatrix4.h"
#include "engine/video/eTexture.h"
#include "engine/video/eVideoDevice.h"
#include "engine/video/eVideoPresent.h"
#include "engine/video/eVideoResources.h"

#include <cstring>

using namespace platform;

namespace {

// Read by SetCullMode at the time of the call, so a change affects only cull modes set afterwards.
uint8_t reflectionPass = 0;
eModelLightFactors lightFactors;

VideoDevice* Device() {
    return GetVideoDeviceState().device;
}

bool UsesVertexShaders() {
    return (VideoShaderFlags() & shaderflags::Vertex) != 0;
}

VideoColor ColorOf(uint32_t color) {
    float c[4];
    ExpandColor(color, c);
    return {c[0], c[1], c[2], c[3]};
}

void SetState(RenderState state, uint32_t value) {
    if (Device() != nullptr) (void)Device()->SetRenderState(state, value);
}

}  // namespace

uint8_t& ReflectionPassFlag() {
    return reflectionPass;
}

eModelLightFactors& ModelLightFactors() {
    return lightFactors;
}

// Red sits in bits 16-23 and alpha in the top byte: 0x80FF0000 gives {1, 0, 0, 0.502}, since 128 /
// 255 is about 0.502.
void ExpandColor(uint32_t color, float out[4]) {
    constexpr float k = 1.0f / 255.0f;
    out[0] = float((color >> 16) & 0xFF) * k;
    out[1] = float((color >> 8) & 0xFF) * k;
    out[2] = float(color & 0xFF) * k;
    out[3] = float(color >> 24) * k;
}

void SetStageState(uint32_t stage, StageState state, uint32_t value) {
    if (Device() != nullptr) (void)Device()->SetTextureStageState(stage, state, value);
}

void SetCullMode(uint32_t mode) {
    CullMode cull = CullMode::None;
    // Mirroring reverses the winding of a triangle on screen, so under the reflection flag the two
    // culling modes trade windings. Modes other than 1 and 2 keep None and draw both sides.
    if (mode == 1) cull = reflectionPass != 0 ? CullMode::Ccw : CullMode::Cw;
    if (mode == 2) cull = reflectionPass != 0 ? CullMode::Cw : CullMode::Ccw;
    SetState(RenderState::CullMode, uint32_t(cull));
}

const VideoMatrix* ToDeviceMatrix(const cMatrix4& matrix) {
    static VideoMatrix buffer;
    // Copies sizeof buffer.m bytes without reordering, so cMatrix4 must keep the same element type
    // and row order as VideoMatrix. Use the pointer before the next conversion; two results cannot
    // be held at once.
    std::memcpy(buffer.m, matrix.m, sizeof buffer.m);
    return &buffer;
}

void SetWorldTransform(const cMatrix4& matrix) {
    // With vertex shaders the world matrix reaches the programs already multiplied into constant
    // registers, so the device's world transform is left alone.
    if (UsesVertexShaders() || Device() == nullptr) return;
    (void)Device()->SetTransform(TransformKind::World, ToDeviceMatrix(matrix));
}

// Gets an unlit result out of the lighting stage: light 0 is off, and white ambient light times
// the vertex colour passes that colour through. The material's emissive part is then added on top.
// The texture factor is only stored here; a combiner that reads TFactor has to apply it.
void SetFixedFunctionColour(uint32_t textureFactor, uint32_t emissive) {
    VideoDevice* device = Device();
    if (device == nullptr) return;
    (void)device->SetRenderState(RenderState::AmbientMaterialSource, uint32_t(MaterialSource::Color1));
    (void)device->SetRenderState(RenderState::Ambient, 0x00FFFFFF);
    (void)device->SetRenderState(RenderState::DiffuseMaterialSource, uint32_t(MaterialSource::Color1));
    (void)device->SetRenderState(RenderState::EmissiveMaterialSource, uint32_t(MaterialSource::Material));
    VideoMaterial material;
    material.diffuse = {1, 1, 1, 1};
    material.emissive = ColorOf(emissive);
    (void)device->SetMaterial(&material);
    (void)device->LightEnable(0, false);
    (void)device->SetRenderState(RenderState::TextureFactor, textureFactor);
}

// Counterpart of SetFixedFunctionColour with light 0 on. Ambient is zero, so the caller has to
// fold any ambient light into emissive. Both functions write the same material sources, ambient
// value and light switch, so either one can follow the other without leftovers.
void SetFixedFunctionLight(uint32_t textureFactor, uint32_t lightColor, uint32_t emissive, const cVector3& direction) {
    VideoDevice* device = Device();
    if (device == nullptr) return;
    (void)device->SetRenderState(RenderState::AmbientMaterialSource, uint32_t(MaterialSource::Material));
    (void)device->SetRenderState(RenderState::DiffuseMaterialSource, uint32_t(MaterialSource::Color1));
    (void)device->SetRenderState(RenderState::EmissiveMaterialSource, uint32_t(MaterialSource::Material));
    (void)device->SetRenderState(RenderState::Ambient, 0);
    VideoMaterial material;
    material.diffuse = {1, 1, 1, 1};
    material.emissive = ColorOf(emissive);
    (void)device->SetMaterial(&material);
    VideoLight light;
    light.kind = LightKind::Directional;
    light.diffuse = ColorOf(lightColor);
    light.direction = {direction.x, direction.y, direction.z};
    // Constant attenuation of 1 leaves the light at its full colour.
    light.attenuation0 = 1.0f;
    (void)device->SetLight(0, &light);
    (void)device->LightEnable(0, true);
    (void)device->SetRenderState(RenderState::TextureFactor, textureFactor);
}

void SetVertexConstant(uint32_t start, float x, float y, float z, float w) {
    const float v[4] = {x, y, z, w};
    if (Device() != nullptr) (void)Device()->SetVertexShaderConstantF(start, v, 1);
}

// After the transpose each register holds one column of the row-vector matrix, so a program gets
// each output component from a single four-part dot product. The call fills start to start + 3.
void SetVertexConstantTransposed(uint32_t start, const cMatrix4& matrix) {
    cMatrix4 transposed;
    transposed.SetTranspose(matrix);
    if (Device() != nullptr) (void)Device()->SetVertexShaderConstantF(start, &transposed.m[0][0], 4);
}

// The layer chooses the registers on the shader path and the stage is ignored there. On the
// fixed-function path the stage chooses the transform and the layer is ignored. Callers therefore
// pass both correctly whichever path is active.
void ApplyTextureAnimation(const eTexCoordGen& generator, uint32_t layer, uint32_t stage, uint32_t ticks) {
    cMatrix4 matrix;
    matrix.SetIdentity();
    eTexCoordGen::GetMatrix(generator, ticks, &matrix);
    VideoDevice* device = Device();
    if (device == nullptr) return;
    if (UsesVertexShaders()) {
        cMatrix4 transposed;
        transposed.SetTranspose(matrix);
        (void)device->SetVertexShaderConstantF(layer == 0 ? vsreg::TextureMatrix0 : vsreg::TextureMatrix1,
                                               &transposed.m[0][0], 4);
        return;
    }
    (void)device->SetTransform(TransformKind(uint32_t(TransformKind::Texture0) + stage),
                               ToDeviceMatrix(matrix));
    (void)device->SetTextureStageState(stage, StageState::TextureTransformFlags, 2);
    (void)device->SetTextureStageState(stage, StageState::TexCoordIndex, 0);
}

// Clears only the transform flags. The stage's TexCoordIndex keeps its last value, so a stage that
// had environment mapping still takes its coordinates from the normal until something resets the
// index.
void DisableTextureAnimation(uint32_t stage) {
    if (UsesVertexShaders()) return;
    SetStageState(stage, StageState::TextureTransformFlags, 0);
}

void ApplyEnvironmentMapping(uint32_t stage) {
    VideoDevice* device = Device();
    if (device == nullptr) return;
    if (UsesVertexShaders()) {
        // Maps a view-space normal from -1..1 to texture space 0..1, with v flipped: u = 0.5 x +
        // 0.5 and v = -0.5 y + 0.5. Normal (0, 0, 1) gives (0.5, 0.5) and (0, 1, 0) gives (0.5,
        // 0). The offsets sit in w, so the program must supply a normal with w 1. These rows
        // overwrite the first two registers of layer 0's animation matrix.
        const float rows[8] = {0.5f, 0.0f, 0.0f, 0.5f, 0.0f, -0.5f, 0.0f, 0.5f};
        (void)device->SetVertexShaderConstantF(vsreg::TextureMatrix0, rows, 2);
        return;
    }
    // The same mapping untransposed: the offsets move from the w column to row 3.
    VideoMatrix matrix;
    matrix.m[0][0] = 0.5f;
    matrix.m[1][1] = -0.5f;
    matrix.m[3][0] = 0.5f;
    matrix.m[3][1] = 0.5f;
    (void)device->SetTransform(TransformKind(uint32_t(TransformKind::Texture0) + stage), &matrix);
    (void)device->SetTextureStageState(stage, StageState::TextureTransformFlags, 3);
    (void)device->SetTextureStageState(stage, StageState::TexCoordIndex, kTexCoordCameraSpaceNormal);
}

// The result is diffuse x texture factor x texture. Stage 0 multiplies the first two without a
// texture, and stage 1 brings in the texture, which is why the texture must be bound to stage 1.
// With diffuse 0.5, factor 0.5 and texture 1 the result is 0.25.
void SetModulateCombiner() {
    const uint32_t modulate = uint32_t(TextureOp::Modulate);
    SetStageState(0, StageState::ColorOp, modulate);
    SetStageState(0, StageState::ColorArg1, uint32_t(TextureArg::Diffuse));
    SetStageState(0, StageState::ColorArg2, uint32_t(TextureArg::TFactor));
    SetStageState(0, StageState::AlphaOp, modulate);
    SetStageState(0, StageState::AlphaArg1, uint32_t(TextureArg::Diffuse));
    SetStageState(0, StageState::AlphaArg2, uint32_t(TextureArg::TFactor));
    SetStageState(1, StageState::ColorOp, modulate);
    SetStageState(1, StageState::ColorArg1, uint32_t(TextureArg::Current));
    SetStageState(1, StageState::ColorArg2, uint32_t(TextureArg::Texture));
    SetStageState(1, StageState::AlphaOp, modulate);
    SetStageState(1, StageState::AlphaArg1, uint32_t(TextureArg::Current));
    SetStageState(1, StageState::AlphaArg2, uint32_t(TextureArg::Texture));
    SetStageState(2, StageState::ColorOp, uint32_t(TextureOp::Disable));
    SetStageState(2, StageState::AlphaOp, uint32_t(TextureOp::Disable));
}

// The combiner and BindModulateTexture test the same pixel-shader bit, so the texture lands on the
// stage that the chosen path samples.
void SetModulateStages(const ePixelShader* shader, eTexture* texture, const eCamera* camera, eScene* scene) {
    if ((VideoShaderFlags() & shaderflags::Pixel) == 0) {
        SetModulateCombiner();
    } else {
        ::SetPixelShader(shader);
    }
    BindModulateTexture(texture, camera, scene);
}

void AnimateModulateLayer(int32_t texCoordMode, const eTexCoordGen* generator) {
    const bool animated = texCoordMode == 1 && generator != nullptr;
    const uint32_t ticks = GetVideoFrameState().videoClock;
    if (UsesVertexShaders()) {
        // Without animation nothing is written, and the registers keep their old matrix. That is
        // harmless only to programs that take stored coordinates, since those read no texture
        // matrix.
        if (animated) ApplyTextureAnimation(*generator, 0, 0, ticks);
        return;
    }
    if (animated) {
        // Stage 1 is where the modulate combiner samples its texture, so the transform goes there
        // although the layer is 0.
        ApplyTextureAnimation(*generator, 0, 1, ticks);
        return;
    }
    // Both states are reset because an earlier material may have left a transform or generated
    // coordinates on this stage.
    SetStageState(1, StageState::TextureTransformFlags, 0);
    SetStageState(1, StageState::TexCoordIndex, 0);
}

// Uses no texture argument, so the result is op applied to the vertex colour and the texture
// factor, for colour and alpha alike, whatever is bound.
void SetTextureFactorCombiner(TextureOp op) {
    SetStageState(0, StageState::ColorOp, uint32_t(op));
    SetStageState(0, StageState::ColorArg1, uint32_t(TextureArg::Diffuse));
    SetStageState(0, StageState::ColorArg2, uint32_t(TextureArg::TFactor));
    SetStageState(0, StageState::AlphaOp, uint32_t(op));
    SetStageState(0, StageState::AlphaArg1, uint32_t(TextureArg::Diffuse));
    SetStageState(0, StageState::AlphaArg2, uint32_t(TextureArg::TFactor));
    SetStageState(1, StageState::ColorOp, uint32_t(TextureOp::Disable));
    SetStageState(1, StageState::AlphaOp, uint32_t(TextureOp::Disable));
}

void SetLayerCombiner(int32_t combineMode) {
    const uint32_t modulate = uint32_t(TextureOp::Modulate);
    SetStageState(0, StageState::ColorOp, modulate);
    SetStageState(0, StageState::AlphaOp, modulate);
    SetStageState(0, StageState::ColorArg1, uint32_t(TextureArg::Diffuse));
    SetStageState(0, StageState::AlphaArg1, uint32_t(TextureArg::Diffuse));
    SetStageState(0, StageState::ColorArg2, uint32_t(TextureArg::Texture));
    SetStageState(0, StageState::AlphaArg2, uint32_t(TextureArg::Texture));
    // Combine modes other than 1 and 2 add, the same fallback TwoPassModelPixelShader uses.
    TextureOp op = TextureOp::Add;
    if (combineMode == 1) op = TextureOp::BlendTextureAlpha;
    if (combineMode == 2) op = TextureOp::Subtract;
    SetStageState(1, StageState::ColorOp, uint32_t(op));
    // Selecting the current value carries stage 0's alpha, diffuse x texture 0, through unchanged,
    // as the two-pass pixel programs do. Layer 2 can change the colour but not the transparency.
    SetStageState(1, StageState::AlphaOp, uint32_t(TextureOp::SelectArg1));
    SetStageState(1, StageState::ColorArg1, uint32_t(TextureArg::Current));
    SetStageState(1, StageState::AlphaArg1, uint32_t(TextureArg::Current));
    SetStageState(1, StageState::ColorArg2, uint32_t(TextureArg::Texture));
    SetStageState(1, StageState::AlphaArg2, uint32_t(TextureArg::Texture));
    SetStageState(2, StageState::ColorOp, uint32_t(TextureOp::Disable));
    SetStageState(2, StageState::AlphaOp, uint32_t(TextureOp::Disable));
}

// Safe to repeat: a generator that is present and wanted stays as it is, so its settings survive a
// further set-up.
void MatchGeneratorToMode(eTexCoordGen** generator, bool wanted, cMemPool* pool, cBase* owner) {
    if (wanted && *generator == nullptr) {
        *generator = static_cast<eTexCoordGen*>(eTexCoordGen::GetStaticType()->factory(pool, owner));
    } else if (!wanted && *generator != nullptr) {
        delete *generator;
        *generator = nullptr;
    }
}

void CloneGenerator(eTexCoordGen** slot, const eTexCoordGen* source, cMemPool* pool, cBase* owner) {
    // The old generator goes first and the slot is nulled, so no path leaves a dangling pointer.
    // Source must not be the object in *slot, because it is read after this delete.
    delete *slot;
    *slot = nullptr;
    if (source == nullptr) return;
    *slot = static_cast<eTexCoordGen*>(eTexCoordGen::GetStaticType()->factory(pool, owner));
    // If the factory returns null, the slot simply stays null, which AnimateModulateLayer treats
    // as no animation.
    if (*slot != nullptr) (*slot)->Assign(*source);
}

void BindModulateTexture(eTexture* texture, const eCamera* camera, eScene* scene) {
    if ((VideoShaderFlags() & shaderflags::Pixel) != 0) {
        SetStageTexture(texture, 0, camera, scene);
        return;
    }
    // Stage 0 of the modulate combiner reads only diffuse and the texture factor, so it is unbound
    // rather than left with an earlier material's texture.
    SetStageTexture(nullptr, 0, camera, scene);
    SetStageTexture(texture, 1, camera, scene);
}

namespace vertexlayout {
namespace {
// The closing 0 is the usage index; each usage occurs at most once in a list here.
constexpr VideoVertexElement E(uint16_t stream, uint16_t offset, DeclType type, DeclUsage usage) {
    return {stream, offset, type, DeclMethod::Default, usage, 0};
}
}  // namespace
// There is no texture-coordinate element: u travels in the position's fourth short and v in the
// normal's, where ModelDecompressAndClip picks them up. Colours come from stream 1, so the
// geometry in stream 0 has the same layout with and without them.
const VideoVertexElement kPackedModelColored[4] = {E(0, 0, DeclType::Short4, DeclUsage::Position),
                                                   E(0, 8, DeclType::Short4, DeclUsage::Normal),
                                                   E(1, 0, DeclType::Color, DeclUsage::Color), kVertexElementEnd};
const VideoVertexElement kPackedModelPlain[3] = {E(0, 0, DeclType::Short4, DeclUsage::Position),
                                                 E(0, 8, DeclType::Short4, DeclUsage::Normal), kVertexElementEnd};
// Carries no normal; the colour in stream 1 is the only other vertex data.
const VideoVertexElement kPackedHeightmap[3] = {E(0, 0, DeclType::Short4, DeclUsage::Position),
                                                E(1, 0, DeclType::Color, DeclUsage::Color), kVertexElementEnd};
// Plain floats for the path without a vertex program to unpack shorts. The offsets follow the
// sizes: 12 bytes of position, 12 of normal, then 8 of texture coordinates, 32 in all.
const VideoVertexElement kFloatModelColored[5] = {
    E(0, 0, DeclType::Float3, DeclUsage::Position), E(0, 12, DeclType::Float3, DeclUsage::Normal),
    E(0, 24, DeclType::Float2, DeclUsage::TexCoord), E(1, 0, DeclType::Color, DeclUsage::Color), kVertexElementEnd};
const VideoVertexElement kFloatModelPlain[4] = {E(0, 0, DeclType::Float3, DeclUsage::Position),
                                                E(0, 12, DeclType::Float3, DeclUsage::Normal),
                                                E(0, 24, DeclType::Float2, DeclUsage::TexCoord), kVertexElementEnd};
// Everything is in one stream, with the 4-byte colour between position and texture coordinates, 24
// bytes in all.
const VideoVertexElement kDynamic[4] = {E(0, 0, DeclType::Float3, DeclUsage::Position),
                                        E(0, 12, DeclType::Color, DeclUsage::Color),
                                        E(0, 16, DeclType::Float2, DeclUsage::TexCoord), kVertexElementEnd};
}  // namespace vertexlayout
