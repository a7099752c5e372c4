/*
 * Plays a movie by building a filter graph around a renderer that draws into surfaces handed out
 * by the allocator-presenter defined below. Opening connects the two before the movie file is
 * rendered. From then on the renderer delivers each frame to the presenter, which draws it as a
 * full-screen quad and presents it, while the caller polls the player for elapsed ticks and the
 * end of the movie. Stopping halts the graph before its objects are released. The presenter takes
 * its own lock before the device lock, and a movie must not be stopped by a thread that holds the
 * device lock.
 */
#include "engine/video/eMoviePlayer.h"

#include "cCore/cApplication.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cLocalisation.h"
#include "cCore/cMemPool.h"
#include "cCore/cString.h"
#include "engine/audio_input/eSoundChannel.h"
#include "engine/video/eTextureFilter.h"
#include "engine/video/eTexture.h"
#include "engine/video/eVideoDevice.h"
#include "engine/video/eVideoPresent.h"
#include "engine/video/eVideoResources.h"
#include "engine/video/materials/eMaterialDevice.h"
#include "engine/video/materials/eRenderStateList.h"
#include "platform/movie/MovieFactory.h"
#include "platform/os/Sleep.h"
#include "platform/os/ThreadId.h"
#include "platform/video/VideoLog.h"

#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

using namespace platform;

// The player made last; pause and resume act on it. A player's destructor clears it only if no
// later player has taken its place.
MoviePlayer* CurrentMoviePlayer = nullptr;
// Depth of nested pauses. Only the steps 0 to 1 and 1 to 0 reach the graph, and destroying a
// player sets it back to 0.
int32_t MoviePauseCount = 0;
// Multiplied by the master volume when a movie opens; a change during playback does not reach the
// graph from here.
float MovieVolume = 1.0f;

namespace {

// Slept in every update of a running movie, which holds a polling loop to about 34 rounds a second
// (1000 / 29).
constexpr uint32_t kUpdateSleepMs = 29;
constexpr int kStopPolls = 1000;  // a graph that never reads stopped is given up on

// Runs once per drawn frame, before the scene ends and so with the device lock held. It must not
// stop the movie, because MovieGraph::Stop asserts that its caller does not hold that lock.
MovieFrameCallback frameCallback = nullptr;
void* frameArgument = nullptr;
MovieFactory* installedFactory = nullptr;
// Read when the codec factory is built, so a change has to discard the factory already made.
VideoFormat rendererFormat = VideoFormat::A8R8G8B8;
std::unique_ptr<MovieFactory> codecFactory;
cMemPool* recordPool = nullptr;

// An installed factory takes precedence; otherwise the codec factory is built on first use and
// kept for later movies.
MovieFactory& Factory() {
    if (installedFactory != nullptr) return *installedFactory;
    if (!codecFactory) {
        MovieFactoryOptions options;
        // Given as a function so that the device is looked up when it is asked for, not fixed when
        // the factory is built.
        options.soundDevice = [] { return GetSoundChannelTable().device; };
        options.rendererFormat = rendererFormat;
        codecFactory = CreateMovieFactory(options);
    }
    return *codecFactory;
}

// Clearing the pointer lets a second release of the same field do nothing; the player's destructor
// relies on this after Close.
template <class T>
void ReleaseAndClear(T*& object) {
    if (object != nullptr) object->Release();
    object = nullptr;
}

// The interface id of a graph object into *out, or false.
template <class T>
bool Query(MovieUnknown* object, MovieInterface id, T** out) {
    *out = nullptr;
    // A success that leaves a null pointer counts as a failure, so true guarantees a usable *out.
    // The caller then owns one reference and must release it.
    void* found = nullptr;
    if (object == nullptr || !Succeeded(object->QueryInterface(id, &found)) || found == nullptr) return false;
    *out = static_cast<T*>(found);
    return true;
}

// A movie name comes from data or the command line: it names a file in the
// Movies folder and nothing outside it.
bool IsPlainMovieName(const char* name) {
    // Either slash, a colon or ".." anywhere refuses the name, so "intro" passes while
    // "sub/intro", "c:intro" and "a..b" do not.
    if (name == nullptr || name[0] == '\0') return false;
    return std::strpbrk(name, "/\\:") == nullptr && std::strstr(name, "..") == nullptr;
}

// The smallest power of two not below value: 640 gives 1024, 512 stays 512 and 0 gives 1. The
// bound at 1 << 31 ends the loop for larger values, where another shift would give 0 and never
// finish.
uint32_t NextPowerOfTwo(uint32_t value) {
    uint32_t rounded = 1;
    while (rounded < value && rounded < (1u << 31)) rounded <<= 1;
    return rounded;
}

VideoDevice* Device() {
    return GetVideoDeviceState().device;
}

}  // namespace

