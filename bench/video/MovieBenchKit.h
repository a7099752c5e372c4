#pragma once
// What the movie benchmarks share: the 300-frame 640 x 480 movie of the test
// writer (video only), written once per process, its expected last colour,
// and the codec libraries alone decoding it, the baseline both measure
// against. Peers link only into the benchmarks.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class MovieFactory;
}

namespace moviebench {

inline constexpr uint32_t kFrames = 300, kWidth = 640, kHeight = 480;
// Elapsed time over iterations x frames, in milliseconds (a counter of frames / 1000, inverted).
inline const auto kPerFrame =
    benchmark::Counter::Flags(benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);

// The folder holding Movies/bench.wmv; empty when it could not be written.
const std::string& MovieRoot();
// Each channel within 12 of the colour's.
bool NearColour(uint32_t pixel, uint32_t rgb);
// The top half's colour of the last frame.
uint32_t LastTop();
// Decodes the whole movie, each frame converted to BGRA; the frame count and the last top pixel.
bool DecodeAlone(std::vector<uint32_t>& pixels, uint32_t* outFrames, uint32_t* outTop);
// The baseline: DecodeAlone per iteration, its frames checked.
void CodecsAlone(benchmark::State& state);

// The movie folder as the data folder, the software device at the movie's
// size with state.range(0) workers, the unpaced factory installed and the
// player's 29 ms poll shortened to 1 ms (the loop must not stand between
// frames, nor spin beside the workers); null with the state skipped.
std::unique_ptr<platform::MovieFactory> StartMovieDevice(benchmark::State& state);
// Everything StartMovieDevice set, and the frame callback, back.
void StopMovieDevice();

}  // namespace moviebench
