#pragma once
// Fakes of the movie layer: a factory whose graph and renderer log their
// calls into one record, a settable reference clock, and a notify side that
// makes surfaces on the device as the real one does. The record counts the
// fake objects alive, so tests see that every reference was given back.
#include "platform/movie/MovieInterfaces.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace kit {

class FakeMovieGraph;
class FakeMovieRenderer;
class FakeMovieClock;

struct FakeMovieRecord {
    std::atomic<int> live{0};
    std::mutex mutex;
    std::vector<std::string> calls;  // "Run", "SetVolume(-669)", "SetRenderingMode(4)", ...
    platform::MovieResult renderFileResult = platform::MovieResult::Ok;
    bool giveClock = true;      // the renderer's sync source
    int64_t clockTime = 0;      // what the clock answers
    bool complete = false;      // what WaitForCompletion answers
    uint32_t failCreation = 0;  // the nth creation fails (graph 1, renderer 2)

    void Log(const std::string& call);
    std::vector<std::string> Calls();
    bool Called(const std::string& call);
};

class FakeMovieFactory final : public platform::MovieFactory {
public:
    explicit FakeMovieFactory(FakeMovieRecord* record) : record(record) {}
    platform::MovieResult CreateGraph(platform::MovieGraphBuilder** outGraph) override;
    platform::MovieResult CreateRenderer(platform::MovieRenderer** outRenderer) override;

private:
    FakeMovieRecord* record;
    uint32_t creations = 0;
};

class FakeMovieClock final : public platform::MovieReferenceClock {
public:
    explicit FakeMovieClock(FakeMovieRecord* record);
    platform::MovieResult QueryInterface(platform::MovieInterface id, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    platform::MovieResult GetTime(int64_t* outTime) override;

private:
    ~FakeMovieClock();
    FakeMovieRecord* record;
    platform::MovieReferenceCount refs;
};

class FakeMovieGraph final : public platform::MovieGraphBuilder,
                             public platform::MovieMediaControl,
                             public platform::MovieMediaEvent,
                             public platform::MovieBasicAudio {
public:
    explicit FakeMovieGraph(FakeMovieRecord* record);
    platform::MovieResult QueryInterface(platform::MovieInterface id, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    platform::MovieResult AddFilter(platform::MovieRenderer* renderer, const char16_t* name) override;
    platform::MovieResult RenderFile(const char16_t* path, const char16_t* playList) override;
    platform::MovieResult Run() override;
    platform::MovieResult Pause() override;
    platform::MovieResult Stop() override;
    platform::MovieResult GetState(uint32_t waitMs, int32_t* outState) override;
    platform::MovieResult WaitForCompletion(uint32_t waitMs, int32_t* outEventCode) override;
    platform::MovieResult SetVolume(int32_t hundredthsDb) override;
    platform::MovieResult GetVolume(int32_t* outHundredthsDb) override;

    std::u16string renderedPath;

private:
    ~FakeMovieGraph();
    FakeMovieRecord* record;
    platform::MovieReferenceCount refs;
    platform::MovieRenderer* renderer = nullptr;
    std::atomic<int32_t> state{platform::kMovieStateStopped};
};

class FakeMovieRenderer final : public platform::MovieRenderer,
                                public platform::MovieRendererConfig,
                                public platform::MovieSurfaceAllocatorNotify {
public:
    explicit FakeMovieRenderer(FakeMovieRecord* record);
    platform::MovieResult QueryInterface(platform::MovieInterface id, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    platform::MovieResult GetSyncSource(platform::MovieReferenceClock** outClock) override;
    platform::MovieResult SetRenderingMode(uint32_t mode) override;
    platform::MovieResult SetNumberOfStreams(uint32_t count) override;
    platform::MovieResult AdviseSurfaceAllocator(uintptr_t userId, platform::MovieSurfaceAllocator* allocator) override;
    platform::MovieResult SetVideoDevice(platform::VideoDevice* device, uint64_t monitor) override;
    // Textures under the texture-surface flag, else off-screen surfaces; Unknown is A8R8G8B8 unless ownFormat says.
    platform::MovieResult AllocateSurfaceHelper(platform::MovieAllocationInfo* info, uint32_t* inOutCount,
                                                platform::VideoSurface** surfaces) override;

    platform::VideoFormat ownFormat = platform::VideoFormat::A8R8G8B8;
    platform::MovieSurfaceAllocator* allocator = nullptr;
    uintptr_t userId = 0;
    // The renderer lets go of its allocator as a graph's teardown does.
    void Disconnect();

private:
    ~FakeMovieRenderer();
    FakeMovieRecord* record;
    platform::MovieReferenceCount refs;
    platform::VideoDevice* device = nullptr;
};

}  // namespace kit
