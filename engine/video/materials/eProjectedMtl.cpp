/*
 * Draws models, heightmap patches and dynamic buffers with a texture projected onto them from view
 * space. The model and heightmap vertex programs compute the projected coordinates per vertex,
 * while the dynamic material has texture stage 0 do the divide. Models also fade with their
 * distance from a world-space plane held in one shared set of inputs, which the model Draw
 * converts into registers for each item. SetUp picks formats and the shared one-pass pixel
 * program, BeginPass binds states and textures, Draw adds its constants after the base draw call,
 * and EndPass restores the states.
 */
#include "engine/video/materials/eProjectedMtl.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/eTexture.h"
#include "engine/video/eVideoDevice.h"
#include "engine/video/eVideoDevice_Local.h"
#include "engine/video/eVideoResources.h"
#include "engine/video/materials/eMaterialChunks_Local.h"
#include "engine/video/materials/eMaterialDevice.h"
#include "engine/video/materials/eMaterialPrograms_Local.h"
#include "engine/video/materials/eModelMtl.h"
#include "engine/video/materials/eRenderStateList.h"
#include "engine/video/materials/eStandardMtl.h"

using namespace platform;
using namespace materialmath;
namespace pl = platform::pipeline;

namespace {

// One set for all projected models. It is read at each model draw, so a change affects the draws
// that follow and not those already made.
ProjectionShaderInputs projectionInputs;

const ProjectedModelProgram kModelProgram;
const ProjectedHeightmapProgram kHeightmapProgram;
// The colour and plain formats run the same program.
eModelVertexFormats modelFormats = MakeModelFormats(&kModelProgram, &kModelProgram);
eVertexFormat heightmapFormat =
    MakeVertexFormat(&kHeightmapProgram, vertexlayout::kPackedHeightmap, vertexlayout::kFloatModelColored);

// Vertex and pixel shaders are separate flag bits, so the code tests each on its own: one may be
// on while the other is off.
bool UsesVertexShaders() {
    return (VideoShaderFlags() & shaderflags::Vertex) != 0;
}

bool UsesPixelShaders() {
    return (VideoShaderFlags() & shaderflags::Pixel) != 0;
}

eTexture* TextureOf(const eMaterial& material, uint32_t layer) {
    return eTexture::Cast(material.textures[layer].Get());
}

// The projection lookup: the view position through c14-c17, divided by its z.
Float4 ProjectedLookup(const Float4& position, const ConstantView& constants) {
    // The constants hold a world-view matrix and then a texture matrix, so the position is taken
    // to view space before it is projected.
    Float4 q = Transform4(position, constants, vsreg::WorldView);
    // With w at 1 the translation part of the texture matrix applies in full.
    q.w = 1.0f;
    const Float4 h = Transform4(q, constants, vsreg::TextureMatrix0);
    // A transformed point of (2, 1, 4) gives the lookup (0.5, 0.25, 1). The w of the transformed
    // point plays no part.
    return {GuardedDivide(h.x, h.z), GuardedDivide(h.y, h.z), GuardedDivide(h.z, h.z), 1.0f};
}

}  // namespace

ProjectionShaderInputs& GetProjectionShaderInputs() {
    return projectionInputs;
}

// Turns the world-space plane and its two fade distances into registers that the model program can
// use on positions before world transform and scaling. The result depends on the item's matrix and
// scales, so it has to be rebuilt for each item.
void BuildEffectPlaneRegisters(const ProjectionShaderInputs& inputs, const cMatrix4& world, const cVector3& scale,
                               float positionScale, float outPlane[4], float outFade[4]) {
    // With X = P (x) S s the object-space point of stored position P and
    // X W + T its world point, the world distance n . (X W + T) - d equals
    // s x ((W n) (x) S . P - (d - n . T) / s).
    const cPlane& plane = inputs.plane;
    const float n[3] = {plane.x, plane.y, plane.z};
    const float s[3] = {scale.x, scale.y, scale.z};
    for (int i = 0; i < 3; ++i) {
        // Points are row vectors here, so the normal is multiplied from the other side: each
        // matrix row dotted with n gives one component of W n.
        const float rotated = (world.m[i][0] * n[0] + world.m[i][1] * n[1]) + world.m[i][2] * n[2];
        outPlane[i] = rotated * s[i];
    }
    // Row 3 is the translation T, so this is n . T.
    const float along = (world.m[3][0] * n[0] + world.m[3][1] * n[1]) + world.m[3][2] * n[2];
    outPlane[3] = GuardedDivide(plane.d - along, positionScale);
    const float a = inputs.firstDistance, b = inputs.secondDistance;
    // Equal distances leave no fade: fully projected everywhere.
    const bool fades = b != a;
    // The program computes distance * fade.x + fade.y, which equals (D - a) / (b - a) for the
    // world distance D: 0 at the first distance, 1 at the second. With a = 2, b = 6 and a position
    // scale of 2 the registers are 0.5 and -0.5. A point at D = 4 has register distance 2 and gets
    // 2 * 0.5 - 0.5 = 0.5.
    outFade[0] = fades ? positionScale / (b - a) : 0.0f;
    outFade[1] = fades ? a / (a - b) : 1.0f;
    outFade[2] = 0.0f;
    outFade[3] = 0.0f;
}

