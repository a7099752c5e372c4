/*
 * Makes a texture that can be drawn into and switches the device to it and back. Read, CopyFrom
 * and the restore walk all lead to CreateDeviceTexture; BeginRender then saves the device's
 * target, depth surface and viewport, and EndRender puts them back, so nested targets must end in
 * reverse order. A target with usesStencilTarget makes no texture and stands for the device's
 * shared stencil target, whose size it takes on. The owner and generation noted by BeginRender let
 * IsStale tell whether the picture has to be drawn again.
 */
#include "engine/video/eRenderTarget.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemPool.h"
#include "cCore/cObjectHandle.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/eVideoDevice_Local.h"
#include "engine/video/eVideoPresent.h"
#include "engine/video/eVideoRegisterInit.h"
#include "engine/video/materials/eMaterial.h"
#include "engine/video/materials/eRenderStateList.h"
#include "platform/video/VideoLog.h"

#include <new>

using namespace platform;

namespace {

// Whether a chunk starts at the stream's position (after the padding to 4)
// inside what the enclosing chunk has left. Streams that do not check markers
// are taken to hold one.
bool ChunkFollows(cObjectStream& stream) {
    if (!stream.checkMarkers) return true;
    const uint64_t at = stream.GetPosition();
    // Offset 6 gives 4 - 2 = 2; offset 8 gives 4, which the outer mask turns into 0.
    const uint64_t padding = (4 - (stream.GetOffset() & 3u)) & 3u;
    if (stream.IsFailed() || stream.BytesLeft() < padding + 12) return false;
    uint8_t bytes[4] = {};
    bool found = false;
    if (stream.Seek(at + padding) && stream.ReadRaw(bytes, 4) == 4) {
        const uint32_t marker = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                                uint32_t(bytes[3]) << 24;
        found = marker == cChunkWriter::kBeginMarker;
    }
    // The seek back runs whatever was found, so the next reader starts before the padding; if it
    // fails, the answer is false.
    return stream.Seek(at) && found;
}

// Twice a stored side, computed in 32 bits and kept within the field.
int16_t Doubled(int16_t side) {
    // A side of 20000 gives 40000, held at 32767; a bare cast would make it -25536.
    const int32_t twice = 2 * int32_t(side);
    return int16_t(twice > INT16_MAX ? INT16_MAX : (twice < INT16_MIN ? INT16_MIN : twice));
}

bool SideInRange(int32_t side) {
    return side >= 1 && side <= kMaxRenderTargetSide;
}

}  // namespace

eRenderTarget::eRenderTarget(cBase* owner) : eTexture(owner) {
    format = 1;
    addressMode = 0;
    filter = 1;
    textureFlags = 0;
    width = height = 0;
}

BRZ_IMPLEMENT_CLASS(eRenderTarget, eTexture, TypeId::eRenderTarget);

eRenderTarget::~eRenderTarget() {
    if (rendering) EndRender();
    ReleaseDeviceTexture();
    if (deviceData != nullptr) {
        deviceData->~eRenderTargetData();
        MemFree(deviceData);
        deviceData = nullptr;
    }
    UnbindTexture(this);
    // A pointer left here would make SetCamera take a later target at the same address for one
    // already bound.
    if (GetRenderFlushState().renderTarget == this) GetRenderFlushState().renderTarget = nullptr;
}

void eRenderTarget::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    eTexture::Write(stream);
    // Read takes these in the same order and by version, so a new field goes after alpha, under a
    // higher version.
    chunk.WriteBool(withDepth);
    chunk.WriteBool(usesStencilTarget);
    chunk.WriteBool(alpha);
    chunk.End();
}

bool eRenderTarget::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!OpenVideoChunk(chunk, stream, 1, kVersion, "render target")) return false;
    if (!eTexture::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    withDepth = chunk.ReadBool();
    // Of these flags a version 1 chunk holds only the depth one; those it lacks keep the values
    // they had.
    if (chunk.version >= 2) usesStencilTarget = chunk.ReadBool();
    if (chunk.version >= 3) alpha = chunk.ReadBool();
    if (!chunk.End()) return false;
    // Data tools put a platform chunk after the target; the target's own
    // writer leaves it out.
    bool doubled = false;
    if (ChunkFollows(stream) && !platformchunk::ReadFlag(stream, &doubled)) return false;
    if (doubled) {
        width = Doubled(width);
        height = Doubled(height);
    }
    CreateDeviceTexture();
    return true;
}

