/*
 * Lights model and heightmap geometry with one point light: the vertex programs compute
 * attenuation times lambert in view space and scale the material colour by it. Both materials run
 * the same sequence: BeginPass sets states, culling and the pixel stage, Draw has the base class
 * set up the geometry and then writes the colour, and EndPass restores the state list. The colour
 * has to land in the register the matching program reads, which differs between models and
 * heightmaps; without vertex shaders it goes to the texture factor.
 */
#include "engine/video/materials/eDynamicLightMtl.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cTypeTable.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/eVideoDevice.h"
#include "engine/video/eVideoDevice_Local.h"
#include "engine/video/eVideoResources.h"
#include "engine/video/materials/eGeomHelperMtl.h"
#include "engine/video/materials/eMaterialChunks_Local.h"
#include "engine/video/materials/eMaterialDevice.h"
#include "engine/video/materials/eMaterialPrograms_Local.h"
#include "engine/video/materials/eModelMtl.h"
#include "engine/video/materials/eRenderStateList.h"
#include "engine/video/materials/eStandardMtl.h"

#include <cmath>

using namespace platform;
using namespace materialmath;
namespace pl = platform::pipeline;

namespace {

// The programs hold no fields, so one instance of each serves every format and material here.
const DynamicLightModelProgram kModelProgram;
const DynamicLightHeightmapProgram kHeightmapProgram;
// The colour and plain formats run the same program.
eModelVertexFormats modelFormats = MakeModelFormats(&kModelProgram, &kModelProgram);
eVertexFormat heightmapFormat =
    MakeVertexFormat(&kHeightmapProgram, vertexlayout::kPackedHeightmap, vertexlayout::kFloatModelColored);

// Asked anew on each call; the Draw methods and ApplyLightColour depend on the same answer within
// a pass, since it decides where the colour goes.
bool UsesVertexShaders() {
    return (VideoShaderFlags() & shaderflags::Vertex) != 0;
}

// No texture: the diffuse colour alone, or the light times the texture factor.
void BeginLightPass(eGeomMtl& material) {
    if (material.renderStates != nullptr) material.renderStates->Apply();
    SetCullMode(material.cullMode == 1 ? 0 : 1);
    if ((VideoShaderFlags() & shaderflags::Pixel) != 0) {
        ::SetPixelShader(material.pixelShader);
    } else {
        SetTextureFactorCombiner(TextureOp::Modulate);
    }
}

// The light's colour and strength: a register with vertex shaders (the
// program scales the alpha by the opacity once more), else the texture factor.
void ApplyLightColour(uint32_t reg, uint32_t color, float opacity) {
    VideoDevice* device = GetVideoDeviceState().device;
    if (device == nullptr) return;
    float c[4];
    ExpandColor(color, c);
    if (UsesVertexShaders()) {
        SetVertexConstant(reg, c[0], c[1], c[2], c[3] * opacity);
        return;
    }
    // The clamp keeps the shifted byte in range: full alpha with opacity 2 gives 510, which would
    // lose its top bit in the shift and come out as 254 instead of 255. The colour bytes stay as
    // they are, so opacity acts through alpha alone.
    const int32_t alpha = FloatToInt32(c[3] * opacity * 255.0f);
    const uint32_t alphaByte = uint32_t(alpha < 0 ? 0 : alpha > 255 ? 255 : alpha);
    (void)device->SetRenderState(RenderState::TextureFactor, alphaByte << 24 | (color & 0x00FFFFFFu));
}

// The light factor scales only the colour channels; alpha comes in ready-made, so distance and
// angle never change it.
Float4 LitColour(const Float4& colour, float factor, float alpha) {
    return {colour.x * factor, colour.y * factor, colour.z * factor, alpha};
}

}  // namespace

// ---- Programs ----

