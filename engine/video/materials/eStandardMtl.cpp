/*
 * Implements the standard materials for heightmap patches, particles, weather, trails and sprites,
 * with the vertex and pixel programs they run and a fixed-function path for when shaders are off.
 * SetUp fills the render-state list and selects a shared vertex format and pixel shader;
 * constructors and successful reads finish with it. Values fixed per material, such as the colour
 * or the patch table, sit in the list's vertex constant block, which starts at c23, while sprites
 * write their colour on each draw. In a pass, BeginPass applies the list and sets up the texture
 * stages, Draw supplies the matrices, opacity and other per-item values, and EndPass restores the
 * list. Particles, weather and trails share one pass set-up and one draw helper.
 */
#include "engine/video/materials/eStandardMtl.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMath.h"
#include "cCore/cTypeTable.h"
#include "engine/video/eCamera.h"
#include "engine/video/eTexture.h"
#include "engine/video/eVideoDevice.h"
#include "engine/video/eVideoDevice_Local.h"
#include "engine/video/materials/eMaterialChunks_Local.h"
#include "engine/video/materials/eMaterialDevice.h"
#include "engine/video/materials/eMaterialPrograms_Local.h"
#include "engine/video/materials/eModelMtl.h"
#include "engine/video/materials/eRenderStateList.h"
#include "platform/video/pipeline/PixelStage.h"

using namespace platform;
using namespace materialmath;
namespace pl = platform::pipeline;

namespace {

// Rows c56 and c57 by orientation code: how the material's texture lies on a patch.
constexpr float kOrientationRows[8][8] = {
    {1, 0, 0, 0, 0, 1, 0, 0},   {0, -1, 0, 1, 1, 0, 0, 0},  {-1, 0, 0, 1, 0, -1, 0, 1}, {0, 1, 0, 0, -1, 0, 0, 1},
    {-1, 0, 0, 1, 0, 1, 0, 0},  {0, 1, 0, 0, 1, 0, 0, 0},   {1, 0, 0, 0, 0, -1, 0, 1},  {0, -1, 0, 1, -1, 0, 0, 1},
};

// result = texture 0 x 2 x texture 1's alpha x diffuse, alpha = diffuse alpha.
class StandardHeightmapPixelProgram final : public pl::PixelProgram {
public:
    // Bits 0 and 1: Run reads textures 0 and 1.
    uint32_t TextureReadMask() const override { return 3; }
    void Run(const pl::PixelQuad& quad, Float4 out[4]) const override {
        for (int i = 0; i < 4; ++i) {
            const Float4& t0 = quad.t[0][i];
            const float a = quad.t[1][i].w;
            const Float4& d = quad.v0[i];
            // Because of the doubling, an alpha of 0.5 in texture 1 leaves the colour as it is,
            // lower values darken and higher ones brighten: 0.6 x 2 x 0.5 = 0.6. Texture 0's own
            // alpha is not used.
            out[i] = {((t0.x * 2.0f) * a) * d.x, ((t0.y * 2.0f) * a) * d.y, ((t0.z * 2.0f) * a) * d.z, d.w};
        }
    }
};

const StandardHeightmapProgram kHeightmapProgram;
const StandardHeightmapPixelProgram kHeightmapPixel;
using DT = DynamicTexCoord;
// Rows are without and with fog, columns follow the values of DynamicTexCoord. dynamicFormats
// repeats this arrangement and DynamicBufferFormat indexes by it, so all three must change
// together.
const DynamicBufferProgram kDynamicPrograms[2][3] = {
    {{false, DT::Stored}, {false, DT::Animated}, {false, DT::Projected}},
    {{true, DT::Stored}, {true, DT::Animated}, {true, DT::Projected}},
};

eVertexFormat DynamicFormatOf(const DynamicBufferProgram& program) {
    return MakeVertexFormat(&program, vertexlayout::kDynamic, vertexlayout::kDynamic);
}

eVertexFormat heightmapFormat =
    MakeVertexFormat(&kHeightmapProgram, vertexlayout::kPackedHeightmap, vertexlayout::kFloatModelColored);
eVertexFormat dynamicFormats[2][3] = {
    {DynamicFormatOf(kDynamicPrograms[0][0]), DynamicFormatOf(kDynamicPrograms[0][1]),
     DynamicFormatOf(kDynamicPrograms[0][2])},
    {DynamicFormatOf(kDynamicPrograms[1][0]), DynamicFormatOf(kDynamicPrograms[1][1]),
     DynamicFormatOf(kDynamicPrograms[1][2])},
};
ePixelShader heightmapPixelShader{&kHeightmapPixel, nullptr, nullptr};

VideoDevice* Device() {
    return GetVideoDeviceState().device;
}

bool UsesVertexShaders() {
    return (VideoShaderFlags() & shaderflags::Vertex) != 0;
}

bool UsesPixelShaders() {
    return (VideoShaderFlags() & shaderflags::Pixel) != 0;
}

// Writes the colour into c23 of a one-register block.
void WriteColorConstant(eRenderStateList* list, uint32_t color) {
    // Does nothing when the list or its block is missing, which can happen when the pool has no
    // room for them.
    if (list != nullptr && list->vertexConstants != nullptr) ExpandColor(color, list->vertexConstants);
}

// The particle, weather and trail pass: states, culling, stages.
void BeginDynamicPass(eGeomMtl& material, eCamera* camera, eScene* scene) {
    // The list goes first so that the culling and stage settings below are laid over it. Callers
    // add their own stage changes after this returns.
    if (material.renderStates != nullptr) material.renderStates->Apply();
    SetCullMode(material.cullMode == 1 ? 0 : 1);
    SetModulateStages(material.pixelShader, eTexture::Cast(material.textures[0].Get()), camera, scene);
}

}  // namespace

