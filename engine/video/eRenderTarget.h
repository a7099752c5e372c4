#pragma once
// A texture that passes draw into: always A8R8G8B8, with an optional depth
// surface of its own size, or sharing the screen-sized stencil target (then
// it reads the device's current stencil target whenever it needs it, since a
// reset or a resize replaces that texture). Its device data lives in the
// render-data pool; creation takes the device lock (targets may be read on
// the loader thread); rendering runs on the main thread inside the scene.
#include "engine/video/eTexture.h"
#include "engine/video/eVideoDevice.h"

#include <cstdint>

struct eRenderTargetData {
    platform::VideoTexture* texture = nullptr;       // null while the target shares the stencil target
    platform::VideoSurface* depthSurface = nullptr;
    platform::VideoSurface* savedTarget = nullptr;   // between BeginRender and EndRender
    platform::VideoSurface* savedDepth = nullptr;
    platform::VideoViewport savedViewport;
    eTextureSampler sampler;
};

// Sides outside 1..kMaxRenderTargetSide make no device texture.
inline constexpr int32_t kMaxRenderTargetSide = kMaxScreenSize;

class eRenderTarget final : public eTexture {
public:
    static constexpr uint32_t kVersion = 3;
    static constexpr uint32_t kPlatformVersion = 1;
    bool withDepth = false;
    bool usesStencilTarget = false;
    bool alpha = false;
    bool rendering = false;
    eRenderTargetData* deviceData = nullptr;
    uint32_t generationStamp = 0;
    cObjectHandle ownerHandle;  // what last rendered into the target (a generated texture, or none)

    explicit eRenderTarget(cBase* owner = nullptr);
    BRZ_DECLARE_CLASS(eRenderTarget);
    void Write(cObjectStream& stream) const override;
    // The chunk, then the platform chunk when one follows (a non-zero version
    // doubles the stored size), then the device texture.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    ~eRenderTarget() override;
    // Every stored field; the copy makes device data of its own, with no owner and stamp 0.
    void CopyFrom(const cBase* other) override;
    void Bind(uint32_t stage, const eCamera* key, eScene* argument) override;

    void CreateDeviceTexture();
    // Releases the texture and depth surface the target holds (not the stencil target's).
    void ReleaseDeviceTexture();
    // owner: the object drawing (null: none); viewport null keeps the target's whole area.
    void BeginRender(const cObject* renderOwner, bool clearColor, bool clearDepth, uint32_t color,
                     const eScreenRect* viewport);
    void EndRender();
    bool IsStale(const cObject* renderOwner) const;
    // The texture drawing goes into: the target's own, or the current stencil
    // target; null without device data.
    platform::VideoTexture* GetDeviceTexture() const;
    bool HasDeviceTexture() const { return GetDeviceTexture() != nullptr; }

private:
    void FollowStencilTarget();
};

// Installs the reset walks over every registered object that is exactly an
// eRenderTarget: release before a device reset, re-creation after it.
void InstallRenderTargetWalks();
void ReleaseAllRenderTargetTextures();
void RestoreAllRenderTargetTextures();