// ---- Volume, ticks and settings ----

int32_t MovieVolumeHundredthsDb(float movieVolume, float masterVolume) {
    // The product is clamped to 0..1 and its tenth root is spread over -10000..0: 1 gives 0, 0.5
    // about -670 and 0 gives -10000.
    float x = float(movieVolume * masterVolume);
    x = x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;  // NaN gives 0
    return FloatToInt32(float(10000.0f * std::pow(x, 0.1f) - 10000.0f));
}

// elapsed counts units of 100 ns, and 600 ticks make a second: 5000000 becomes 500 ms, then 0.5 s,
// then 300 ticks. Parts of a millisecond are dropped by the integer division.
uint32_t MovieTicksAfter(int64_t elapsed) {
    const int64_t ms = elapsed / 10000;
    const float seconds = float(double(ms) / 1000.0);
    // The seconds are rounded to single precision first; the product is not.
    return uint32_t(FloatToInt32(double(seconds) * 600.0));
}

void SetMovieFactory(MovieFactory* factory) {
    installedFactory = factory;
}

// Dropping the codec factory makes the next open build one with the new format. An installed
// factory is not affected.
void SetMovieRendererFormat(VideoFormat format) {
    rendererFormat = format;
    codecFactory.reset();
}

void SetMoviePlayerPool(cMemPool* pool) {
    recordPool = pool;
}

void SetMovieFrameCallback(MovieFrameCallback function, void* argument) {
    frameCallback = function;
    frameArgument = argument;
}

// ---- Graph record ----

bool MovieGraph::Update(uint32_t* ticksOut) {
    // False tells the caller that playback is over: the graph has no control interface, is not in
    // the running state or has reported completion.
    int32_t state = kMovieStateStopped;
    if (mediaControl == nullptr || !Succeeded(mediaControl->GetState(0, &state)) || state != kMovieStateRunning) {
        return false;
    }
    int32_t event = 0;
    // A timeout of 0 makes this a poll; Ok means the movie has played to its end.
    if (mediaEvents != nullptr && mediaEvents->WaitForCompletion(0, &event) == MovieResult::Ok) return false;
    SleepMilliseconds(kUpdateSleepMs);
    // Without a clock the movie still counts as playing. *ticksOut is left alone, and
    // MoviePlayer::Update fills in ticks from its own clock.
    if (referenceClock == nullptr || ticksOut == nullptr) return true;
    int64_t now = 0;
    if (!Succeeded(referenceClock->GetTime(&now))) return true;
    // 0 means no start is known yet, so the first reading becomes the start and yields 0 ticks.
    if (startTime == 0) startTime = now;
    // The step is the difference of two totals, so rounding does not add up over many updates: a
    // total of 300 followed by one of 320 hands out 20.
    const uint32_t total = MovieTicksAfter(now - startTime);
    const uint32_t delta = total - ticksCounted;
    ticksCounted += delta;
    *ticksOut = delta;
    return true;
}

void MovieGraph::Stop() {
    // The presenter may be waiting for the device lock inside a frame.
    assert(GetVideoDeviceLock().Holder() != CurrentThreadId() && "a movie stopped with the device lock held");
    // Nothing has been opened, or Close has already run.
    if (mediaControl == nullptr) return;
    (void)mediaControl->Stop();
    int32_t state = kMovieStateRunning;
    // Stopping may finish after the call returns, so the state is polled until it reads stopped. A
    // failing GetState ends the wait too.
    for (int poll = 0; poll < kStopPolls; ++poll) {
        if (!Succeeded(mediaControl->GetState(0, &state)) || state == kMovieStateStopped) return;
    }
}

