/*
 * Builds a movie graph and a renderer, hands the renderer an allocator that is a member of the
 * rig, and logs the start time and two pixels of each picture presented. The rig's constructor
 * gets the renderer's notify interface and passes the allocator to it; the allocator in turn calls
 * that interface to create surfaces and then receives the pictures through PresentImage. The log
 * is shared under a mutex, so a test can poll it while pictures arrive. The graph and renderer
 * have to be released while the allocator still exists, which the destructor sees to.
 */
#pragma once
// The movie tests' rig: a graph and renderer from a factory, wired to an
// allocator and presenter of the test's own on a software device, and the
// writer's movies.
#include "platform/movie/MovieFactory.h"

#include "platform/movie/MovieTestWriter.h"
#include "platform/video/Yuv.h"
#include "tests/kit/TempFolder.h"
#include "tests/kit/WaitUntil.h"
#include "tests/platform/video/VideoTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace movietest {

using namespace platform;

// An allocator and presenter that keeps the renderer's surfaces and logs the presented spans.
class TestAllocator final : public MovieSurfaceAllocator, public MovieImagePresenter {
public:
    // Guards the three vectors below. PresentImage appends to all of them under one hold, so index
    // i is the same picture in each; a test that reads them while pictures still arrive needs this
    // lock too.
    std::mutex mutex;
    std::vector<int64_t> starts;
    std::vector<uint32_t> topPixels;     // the picture's first pixel at each present, as 0xAARRGGBB
    std::vector<uint32_t> cornerPixels;  // its last row's last pixel
    // Read only in InitializeDevice, so it has to be set before the surfaces are allocated.
    bool textures = true;                // texture surfaces, else off-screen plain ones (YUY2 needs those)
    // Slots below count hold the references that TerminateDevice gives back; the others are null
    // or stale.
    VideoSurface* surfaces[4] = {};
    uint32_t count = 0;
    // Stored without a reference of its own. The rig releases the one it queried straight after
    // handing it over, so this relies on the renderer staying alive.
    MovieSurfaceAllocatorNotify* notify = nullptr;
    std::atomic<uint32_t> refs{1};

    MovieResult QueryInterface(MovieInterface id, void** out) override {
        // Unknown and SurfaceAllocator are both answered through this one base, so repeated
        // queries for Unknown give the same pointer. The presenter is a second base at another
        // address, which is why its entry needs the cast.
        MovieSurfaceAllocator* self = this;
        return AnswerQueryInterface(self, id, out,
                                    {{MovieInterface::SurfaceAllocator, self}, {MovieInterface::Unknown, self},
                                     {MovieInterface::ImagePresenter, static_cast<MovieImagePresenter*>(this)}});
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }  // lives on the test's stack
    // The count goes in as the number wanted and comes back as the number made. On failure count
    // becomes 0, so GetSurface and TerminateDevice touch no slot.
    MovieResult InitializeDevice(uintptr_t, MovieAllocationInfo* info, uint32_t* inOut) override {
        if (textures) info->flags |= movieallocation::TextureSurface;
        const MovieResult result = notify->AllocateSurfaceHelper(info, inOut, surfaces);
        count = Succeeded(result) ? *inOut : 0;
        return result;
    }
    MovieResult TerminateDevice(uintptr_t) override {
        for (uint32_t i = 0; i < count; ++i) surfaces[i]->Release();
        // With the count at 0 a second call releases nothing, and GetSurface fails instead of
        // handing out a released surface.
        count = 0;
        return MovieResult::Ok;
    }
    MovieResult GetSurface(uintptr_t, uint32_t index, uint32_t, VideoSurface** out) override {
        if (index >= count) return MovieResult::Fail;
        // The caller gets a reference of its own, apart from the one the allocator keeps.
        surfaces[index]->AddRef();
        *out = surfaces[index];
        return MovieResult::Ok;
    }
    MovieResult AdviseNotify(MovieSurfaceAllocatorNotify* advised) override {
        notify = advised;
        return MovieResult::Ok;
    }
    MovieResult StartPresenting(uintptr_t) override { return MovieResult::Ok; }
    MovieResult StopPresenting(uintptr_t) override { return MovieResult::Ok; }
    MovieResult PresentImage(uintptr_t, MoviePresentationInfo* info) override {
        VideoSurfaceDesc desc;
        VideoLockedRect locked;
        // If the surface can't be described or locked both pixels stay 0, but the start time is
        // still logged, which keeps the three vectors the same length.
        uint32_t top = 0, corner = 0;
        if (Succeeded(info->surface->GetDesc(&desc)) &&
            Succeeded(info->surface->LockRect(&locked, nullptr, lockflags::ReadOnly))) {
            const uint32_t width = desc.width, height = desc.height;
            const auto* bits = static_cast<const uint8_t*>(locked.bits);
            // Rows are pitch bytes apart, which can be more than the pixels take up. With 48 rows
            // the last one starts 47 pitches in.
            const auto* lastRow = reinterpret_cast<const uint32_t*>(bits + size_t(height - 1) * uint32_t(locked.pitch));
            if (desc.format == VideoFormat::Yuy2) {
                top = Yuy2WordToArgb(*reinterpret_cast<const uint32_t*>(bits), 0);
                // A YUY2 word holds two pixels, so pixel x is in word x / 2, half x & 1. With a
                // width of 64 the last pixel is 63: word 31, second half.
                corner = Yuy2WordToArgb(lastRow[(width - 1) / 2], (width - 1) & 1);
            } else {
                top = *reinterpret_cast<const uint32_t*>(bits);
                corner = lastRow[width - 1];
            }
            (void)info->surface->UnlockRect();
        }
        // Taken only after the surface has been read, so a test polling Presented() isn't held up
        // by the pixel work.
        std::lock_guard<std::mutex> hold(mutex);
        starts.push_back(info->startTime);
        topPixels.push_back(top);
        cornerPixels.push_back(corner);
        return MovieResult::Ok;
    }
    size_t Presented() {
        std::lock_guard<std::mutex> hold(mutex);
        return starts.size();
    }
};

