/*
 * Implements textures whose image is produced when they are bound: by a chain of filters, a copy
 * of the back buffer or a mirrored view of the scene. Bind resolves the render target, leaves if
 * that target is being drawn, regenerates the image if the target is stale for this texture, and
 * then binds it. Regenerating marks the target with its owner and the frame generation, so further
 * binds in the frame can reuse the image. The shadow-volume texture instead binds the device's
 * stencil target. Reading and writing nest each class's chunk round its base class, and both sides
 * must keep the same order.
 */
#include "engine/video/eVirtualTexture.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObject.h"
#include "cCore/cPlane.h"
#include "cCore/cTypeTable.h"
#include "engine/video/eCamera.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/eRenderTarget.h"
#include "engine/video/eScene.h"
#include "engine/video/eTextureFilter.h"
#include "engine/video/eVideoDevice_Local.h"
#include "engine/video/eVideoRegisterInit.h"
#include "engine/video/eVideoResources.h"
#include "engine/video/materials/eMaterialDevice.h"
#include "platform/video/VideoLog.h"

#include <memory>

using namespace platform;

namespace {

VideoDevice* Device() {
    return GetVideoDeviceState().device;
}

// The flush hands generated textures its current camera as the refresh key;
// the camera is the one being drawn, so passes may apply it again.
eCamera* DrawnCamera(const eCamera* key) {
    return const_cast<eCamera*>(key);
}

void SetState(RenderState state, uint32_t value) {
    if (VideoDevice* device = Device()) (void)device->SetRenderState(state, value);
}

// The camera's viewport of the back buffer onto the whole of the target.
void CopyBackBuffer(eRenderTarget& target, const eCamera* camera) {
    VideoDevice* device = Device();
    VideoTexture* texture = target.GetDeviceTexture();
    if (device == nullptr || texture == nullptr) return;
    // Declared before the surface calls and kept to the end of the function, so it spans the copy
    // and both releases.
    VideoLockHold hold;
    // Both surfaces come back with a reference of their own, which is released below even if the
    // other call failed. Starting from null is what tells a failed call apart.
    VideoSurface* back = nullptr;
    VideoSurface* level = nullptr;
    (void)device->GetBackBuffer(0, 0, &back);
    (void)texture->GetSurfaceLevel(0, &level);
    if (back != nullptr && level != nullptr) {
        VideoRect rect;
        if (camera != nullptr) {
            // Turns position and size into two corners: a viewport of 10, 20, 640, 480 gives 10,
            // 20, 650, 500. Without a camera the whole back buffer is copied.
            rect = {camera->viewport[0], camera->viewport[1], camera->viewport[0] + camera->viewport[2],
                    camera->viewport[1] + camera->viewport[3]};
        }
        (void)device->StretchRect(back, camera != nullptr ? &rect : nullptr, level, nullptr, TextureFilter::None);
    }
    if (back != nullptr) back->Release();
    if (level != nullptr) level->Release();
}

// Sets the copy's alpha to 1: a quad that writes only alpha, as 1.
void FillTargetAlpha(eRenderTarget& target, eFrameBufferTexture* owner, eCamera* camera) {
    const uint32_t shaders = VideoShaderFlags();
    VideoSetFog(nullptr);
    if ((shaders & shaderflags::Pixel) != 0) {
        SetPixelShader(&OpaquePixelShader());
    } else {
        // The quad's colour is full white and an add saturates at 1, so alpha comes out as 1
        // whatever the factor holds.
        const uint32_t add = uint32_t(TextureOp::Add);
        SetStageState(0, StageState::ColorOp, add);
        SetStageState(0, StageState::ColorArg1, uint32_t(TextureArg::Diffuse));
        SetStageState(0, StageState::ColorArg2, uint32_t(TextureArg::TFactor));
        SetStageState(0, StageState::AlphaOp, add);
        SetStageState(0, StageState::AlphaArg1, uint32_t(TextureArg::Diffuse));
        SetStageState(0, StageState::AlphaArg2, uint32_t(TextureArg::TFactor));
        SetFixedFunctionColour(0xFFFFFFFF, 0);
        // Disabling stage 1 ends the chain there, so stages left over from an earlier material do
        // not change the result.
        SetStageState(1, StageState::ColorOp, uint32_t(TextureOp::Disable));
        SetStageState(1, StageState::AlphaOp, uint32_t(TextureOp::Disable));
    }
    if ((shaders & shaderflags::Vertex) != 0) SetVertexFormat(&ScreenQuadVertexFormat());
    // Nothing may reject or mix the quad's pixels: culling and the depth and alpha tests are off,
    // and One with Zero replaces the target's value.
    SetState(RenderState::CullMode, uint32_t(CullMode::None));
    SetState(RenderState::ZEnable, 0);
    SetState(RenderState::ZWriteEnable, 0);
    SetState(RenderState::AlphaTestEnable, 0);
    SetState(RenderState::ZFunc, uint32_t(CompareFunc::Always));
    SetState(RenderState::SrcBlend, uint32_t(BlendFactor::One));
    SetState(RenderState::DestBlend, uint32_t(BlendFactor::Zero));
    SetState(RenderState::BlendOp, uint32_t(BlendOp::Add));
    // 8 is the alpha bit of the write mask. The colours copied from the back buffer survive only
    // because this is set before the quad is drawn.
    SetState(RenderState::ColorWriteEnable, 8);
    target.BeginRender(owner, false, false, 0, nullptr);
    const float a[2] = {0.0f, 0.0f}, b[2] = {1.0f, 1.0f};
    DrawFullScreenQuad(a, b, a, b, 0xFFFFFFFF);
    target.EndRender();
    // Back to red, green and blue (1 + 2 + 4). The device state's own record of alpha writing is
    // set to match, or later code would trust a stale value.
    SetState(RenderState::ColorWriteEnable, 7);
    GetVideoDeviceState().colorWriteAlpha = 0;
    // Without vertex shaders the camera's settings live in the device, so they are applied again
    // after the quad. The fog turned off at the start comes back from the same camera.
    if ((shaders & shaderflags::Vertex) == 0 && camera != nullptr) camera->ApplyToDevice();
    VideoSetFog(camera);
}

}  // namespace

