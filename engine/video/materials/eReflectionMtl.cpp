/*
 * Draws models with two texture layers, one animated and one read at the vertex's screen position,
 * with the lookup ray optionally bent at the surface. The constructors, CopyFrom and a successful
 * Read end in SetUp, which turns the stored modes into blend state, pixel shader and vertex
 * formats. A pass runs BeginPass, Draw, EndPass: BeginPass supplies the animation and lookup
 * matrices, either as constants that ScreenLookupModelProgram::Run reads or as fixed-function
 * stage transforms, and EndPass resets the stages. After a change to projectedLayer, combineMode
 * or layerColor, SetUp has to run again so that the derived state follows.
 */
#include "engine/video/materials/eReflectionMtl.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"
#include "engine/video/eCamera.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/eVideoDevice.h"
#include "engine/video/eVideoDevice_Local.h"
#include "engine/video/eVideoPresent.h"
#include "engine/video/eVideoResources.h"
#include "engine/video/materials/eMaterialDevice.h"
#include "engine/video/materials/eMaterialPrograms_Local.h"
#include "engine/video/materials/eModelMtl.h"
#include "engine/video/materials/eRenderStateList.h"
#include "platform/video/VideoLog.h"

#include <cmath>

using namespace platform;
using namespace materialmath;
namespace pl = platform::pipeline;

namespace {

// [refracts][projected layer][coloured, plain]
const ScreenLookupModelProgram kPrograms[2][2][2] = {
    {{{true, 0, false}, {false, 0, false}}, {{true, 1, false}, {false, 1, false}}},
    {{{true, 0, true}, {false, 0, true}}, {{true, 1, true}, {false, 1, true}}},
};
// Indexed as [refracts][projectedLayer], each entry holding a coloured and a plain format.
// SetUpLookup stores pointers into this table in the materials, so entries must stay in place, and
// the program indices in an entry must match its own position, or a material would run a program
// with its layers swapped.
eModelVertexFormats formats[2][2] = {
    {MakeModelFormats(&kPrograms[0][0][0], &kPrograms[0][0][1]),
     MakeModelFormats(&kPrograms[0][1][0], &kPrograms[0][1][1])},
    {MakeModelFormats(&kPrograms[1][0][0], &kPrograms[1][0][1]),
     MakeModelFormats(&kPrograms[1][1][0], &kPrograms[1][1][1])},
};

// BeginPass and EndPass both ask this, and the answer must not change between them: a pass begun
// without vertex shaders but ended with them would keep its camera-space coordinate index.
bool UsesVertexShaders() {
    return (VideoShaderFlags() & shaderflags::Vertex) != 0;
}

// A ratio whose eta = 1 / ratio is a finite positive number.
bool UsableRatio(float ratio) {
    // The last test catches tiny values: 1e-39 is finite and above 0, but its reciprocal exceeds
    // the float range and would make eta infinite.
    return std::isfinite(ratio) && ratio > 0.0f && std::isfinite(1.0f / ratio);
}

VideoDevice* Device() {
    return GetVideoDeviceState().device;
}

}  // namespace

// ---- Programs ----

void BuildScreenLookupMatrix(eCamera& camera, cMatrix4* out) {
    // The view and device projection read below are stale while the dirty flag is set, so they are
    // refreshed first.
    if ((camera.flags & eCamera::kFlagDirty) != 0) camera.UpdateDeviceMatrices();
    // The camera's own view goes in twice: it is both the viewer and the projector, which makes
    // the projected coordinates its screen positions.
    BuildProjectorTextureMatrix(out, camera.view, camera.view, camera.deviceProjection, camera.IsOrthographic());
    // The projector matrix keeps the projection's w in its fourth column; the
    // lookup (COUNT3 | PROJECTED without programs, h.z in them) divides by the
    // third. For an orthographic camera both columns are already (0, 0, 0, 1).
    for (int r = 0; r < 4; ++r) out->m[r][2] = out->m[r][3];
}