// ---- Heightmap patch programs ----

HeightmapVertex HeightmapPatchVertex(const pl::VertexInput& input, const ConstantView& constants) {
    const Float4 factors = constants.Read(vsreg::MaterialBlock);  // (1/128, 255.5, 1, 1/16384)
    // Position and normal share one slot: xyz is the normal and w the height, both still in their
    // stored scale.
    const Float4& stored = input.slot[pl::kInputPosition];         // normal x 16384, height x 128
    // The index of the vertex within its patch. Colours come from data: an
    // alpha beyond 24 would read unrelated registers as the patch table.
    float k = input.slot[pl::kInputColour].w * factors.y;
    // A byte of 7 arrives as 7 / 255, and times 255.5 gives 7.014: slightly above the whole
    // number, so rounding error cannot drop the lookup to entry 6. The form of the test also turns
    // NaN into 0.
    k = k > 0.0f ? (k < 24.0f ? k : 24.0f) : 0.0f;
    HeightmapVertex out;
    // Entry 0 is at c26, three registers into the material block, where eHeightmapMtl::SetUp
    // writes the table. The two places must agree.
    out.entry = constants.ReadRelative(26, k);
    const Float4 place = constants.Read(vsreg::PatchPlace);
    // The table gives x and y as fractions of the patch, which its size and offset place in the
    // world. With an offset of 64 and a size of 16, entry 7, with u = 0.5, lands at x = 72. A
    // stored height of 320 becomes 2.5.
    out.position = {out.entry.x * place.z + place.x, out.entry.y * place.z + place.y, stored.w * factors.x, 1.0f};
    // The normal keeps its factor of 16384; a program that lights by it has to multiply by
    // factors.w first.
    out.normal = {stored.x, stored.y, stored.z, 0.0f};
    out.clip = Transform4(out.position, constants, vsreg::WorldViewProjection);
    const Float4 fog = constants.Read(vsreg::Fog);
    out.fog = out.clip.z * fog.x + fog.y;
    return out;
}

void HeightmapOrientationRows(uint32_t code, float outRows[8]) {
    // Only the low three bits count, so code 9 acts as code 1. Code 1 turns (u, v) into (1 - v,
    // u), a quarter turn; codes 4 to 7 also mirror.
    for (int i = 0; i < 8; ++i) outRows[i] = kOrientationRows[code & 7][i];
}

uint32_t StandardHeightmapProgram::InputMask() const {
    // The colour slot is needed for more than the tint: its w holds the vertex's index within the
    // patch.
    return pl::InputBit(pl::kInputPosition) | pl::InputBit(pl::kInputColour);
}

