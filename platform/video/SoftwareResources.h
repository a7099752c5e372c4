#pragma once
// Resources of the software device. Each holds the DeviceCore it was made by
// (the device's mutex, its list of live resources and its memory count), so a
// resource outliving its device stays safe to release. Every call takes the
// core's mutex. Pixels are 32-bit words (bytes B, G, R, A); depth values are
// 32-bit words with the depth in the low bits and, for D24S8, the stencil byte
// on top. Block-compressed levels keep their blocks for locking and a decoded
// copy for sampling.
#include "platform/video/Caps.h"
#include "platform/video/VideoDevice.h"
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

class SoftwareResourceBase;

struct DeviceCore {
    std::recursive_mutex mutex;
    std::vector<SoftwareResourceBase*> live;  // numbered resources, in creation order
    uint32_t nextCreationNumber = 1;
    uint64_t bytesInUse = 0;
    std::shared_ptr<VideoTestSwitch> testSwitch;  // the device's; null for a core without one
    // Completes queued drawing work up to a ticket (see lastUse); set by the
    // device while it lives. Called under the mutex.
    std::function<void(uint64_t ticket)> waitForWork;
    void CompleteWork() { CompleteWorkUpTo(UINT64_MAX); }
    void CompleteWorkUpTo(uint64_t ticket) {
        if (waitForWork) waitForWork(ticket);
    }
};

// Zero-filled memory that reports failure instead of throwing, optionally
// followed by canary bytes that show a write past its end.
class ByteBlock {
public:
    ByteBlock() = default;
    ByteBlock(const ByteBlock&) = delete;
    ByteBlock& operator=(const ByteBlock&) = delete;
    ~ByteBlock();
    [[nodiscard]] bool Allocate(size_t bytes, size_t guardBytes = 0);
    uint8_t* Data() const { return bytes; }
    size_t Size() const { return size; }
    // True when the canary bytes are intact; broken ones are written anew.
    bool CheckGuard();

private:
    void WriteGuard();
    uint8_t* bytes = nullptr;
    size_t size = 0, guard = 0;
};

class SoftwareResourceBase {
public:
    SoftwareResourceBase(std::shared_ptr<DeviceCore> core, ResourceKind kind, VideoPool pool, uint64_t bytes, bool numbered);
    SoftwareResourceBase(const SoftwareResourceBase&) = delete;
    SoftwareResourceBase& operator=(const SoftwareResourceBase&) = delete;
    virtual ~SoftwareResourceBase();
    // "texture #3 (64 x 64 DXT1, MANAGED)" for log lines.
    virtual void Describe(char* out, size_t size) const = 0;

    uint32_t Retain();
    uint32_t Drop();             // deletes the object when no reference and no device hold is left
    void ReleaseDeviceHold();    // the device gives up the hold it keeps on its own buffers
    uint32_t References() const { return refs; }

    std::shared_ptr<DeviceCore> core;
    const ResourceKind kind;
    const VideoPool pool;
    const uint64_t bytes;
    uint32_t creationNumber = 0;
    uint32_t refs = 1;
    bool deviceHold = false;
    // The device's work ticket of the last queued work that reads this resource:
    // waiting for it completes every such work. 0: none.
    uint64_t lastUse = 0;
};

// A stand-alone surface: the back buffer, a depth surface, or an off-screen
// plain surface (usage 0), the only kind that locks.
class SoftwareSurface final : public VideoSurface, public SoftwareResourceBase {
public:
    SoftwareSurface(std::shared_ptr<DeviceCore> core, VideoFormat format, uint32_t usage, uint32_t width, uint32_t height,
                    VideoPool pool = VideoPool::Default);
    ~SoftwareSurface() override;
    [[nodiscard]] bool AllocatePixels();
    static uint64_t BytesFor(uint32_t width, uint32_t height);  // colour and depth words alike

    uint32_t AddRef() override { return Retain(); }
    uint32_t Release() override { return Drop(); }
    ResourceKind GetKind() const override { return kind; }
    uint32_t GetCreationNumber() const override { return creationNumber; }
    VideoResult GetDesc(VideoSurfaceDesc* outDesc) override;
    VideoResult LockRect(VideoLockedRect* outLocked, const VideoRect* rect, uint32_t flags) override;
    VideoResult UnlockRect() override;
    VideoResult GetContainer(VideoTexture** outTexture) override;
    void Describe(char* out, size_t size) const override;
    bool IsOffscreen() const { return usage == 0 && !IsDepthFormat(format); }
    // 32-bit words in a row: one a pixel, or one per two pixels for YUY2.
    uint32_t RowWords() const { return format == VideoFormat::Yuy2 ? (width + 1) / 2 : width; }

    const VideoFormat format;
    const uint32_t usage;
    const uint32_t width, height;
    bool locked = false;
    ByteBlock colour;  // rows of RowWords() words (colour surfaces)
    ByteBlock depth;   // 32-bit depth words (depth surfaces): depth at the format's precision, D24S8's stencil on top
};

class SoftwareTexture;

// The surface of one level of a texture; shares the texture's reference count.
class SoftwareLevelSurface final : public VideoSurface {
public:
    SoftwareLevelSurface(SoftwareTexture* texture, uint32_t level) : texture(texture), level(level) {}
    ~SoftwareLevelSurface() override = default;
    uint32_t AddRef() override;
    uint32_t Release() override;
    ResourceKind GetKind() const override { return ResourceKind::Surface; }
    uint32_t GetCreationNumber() const override;
    VideoResult GetDesc(VideoSurfaceDesc* outDesc) override;
    VideoResult LockRect(VideoLockedRect* outLocked, const VideoRect* rect, uint32_t flags) override;
    VideoResult UnlockRect() override;
    VideoResult GetContainer(VideoTexture** outTexture) override;

