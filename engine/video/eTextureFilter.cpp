/*
 * Draws full-screen effects into render targets: a four-tap blur, a sprite pass and a two-pass
 * water surface. Small vertex and pixel programs for the blur and for plain quads sit at the top,
 * wrapped in formats and shaders that are registered and unregistered as a set. Each Apply
 * resolves its target and materials first and returns without touching device state if one is
 * lacking. It then opens the target with BeginRender, draws, and hands over to FinishApply, which
 * closes the target and puts the caller's camera and fog back. The filters are stored as nested
 * chunks, with the base filter's chunk in front of the derived fields.
 */
#include "engine/video/eTextureFilter.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cColor.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cMath.h"
#include "cCore/cMatrix4.h"
#include "cCore/cObject.h"
#include "cCore/cTypeTable.h"
#include "engine/video/eCamera.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/eRenderTarget.h"
#include "engine/video/eVideoDevice_Local.h"
#include "engine/video/eVideoPresent.h"
#include "engine/video/eVideoResources.h"
#include "engine/video/eVirtualTexture.h"
#include "engine/video/materials/eMaterial.h"
#include "engine/video/materials/eMaterialDevice.h"
#include "engine/video/materials/eRenderStateList.h"
#include "platform/video/pipeline/PixelStage.h"
#include "platform/video/pipeline/VertexStage.h"

#include <cmath>
#include <memory>

using namespace platform;
namespace pl = platform::pipeline;