void StandardHeightmapProgram::Run(const pl::VertexInput* inputs, size_t count, const ConstantView& constants,
                                   pl::VertexProgramOutput* outputs) const {
    const Float4 rows[2] = {constants.Read(vsreg::PatchOrientation), constants.Read(vsreg::PatchOrientation + 1)};
    // This is the 4 that SetUp puts in the second register, so texture 1 repeats four times across
    // a patch.
    const float repeat = constants.Read(vsreg::MaterialBlock + 1).z;
    const Float4 ambient = constants.Read(vsreg::PatchAmbient);
    const Float4 colour = constants.Read(vsreg::HeightmapColor);
    const float opacity = constants.Read(vsreg::PatchOpacity).x;
    for (size_t i = 0; i < count; ++i) {
        const HeightmapVertex v = HeightmapPatchVertex(inputs[i], constants);
        pl::VertexProgramOutput& out = outputs[i];
        out.oPos = v.clip;
        out.oFog = v.fog;
        // The w of 1 lets the fourth value of each orientation row act as an offset, which the
        // turned and mirrored cases need to stay within 0 to 1.
        const Float4 texel{v.entry.z, v.entry.w, 0.0f, 1.0f};
        out.oT[0] = {Dot4(texel, rows[0]), Dot4(texel, rows[1]), 0.0f, 1.0f};
        // Texture 1 takes the plain grid fractions, neither turned nor inset: the middle of a
        // patch, 0.5, becomes 2.0.
        out.oT[1] = {v.entry.x * repeat, v.entry.y * repeat, 0.0f, 1.0f};
        const Float4& c = inputs[i].slot[pl::kInputColour];
        // Ambient is added to the vertex colour before the material colour scales both. Alpha
        // leaves out c.w, which is an index here and not an opacity.
        out.oD0 = {(c.x + ambient.x) * colour.x, (c.y + ambient.y) * colour.y, (c.z + ambient.z) * colour.z,
                   colour.w * opacity};
    }
}

// ---- Dynamic-buffer programs ----

uint32_t DynamicBufferProgram::InputMask() const {
    return pl::InputBit(pl::kInputPosition) | pl::InputBit(pl::kInputColour) | pl::InputBit(pl::kInputTexCoord0);
}

void DynamicBufferProgram::Run(const pl::VertexInput* inputs, size_t count, const ConstantView& constants,
                               pl::VertexProgramOutput* outputs) const {
    const Float4 fogFactors = constants.Read(vsreg::Fog);
    const Float4 rows[2] = {constants.Read(vsreg::TextureMatrix0), constants.Read(vsreg::TextureMatrix0 + 1)};
    const Float4 zero = constants.Read(vsreg::Zero);
    // Register c23 is filled from the list's block for particles, weather and trails, and by Draw
    // for sprites.
    const Float4 colour = constants.Read(vsreg::MaterialBlock);
    // Written for each item by DrawDynamicBufferItem, or by the sprite's Draw, in the register
    // after the colour.
    const float opacity = constants.Read(vsreg::MaterialBlock + 1).x;
    for (size_t i = 0; i < count; ++i) {
        const pl::VertexInput& in = inputs[i];
        const Float4& p = in.slot[pl::kInputPosition];
        pl::VertexProgramOutput& out = outputs[i];
        out.oPos = Transform4({p.x, p.y, p.z, 1.0f}, constants, vsreg::WorldViewProjection);
        // Fog is written only by the programs built with it; sprites use the ones without.
        if (fog) out.oFog = out.oPos.z * fogFactors.x + fogFactors.y;
        const Float4 uv{in.slot[pl::kInputTexCoord0].x, in.slot[pl::kInputTexCoord0].y, 0.0f, 1.0f};
        switch (texCoord) {
        case DynamicTexCoord::Stored:
            out.oT[0] = uv;
            break;
        case DynamicTexCoord::Animated:
            // The constant w of 1 makes the fourth value of each row a shift, which is how
            // scrolling reaches the coordinate.
            out.oT[0] = {Dot4(uv, rows[0]), Dot4(uv, rows[1]), 0.0f, 1.0f};
            break;
        case DynamicTexCoord::Projected:
            // Multiplying by w cancels the perspective correction once the coordinate is divided
            // by its last value, so the texture runs evenly across the screen. With u = 0.5 and w
            // = 4 the output is 2 and 4, which divides back to 0.5.
            out.oT[0] = {uv.x * out.oPos.w, uv.y * out.oPos.w, 0.0f, out.oPos.w};
            break;
        }
        const Float4& c = in.slot[pl::kInputColour];
        // Vertex alpha counts here, unlike in the heightmap program: a material alpha of 0.8, a
        // vertex alpha of 0.5 and an opacity of 0.5 give 0.2.
        out.oD0 = {(c.x + zero.x) * colour.x, (c.y + zero.y) * colour.y, (c.z + zero.z) * colour.z,
                   (colour.w * c.w) * opacity};
    }
}

eVertexFormat& DynamicBufferFormat(bool fog, DynamicTexCoord texCoord) {
    // A value outside the enumeration falls back to the stored coordinates. The reference is to a
    // static, so materials may keep its address.
    return dynamicFormats[fog ? 1 : 0][uint32_t(texCoord) < 3 ? uint32_t(texCoord) : 0];
}