float DynamicLightFactor(const Float4& p, const Float4& n, const ConstantView& constants) {
    // The light must already be in view space, like p and n. With reach 10, a light 4 away and a
    // unit normal 60 degrees off its direction, attenuation is (10 - 4) / 10 = 0.6, lambert is 0.5
    // and the result 0.3.
    const Float4 light = constants.Read(vsreg::Light);
    const Float4 toLight{light.x - p.x, light.y - p.y, light.z - p.z, 0.0f};
    const float d = std::sqrt(Dot3(toLight, toLight));
    const float reach = light.w;
    float attenuation = 0.0f;
    // Besides the division by zero, this keeps out negative reaches: -10 at distance 4 would give
    // -14 / -10 = 1.4, brighter than full light.
    if (reach > 0.0f) {
        const float a = (reach - d) / reach;
        attenuation = a > 0.0f ? a : 0.0f;
    }
    float lambert = 1.0f;  // at the light itself the surface faces it
    if (d > 0.0f) {
        // Dividing by d normalises only the light direction. The length of n goes straight into
        // the result, so callers must pass a normal of the intended length.
        const float l = Dot3(n, toLight) / d;
        lambert = l > 0.0f ? l : 0.0f;
    }
    return attenuation * lambert;
}

uint32_t DynamicLightModelProgram::InputMask() const {
    return pl::InputBit(pl::kInputPosition) | pl::InputBit(pl::kInputNormal);
}

void DynamicLightModelProgram::Run(const pl::VertexInput* inputs, size_t count, const ConstantView& constants,
                                   pl::VertexProgramOutput* outputs) const {
    // This is the register eDynamicLightModelMtl::Draw fills through ApplyLightColour; the two
    // must change together.
    const Float4 colour = constants.Read(vsreg::MaterialBlock + 1);
    const float alpha = colour.w * constants.Read(vsreg::Opacity).x;
    for (size_t i = 0; i < count; ++i) {
        const ModelVertex v = ModelDecompressAndClip(inputs[i], constants);
        const Float4 p = Transform4(v.position, constants, vsreg::WorldView);
        // The normal has a matrix of its own because DynamicLightFactor does not normalise it: a
        // scale in this transform would change the brightness.
        const Float4 n = Transform3(v.normal, constants, vsreg::WorldViewUnscaled);
        outputs[i].oPos = v.clip;
        outputs[i].oFog = v.fog;
        outputs[i].oD0 = LitColour(colour, DynamicLightFactor(p, n, constants), alpha);
    }
}

// No normal is requested from the vertex stream; HeightmapPatchVertex has to supply it from these
// inputs and the constants.
uint32_t DynamicLightHeightmapProgram::InputMask() const {
    return pl::InputBit(pl::kInputPosition) | pl::InputBit(pl::kInputColour);
}

void DynamicLightHeightmapProgram::Run(const pl::VertexInput* inputs, size_t count, const ConstantView& constants,
                                       pl::VertexProgramOutput* outputs) const {
    // Brings the patch normal to its working length before the transform. As nothing normalises it
    // later, a wrong value here brightens or dims the whole patch.
    const float normalScale = constants.Read(vsreg::MaterialBlock).w;
    const Float4 colour = constants.Read(vsreg::HeightmapColor);
    const float alpha = colour.w * constants.Read(vsreg::PatchOpacity).x;
    for (size_t i = 0; i < count; ++i) {
        const HeightmapVertex v = HeightmapPatchVertex(inputs[i], constants);
        const Float4 normal{v.normal.x * normalScale, v.normal.y * normalScale, v.normal.z * normalScale, 0.0f};
        const Float4 p = Transform4(v.position, constants, vsreg::WorldView);
        const Float4 n = Transform3(normal, constants, vsreg::WorldViewUnscaled);
        outputs[i].oPos = v.clip;
        outputs[i].oFog = v.fog;
        outputs[i].oD0 = LitColour(colour, DynamicLightFactor(p, n, constants), alpha);
    }
}

// ---- eDynamicLightModelMtl ----

eDynamicLightModelMtl::eDynamicLightModelMtl(cBase* owner) : eModelMtl(owner) {
    blendMode = 2;
    // Assigned, not combined, so any flags set by the base constructor are dropped.
    materialFlags = kNoDepthWrite;
    passKind = 2;
    SetUp();
}

BRZ_IMPLEMENT_CLASS(eDynamicLightModelMtl, eModelMtl, TypeId::eDynamicLightModelMtl);

void eDynamicLightModelMtl::Write(cObjectStream& stream) const {
    materialchunk::WritePlainForm<eModelMtl>(*this, stream, kVersion, 0);
}

