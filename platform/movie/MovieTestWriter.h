#pragma once
// Writes small movies for tests, tools and benchmarks: frames of two solid
// colour halves (top and bottom) in the movie container and codecs the game
// plays, optionally with a sine tone. Never linked into the game.
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

struct MovieTestSpec {
    uint32_t width = 64, height = 48;
    uint32_t frames = 30;
    uint32_t framesPerSecond = 30;
    bool sound = true;             // a 440 Hz sine in stereo
    // 0xRRGGBB of the top and bottom halves of frame n; by default a different pair each frame.
    std::function<void(uint32_t frame, uint32_t* top, uint32_t* bottom)> colours;
};

// The default pair of frame n.
void MovieTestColours(uint32_t frame, uint32_t* top, uint32_t* bottom);

// False with a reason when the file cannot be written.
bool WriteTestMovie(const std::string& path, const MovieTestSpec& spec, std::string* error = nullptr);

}  // namespace platform