namespace {

VideoDevice* Device() {
    return GetVideoDeviceState().device;
}

// Does nothing while there is no device; the result of the device call is dropped on purpose.
void SetState(RenderState state, uint32_t value) {
    if (VideoDevice* device = Device()) (void)device->SetRenderState(state, value);
}

void TurnFogOff() {
    if (GetVideoDeviceState().currentFog != nullptr) VideoSetFog(nullptr);
}

// Stage 0 colour and alpha: op of the two arguments; stage 1 off.
void SetStageZero(TextureOp op, TextureArg arg1, TextureArg arg2) {
    SetStageState(0, StageState::ColorOp, uint32_t(op));
    SetStageState(0, StageState::ColorArg1, uint32_t(arg1));
    SetStageState(0, StageState::ColorArg2, uint32_t(arg2));
    SetStageState(0, StageState::AlphaOp, uint32_t(op));
    SetStageState(0, StageState::AlphaArg1, uint32_t(arg1));
    SetStageState(0, StageState::AlphaArg2, uint32_t(arg2));
    // A disabled stage ends the fixed-function chain, so whatever later stages still hold has no
    // effect.
    SetStageState(1, StageState::ColorOp, uint32_t(TextureOp::Disable));
    SetStageState(1, StageState::AlphaOp, uint32_t(TextureOp::Disable));
}

// ---- Programs ----

float Dot4(const pl::Float4& a, const pl::Float4& b) {
    return ((a.x * b.x + a.y * b.y) + a.z * b.z) + a.w * b.w;
}

// Takes w as 1 whatever the vertex holds. Each of c0 to c3 is dotted with the position as one
// column of the view-projection matrix, which is why DrawFullScreenQuad uploads the matrix
// transposed.
pl::Float4 ClipPosition(const pl::VertexInput& input, const pl::ConstantView& constants) {
    const pl::Float4& p = input.slot[pl::kInputPosition];
    const pl::Float4 position{p.x, p.y, p.z, 1.0f};
    return {Dot4(position, constants.Read(0)), Dot4(position, constants.Read(1)), Dot4(position, constants.Read(2)),
            Dot4(position, constants.Read(3))};
}

// The inputs both vertex programs read; a program that starts reading another slot needs its own
// mask.
constexpr uint32_t kQuadInputs =
    pl::InputBit(pl::kInputPosition) | pl::InputBit(pl::kInputColour) | pl::InputBit(pl::kInputTexCoord0);

// Position through c0-c3; colour and texture coordinate 0 passed on.
class ScreenQuadProgram final : public pl::VertexProgram {
public:
    uint32_t InputMask() const override { return kQuadInputs; }
    void Run(const pl::VertexInput* inputs, size_t count, const pl::ConstantView& constants,
             pl::VertexProgramOutput* outputs) const override {
        for (size_t i = 0; i < count; ++i) {
            const pl::Float4& uv = inputs[i].slot[pl::kInputTexCoord0];
            outputs[i].oPos = ClipPosition(inputs[i], constants);
            outputs[i].oD0 = inputs[i].slot[pl::kInputColour];
            outputs[i].oT[0] = {uv.x, uv.y, 0.0f, 1.0f};
        }
    }
};

// The four blur taps: u moves by c24.y or c24.z (radius / width), v by c25.y
// or c25.z (radius / height), the same offsets the fixed-function quads shift by.
class BlurVertexProgram final : public pl::VertexProgram {
public:
    uint32_t InputMask() const override { return kQuadInputs; }
    void Run(const pl::VertexInput* inputs, size_t count, const pl::ConstantView& constants,
             pl::VertexProgramOutput* outputs) const override {
        // Only y and z of each register are used: y holds the positive offset and z the negative
        // one, as eBlurFilter::Apply writes them.
        const pl::Float4 across = constants.Read(24), down = constants.Read(25);
        for (size_t i = 0; i < count; ++i) {
            const pl::Float4& uv = inputs[i].slot[pl::kInputTexCoord0];
            pl::VertexProgramOutput& out = outputs[i];
            out.oPos = ClipPosition(inputs[i], constants);
            out.oD0 = inputs[i].slot[pl::kInputColour];
            // The taps are the four diagonal neighbours. With u = v = 0.5 and offsets of 0.01 they
            // land on (0.51, 0.51), (0.51, 0.49), (0.49, 0.49) and (0.49, 0.51).
            out.oT[0] = {uv.x + across.y, uv.y + down.y, 0.0f, 1.0f};
            out.oT[1] = {uv.x + across.y, uv.y + down.z, 0.0f, 1.0f};
            out.oT[2] = {uv.x + across.z, uv.y + down.z, 0.0f, 1.0f};
            out.oT[3] = {uv.x + across.z, uv.y + down.y, 0.0f, 1.0f};
        }
    }
};

// (t0 + t1 + t2 + t3) x c0 x diffuse, channel by channel.
class BlurPixelProgram final : public pl::PixelProgram {
public:
    // One bit for each of t0 to t3, so the same source texture has to be bound on all four stages.
    uint32_t TextureReadMask() const override { return 0xF; }
    void Run(const pl::PixelQuad& quad, pl::Float4 out[4]) const override {
        const pl::Float4& c0 = quad.constants[0];
        for (int lane = 0; lane < 4; ++lane) {
            const pl::Float4* t[4] = {&quad.t[0][lane], &quad.t[1][lane], &quad.t[2][lane], &quad.t[3][lane]};
            const pl::Float4& d = quad.v0[lane];
            // The sum is weighted but not clamped here. Four taps of 0.8 with c0 = 0.25 and
            // diffuse 1 give 0.8 again.
            out[lane] = {(((t[0]->x + t[1]->x) + t[2]->x) + t[3]->x) * c0.x * d.x,
                         (((t[0]->y + t[1]->y) + t[2]->y) + t[3]->y) * c0.y * d.y,
                         (((t[0]->z + t[1]->z) + t[2]->z) + t[3]->z) * c0.z * d.z,
                         (((t[0]->w + t[1]->w) + t[2]->w) + t[3]->w) * c0.w * d.w};
        }
    }
};

// Writes opaque white to all four pixels of the quad, without reading a texture or the vertex
// colour.
class OpaquePixelProgram final : public pl::PixelProgram {
public:
    uint32_t TextureReadMask() const override { return 0; }
    void Run(const pl::PixelQuad&, pl::Float4 out[4]) const override {
        for (int lane = 0; lane < 4; ++lane) out[lane] = {1.0f, 1.0f, 1.0f, 1.0f};
    }
};

// Passes the stage 0 texel through unchanged; the diffuse colour is ignored.
class StageZeroPixelProgram final : public pl::PixelProgram {
public:
    uint32_t TextureReadMask() const override { return 1; }
    void Run(const pl::PixelQuad& quad, pl::Float4 out[4]) const override {
        for (int lane = 0; lane < 4; ++lane) out[lane] = quad.t[0][lane];
    }
};

// The formats and shaders below keep the addresses of these objects, so they must live as long as
// those do. They hold no state of their own.
const ScreenQuadProgram kScreenQuadProgram;
const BlurVertexProgram kBlurVertexProgram;
const BlurPixelProgram kBlurPixelProgram;
const OpaquePixelProgram kOpaquePixelProgram;
const StageZeroPixelProgram kStageZeroPixelProgram;

// Describes dynamic vertices in the same layout for the shader and the fixed-function path, so one
// vertex writer serves both.
eVertexFormat DynamicFormat(const pl::VertexProgram* program) {
    eVertexFormat format;
    format.byteCode = program;
    format.shaderElements = vertexlayout::kDynamic;
    format.fixedElements = vertexlayout::kDynamic;
    return format;
}

eVertexFormat screenQuadFormat = DynamicFormat(&kScreenQuadProgram);
eVertexFormat blurFormat = DynamicFormat(&kBlurVertexProgram);
// Runs the same program as screenQuadFormat but is a separate object, registered in its own right.
eVertexFormat movieFormat = DynamicFormat(&kScreenQuadProgram);
ePixelShader blurShader{&kBlurPixelProgram, nullptr, nullptr};
ePixelShader opaqueShader{&kOpaquePixelProgram, nullptr, nullptr};
ePixelShader movieShader{&kStageZeroPixelProgram, nullptr, nullptr};

}  // namespace