// Call after Stop. Besides releasing the objects it zeroes the counters, so the record can serve
// another Open and a second MoviePlayer::Stop returns at once.
void MovieGraph::Close() {
    ReleaseAndClear(allocator);
    ReleaseAndClear(mediaControl);
    ReleaseAndClear(renderer);
    ReleaseAndClear(filterGraph);
    ReleaseAndClear(mediaEvents);
    ReleaseAndClear(referenceClock);
    startTime = 0;
    playing = 0;
    ticksCounted = 0;
}

// ---- Player ----

MoviePlayer::MoviePlayer() : tickClock{0, 0}, graph(nullptr) {
    // If this fails, graph stays null and the player remains usable as an object: Open and Update
    // return false and Stop does nothing.
    void* memory = PoolAllocAligned(sizeof(MovieGraph), alignof(MovieGraph), recordPool);
    if (memory != nullptr) {
        std::memset(memory, 0, sizeof(MovieGraph));
        graph = ::new (memory) MovieGraph;
    } else {
        VideoLog("movie player: no memory for the graph record");
    }
    CurrentMoviePlayer = this;
}

MoviePlayer::~MoviePlayer() {
    Stop();
    if (CurrentMoviePlayer == this) CurrentMoviePlayer = nullptr;
    MoviePauseCount = 0;
    if (graph == nullptr) return;
    // Stop closes only a graph that was playing. These releases cover an Open that failed partway;
    // after a Close the pointers are null and nothing is released twice.
    ReleaseAndClear(graph->referenceClock);
    ReleaseAndClear(graph->mediaEvents);
    ReleaseAndClear(graph->mediaControl);
    ReleaseAndClear(graph->allocator);
    ReleaseAndClear(graph->renderer);
    ReleaseAndClear(graph->filterGraph);
    // The record was built by placement new in pool memory, so it is destroyed by hand before the
    // memory is given back.
    graph->~MovieGraph();
    MemFree(graph);
    graph = nullptr;
}

// A failed open leaves what it had made in the record for the destructor to release. The record
// should be new or closed by Stop, since the factory calls write straight over its pointers.
bool MoviePlayer::Open(const char* name) {
    if (graph == nullptr) return false;
    if (!IsPlainMovieName(name)) {
        VideoLog("movie \"%s\": not a plain name in the Movies folder, refused", name != nullptr ? name : "");
        return false;
    }
    MovieFactory& factory = Factory();
    if (!Succeeded(factory.CreateGraph(&graph->filterGraph)) || graph->filterGraph == nullptr) return false;
    if (!Succeeded(factory.CreateRenderer(&graph->renderer)) || graph->renderer == nullptr) return false;

    // The locals hold a reference each until the end of the open, however it ends.
    struct Locals {
        MovieRendererConfig* config = nullptr;
        MovieSurfaceAllocatorNotify* notify = nullptr;
        MovieBasicAudio* audio = nullptr;
        ~Locals() {
            ReleaseAndClear(config);
            ReleaseAndClear(notify);
            ReleaseAndClear(audio);
        }
    } locals;
    // The mode, the stream count and the allocator are all set before AddFilter and RenderFile, so
    // the graph is connected to a renderer that already uses our surfaces.
    if (!Query(graph->renderer, MovieInterface::RendererConfig, &locals.config) ||
        !Succeeded(locals.config->SetRenderingMode(kMovieRenderingRenderless)) ||
        !Succeeded(locals.config->SetNumberOfStreams(2))) {
        return false;
    }
    if (!Query(graph->renderer, MovieInterface::SurfaceAllocatorNotify, &locals.notify)) return false;
    ReleaseAndClear(graph->allocator);
    // The two sides are then introduced to each other. AdviseNotify takes its own reference to the
    // notify interface, so the local one can go when Open returns.
    graph->allocator = eMovieAllocator::Create();
    if (graph->allocator == nullptr) return false;
    (void)locals.notify->AdviseSurfaceAllocator(kMovieAllocatorId, graph->allocator);
    (void)graph->allocator->AdviseNotify(locals.notify);
    if (!Succeeded(graph->filterGraph->AddFilter(graph->renderer, u"Movie renderer"))) return false;
    if (!Query(graph->filterGraph, MovieInterface::MediaControl, &graph->mediaControl) ||
        !Query(graph->filterGraph, MovieInterface::MediaEvent, &graph->mediaEvents)) {
        return false;
    }

    char fileName[256];
    char path[256];
    std::snprintf(fileName, sizeof fileName, "%s.wmv", name);
    (void)FindLocalisedFile("Movies", fileName, path);  // else the last path tried: the Movies folder itself
    char16_t widePath[256];
    StrToWStrN(widePath, path, 256);
    // The result of the file lookup is not tested, so a missing movie is first noticed here.
    if (!Succeeded(graph->filterGraph->RenderFile(widePath, nullptr))) return false;

    // Set before Run, so that Stop closes the graph even if running it fails.
    graph->playing = 1;
    (void)graph->mediaControl->Run();
    // Sound is optional: a graph without this interface plays on.
    if (Query(graph->filterGraph, MovieInterface::BasicAudio, &locals.audio)) {
        (void)locals.audio->SetVolume(MovieVolumeHundredthsDb(MovieVolume, MasterSoundVolume));
    }
    if (Succeeded(graph->renderer->GetSyncSource(&graph->referenceClock)) && graph->referenceClock != nullptr) {
        (void)graph->referenceClock->GetTime(&graph->startTime);
    }
    // The handler keeps a bare pointer to the record, so Stop has to remove it before the record
    // is freed.
    SetActivateCallback(MovieActivateHandler, graph);
    return true;
}

