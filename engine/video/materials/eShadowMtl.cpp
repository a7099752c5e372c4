/*
 * Draws model geometry as effects: a flat shadow fill, shadow volumes counted in the stencil
 * target, volumes whose vertices are already extruded, and an outline. Each material derives from
 * eModelMtl, and its SetUp selects one of the vertex formats shared here plus a pixel shader;
 * constructors and successful reads finish with SetUp. In a pass, BeginPass applies the
 * render-state list and then sets single states over it, Draw prepares each item through DrawModel
 * and adds the constants its vertex program needs, and EndPass restores the list. The vertex
 * programs take everything that varies by material or item from constant registers.
 */
#include "engine/video/materials/eShadowMtl.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/eTexture.h"
#include "engine/video/eVideoDevice.h"
#include "engine/video/eVideoDevice_Local.h"
#include "engine/video/eVideoResources.h"
#include "engine/video/materials/eGeomHelperMtl.h"
#include "engine/video/materials/eMaterialChunks_Local.h"
#include "engine/video/materials/eMaterialDevice.h"
#include "engine/video/materials/eMaterialPrograms_Local.h"
#include "engine/video/materials/eModelMtl.h"
#include "engine/video/materials/eRenderStateList.h"

using namespace platform;
using namespace materialmath;
namespace pl = platform::pipeline;

namespace {

const ShadowVolumeProgram kVolumeProgram(false);
const ShadowVolumeProgram kExtrudedProgram(true);
// Index 0 reads vertex colours and index 1 does not; silhouetteFormats below takes them in that
// order.
const SilhouetteProgram kSilhouettePrograms[2] = {SilhouetteProgram(true), SilhouetteProgram(false)};
// Shadow fill and shadow volumes share the program, for both formats.
eModelVertexFormats volumeFormats = MakeModelFormats(&kVolumeProgram, &kVolumeProgram);
// Both layouts are the dynamic one, so this single format can stand in for the coloured and the
// plain model format alike.
eVertexFormat extrudedFormat = MakeVertexFormat(&kExtrudedProgram, vertexlayout::kDynamic, vertexlayout::kDynamic);
eModelVertexFormats silhouetteFormats = MakeModelFormats(&kSilhouettePrograms[0], &kSilhouettePrograms[1]);

bool UsesVertexShaders() {
    return (VideoShaderFlags() & shaderflags::Vertex) != 0;
}

bool UsesPixelShaders() {
    return (VideoShaderFlags() & shaderflags::Pixel) != 0;
}

// Does nothing without a device, and drops the device's result: a refused state does not stop the
// pass.
void SetState(RenderState state, uint32_t value) {
    if (VideoDevice* device = GetVideoDeviceState().device) (void)device->SetRenderState(state, value);
}

// The model draw, then c31 = 0 so the flat colour is c24 alone.
void DrawFlat(eModelMtl& material, const eRenderQueueItem* item, const cMatrix4& world, float positionScale,
              uint32_t flags, const cColor& light) {
    material.DrawModel(item, world, positionScale, flags, light);
    // Has to follow DrawModel, so that no value left in c31 survives. The program multiplies c24
    // by 1 + c31, so 0.25 there would brighten the flat colour by a quarter.
    if (UsesVertexShaders()) SetVertexConstant(vsreg::AmbientEmissive, 0.0f, 0.0f, 0.0f, 0.0f);
}

}  // namespace

// ---- Programs ----

uint32_t ShadowVolumeProgram::InputMask() const {
    // The mask has to name the slots Run reads. Extruded vertices carry a texture coordinate
    // instead of a normal, while the model layouts go through the shared decompression.
    if (extruded) return pl::InputBit(pl::kInputPosition) | pl::InputBit(pl::kInputTexCoord0);
    return pl::InputBit(pl::kInputPosition) | pl::InputBit(pl::kInputNormal);
}