eVertexFormat& ScreenQuadVertexFormat() { return screenQuadFormat; }
eVertexFormat& BlurVertexFormat() { return blurFormat; }
ePixelShader& BlurPixelShader() { return blurShader; }
ePixelShader& OpaquePixelShader() { return opaqueShader; }
eVertexFormat& MovieVertexFormat() { return movieFormat; }
ePixelShader& MoviePixelShader() { return movieShader; }

// Registration is by pointer to the file's own objects. Anything added to these lists must be
// added to UnregisterScreenPrograms as well.
void RegisterScreenPrograms() {
    for (eVertexFormat* format : {&screenQuadFormat, &blurFormat, &movieFormat}) RegisterVertexFormat(format);
    for (ePixelShader* shader : {&blurShader, &opaqueShader, &movieShader}) RegisterPixelShader(shader);
}

void UnregisterScreenPrograms() {
    for (eVertexFormat* format : {&screenQuadFormat, &blurFormat, &movieFormat}) UnregisterVertexFormat(format);
    for (ePixelShader* shader : {&blurShader, &opaqueShader, &movieShader}) UnregisterPixelShader(shader);
}

// ---- Full-screen quad ----

void DrawFullScreenQuad(const float a[2], const float b[2], const float ta[2], const float tb[2], uint32_t color) {
    // x from 0 (left) to 1 (right), z from 0 (bottom) to 1 (top) in the plane y = 0.
    eCamera camera;
    cFrustum frustum;
    // The depth range of -1 to 1 encloses the plane y = 0 in which the quad lies.
    frustum.SetOrthographic(-1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f);
    camera.SetProjectionMatrix(frustum);
    VideoDevice* device = Device();
    if (device == nullptr) return;
    // With vertex shaders the camera matrix is only computed and sent to c0 to c3. Without them
    // the camera and an identity world matrix are set on the device itself.
    if ((VideoShaderFlags() & shaderflags::Vertex) != 0) {
        camera.UpdateDeviceMatrices();
        cMatrix4 transposed;
        // ClipPosition needs one matrix column in each register, and the rows of the transposed
        // matrix are just that.
        transposed.SetTranspose(camera.deviceViewProjection);
        (void)device->SetVertexShaderConstantF(0, &transposed.m[0][0], 4);
    } else {
        camera.ApplyToDevice();
        cMatrix4 identity;
        identity.SetIdentity();
        SetWorldTransform(identity);
    }
    // Callers may pass a and b in either order, which can flip the winding, so culling has to be
    // off.
    SetState(RenderState::CullMode, uint32_t(CullMode::None));
    // a is paired with ta and b with tb. The two mixed corners take x and u from one end and z and
    // v from the other.
    const eQuadCorner corners[4] = {
        {a[0], a[1], ta[0], ta[1]}, {a[0], b[1], ta[0], tb[1]}, {b[0], a[1], tb[0], ta[1]}, {b[0], b[1], tb[0], tb[1]}};
    DrawDynamicQuad(corners, color);
}

// ---- eTextureFilter ----

BRZ_IMPLEMENT_CLASS(eTextureFilter, cBase, TypeId::eTextureFilter);

// The order of the handles is the file format: Read takes source first, then target.
void eTextureFilter::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    source.Write(chunk);
    target.Write(chunk);
    chunk.End();
}

