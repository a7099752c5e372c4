#pragma once
// Movie playback. A MoviePlayer owns the graph objects of one movie: the main
// thread opens it by name, polls it once per loop pass for the game ticks that
// passed, then stops and destroys it. The renderer's threads call the
// program's eMovieAllocator, which hands out the decoder's surfaces and draws
// each frame as a quad over the whole back buffer, then presents it. Locks:
// the allocator's own lock, then the device lock, everywhere; stopping a
// graph with the device lock held would wait for a presenter that waits for
// that lock.
#include "cCore/cTickClock.h"
#include "platform/movie/MovieInterfaces.h"
#include "platform/os/RecursiveMutex.h"

#include <atomic>
#include <cstdint>

class cMemPool;
class eMovieAllocator;
namespace platform {
class VideoSurface;
class VideoTexture;
}  // namespace platform

// The graph objects of one movie; allocated 16-byte aligned and zeroed.
struct alignas(16) MovieGraph {
    uint8_t playing;  // 1 from a successful open until the graph is closed
    platform::MovieGraphBuilder* filterGraph;
    platform::MovieRenderer* renderer;
    eMovieAllocator* allocator;
    platform::MovieMediaControl* mediaControl;
    platform::MovieMediaEvent* mediaEvents;
    platform::MovieReferenceClock* referenceClock;
    int64_t startTime;      // reference-clock time of the start (100 ns); 0 until taken
    uint32_t ticksCounted;  // game ticks reported since the start

    // False once the movie is not running or has completed; else the ticks
    // the reference clock moved on (none without a clock).
    bool Update(uint32_t* ticksOut);
    // Stops the graph and waits until it reads stopped.
    void Stop();
    // Lets go of every object; the record is empty again.
    void Close();
};

class MoviePlayer {
public:
    cTickClock tickClock;
    MovieGraph* graph;  // owned; null when it could not be allocated

    MoviePlayer();
    ~MoviePlayer();
    MoviePlayer(const MoviePlayer&) = delete;
    MoviePlayer& operator=(const MoviePlayer&) = delete;

    // "<name>.wmv" in the Movies folder (a language's copy first). False when
    // any step fails; what was made stays in the record until destruction.
    bool Open(const char* name);
    // False once the movie has ended; otherwise the game ticks since the previous call.
    bool Update(uint32_t* ticksOut);
    void Stop();
};

// The player most recently constructed; null after its destruction.
extern MoviePlayer* CurrentMoviePlayer;
// Nesting of pauses of the current movie; 0 when the player is destroyed.
extern int32_t MoviePauseCount;
// The movie volume setting, 0 (silent) to 1 (full), read when a movie opens.
extern float MovieVolume;

using MovieFrameCallback = void (*)(void* argument);
void SetMovieFrameCallback(MovieFrameCallback function, void* argument);
// The activation callback while a movie plays: deactivation stops the movie.
void MovieActivateHandler(uint32_t active, void* graphHolder);
// The loading loops pause the movie beside the sounds; the first pause pauses
// its graph, the resume that returns the count to 0 runs it again with the
// paused time left out of its ticks.
void PauseMovie();
void ResumeMovie();

// The graph volume of the movie volume and the master factor: the product
// clamped to 0..1 (NaN is 0) to the power 0.1, as -10000..0.
int32_t MovieVolumeHundredthsDb(float movieVolume, float masterVolume);
// Game ticks after the given reference-clock time (100 ns) since the start.
uint32_t MovieTicksAfter(int64_t elapsed);

// Where graphs come from: null restores the codec factory, which plays the
// sound on the sound system's device and asks for surfaces of the format set.
void SetMovieFactory(platform::MovieFactory* factory);
void SetMovieRendererFormat(platform::VideoFormat format);
// The pool the graph record comes from (null: the run-time library's heap).
void SetMoviePlayerPool(cMemPool* pool);

inline constexpr uint32_t kMovieSurfaceSlots = 4;
inline constexpr uintptr_t kMovieAllocatorId = 0xACDCACDC;

class eMovieAllocator final : public platform::MovieSurfaceAllocator, public platform::MovieImagePresenter {
public:
    platform::RecursiveMutex lock;  // the surfaces, the private texture and the notify object
    std::atomic<int32_t> referenceCount{1};
    uint32_t surfaceCount = 0;
    platform::VideoSurface* surfaces[kMovieSurfaceSlots] = {};
    platform::VideoSurface* savedRenderTarget = nullptr;
    platform::VideoTexture* privateTexture = nullptr;  // only when the decoder's surfaces cannot be textures
    platform::MovieSurfaceAllocatorNotify* notify = nullptr;
    float uScale = 1.0f, vScale = 1.0f;

    // With one reference; takes the device's render target 0 under the device lock.
    static eMovieAllocator* Create();

    platform::MovieResult QueryInterface(platform::MovieInterface id, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    platform::MovieResult InitializeDevice(uintptr_t userId, platform::MovieAllocationInfo* info,
                                           uint32_t* inOutBufferCount) override;
    platform::MovieResult TerminateDevice(uintptr_t userId) override;
    platform::MovieResult GetSurface(uintptr_t userId, uint32_t index, uint32_t flags,
                                     platform::VideoSurface** outSurface) override;
    platform::MovieResult AdviseNotify(platform::MovieSurfaceAllocatorNotify* notify) override;
    platform::MovieResult StartPresenting(uintptr_t userId) override;
    platform::MovieResult StopPresenting(uintptr_t userId) override;
    platform::MovieResult PresentImage(uintptr_t userId, platform::MoviePresentationInfo* info) override;

    // Under the allocator's lock: the private texture and every surface held go.
    void ReleaseSurfaces();
    // The texture as a quad over the whole back buffer, then the present.
    platform::MovieResult DrawMovieFrame(platform::VideoTexture* texture);

private:
    eMovieAllocator() = default;
    ~eMovieAllocator();
};