void ShadowVolumeProgram::Run(const pl::VertexInput* inputs, size_t count, const ConstantView& constants,
                              pl::VertexProgramOutput* outputs) const {
    // No vertex input enters the colour, so it is worked out once and given to each vertex of the
    // batch.
    const Float4 colour = TintColour(constants, constants.Read(vsreg::Opacity).x);
    for (size_t i = 0; i < count; ++i) {
        pl::VertexProgramOutput& out = outputs[i];
        if (extruded) {
            const Float4& p = inputs[i].slot[pl::kInputPosition];
            // Extruded positions are plain floats in need of no decompression; w is forced to 1 so
            // that the matrix's translation applies in full.
            out.oPos = Transform4({p.x, p.y, p.z, 1.0f}, constants, vsreg::WorldViewProjection);
            out.oT[0] = inputs[i].slot[pl::kInputTexCoord0];
        } else {
            out.oPos = ModelDecompressAndClip(inputs[i], constants).clip;
        }
        out.oD0 = colour;
    }
}

uint32_t SilhouetteProgram::InputMask() const {
    uint32_t mask = pl::InputBit(pl::kInputPosition) | pl::InputBit(pl::kInputNormal);
    // Colour is asked for only when the layout has it; Run passes the same flag on to
    // ModelVertexColour.
    if (coloured) mask |= pl::InputBit(pl::kInputColour);
    return mask;
}

void SilhouetteProgram::Run(const pl::VertexInput* inputs, size_t count, const ConstantView& constants,
                            pl::VertexProgramOutput* outputs) const {
    const Float4 width = constants.Read(vsreg::Width);
    const Float4 fog = constants.Read(vsreg::Fog);
    for (size_t i = 0; i < count; ++i) {
        const ModelVertex v = ModelDecompressAndClip(inputs[i], constants);
        const Float4 p = Transform4(v.position, constants, vsreg::WorldView);
        const Float4 n = Transform3(v.normal, constants, vsreg::WorldViewUnscaled);
        // The push happens in view space, before projection, so the width is a distance in the
        // scene and not in pixels. With a view normal of (1, 0, 0) and a width of 0.002, x grows
        // by 0.002 and the rest stays.
        const Float4 pushed{p.x + n.x * width.x, p.y + n.y * width.y, p.z + n.z * width.z, 1.0f};
        pl::VertexProgramOutput& out = outputs[i];
        out.oPos = Transform4(pushed, constants, vsreg::Projection);
        // Fog is linear in clip-space z, taken after the push, so the outline is fogged at its own
        // place.
        out.oFog = out.oPos.z * fog.x + fog.y;
        out.oT[0] = {v.u, v.v, 1.0f, 1.0f};
        out.oD0 = ModelVertexColour(v, inputs[i], coloured, constants);
    }
}

// ---- eShadowFillModelMtl ----

eShadowFillModelMtl::eShadowFillModelMtl(cBase* owner) : eModelMtl(owner) {
    SetUp();
}

BRZ_IMPLEMENT_CLASS(eShadowFillModelMtl, eModelMtl, TypeId::eShadowFillModelMtl);

void eShadowFillModelMtl::Write(cObjectStream& stream) const {
    materialchunk::WritePlainForm<eModelMtl>(*this, stream, kVersion, 0);
}

bool eShadowFillModelMtl::Read(cObjectStream& stream, cMemPool* pool) {
    // A failed read returns before SetUp, leaving the earlier format and shader pointers in place.
    if (!materialchunk::ReadPlainForm<eModelMtl>(
            *this, stream, pool, kVersion, 0, "shadow-fill model material")) return false;
    SetUp();
    return true;
}

void eShadowFillModelMtl::CopyFrom(const cBase* other) {
    if (Cast(other) == nullptr) return;
    eModelMtl::CopyFrom(other);
}

void eShadowFillModelMtl::SetUp() {
    // The base goes first so that the format and shader chosen below have the last word.
    eModelMtl::SetUp();
    vertexFormat = &volumeFormats.coloured;
    plainVertexFormat = &volumeFormats.plain;
    pixelShader = &GeomHelperPixelShader();
}

void eShadowFillModelMtl::BeginPass(eCamera* camera, eScene* scene) {
    // The list may be null, as its creation fails when the pool is full; the pass then keeps
    // whatever states are in force.
    if (renderStates != nullptr) renderStates->Apply();
    // Mode 1 culls back faces, as in the volume pass below. A cullMode of 1 asks for mode 0
    // instead; other values get the usual culling. It comes after Apply, like all states set
    // outside the list.
    SetCullMode(cullMode == 1 ? 0 : 1);
    if (UsesPixelShaders()) {
        ::SetPixelShader(pixelShader);
    } else {
        SetTextureFactorCombiner(TextureOp::Modulate);
    }
    // No texture for stage 0: the fill is one flat colour.
    SetStageTexture(nullptr, 0, camera, scene);
}