bool MoviePlayer::Update(uint32_t* ticksOut) {
    uint32_t ignored = 0;
    uint32_t& ticks = ticksOut != nullptr ? *ticksOut : ignored;
    ticks = 0;
    if (graph == nullptr || !graph->Update(&ticks)) return false;
    uint32_t delta = 0;
    tickClock.Step(delta);  // always: the clock stays current
    // The graph's count is preferred; the player's clock fills in when the graph had no clock or
    // counted nothing.
    if (ticks == 0) ticks = delta;
    return true;
}

void MoviePlayer::Stop() {
    if (graph == nullptr || graph->playing == 0) return;
    // The graph must stand still before Close releases the presenter and the renderer it works
    // with.
    graph->Stop();
    graph->Close();
    VideoPresent();
    VideoClearScreen();
    SetActivateCallback(nullptr, nullptr);
}

// Losing activation only stops the graph. playing stays set, so the next Update returns false and
// a later MoviePlayer::Stop still closes everything.
void MovieActivateHandler(uint32_t active, void* graphHolder) {
    if (active == 0 && graphHolder != nullptr) static_cast<MovieGraph*>(graphHolder)->Stop();
}

void PauseMovie() {
    // Two pauses need two resumes; the second pause only raises the count.
    if (++MoviePauseCount != 1) return;
    MoviePlayer* player = CurrentMoviePlayer;
    if (player != nullptr && player->graph != nullptr && player->graph->mediaControl != nullptr) {
        (void)player->graph->mediaControl->Pause();
    }
}

void ResumeMovie() {
    if (MoviePauseCount <= 0) return;  // a resume without a pause never undoes the next pause
    if (--MoviePauseCount != 0) return;
    MoviePlayer* player = CurrentMoviePlayer;
    if (player == nullptr) return;
    player->tickClock.Update();  // the paused time gives no ticks
    if (player->graph != nullptr && player->graph->mediaControl != nullptr) (void)player->graph->mediaControl->Run();
}

// ---- Allocator-presenter ----

eMovieAllocator* eMovieAllocator::Create() {
    void* memory = PoolAllocAligned(sizeof(eMovieAllocator), alignof(eMovieAllocator), nullptr);
    if (memory == nullptr) return nullptr;
    auto* allocator = ::new (memory) eMovieAllocator;
    // The target bound at this moment is kept, with a reference, as the one frames are drawn to.
    // If it cannot be read, null leaves the binding alone.
    VideoLockHold hold;
    if (VideoDevice* device = Device()) {
        if (!Succeeded(device->GetRenderTarget(0, &allocator->savedRenderTarget))) allocator->savedRenderTarget = nullptr;
    }
    return allocator;
}

eMovieAllocator::~eMovieAllocator() = default;