// Sets the transform and colour for one item and issues no geometry itself, so it has to run
// before the item's vertices are drawn. Without a camera the shader path leaves the matrix
// registers as they were.
void DrawDynamicBufferItem(eCamera* camera, const cMatrix4& world, float scale, float opacity) {
    if (Device() == nullptr) return;
    if (UsesVertexShaders()) {
        if (camera != nullptr) {
            // The camera refreshes its matrices lazily; skipping this after it has moved would
            // place the item by the old view.
            if ((camera->flags & eCamera::kFlagDirty) != 0) camera->UpdateDeviceMatrices();
            cMatrix4 product;
            product.SetProduct(world, camera->deviceViewProjection);
            // Transposed because the program forms each output coordinate as a dot product with
            // one register.
            SetVertexConstantTransposed(vsreg::WorldViewProjection, product);
        }
        SetVertexConstant(vsreg::MaterialBlock + 1, opacity, scale, 1.0f, 0.0f);
        return;
    }
    cMatrix4 scaled = world;
    // Only the first three rows are scaled. The fourth holds the translation, so the item grows
    // about its own origin and does not drift.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) scaled.m[r][c] *= scale;
    SetWorldTransform(scaled);
    const int32_t alpha = RoundToInt(opacity * 255.0f);
    // Clamped before the shift: an opacity of 1.2 rounds to 306, whose ninth bit would be lost and
    // leave a nearly transparent 50.
    const uint32_t alphaByte = uint32_t(alpha < 0 ? 0 : alpha > 255 ? 255 : alpha);
    // White, with the opacity in the top byte: a byte of 128 gives 0x80FFFFFF.
    SetFixedFunctionColour(alphaByte << 24 | 0x00FFFFFFu, 0);
}

// ---- eHeightmapMtl: the shared set-up and patch draw ----

void eHeightmapMtl::SetUp() {
    // 28 registers, c23 to c50: two of factors, one for the colour and 25 for the patch table.
    SetUpRenderStates(materialFlags, 28);
    if (renderStates == nullptr || renderStates->vertexConstants == nullptr) return;
    float* c = renderStates->vertexConstants;
    // The first register undoes the packing of heights, indices and normals in
    // HeightmapPatchVertex; the 4 in the second is the repeat of texture 1.
    const float head[8] = {1.0f / 128.0f, 255.5f, 1.0f, 1.0f / 16384.0f, 0.0f, 1.0f, 4.0f, 0.0f};
    for (int i = 0; i < 8; ++i) c[i] = head[i];
    // Eight floats in is the third register, c25. The colour is copied at this point, so changing
    // it later needs another SetUp.
    ExpandColor(color, c + 8);
    // The patch table: vertex k = 5 i + j in c(26 + k); its last two values
    // address the texel centres of a 256-texel texture.
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 5; ++j) {
            // Four floats to a register, after the three registers of factors and colour. For i =
            // 1 and j = 2, k is 7 and the entry is register 10 of the block, c33.
            float* entry = c + 4 * (3 + 5 * i + j);
            const float u = float(j) / 4.0f, v = float(i) / 4.0f;
            entry[0] = u;
            entry[1] = v;
            // Fractions 0 and 1 become 0.00390625 and 0.99609375, which keeps sampling just inside
            // the texture's border.
            entry[2] = u * 0.9921875f + 0.00390625f;
            // The vertical coordinate is flipped: row i = 0 gets the largest value.
            entry[3] = (1.0f - v) * 0.9921875f + 0.00390625f;
        }
    }
}

void eHeightmapMtl::DrawPatch(eCamera* camera, const cMatrix4& world, float scale, float opacity,
                              const cVector3& patchOffset, float patchSize, uint32_t orientation, uint32_t flags) {
    VideoDevice* device = Device();
    if (device == nullptr) return;
    const bool shaders = UsesVertexShaders();
    // Bit 0 asks for the matrices. Patches that share a world matrix can leave it clear after the
    // first, as the registers keep the last upload; the first patch has to set it.
    if ((flags & 1) != 0) {
        if (!shaders) {
            SetWorldTransform(world);
        } else if (camera != nullptr) {
            if ((camera->flags & eCamera::kFlagDirty) != 0) camera->UpdateDeviceMatrices();
            cMatrix4 product;
            product.SetProduct(world, camera->deviceViewProjection);
            SetVertexConstantTransposed(vsreg::WorldViewProjection, product);
            // One product serves as both the position and the normal matrix; no scale is divided
            // out of it.
            product.SetProduct(world, camera->deviceView);
            SetVertexConstantTransposed(vsreg::WorldView, product);
            SetVertexConstantTransposed(vsreg::WorldViewUnscaled, product);
        }
    }
    // What follows fills registers that only the vertex program reads.
    if (!shaders) return;
    // The first three values are the offset and size by which HeightmapPatchVertex places the
    // table's grid.
    SetVertexConstant(vsreg::PatchPlace, patchOffset.x, patchOffset.y, patchSize, scale);
    // No camera means no ambient light; the patch is then lit by its vertex colours alone.
    const cVector3 ambient = camera != nullptr ? camera->ambient : cVector3{0, 0, 0, 0};
    SetVertexConstant(vsreg::PatchAmbient, ambient.x, ambient.y, ambient.z, 0.0f);
    SetVertexConstant(vsreg::PatchOpacity, opacity, 1.0f, 1.0f, 0.0f);
    float rows[8];
    HeightmapOrientationRows(orientation, rows);
    (void)device->SetVertexShaderConstantF(vsreg::PatchOrientation, rows, 2);
}