// ---- eVirtualTexture ----

eVirtualTexture::eVirtualTexture(cBase* owner) : eTexture(owner) {
    format = 1;
    addressMode = 0;
    filter = 1;
    textureFlags = kGenerated;
    // The size is unknown until a target is attached; TakeTargetSize fills it in for the classes
    // that call it after reading.
    width = height = 0;
}

BRZ_IMPLEMENT_CLASS(eVirtualTexture, eTexture, TypeId::eVirtualTexture);

void eVirtualTexture::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    eTexture::Write(stream);
    target.Write(chunk);
    chunk.End();
}

bool eVirtualTexture::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!OpenVideoChunk(chunk, stream, kVersion, kVersion, "generated texture")) return false;
    // The base part is read from the stream inside the open chunk, then the target's handle. If
    // either fails, the rest of the chunk is skipped before false is returned.
    if (!eTexture::Read(stream, pool) || !target.Read(chunk, pool)) {
        chunk.Skip();
        return false;
    }
    return chunk.End();
}

void eVirtualTexture::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                      void* context2) {
    // The base class reports to the caller's parent, while the target is reported with this
    // texture as its parent.
    eTexture::VisitReferences(mask, parent, callback, context, context2);
    VisitHandle(target, mask, this, callback, context, context2);
}

void eVirtualTexture::CopyFrom(const cBase* other) {
    const eVirtualTexture* source = eVirtualTexture::Cast(other);
    if (source == nullptr) return;
    eTexture::CopyFrom(other);
    // Copies the handle, not the target: both textures then draw into the same one.
    target = source->target;
}

