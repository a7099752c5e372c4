// The software device's states and bindings: state words, transforms, material,
// light, program constants, viewport and scissor, targets, textures, layouts,
// streams, indices and programs. Setting a state only records it; draws read
// what is recorded when they are queued.
#include "platform/video/SoftwareDevice.h"
#include "platform/video/DefaultStates.h"
#include "platform/video/SoftwareDevice_Local.h"
#include <cstring>

namespace platform {

namespace {

using State = SoftwareDevice::State;

// One family of 32-bit state words: render states (one unit), sampler states and
// texture-stage states (a unit per stage). Set and Get share the checks.
struct StateFamily {
    // Names the public method in the log when a set is refused.
    const char* setCall;
    // The same for a refused get, so one family serves both directions.
    const char* getCall;
    const char* unitName;  // null: the family has one unit
    // Number of valid units; a unit index must be below it.
    uint32_t units;
    // Decides which state numbers exist. It has to accept a number before that number is used as
    // an index into the words.
    bool (*known)(uint32_t state);
    // Gives the first word of the unit's array, which StateWord then indexes by state number. It
    // does no range check itself, so the unit must be tested first.
    uint32_t* (*words)(State& state, uint32_t unit);
};

// The lambdas capture nothing, so they convert to the plain function pointers of the struct. The
// unit argument is unused because there is one set of render states.
const StateFamily kRenderStates{"SetRenderState", "GetRenderState", nullptr, 1,
                                [](uint32_t s) { return FindRenderState(s) != nullptr; },
                                [](State& state, uint32_t) { return state.render; }};
// Each sampler has its own row of words, selected by the unit.
const StateFamily kSamplerStates{"SetSamplerState", "GetSamplerState", "sampler", kTextureStages,
                                 [](uint32_t s) { return FindSamplerState(s) != nullptr; },
                                 [](State& state, uint32_t unit) { return state.sampler[unit]; }};
// Built like the sampler family but over its own array, so the same unit number in the two
// families names different words.
const StateFamily kStageStates{"SetTextureStageState", "GetTextureStageState", "stage", kTextureStages,
                               [](uint32_t s) { return FindStageState(s) != nullptr; },
                               [](State& state, uint32_t unit) { return state.stage[unit]; }};

// The word a state names, or null with one log line.
uint32_t* StateWord(const StateFamily& family, const char* call, State& state, uint32_t unit, uint32_t which) {
    // Both tests come before the words are touched, so a bad unit or state number never forms a
    // pointer outside the arrays.
    if (unit < family.units && family.known(which)) return &family.words(state, unit)[which];
    if (family.unitName) {
        VideoLog("%s: %s %u state %u refused", call, family.unitName, unit, which);
    } else {
        VideoLog("%s: state %u unknown", call, which);
    }
    return nullptr;
}

// The value itself is not judged: any 32 bits are stored for a known state. A refused call leaves
// the recorded words as they were.
VideoResult SetWord(const StateFamily& family, State& state, uint32_t unit, uint32_t which, uint32_t value) {
    uint32_t* word = StateWord(family, family.setCall, state, unit, which);
    if (!word) return VideoResult::InvalidCall;
    *word = value;
    return VideoResult::Ok;
}

// A null output is reported before the state number is looked at. On refusal the caller's variable
// is left untouched.
VideoResult GetWord(const StateFamily& family, State& state, uint32_t unit, uint32_t which, uint32_t* outValue) {
    if (!outValue) return Refuse(family.getCall, "no output");
    const uint32_t* word = StateWord(family, family.getCall, state, unit, which);
    if (!word) return VideoResult::InvalidCall;
    *outValue = *word;
    return VideoResult::Ok;
}

// Shared by SetTransform and GetTransform, so both accept the same kinds. The switch has no
// default; a number cast to the enum that matches no case falls through to null, which both
// callers refuse.
VideoMatrix* TransformSlot(State& state, TransformKind kind) {
    switch (kind) {
        case TransformKind::World: return &state.world;
        case TransformKind::View: return &state.view;
        case TransformKind::Projection: return &state.projection;
        case TransformKind::Texture0: return &state.texture[0];
        case TransformKind::Texture1: return &state.texture[1];
        case TransformKind::Texture2: return &state.texture[2];
        case TransformKind::Texture3: return &state.texture[3];
    }
    return nullptr;
}

// Copies registers start to start + count of a constant block from the caller's
// registers (in, a set) or to them (out, a get).
VideoResult CopyConstants(const char* call, float (*block)[4], uint32_t registers, uint32_t start, uint32_t count,
                          const float* in, float* out) {
    // Start is tested first so that registers - start can't wrap, and start + count is never
    // formed, as it could overflow. With 32 registers, start 30 and count 2 pass, while count 3
    // exceeds the remaining 2 and is refused.
    if ((!in && !out) || start > registers || count > registers - start) {
        VideoLog("%s: registers %u + %u outside c0-c%u", call, start, count, registers - 1);
        return VideoResult::InvalidCall;
    }
    // An empty range may begin at start == registers, which has no row, so this returns before a
    // row is addressed. Null data is refused above even when count is 0.
    if (count == 0) return VideoResult::Ok;
    float* at = block[start];  // the register's row: stepping through row 0 would leave its bounds
    // Each register is four floats, 16 bytes, so 3 registers move 48 bytes. A non-null in decides
    // the direction. The move also works if the caller's memory overlaps the block.
    std::memmove(in ? at : out, in ? in : at, size_t(count) * 16);
    return VideoResult::Ok;
}

// Index into fvfLayouts, or 2 for a combination without a layout. The bits must match exactly: an
// extra or missing flag gives 2.
uint32_t FvfSlot(uint32_t fvfBits) {
    if (fvfBits == (fvf::Xyz | fvf::Diffuse | fvf::Tex1)) return 0;
    if (fvfBits == (fvf::Xyz | fvf::Normal | fvf::Tex1)) return 1;
    return 2;
}

}  // namespace

template <class T>
VideoResult SoftwareDevice::Bind(const char* call, T*& slot, T* value) {
    // Null counts as owned, so binding null passes and empties the slot. A foreign object is
    // refused before the slot changes.
    if (!Own(value)) return Refuse(call, "object of another device");
    // Rebind takes the new reference before it drops the old one, and does nothing if the object
    // is already bound.
    Rebind(slot, value);
    return VideoResult::Ok;
}

// State words.

VideoResult SoftwareDevice::SetRenderState(RenderState renderState, uint32_t value) {
    Hold hold(core->mutex);
    // Unit 0 is the only one the render family accepts, so a refusal here can only come from the
    // state number.
    return SetWord(kRenderStates, state, 0, uint32_t(renderState), value);
}

VideoResult SoftwareDevice::GetRenderState(RenderState renderState, uint32_t* outValue) {
    Hold hold(core->mutex);
    return GetWord(kRenderStates, state, 0, uint32_t(renderState), outValue);
}

VideoResult SoftwareDevice::SetSamplerState(uint32_t sampler, SamplerState samplerState, uint32_t value) {
    Hold hold(core->mutex);
    // The sampler number comes unchecked from the caller; StateWord refuses it when it is
    // kTextureStages or more.
    return SetWord(kSamplerStates, state, sampler, uint32_t(samplerState), value);
}

VideoResult SoftwareDevice::GetSamplerState(uint32_t sampler, SamplerState samplerState, uint32_t* outValue) {
    Hold hold(core->mutex);
    return GetWord(kSamplerStates, state, sampler, uint32_t(samplerState), outValue);
}

VideoResult SoftwareDevice::SetTextureStageState(uint32_t stage, StageState stageState, uint32_t value) {
    Hold hold(core->mutex);
    return SetWord(kStageStates, state, stage, uint32_t(stageState), value);
}

VideoResult SoftwareDevice::GetTextureStageState(uint32_t stage, StageState stageState, uint32_t* outValue) {
    Hold hold(core->mutex);
    return GetWord(kStageStates, state, stage, uint32_t(stageState), outValue);
}

// Transforms, material, light and constants.

VideoResult SoftwareDevice::SetTransform(TransformKind kind, const VideoMatrix* matrix) {
    Hold hold(core->mutex);
    VideoMatrix* slot = TransformSlot(state, kind);
    // One log line covers an unknown kind and a missing matrix, and it shows only the kind.
    if (!slot || !matrix) {
        VideoLog("SetTransform: transform %u refused", uint32_t(kind));
        return VideoResult::InvalidCall;
    }
    *slot = *matrix;
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::GetTransform(TransformKind kind, VideoMatrix* outMatrix) {
    Hold hold(core->mutex);
    VideoMatrix* slot = TransformSlot(state, kind);
    if (!slot || !outMatrix) {
        VideoLog("GetTransform: transform %u refused", uint32_t(kind));
        return VideoResult::InvalidCall;
    }
    *outMatrix = *slot;
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::SetMaterial(const VideoMaterial* material) {
    Hold hold(core->mutex);
    if (!material) return Refuse("SetMaterial", "no material");
    // Copied whole; no field is checked.
    state.material = *material;
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::GetMaterial(VideoMaterial* outMaterial) {
    Hold hold(core->mutex);
    if (!outMaterial) return Refuse("GetMaterial", "no output");
    *outMaterial = state.material;
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::SetLight(uint32_t index, const VideoLight* light) {
    Hold hold(core->mutex);
    if (index != 0 || !light) return Refuse("SetLight", "light 0 only");
    // Guards against kinds that match none of the three, before the recorded light is replaced.
    // The remaining fields are taken as they are.
    if (light->kind != LightKind::Point && light->kind != LightKind::Spot && light->kind != LightKind::Directional) {
        return Refuse("SetLight", "light kind refused");
    }
    state.light = *light;
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::GetLight(uint32_t index, VideoLight* outLight) {
    Hold hold(core->mutex);
    if (index != 0 || !outLight) return Refuse("GetLight", "light 0 only");
    *outLight = state.light;
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::LightEnable(uint32_t index, bool enable) {
    Hold hold(core->mutex);
    if (index != 0) return Refuse("LightEnable", "light 0 only");
    // Kept apart from the light itself: SetLight doesn't switch it on, and switching it off
    // doesn't lose its values.
    state.lightEnabled = enable;
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::GetLightEnable(uint32_t index, bool* outEnable) {
    Hold hold(core->mutex);
    if (index != 0 || !outEnable) return Refuse("GetLightEnable", "light 0 only");
    *outEnable = state.lightEnabled;
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) {
    Hold hold(core->mutex);
    // Passing the caller's data as in and null as out makes this a set; the getter swaps the two.
    return CopyConstants("SetVertexShaderConstantF", state.vertexConstants, kVertexConstants, start, count, data, nullptr);
}

VideoResult SoftwareDevice::GetVertexShaderConstantF(uint32_t start, float* outData, uint32_t count) {
    Hold hold(core->mutex);
    return CopyConstants("GetVertexShaderConstantF", state.vertexConstants, kVertexConstants, start, count, nullptr, outData);
}

VideoResult SoftwareDevice::SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) {
    Hold hold(core->mutex);
    // The pixel constants have their own block and their own register count, so a range valid for
    // the vertex side may be refused here.
    return CopyConstants("SetPixelShaderConstantF", state.pixelConstants, kPixelConstants, start, count, data, nullptr);
}

VideoResult SoftwareDevice::GetPixelShaderConstantF(uint32_t start, float* outData, uint32_t count) {
    Hold hold(core->mutex);
    return CopyConstants("GetPixelShaderConstantF", state.pixelConstants, kPixelConstants, start, count, nullptr, outData);
}

// Viewport and scissor.

VideoResult SoftwareDevice::SetViewport(const VideoViewport* viewport) {
    Hold hold(core->mutex);
    SurfaceView target;
    if (!viewport) return Refuse("SetViewport", "no viewport");
    // The limits come from the bound target's size, so the target has to be set before a viewport
    // meant for it.
    if (renderTarget) ViewOfSurface(renderTarget, &target);
    // Widened to 64 bits because a 32-bit sum could wrap: x = 0xFFFFFFFF with width 1 would give 0
    // and pass. On a 640-wide target x 600 with width 40 fits exactly, and 41 is refused. NaN
    // depths fail InRange01. No order is required between minZ and maxZ.
    if (uint64_t(viewport->x) + viewport->width > target.width || uint64_t(viewport->y) + viewport->height > target.height ||
        !InRange01(viewport->minZ) || !InRange01(viewport->maxZ)) {
        VideoLog("SetViewport: (%u, %u, %u x %u, z %g..%g) outside the %u x %u target", viewport->x, viewport->y,
                 viewport->width, viewport->height, viewport->minZ, viewport->maxZ, target.width, target.height);
        return VideoResult::InvalidCall;
    }
    state.viewport = *viewport;
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::GetViewport(VideoViewport* outViewport) {
    Hold hold(core->mutex);
    if (!outViewport) return Refuse("GetViewport", "no output");
    *outViewport = state.viewport;
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::SetScissorRect(const VideoRect* rect) {
    Hold hold(core->mutex);
    // Only inverted rectangles are refused; equal edges make an empty rectangle, which is
    // accepted.
    if (!rect || rect->left > rect->right || rect->top > rect->bottom) return Refuse("SetScissorRect", "rectangle refused");
    SurfaceView target;
    if (renderTarget) ViewOfSurface(renderTarget, &target);
    // Unlike a viewport, a scissor that reaches past the target is clipped, not refused. On a 640
    // x 480 target (600, 400, 700, 500) becomes (600, 400, 640, 480). One lying wholly to the
    // right, from 700 to 800, ends with left and right both 700, so it is empty.
    state.scissor = Intersect(*rect, WholeSurface(target));
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::GetScissorRect(VideoRect* outRect) {
    Hold hold(core->mutex);
    if (!outRect) return Refuse("GetScissorRect", "no output");
    *outRect = state.scissor;
    return VideoResult::Ok;
}

// Targets.

VideoResult SoftwareDevice::SetRenderTarget(uint32_t index, VideoSurface* surface) {
    Hold hold(core->mutex);
    SurfaceView view;
    if (index != 0) return Refuse("SetRenderTarget", "one render target only");
    // Null is refused here, so this call can't unbind the target. The ownership test runs before
    // the view is taken, and the surface needs both colour pixels and the RenderTarget usage.
    if (!surface || !Own(surface) || !ViewOfSurface(surface, &view) || !view.colour ||
        (view.usage & usage::RenderTarget) == 0) {
        return Refuse("SetRenderTarget", "not a render-target surface of this device");
    }
    // Queued draws that sample the new target complete first; other work runs on.
    if (auto* level = dynamic_cast<SoftwareLevelSurface*>(surface)) core->CompleteWorkUpTo(level->texture->lastUse);
    Rebind(renderTarget, surface);
    // The viewport and scissor recorded so far were checked against the former target's size, so
    // this has to follow the rebind. Callers set their own rectangles after SetRenderTarget, not
    // before.
    ResetTargetRects();
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::GetRenderTarget(uint32_t index, VideoSurface** outSurface) {
    Hold hold(core->mutex);
    if (outSurface) *outSurface = nullptr;
    if (!outSurface || index != 0) return Refuse("GetRenderTarget", "one render target only");
    // An empty slot gives NotFound with a null output, where HandOut alone would answer Ok.
    if (!renderTarget) return VideoResult::NotFound;
    return HandOut("GetRenderTarget", renderTarget, outSurface);
}

VideoResult SoftwareDevice::SetDepthStencilSurface(VideoSurface* surface) {
    Hold hold(core->mutex);
    SurfaceView view;
    // Null skips the checks and unbinds the depth surface, which a render target doesn't allow.
    // Its size isn't compared with the render target's.
    if (surface && (!Own(surface) || !ViewOfSurface(surface, &view) || !view.depth)) {
        return Refuse("SetDepthStencilSurface", "not a depth surface of this device");
    }
    Rebind(depthSurface, surface);
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::GetDepthStencilSurface(VideoSurface** outSurface) {
    Hold hold(core->mutex);
    const VideoResult handed = HandOut("GetDepthStencilSurface", depthSurface, outSurface);
    // Three outcomes: a missing output keeps HandOut's InvalidCall, an empty slot becomes
    // NotFound, and a bound surface gives Ok with a reference for the caller.
    return Succeeded(handed) && !depthSurface ? VideoResult::NotFound : handed;
}

// Textures, layouts, streams, indices and programs.

VideoResult SoftwareDevice::SetTexture(uint32_t stage, VideoTexture* texture) {
    Hold hold(core->mutex);
    // Must come before textures[stage] is formed, as Bind takes the slot by reference.
    if (stage >= kTextureStages) return Refuse("SetTexture", "stage refused");
    return Bind("SetTexture", textures[stage], texture);
}

VideoResult SoftwareDevice::GetTexture(uint32_t stage, VideoTexture** outTexture) {
    Hold hold(core->mutex);
    if (stage >= kTextureStages) return Refuse("GetTexture", "stage refused");
    // An empty stage gives Ok and null, unlike the target getters.
    return HandOut("GetTexture", textures[stage], outTexture);
}

VideoResult SoftwareDevice::SetVertexDeclaration(VideoVertexLayout* newLayout) {
    Hold hold(core->mutex);
    const VideoResult bound = Bind("SetVertexDeclaration", layout, newLayout);
    // A layout bound directly has no format bits, so GetFVF answers 0 from then on. After a
    // refusal the old layout is still bound and its bits are kept.
    if (Succeeded(bound)) currentFvf = 0;
    return bound;
}

VideoResult SoftwareDevice::GetVertexDeclaration(VideoVertexLayout** outLayout) {
    Hold hold(core->mutex);
    return HandOut("GetVertexDeclaration", layout, outLayout);
}

VideoResult SoftwareDevice::SetFVF(uint32_t fvfBits) {
    Hold hold(core->mutex);
    // Zero keeps the bound layout: the shader path sets it before binding its streams.
    if (fvfBits == 0) return VideoResult::Ok;
    // Only 0 and 1 have a layout behind them; 2 must be stopped before fvfLayouts is indexed.
    const uint32_t slot = FvfSlot(fvfBits);
    if (slot > 1) {
        VideoLog("SetFVF: vertex format 0x%X refused", fvfBits);
        return VideoResult::InvalidCall;
    }
    // The cast gives both arguments the same pointer type, which the template needs to deduce T.
    // No ownership check is needed, since these layouts are the device's own.
    Rebind(layout, static_cast<VideoVertexLayout*>(fvfLayouts[slot]));
    // Set directly, together with the layout, so that GetFVF and GetVertexDeclaration describe the
    // same binding.
    currentFvf = fvfBits;
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::GetFVF(uint32_t* outFvf) {
    Hold hold(core->mutex);
    if (!outFvf) return Refuse("GetFVF", "no output");
    *outFvf = currentFvf;
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::SetStreamSource(uint32_t stream, VideoVertexBuffer* buffer, uint32_t offset, uint32_t stride) {
    Hold hold(core->mutex);
    // A null buffer counts as owned and unbinds the stream, but the stream number and stride are
    // still checked.
    if (stream >= kStreams || !Own(buffer) || stride > kMaxStreamStride) {
        VideoLog("SetStreamSource: stream %u stride %u refused", stream, stride);
        return VideoResult::InvalidCall;
    }
    // At least one byte must lie beyond the offset: in a 64-byte buffer 63 is accepted and 64
    // refused. The cast relies on the ownership test above having passed.
    if (buffer && offset >= static_cast<SoftwareVertexBuffer*>(buffer)->length) {
        VideoLog("SetStreamSource: offset %u past the buffer", offset);
        return VideoResult::InvalidCall;
    }
    Rebind(streams[stream].buffer, buffer);
    // Unbinding also clears offset and stride, so a later GetStreamSource doesn't report values
    // left from the old buffer.
    streams[stream].offset = buffer ? offset : 0;
    streams[stream].stride = buffer ? stride : 0;
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::GetStreamSource(uint32_t stream, VideoVertexBuffer** outBuffer, uint32_t* outOffset,
                                            uint32_t* outStride) {
    Hold hold(core->mutex);
    // The plain outputs are checked before HandOut, because it adds a reference that a later
    // refusal would leave with a caller who was told the call failed.
    if (stream >= kStreams || !outOffset || !outStride) return Refuse("GetStreamSource", "stream refused");
    // HandOut checks outBuffer itself; if that fails, offset and stride are not written.
    const VideoResult handed = HandOut("GetStreamSource", streams[stream].buffer, outBuffer);
    if (!Succeeded(handed)) return handed;
    *outOffset = streams[stream].offset;
    *outStride = streams[stream].stride;
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::SetIndices(VideoIndexBuffer* buffer) {
    Hold hold(core->mutex);
    // Null unbinds the index buffer. There is no offset or stride to record, so Bind does all the
    // work.
    return Bind("SetIndices", indices, buffer);
}

VideoResult SoftwareDevice::GetIndices(VideoIndexBuffer** outBuffer) {
    Hold hold(core->mutex);
    return HandOut("GetIndices", indices, outBuffer);
}

VideoResult SoftwareDevice::SetVertexShader(VideoVertexShader* shader) {
    Hold hold(core->mutex);
    // Null empties the slot. The vertex and pixel programs are bound separately, and setting one
    // leaves the other as it was.
    return Bind("SetVertexShader", vertexShader, shader);
}

VideoResult SoftwareDevice::GetVertexShader(VideoVertexShader** outShader) {
    Hold hold(core->mutex);
    return HandOut("GetVertexShader", vertexShader, outShader);
}

VideoResult SoftwareDevice::SetPixelShader(VideoPixelShader* shader) {
    Hold hold(core->mutex);
    return Bind("SetPixelShader", pixelShader, shader);
}

VideoResult SoftwareDevice::GetPixelShader(VideoPixelShader** outShader) {
    Hold hold(core->mutex);
    // The caller must release what it receives; with no program bound it gets Ok and null.
    return HandOut("GetPixelShader", pixelShader, outShader);
}

}  // namespace platform