// ---- eStandardHeightmapMtl ----

eStandardHeightmapMtl::eStandardHeightmapMtl(cBase* owner) : eHeightmapMtl(owner) {
    SetUp();
}

BRZ_IMPLEMENT_CLASS(eStandardHeightmapMtl, eHeightmapMtl, TypeId::eStandardHeightmapMtl);

void eStandardHeightmapMtl::Write(cObjectStream& stream) const {
    // The version and the final 1 have to match what Read passes, or stored materials would no
    // longer load.
    materialchunk::WritePlainForm<eHeightmapMtl>(*this, stream, kVersion, 1);
}

bool eStandardHeightmapMtl::Read(cObjectStream& stream, cMemPool* pool) {
    if (!materialchunk::ReadPlainForm<eHeightmapMtl>(
            *this, stream, pool, kVersion, 1, "standard heightmap material")) return false;
    SetUp();
    return true;
}

void eStandardHeightmapMtl::CopyFrom(const cBase* other) {
    if (Cast(other) == nullptr) return;
    eHeightmapMtl::CopyFrom(other);
}

void eStandardHeightmapMtl::SetUp() {
    // Builds the list and its constants; only the format and the shader remain to be chosen here.
    eHeightmapMtl::SetUp();
    vertexFormat = &heightmapFormat;
    pixelShader = &heightmapPixelShader;
}

void eStandardHeightmapMtl::BeginPass(eCamera* camera, eScene* scene) {
    if (renderStates != nullptr) renderStates->Apply();
    SetCullMode(cullMode == 1 ? 0 : 1);
    if (!UsesPixelShaders()) {
        // Unlike the pixel program, this path doubles by the heightmap
        // texture's colour, and the result keeps the material texture's alpha.
        const uint32_t modulate = uint32_t(TextureOp::Modulate);
        // Stage 0 multiplies the vertex colour by the material texture, and stage 1 multiplies
        // that by the heightmap texture and doubles it.
        SetStageState(0, StageState::ColorOp, modulate);
        SetStageState(0, StageState::ColorArg1, uint32_t(TextureArg::Diffuse));
        SetStageState(0, StageState::ColorArg2, uint32_t(TextureArg::Texture));
        SetStageState(0, StageState::AlphaOp, modulate);
        SetStageState(0, StageState::AlphaArg1, uint32_t(TextureArg::Diffuse));
        SetStageState(0, StageState::AlphaArg2, uint32_t(TextureArg::Texture));
        SetStageState(1, StageState::ColorOp, uint32_t(TextureOp::Modulate2x));
        SetStageState(1, StageState::ColorArg1, uint32_t(TextureArg::Current));
        SetStageState(1, StageState::ColorArg2, uint32_t(TextureArg::Texture));
        // Stage 1 passes alpha through, so the heightmap texture's alpha has no effect on this
        // path.
        SetStageState(1, StageState::AlphaOp, uint32_t(TextureOp::SelectArg1));
        SetStageState(1, StageState::AlphaArg1, uint32_t(TextureArg::Current));
        // Ends the chain, so settings an earlier pass left on later stages are not used.
        SetStageState(2, StageState::ColorOp, uint32_t(TextureOp::Disable));
        SetStageState(2, StageState::AlphaOp, uint32_t(TextureOp::Disable));
    } else {
        ::SetPixelShader(pixelShader);
    }
    // Stage 1 is left to Draw, because the heightmap texture is an argument of each patch.
    SetStageTexture(eTexture::Cast(textures[0].Get()), 0, camera, scene);
}

void eStandardHeightmapMtl::EndPass() {
    if (renderStates != nullptr) renderStates->Restore();
}

