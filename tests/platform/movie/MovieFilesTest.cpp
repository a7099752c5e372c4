// Movies of awkward widths and containers: the converter's stores stay inside
// the surfaces, and files without a stated length, with inexact seeks, cut
// short or without a single picture play what they hold and log as they should.
// Containers the writer cannot make come from the ffmpeg command line.
#include "tests/platform/movie/MovieTestRig.h"

#include "tests/kit/ChildProgram.h"

#include <fstream>
#include <unistd.h>

using namespace platform;
using namespace movietest;

namespace {

// The ffmpeg program on the search path, or empty.
std::string FfmpegPath() {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin";
    for (size_t start = 0; start <= folders.size();) {
        const size_t end = std::min(folders.find(':', start), folders.size());
        const std::string candidate = folders.substr(start, end - start) + "/ffmpeg";
        if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

// Runs ffmpeg quietly with the arguments; false (and the test fails) when it is missing or fails.
bool Ffmpeg(std::vector<std::string> arguments) {
    const std::string program = FfmpegPath();
    if (program.empty()) {
        ADD_FAILURE() << "the ffmpeg program is missing: install the Debian package ffmpeg (scripts/install-deps.sh)";
        return false;
    }
    arguments.insert(arguments.begin(), {"-nostdin", "-v", "error", "-y"});
    kit::ChildProgram child(nullptr, program, {}, arguments);
    const std::string errors = child.ErrorOutput();
    const int status = child.WaitFor(60000);
    EXPECT_EQ(status, 0) << errors;
    return status == 0;
}

constexpr uint32_t kRed = 0xC02020, kGreen = 0x20C020;

// Two seconds at 25 pictures a second: one red second, then one green.
std::string TwoColourMovie(const kit::TempFolder& folder) {
    MovieTestSpec spec;
    spec.frames = 50;
    spec.framesPerSecond = 25;
    spec.sound = false;
    spec.colours = [](uint32_t frame, uint32_t* top, uint32_t* bottom) { *top = *bottom = frame < 25 ? kRed : kGreen; };
    return Movie(folder, "two.wmv", spec);
}

struct Played {
    size_t pictures = 0, red = 0, green = 0;
    uint32_t first = 0;  // the first picture's top-left pixel
};

// Plays the file unpaced to its end.
Played Play(const std::string& path) {
    MovieFactoryOptions options;
    options.unpaced = true;
    Rig rig(options);
    Played played;
    EXPECT_EQ(rig.graph->RenderFile(Wide(path).c_str(), nullptr), MovieResult::Ok);
    if (rig.control->Run() != MovieResult::Ok || !rig.Completes()) {
        ADD_FAILURE() << "did not play to its end";
        return played;
    }
    std::lock_guard<std::mutex> hold(rig.allocator.mutex);
    played.pictures = rig.allocator.topPixels.size();
    for (uint32_t pixel : rig.allocator.topPixels) {
        played.red += NearColour(pixel, kRed, 24) ? 1 : 0;
        played.green += NearColour(pixel, kGreen, 24) ? 1 : 0;
    }
    if (played.pictures > 0) played.first = rig.allocator.topPixels[0];
    return played;
}

std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

}  // namespace
// The converter stores whole vector blocks; at widths that are not a whole number of them nothing may land
// past a surface's pixels. The device's canaries after every lockable surface show any such write.
TEST(MovieFiles, PicturesOfAnyWidthConvertInsideTheirSurfaces) {
    kit::TempFolder folder;
    for (VideoFormat format : {VideoFormat::A8R8G8B8, VideoFormat::Yuy2}) {
        for (uint32_t width : {2u, 90u, 100u, 854u}) {
            const std::string name = std::string(VideoFormatName(format)) + "-" + std::to_string(width);
            SCOPED_TRACE(name);
            MovieTestSpec spec;
            spec.width = width;
            spec.height = 76;
            spec.frames = 6;
            spec.sound = false;
            const std::string path = Movie(folder, name + ".wmv", spec);
            MovieFactoryOptions options;
            options.rendererFormat = format;
            options.unpaced = true;
            std::shared_ptr<VideoTestSwitch> guards;
            {
                Rig rig(options);
                guards = rig.device.testSwitch;
                guards->GuardSurfaces(true);
                rig.allocator.textures = format == VideoFormat::A8R8G8B8;
                ASSERT_EQ(rig.graph->RenderFile(Wide(path).c_str(), nullptr), MovieResult::Ok);
                ASSERT_EQ(rig.control->Run(), MovieResult::Ok);
                ASSERT_TRUE(rig.Completes());
                ASSERT_EQ(rig.allocator.Presented(), spec.frames);
                for (uint32_t i = 0; i < spec.frames; ++i) {
                    uint32_t top = 0, bottom = 0;
                    MovieTestColours(i, &top, &bottom);
                    EXPECT_PRED3(NearColour, rig.allocator.topPixels[i], top, 16) << i;
                    EXPECT_PRED3(NearColour, rig.allocator.cornerPixels[i], bottom, 16) << i;
                }
                EXPECT_EQ(guards->BrokenGuards(), 0u) << "at unlock";
            }
            EXPECT_EQ(guards->BrokenGuards(), 0u) << "at release";
        }
    }
}

// Written as a stream (no length, no index): the whole movie plays, in ASF and in Matroska.
TEST(MovieFiles, WithoutAStatedLengthEveryPicturePlays) {
    kit::TempFolder folder;
    const std::string source = TwoColourMovie(folder);
    for (const char* container : {"asf", "matroska"}) {
        SCOPED_TRACE(container);
        const std::string path = folder / (std::string("streamed-") + container + ".wmv");
        ASSERT_TRUE(Ffmpeg({"-i", source, "-c", "copy", "-seekable", "0", "-f", container, path}));
        videotest::LogCapture log;
        const Played played = Play(path);
        EXPECT_EQ(played.pictures, 50u);
        EXPECT_EQ(played.red, 25u);
        EXPECT_EQ(played.green, 25u);
        EXPECT_EQ(log.Count(), 0u);
    }
}

// MPEG-TS seeks land near, not on, their time: the probe at open loses no picture. The single key frame
// H.264 copy decodes nothing when the first packets are skipped; without its key frame it shows nothing
// and says so.
TEST(MovieFiles, InexactSeeksLoseNoPictureAndAMovieWithoutOneSaysSo) {
    kit::TempFolder folder;
    const std::string source = TwoColourMovie(folder);
    const std::string gop12 = folder / "gop12.wmv", single = folder / "single-key.wmv", keyless = folder / "keyless.wmv";
    ASSERT_TRUE(Ffmpeg({"-i", source, "-c:v", "mpeg2video", "-g", "12", "-q:v", "2", "-f", "mpegts", gop12}));
    ASSERT_TRUE(Ffmpeg({"-i", source, "-c:v", "libx264", "-bf", "0", "-x264-params",
                        "keyint=1000:min-keyint=1000:scenecut=0", "-f", "mpegts", single}));
    ASSERT_TRUE(Ffmpeg({"-i", single, "-c", "copy", "-bsf:v", "filter_units=remove_types=5", "-f", "mpegts", keyless}));
    for (const std::string& path : {gop12, single}) {
        SCOPED_TRACE(path);
        videotest::LogCapture log;
        const Played played = Play(path);
        EXPECT_EQ(played.pictures, 50u);
        EXPECT_PRED3(NearColour, played.first, kRed, 24);
        EXPECT_EQ(played.red, 25u);
        EXPECT_EQ(played.green, 25u);
        EXPECT_EQ(log.Count(), 0u);
    }
    videotest::LogCapture log;
    EXPECT_EQ(Play(keyless).pictures, 0u);
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_TRUE(log.Has("ended without a picture"));
}

// Bits flipped past the header make the demuxer stop early: one line says so; the sound file says nothing.
TEST(MovieFiles, AFileThatEndsWellBeforeItsLengthSaysSoOnce) {
    kit::TempFolder folder;
    const std::string source = TwoColourMovie(folder);
    std::string bytes = Bytes(source);
    for (size_t bit = 0; bit < 40; ++bit) {
        const size_t at = bytes.size() / 3 + bit * 13;
        bytes[at] = char(bytes[at] ^ (1 << (bit % 8)));
    }
    ASSERT_TRUE(folder.WriteFile("flipped.wmv", bytes));
    {
        videotest::LogCapture log;
        const Played played = Play(folder / "flipped.wmv");
        EXPECT_LT(played.pictures, 40u);
        EXPECT_TRUE(log.Has("before its stated length"));
        size_t early = 0;
        for (const std::string& line : log.lines) early += line.find("before its stated length") != std::string::npos;
        EXPECT_EQ(early, 1u);
    }
    videotest::LogCapture log;
    EXPECT_EQ(Play(source).pictures, 50u);
    EXPECT_EQ(log.Count(), 0u);
}