// Both base interfaces lead to Unknown, so it is answered through the allocator side each time;
// callers comparing Unknown pointers then see one identity.
MovieResult eMovieAllocator::QueryInterface(MovieInterface id, void** out) {
    MovieSurfaceAllocator* allocatorSide = this;
    return AnswerQueryInterface(allocatorSide, id, out,
                                {{MovieInterface::SurfaceAllocator, allocatorSide},
                                 {MovieInterface::Unknown, allocatorSide},
                                 {MovieInterface::ImagePresenter, static_cast<MovieImagePresenter*>(this)}});
}

uint32_t eMovieAllocator::AddRef() {
    return uint32_t(referenceCount.fetch_add(1) + 1);
}

// The last reference tears the object down here. The saved target is released under the device
// lock, and the memory is freed by hand to match the placement new in Create.
uint32_t eMovieAllocator::Release() {
    const int32_t left = referenceCount.fetch_sub(1) - 1;
    if (left == 0) {
        ReleaseSurfaces();
        ReleaseAndClear(notify);
        ReleaseAndClear(privateTexture);
        {
            VideoLockHold hold;
            ReleaseAndClear(savedRenderTarget);
        }
        this->~eMovieAllocator();
        MemFree(this);
    }
    // Only the local count may be used here, as the object may already be gone.
    return uint32_t(left < 0 ? 0 : left);
}

// InitializeDevice calls this with the lock already held, so the lock must allow re-entry by the
// same thread.
void eMovieAllocator::ReleaseSurfaces() {
    ScopedLock hold(lock);
    ReleaseAndClear(privateTexture);
    for (VideoSurface*& surface : surfaces) ReleaseAndClear(surface);
    surfaceCount = 0;
}

MovieResult eMovieAllocator::InitializeDevice(uintptr_t, MovieAllocationInfo* info, uint32_t* inOutBufferCount) {
    if (info == nullptr || inOutBufferCount == nullptr) return MovieResult::Pointer;
    // The surfaces go into an array of fixed size, so a larger request is refused before anything
    // is allocated.
    if (*inOutBufferCount > kMovieSurfaceSlots) {
        VideoLog("movie: %u buffers asked for, the allocator holds %u", *inOutBufferCount, kMovieSurfaceSlots);
        return MovieResult::Fail;
    }
    ScopedLock hold(lock);  // the allocator's lock before the device lock, as everywhere
    VideoLockHold device;
    VideoDevice* video = Device();
    if (video == nullptr || notify == nullptr) return MovieResult::Fail;
    DeviceCaps caps{};
    (void)video->GetDeviceCaps(&caps);
    // Such devices need texture sides that are powers of two. A 640 x 480 movie gets 1024 x 512,
    // with scales 0.625 and 0.9375 marking the part the picture fills.
    if ((caps.textureCaps & texturecaps::Pow2) != 0) {
        const uint32_t width = NextPowerOfTwo(info->width), height = NextPowerOfTwo(info->height);
        uScale = float(info->width) / float(width);
        vScale = float(info->height) / float(height);
        info->width = width;
        info->height = height;
    } else {
        uScale = vScale = 1.0f;
    }
    info->flags |= movieallocation::TextureSurface;
    ReleaseSurfaces();
    surfaceCount = *inOutBufferCount;
    MovieResult result = notify->AllocateSurfaceHelper(info, inOutBufferCount, surfaces);
    if (!Succeeded(result) && (info->flags & movieallocation::RenderTarget3D) == 0) {
        // The device cannot texture the decoder's format: off-screen surfaces, copied into a texture of ours.
        ReleaseSurfaces();
        // Four-character codes are numerically far above the ordinary format numbers, so this
        // picks out formats such as YUY2. They are copied into a render target in the display's
        // format when presented.
        if (uint32_t(info->format) > FourCharacterCode('0', '0', '0', '0')) {
            VideoDisplayMode mode;
            VideoResult made = video->GetDisplayMode(0, &mode);
            if (Succeeded(made)) {
                made = video->CreateTexture(info->width, info->height, 1, usage::RenderTarget, mode.format,
                                            VideoPool::Default, &privateTexture);
            }
            if (!Succeeded(made)) {
                // PresentImage chooses its path by this pointer, so it must not hold anything
                // after a failure.
                privateTexture = nullptr;
                return FromVideoResult(made);
            }
        }
        info->flags &= ~movieallocation::TextureSurface;
        info->flags |= movieallocation::OffscreenSurface;
        info->format = VideoFormat::Unknown;
        result = notify->AllocateSurfaceHelper(info, inOutBufferCount, surfaces);
        if (!Succeeded(result)) return result;
    }
    // The helper may change the count; the stored one bounds the index in GetSurface and must not
    // exceed the array.
    surfaceCount = *inOutBufferCount < kMovieSurfaceSlots ? *inOutBufferCount : kMovieSurfaceSlots;
    return result;
}