void eStandardHeightmapMtl::Draw(eCamera* camera, eScene* scene, const cMatrix4& world, float scale, float opacity,
                                 const cVector3& patchOffset, float patchSize, uint32_t orientation,
                                 eTexture* heightmapTexture, uint32_t flags) {
    DrawPatch(camera, world, scale, opacity, patchOffset, patchSize, orientation, flags);
    // The material colour with its alpha scaled by the patch's opacity. The fixed-function path
    // needs it as one colour, while the program has the two in separate registers.
    cColor factor{color};
    factor.ScaleAlpha(opacity);
    SetFixedFunctionColour(factor.value, 0);
    SetStageTexture(heightmapTexture, 1, camera, scene);
}

// ---- eStandardParticleSystemMtl ----

eStandardParticleSystemMtl::eStandardParticleSystemMtl(cBase* owner) : eParticleSystemMtl(owner) {
    // Set before SetUp, which builds the render states from these flags. Blended particles that
    // wrote depth would cut holes in those drawn after them.
    materialFlags |= kNoDepthWrite;
    SetUp();
}

BRZ_IMPLEMENT_CLASS(eStandardParticleSystemMtl, eParticleSystemMtl, TypeId::eStandardParticleSystemMtl);

void eStandardParticleSystemMtl::Write(cObjectStream& stream) const {
    materialchunk::WritePlainForm<eParticleSystemMtl>(*this, stream, kVersion, 1);
}

bool eStandardParticleSystemMtl::Read(cObjectStream& stream, cMemPool* pool) {
    if (!materialchunk::ReadPlainForm<eParticleSystemMtl>(
            *this, stream, pool, kVersion, 1, "standard particle material")) return false;
    SetUp();
    return true;
}

void eStandardParticleSystemMtl::CopyFrom(const cBase* other) {
    if (Cast(other) == nullptr) return;
    eParticleSystemMtl::CopyFrom(other);
}

void eStandardParticleSystemMtl::SetUp() {
    SetUpRenderStates(materialFlags, 1);
    // Follows SetUpRenderStates, which provides the one-register block this fills.
    WriteColorConstant(renderStates, color);
    vertexFormat = &DynamicBufferFormat(true, DynamicTexCoord::Stored);
    pixelShader = &OnePassModelPixelShader();
}

void eStandardParticleSystemMtl::BeginPass(eCamera* camera, eScene* scene) {
    BeginDynamicPass(*this, camera, scene);
    if (!UsesPixelShaders()) {
        // Stage 1 goes back to the first coordinate set with no transform, so an animation left
        // there by another material cannot move the particles' texture.
        SetStageState(1, StageState::TextureTransformFlags, 0);
        SetStageState(1, StageState::TexCoordIndex, 0);
    }
}

void eStandardParticleSystemMtl::EndPass() {
    if (renderStates != nullptr) renderStates->Restore();
}

void eStandardParticleSystemMtl::Draw(eCamera* camera, const cMatrix4& world, float scale, float opacity) {
    DrawDynamicBufferItem(camera, world, scale, opacity);
}

// ---- eStandardWeatherEffectMtl ----

eStandardWeatherEffectMtl::eStandardWeatherEffectMtl(cBase* owner) : eWeatherEffectMtl(owner) {
    // As for particles, this must precede SetUp for the list to pick it up.
    materialFlags |= kNoDepthWrite;
    SetUp();
}

BRZ_IMPLEMENT_CLASS(eStandardWeatherEffectMtl, eWeatherEffectMtl, TypeId::eStandardWeatherEffectMtl);

void eStandardWeatherEffectMtl::Write(cObjectStream& stream) const {
    materialchunk::WritePlainForm<eWeatherEffectMtl>(*this, stream, kVersion, 1);
}

bool eStandardWeatherEffectMtl::Read(cObjectStream& stream, cMemPool* pool) {
    if (!materialchunk::ReadPlainForm<eWeatherEffectMtl>(
            *this, stream, pool, kVersion, 1, "standard weather material")) return false;
    SetUp();
    return true;
}

void eStandardWeatherEffectMtl::CopyFrom(const cBase* other) {
    if (Cast(other) == nullptr) return;
    eWeatherEffectMtl::CopyFrom(other);
}

void eStandardWeatherEffectMtl::SetUp() {
    SetUpRenderStates(materialFlags, 1);
    WriteColorConstant(renderStates, color);
    vertexFormat = &DynamicBufferFormat(true, DynamicTexCoord::Stored);
    pixelShader = &OnePassModelPixelShader();
}

void eStandardWeatherEffectMtl::BeginPass(eCamera* camera, eScene* scene) {
    BeginDynamicPass(*this, camera, scene);
}

