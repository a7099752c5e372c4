#pragma once
// Our movie layer's interfaces: a graph that renders a movie file, a
// renderless renderer that hands surfaces and frames to an allocator and a
// presenter the program implements, the renderer's notify side that makes
// surfaces, and a reference clock. Every object is reference counted
// atomically; objects handed out through an out pointer carry one reference.
// Results are the documented result words (ok, no interface, pointer, fail)
// or a video device failure passed through.
#include "platform/video/VideoTypes.h"

#include <atomic>
#include <cstdint>
#include <initializer_list>

namespace platform {

class VideoDevice;
class VideoSurface;

enum class MovieResult : uint32_t {
    Ok = 0,
    False = 1,
    NoInterface = 0x80004002,
    Pointer = 0x80004003,
    Abort = 0x80004004,  // a wait that timed out
    Fail = 0x80004005,
    InvalidArgument = 0x80070057,
};
inline bool Succeeded(MovieResult result) { return int32_t(result) >= 0; }
inline MovieResult FromVideoResult(VideoResult result) { return MovieResult(uint32_t(result)); }

enum class MovieInterface : uint32_t {
    Unknown = 0,
    SurfaceAllocator,
    ImagePresenter,
    SurfaceAllocatorNotify,
    RendererConfig,
    MediaControl,
    MediaEvent,
    BasicAudio,
    ReferenceClock,
};

class MovieUnknown {
public:
    virtual MovieResult QueryInterface(MovieInterface id, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~MovieUnknown() = default;
};

// The atomic count behind an object's AddRef and Release; one at construction.
class MovieReferenceCount {
public:
    uint32_t Add() { return count.fetch_add(1) + 1; }
    // The count left; at 0 the caller destroys itself.
    uint32_t Drop() { return count.fetch_sub(1) - 1; }

private:
    std::atomic<uint32_t> count{1};
};

// QueryInterface of an object with several interfaces: the table's pointer for
// id with an AddRef of the object, else null and NoInterface.
struct MovieInterfaceEntry {
    MovieInterface id;
    void* pointer;
};
inline MovieResult AnswerQueryInterface(MovieUnknown* self, MovieInterface id, void** out,
                                        std::initializer_list<MovieInterfaceEntry> table) {
    if (out == nullptr) return MovieResult::Pointer;
    *out = nullptr;
    for (const MovieInterfaceEntry& entry : table) {
        if (entry.id != id) continue;
        self->AddRef();
        *out = entry.pointer;
        return MovieResult::Ok;
    }
    return MovieResult::NoInterface;
}

// Allocation flags of the renderer's surface requests.
namespace movieallocation {
inline constexpr uint32_t RenderTarget3D = 0x1;
inline constexpr uint32_t TextureSurface = 0x4;
inline constexpr uint32_t OffscreenSurface = 0x8;
}  // namespace movieallocation

struct MovieAllocationInfo {
    uint32_t flags = 0;
    uint32_t width = 0, height = 0;
    VideoFormat format = VideoFormat::Unknown;  // Unknown: the renderer's own format
    VideoPool pool = VideoPool::Default;
    uint32_t minBuffers = 0;
    uint32_t nativeWidth = 0, nativeHeight = 0;  // the picture's size
};

struct MoviePresentationInfo {
    uint32_t flags = 0;
    int64_t startTime = 0, endTime = 0;  // 100-ns units from the start of the movie
    VideoSurface* surface = nullptr;
};

class MovieSurfaceAllocatorNotify;

class MovieSurfaceAllocator : public MovieUnknown {
public:
    // bufferCount in: the renderer's wish; out: the surfaces made.
    virtual MovieResult InitializeDevice(uintptr_t userId, MovieAllocationInfo* info, uint32_t* inOutBufferCount) = 0;
    virtual MovieResult TerminateDevice(uintptr_t userId) = 0;
    virtual MovieResult GetSurface(uintptr_t userId, uint32_t index, uint32_t flags, VideoSurface** outSurface) = 0;
    virtual MovieResult AdviseNotify(MovieSurfaceAllocatorNotify* notify) = 0;

protected:
    ~MovieSurfaceAllocator() = default;
};

class MovieImagePresenter : public MovieUnknown {
public:
    virtual MovieResult StartPresenting(uintptr_t userId) = 0;
    virtual MovieResult StopPresenting(uintptr_t userId) = 0;
    virtual MovieResult PresentImage(uintptr_t userId, MoviePresentationInfo* info) = 0;

protected:
    ~MovieImagePresenter() = default;
};

class MovieSurfaceAllocatorNotify : public MovieUnknown {
public:
    // allocator null: the renderer lets go of the one it holds.
    virtual MovieResult AdviseSurfaceAllocator(uintptr_t userId, MovieSurfaceAllocator* allocator) = 0;
    // The device surfaces are made on, and its monitor.
    virtual MovieResult SetVideoDevice(VideoDevice* device, uint64_t monitor) = 0;
    // Makes *inOutCount surfaces of info's size and format into surfaces (one
    // reference each): one-level textures under the texture-surface flag, else
    // off-screen plain surfaces.
    virtual MovieResult AllocateSurfaceHelper(MovieAllocationInfo* info, uint32_t* inOutCount,
                                              VideoSurface** surfaces) = 0;

protected:
    ~MovieSurfaceAllocatorNotify() = default;
};

inline constexpr uint32_t kMovieRenderingRenderless = 4;

class MovieRendererConfig : public MovieUnknown {
public:
    virtual MovieResult SetRenderingMode(uint32_t mode) = 0;
    virtual MovieResult SetNumberOfStreams(uint32_t count) = 0;

protected:
    ~MovieRendererConfig() = default;
};

class MovieReferenceClock : public MovieUnknown {
public:
    // 100-ns units.
    virtual MovieResult GetTime(int64_t* outTime) = 0;

protected:
    ~MovieReferenceClock() = default;
};

// The renderer as a filter of a graph.
class MovieRenderer : public MovieUnknown {
public:
    // The graph's clock once the renderer is in a graph; null (and Ok) before.
    virtual MovieResult GetSyncSource(MovieReferenceClock** outClock) = 0;

protected:
    ~MovieRenderer() = default;
};

// Graph states.
inline constexpr int32_t kMovieStateStopped = 0, kMovieStatePaused = 1, kMovieStateRunning = 2;

class MovieMediaControl : public MovieUnknown {
public:
    virtual MovieResult Run() = 0;
    virtual MovieResult Pause() = 0;
    // Returns once no frame is being presented any more.
    virtual MovieResult Stop() = 0;
    virtual MovieResult GetState(uint32_t waitMs, int32_t* outState) = 0;

protected:
    ~MovieMediaControl() = default;
};

class MovieMediaEvent : public MovieUnknown {
public:
    // Ok once the last frame is shown and the sound has played out; Abort before.
    virtual MovieResult WaitForCompletion(uint32_t waitMs, int32_t* outEventCode) = 0;

protected:
    ~MovieMediaEvent() = default;
};

class MovieBasicAudio : public MovieUnknown {
public:
    // Hundredths of a decibel, -10000 (silence) to 0 (full).
    virtual MovieResult SetVolume(int32_t hundredthsDb) = 0;
    virtual MovieResult GetVolume(int32_t* outHundredthsDb) = 0;

protected:
    ~MovieBasicAudio() = default;
};

// The graph builder; media control, media events and basic audio are its
// other interfaces.
class MovieGraphBuilder : public MovieUnknown {
public:
    virtual MovieResult AddFilter(MovieRenderer* renderer, const char16_t* name) = 0;
    // Opens the file and connects the renderer (its surfaces are made here).
    virtual MovieResult RenderFile(const char16_t* path, const char16_t* playList) = 0;

protected:
    ~MovieGraphBuilder() = default;
};

// Where graphs and renderers come from.
class MovieFactory {
public:
    virtual ~MovieFactory() = default;
    virtual MovieResult CreateGraph(MovieGraphBuilder** outGraph) = 0;
    virtual MovieResult CreateRenderer(MovieRenderer** outRenderer) = 0;
};

}  // namespace platform