MovieResult eMovieAllocator::TerminateDevice(uintptr_t) {
    ReleaseSurfaces();
    return MovieResult::Ok;
}

MovieResult eMovieAllocator::GetSurface(uintptr_t, uint32_t index, uint32_t, VideoSurface** outSurface) {
    if (outSurface == nullptr) return MovieResult::Pointer;
    ScopedLock hold(lock);
    if (index >= surfaceCount) return MovieResult::Fail;
    *outSurface = surfaces[index];
    // The caller gets its own reference and releases it.
    if (*outSurface != nullptr) (*outSurface)->AddRef();
    return MovieResult::Ok;
}

MovieResult eMovieAllocator::AdviseNotify(MovieSurfaceAllocatorNotify* newNotify) {
    ScopedLock hold(lock);
    if (newNotify != notify) {
        // The new interface gains its reference before the old one loses its own. Null detaches,
        // after which InitializeDevice fails.
        if (newNotify != nullptr) newNotify->AddRef();
        if (notify != nullptr) notify->Release();
        notify = newNotify;
    }
    if (notify == nullptr) return MovieResult::Ok;
    VideoLockHold device;
    const VideoDeviceState& state = GetVideoDeviceState();
    const uint64_t monitor = state.factory != nullptr ? state.factory->GetAdapterMonitor(0) : 0;
    return notify->SetVideoDevice(state.device, monitor);
}

MovieResult eMovieAllocator::StartPresenting(uintptr_t) {
    ScopedLock hold(lock);
    VideoLockHold device;
    return Device() != nullptr ? MovieResult::Ok : MovieResult::Fail;
}

MovieResult eMovieAllocator::StopPresenting(uintptr_t) {
    ScopedLock hold(lock);
    VideoLockHold device;
    if (VideoDevice* video = Device(); video != nullptr && savedRenderTarget != nullptr) {
        (void)video->SetRenderTarget(0, savedRenderTarget);
    }
    return MovieResult::Ok;
}

MovieResult eMovieAllocator::PresentImage(uintptr_t, MoviePresentationInfo* info) {
    if (info == nullptr || info->surface == nullptr) return MovieResult::Pointer;
    // Held through the whole draw and present, so another thread cannot release the surfaces or
    // the private texture in the meantime.
    ScopedLock hold(lock);
    // With a private texture the frame is copied into it first; otherwise the surface belongs to a
    // texture that can be drawn directly.
    if (privateTexture != nullptr) {
        VideoSurface* level = nullptr;
        VideoResult result = privateTexture->GetSurfaceLevel(0, &level);
        if (!Succeeded(result)) return FromVideoResult(result);
        VideoDevice* video = Device();
        result = video != nullptr ? video->StretchRect(info->surface, nullptr, level, nullptr, TextureFilter::None)
                                  : VideoResult::InvalidCall;
        const MovieResult drawn = Succeeded(result) ? DrawMovieFrame(privateTexture) : FromVideoResult(result);
        // GetSurfaceLevel added a reference, which is given back whether or not the copy worked.
        level->Release();
        return drawn;
    }
    VideoTexture* texture = nullptr;
    const VideoResult contained = info->surface->GetContainer(&texture);
    if (!Succeeded(contained) || texture == nullptr) return FromVideoResult(contained);
    const MovieResult drawn = DrawMovieFrame(texture);
    texture->Release();
    return drawn;
}

