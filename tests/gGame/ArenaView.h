#pragma once
// The arena as the program draws it: the camera at the origin looking along
// +y, 75 degrees across 640 x 480 pixels, 30 frames a second; one headless
// run of the program on the demo set with its last frame's picture.
#include "tests/gGame/DemoSet.h"
#include "tests/kit/ChildProgram.h"
#include "tools/demodata/FrontEndData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

namespace arena {

// 30 frames a second: 20 ticks a frame.
inline constexpr int kTicksPerFrame = 20;
inline constexpr int kAttractFrames = demodata::kAttractTicks / kTicksPerFrame;

// Screen point of the world point (x, depth y, height z).
struct Pixel {
    int x, y;
};
inline Pixel Project(float x, float y, float z) {
    const double scale = 320.0 / std::tan(37.5 * 3.141592653589793 / 180.0);
    return {int(std::lround(320.0 + x / y * scale)), int(std::lround(240.0 - z / y * scale))};
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// One run of the program prepared in work (PrepareDemoProgram) for frames
// frames, its last frame written to work/frame.png; its stderr, the status
// in status and the picture's bytes in picture.
inline std::string Run(const std::string& work, int frames, int* status, std::string* picture) {
    const std::string path = work + "/frame.png";
    kit::ChildProgram program("dummy", work + "/program/brazenfall",
                              {"XDG_CONFIG_HOME=" + work + "/config",
                               "BRAZENFALL_FRAMES=" + std::to_string(frames), "BRAZENFALL_DUMP_LAST=" + path});
    EXPECT_TRUE(program.Started());
    *status = program.WaitFor(kRunLimitMs);
    *picture = ReadBytes(path);
    return program.ErrorOutput();
}

}  // namespace arena
