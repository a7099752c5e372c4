/*
 * Holds the reference clock and the renderer that puts decoded pictures on surfaces owned by the
 * program's allocator. Connect has the allocator make the surfaces, and PresentPicture takes them
 * in turn, converts a picture into one and passes it to the presenter. The renderer's lock guards
 * the allocator, presenter, device and clock pointers, but calls into the allocator or presenter
 * are made without it, on references taken by TakeAllocator, because they may call back into the
 * renderer. The clock takes its time from the sound while that can be followed, else from steady
 * time.
 */
#include "platform/movie/Movie_Local.h"

#include "platform/video/VideoDevice.h"
#include "platform/video/VideoLog.h"

extern "C" {
#include <libavutil/imgutils.h>
}

namespace platform {

namespace {

// The video formats name a 32-bit word from its high byte down, the codec library names bytes in
// memory order, so A8R8G8B8 on a little-endian machine is BGRA. A format outside these three gives
// AV_PIX_FMT_NONE, which Convert refuses.
AVPixelFormat PixelFormatOf(VideoFormat format) {
    switch (format) {
        case VideoFormat::A8R8G8B8: return AV_PIX_FMT_BGRA;
        case VideoFormat::X8R8G8B8: return AV_PIX_FMT_BGR0;
        case VideoFormat::Yuy2: return AV_PIX_FMT_YUYV422;
        default: return AV_PIX_FMT_NONE;
    }
}

template <class T>
void ReleaseAndClear(T*& object) {
    if (object != nullptr) object->Release();
    object = nullptr;
}

}  // namespace

// ---- Clock ----

MovieResult MovieClock::QueryInterface(MovieInterface id, void** out) {
    MovieReferenceClock* self = this;
    return AnswerQueryInterface(this, id, out, {{MovieInterface::Unknown, self}, {MovieInterface::ReferenceClock, self}});
}

uint32_t MovieClock::AddRef() {
    return refs.Add();
}

uint32_t MovieClock::Release() {
    const uint32_t left = refs.Drop();
    if (left == 0) delete this;
    return left;
}

MovieResult MovieClock::GetTime(int64_t* outTime) {
    if (outTime == nullptr) return MovieResult::Pointer;
    *outTime = Now();
    return MovieResult::Ok;
}

// More than a read: while the sound is followed, each call moves base and since along, so steady
// time carries on without a jump. If the last followed reading was 30,000,000 units (3 s) and the
// sound is no longer followed 200 ms later, a running clock gives 30,000,000 + 2,000,000. The
// sound is asked under the clock's mutex and so must not call back into the clock.
int64_t MovieClock::Now() {
    std::lock_guard<std::mutex> hold(mutex);
    const Steady::time_point now = Steady::now();
    if (sound != nullptr && sound->Following()) {
        // The sound sets the time; steady time takes over from here once it has played out.
        base = sound->PlayedTime();
        since = now;
        return base;
    }
    if (!running) return base;
    return base + std::chrono::duration_cast<std::chrono::nanoseconds>(now - since).count() / 100;
}

void MovieClock::Start() {
    // Taken before the lock, because Now locks the same mutex, which is not recursive. Starting a
    // running clock changes nothing.
    const int64_t now = Now();
    std::lock_guard<std::mutex> hold(mutex);
    if (running) return;
    base = now;
    since = Steady::now();
    running = true;
}

void MovieClock::Pause() {
    const int64_t now = Now();
    std::lock_guard<std::mutex> hold(mutex);
    // Freezes the time reached so far; Start later continues from it, so the paused span is not
    // counted.
    base = now;
    running = false;
}

// The clock does not own the sound. Once Follow(nullptr) returns, no Now call is still using the
// old one, as both hold the mutex.
void MovieClock::Follow(MovieSound* followed) {
    std::lock_guard<std::mutex> hold(mutex);
    sound = followed;
}

// ---- Renderer ----

MovieRendererObject::~MovieRendererObject() {
    sws_freeContext(scale);
    av_frame_free(&converted);
    ReleaseAndClear(presenter);
    ReleaseAndClear(allocator);
    ReleaseAndClear(device);
    ReleaseAndClear(clock);
}

MovieResult MovieRendererObject::QueryInterface(MovieInterface id, void** out) {
    return AnswerQueryInterface(static_cast<MovieRenderer*>(this), id, out,
                                {{MovieInterface::Unknown, static_cast<MovieRenderer*>(this)},
                                 {MovieInterface::RendererConfig, static_cast<MovieRendererConfig*>(this)},
                                 {MovieInterface::SurfaceAllocatorNotify, static_cast<MovieSurfaceAllocatorNotify*>(this)}});
}

uint32_t MovieRendererObject::AddRef() {
    return refs.Add();
}

uint32_t MovieRendererObject::Release() {
    const uint32_t left = refs.Drop();
    if (left == 0) delete this;
    return left;
}

MovieResult MovieRendererObject::GetSyncSource(MovieReferenceClock** outClock) {
    if (outClock == nullptr) return MovieResult::Pointer;
    std::lock_guard<std::mutex> hold(mutex);
    *outClock = clock;
    if (clock != nullptr) clock->AddRef();
    return MovieResult::Ok;
}

MovieResult MovieRendererObject::SetRenderingMode(uint32_t value) {
    std::lock_guard<std::mutex> hold(mutex);
    mode = value;
    return MovieResult::Ok;
}

MovieResult MovieRendererObject::SetNumberOfStreams(uint32_t count) {
    std::lock_guard<std::mutex> hold(mutex);
    streams = count;
    return MovieResult::Ok;
}

MovieResult MovieRendererObject::AdviseSurfaceAllocator(uintptr_t id, MovieSurfaceAllocator* advised) {
    MovieSurfaceAllocator* oldAllocator = nullptr;
    MovieImagePresenter* oldPresenter = nullptr;
    MovieImagePresenter* newPresenter = nullptr;
    // The renderer keeps two references, one on the allocator and one that QueryInterface adds for
    // its presenter side. An allocator without a presenter side is still stored, but TakeAllocator
    // then fails and so does Connect.
    if (advised != nullptr) {
        advised->AddRef();
        void* side = nullptr;
        if (Succeeded(advised->QueryInterface(MovieInterface::ImagePresenter, &side))) {
            newPresenter = static_cast<MovieImagePresenter*>(side);
        }
    }
    {
        std::lock_guard<std::mutex> hold(mutex);
        oldAllocator = allocator;
        oldPresenter = presenter;
        allocator = advised;
        presenter = newPresenter;
        userId = id;
        // The old count belongs to the old allocator's surfaces; at zero PresentPicture shows
        // nothing until Connect sets it again.
        surfaceCount = 0;
    }
    // Released outside the lock: the allocator may let go of this renderer in turn.
    if (oldPresenter != nullptr) oldPresenter->Release();
    if (oldAllocator != nullptr) oldAllocator->Release();
    return MovieResult::Ok;
}

MovieResult MovieRendererObject::SetVideoDevice(VideoDevice* newDevice, uint64_t) {
    // Referenced before the old device is released, so that setting the same device again cannot
    // destroy it in between.
    if (newDevice != nullptr) newDevice->AddRef();
    VideoDevice* old = nullptr;
    {
        std::lock_guard<std::mutex> hold(mutex);
        old = device;
        device = newDevice;
    }
    if (old != nullptr) old->Release();
    return MovieResult::Ok;
}

MovieResult MovieRendererObject::AllocateSurfaceHelper(MovieAllocationInfo* info, uint32_t* inOutCount,
                                                       VideoSurface** surfaces) {
    if (info == nullptr || inOutCount == nullptr || surfaces == nullptr) return MovieResult::Pointer;
    VideoDevice* made = nullptr;
    {
        std::lock_guard<std::mutex> hold(mutex);
        made = device;
        // A reference of its own keeps the device alive through the loop, even if SetVideoDevice
        // replaces it meanwhile. The lock is not held while surfaces are made.
        if (made != nullptr) made->AddRef();
    }
    if (made == nullptr) return MovieResult::Fail;
    const VideoFormat format = info->format == VideoFormat::Unknown ? ownFormat : info->format;
    const bool textures = (info->flags & movieallocation::TextureSurface) != 0;
    VideoResult result = VideoResult::Ok;
    uint32_t count = 0;
    // The count also goes up for the attempt that fails. With three wanted and the second failing,
    // it ends at 2: the cleanup releases the first surface, finds the failed slot and clears it,
    // and leaves the third entry untouched.
    for (; count < *inOutCount && Succeeded(result); ++count) {
        surfaces[count] = nullptr;
        if (textures) {
            VideoTexture* texture = nullptr;
            result = made->CreateTexture(info->width, info->height, 1, 0, format, info->pool, &texture);
            if (Succeeded(result)) {
                result = texture->GetSurfaceLevel(0, &surfaces[count]);
                texture->Release();  // the level surface keeps the texture
            }
        } else {
            result = made->CreateOffscreenPlainSurface(info->width, info->height, format, info->pool, &surfaces[count]);
        }
    }
    made->Release();
    if (!Succeeded(result)) {
        for (uint32_t i = 0; i < count; ++i) ReleaseAndClear(surfaces[i]);
        return FromVideoResult(result);
    }
    return MovieResult::Ok;
}

void MovieRendererObject::JoinGraph(MovieClock* graphClock) {
    graphClock->AddRef();
    std::lock_guard<std::mutex> hold(mutex);
    ReleaseAndClear(clock);
    clock = graphClock;
}

// Gives both pointers with a reference each, or false and nothing set. On true the caller must
// release both; that keeps them alive during calls made without the lock, even if another
// allocator is advised meanwhile.
bool MovieRendererObject::TakeAllocator(MovieSurfaceAllocator** outAllocator, MovieImagePresenter** outPresenter,
                                        uintptr_t* outId) {
    std::lock_guard<std::mutex> hold(mutex);
    if (allocator == nullptr || presenter == nullptr) return false;
    allocator->AddRef();
    presenter->AddRef();
    *outAllocator = allocator;
    *outPresenter = presenter;
    *outId = userId;
    return true;
}

// The order counts: presenting stops before the device side is terminated, and both need the
// allocator that is then dropped. Dropping it also breaks the circle in which allocator and
// renderer hold each other. The caller must own a reference, as the allocator may release its own
// on the renderer here.
void MovieRendererObject::LeaveGraph() {
    MovieSurfaceAllocator* held = nullptr;
    MovieImagePresenter* side = nullptr;
    uintptr_t id = 0;
    if (TakeAllocator(&held, &side, &id)) {
        StopPresenting();
        (void)held->TerminateDevice(id);
        side->Release();
        held->Release();
    }
    AdviseSurfaceAllocator(0, nullptr);
    std::lock_guard<std::mutex> hold(mutex);
    ReleaseAndClear(clock);
}

MovieResult MovieRendererObject::Connect(uint32_t width, uint32_t height) {
    MovieSurfaceAllocator* held = nullptr;
    MovieImagePresenter* side = nullptr;
    uintptr_t id = 0;
    if (!TakeAllocator(&held, &side, &id)) return MovieResult::Fail;
    MovieAllocationInfo info;
    info.width = info.nativeWidth = width;
    info.height = info.nativeHeight = height;
    info.format = ownFormat;
    info.pool = VideoPool::Default;
    info.minBuffers = 3;
    uint32_t count = 3;
    // Called unlocked, since the allocator can call AllocateSurfaceHelper from inside it. The
    // count goes in as the wish for 3 and comes back as what was made; the rotation uses the
    // returned number, and zero is a failure.
    const MovieResult result = held->InitializeDevice(id, &info, &count);
    side->Release();
    held->Release();
    if (!Succeeded(result)) return result;
    std::lock_guard<std::mutex> hold(mutex);
    surfaceCount = count;
    nextSurface = 0;
    return count > 0 ? MovieResult::Ok : MovieResult::Fail;
}

void MovieRendererObject::StartPresenting() {
    MovieSurfaceAllocator* held = nullptr;
    MovieImagePresenter* side = nullptr;
    uintptr_t id = 0;
    if (!TakeAllocator(&held, &side, &id)) return;
    {
        std::lock_guard<std::mutex> hold(mutex);
        // Set before the presenter is told, so that StopPresenting sends its matching call.
        presenting = true;
    }
    (void)side->StartPresenting(id);
    side->Release();
    held->Release();
}

void MovieRendererObject::StopPresenting() {
    MovieSurfaceAllocator* held = nullptr;
    MovieImagePresenter* side = nullptr;
    uintptr_t id = 0;
    if (!TakeAllocator(&held, &side, &id)) return;
    bool was = false;
    {
        std::lock_guard<std::mutex> hold(mutex);
        // Read and cleared in one locked step, so the presenter is told once per start: when the
        // graph has been stopped already, the call from LeaveGraph sends nothing more.
        was = presenting;
        presenting = false;
    }
    if (was) (void)side->StopPresenting(id);
    side->Release();
    held->Release();
}

// The converter's vector code stores whole blocks, up to one past the end of
// each row: it writes into a frame buffer whose rows are padded and aligned for
// it, and only each row's pixels are copied into the surface at its pitch.
bool MovieRendererObject::Convert(const MoviePicture& picture, VideoSurface* surface) {
    VideoSurfaceDesc desc;
    const AVFrame* frame = picture.frame;
    const AVPixelFormat target = Succeeded(surface->GetDesc(&desc)) ? PixelFormatOf(desc.format) : AV_PIX_FMT_NONE;
    // A larger surface is accepted and the picture goes to its top left corner; a smaller one is
    // refused, as nothing here scales to fit. The message is logged once per renderer, not for
    // each picture.
    if (target == AV_PIX_FMT_NONE || desc.width < uint32_t(frame->width) || desc.height < uint32_t(frame->height)) {
        if (!mismatchReported) {
            VideoLog("movie: a %d x %d picture does not fit its %u x %u %s surface, skipped", frame->width,
                     frame->height, desc.width, desc.height, VideoFormatName(desc.format));
            mismatchReported = true;
        }
        return false;
    }
    // Reuses the context while sizes and formats stay the same, else frees it and returns another,
    // so the result must replace the old pointer. Source and target sizes are equal: just the
    // pixel format changes.
    scale = sws_getCachedContext(scale, frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                 frame->height, target, SWS_POINT, nullptr, nullptr, nullptr);
    if (scale == nullptr || !ConversionBuffer(frame->width, frame->height, target)) return false;
    sws_scale(scale, frame->data, frame->linesize, 0, frame->height, converted->data, converted->linesize);
    VideoLockedRect locked;
    if (!Succeeded(surface->LockRect(&locked, nullptr, 0))) return false;
    const int rowBytes = av_image_get_linesize(target, frame->width, 0);
    // A row of 640 BGRA pixels takes 2560 bytes, so a pitch of 2560 or more will do. With a
    // shorter pitch rows would run into each other; the copy is skipped, the surface still
    // unlocked, and false keeps it from being presented.
    if (rowBytes > 0 && rowBytes <= locked.pitch) {
        av_image_copy_plane(static_cast<uint8_t*>(locked.bits), locked.pitch, converted->data[0], converted->linesize[0],
                            rowBytes, frame->height);
    }
    (void)surface->UnlockRect();
    return rowBytes > 0 && rowBytes <= locked.pitch;
}

// Keeps one buffer from picture to picture and replaces it when size or format changes. After a
// failure converted is null, so the next picture tries again. It needs no lock, as PresentLoop's
// thread is the one that converts.
bool MovieRendererObject::ConversionBuffer(int width, int height, AVPixelFormat target) {
    if (converted != nullptr && converted->width == width && converted->height == height && converted->format == target) {
        return true;
    }
    av_frame_free(&converted);
    converted = av_frame_alloc();
    if (converted == nullptr) return false;
    converted->width = width;
    converted->height = height;
    converted->format = target;
    // Rows aligned to 64 bytes (the widest vector store), with the library's padding after the last.
    if (av_frame_get_buffer(converted, 64) < 0) {
        av_frame_free(&converted);
        return false;
    }
    return true;
}

// Does not free the picture; PresentLoop does so afterwards, whether or not it was shown.
void MovieRendererObject::PresentPicture(const MoviePicture& picture) {
    MovieSurfaceAllocator* held = nullptr;
    MovieImagePresenter* side = nullptr;
    uintptr_t id = 0;
    if (!TakeAllocator(&held, &side, &id)) return;
    uint32_t index = 0, count = 0;
    {
        std::lock_guard<std::mutex> hold(mutex);
        count = surfaceCount;
        // With three surfaces the index goes 0, 1, 2, 0, so a surface just presented is the last
        // to be written again. It moves on even when the picture is then skipped, and the test for
        // zero avoids dividing by it.
        index = count != 0 ? nextSurface++ % count : 0;
    }
    VideoSurface* surface = nullptr;
    if (count != 0 && Succeeded(held->GetSurface(id, index, 0, &surface)) && surface != nullptr) {
        if (Convert(picture, surface)) {
            MoviePresentationInfo info;
            info.startTime = picture.start;
            info.endTime = picture.end;
            info.surface = surface;
            (void)side->PresentImage(id, &info);
        }
        // GetSurface gave this reference to the caller. A presenter that wants the surface after
        // PresentImage returns has to hold one of its own.
        surface->Release();
    }
    side->Release();
    held->Release();
}

}  // namespace platform