bool eDynamicLightModelMtl::Read(cObjectStream& stream, cMemPool* pool) {
    if (!materialchunk::ReadPlainForm<eModelMtl>(
            *this, stream, pool, kVersion, 0, "dynamic-light model material")) return false;
    // Run again after loading, so that this material's formats and shader are in place whatever
    // the base read left in those pointers.
    SetUp();
    return true;
}

void eDynamicLightModelMtl::CopyFrom(const cBase* other) {
    if (Cast(other) == nullptr) return;
    eModelMtl::CopyFrom(other);
}

void eDynamicLightModelMtl::SetUp() {
    // The base goes first so that the assignments below have the last word on the formats and the
    // shader.
    eModelMtl::SetUp();
    vertexFormat = &modelFormats.coloured;
    plainVertexFormat = &modelFormats.plain;
    pixelShader = &GeomHelperPixelShader();
}

void eDynamicLightModelMtl::BeginPass(eCamera*, eScene*) {
    BeginLightPass(*this);
}

void eDynamicLightModelMtl::EndPass() {
    if (renderStates != nullptr) renderStates->Restore();
}

void eDynamicLightModelMtl::Draw(const eRenderQueueItem* item, const cMatrix4& world, float positionScale,
                                 uint32_t flags, const cColor& light) {
    // Without vertex shaders the light's own device light stays: no model lighting.
    DrawModel(item, world, positionScale, flags | 0x1 | (UsesVertexShaders() ? 0u : 0x10u), light);
    // Written after DrawModel, so this colour is the last value Draw leaves in the register.
    // Without an item there is no opacity to apply, and the colour is left alone.
    if (item != nullptr) ApplyLightColour(vsreg::MaterialBlock + 1, color, item->opacity);
}

// ---- eDynamicLightHeightmapMtl ----

eDynamicLightHeightmapMtl::eDynamicLightHeightmapMtl(cBase* owner) : eHeightmapMtl(owner) {
    blendMode = 2;
    materialFlags = kNoDepthWrite;
    passKind = 2;
    SetUp();
}

BRZ_IMPLEMENT_CLASS(eDynamicLightHeightmapMtl, eHeightmapMtl, TypeId::eDynamicLightHeightmapMtl);

void eDynamicLightHeightmapMtl::Write(cObjectStream& stream) const {
    materialchunk::WritePlainForm<eHeightmapMtl>(*this, stream, kVersion, 0);
}

bool eDynamicLightHeightmapMtl::Read(cObjectStream& stream, cMemPool* pool) {
    if (!materialchunk::ReadPlainForm<eHeightmapMtl>(
            *this, stream, pool, kVersion, 0, "dynamic-light heightmap material")) return false;
    SetUp();
    return true;
}

void eDynamicLightHeightmapMtl::CopyFrom(const cBase* other) {
    if (Cast(other) == nullptr) return;
    eHeightmapMtl::CopyFrom(other);
}

void eDynamicLightHeightmapMtl::SetUp() {
    eHeightmapMtl::SetUp();
    vertexFormat = &heightmapFormat;
    pixelShader = &GeomHelperPixelShader();
}

void eDynamicLightHeightmapMtl::BeginPass(eCamera*, eScene*) {
    BeginLightPass(*this);
}

void eDynamicLightHeightmapMtl::EndPass() {
    if (renderStates != nullptr) renderStates->Restore();
}

void eDynamicLightHeightmapMtl::Draw(eCamera* camera, eScene*, const cMatrix4& world, float scale, float opacity,
                                     const cVector3& patchOffset, float patchSize, uint32_t orientation, eTexture*,
                                     uint32_t flags) {
    DrawPatch(camera, world, scale, opacity, patchOffset, patchSize, orientation, flags | 0x1);
    // Heightmaps read their colour from a different register than models, and the opacity comes as
    // an argument because there is no queue item.
    ApplyLightColour(vsreg::HeightmapColor, color, opacity);
}

// The pixel shader callback goes unused: this family borrows the helper material's descriptor,
// which the start-up links separately. A vertex format added to this file must be passed on here
// too.
void ForEachDynamicLightProgram(void (*formatCall)(eVertexFormat*), void (*)(ePixelShader*)) {
    formatCall(&modelFormats.coloured);
    formatCall(&modelFormats.plain);
    formatCall(&heightmapFormat);
}