bool eTextureFilter::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!OpenVideoChunk(chunk, stream, kVersion, kVersion, "texture filter")) return false;
    // When either handle fails, the rest of the chunk is skipped before the failure is reported.
    // If only target fails, source has already been replaced.
    if (!source.Read(chunk, pool) || !target.Read(chunk, pool)) {
        chunk.Skip();
        return false;
    }
    return chunk.End();
}

// Reports the filter itself under parent, then its two handles with the filter as their parent.
// The handles are visited even when callback is null.
void eTextureFilter::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                     void* context2) {
    if (callback != nullptr) callback(parent, this, context);
    VisitHandle(source, mask, this, callback, context, context2);
    VisitHandle(target, mask, this, callback, context, context2);
}

// An object that is not a texture filter, as judged by Cast, leaves this one unchanged.
void eTextureFilter::CopyFrom(const cBase* other) {
    const eTextureFilter* filter = eTextureFilter::Cast(other);
    if (filter == nullptr) return;
    source = filter->source;
    target = filter->target;
}

// The output passed by the caller wins and the filter's own target is the fallback. An output that
// is a render target but has no device texture gives null; the fallback is not tried for it.
eRenderTarget* eTextureFilter::ResolveTarget(const cObjectHandle& output) const {
    eRenderTarget* drawn = eRenderTarget::Cast(output.Get());
    if (drawn == nullptr) drawn = eRenderTarget::Cast(target.Get());
    // A target without a texture would leave the drawing in whatever target is bound.
    return drawn != nullptr && drawn->HasDeviceTexture() ? drawn : nullptr;
}

// Common end of each Apply, to be called once after a successful ResolveTarget and BeginRender.
// camera may be null: the refresh key then becomes 0 and neither camera nor fog is set.
void eTextureFilter::FinishApply(eRenderTarget* drawn, eCamera* camera, eScene* scene) {
    drawn->EndRender();
    // The filters set shaders, stages and blending directly, so no material may go on counting as
    // the current one.
    eMaterial::MakeCurrent(nullptr, camera, scene);
    // A filter's own camera may have become the refresh key: the caller's is again.
    GetVideoDeviceState().textureRefreshKey = reinterpret_cast<uintptr_t>(camera);
    if (camera != nullptr) {
        camera->ApplyToDevice();
        VideoSetFog(camera);
    }
    ForgetRenderFlushState();
}

namespace {

// Opens the filter's own chunk (any version in [oldest, newest]) and the base chunk inside it.
bool OpenFilterChunk(cChunkReader& chunk, cObjectStream& stream, cMemPool* pool, eTextureFilter& filter,
                     uint32_t oldest, uint32_t newest, const char* what) {
    if (!OpenVideoChunk(chunk, stream, oldest, newest, what)) return false;
    // The qualified name matters: a virtual call would land in the derived Read, which called this
    // function, and recurse. The base chunk is read from the stream, just as the derived Write
    // methods put it there.
    if (!filter.eTextureFilter::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    return true;
}

}  // namespace

// ---- eBlurFilter ----

BRZ_IMPLEMENT_CLASS(eBlurFilter, eTextureFilter, TypeId::eBlurFilter);

void eBlurFilter::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    eTextureFilter::Write(stream);
    chunk.WriteFloat(radius);
    chunk.WriteFloat(strength);
    chunk.WriteUInt32(color);
    chunk.End();
}

// Accepts only the current version. The fields are already overwritten when End reports a failure,
// so a false result leaves the filter partly changed.
bool eBlurFilter::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!OpenFilterChunk(chunk, stream, pool, *this, kVersion, kVersion, "blur filter")) return false;
    radius = chunk.ReadFloat();
    strength = chunk.ReadFloat();
    color = chunk.ReadUInt32();
    return chunk.End();
}

void eBlurFilter::CopyFrom(const cBase* other) {
    const eBlurFilter* filter = eBlurFilter::Cast(other);
    if (filter == nullptr) return;
    eTextureFilter::CopyFrom(other);
    radius = filter->radius;
    strength = filter->strength;
    color = filter->color;
}