eRenderTarget* eVirtualTexture::GetTarget() const {
    // Resolved anew on each call and null when the handle leads to no render target, so callers
    // test the result and do not keep it.
    return eRenderTarget::Cast(target.Get());
}

void eVirtualTexture::TakeTargetSize() {
    // Without a live target the width and height stay as they were.
    if (const eRenderTarget* live = GetTarget()) {
        width = live->width;
        height = live->height;
    }
}

// ---- eFilteredTexture ----

BRZ_IMPLEMENT_CLASS(eFilteredTexture, eVirtualTexture, TypeId::eFilteredTexture);

void eFilteredTexture::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    eVirtualTexture::Write(stream);
    filters.Write(chunk);
    chunk.End();
}

bool eFilteredTexture::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!OpenVideoChunk(chunk, stream, kVersion, kVersion, "filtered texture")) return false;
    if (!eVirtualTexture::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    const bool filtersRead = filters.Read(chunk);
    for (uint32_t i = 0; i < filters.GetCount(); ++i) {
        const cBase* element = filters.GetElement(i);
        if (element == nullptr || eTextureFilter::Cast(element) != nullptr) continue;
        VideoLog("filtered texture \"%s\": element %u is of class %u, no filter: deleted", name.text, i,
                 element->GetType() != nullptr ? element->GetType()->id : 0u);
        // The slot is emptied rather than removed, so the other filters keep their indices. Bind
        // and VisitReferences skip empty slots.
        filters.SetElement(i, nullptr);
    }
    // End comes first in the test so that the chunk is closed even when the filters could not be
    // read.
    if (!chunk.End() || !filtersRead) return false;
    TakeTargetSize();
    return true;
}

void eFilteredTexture::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                       void* context2) {
    eVirtualTexture::VisitReferences(mask, parent, callback, context, context2);
    for (uint32_t i = 0; i < filters.GetCount(); ++i) {
        if (cBase* filter = filters.GetElement(i)) filter->VisitReferences(mask, this, callback, context, context2);
    }
}

void eFilteredTexture::CopyFrom(const cBase* other) {
    const eFilteredTexture* source = eFilteredTexture::Cast(other);
    // Copying onto itself is refused here, since the filter list would otherwise be copied from
    // itself.
    if (source == nullptr || source == this) return;
    eVirtualTexture::CopyFrom(other);
    filters.CopyFrom(source->filters);
}

void eFilteredTexture::Bind(uint32_t stage, const eCamera* key, eScene* argument) {
    eRenderTarget* live = GetTarget();
    // A target that is being drawn must not be sampled or generated again. The stage then keeps
    // whatever texture it had.
    if (live == nullptr || live->rendering) return;
    if (live->IsStale(this)) {
        // With three filters, 0 and 1 get an empty handle and 2 gets the target.
        const uint32_t count = filters.GetCount();
        for (uint32_t i = 0; i < count; ++i) {
            eTextureFilter* filter = eTextureFilter::Cast(filters.GetElement(i));
            if (filter == nullptr) continue;
            // The last filter draws into this texture's target; the others keep their results in their own.
            filter->Apply(i + 1 == count ? target : cObjectHandle{}, DrawnCamera(key), argument);
        }
        // Stamped by hand, because this function does not begin a render on the target itself.
        // Without the stamp, each bind in the frame could run the whole filter chain again.
        live->ownerHandle = cObjectHandle::FromObject(this);
        live->generationStamp = RenderTargetGeneration();
    }
    live->Bind(stage, key, argument);
}

void eFilteredTexture::GetTexCoordRect(eTexCoordRect* outRect) const {
    // Without a live target the caller gets a default rectangle, so outRect is written on both
    // paths and must not be null.
    if (const eRenderTarget* live = GetTarget()) {
        live->GetTexCoordRect(outRect);
        return;
    }
    *outRect = eTexCoordRect{};
}

// ---- eFrameBufferTexture ----

BRZ_IMPLEMENT_CLASS(eFrameBufferTexture, eVirtualTexture, TypeId::eFrameBufferTexture);