void eShadowFillModelMtl::EndPass() {
    if (renderStates != nullptr) renderStates->Restore();
}

void eShadowFillModelMtl::Draw(const eRenderQueueItem* item, const cMatrix4& world, float positionScale, uint32_t flags,
                               const cColor& light) {
    DrawFlat(*this, item, world, positionScale, flags, light);
}

// ---- eShadowVolumeModelMtl ----

eShadowVolumeModelMtl::eShadowVolumeModelMtl(cBase* owner) : eModelMtl(owner) {
    // Flags are assigned before SetUp, which may add kHidden to them; the other way round, the
    // assignment would wipe that bit. Pass kind 4 agrees with the default firstPass of 1.
    materialFlags = kVolumeFlags;
    passKind = 4;
    SetUp();
}

BRZ_IMPLEMENT_CLASS(eShadowVolumeModelMtl, eModelMtl, TypeId::eShadowVolumeModelMtl);

void eShadowVolumeModelMtl::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    // The base chunk is nested inside this one, ahead of the two bytes and the platform chunk.
    // Read takes them in the same order, so a change here needs the same change there and a new
    // kVersion.
    eModelMtl::Write(stream);
    chunk.WriteUInt8(cullBackFaces);
    chunk.WriteUInt8(firstPass);
    platformchunk::WritePlain(stream);
    chunk.End();
}

bool eShadowVolumeModelMtl::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!OpenVideoChunk(chunk, stream, kVersion, kVersion, "shadow-volume model material")) return false;
    bool ok = eModelMtl::Read(stream, pool);
    if (ok) {
        // A stored byte other than 0 becomes 1, so both fields hold only 0 or 1 after a read.
        cullBackFaces = chunk.ReadUInt8() != 0 ? 1 : 0;
        firstPass = chunk.ReadUInt8() != 0 ? 1 : 0;
        ok = platformchunk::ReadPlain(stream);
    }
    // A failure is not rolled back: when only the platform chunk fails, the base part and both
    // bytes already hold the values read.
    if (!ok) {
        chunk.Skip();
        return false;
    }
    if (!chunk.End()) return false;
    // Whatever the stored base chunk holds: the volume pass's flags and kinds.
    materialFlags = kVolumeFlags;
    // The kind is derived from firstPass and not taken from the stream: a stored 0 gives kind 5.
    passKind = firstPass != 0 ? 4 : 5;
    passMask |= 0x40;
    SetUp();
    return true;
}

void eShadowVolumeModelMtl::CopyFrom(const cBase* other) {
    const eShadowVolumeModelMtl* source = Cast(other);
    if (source == nullptr) return;
    eModelMtl::CopyFrom(other);
    // The two fields belong to this class, so the base copy cannot carry them over.
    cullBackFaces = source->cullBackFaces;
    firstPass = source->firstPass;
}

void eShadowVolumeModelMtl::SetUp() {
    eModelMtl::SetUp();
    vertexFormat = &volumeFormats.coloured;
    plainVertexFormat = &volumeFormats.plain;
    pixelShader = &GeomHelperPixelShader();
    if (renderStates != nullptr) {
        // The volumes are tested against the scene's depth but must not write it, or one volume
        // would hide the next.
        renderStates->Set(basestate::DepthEnable, 1);
        renderStates->Set(basestate::DepthWrite, 0);
        // This is the list's value only; BeginPass puts Greater over it for the length of the
        // pass.
        renderStates->Set(basestate::DepthFunc, uint32_t(CompareFunc::LessEqual));
    }
    // The volumes need the stencil target's programs: never queued without them.
    if (VideoShaderFlags() != (shaderflags::Vertex | shaderflags::Pixel)) materialFlags |= kHidden;
}