// Spreads the source over four diagonal taps and adds them up in the target. With shaders this is
// one quad with four texture reads; with the fixed-function path it is four shifted quads blended
// on top of each other.
void eBlurFilter::Apply(const cObjectHandle& output, eCamera* camera, eScene* scene) {
    eRenderTarget* drawn = ResolveTarget(output);
    eTexture* texture = eTexture::Cast(source.Get());
    if (drawn == nullptr || texture == nullptr) return;
    const bool vertexShaders = (VideoShaderFlags() & shaderflags::Vertex) != 0;
    const bool pixelShaders = (VideoShaderFlags() & shaderflags::Pixel) != 0;

    SetStageTexture(texture, 0, camera, scene);
    // The pixel program reads stages 0 to 3, so the source goes on each of them; otherwise the
    // extra stages are emptied.
    for (uint32_t stage = 1; stage < 4; ++stage) SetStageTexture(pixelShaders ? texture : nullptr, stage, camera, scene);
    TurnFogOff();
    if (pixelShaders) {
        SetPixelShader(&BlurPixelShader());
    } else {
        SetStageZero(TextureOp::Modulate, TextureArg::Diffuse, TextureArg::Texture);
    }
    if (vertexShaders) {
        SetVertexFormat(&BlurVertexFormat());
    } else {
        SetFixedFunctionColour(0xFFFFFFFF, 0);
    }
    SetState(RenderState::CullMode, uint32_t(CullMode::None));
    // Additive blending: source times its alpha plus what the target holds. That is what lets the
    // four fixed-function quads sum up. The list is owned here and released when Apply returns.
    std::unique_ptr<eRenderStateList> states(
        eRenderStateList::Create(nullptr, 1, 0, 0, uint32_t(CompareFunc::Always), uint32_t(BlendFactor::SrcAlpha),
                                 uint32_t(BlendFactor::One), uint32_t(BlendOp::Add)));
    if (states != nullptr) states->Apply();

    const float tw = 1.0f / float(drawn->width), th = 1.0f / float(drawn->height);
    // Each tap carries a quarter of the strength, so strength 1 keeps the brightness of an evenly
    // coloured area. radius counts in target pixels: 2 on a 256 pixel wide target moves u by
    // 2/256.
    const float s = strength * 0.25f, r = radius;
    if (vertexShaders) {
        SetVertexConstant(24, 0.0f, r * tw, -r * tw, 1.0f);
        SetVertexConstant(25, 0.0f, r * th, -r * th, 1.0f);
    }
    if (pixelShaders) {
        // Only the colour is weighted; the alpha factor stays 1, as in the fixed-function path
        // below.
        const float c0[4] = {s, s, s, 1.0f};
        if (VideoDevice* device = Device()) (void)device->SetPixelShaderConstantF(0, c0, 1);
    }
    VideoSetAlphaBlend(true);
    VideoSetColorWriteAlpha(true);
    // The target is cleared to zero because the result is added to its contents.
    drawn->BeginRender(drawn, true, false, 0x00000000, nullptr);

    // The texture coordinates are shifted by half a target pixel, which is 1/512 for a width of
    // 256.
    const float ta[2] = {tw / 2.0f, th / 2.0f}, tb[2] = {1.0f + tw / 2.0f, 1.0f + th / 2.0f};
    if (vertexShaders) {
        // a is the top left corner and b the bottom right, because z grows upwards while v grows
        // downwards.
        const float a[2] = {0.0f, 1.0f}, b[2] = {1.0f, 0.0f};
        DrawFullScreenQuad(a, b, ta, tb, color);
    } else {
        cColor weighted{color};
        cColor scale{};
        // No pixel constant is used on this path, so the tap weight goes into the vertex colour
        // instead.
        scale.SetFloat(1.0f, s, s, s);
        weighted.Modulate(scale);
        // Moving the quad right samples further left, the reverse of shifting u. The four offsets
        // are symmetric, so the same set of taps results. Near the borders some of the shifted
        // quads leave a strip uncovered, which then receives fewer taps.
        const float offsets[4][2] = {{r * tw, r * th}, {r * tw, -r * th}, {-r * tw, r * th}, {-r * tw, -r * th}};
        for (const auto& d : offsets) {
            const float a[2] = {d[0], 1.0f + d[1]}, b[2] = {1.0f + d[0], d[1]};
            DrawFullScreenQuad(a, b, ta, tb, weighted.value);
        }
    }
    FinishApply(drawn, camera, scene);
}

// ---- eSpriteFilter ----