void eFrameBufferTexture::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    eVirtualTexture::Write(stream);
    chunk.WriteBool(opaque);
    chunk.End();
}

bool eFrameBufferTexture::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!OpenVideoChunk(chunk, stream, kVersion, kVersion, "frame-buffer texture")) return false;
    if (!eVirtualTexture::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    opaque = chunk.ReadBool();
    if (!chunk.End()) return false;
    // The size is taken only after the chunk has closed properly, when the target's handle has
    // been read.
    TakeTargetSize();
    return true;
}

void eFrameBufferTexture::CopyFrom(const cBase* other) {
    const eFrameBufferTexture* source = eFrameBufferTexture::Cast(other);
    if (source == nullptr) return;
    eVirtualTexture::CopyFrom(other);
    opaque = source->opaque;
}

void eFrameBufferTexture::Bind(uint32_t stage, const eCamera* key, eScene* argument) {
    eRenderTarget* live = GetTarget();
    if (live == nullptr || !live->HasDeviceTexture() || live->rendering) return;
    if (live->IsStale(this)) {
        // The image is the back buffer as it stands at this bind. Anything drawn later in the
        // frame shows up only once the target is stale again.
        CopyBackBuffer(*live, key);
        if (opaque) {
            FillTargetAlpha(*live, this, DrawnCamera(key));
        } else {
            live->BeginRender(this, false, false, 0, nullptr);  // stamps owner and generation
            live->EndRender();
        }
        // The copy and the quad changed device state outside the render queue. What the flush
        // remembers no longer holds, so it is dropped.
        ForgetRenderFlushState();
    }
    live->Bind(stage, key, argument);
}

// ---- eReflectionTexture ----

BRZ_IMPLEMENT_CLASS(eReflectionTexture, eVirtualTexture, TypeId::eReflectionTexture);

void eReflectionTexture::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    eVirtualTexture::Write(stream);
    for (float component : planeNormal) chunk.WriteFloat(component);
    chunk.WriteFloat(planeDistance);
    chunk.WriteUInt32(clearColor);
    chunk.End();
}

bool eReflectionTexture::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!OpenVideoChunk(chunk, stream, 1, kVersion, "reflection texture")) return false;
    if (!eVirtualTexture::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    for (float& component : planeNormal) component = chunk.ReadFloat();
    planeDistance = chunk.ReadFloat();
    // Version 1 has no clear colour: the object keeps the one it already had.
    if (chunk.version >= 2) clearColor = chunk.ReadUInt32();
    return chunk.End();
}

void eReflectionTexture::CopyFrom(const cBase* other) {
    const eReflectionTexture* source = eReflectionTexture::Cast(other);
    if (source == nullptr) return;
    eVirtualTexture::CopyFrom(other);
    for (int i = 0; i < 3; ++i) planeNormal[i] = source->planeNormal[i];
    planeDistance = source->planeDistance;
    clearColor = source->clearColor;
}

