#pragma once
// Golden images of the video tests: RGBA PNGs in tests/golden/, decoded and
// compared pixel for pixel with what a test drew. On a difference the drawn
// image and a difference image are written to the working directory (the
// test's build folder under CTest) and named in the failure.
// BRZ_UPDATE_GOLDEN=1 rewrites the golden instead.
#include "tests/kit/PngFile.h"

#include <png.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace videogolden {

using Image = kit::PngImage;  // argb 0xAARRGGBB, rows top to bottom

inline bool Updating() {
    const char* update = std::getenv("BRZ_UPDATE_GOLDEN");
    return update != nullptr && std::string(update) == "1";
}

using kit::ReadPng;

inline bool WritePng(const std::string& path, const Image& in) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = in.width;
    image.height = in.height;
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> bytes(in.argb.size() * 4);
    for (size_t i = 0; i < in.argb.size(); ++i) {
        const uint32_t p = in.argb[i];
        bytes[i * 4 + 0] = uint8_t(p >> 16);
        bytes[i * 4 + 1] = uint8_t(p >> 8);
        bytes[i * 4 + 2] = uint8_t(p);
        bytes[i * 4 + 3] = uint8_t(p >> 24);
    }
    return png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, nullptr) != 0;
}

// Equal pixels dimmed to a quarter of the golden's, opaque; differing ones magenta.
inline Image Difference(const Image& golden, const Image& actual) {
    Image diff{golden.width, golden.height, std::vector<uint32_t>(golden.argb.size())};
    for (size_t i = 0; i < diff.argb.size(); ++i) {
        diff.argb[i] = golden.argb[i] == actual.argb[i] ? 0xFF000000u | ((golden.argb[i] >> 2) & 0x3F3F3Fu) : 0xFFFF00FFu;
    }
    return diff;
}

// goldenName: a file of tests/golden/ (BRZ_GOLDEN_DIR); the drawn and difference
// images are written as <name>.actual.png and <name>.diff.png.
inline testing::AssertionResult MatchesGolden(const std::string& goldenName, const Image& actual) {
    const std::string goldenPath = std::string(BRZ_GOLDEN_DIR) + "/" + goldenName;
    if (Updating()) {
        if (!WritePng(goldenPath, actual)) return testing::AssertionFailure() << "cannot write " << goldenPath;
        return testing::AssertionSuccess() << "rewrote " << goldenPath;
    }
    Image golden;
    if (!ReadPng(goldenPath, &golden)) return testing::AssertionFailure() << goldenPath << " missing or unreadable";
    size_t differing = 0, first = 0;
    const bool sameSize = golden.width == actual.width && golden.height == actual.height &&
                          actual.argb.size() == size_t(actual.width) * actual.height;
    for (size_t i = 0; sameSize && i < golden.argb.size(); ++i) {
        if (golden.argb[i] == actual.argb[i]) continue;
        if (differing++ == 0) first = i;
    }
    if (sameSize && differing == 0) return testing::AssertionSuccess();
    std::error_code error;
    const std::string stem = (std::filesystem::current_path(error) / goldenName.substr(0, goldenName.rfind('.'))).string();
    const std::string actualPath = stem + ".actual.png", diffPath = stem + ".diff.png";
    WritePng(actualPath, actual);
    testing::AssertionResult failure = testing::AssertionFailure();
    if (!sameSize) {
        failure << actual.width << " x " << actual.height << " drawn, " << golden.width << " x " << golden.height
                << " in " << goldenPath << "; drawn image: " << actualPath;
        return failure;
    }
    WritePng(diffPath, Difference(golden, actual));
    char pixel[96];
    std::snprintf(pixel, sizeof pixel, "first at (%zu, %zu): 0x%08X drawn, 0x%08X golden", first % golden.width,
                  first / golden.width, actual.argb[first], golden.argb[first]);
    failure << differing << " of " << golden.argb.size() << " pixels differ from " << goldenPath << ", " << pixel
            << "; drawn image: " << actualPath << ", differences: " << diffPath;
    return failure;
}

}  // namespace videogolden