BRZ_IMPLEMENT_CLASS(eSpriteFilter, eTextureFilter, TypeId::eSpriteFilter);

// The order after the material follows the versions in which Read expects the fields, so a new
// field belongs at the end.
void eSpriteFilter::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    eTextureFilter::Write(stream);
    material.Write(chunk);
    chunk.WriteBool(clear);
    chunk.WriteBool(writeAlpha);
    chunk.WriteUInt32(clearColor);
    chunk.End();
}

bool eSpriteFilter::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!OpenFilterChunk(chunk, stream, pool, *this, 1, kVersion, "sprite filter")) return false;
    if (!material.Read(chunk, pool)) {
        chunk.Skip();
        return false;
    }
    // Older chunks end early: version 1 has only the material, 2 adds clear, 3 writeAlpha and 4
    // clearColor. Fields that are absent keep the value the object already had.
    if (chunk.version >= 2) clear = chunk.ReadBool();
    if (chunk.version >= 3) writeAlpha = chunk.ReadBool();
    if (chunk.version >= 4) clearColor = chunk.ReadUInt32();
    return chunk.End();
}

// The base call already reports this filter and its source and target, so only the material is
// added here.
void eSpriteFilter::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                    void* context2) {
    eTextureFilter::VisitReferences(mask, parent, callback, context, context2);
    VisitHandle(material, mask, this, callback, context, context2);
}

void eSpriteFilter::CopyFrom(const cBase* other) {
    const eSpriteFilter* filter = eSpriteFilter::Cast(other);
    if (filter == nullptr) return;
    eTextureFilter::CopyFrom(other);
    material = filter->material;
    clear = filter->clear;
    clearColor = filter->clearColor;
    writeAlpha = filter->writeAlpha;
}

// Draws the sprite material once over the whole target. The picture comes from the material's own
// textures; the source handle is not consulted.
void eSpriteFilter::Apply(const cObjectHandle& output, eCamera* camera, eScene* scene) {
    eRenderTarget* drawn = ResolveTarget(output);
    eSpriteMtl* sprite = eSpriteMtl::Cast(material.Get());
    if (drawn == nullptr || sprite == nullptr) return;
    drawn->BeginRender(drawn, clear, false, clearColor, nullptr);

    const float w = float(drawn->width), h = float(drawn->height);
    eCamera local;
    cFrustum frustum;
    // One unit is one target pixel with the origin in the middle: a 640 x 480 target spans -320 to
    // 320 and -240 to 240, which the quad below fills exactly.
    frustum.SetOrthographic(0.0f, 1.0f, -w / 2.0f, w / 2.0f, h / 2.0f, -h / 2.0f);
    local.SetProjectionMatrix(frustum);
    local.ApplyToDevice();
    TurnFogOff();

    cMatrix4 identity;
    identity.SetIdentity();
    // The camera handed over lives on this stack frame, so FinishApply must replace any refresh
    // key made from it before Apply returns.
    eMaterial::MakeCurrent(sprite, &local, scene);
    sprite->Draw(&local, identity, cColor{0xFFFFFFFF}, 1.0f);
    SetVertexFormat(sprite->vertexFormat);
    // Set after the material so that the filter's own choice is the one in force when the quad is
    // drawn.
    VideoSetColorWriteAlpha(writeAlpha);

    // Without a texture in slot 0 the default rectangle, the whole 0 to 1 range, is used.
    eTexCoordRect rect;
    if (const eTexture* texture = eTexture::Cast(sprite->textures[0].Get())) texture->GetTexCoordRect(&rect);
    // Turns origin and size into two corners: u = 0.25 with width 0.5 gives 0.25 to 0.75.
    const float texRect[4] = {rect.u, rect.v, rect.u + rect.width, rect.v + rect.height};
    DrawScreenQuad(-w / 2.0f, -h / 2.0f, w / 2.0f, h / 2.0f, texRect, 0xFFFFFFFF);
    FinishApply(drawn, camera, scene);
}

// ---- eWaterFilter ----

BRZ_IMPLEMENT_CLASS(eWaterFilter, eTextureFilter, TypeId::eWaterFilter);

void eWaterFilter::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    eTextureFilter::Write(stream);
    firstMaterial.Write(chunk);
    secondMaterial.Write(chunk);
    chunk.WriteFloat(alphaExponent);
    chunk.WriteFloat(alphaOffset);
    chunk.WriteFloat(alphaBias);
    chunk.End();
}