MovieResult eMovieAllocator::DrawMovieFrame(VideoTexture* texture) {
    VideoBeginScene();  // the device lock until VideoEndScene
    VideoDeviceState& state = GetVideoDeviceState();
    VideoDevice* video = state.device;
    if (video == nullptr) {
        // The scene must be ended on this path too, or the device lock would stay held.
        VideoEndScene();
        return MovieResult::Fail;
    }
    if (savedRenderTarget != nullptr) (void)video->SetRenderTarget(0, savedRenderTarget);
    state.viewport = {0, 0, state.screenWidth, state.screenHeight};  // binding a target resets the device's
    (void)video->Clear(0, nullptr, clearflags::Target, 0x00FF0000, 0.0f, 0);
    (void)video->SetTexture(0, texture);
    const uint32_t shaders = VideoShaderFlags();
    if ((shaders & shaderflags::Pixel) != 0) {
        SetPixelShader(&MoviePixelShader());
    } else {
        // Without pixel shaders the texture is multiplied by the vertex colour. The quad is white,
        // so the picture comes out unchanged, and disabling stage 1 ends the chain.
        const uint32_t modulate = uint32_t(TextureOp::Modulate);
        SetStageState(0, StageState::ColorOp, modulate);
        SetStageState(0, StageState::ColorArg1, uint32_t(TextureArg::Diffuse));
        SetStageState(0, StageState::ColorArg2, uint32_t(TextureArg::Texture));
        SetStageState(0, StageState::AlphaOp, modulate);
        SetStageState(0, StageState::AlphaArg1, uint32_t(TextureArg::Diffuse));
        SetStageState(0, StageState::AlphaArg2, uint32_t(TextureArg::Texture));
        SetStageState(1, StageState::ColorOp, uint32_t(TextureOp::Disable));
        SetStageState(1, StageState::AlphaOp, uint32_t(TextureOp::Disable));
    }
    if ((shaders & shaderflags::Vertex) != 0) SetVertexFormat(&MovieVertexFormat());
    (void)video->SetRenderState(RenderState::CullMode, uint32_t(CullMode::None));
    // The compare always passes, and the blend of source times one plus destination times zero
    // overwrites the target, so the frame is drawn opaque.
    std::unique_ptr<eRenderStateList> states(
        eRenderStateList::Create(nullptr, 0, 0, 0, uint32_t(CompareFunc::Always), uint32_t(BlendFactor::One),
                                 uint32_t(BlendFactor::Zero), uint32_t(BlendOp::Add)));
    if (states != nullptr) states->Apply();
    eTextureSampler sampler;
    // Clamping keeps linear filtering from blending in texels of the opposite edge.
    sampler.addressU = sampler.addressV = uint32_t(TextureAddress::Clamp);
    sampler.magFilter = sampler.minFilter = uint32_t(TextureFilter::Linear);
    sampler.mipFilter = uint32_t(TextureFilter::Point);
    sampler.Apply(0);
    if ((shaders & shaderflags::Vertex) != 0) {
        const float c24[4] = {0.0f, 0.0f, 1.0f, 0.0f};
        (void)video->SetVertexShaderConstantF(24, c24, 1);
    }
    // v runs against the quad's y: corner a takes the picture's last row, b its first. For 640 x
    // 480 in 1024 x 512, u runs from 0 to 0.625 and v from 0.9375 to 0.001, leaving the padding
    // out.
    const float a[2] = {0.0f, 0.0f}, b[2] = {1.0f, 1.0f};
    const float ta[2] = {0.0f, vScale}, tb[2] = {uScale, 0.001f};  // the top row sampled just inside
    DrawFullScreenQuad(a, b, ta, tb, 0xFFFFFFFF);
    (void)video->SetTexture(0, nullptr);
    if (frameCallback != nullptr) frameCallback(frameArgument);
    states.reset();  // states are not restored
    VideoEndScene();

    VideoResult presented = VideoResult::Ok;
    {
        VideoLockHold hold;
        // Looked up again because the device lock was given up between the scene and the present.
        if (VideoDevice* device = Device()) {
            presented = device->Present(nullptr, nullptr, 0);
            // A lost device is reported as success so that the renderer does not take it for a
            // failed frame; other errors are passed on.
            if (presented == VideoResult::DeviceLost) {
                (void)device->TestCooperativeLevel();
                presented = VideoResult::Ok;  // the main loop's own present resets the device
            }
        }
    }
    YieldThread();
    return FromVideoResult(presented);
}
