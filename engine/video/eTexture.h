#pragma once
// Textures: the base class with format, addressing, filtering and size; the
// texture map whose pixels come from the data (device texture made under the
// device lock, since loading may run on the loader thread); the bump-offset
// map; the texture-coordinate generator materials embed; stage binding
// through the bound-texture cache. Binding runs on the main thread.
#include "cCore/cBase.h"
#include "cCore/cGroup.h"
#include "cCore/cObject.h"
#include "cCore/cWaveForm.h"
#include <cstdint>

class cChunkReader;
class eCamera;
class eScene;
struct cMatrix4;
namespace platform {
class VideoTexture;
}

struct eTexCoordRect {
    float u = 0.0f, v = 0.0f, width = 1.0f, height = 1.0f;
};

class eTexture : public cObject {
public:
    static constexpr uint32_t kVersion = 2;
    static constexpr uint8_t kGenerated = 0x01;  // refreshed through the refresh key when bound
    int8_t format = 1;
    int8_t addressMode = 0;  // 0 wrap, 1 clamp, 2 clamp u wrap v, 3 wrap u clamp v
    int8_t filter = 1;
    uint8_t textureFlags = 0;  // not stored
    int16_t width = 0, height = 0;

    explicit eTexture(cBase* owner = nullptr) : cObject(owner) {}
    BRZ_DECLARE_CLASS(eTexture);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void CopyFrom(const cBase* other) override;
    // key: the camera of the pass that asks (the refresh key); argument: its scene.
    virtual void Bind(uint32_t stage, const eCamera* key, eScene* argument) = 0;  // 19
    virtual void GetTexCoordRect(eTexCoordRect* outRect) const;                    // 20
};

// Format table: device format and stored bits per pixel.
uint32_t TextureBitsPerPixel(int32_t format);
// (w x bits per pixel / 8, truncated) x h: levels are stored with a tight pitch.
uint32_t TextureLevelBytes(int32_t format, uint32_t w, uint32_t h);

class eTextureSampler {
public:
    uint32_t addressU = 1, addressV = 1, magFilter = 2, minFilter = 2, mipFilter = 2;

    void Set(int32_t addressMode, int32_t filter, bool mipMapped);
    void Apply(uint32_t stage) const;
};

struct eTextureDeviceData {
    platform::VideoTexture* texture = nullptr;
    eTextureSampler sampler;
};

class eTextureMap final : public eTexture {
public:
    static constexpr uint32_t kVersion = 3;
    static constexpr uint32_t kPixelVersion = 1;
    bool mipMapped = true;
    uint8_t storedByte = 0xFF;
    eTextureDeviceData* deviceData = nullptr;

    explicit eTextureMap(cBase* owner = nullptr);
    BRZ_DECLARE_CLASS(eTextureMap);
    void Write(cObjectStream& stream) const override;
    // The map's chunk, then its pixel chunk.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    ~eTextureMap() override;
    void CopyFrom(const cBase* other) override;
    void GetFilePath(uint32_t kind, char* buffer) override;  // 16; 256 characters
    bool HasFilePath() const override;                       // 17
    void Bind(uint32_t stage, const eCamera* key, eScene* argument) override;

    // The pixel chunk; false when it is damaged (the map then has no device
    // data). A map that cannot have a device texture skips its pixels.
    [[nodiscard]] bool ReadPixels(cObjectStream& stream, cMemPool* pool);
    void ReleaseDeviceData();
};

class eBumpOffsetMap final : public eTexture {
public:
    static constexpr uint32_t kVersion = 2;
    bool mipMapped = true;
    float bumpScale = 0.1f;
    void* deviceData = nullptr;  // never set on this platform

    explicit eBumpOffsetMap(cBase* owner = nullptr);
    BRZ_DECLARE_CLASS(eBumpOffsetMap);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void CopyFrom(const cBase* other) override;
    void Bind(uint32_t stage, const eCamera* key, eScene* argument) override;
};

class eTexCoordGen final : public cBase {
public:
    static constexpr uint32_t kVersion = 2;
    static constexpr uint8_t kModeGrid = 0, kModeAnimated = 1;
    uint8_t mode = kModeAnimated;
    uint8_t columns = 1, rows = 1;
    uint8_t firstFrame = 0, lastFrame = 0;
    uint8_t framesPerSecond = 1;
    cWaveForm curves[5];  // u scale, v scale, u offset, v offset, rotation (turns)

    explicit eTexCoordGen(cBase* owner = nullptr);
    BRZ_DECLARE_CLASS(eTexCoordGen);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void CopyFrom(const cBase* other) override;
    // Copies everything but the owner.
    void Assign(const eTexCoordGen& other);
    // The texture matrix at ticks; other modes leave out as it is.
    static void GetMatrix(const eTexCoordGen& generator, uint32_t ticks, cMatrix4* out);
};

// The textures a factory holds.
class eTextureGroup final : public cGroupOf<eTexture> {
public:
    explicit eTextureGroup(cBase* owner = nullptr) : cGroupOf(owner) {}
    BRZ_DECLARE_CLASS(eTextureGroup);
};

// Sets none on every stage whose bound-texture cache holds texture and clears those entries.
void UnbindTexture(const eTexture* texture);
// Binds texture (or none) on stage unless the cache already holds it.
void SetStageTexture(eTexture* texture, uint32_t stage, const eCamera* camera, eScene* scene);

void RegisterTextureClasses();