// The reference that comes back is the caller's to release. T has to be the very type that id is
// answered with, as the cast from void* can't check it. A failed query is reported, but the
// function still returns, so the pointer may be null.
template <class T>
T* Query(MovieUnknown* object, MovieInterface id) {
    void* out = nullptr;
    EXPECT_EQ(object->QueryInterface(id, &out), MovieResult::Ok);
    return static_cast<T*>(out);
}

// A graph and renderer from a factory, wired to the test allocator on a software device.
struct Rig {
    // Members go in reverse order after the destructor's body: the factory first, then the
    // allocator, and the device last.
    videotest::TestDevice device;
    TestAllocator allocator;
    std::unique_ptr<MovieFactory> factory;
    MovieGraphBuilder* graph = nullptr;
    MovieRenderer* renderer = nullptr;
    MovieMediaControl* control = nullptr;
    MovieMediaEvent* events = nullptr;
    MovieReferenceClock* clock = nullptr;

    // Uses EXPECT throughout because gtest's ASSERT macros can't be used in a constructor; a
    // failed step is reported and the later ones still run.
    explicit Rig(MovieFactoryOptions options = {}) : device(videotest::Windowed(64, 48)) {
        factory = CreateMovieFactory(options);
        EXPECT_EQ(factory->CreateGraph(&graph), MovieResult::Ok);
        EXPECT_EQ(factory->CreateRenderer(&renderer), MovieResult::Ok);
        auto* notify = Query<MovieSurfaceAllocatorNotify>(renderer, MovieInterface::SurfaceAllocatorNotify);
        EXPECT_EQ(notify->AdviseSurfaceAllocator(1, &allocator), MovieResult::Ok);
        EXPECT_EQ(notify->SetVideoDevice(device.device, 0), MovieResult::Ok);
        // InitializeDevice calls through this pointer without a check, so it has to be set before
        // any surfaces are asked for.
        allocator.AdviseNotify(notify);
        notify->Release();
        EXPECT_EQ(graph->AddFilter(renderer, u"renderer"), MovieResult::Ok);
        control = Query<MovieMediaControl>(graph, MovieInterface::MediaControl);
        events = Query<MovieMediaEvent>(graph, MovieInterface::MediaEvent);
        EXPECT_EQ(renderer->GetSyncSource(&clock), MovieResult::Ok);
    }
    // Gives back each interface the constructor obtained. Members outlive this body, so the
    // allocator is still there for whatever the renderer and graph call on it while they go.
    ~Rig() {
        if (clock != nullptr) clock->Release();
        events->Release();
        control->Release();
        renderer->Release();
        graph->Release();  // the graph lets the renderer go of the allocator
    }
    // Polls with a zero time-out, so WaitUntil alone decides how long to keep trying. The
    // completion code is dropped: true says that playback ended, not how.
    bool Completes() {
        return kit::WaitUntil([this] {
            int32_t code = 0;
            return events->WaitForCompletion(0, &code) == MovieResult::Ok;
        });
    }
};

// Turns each byte into one UTF-16 unit without decoding UTF-8, so it fits ASCII paths only.
inline std::u16string Wide(const std::string& path) {
    return std::u16string(path.begin(), path.end());
}

// The path comes back even when writing failed; the failure is reported here with the writer's
// error.
inline std::string Movie(const kit::TempFolder& folder, const std::string& name, MovieTestSpec spec = {}) {
    const std::string path = folder / name;
    std::string error;
    EXPECT_TRUE(WriteTestMovie(path, spec, &error)) << error;
    return path;
}

// Compares the low three bytes one by one and ignores alpha; a difference equal to the tolerance
// still passes. 0xFF102030 against 0x122030 differs by 2 in one channel, so it passes with a
// tolerance of 2 and fails with 1.
inline bool NearColour(uint32_t pixel, uint32_t rgb, int tolerance) {
    for (int shift : {0, 8, 16}) {
        if (std::abs(int((pixel >> shift) & 0xFF) - int((rgb >> shift) & 0xFF)) > tolerance) return false;
    }
    return true;
}

}  // namespace movietest