// Works in view space with the eye at the origin, so normalising p gives the ray direction e; n is
// expected to have unit length and face the eye. A head-on ray stays put: p (0, 0, 5) and n (0, 0,
// -1) give cosine 1, along = eta - 1, t = (0, 0, 1), k = 0, and p comes back unchanged.
Float4 RefractViewPoint(const Float4& p, const Float4& n, float eta, float etaSquared) {
    if (eta == 1.0f) return {p.x, p.y, p.z, 1.0f};  // equal indices bend nothing
    const float length = std::sqrt(Dot3(p, p));
    const Float4 e{GuardedDivide(p.x, length), GuardedDivide(p.y, length), GuardedDivide(p.z, length), 0.0f};
    const float cosine = -Dot3(e, n);
    // Beyond the critical angle the radicand is negative: the ray grazes the surface.
    float radicand = 1.0f - etaSquared * (1.0f - cosine * cosine);
    // The clamp keeps the square root from giving NaN. With eta 1.333 (squared 1.778) and cosine
    // 0.5 the radicand is 1 - 1.778 * 0.75 = -0.33, which becomes 0.
    radicand = radicand > 0.0f ? radicand : 0.0f;
    const float along = eta * cosine - std::sqrt(radicand);
    const Float4 t{n.x * along + eta * e.x, n.y * along + eta * e.y, n.z * along + eta * e.z, 0.0f};
    // k grows with the angle between the old and the bent ray. It is not multiplied by the
    // distance to p, so the same bend moves a far point as many view units as a near one, and
    // fewer pixels under perspective.
    const float k = 1.0f - Dot3(e, t);
    return {p.x - t.x * k, p.y - t.y * k, p.z - t.z * k, 1.0f};
}

// The mask has to name the inputs Run reads; colour is requested just for the coloured variant.
uint32_t ScreenLookupModelProgram::InputMask() const {
    uint32_t mask = pl::InputBit(pl::kInputPosition) | pl::InputBit(pl::kInputNormal);
    if (coloured) mask |= pl::InputBit(pl::kInputColour);
    return mask;
}

void ScreenLookupModelProgram::Run(const pl::VertexInput* inputs, size_t count, const ConstantView& constants,
                                   pl::VertexProgramOutput* outputs) const {
    const Float4 refraction = constants.Read(vsreg::Refraction);
    // Any value other than 0 selects layer 1, the same rule BeginPass uses to pick its stage.
    const uint32_t screenLayer = projectedLayer == 0 ? 0 : 1;
    for (size_t i = 0; i < count; ++i) {
        const ModelVertex v = ModelDecompressAndClip(inputs[i], constants);
        pl::VertexProgramOutput& out = outputs[i];
        out.oPos = v.clip;
        out.oFog = v.fog;
        out.oD0 = ModelVertexColour(v, inputs[i], coloured, constants);
        out.oT[1 - screenLayer] = ModelTexCoordOf(v, ModelTexCoord::Animated0, constants);
        Float4 q = Transform4(v.position, constants, vsreg::WorldView);
        // A w of exactly 1 makes the translation row of the lookup matrix count in full.
        q.w = 1.0f;
        if (refracts) {
            // The matrix without the item's scale is used because a scaled normal would distort
            // the cosine in RefractViewPoint.
            const Float4 n = Transform3(v.normal, constants, vsreg::WorldViewUnscaled);
            q = RefractViewPoint(q, n, refraction.x, refraction.y);
        }
        // TextureMatrix1 holds the lookup matrix whichever stage reads the screen texture;
        // projectedLayer changes just the output slot.
        const Float4 h = Transform4(q, constants, vsreg::TextureMatrix1);
        const float w = v.clip.w;
        // Multiplying by clip w cancels the perspective correction of the interpolator, so the
        // lookup runs linearly across the screen. With h.x = 2, h.z = 4 and w = 10 the output x is
        // 5, and the projected read divides it by 10 to get 0.5 again.
        out.oT[screenLayer] = {GuardedDivide(h.x, h.z) * w, GuardedDivide(h.y, h.z) * w, 0.0f, w};
    }
}

// ---- eScreenLookupModelMtl ----

eScreenLookupModelMtl::eScreenLookupModelMtl(cBase* owner) : eModelMtl(owner), generator(this) {}

// The order must mirror WriteLookupFields. The model part and the generator go through the stream,
// the textures and modes through the open chunk. A failure stops at once and leaves the fields
// read so far changed, so the caller must treat the material as unread.
bool eScreenLookupModelMtl::ReadLookupFields(cChunkReader& chunk, cObjectStream& stream, cMemPool* pool) {
    if (!eModelMtl::Read(stream, pool) || !textures[0].Read(chunk, pool) || !textures[1].Read(chunk, pool) ||
        !generator.Read(stream, pool)) {
        return false;
    }
    projectedLayer = chunk.ReadInt32();
    combineMode = chunk.ReadInt32();
    return chunk.IsOk();
}

void eScreenLookupModelMtl::WriteLookupFields(cChunkWriter& chunk, cObjectStream& stream) const {
    eModelMtl::Write(stream);
    textures[0].Write(chunk);
    textures[1].Write(chunk);
    generator.Write(stream);
    chunk.WriteInt32(projectedLayer);
    chunk.WriteInt32(combineMode);
}

// Copies settings but not the shader and format choice derived from them; both CopyFrom methods
// call SetUp afterwards for that.
void eScreenLookupModelMtl::CopyLookupFields(const eScreenLookupModelMtl& source) {
    eModelMtl::CopyFrom(&source);
    projectedLayer = source.projectedLayer;
    combineMode = source.combineMode;
    generator.Assign(source.generator);
    layerColor = source.layerColor;
}