void eShadowVolumeModelMtl::BeginPass(eCamera* camera, eScene* scene) {
    // Must come before the depth function is changed below: the list carries LessEqual, and
    // applying it later would undo Greater.
    if (renderStates != nullptr) renderStates->Apply();
    if (UsesPixelShaders()) {
        ::SetPixelShader(pixelShader);
    } else {
        SetTextureFactorCombiner(TextureOp::SelectArg2);
    }
    SetStageTexture(nullptr, 0, camera, scene);
    SetStageTexture(nullptr, 1, camera, scene);
    // Only what lies behind the visible surfaces.
    SetState(RenderState::ZFunc, uint32_t(CompareFunc::Greater));
    // Mode 1 leaves the front faces and mode 2 the back ones, so the two sides of a volume are
    // drawn by passes that differ in cullBackFaces.
    SetCullMode(cullBackFaces != 0 ? 1 : 2);
    // Switched on after the other states are in place and off first in EndPass, so the stencil
    // target is active only for the volumes' own draws.
    VideoSetStencilRender(true, false);
}

void eShadowVolumeModelMtl::EndPass() {
    VideoSetStencilRender(false, false);
    if (renderStates != nullptr) renderStates->Restore();
    // Greater was set directly on the device and not through the list, so it is undone directly
    // too.
    SetState(RenderState::ZFunc, uint32_t(CompareFunc::LessEqual));
}

void eShadowVolumeModelMtl::Draw(const eRenderQueueItem* item, const cMatrix4& world, float positionScale,
                                 uint32_t flags, const cColor& light) {
    DrawFlat(*this, item, world, positionScale, flags, light);
}

// ---- eExtrudedShadowVolumeModelMtl ----

eExtrudedShadowVolumeModelMtl::eExtrudedShadowVolumeModelMtl(cBase* owner) : eShadowVolumeModelMtl(owner) {
    // The base constructor has already pointed the formats at the model layouts; this second
    // set-up moves them to the extruded one.
    SetUp();
}

BRZ_IMPLEMENT_CLASS(eExtrudedShadowVolumeModelMtl, eShadowVolumeModelMtl, TypeId::eExtrudedShadowVolumeModelMtl);

void eExtrudedShadowVolumeModelMtl::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    // Nothing of its own is stored: the chunk only wraps the volume's chunk and gives this class a
    // version number.
    eShadowVolumeModelMtl::Write(stream);
    chunk.End();
}

bool eExtrudedShadowVolumeModelMtl::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!OpenVideoChunk(chunk, stream, kVersion, kVersion, "extruded shadow-volume material")) return false;
    if (!eShadowVolumeModelMtl::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    if (!chunk.End()) return false;
    SetUp();
    return true;
}

void eExtrudedShadowVolumeModelMtl::CopyFrom(const cBase* other) {
    if (Cast(other) == nullptr) return;
    eShadowVolumeModelMtl::CopyFrom(other);
}

void eExtrudedShadowVolumeModelMtl::SetUp() {
    // Has to run before the two assignments, since it points both formats at the model layouts.
    eShadowVolumeModelMtl::SetUp();
    vertexFormat = &extrudedFormat;
    plainVertexFormat = &extrudedFormat;
}

// ---- eSilhouetteModelMtl ----

float SilhouetteWidth(float nearDistance, float nearWidth, float farDistance, float farWidth, float d) {
    // Written as a negated test so that equal distances, reversed ones and NaN all return here,
    // before the division.
    if (!(farDistance > nearDistance)) return nearWidth;
    const float k = 1.0f / (farDistance - nearDistance);
    // t is 1 at the near distance and 0 at the far one. With the default fields and d = 2.75, t is
    // 2.25 / 4.5 = 0.5 and the width is -0.013 x 0.5 + 0.015 = 0.0085. Clamping holds the end
    // widths outside the range.
    const float t = Clamp01(farDistance * k - d * k);
    return (nearWidth - farWidth) * t + farWidth;
}

eSilhouetteModelMtl::eSilhouetteModelMtl(cBase* owner) : eModelMtl(owner) {
    SetUp();
}

BRZ_IMPLEMENT_CLASS(eSilhouetteModelMtl, eModelMtl, TypeId::eSilhouetteModelMtl);

void eSilhouetteModelMtl::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    eModelMtl::Write(stream);
    textures[0].Write(chunk);
    // In the stream each width precedes its distance, unlike the order of the fields and of
    // SilhouetteWidth's parameters. Read follows the stream's order.
    chunk.WriteFloat(nearWidth);
    chunk.WriteFloat(nearDistance);
    chunk.WriteFloat(farWidth);
    chunk.WriteFloat(farDistance);
    platformchunk::WritePlain(stream);  // the flag form writes what the plain form writes
    chunk.End();
}

