/*
 * Tests the integer YUV to RGB conversion and the offscreen plain surfaces that can hold such
 * pixels. One table of known answers feeds both the conversion by itself and a YUY2 copy, so the
 * copy can be compared with a function whose results are pinned separately. The copy tests create
 * a surface, fill it under a lock, stretch it onto a render-target texture and read that level
 * back. The last test covers refused calls, the line a recording device logs, and locking.
 */
#include "platform/video/Yuv.h"

#include "tests/kit/RecordingDevice.h"
#include "tests/platform/video/VideoTestSupport.h"

#include <cstring>

using namespace platform;

namespace {

// In the table, luma 16 is black, 235 is white and chroma 128 is neutral; luma beyond either end
// must clamp, so 255 still gives 0xFFFFFFFF and 0 gives 0xFF000000.
struct YuvCase {
    const char* name;
    int32_t y, u, v;
    uint32_t argb;
};

// Worked by hand from the integer formula.
const YuvCase kYuv[] = {
    {"Black", 16, 128, 128, 0xFF000000},
    {"White", 235, 128, 128, 0xFFFFFFFF},
    {"Grey", 126, 128, 128, 0xFF808080},
    {"Red", 81, 90, 240, 0xFFFF0000},    // B = (7450 - 19608 + 128) >> 8 < 0: clamped
    {"Blue", 41, 240, 110, 0xFF0000FF},  // R = (7450 - 7362 + 128) >> 8 = 0
    {"AboveWhite", 255, 128, 128, 0xFFFFFFFF},
    {"BelowBlack", 0, 128, 128, 0xFF000000},
    {"Green", 145, 54, 34, 0xFF00FF01},  // G = 65522 >> 8 = 255, B = 386 >> 8 = 1
};

class YuvKnownAnswer : public testing::TestWithParam<YuvCase> {};

// A render-target texture of the device and its level.
struct Target {
    VideoTexture* texture = nullptr;
    VideoSurface* level = nullptr;
    Target(VideoDevice* device, uint32_t width, uint32_t height) {
        EXPECT_EQ(device->CreateTexture(width, height, 1, usage::RenderTarget, VideoFormat::A8R8G8B8, VideoPool::Default,
                                        &texture),
                  VideoResult::Ok);
        EXPECT_EQ(texture->GetSurfaceLevel(0, &level), VideoResult::Ok);
    }
    // The level is a reference of its own beside the texture's, so both are given back.
    ~Target() {
        level->Release();
        texture->Release();
    }
};

// The caller owns the returned surface and must release it.
VideoSurface* Offscreen(VideoDevice* device, uint32_t width, uint32_t height, VideoFormat format) {
    VideoSurface* surface = nullptr;
    EXPECT_EQ(device->CreateOffscreenPlainSurface(width, height, format, VideoPool::Default, &surface), VideoResult::Ok);
    return surface;
}

// Fills a locked surface row by row with words of fill(x, y), x counting words.
template <class Fill>
void FillWords(VideoSurface* surface, uint32_t rowWords, uint32_t height, int32_t expectedPitch, Fill fill) {
    // A failed ASSERT leaves just this helper: the test is marked as failed, but its body carries
    // on after the call.
    VideoLockedRect locked;
    ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), VideoResult::Ok);
    ASSERT_EQ(locked.pitch, expectedPitch);
    for (uint32_t y = 0; y < height; ++y) {
        // The pitch counts bytes, so the row offset is added before the cast to words; added
        // afterwards it would step four times too far.
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + size_t(y) * size_t(locked.pitch));
        for (uint32_t x = 0; x < rowWords; ++x) row[x] = fill(x, y);
    }
    ASSERT_EQ(surface->UnlockRect(), VideoResult::Ok);
}

}  // namespace

TEST_P(YuvKnownAnswer, IntegerConversion) {
    const YuvCase& c = GetParam();
    EXPECT_EQ(YuvToArgb(c.y, c.u, c.v), c.argb);
}

// The case name becomes part of the test name, so names in the table must be unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(Yuv, YuvKnownAnswer, testing::ValuesIn(kYuv),
                         [](const testing::TestParamInfo<YuvCase>& info) { return std::string(info.param.name); });

TEST(OffscreenSurface, Yuy2CopyConvertsEachPixelOfItsPair) {
    videotest::TestDevice t;
    VideoSurface* yuy2 = Offscreen(t.device, 8, 2, VideoFormat::Yuy2);
    // Word (x, y) holds pixels 2x and 2x + 1: Y0 and Y1 differ, U and V shared.
    auto at = [](uint32_t x, uint32_t y) -> const YuvCase& { return kYuv[(x + 3 * y) % 8]; };
    // YUY2 takes two bytes per pixel, so 8 pixels make 4 words and a pitch of 16. Word 0 of row 1
    // joins entries 3 and 4, Red and Blue: Y0 = 81, U = 90, Y1 = 41, V = 240. Blue's own chroma is
    // dropped.
    FillWords(yuy2, 4, 2, 16, [&](uint32_t word, uint32_t y) {
        const YuvCase& a = at(2 * word, y);
        const YuvCase& b = at(2 * word + 1, y);
        return uint32_t(a.y) | uint32_t(a.u) << 8 | uint32_t(b.y) << 16 | uint32_t(a.v) << 24;
    });
    Target target(t.device, 8, 2);
    ASSERT_EQ(t.device->StretchRect(yuy2, nullptr, target.level, nullptr, TextureFilter::None), VideoResult::Ok);
    const SurfaceImage image = videotest::Read(target.level);
    for (uint32_t y = 0; y < 2; ++y) {
        for (uint32_t x = 0; x < 8; ++x) {
            // Clearing the lowest bit finds the even pixel, whose chroma the pair shares: pixel 1
            // of row 1 is expected as YuvToArgb(41, 90, 240), not as Blue.
            const YuvCase& pair = at(x & ~1u, y);
            const YuvCase& own = at(x, y);
            EXPECT_EQ(image.colour[y * 8 + x], YuvToArgb(own.y, pair.u, pair.v)) << x << ", " << y;
        }
    }
    yuy2->Release();
}