    SoftwareTexture* const texture;
    const uint32_t level;
};

class SoftwareTexture final : public VideoTexture, public SoftwareResourceBase {
public:
    struct Level {
        uint32_t width = 0, height = 0;
        uint32_t pitch = 0;  // lock pitch in bytes
        ByteBlock bytes;     // what a lock shows: pixels, or rows of blocks
        ByteBlock texels;    // block formats: the decoded level, width x height words
        bool locked = false;
        bool readOnlyLock = false;
        std::unique_ptr<SoftwareLevelSurface> surface;
    };

    SoftwareTexture(std::shared_ptr<DeviceCore> core, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                    VideoFormat format, VideoPool pool, uint64_t bytes);
    ~SoftwareTexture() override;
    static uint32_t FullChainLevels(uint32_t width, uint32_t height);
    static uint64_t BytesFor(VideoFormat format, uint32_t width, uint32_t height, uint32_t levels);
    [[nodiscard]] bool AllocateLevels();
    // Texels of a level for sampling: 32-bit words, width x height.
    const uint32_t* Texels(uint32_t level) const;
    uint32_t* TargetPixels() { return reinterpret_cast<uint32_t*>(levels[0].bytes.Data()); }
    bool IsBlockFormat() const { return format == VideoFormat::Dxt1 || format == VideoFormat::Dxt5; }

    uint32_t AddRef() override { return Retain(); }
    uint32_t Release() override { return Drop(); }
    ResourceKind GetKind() const override { return kind; }
    uint32_t GetCreationNumber() const override { return creationNumber; }
    uint32_t GetLevelCount() override;
    VideoResult GetLevelDesc(uint32_t level, VideoSurfaceDesc* outDesc) override;
    VideoResult GetSurfaceLevel(uint32_t level, VideoSurface** outSurface) override;
    VideoResult LockRect(uint32_t level, VideoLockedRect* outLocked, const VideoRect* rect, uint32_t flags) override;
    VideoResult UnlockRect(uint32_t level) override;
    void Describe(char* out, size_t size) const override;

    const VideoFormat format;
    const uint32_t usage;
    std::vector<Level> levels;
};

template <class Interface>
class SoftwareBuffer final : public Interface, public SoftwareResourceBase {
public:
    SoftwareBuffer(std::shared_ptr<DeviceCore> core, ResourceKind kind, uint32_t length, uint32_t usage, uint32_t fvf,
                   VideoFormat format, VideoPool pool);
    ~SoftwareBuffer() override = default;
    [[nodiscard]] bool AllocateBytes() { return data.Allocate(length); }

    uint32_t AddRef() override { return Retain(); }
    uint32_t Release() override { return Drop(); }
    ResourceKind GetKind() const override { return kind; }
    uint32_t GetCreationNumber() const override { return creationNumber; }
    VideoResult Lock(uint32_t offset, uint32_t size, void** outData, uint32_t flags) override;
    VideoResult Unlock() override;
    VideoResult GetDesc(VideoBufferDesc* outDesc) override;
    void Describe(char* out, size_t size) const override;

    const uint32_t length, usage, fvf;
    const VideoFormat format;
    ByteBlock data;  // one block for the buffer's whole life: locks never move it
    uint32_t lockCount = 0;
};
using SoftwareVertexBuffer = SoftwareBuffer<VideoVertexBuffer>;
using SoftwareIndexBuffer = SoftwareBuffer<VideoIndexBuffer>;

class SoftwareLayout final : public VideoVertexLayout, public SoftwareResourceBase {
public:
    // numbered false: a fixed-format layout the device keeps for SetFVF.
    SoftwareLayout(std::shared_ptr<DeviceCore> core, std::vector<VideoVertexElement> elements, uint32_t fvf, bool numbered);
    ~SoftwareLayout() override = default;
    uint32_t AddRef() override { return Retain(); }
    uint32_t Release() override { return Drop(); }
    ResourceKind GetKind() const override { return kind; }
    uint32_t GetCreationNumber() const override { return creationNumber; }
    VideoResult GetElements(VideoVertexElement* outElements, uint32_t* inOutCount) override;
    void Describe(char* out, size_t size) const override;

    const std::vector<VideoVertexElement> elements;
    const uint32_t fvf;
};

// A vertex or pixel program object made known to the device.
template <class Interface, class Program>
class SoftwareShader final : public Interface, public SoftwareResourceBase {
public:
    SoftwareShader(std::shared_ptr<DeviceCore> core, ResourceKind kind, const Program* program)
        : SoftwareResourceBase(std::move(core), kind, VideoPool::Managed, 0, true), program(program) {}
    ~SoftwareShader() override = default;
    uint32_t AddRef() override { return Retain(); }
    uint32_t Release() override { return Drop(); }
    ResourceKind GetKind() const override { return kind; }
    uint32_t GetCreationNumber() const override { return creationNumber; }
    void Describe(char* out, size_t size) const override;

    const Program* const program;
};
using SoftwareVertexShader = SoftwareShader<VideoVertexShader, pipeline::VertexProgram>;
using SoftwarePixelShader = SoftwareShader<VideoPixelShader, pipeline::PixelProgram>;

// What the device needs to know of any surface it is handed.
struct SurfaceView {
    DeviceCore* core = nullptr;
    VideoFormat format = VideoFormat::Unknown;
    uint32_t usage = 0;
    uint32_t width = 0, height = 0;
    uint32_t* colour = nullptr;  // render-target pixels, or null
    uint32_t* depth = nullptr;   // depth words, or null
};
bool ViewOfSurface(VideoSurface* surface, SurfaceView* outView);
uint32_t DepthMaximum(VideoFormat format);  // largest stored depth value: 0xFFFF or 0xFFFFFF

}  // namespace platform