// ---- Programs ----

uint32_t ProjectedModelProgram::InputMask() const {
    // Vertex colour is not requested, which lets the coloured and the plain format share this
    // program.
    return pl::InputBit(pl::kInputPosition) | pl::InputBit(pl::kInputNormal);
}

void ProjectedModelProgram::Run(const pl::VertexInput* inputs, size_t count, const ConstantView& constants,
                                pl::VertexProgramOutput* outputs) const {
    // Constants hold for the whole batch, so they are read once before the loop.
    const Float4 plane = constants.Read(vsreg::EffectPlane);
    const Float4 fade = constants.Read(vsreg::EffectFade);
    const float opacity = constants.Read(vsreg::Opacity).x;
    for (size_t i = 0; i < count; ++i) {
        const ModelVertex v = ModelDecompressAndClip(inputs[i], constants);
        pl::VertexProgramOutput& out = outputs[i];
        out.oPos = v.clip;
        out.oFog = v.fog;
        out.oT[0] = ProjectedLookup(v.position, constants);
        // This distance is in units of the position scale; fade.x contains the scale and cancels
        // it.
        const float distance = Dot3(plane, v.position) - plane.w;
        // The fade is clamped before opacity is applied. A raw fade of 3 at opacity 0.5 gives 0.5;
        // clamping the product instead would give 1.
        out.oD0 = TintColour(constants, Clamp01(distance * fade.x + fade.y) * opacity);
    }
}

uint32_t ProjectedHeightmapProgram::InputMask() const {
    return pl::InputBit(pl::kInputPosition) | pl::InputBit(pl::kInputColour);
}

void ProjectedHeightmapProgram::Run(const pl::VertexInput* inputs, size_t count, const ConstantView& constants,
                                    pl::VertexProgramOutput* outputs) const {
    const Float4 ambient = constants.Read(vsreg::PatchAmbient);
    const Float4 colour = constants.Read(vsreg::HeightmapColor);
    const float opacity = constants.Read(vsreg::PatchOpacity).x;
    // The colour is the same for every vertex of the patch, with no plane fade. The material's
    // Draw writes zero ambient, so the factor 1 + 0 leaves the heightmap colour unchanged.
    const Float4 tinted{(1.0f + ambient.x) * colour.x, (1.0f + ambient.y) * colour.y, (1.0f + ambient.z) * colour.z,
                        colour.w * opacity};
    for (size_t i = 0; i < count; ++i) {
        const HeightmapVertex v = HeightmapPatchVertex(inputs[i], constants);
        pl::VertexProgramOutput& out = outputs[i];
        out.oPos = v.clip;
        out.oFog = v.fog;
        out.oT[0] = ProjectedLookup(v.position, constants);
        out.oD0 = tinted;
    }
}

// ---- eProjectedModelMtl ----

eProjectedModelMtl::eProjectedModelMtl(cBase* owner) : eModelMtl(owner) {
    SetUp();
}

BRZ_IMPLEMENT_CLASS(eProjectedModelMtl, eModelMtl, TypeId::eProjectedModelMtl);

void eProjectedModelMtl::Write(cObjectStream& stream) const {
    // Read passes the same base class, version and count of 2; the two calls must change together,
    // or saved chunks no longer load.
    materialchunk::WritePlainForm<eModelMtl>(*this, stream, kVersion, 2);
}

bool eProjectedModelMtl::Read(cObjectStream& stream, cMemPool* pool) {
    if (!materialchunk::ReadPlainForm<eModelMtl>(
            *this, stream, pool, kVersion, 2, "projected model material")) return false;
    SetUp();
    return true;
}

void eProjectedModelMtl::CopyFrom(const cBase* other) {
    // A null source or one of another type leaves this material as it was.
    if (Cast(other) == nullptr) return;
    eModelMtl::CopyFrom(other);
}

void eProjectedModelMtl::SetUp() {
    eModelMtl::SetUp();
    // Set after the base set-up, so that nothing it chooses can replace these.
    vertexFormat = &modelFormats.coloured;
    plainVertexFormat = &modelFormats.plain;
    pixelShader = &OnePassModelPixelShader();
}