TEST(OffscreenSurface, PlainCopiesFollowThePointRuleAndKeepOrFillAlpha) {
    videotest::TestDevice t;
    for (VideoFormat format : {VideoFormat::A8R8G8B8, VideoFormat::X8R8G8B8}) {
        SCOPED_TRACE(VideoFormatName(format));
        VideoSurface* source = Offscreen(t.device, 4, 4, format);
        // Each pixel's grey level is its index, 0 to 15, so a result tells which source pixel was
        // taken: destination (1, 0) takes source (3, 1), index 7, and reads 0x070707.
        FillWords(source, 4, 4, 16, [](uint32_t x, uint32_t y) { return 0x40000000u | (y * 4 + x) * 0x010101u; });
        Target target(t.device, 2, 2);
        // Halved: destination pixel (x, y) takes source (2x + 1, 2y + 1), the pixel under its centre.
        ASSERT_EQ(t.device->StretchRect(source, nullptr, target.level, nullptr, TextureFilter::Point), VideoResult::Ok);
        const SurfaceImage image = videotest::Read(target.level);
        // The source words hold alpha 0x40 in both formats; X8R8G8B8 has no alpha channel, so its
        // copy must come out opaque.
        const uint32_t alpha = format == VideoFormat::X8R8G8B8 ? 0xFF000000u : 0x40000000u;
        for (uint32_t y = 0; y < 2; ++y) {
            for (uint32_t x = 0; x < 2; ++x) {
                EXPECT_EQ(image.colour[y * 2 + x], alpha | ((2 * y + 1) * 4 + 2 * x + 1) * 0x010101u);
            }
        }
        source->Release();
    }
}

TEST(OffscreenSurface, RefusalsAndTheRecordedLine) {
    videotest::TestDevice t;
    videotest::LogCapture log;
    VideoSurface* surface = nullptr;
    EXPECT_EQ(t.device->CreateOffscreenPlainSurface(8, 8, VideoFormat::D24S8, VideoPool::Default, &surface),
              VideoResult::InvalidCall);
    EXPECT_EQ(t.device->CreateOffscreenPlainSurface(0, 8, VideoFormat::Yuy2, VideoPool::Default, &surface),
              VideoResult::InvalidCall);
    EXPECT_EQ(t.device->CreateOffscreenPlainSurface(8, 8, VideoFormat::Yuy2, VideoPool::Managed, &surface),
              VideoResult::InvalidCall);
    VideoTexture* texture = nullptr;
    EXPECT_EQ(t.device->CreateTexture(8, 8, 1, 0, VideoFormat::Yuy2, VideoPool::Default, &texture),
              VideoResult::InvalidCall) << "YUV textures stay refused";

    // The extra reference is for the recorder, which is released at the end while t still uses the
    // device.
    t.device->AddRef();
    auto* recorder = new kit::RecordingDevice(t.device);
    ASSERT_EQ(recorder->CreateOffscreenPlainSurface(6, 4, VideoFormat::Yuy2, VideoPool::Default, &surface),
              VideoResult::Ok);
    ASSERT_EQ(recorder->Lines().size(), 1u);
    // rfind with position 0 matches only at the start, which leaves the object number and the
    // result after it open.
    EXPECT_EQ(recorder->Lines()[0].rfind("CreateOffscreenPlainSurface(6, 4, YUY2, DEFAULT -> #", 0), 0u);
    VideoSurfaceDesc desc;
    ASSERT_EQ(surface->GetDesc(&desc), VideoResult::Ok);
    EXPECT_EQ(desc.format, VideoFormat::Yuy2);
    EXPECT_EQ(desc.usage, 0u);
    EXPECT_EQ(t.device->SetRenderTarget(0, surface), VideoResult::InvalidCall) << "no render target";
    // Source and destination have the same size, so the refusal below cannot come from scaling.
    Target target(t.device, 6, 4);
    EXPECT_EQ(t.device->StretchRect(target.level, nullptr, surface, nullptr, TextureFilter::None),
              VideoResult::InvalidCall)
        << "copies go onto render targets";
    VideoLockedRect locked;
    ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), VideoResult::Ok);
    // 6 pixels of two bytes each.
    EXPECT_EQ(locked.pitch, 12);
    EXPECT_EQ(surface->LockRect(&locked, nullptr, 0), VideoResult::InvalidCall) << "locked already";
    EXPECT_EQ(surface->UnlockRect(), VideoResult::Ok);
    EXPECT_EQ(t.BackBuffer()->LockRect(&locked, nullptr, 0), VideoResult::InvalidCall);
    surface->Release();
    recorder->Release();
}