bool eWaterFilter::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!OpenFilterChunk(chunk, stream, pool, *this, 1, kVersion, "water filter")) return false;
    if (!firstMaterial.Read(chunk, pool) || !secondMaterial.Read(chunk, pool)) {
        chunk.Skip();
        return false;
    }
    // The same scheme as in the sprite filter: each version adds one float, and an older chunk
    // leaves the later ones as they are.
    if (chunk.version >= 2) alphaExponent = chunk.ReadFloat();
    if (chunk.version >= 3) alphaOffset = chunk.ReadFloat();
    if (chunk.version >= 4) alphaBias = chunk.ReadFloat();
    return chunk.End();
}

void eWaterFilter::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                   void* context2) {
    eTextureFilter::VisitReferences(mask, parent, callback, context, context2);
    VisitHandle(firstMaterial, mask, this, callback, context, context2);
    VisitHandle(secondMaterial, mask, this, callback, context, context2);
}

void eWaterFilter::CopyFrom(const cBase* other) {
    const eWaterFilter* filter = eWaterFilter::Cast(other);
    if (filter == nullptr) return;
    eTextureFilter::CopyFrom(other);
    firstMaterial = filter->firstMaterial;
    secondMaterial = filter->secondMaterial;
    alphaExponent = filter->alphaExponent;
    alphaOffset = filter->alphaOffset;
    alphaBias = filter->alphaBias;
}

namespace {

// One mesh point, computed once and then written out for each quad that shares it.
struct WaterPoint {
    float x, y, z;
    uint32_t color;
    float u, v;
};

}  // namespace

