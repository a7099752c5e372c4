#pragma once
// The movie layer on the codec libraries: a factory of graphs and renderless
// renderers. A graph opens a movie file, decodes it on a thread of its own,
// presents each picture at its time by the reference clock on a second
// thread through the allocator and presenter the renderer was given, and
// plays the sound through a streaming sound buffer. The clock follows the
// sound's played samples while there is sound to play, else it runs from
// Run and stands while paused.
#include "platform/movie/MovieInterfaces.h"

#include <functional>
#include <memory>

namespace platform {

class SoundDevice;

// Movies larger than this on either side are refused.
inline constexpr uint32_t kMaxMovieSide = 4096;

struct MovieFactoryOptions {
    // Where the sound plays, asked for at each RenderFile; empty or null: no sound.
    std::function<SoundDevice*()> soundDevice;
    // The renderer's own surface format: A8R8G8B8, or YUY2 for decoders that
    // give YUV pictures (a device that cannot texture it copies them).
    VideoFormat rendererFormat = VideoFormat::A8R8G8B8;
    // Pictures go out as soon as they are decoded, whatever the clock says
    // (benchmarks measure the path, not the movie's pace).
    bool unpaced = false;
    // Test switch: creation number n (1 for the first, graphs and renderers
    // counted together) fails with Fail; 0 fails none.
    uint32_t failCreation = 0;
    // Test switch: the largest picture side accepted, at most kMaxMovieSide
    // (a fuzz run bounds its allocations below what a legal picture takes).
    uint32_t maxSide = kMaxMovieSide;
};

std::unique_ptr<MovieFactory> CreateMovieFactory(const MovieFactoryOptions& options);

}  // namespace platform