void eScreenLookupModelMtl::SetUpLookup(bool refracts) {
    // Combine mode 3 shares its name for adding with mode 0 but draws additively over the frame:
    // blend mode 2 keeps the destination at factor One.
    blendMode = combineMode == 3 ? 2 : 0;
    eModelMtl::SetUp();
    if (renderStates != nullptr) {
        // Register c0 is created if the base set-up left no pixel constants. If that allocation
        // fails the pointer stays null and the tint is skipped.
        if (renderStates->pixelConstantCount == 0) (void)renderStates->ResizePixelConstants(1, 0);
        if (renderStates->pixelConstants != nullptr) ExpandColor(layerColor, renderStates->pixelConstants);
        renderStates->SetBlendMode(blendMode);
    }
    pixelShader = &TwoPassModelPixelShader(uint32_t(combineMode));
    // The table has entries for 0 and 1 alone. A value such as 2 from a stream would index past
    // it, so both formats become null instead.
    if (projectedLayer == 0 || projectedLayer == 1) {
        eModelVertexFormats& chosen = formats[refracts ? 1 : 0][projectedLayer];
        vertexFormat = &chosen.coloured;
        plainVertexFormat = &chosen.plain;
    } else {
        vertexFormat = nullptr;
        plainVertexFormat = nullptr;
    }
}

void eScreenLookupModelMtl::BeginPass(eCamera* camera, eScene* scene) {
    if (renderStates != nullptr) renderStates->Apply();
    SetCullMode(cullMode == 1 ? 0 : 1);
    if ((VideoShaderFlags() & shaderflags::Pixel) != 0) {
        ::SetPixelShader(pixelShader);
    } else {
        SetLayerCombiner(combineMode);
    }
    SetStageTexture(eTexture::Cast(textures[0].Get()), 0, camera, scene);
    SetStageTexture(eTexture::Cast(textures[1].Get()), 1, camera, scene);
    VideoDevice* device = Device();
    // Without a camera there is no lookup matrix: the states, shader and textures are already set,
    // but the transforms are left alone.
    if (camera == nullptr || device == nullptr) return;
    cMatrix4 animation;
    animation.SetIdentity();
    eTexCoordGen::GetMatrix(generator, GetVideoFrameState().videoClock, &animation);
    cMatrix4 lookup;
    BuildScreenLookupMatrix(*camera, &lookup);
    const uint32_t screenStage = projectedLayer == 0 ? 0 : 1;
    const uint32_t animatedStage = 1 - screenStage;
    if (UsesVertexShaders()) {
        // Constants are assigned by role, animation first and lookup second, while the
        // fixed-function path below assigns transforms by stage.
        SetVertexConstantTransposed(vsreg::TextureMatrix0, animation);
        SetVertexConstantTransposed(vsreg::TextureMatrix1, lookup);
        SetStageState(screenStage, StageState::TextureTransformFlags, pl::kTextureTransformProjected);
        return;
    }
    (void)device->SetTransform(TransformKind(uint32_t(TransformKind::Texture0) + screenStage), ToDeviceMatrix(lookup));
    // Without a program the stage generates its coordinates from the camera-space position, which
    // the lookup matrix then maps to the screen; three results are kept because the third is the
    // divisor.
    SetStageState(screenStage, StageState::TextureTransformFlags, pl::kTextureTransformProjected | 3);
    SetStageState(screenStage, StageState::TexCoordIndex, pl::kTexCoordCameraSpacePosition);
    (void)device->SetTransform(TransformKind(uint32_t(TransformKind::Texture0) + animatedStage),
                               ToDeviceMatrix(animation));
    // Two coordinates without a divide, taken from the model's first coordinate set.
    SetStageState(animatedStage, StageState::TextureTransformFlags, 2);
    SetStageState(animatedStage, StageState::TexCoordIndex, 0);
}

// Undoes the stage changes of BeginPass; a projected flag left behind would make the next material
// divide its ordinary coordinates.
void eScreenLookupModelMtl::EndPass() {
    if (renderStates != nullptr) renderStates->Restore();
    for (uint32_t stage = 0; stage < 2; ++stage) {
        SetStageState(stage, StageState::TextureTransformFlags, 0);
        if (!UsesVertexShaders()) SetStageState(stage, StageState::TexCoordIndex, 0);
    }
}

void eScreenLookupModelMtl::Draw(const eRenderQueueItem* item, const cMatrix4& world, float positionScale,
                                 uint32_t flags, const cColor& light) {
    DrawModel(item, world, positionScale, flags, light);
}

// ---- eReflectionModelMtl ----

eReflectionModelMtl::eReflectionModelMtl(cBase* owner) : eScreenLookupModelMtl(owner) {
    SetUp();
}