void eRenderTarget::CopyFrom(const cBase* other) {
    const eRenderTarget* source = eRenderTarget::Cast(other);
    if (source == nullptr || source == this) return;
    eTexture::CopyFrom(other);
    withDepth = source->withDepth;
    usesStencilTarget = source->usesStencilTarget;
    alpha = source->alpha;
    // The picture is not copied. Owner and stamp are cleared so that the copy does not pass for
    // one already drawn by the source's owner.
    rendering = false;
    generationStamp = 0;
    ownerHandle = {};
    CreateDeviceTexture();
}

platform::VideoTexture* eRenderTarget::GetDeviceTexture() const {
    // Null until CreateDeviceTexture has made the record, for a shared stencil target too;
    // BeginRender and Bind may therefore use deviceData once they have a texture.
    if (deviceData == nullptr) return nullptr;
    return usesStencilTarget ? GetVideoDeviceState().stencilTarget : deviceData->texture;
}

void eRenderTarget::FollowStencilTarget() {
    const VideoDeviceState& state = GetVideoDeviceState();
    if (!usesStencilTarget || state.stencilTarget == nullptr) return;
    width = int16_t(state.stencilTargetSize[0]);
    height = int16_t(state.stencilTargetSize[1]);
}

void eRenderTarget::CreateDeviceTexture() {
    VideoDeviceState& state = GetVideoDeviceState();
    if (state.factory == nullptr || state.device == nullptr) return;
    VideoLockHold hold;
    // The record is made once and survives ReleaseDeviceTexture, which drops only the two
    // surfaces; the destructor frees it.
    if (deviceData == nullptr) {
        cMemPool* pool = RenderDataPoolFor(cMemPool::FindOwner(this));
        void* memory = PoolAllocAligned(sizeof(eRenderTargetData), alignof(eRenderTargetData), pool);
        if (memory == nullptr) {
            VideoLog("render target \"%s\": no memory for its device data", name.text);
            return;
        }
        deviceData = ::new (memory) eRenderTargetData{};
    }
    deviceData->sampler.Set(addressMode, filter, false);
    if (usesStencilTarget) {
        FollowStencilTarget();
        return;
    }
    // Lets the method be called again on a live target. An invalid size found after this point
    // leaves the target without a texture, not with the old one.
    ReleaseDeviceTexture();
    if (!SideInRange(width) || !SideInRange(height)) {
        VideoLog("render target \"%s\": size %d x %d outside 1..%d, no device texture", name.text, width, height,
                 kMaxRenderTargetSide);
        return;
    }
    if (!Succeeded(state.device->CreateTexture(uint32_t(width), uint32_t(height), 1, usage::RenderTarget,
                                               VideoFormat::A8R8G8B8, VideoPool::Default, &deviceData->texture))) {
        deviceData->texture = nullptr;
        VideoLog("render target \"%s\": the %d x %d texture could not be made", name.text, width, height);
        return;
    }
    // A failure here is only logged: the target keeps its texture, and BeginRender then binds no
    // depth surface.
    if (withDepth &&
        !Succeeded(state.device->CreateDepthStencilSurface(uint32_t(width), uint32_t(height), VideoFormat::D24X8, 0, 0,
                                                           false, &deviceData->depthSurface))) {
        deviceData->depthSurface = nullptr;
        VideoLog("render target \"%s\": the %d x %d depth surface could not be made", name.text, width, height);
    }
}

void eRenderTarget::ReleaseDeviceTexture() {
    if (deviceData == nullptr || usesStencilTarget) return;
    if (deviceData->texture == nullptr && deviceData->depthSurface == nullptr) return;
    UnbindTexture(this);
    // CreateDeviceTexture already holds this lock when it calls here, so the lock has to be
    // re-entrant.
    VideoLockHold hold;
    if (deviceData->texture != nullptr) deviceData->texture->Release();
    if (deviceData->depthSurface != nullptr) deviceData->depthSurface->Release();
    deviceData->texture = nullptr;
    deviceData->depthSurface = nullptr;
}