bool eSilhouetteModelMtl::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!OpenVideoChunk(chunk, stream, kVersion, kVersion, "silhouette model material")) return false;
    // The texture is read only if the base chunk was, since after a failure the stream's position
    // means nothing.
    bool ok = eModelMtl::Read(stream, pool) && textures[0].Read(chunk, pool);
    bool silhouettePass = false;
    if (ok) {
        nearWidth = chunk.ReadFloat();
        nearDistance = chunk.ReadFloat();
        farWidth = chunk.ReadFloat();
        farDistance = chunk.ReadFloat();
        ok = platformchunk::ReadFlag(stream, &silhouettePass);
    }
    if (!ok) {
        chunk.Skip();
        return false;
    }
    if (!chunk.End()) return false;
    // The flag only adds the bit; when it is false, passMask stays as the base chunk left it.
    if (silhouettePass) passMask |= kSilhouettePass;
    SetUp();
    return true;
}

void eSilhouetteModelMtl::CopyFrom(const cBase* other) {
    const eSilhouetteModelMtl* source = Cast(other);
    if (source == nullptr) return;
    eModelMtl::CopyFrom(other);
    nearDistance = source->nearDistance;
    nearWidth = source->nearWidth;
    farDistance = source->farDistance;
    farWidth = source->farWidth;
}

void eSilhouetteModelMtl::SetUp() {
    eModelMtl::SetUp();
    vertexFormat = &silhouetteFormats.coloured;
    plainVertexFormat = &silhouetteFormats.plain;
    pixelShader = &OnePassModelPixelShader();
}

void eSilhouetteModelMtl::BeginPass(eCamera* camera, eScene* scene) {
    if (renderStates != nullptr) renderStates->Apply();
    eTexture* texture = eTexture::Cast(textures[0].Get());
    // The texture's stage depends on the path: stage 1 behind an untextured stage 0 for the
    // fixed-function combiner, stage 0 for the shaders.
    if (!UsesVertexShaders()) {
        SetModulateCombiner();
        SetStageTexture(nullptr, 0, camera, scene);
        SetStageTexture(texture, 1, camera, scene);
    } else {
        if (UsesPixelShaders()) ::SetPixelShader(pixelShader);
        SetStageTexture(texture, 0, camera, scene);
    }
    // Back faces lie behind the model's own surface, so once pushed outwards they show only as a
    // rim around it.
    SetCullMode(2);  // only back faces
}

void eSilhouetteModelMtl::EndPass() {
    if (renderStates != nullptr) renderStates->Restore();
}

void eSilhouetteModelMtl::Draw(const eRenderQueueItem* item, const cMatrix4& world, float positionScale,
                               uint32_t flags, const cColor& light) {
    DrawModel(item, world, positionScale, flags | 0x8, light);
    // Without an item there is no depth to take a width from, and without vertex shaders nothing
    // reads the register.
    if (item == nullptr || !UsesVertexShaders()) return;
    const float w = GetWidth(item);
    // The program multiplies x, y and z by separate lanes of this register, so they must be equal
    // or the outline would be thicker along one axis.
    SetVertexConstant(vsreg::Width, w, w, w, w);
}

float eSilhouetteModelMtl::GetWidth(const eRenderQueueItem* item) const {
    // A depth key of 10 means a depth of 2, which gives about 0.0063 with the default fields. No
    // item counts as depth 0.
    const float d = item != nullptr ? float(item->depthKey) / 5.0f : 0.0f;
    return SilhouetteWidth(nearDistance, nearWidth, farDistance, farWidth, d);
}

// The second call goes unused because the pixel shaders chosen here are borrowed through
// GeomHelperPixelShader and OnePassModelPixelShader; only the five vertex formats are this file's
// own.
void ForEachShadowProgram(void (*formatCall)(eVertexFormat*), void (*)(ePixelShader*)) {
    formatCall(&volumeFormats.coloured);
    formatCall(&volumeFormats.plain);
    formatCall(&extrudedFormat);
    formatCall(&silhouetteFormats.coloured);
    formatCall(&silhouetteFormats.plain);
}
