#pragma once
// The lines of a program's frame log (BRAZENFALL_FRAME_LOG), read back.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

struct FrameLogLine {
    int frame = 0;
    unsigned long long ms = 0;
    uint32_t image = 0, state = 0;
    std::string map;  // 16 hexadecimal digits
};

// Every line of the log; a line of another form fails the test.
inline std::vector<FrameLogLine> ReadFrameLog(const std::filesystem::path& path) {
    std::vector<FrameLogLine> lines;
    std::ifstream in(path);
    const std::regex form("frame (\\d+) ms (\\d+) image ([0-9A-F]{8}) state ([0-9A-F]{8}) map ([0-9A-F]{16})");
    std::smatch m;
    for (std::string text; std::getline(in, text);) {
        EXPECT_TRUE(std::regex_match(text, m, form)) << text;
        if (m.empty()) continue;
        lines.push_back({std::stoi(m[1]), std::stoull(m[2]), uint32_t(std::stoul(m[3], nullptr, 16)),
                         uint32_t(std::stoul(m[4], nullptr, 16)), m[5]});
    }
    return lines;
}