void eStandardWeatherEffectMtl::EndPass() {
    if (renderStates != nullptr) renderStates->Restore();
}

// The four unnamed values are accepted for the base class's signature and ignored; the item is
// drawn at scale 1.
void eStandardWeatherEffectMtl::Draw(eCamera* camera, const cMatrix4& world, float opacity, float, float, float,
                                     float) {
    DrawDynamicBufferItem(camera, world, 1.0f, opacity);
}

// ---- eStandardGeomTrailMtl ----

eStandardGeomTrailMtl::eStandardGeomTrailMtl(cBase* owner) : eGeomTrailMtl(owner) {
    SetUp();
}

BRZ_IMPLEMENT_CLASS(eStandardGeomTrailMtl, eGeomTrailMtl, TypeId::eStandardGeomTrailMtl);

eStandardGeomTrailMtl::~eStandardGeomTrailMtl() {
    // The material owns its generator; deleting null is harmless when the mode has none.
    delete generator;
}

void eStandardGeomTrailMtl::Write(cObjectStream& stream) const {
    materialchunk::WriteAnimatedForm<eGeomTrailMtl>(*this, stream, kVersion);
}

bool eStandardGeomTrailMtl::Read(cObjectStream& stream, cMemPool* pool) {
    if (!materialchunk::ReadAnimatedForm<eGeomTrailMtl>(
            *this, stream, pool, kVersion, "standard trail material")) return false;
    SetUp();
    return true;
}

void eStandardGeomTrailMtl::CopyFrom(const cBase* other) {
    const eStandardGeomTrailMtl* source = Cast(other);
    if (source == nullptr || source == this) return;  // a copy onto itself would free what it reads
    eGeomTrailMtl::CopyFrom(other);
    texCoordMode = source->texCoordMode;
    // The generator is cloned and not shared, since each material deletes its own. The clone comes
    // from this material's pool and not the source's.
    CloneGenerator(&generator, source->generator, OwnPool(), this);
    // Needed after the clone, because the vertex format depends on whether there is a generator.
    SetUp();
}

void eStandardGeomTrailMtl::SetUp() {
    // Mode 1 calls for a generator and the other modes for none. It runs first because the choice
    // of format below looks at the result.
    MatchGeneratorToMode(&generator, texCoordMode == 1, OwnPool(), this);
    SetUpRenderStates(materialFlags, 1);
    WriteColorConstant(renderStates, color);
    // Tests the generator and not the mode, so if none could be made the trail falls back to its
    // stored coordinates.
    vertexFormat = &DynamicBufferFormat(true, generator != nullptr ? DynamicTexCoord::Animated : DynamicTexCoord::Stored);
    pixelShader = &OnePassModelPixelShader();
}

void eStandardGeomTrailMtl::BeginPass(eCamera* camera, eScene* scene) {
    BeginDynamicPass(*this, camera, scene);
    // Runs after the shared set-up, so that the animation is laid over the stages just configured.
    AnimateModulateLayer(texCoordMode, generator);
}

void eStandardGeomTrailMtl::EndPass() {
    if (renderStates != nullptr) renderStates->Restore();
}

void eStandardGeomTrailMtl::Draw(eCamera* camera, const cMatrix4& world, float scale, float opacity) {
    DrawDynamicBufferItem(camera, world, scale, opacity);
}

// ---- eStandardSpriteMtl ----

eStandardSpriteMtl::eStandardSpriteMtl(cBase* owner) : eSpriteMtl(owner) {
    SetUp();
}

BRZ_IMPLEMENT_CLASS(eStandardSpriteMtl, eSpriteMtl, TypeId::eStandardSpriteMtl);

eStandardSpriteMtl::~eStandardSpriteMtl() {
    delete generator;
}

void eStandardSpriteMtl::Write(cObjectStream& stream) const {
    materialchunk::WriteAnimatedForm<eSpriteMtl>(*this, stream, kVersion);
}

bool eStandardSpriteMtl::Read(cObjectStream& stream, cMemPool* pool) {
    if (!materialchunk::ReadAnimatedForm<eSpriteMtl>(
            *this, stream, pool, kVersion, "standard sprite material")) return false;
    SetUp();
    return true;
}

void eStandardSpriteMtl::CopyFrom(const cBase* other) {
    const eStandardSpriteMtl* source = Cast(other);
    // The source's type is checked before anything changes, so an object of another class leaves
    // this one untouched.
    if (source == nullptr || source == this) return;  // a copy onto itself would free what it reads
    eSpriteMtl::CopyFrom(other);
    texCoordMode = source->texCoordMode;
    CloneGenerator(&generator, source->generator, OwnPool(), this);
    SetUp();
}