void eProjectedModelMtl::BeginPass(eCamera* camera, eScene* scene) {
    if (renderStates != nullptr) renderStates->Apply();
    SetCullMode(cullMode == 1 ? 0 : 1);
    // Without pixel shaders stage 0 is needed for the colour and the projected texture follows it,
    // which moves the second texture to stage 2. With the pixel program the two textures sit on
    // stages 0 and 1.
    if (!UsesPixelShaders()) {
        SetModulateCombiner();
        BindModulateTexture(TextureOf(*this, 0), camera, scene);
        SetStageTexture(TextureOf(*this, 1), 2, camera, scene);
        return;
    }
    ::SetPixelShader(pixelShader);
    SetStageTexture(TextureOf(*this, 0), 0, camera, scene);
    SetStageTexture(TextureOf(*this, 1), 1, camera, scene);
}

void eProjectedModelMtl::EndPass() {
    if (renderStates != nullptr) renderStates->Restore();
}

void eProjectedModelMtl::Draw(const eRenderQueueItem* item, const cMatrix4& world, float positionScale,
                              uint32_t flags, const cColor& light) {
    DrawModel(item, world, positionScale, flags, light);
    // The remaining constants feed only the vertex program, so the fixed-function path has no use
    // for them.
    if (item == nullptr || !UsesVertexShaders()) return;
    // Written after DrawModel, so the zero replaces any ambient or emissive value the lighting
    // left in this register.
    SetVertexConstant(vsreg::AmbientEmissive, 0.0f, 0.0f, 0.0f, 0.0f);
    float plane[4], fade[4];
    BuildEffectPlaneRegisters(GetProjectionShaderInputs(), world, ItemScaleVector(item), positionScale, plane, fade);
    SetVertexConstant(vsreg::EffectPlane, plane[0], plane[1], plane[2], plane[3]);
    SetVertexConstant(vsreg::EffectFade, fade[0], fade[1], fade[2], fade[3]);
}

// ---- eProjectedHeightmapMtl ----

eProjectedHeightmapMtl::eProjectedHeightmapMtl(cBase* owner) : eHeightmapMtl(owner) {
    SetUp();
}

BRZ_IMPLEMENT_CLASS(eProjectedHeightmapMtl, eHeightmapMtl, TypeId::eProjectedHeightmapMtl);

void eProjectedHeightmapMtl::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    eHeightmapMtl::Write(stream);
    textures[0].Write(chunk);
    textures[1].Write(chunk);
    platformchunk::WritePlain(stream);  // the flag form writes what the plain form writes
    chunk.End();
}

bool eProjectedHeightmapMtl::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!OpenVideoChunk(chunk, stream, kVersion, kVersion, "projected heightmap material")) return false;
    bool shown = false;
    // The reads follow the order of Write, and the first one to fail stops the chain; Skip then
    // gives up the rest of the chunk.
    if (!eHeightmapMtl::Read(stream, pool) || !textures[0].Read(chunk, pool) || !textures[1].Read(chunk, pool) ||
        !platformchunk::ReadFlag(stream, &shown)) {
        chunk.Skip();
        return false;
    }
    if (!chunk.End()) return false;
    // The flag can only reveal the material: false leaves the hidden bit as the base read set it.
    // It is applied before SetUp, so the set-up sees the final flags.
    if (shown) materialFlags &= uint8_t(~kHidden);
    SetUp();
    return true;
}

void eProjectedHeightmapMtl::CopyFrom(const cBase* other) {
    if (Cast(other) == nullptr) return;
    eHeightmapMtl::CopyFrom(other);
}

void eProjectedHeightmapMtl::SetUp() {
    eHeightmapMtl::SetUp();
    vertexFormat = &heightmapFormat;
    pixelShader = &OnePassModelPixelShader();
}

void eProjectedHeightmapMtl::BeginPass(eCamera* camera, eScene* scene) {
    if (renderStates != nullptr) renderStates->Apply();
    SetCullMode(cullMode == 1 ? 0 : 1);
    if (!UsesPixelShaders()) {
        // The texture factor alone, times the projected texture on stage 1.
        SetModulateCombiner();
        // These must follow SetModulateCombiner, since they change the operations of stage 0 from
        // the modulate set-up to passing on the second argument.
        SetStageState(0, StageState::ColorOp, uint32_t(TextureOp::SelectArg2));
        SetStageState(0, StageState::AlphaOp, uint32_t(TextureOp::SelectArg2));
        BindModulateTexture(TextureOf(*this, 0), camera, scene);
        return;
    }
    SetStageTexture(TextureOf(*this, 0), 0, camera, scene);
    SetStageTexture(TextureOf(*this, 1), 1, camera, scene);
    ::SetPixelShader(pixelShader);
}

void eProjectedHeightmapMtl::EndPass() {
    if (renderStates != nullptr) renderStates->Restore();
}

