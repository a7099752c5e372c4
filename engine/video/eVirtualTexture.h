#pragma once
// Generated textures: materials name them like any texture, and binding one
// produces its content into the render target it references, at most once per
// render-target generation and owner: a chain of filters, a copy of the frame
// drawn so far, the scene mirrored in a plane, or the stencil target itself.
// Every one carries the generated flag, so the queue's flush refreshes it per
// camera. Binding runs on the main thread inside the scene.
#include "cCore/cObjectArray.h"
#include "cCore/cObjectHandle.h"
#include "engine/video/eTexture.h"

#include <cstdint>

class eRenderTarget;

class eVirtualTexture : public eTexture {
public:
    static constexpr uint32_t kVersion = 1;
    cObjectHandle target;  // an eRenderTarget

    explicit eVirtualTexture(cBase* owner = nullptr);
    BRZ_DECLARE_CLASS(eVirtualTexture);
    // The inner chunk: the texture's chunk and the target reference.
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;
    void CopyFrom(const cBase* other) override;

    // The target when it resolves to a live render target, else null.
    eRenderTarget* GetTarget() const;

protected:
    // Width and height from the target, when it resolves.
    void TakeTargetSize();
};

class eFilteredTexture final : public eVirtualTexture {
public:
    static constexpr uint32_t kVersion = 1;
    cObjectArray filters{this};  // eTextureFilter, in order of application

    explicit eFilteredTexture(cBase* owner = nullptr) : eVirtualTexture(owner) {}
    BRZ_DECLARE_CLASS(eFilteredTexture);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;
    void CopyFrom(const cBase* other) override;
    void Bind(uint32_t stage, const eCamera* key, eScene* argument) override;
    void GetTexCoordRect(eTexCoordRect* outRect) const override;
};

class eFrameBufferTexture final : public eVirtualTexture {
public:
    static constexpr uint32_t kVersion = 2;
    bool opaque = true;  // the copy's alpha becomes 1

    explicit eFrameBufferTexture(cBase* owner = nullptr) : eVirtualTexture(owner) {}
    BRZ_DECLARE_CLASS(eFrameBufferTexture);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void CopyFrom(const cBase* other) override;
    void Bind(uint32_t stage, const eCamera* key, eScene* argument) override;
};

class eReflectionTexture final : public eVirtualTexture {
public:
    static constexpr uint32_t kVersion = 2;
    float planeNormal[3] = {0.0f, 0.0f, 1.0f};
    float planeDistance = 0.0f;
    uint32_t clearColor = 0xFF000000;

    explicit eReflectionTexture(cBase* owner = nullptr) : eVirtualTexture(owner) {}
    BRZ_DECLARE_CLASS(eReflectionTexture);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void CopyFrom(const cBase* other) override;
    void Bind(uint32_t stage, const eCamera* key, eScene* argument) override;
};

class eShadowVolumeTexture final : public eVirtualTexture {
public:
    static constexpr uint32_t kVersion = 1;

    explicit eShadowVolumeTexture(cBase* owner = nullptr) : eVirtualTexture(owner) {}
    BRZ_DECLARE_CLASS(eShadowVolumeTexture);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void CopyFrom(const cBase* other) override;
    void Bind(uint32_t stage, const eCamera* key, eScene* argument) override;
};

// The type records of the render target, the generated textures and the filters.
void RegisterGeneratedTextureClasses();
