/*
 * Fakes of the movie graph, renderer and clock that do no playback: calls are logged or answered
 * from a shared FakeMovieRecord that the test sets up and inspects. The factory hands the record
 * to the graph and renderer, and the renderer passes it on to its clocks. They hold it by plain
 * pointer and touch it in their destructors, so it must outlive them. Objects delete themselves
 * when their last reference is released, which brings the record's live count back down. The
 * record's mutex covers the call list, the clock time and the completion flag.
 */
#include "tests/kit/kitMovie.h"

#include "platform/video/VideoDevice.h"

#include <cstdio>

namespace kit {

using namespace platform;

namespace {

// Clearing the caller's pointer makes a second call harmless, which teardown relies on when
// Disconnect has already run.
template <class T>
void ReleaseAndClear(T*& object) {
    if (object != nullptr) object->Release();
    object = nullptr;
}

// Taking 64 bits lets signed volumes and unsigned counts share one format: -669 gives
// "SetVolume(-669)".
std::string Number(const char* call, int64_t value) {
    char text[64];
    std::snprintf(text, sizeof text, "%s(%lld)", call, static_cast<long long>(value));
    return text;
}

}  // namespace

void FakeMovieRecord::Log(const std::string& call) {
    std::lock_guard<std::mutex> hold(mutex);
    calls.push_back(call);
}

// Returns a copy made under the lock, so a test can walk it while another thread is still logging.
std::vector<std::string> FakeMovieRecord::Calls() {
    std::lock_guard<std::mutex> hold(mutex);
    return calls;
}

// Compares whole lines, arguments included: "SetVolume" does not match "SetVolume(-669)". It takes
// no lock itself, because Calls locks the mutex and std::mutex cannot be locked twice by one
// thread.
bool FakeMovieRecord::Called(const std::string& call) {
    for (const std::string& line : Calls()) {
        if (line == call) return true;
    }
    return false;
}

// ---- Factory ----

MovieResult FakeMovieFactory::CreateGraph(MovieGraphBuilder** outGraph) {
    *outGraph = nullptr;
    // The counter is raised before the test, so the first creation is number 1 and a failCreation
    // of 0 fails none. A failed attempt counts as well, so a retry gets the next number and goes
    // through.
    if (++creations == record->failCreation) return MovieResult::Fail;
    *outGraph = new FakeMovieGraph(record);
    return MovieResult::Ok;
}

MovieResult FakeMovieFactory::CreateRenderer(MovieRenderer** outRenderer) {
    *outRenderer = nullptr;
    // Shares its counter with CreateGraph: after one graph, the renderer is number 2.
    if (++creations == record->failCreation) return MovieResult::Fail;
    *outRenderer = new FakeMovieRenderer(record);
    return MovieResult::Ok;
}

// ---- Clock ----

FakeMovieClock::FakeMovieClock(FakeMovieRecord* record) : record(record) {
    ++record->live;
}

FakeMovieClock::~FakeMovieClock() {
    --record->live;
}

MovieResult FakeMovieClock::QueryInterface(MovieInterface id, void** out) {
    MovieReferenceClock* self = this;
    return AnswerQueryInterface(this, id, out, {{MovieInterface::Unknown, self}, {MovieInterface::ReferenceClock, self}});
}

uint32_t FakeMovieClock::AddRef() {
    return refs.Add();
}

// The count is kept in a local because the member is gone after the delete. The destructor is
// private, so outside code has to come through here.
uint32_t FakeMovieClock::Release() {
    const uint32_t left = refs.Drop();
    if (left == 0) delete this;
    return left;
}

MovieResult FakeMovieClock::GetTime(int64_t* outTime) {
    if (outTime == nullptr) return MovieResult::Pointer;
    std::lock_guard<std::mutex> hold(record->mutex);
    *outTime = record->clockTime;
    return MovieResult::Ok;
}

// ---- Graph ----

FakeMovieGraph::FakeMovieGraph(FakeMovieRecord* record) : record(record) {
    ++record->live;
}

// Disconnect comes first so that the allocator is let go even if someone else still holds the
// renderer. Without a renderer the cast gives null and both steps do nothing.
FakeMovieGraph::~FakeMovieGraph() {
    if (auto* fake = dynamic_cast<FakeMovieRenderer*>(renderer)) fake->Disconnect();
    ReleaseAndClear(renderer);
    --record->live;
}

// The casts matter: the bases sit at different addresses within the object, and a void pointer
// cannot be adjusted later.
MovieResult FakeMovieGraph::QueryInterface(MovieInterface id, void** out) {
    return AnswerQueryInterface(static_cast<MovieGraphBuilder*>(this), id, out,
                                {{MovieInterface::Unknown, static_cast<MovieGraphBuilder*>(this)},
                                 {MovieInterface::MediaControl, static_cast<MovieMediaControl*>(this)},
                                 {MovieInterface::MediaEvent, static_cast<MovieMediaEvent*>(this)},
                                 {MovieInterface::BasicAudio, static_cast<MovieBasicAudio*>(this)}});
}

uint32_t FakeMovieGraph::AddRef() {
    return refs.Add();
}

uint32_t FakeMovieGraph::Release() {
    const uint32_t left = refs.Drop();
    if (left == 0) delete this;
    return left;
}

// The new renderer is referenced before the old one is released, so adding the same one again
// cannot destroy it in between. A null renderer is logged but leaves the current one in place.
MovieResult FakeMovieGraph::AddFilter(MovieRenderer* added, const char16_t*) {
    record->Log("AddFilter");
    if (added == nullptr) return MovieResult::Pointer;
    added->AddRef();
    ReleaseAndClear(renderer);
    renderer = added;
    return MovieResult::Ok;
}

// Keeps the path even when the record is set to answer with a failure.
MovieResult FakeMovieGraph::RenderFile(const char16_t* path, const char16_t*) {
    record->Log("RenderFile");
    renderedPath = path != nullptr ? path : u"";
    return record->renderFileResult;
}

MovieResult FakeMovieGraph::Run() {
    record->Log("Run");
    state = kMovieStateRunning;
    return MovieResult::Ok;
}

MovieResult FakeMovieGraph::Pause() {
    record->Log("Pause");
    state = kMovieStatePaused;
    return MovieResult::Ok;
}

MovieResult FakeMovieGraph::Stop() {
    record->Log("Stop");
    state = kMovieStateStopped;
    return MovieResult::Ok;
}

// State changes take effect at once in Run, Pause and Stop, so the wait time is ignored.
MovieResult FakeMovieGraph::GetState(uint32_t, int32_t* outState) {
    if (outState == nullptr) return MovieResult::Pointer;
    *outState = state;
    return MovieResult::Ok;
}

// Returns without waiting. Until the test sets complete, the answer is Abort, and the event code
// is 0 either way.
MovieResult FakeMovieGraph::WaitForCompletion(uint32_t, int32_t* outEventCode) {
    if (outEventCode != nullptr) *outEventCode = 0;
    std::lock_guard<std::mutex> hold(record->mutex);
    return record->complete ? MovieResult::Ok : MovieResult::Abort;
}

MovieResult FakeMovieGraph::SetVolume(int32_t hundredthsDb) {
    record->Log(Number("SetVolume", hundredthsDb));
    return MovieResult::Ok;
}

// Answers 0 whatever SetVolume was given; tests find the volume in the log.
MovieResult FakeMovieGraph::GetVolume(int32_t* outHundredthsDb) {
    if (outHundredthsDb != nullptr) *outHundredthsDb = 0;
    return MovieResult::Ok;
}

// ---- Renderer ----

FakeMovieRenderer::FakeMovieRenderer(FakeMovieRecord* record) : record(record) {
    ++record->live;
}

FakeMovieRenderer::~FakeMovieRenderer() {
    ReleaseAndClear(allocator);
    ReleaseAndClear(device);
    --record->live;
}

// Drops the allocator but keeps the device, which stays until it is replaced or the renderer is
// destroyed.
void FakeMovieRenderer::Disconnect() {
    ReleaseAndClear(allocator);
}

MovieResult FakeMovieRenderer::QueryInterface(MovieInterface id, void** out) {
    return AnswerQueryInterface(static_cast<MovieRenderer*>(this), id, out,
                                {{MovieInterface::Unknown, static_cast<MovieRenderer*>(this)},
                                 {MovieInterface::RendererConfig, static_cast<MovieRendererConfig*>(this)},
                                 {MovieInterface::SurfaceAllocatorNotify, static_cast<MovieSurfaceAllocatorNotify*>(this)}});
}

uint32_t FakeMovieRenderer::AddRef() {
    return refs.Add();
}

uint32_t FakeMovieRenderer::Release() {
    const uint32_t left = refs.Drop();
    if (left == 0) delete this;
    return left;
}

// Makes a new clock per call, which counts as live until the caller releases it. With giveClock
// off the result is still Ok and the clock is null, so callers have to test the pointer.
MovieResult FakeMovieRenderer::GetSyncSource(MovieReferenceClock** outClock) {
    if (outClock == nullptr) return MovieResult::Pointer;
    *outClock = record->giveClock ? new FakeMovieClock(record) : nullptr;
    return MovieResult::Ok;
}

MovieResult FakeMovieRenderer::SetRenderingMode(uint32_t mode) {
    record->Log(Number("SetRenderingMode", mode));
    return MovieResult::Ok;
}

MovieResult FakeMovieRenderer::SetNumberOfStreams(uint32_t count) {
    record->Log(Number("SetNumberOfStreams", count));
    return MovieResult::Ok;
}

// References the new allocator before releasing the old, as the two may be the same. Null detaches
// the current one.
MovieResult FakeMovieRenderer::AdviseSurfaceAllocator(uintptr_t id, MovieSurfaceAllocator* advised) {
    record->Log(Number("AdviseSurfaceAllocator", int64_t(id)));
    if (advised != nullptr) advised->AddRef();
    ReleaseAndClear(allocator);
    allocator = advised;
    userId = id;
    return MovieResult::Ok;
}

MovieResult FakeMovieRenderer::SetVideoDevice(VideoDevice* newDevice, uint64_t) {
    record->Log("SetVideoDevice");
    if (newDevice != nullptr) newDevice->AddRef();
    ReleaseAndClear(device);
    device = newDevice;
    return MovieResult::Ok;
}

// Makes all the surfaces or none, and leaves the count as it came in. The request is logged before
// the device check, so a call without a device shows up too.
MovieResult FakeMovieRenderer::AllocateSurfaceHelper(MovieAllocationInfo* info, uint32_t* inOutCount,
                                                     VideoSurface** surfaces) {
    record->Log(Number("AllocateSurfaceHelper", *inOutCount));
    if (device == nullptr) return MovieResult::Fail;
    const VideoFormat format = info->format == VideoFormat::Unknown ? ownFormat : info->format;
    for (uint32_t i = 0; i < *inOutCount; ++i) {
        VideoResult result = VideoResult::Ok;
        if ((info->flags & movieallocation::TextureSurface) != 0) {
            VideoTexture* texture = nullptr;
            result = device->CreateTexture(info->width, info->height, 1, 0, format, VideoPool::Default, &texture);
            if (Succeeded(result)) {
                result = texture->GetSurfaceLevel(0, &surfaces[i]);
                // The local texture reference is dropped whether or not the surface was obtained;
                // the caller receives just the surface.
                texture->Release();
            }
        } else {
            result = device->CreateOffscreenPlainSurface(info->width, info->height, format, VideoPool::Default,
                                                         &surfaces[i]);
        }
        if (!Succeeded(result)) {
            // Undoes the surfaces made so far. Slot i is included although its creation may have
            // left it untouched, so the array must come in filled with null.
            for (uint32_t j = 0; j <= i; ++j) ReleaseAndClear(surfaces[j]);
            return FromVideoResult(result);
        }
    }
    return MovieResult::Ok;
}

}  // namespace kit