void eReflectionTexture::Bind(uint32_t stage, const eCamera* key, eScene* argument) {
    eRenderTarget* live = GetTarget();
    // This also ends the recursion: if the mirrored scene contains a surface with this texture,
    // its bind arrives here while the target is being drawn and returns.
    if (live == nullptr || live->rendering) return;
    eCamera* camera = DrawnCamera(key);
    // Without a camera there is no view to mirror, so the target is bound with its earlier
    // content.
    if (live->IsStale(this) && camera != nullptr) {
        // For a plane through the origin with normal 0, 1, 0 the reflection takes the point 1, 2,
        // 3 to 1, -2, 3.
        const cPlane plane{planeNormal[0], planeNormal[1], planeNormal[2], planeDistance};
        cTransform mirror, mirroredView;
        plane.GetReflection(mirror);
        mirroredView.SetProduct(camera->view, mirror);

        // The mirrored camera sees the scene as the drawn camera would see its mirror image.
        eCamera mirrored;
        // The viewport covers the whole target, whatever part of the screen the drawn camera uses.
        const eScreenRect whole{0, 0, live->width, live->height};
        mirrored.SetViewport(&whole, false);
        mirrored.deviceFarDistance = camera->deviceFarDistance;
        mirrored.SetProjectionMatrix(camera->localFrustum);
        mirrored.scene = camera->scene;
        mirrored.room = camera->room;
        mirrored.SetViewTransform(mirroredView, true);
        mirrored.ApplyToDevice();

        // A queue of its own keeps the mirrored draws apart from the one the caller is flushing.
        // It is freed when this block ends.
        std::unique_ptr<eRenderQueue> queue(new eRenderQueue);
        queue->Init(8, argument);
        // With no scene the queue stays empty; the target is still begun with the clear colour and
        // stamped.
        if (argument != nullptr) {
            argument->Render(&mirrored, mirrored.worldFrustum, mirrored.view.translation, queue.get(), 0, nullptr,
                             1.0f);
        }
        // The flush below is nested in the caller's: its camera, geometry and
        // pass kind come back afterwards.
        eRenderFlushState& flush = GetRenderFlushState();
        // A copy by value, taken before the nested render starts writing to the same shared state.
        // A reference would only show the changed values afterwards.
        const eRenderFlushState outer = flush;
        live->BeginRender(this, true, true, clearColor, nullptr);
        // Raised for the nested flush alone and lowered before anything else is drawn.
        ReflectionPassFlag() = 1;
        queue->Flush(true);
        ReflectionPassFlag() = 0;
        live->EndRender();
        flush.camera = outer.camera;
        flush.geometry = outer.geometry;
        flush.lastPassKind = outer.lastPassKind;
        flush.renderTarget = outer.renderTarget;
        // The nested flush ran with the mirrored camera, so the refresh key is set back to the
        // camera this bind was called with.
        GetVideoDeviceState().textureRefreshKey = reinterpret_cast<uintptr_t>(key);
        // The mirrored camera is still on the device and is a local about to go out of scope. The
        // drawn camera must return before the caller draws on, and the remembered flush state is
        // dropped because the device has changed.
        camera->ApplyToDevice();
        ForgetRenderFlushState();
    }
    live->Bind(stage, key, argument);
}

// ---- eShadowVolumeTexture ----

BRZ_IMPLEMENT_CLASS(eShadowVolumeTexture, eVirtualTexture, TypeId::eShadowVolumeTexture);

void eShadowVolumeTexture::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    // Nothing of its own to store; the chunk still gives this class its own version.
    eVirtualTexture::Write(stream);
    chunk.End();
}

bool eShadowVolumeTexture::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!OpenVideoChunk(chunk, stream, kVersion, kVersion, "shadow-volume texture")) return false;
    if (!eVirtualTexture::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    return chunk.End();
}

void eShadowVolumeTexture::CopyFrom(const cBase* other) {
    if (eShadowVolumeTexture::Cast(other) == nullptr) return;
    eVirtualTexture::CopyFrom(other);
}

void eShadowVolumeTexture::Bind(uint32_t stage, const eCamera*, eScene*) {
    // The inherited target, the camera and the scene play no part here: whatever the device state
    // holds as stencil target goes to the stage.
    if (VideoDevice* device = Device()) (void)device->SetTexture(stage, GetVideoDeviceState().stencilTarget);
}

// ---- Registration ----

void RegisterGeneratedTextureClasses() {
    // The results are ignored; the calls are made for the types themselves. Base classes come
    // before the classes derived from them, and a new generated texture or filter class needs its
    // line here.
    eRenderTarget::GetStaticType();
    eVirtualTexture::GetStaticType();
    eFilteredTexture::GetStaticType();
    eFrameBufferTexture::GetStaticType();
    eReflectionTexture::GetStaticType();
    eShadowVolumeTexture::GetStaticType();
    eTextureFilter::GetStaticType();
    eBlurFilter::GetStaticType();
    eSpriteFilter::GetStaticType();
    eWaterFilter::GetStaticType();
}
