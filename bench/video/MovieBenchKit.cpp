/*
 * Supplies both sides of the movie benchmarks with one generated clip and the set-up each needs.
 * The clip's path is cached in a function-local static, so the codec baseline and the player runs
 * read the same file. The baseline goes straight through the FFmpeg libraries and checks its
 * result by frame count and one sampled pixel. Player runs instead bracket their loop with the
 * start and stop functions, which install and remove process-wide state.
 */
#include "bench/video/MovieBenchKit.h"

#include "cCore/cApplication.h"
#include "cCore/cCommandLine.h"
#include "engine/video/eMoviePlayer.h"
#include "engine/video/eTextureFilter.h"
#include "engine/video/eVideoDevice.h"
#include "engine/video/eVideoRegisterInit.h"
#include "platform/movie/MovieFactory.h"
#include "platform/movie/MovieTestWriter.h"
#include "platform/os/Sleep.h"
#include "platform/video/SoftwareDevice.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace moviebench {

const std::string& MovieRoot() {
    // The static initialiser runs once, so a failed write is remembered too: later calls get the
    // same empty string and do not retry.
    static const std::string root = [] {
        // The process id keeps benchmark processes running at the same time out of each other's
        // folder.
        std::string folder = (std::filesystem::temp_directory_path() / ("movie_bench_" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(folder + "/Movies");
        platform::MovieTestSpec spec;
        spec.width = kWidth;
        spec.height = kHeight;
        spec.frames = kFrames;
        spec.sound = false;
        if (!platform::WriteTestMovie(folder + "/Movies/bench.wmv", spec)) folder.clear();
        return folder;
    }();
    return root;
}

// The shifts cover the low 24 bits only, so alpha is ignored. A channel of 0x80 matches 0x8C (12
// apart) but not 0x8D.
bool NearColour(uint32_t pixel, uint32_t rgb) {
    for (int shift : {0, 8, 16}) {
        if (std::abs(int((pixel >> shift) & 0xFF) - int((rgb >> shift) & 0xFF)) > 12) return false;
    }
    return true;
}

uint32_t LastTop() {
    uint32_t top = 0, bottom = 0;
    platform::MovieTestColours(kFrames - 1, &top, &bottom);
    return top;
}

// Needs pixels sized to kWidth x kHeight beforehand. Each frame overwrites the one before, so the
// buffer ends with the last, sampled at row 10, column 320, which is index 6720.
bool DecodeAlone(std::vector<uint32_t>& pixels, uint32_t* outFrames, uint32_t* outTop) {
    const std::string path = MovieRoot() + "/Movies/bench.wmv";
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return false;
    bool ok = avformat_find_stream_info(format, nullptr) >= 0;
    // A failure here passes down the chain: index -1 gives a null codec, then a null decoder, then
    // ok false, so the loops are skipped and the shared cleanup still runs.
    const int index = ok ? av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0) : -1;
    const AVCodec* codec = index >= 0 ? avcodec_find_decoder(format->streams[index]->codecpar->codec_id) : nullptr;
    AVCodecContext* decoder = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
    ok = decoder != nullptr && avcodec_parameters_to_context(decoder, format->streams[index]->codecpar) >= 0 &&
         avcodec_open2(decoder, codec, nullptr) >= 0;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* scale = nullptr;
    uint32_t frames = 0;
    auto drain = [&] {
        while (avcodec_receive_frame(decoder, frame) >= 0) {
            // The context is reused while size and format stay the same. Source and target sizes
            // are equal, so only the pixel format changes.
            scale = sws_getCachedContext(scale, frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                         frame->height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
            uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(pixels.data())};
            const int pitches[1] = {int(kWidth * 4)};
            sws_scale(scale, frame->data, frame->linesize, 0, frame->height, planes, pitches);
            ++frames;
        }
    };
    while (ok && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(decoder, packet) >= 0) drain();
        av_packet_unref(packet);
    }
    // A null packet puts the decoder in draining mode; without it, frames it still holds back
    // would be missing from the count.
    if (ok && avcodec_send_packet(decoder, nullptr) >= 0) drain();
    sws_freeContext(scale);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    *outFrames = frames;
    *outTop = pixels[size_t(kWidth) * 10 + kWidth / 2];
    return ok;
}

void CodecsAlone(benchmark::State& state) {
    if (MovieRoot().empty()) {
        state.SkipWithError("no movie written");
        return;
    }
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
    uint32_t frames = 0, top = 0;
    for (auto _ : state) {
        if (!DecodeAlone(pixels, &frames, &top)) {
            state.SkipWithError("the movie did not decode");
            return;
        }
    }
    if (frames != kFrames || !NearColour(top, LastTop())) state.SkipWithError("wrong frames");
    // For example, 1.5 s per iteration gives 0.3 / 1.5 = 0.2, inverted to 5 ms per frame.
    state.counters["ms_per_frame"] = benchmark::Counter(double(kFrames) / 1e3, kPerFrame);
}

std::unique_ptr<platform::MovieFactory> StartMovieDevice(benchmark::State& state) {
    if (MovieRoot().empty() || !SetDataFolder(MovieRoot().c_str())) {
        state.SkipWithError("no movie written");
        return nullptr;
    }
    SetCommandLine("");
    VideoRegisterResourceHolders();
    RegisterScreenPrograms();
    if (!VideoSetWindowed(nullptr, int32_t(kWidth), int32_t(kHeight))) {
        state.SkipWithError("no device");
        return nullptr;
    }
    // Reads the benchmark's first argument, so callers must be registered with Arg.
    static_cast<platform::SoftwareDevice*>(GetVideoDeviceState().device)->SetWorkerCount(int(state.range(0)));
    platform::MovieFactoryOptions options;
    options.unpaced = true;
    std::unique_ptr<platform::MovieFactory> factory = platform::CreateMovieFactory(options);
    // Only a raw pointer is installed; the caller must keep the returned factory alive until
    // StopMovieDevice has cleared it.
    SetMovieFactory(factory.get());
    platform::SetSleepFunction([](uint32_t) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    return factory;
}

void StopMovieDevice() {
    platform::SetSleepFunction(nullptr);
    SetMovieFrameCallback(nullptr, nullptr);
    SetMovieFactory(nullptr);
    VideoReleaseDevice();
    UnregisterScreenPrograms();
    (void)SetDataFolder("");
}

}  // namespace moviebench