BRZ_IMPLEMENT_CLASS(eReflectionModelMtl, eModelMtl, TypeId::eReflectionModelMtl);

void eReflectionModelMtl::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    WriteLookupFields(chunk, stream);
    chunk.WriteUInt32(layerColor);
    platformchunk::WritePlain(stream);
    chunk.End();
}

// Fields come in the order Write puts them. SetUp runs after the chunk has closed properly, so a
// failed read returns with the derived state not rebuilt.
bool eReflectionModelMtl::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!OpenVideoChunk(chunk, stream, kVersion, kVersion, "reflection model material")) return false;
    bool ok = ReadLookupFields(chunk, stream, pool);
    if (ok) {
        layerColor = chunk.ReadUInt32();
        ok = platformchunk::ReadPlain(stream);
    }
    if (!ok) {
        chunk.Skip();
        return false;
    }
    if (!chunk.End()) return false;
    SetUp();
    return true;
}

void eReflectionModelMtl::CopyFrom(const cBase* other) {
    const eReflectionModelMtl* source = Cast(other);
    if (source == nullptr || source == this) return;
    CopyLookupFields(*source);
    SetUp();
}

void eReflectionModelMtl::SetUp() {
    SetUpLookup(false);
}

// ---- eRefractionModelMtl ----

eRefractionModelMtl::eRefractionModelMtl(cBase* owner) : eScreenLookupModelMtl(owner) {
    SetUp();
}

BRZ_IMPLEMENT_CLASS(eRefractionModelMtl, eModelMtl, TypeId::eRefractionModelMtl);

eRefractionModelMtl::~eRefractionModelMtl() {
    delete settings;
}

void eRefractionModelMtl::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    WriteLookupFields(chunk, stream);
    chunk.WriteFloat(refractionRatio);
    chunk.WriteUInt32(layerColor);
    platformchunk::WriteSettings(stream, settings);
    chunk.End();
}

bool eRefractionModelMtl::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!OpenVideoChunk(chunk, stream, kVersion, kVersion, "refraction model material")) return false;
    bool ok = ReadLookupFields(chunk, stream, pool);
    if (ok) {
        refractionRatio = chunk.ReadFloat();
        layerColor = chunk.ReadUInt32();
        ok = platformchunk::ReadSettings(stream, pool, this, &settings);
    }
    if (!ok) {
        chunk.Skip();
        return false;
    }
    if (!chunk.End()) return false;
    // Checked after the chunk is complete, so a bad ratio costs the refraction but not the
    // material: it becomes 1, for which RefractViewPoint returns the point unbent.
    if (!UsableRatio(refractionRatio)) {
        VideoLog("refraction material \"%s\": ratio %g unusable, 1 used", name.text, double(refractionRatio));
        refractionRatio = 1.0f;
    }
    SetUp();
    return true;
}

void eRefractionModelMtl::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                          void* context2) {
    eScreenLookupModelMtl::VisitReferences(mask, parent, callback, context, context2);
    // The owned settings can hold references of their own, which the base class does not know
    // about.
    if (settings != nullptr) settings->VisitReferences(mask, parent, callback, context, context2);
}

void eRefractionModelMtl::CopyFrom(const cBase* other) {
    const eRefractionModelMtl* source = Cast(other);
    if (source == nullptr || source == this) return;  // a copy onto itself would free what it reads
    CopyLookupFields(*source);
    refractionRatio = source->refractionRatio;
    CopySettings(&settings, source->settings, OwnPool(), this);
    SetUp();
}

void eRefractionModelMtl::SetUp() {
    SetUpLookup(true);
}

// The test is repeated here because refractionRatio is public and may change after Read. The
// default 0.75 gives 1.333.
float eRefractionModelMtl::GetEta() const {
    return UsableRatio(refractionRatio) ? 1.0f / refractionRatio : 1.0f;
}

// Adds the one constant the base pass does not set. Without vertex shaders nothing reads it, and
// the lookup stays unbent.
void eRefractionModelMtl::BeginPass(eCamera* camera, eScene* scene) {
    eScreenLookupModelMtl::BeginPass(camera, scene);
    if (camera == nullptr || !UsesVertexShaders()) return;
    const float eta = GetEta();
    SetVertexConstant(vsreg::Refraction, eta, eta * eta, 0.0f, 0.0f);
}

// Passes on eight formats, a coloured and a plain one for each of the 2 x 2 entries. The shader
// call is not used: the pixel shaders come from TwoPassModelPixelShader.
void ForEachReflectionProgram(void (*formatCall)(eVertexFormat*), void (*)(ePixelShader*)) {
    for (auto& row : formats) {
        for (eModelVertexFormats& pair : row) {
            formatCall(&pair.coloured);
            formatCall(&pair.plain);
        }
    }
}
