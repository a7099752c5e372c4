/*
 * Converts 32-bit pixels to tightly packed RGB or RGBA rows and writes them to a PNG file through
 * libpng. WritePng owns the buffers and the file handle, and WriteRows owns only the libpng
 * structures, because a libpng error jumps out without running destructors.
 */
#include "platform/video/PngWriter.h"
#include "platform/video/VideoLog.h"
#include <png.h>
#include <csetjmp>
#include <cstdio>
#include <vector>

namespace platform {

namespace {

// Runs the libpng calls; libpng reports errors by longjmp, so nothing here owns
// objects with destructors between setjmp and the calls.
bool WriteRows(FILE* file, png_bytep* rows, uint32_t width, uint32_t height, bool withAlpha) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Returns 0 on the first pass. A libpng error in a later call lands here again with a nonzero
    // value; the structures are freed and the caller still closes the file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool WritePng(const std::string& path, const uint32_t* pixels, uint32_t width, uint32_t height, uint32_t pitch,
              bool withAlpha) {
    if (width == 0 || height == 0) {
        VideoLog("%s: empty image not written", path.c_str());
        return false;
    }
    const uint32_t channels = withAlpha ? 4 : 3;
    // The output has no row padding: a 10 x 2 RGB image takes 60 bytes, whatever the source pitch.
    std::vector<uint8_t> bytes(size_t(width) * height * channels);
    std::vector<png_bytep> rows(height);
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = bytes.data() + size_t(y) * width * channels;
        rows[y] = row;
        for (uint32_t x = 0; x < width; ++x) {
            // The pitch may exceed the width: with pitch 16, row 2 starts at pixel 32. Shifts pick
            // the channels by value, so host byte order does not matter.
            const uint32_t p = pixels[size_t(y) * pitch + x];
            row[x * channels + 0] = uint8_t(p >> 16);
            row[x * channels + 1] = uint8_t(p >> 8);
            row[x * channels + 2] = uint8_t(p);
            if (withAlpha) row[x * channels + 3] = uint8_t(p >> 24);
        }
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        VideoLog("%s: cannot open for writing", path.c_str());
        return false;
    }
    const bool written = WriteRows(file, rows.data(), width, height, withAlpha);
    // Closed even after a failed write. Closing flushes buffered data, so a full disk may show up
    // only here.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        VideoLog("%s: PNG not written", path.c_str());
        return false;
    }
    return true;
}

}  // namespace platform