void eStandardSpriteMtl::SetUp() {
    MatchGeneratorToMode(&generator, texCoordMode == 1, OwnPool(), this);
    const uint32_t less = uint32_t(CompareFunc::Less);
    // The list is created once; later calls, from Read or CopyFrom, reuse it and only refresh its
    // values. It gets no constant block, since the sprite's colour is sent on each draw.
    if (renderStates == nullptr) {
        renderStates = eRenderStateList::Create(RenderDataPoolFor(OwnPool()), 1, 1, 0, less,
                                                uint32_t(BlendFactor::SrcAlpha), uint32_t(BlendFactor::InvSrcAlpha),
                                                uint32_t(BlendOp::Add));
    }
    if (renderStates != nullptr) {
        // Bits other than 0, 3 and 4 mean nothing here.
        renderStates->SetBlendMode(blendMode);
        // Bit 0 switches alpha testing on, but bits 3 and 4 switch depth writing and depth testing
        // off. Flags of 0 thus give an ordinary depth-tested sprite, and 0x18 one that ignores
        // depth and leaves it alone.
        renderStates->Set(basestate::AlphaTest, (spriteFlags & 0x01) != 0 ? 1 : 0);
        renderStates->Set(basestate::DepthWrite, (spriteFlags & 0x08) != 0 ? 0 : 1);
        renderStates->Set(basestate::DepthEnable, (spriteFlags & 0x10) != 0 ? 0 : 1);
        // Strictly less, so a sprite at exactly the depth of a surface already drawn does not
        // cover it.
        renderStates->Set(basestate::DepthFunc, less);
    }
    vertexFormat =
        &DynamicBufferFormat(false, generator != nullptr ? DynamicTexCoord::Animated : DynamicTexCoord::Stored);
    pixelShader = &OnePassModelPixelShader();
}

void eStandardSpriteMtl::BeginPass(eCamera* camera, eScene* scene) {
    if (renderStates != nullptr) renderStates->Apply();
    // Mode 0 whatever the material's cullMode is, so a sprite shows from both sides and when
    // mirrored.
    SetCullMode(0);
    SetModulateStages(pixelShader, eTexture::Cast(textures[0].Get()), camera, scene);
    // Sprites are also drawn outside the queue, which binds formats for its items.
    if (UsesVertexShaders()) SetVertexFormat(vertexFormat);
    // The list's base states hold the blend factors and operation but no switch for blending
    // itself, so it is turned on here.
    VideoSetAlphaBlend(true);
    AnimateModulateLayer(texCoordMode, generator);
}

void eStandardSpriteMtl::EndPass() {
    if (renderStates != nullptr) renderStates->Restore();
}

void eStandardSpriteMtl::Draw(eCamera* camera, const cMatrix4& world, const cColor& color, float opacity) {
    if (Device() == nullptr) return;
    cColor tint = color;
    // The caller's colour times the material's spriteColor; both paths below start from this
    // product.
    tint.Modulate(cColor{spriteColor});
    if (UsesVertexShaders()) {
        if (camera != nullptr) {
            if ((camera->flags & eCamera::kFlagDirty) != 0) camera->UpdateDeviceMatrices();
            cMatrix4 product;
            product.SetProduct(world, camera->deviceViewProjection);
            SetVertexConstantTransposed(vsreg::WorldViewProjection, product);
        }
        // Fills the register the vertex program takes its opacity from, so the tint's alpha stays
        // unscaled on this path.
        SetVertexConstant(vsreg::MaterialBlock + 1, opacity, 1.0f, 1.0f, 0.0f);
        float c[4];
        ExpandColor(tint.value, c);
        // Written on each draw because the tint depends on the caller's colour, so it could not be
        // kept in the list.
        SetVertexConstant(vsreg::MaterialBlock, c[0], c[1], c[2], c[3]);
        return;
    }
    SetWorldTransform(world);
    // The fixed-function path has only one colour to give, so the opacity is folded into its
    // alpha.
    tint.ScaleAlpha(opacity);
    SetFixedFunctionColour(tint.value, 0);
}

// Reports the heightmap format, the six dynamic ones and the heightmap pixel shader. The one-pass
// model shader is used here but belongs to another family, so it is not passed on.
void ForEachStandardProgram(void (*formatCall)(eVertexFormat*), void (*shaderCall)(ePixelShader*)) {
    formatCall(&heightmapFormat);
    for (auto& row : dynamicFormats)
        for (eVertexFormat& format : row) formatCall(&format);
    shaderCall(&heightmapPixelShader);
}