void eRenderTarget::BeginRender(const cObject* renderOwner, bool clearColor, bool clearDepth, uint32_t color,
                                const eScreenRect* viewport) {
    FollowStencilTarget();
    VideoTexture* texture = GetDeviceTexture();
    VideoDeviceState& state = GetVideoDeviceState();
    if (texture == nullptr || state.device == nullptr) return;
    UnbindTexture(eTexture::Cast(ownerHandle.Get()));
    ownerHandle = cObjectHandle::FromObject(renderOwner);
    generationStamp = RenderTargetGeneration();

    VideoLockHold hold;
    VideoDevice* device = state.device;
    // The getters hand out surfaces with a reference, which EndRender gives back; fetching twice
    // would overwrite the pointers and lose the first pair.
    if (!rendering) {
        // Kept until EndRender: a target begun again keeps the first saved state.
        (void)device->GetRenderTarget(0, &deviceData->savedTarget);
        (void)device->GetDepthStencilSurface(&deviceData->savedDepth);
        (void)device->GetViewport(&deviceData->savedViewport);
    }
    rendering = true;
    VideoSurface* level = nullptr;
    if (Succeeded(texture->GetSurfaceLevel(0, &level)) && level != nullptr) {
        (void)device->SetRenderTarget(0, level);
        level->Release();
    }
    (void)device->SetDepthStencilSurface(usesStencilTarget ? nullptr : deviceData->depthSurface);
    // Binding a target resets the device's viewport to the whole target.
    state.viewport = {0, 0, width, height};
    // The clear comes before the caller's viewport is set because a clear reaches only the current
    // viewport; this way it covers the whole target. Depth is cleared to 1.0.
    uint32_t flags = 0;
    if (clearColor) flags |= clearflags::Target;
    if (clearDepth) flags |= clearflags::ZBuffer;
    if (flags != 0) (void)device->Clear(0, nullptr, flags, color, 1.0f, 0);
    if (viewport != nullptr) SetDeviceViewport(viewport);
}

void eRenderTarget::EndRender() {
    VideoDeviceState& state = GetVideoDeviceState();
    if (deviceData == nullptr || !rendering) return;
    VideoLockHold hold;
    if (VideoDevice* device = state.device) {
        // Target slot 0 cannot be set to null, so it is skipped when nothing was saved, while a
        // null depth surface is valid and detaches the target's own. The viewport goes last
        // because the target switch resets it.
        if (deviceData->savedTarget != nullptr) (void)device->SetRenderTarget(0, deviceData->savedTarget);
        (void)device->SetDepthStencilSurface(deviceData->savedDepth);
        (void)device->SetViewport(&deviceData->savedViewport);
        const VideoViewport& saved = deviceData->savedViewport;
        state.viewport = {int32_t(saved.x), int32_t(saved.y), int32_t(saved.width), int32_t(saved.height)};
    }
    if (deviceData->savedTarget != nullptr) deviceData->savedTarget->Release();
    if (deviceData->savedDepth != nullptr) deviceData->savedDepth->Release();
    deviceData->savedTarget = nullptr;
    deviceData->savedDepth = nullptr;
    rendering = false;
}

bool eRenderTarget::IsStale(const cObject* renderOwner) const {
    // If owner A draws and then B draws into the same target, A finds it stale; once the
    // generation moves on, so does every owner.
    return ownerHandle.value != cObjectHandle::FromObject(renderOwner).value ||
           generationStamp != RenderTargetGeneration();
}

void eRenderTarget::Bind(uint32_t stage, const eCamera*, eScene*) {
    VideoDevice* device = GetVideoDeviceState().device;
    if (device == nullptr) return;
    FollowStencilTarget();
    VideoTexture* texture = GetDeviceTexture();
    (void)device->SetTexture(stage, texture);
    if (texture != nullptr) deviceData->sampler.Apply(stage);
}

// ---- Reset walks ----

namespace {

template <class Visit>
void ForEachRenderTarget(Visit visit) {
    const cType* type = eRenderTarget::GetStaticType();
    // The next object is fetched after the visit, so a visit must not destroy the object it is
    // given. Classes derived from eRenderTarget are skipped by the exact type test.
    for (cObject* object = GetFirstObject(); object != nullptr; object = GetNextObject(object)) {
        if (object->IsExactly(type)) visit(*static_cast<eRenderTarget*>(object));
    }
}

}  // namespace

void ReleaseAllRenderTargetTextures() {
    // Under Direct3D 9 rules a device reset fails while default-pool textures exist, so this walk
    // belongs before the reset and the restoring one after it.
    ForEachRenderTarget([](eRenderTarget& target) { target.ReleaseDeviceTexture(); });
}

void RestoreAllRenderTargetTextures() {
    ForEachRenderTarget([](eRenderTarget& target) { target.CreateDeviceTexture(); });
}

void InstallRenderTargetWalks() {
    // The reset code reaches the walks through these two pointers, so this has to run before the
    // first reset.
    SetRenderTargetWalks({ReleaseAllRenderTargetTextures, RestoreAllRenderTargetTextures});
}