void eProjectedHeightmapMtl::Draw(eCamera* camera, eScene*, const cMatrix4& world, float scale, float opacity,
                                  const cVector3& patchOffset, float patchSize, uint32_t orientation, eTexture*,
                                  uint32_t flags) {
    DrawPatch(camera, world, scale, opacity, patchOffset, patchSize, orientation, flags);
    // Both branches supply the patch colour without extra light: zero ambient for the vertex
    // program, or the material colour as the constant that stage 0 passes on.
    if (UsesVertexShaders()) {
        SetVertexConstant(vsreg::PatchAmbient, 0.0f, 0.0f, 0.0f, 0.0f);
    } else {
        SetFixedFunctionColour(color, 0);
    }
}

// ---- eProjectedDynamicMtl ----

eProjectedDynamicMtl::eProjectedDynamicMtl(cBase* owner) : eGeomMtl(owner) {
    SetUp();
}

BRZ_IMPLEMENT_CLASS(eProjectedDynamicMtl, eGeomMtl, TypeId::eProjectedDynamicMtl);

void eProjectedDynamicMtl::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    eGeomMtl::Write(stream);
    textures[0].Write(chunk);
    chunk.WriteUInt32(color);
    platformchunk::WritePlain(stream);
    chunk.End();
}

bool eProjectedDynamicMtl::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!OpenVideoChunk(chunk, stream, 1, kVersion, "projected dynamic material")) return false;
    bool ok = eGeomMtl::Read(stream, pool) && textures[0].Read(chunk, pool);
    // Version 1 chunks hold no colour, so the object keeps the one it already has. The check on ok
    // avoids reading from a chunk whose earlier part failed.
    if (ok && chunk.version >= 2) color = chunk.ReadUInt32();
    if (!ok || !platformchunk::ReadPlain(stream)) {
        chunk.Skip();
        return false;
    }
    if (!chunk.End()) return false;
    // Runs once the colour is read, because the set-up expands it into the vertex constants.
    SetUp();
    return true;
}

void eProjectedDynamicMtl::CopyFrom(const cBase* other) {
    const eProjectedDynamicMtl* source = Cast(other);
    if (source == nullptr) return;
    eGeomMtl::CopyFrom(other);
    color = source->color;
}

void eProjectedDynamicMtl::SetUp() {
    // Comes first because the colour is expanded into the render state list, which may be absent
    // or have no vertex constants. A later change of color reaches those constants only through
    // another SetUp.
    SetUpRenderStates(materialFlags, 1);
    if (renderStates != nullptr && renderStates->vertexConstants != nullptr) {
        ExpandColor(color, renderStates->vertexConstants);
    }
    vertexFormat = &DynamicBufferFormat(true, DynamicTexCoord::Projected);
    pixelShader = &OnePassModelPixelShader();
}

void eProjectedDynamicMtl::BeginPass(eCamera* camera, eScene* scene) {
    if (renderStates != nullptr) renderStates->Apply();
    SetCullMode(cullMode == 1 ? 0 : 1);
    const uint32_t projected = pl::kTextureTransformProjected;
    // The projected flag makes the stage divide the coordinates itself, per pixel, where
    // ProjectedLookup divides per vertex.
    SetStageState(0, StageState::TextureTransformFlags, projected);
    if (!UsesPixelShaders()) {
        SetModulateCombiner();
        BindModulateTexture(TextureOf(*this, 0), camera, scene);
        SetStageTexture(TextureOf(*this, 1), 2, camera, scene);
    } else {
        ::SetPixelShader(pixelShader);
        SetStageTexture(TextureOf(*this, 0), 0, camera, scene);
        SetStageTexture(TextureOf(*this, 1), 1, camera, scene);
    }
    // Set again after the binding calls, so stage 0 ends up projected whatever they did to its
    // transform flags.
    SetStageState(0, StageState::TextureTransformFlags, projected);
}

void eProjectedDynamicMtl::EndPass() {
    // Left on, the flag would make the next user of stage 0 divide ordinary texture coordinates.
    SetStageState(0, StageState::TextureTransformFlags, 0);
    if (renderStates != nullptr) renderStates->Restore();
}

void eProjectedDynamicMtl::Draw(eCamera* camera, const cMatrix4& world, float scale, float opacity) {
    DrawDynamicBufferItem(camera, world, scale, opacity);
    if (UsesVertexShaders()) SetVertexConstant(vsreg::Zero, 0.0f, 0.0f, 0.0f, 0.0f);
}

// Passes on the formats defined here. The pixel callback goes unused because these materials
// borrow the one-pass model pixel program, which RegisterModelPrograms links; the dynamic material
// likewise borrows its format from DynamicBufferFormat.
void ForEachProjectedProgram(void (*formatCall)(eVertexFormat*), void (*)(ePixelShader*)) {
    formatCall(&modelFormats.coloured);
    formatCall(&modelFormats.plain);
    formatCall(&heightmapFormat);
}