// Builds a round mesh centred on the eye, textured by its own projection on the screen, and draws
// it twice: first opaque with the first material, then with the second blended over it by the
// alpha of each point.
void eWaterFilter::Apply(const cObjectHandle& output, eCamera* camera, eScene* scene) {
    eRenderTarget* drawn = ResolveTarget(output);
    eMaterial* first = eMaterial::Cast(firstMaterial.Get());
    eMaterial* second = eMaterial::Cast(secondMaterial.Get());
    if (drawn == nullptr || first == nullptr || second == nullptr || camera == nullptr) return;

    // The mesh lies in the plane of the first material's reflection, centred under the camera.
    const eReflectionTexture* reflection = eReflectionTexture::Cast(first->textures[0].Get());
    const cVector3 eye = camera->view.translation;
    // Without a reflection texture in slot 0 the water lies at height 0.
    const float h = reflection != nullptr ? reflection->planeDistance : 0.0f;
    // The far plane stores its distance negated, so this is the mesh radius.
    const float reach = -camera->localFrustum.planes[kFrustumFar].d;
    const float seconds = float(GetVideoFrameState().videoClock) / 600.0f;

    // deviceView is read below, so a changed camera must be brought up to date first.
    if ((camera->flags & eCamera::kFlagDirty) != 0) camera->UpdateDeviceMatrices();
    cMatrix4 projection, texture, screen;
    BuildProjectionMatrix(camera->localFrustum, reach, &projection);
    BuildProjectorTextureMatrix(&texture, camera->view, camera->view, projection, camera->IsOrthographic());
    // Combines view and projection lookup, so that one product takes a world point to texture
    // coordinates before the divide.
    screen.SetProduct(camera->deviceView, texture);

    // The extra row repeats the first spoke, so the quad loop can always use k + 1 and the ring
    // closes.
    WaterPoint points[kWaterSpokes + 1][kWaterPointsPerSpoke];
    for (uint32_t k = 0; k < kWaterSpokes; ++k) {
        // At 22.5 degrees apart, 16 spokes make a full turn. Spoke 0 points along +y.
        const float angle = 22.5f * float(k);
        const float dx = SinDegrees(angle), dy = CosDegrees(angle);
        for (uint32_t i = 0; i < kWaterPointsPerSpoke; ++i) {
            const float t = 0.025f * float(i);
            // The cube crowds points near the eye, where detail shows: i = 20 gives t = 0.5 and
            // only an eighth of the reach, i = 40 gives the full reach.
            const float d = t * t * t * reach;
            WaterPoint& p = points[k][i];
            p.x = eye.x + d * dx;
            p.y = eye.y + d * dy;
            p.z = h;
            const float toX = p.x - eye.x, toY = p.y - eye.y, toZ = p.z - eye.z;
            const float length = std::sqrt((toX * toX + toY * toY) + toZ * toZ);
            // The sine of the viewing angle: -1 for water straight below the eye, close to 0 far
            // out.
            const float e = toZ / length;  // NaN under the eye at its own height: alpha 0 below
            float q[4];
            for (int c = 0; c < 4; ++c) {
                q[c] = ((p.x * screen.m[0][c] + p.y * screen.m[1][c]) + p.z * screen.m[2][c]) + screen.m[3][c];
            }
            const float delta = eye.y - p.y;
            const float fade = (1.0f - t) * (1.0f - t);
            // The projected position divided by q[2], plus a ripple with its phase in degrees: 3
            // seconds and a delta of 10 give 240. The u ripple dies out towards the rim through
            // fade, while the v ripple keeps its size.
            p.u = q[0] / q[2] + SinDegrees(8.0f * seconds * delta) * fade * 0.005f;
            p.v = q[1] / q[2] + SinDegrees(2.0f * seconds * delta) * 0.01f;
            float x = alphaOffset - e;
            // Written as a negated test so that NaN also becomes 0. It also keeps negative bases
            // away from pow, which would return NaN for a fractional exponent.
            if (!(x > 0.0f)) x = 0.0f;
            // With offset 0, exponent 2 and bias 0, a point straight below (e = -1) gets alpha 1,
            // one at e = -0.5 gets 0.25, and the horizon gets 0.
            float a = std::pow(x, alphaExponent) - alphaBias;
            a = a > 0.0f ? (a < 1.0f ? a : 1.0f) : 0.0f;
            // Alpha goes in the top byte over white. The clamp above keeps it within 0 to 255, so
            // the shift cannot spill.
            p.color = uint32_t(FloatToInt32(a * 255.0f)) << 24 | 0x00FFFFFFu;
        }
    }
    for (uint32_t i = 0; i < kWaterPointsPerSpoke; ++i) points[kWaterSpokes][i] = points[0][i];

    VideoSetColorWriteAlpha(true);
    drawn->BeginRender(drawn, true, false, 0xFF000000, nullptr);
    TurnFogOff();

    cMatrix4 identity;
    identity.SetIdentity();
    eMaterial::MakeCurrent(first, camera, scene);
    // The answer is kept because the vertices are not written yet; the draw follows once the
    // buffer is unlocked.
    const bool firstDraws = DrawDynamicMaterial(first, camera, identity, 1.0f, 1.0f);
    SetVertexFormat(first->vertexFormat);
    // These come after the material setup so that they hold for the draw: the first pass covers
    // the target without blending.
    VideoSetAlphaBlend(false);
    VideoSetColorWriteAlpha(false);

    eDynamicVertBatch batch;
    // If no vertex space is available both passes are dropped, but FinishApply still runs, since
    // the target is already open. kWaterVertices has to cover four vertices for each quad of the
    // loops below.
    if (batch.Begin(kWaterVertices)) {
        auto* bytes = reinterpret_cast<uint8_t*>(batch.position);
        for (uint32_t k = 0; k < kWaterSpokes; ++k) {
            for (uint32_t i = 0; i + 1 < kWaterPointsPerSpoke; ++i) {
                // The inner edge across both spokes comes first, then the outer edge, the same
                // corner order that DrawFullScreenQuad uses.
                for (const WaterPoint* p : {&points[k][i], &points[k + 1][i], &points[k][i + 1], &points[k + 1][i + 1]}) {
                    WriteDynamicVertex(bytes, p->x, p->y, p->z, p->color, p->u, p->v);
                    bytes += kDynamicVertexSize;
                }
            }
        }
        // The buffer must be unlocked before the first draw. It is filled once and both passes
        // draw from it.
        DynamicVertexBufferUnlock(0);
        batch.kind = batchkind::Quads;
        if (firstDraws) batch.Draw();

        eMaterial::MakeCurrent(second, camera, scene);
        const bool secondDraws = DrawDynamicMaterial(second, camera, identity, 1.0f, 1.0f);
        SetVertexFormat(second->vertexFormat);
        // The second pass is blended over the first, which is where the alpha worked out for each
        // point takes effect.
        VideoSetAlphaBlend(true);
        VideoSetColorWriteAlpha(false);
        if (secondDraws) batch.Draw();
    }
    FinishApply(drawn, camera, scene);
}
