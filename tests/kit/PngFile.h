#pragma once
// Reads a PNG file whole: its size, whether it stores alpha, and its pixels
// as 0xAARRGGBB (alpha 0xFF where it stores none), rows top to bottom.
// Header only: the golden images of the pipeline tests use it without the kit.
#include <png.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kit {

struct PngImage {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> argb;
    bool storedAlpha = false;

    uint32_t At(uint32_t x, uint32_t y) const { return argb[size_t(y) * width + x]; }
};

inline bool ReadPng(const std::string& path, PngImage* out) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    out->storedAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return false;
    out->width = image.width;
    out->height = image.height;
    out->argb.resize(size_t(image.width) * image.height);
    for (size_t i = 0; i < out->argb.size(); ++i) {
        const uint8_t* p = &bytes[i * 4];
        out->argb[i] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    return true;
}

}  // namespace kit
