/*
 * Encodes generated two-colour pictures, and a sine tone if asked, into an ASF file with the WMV2
 * and WMAV2 encoders. WriteTestMovie opens the encoders first, since the header describes their
 * streams, then writes the header, the pictures with the sound that belongs beside them, the
 * delayed packets and the trailer. Encode carries both kinds of frame to the container through one
 * shared packet. Resources owns the library objects, so an early return at a failed step releases
 * what exists by then.
 */
#include "platform/movie/MovieTestWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace platform {

namespace {

constexpr uint32_t kSampleRate = 44100;

// The free functions accept null, so this works however far the setup got. The file is closed
// before the container context, because that context holds the handle and does not close it when
// freed. The streams belong to the container and go with it.
struct Resources {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* samples = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scale = nullptr;
    ~Resources() {
        sws_freeContext(scale);
        av_packet_free(&packet);
        av_frame_free(&samples);
        av_frame_free(&picture);
        avcodec_free_context(&audio);
        avcodec_free_context(&video);
        if (format != nullptr) {
            if (format->pb != nullptr) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }
};

// Returns false so that a caller can set the reason and leave in one statement; a null error drops
// the text.
bool Fail(std::string* error, const std::string& text) {
    if (error != nullptr) *error = text;
    return false;
}

// Sends frame (null: flush) and writes every packet the encoder gives.
bool Encode(Resources& r, AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
    if (avcodec_send_frame(codec, frame) < 0) return false;
    // One frame may yield no packet or several, so the encoder is emptied before the next frame is
    // sent. EAGAIN means it wants more input, EOF that a flush is complete.
    for (;;) {
        const int got = avcodec_receive_packet(codec, r.packet);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
        if (got < 0) return false;
        // The encoder counts in its own time base and the container may have chosen another:
        // picture 15 at 30 per second becomes 500 in a stream that counts milliseconds.
        av_packet_rescale_ts(r.packet, codec->time_base, stream->time_base);
        r.packet->stream_index = stream->index;
        // The call takes over the packet's data and leaves the packet blank, ready for the next
        // receive.
        if (av_interleaved_write_frame(r.format, r.packet) < 0) return false;
    }
}

// The caller owns the returned context, while the stream stays with the container. On failure the
// result is null and outStream is left untouched.
AVCodecContext* OpenEncoder(AVFormatContext* format, AVCodecID id, AVStream** outStream,
                            const std::function<void(AVCodecContext*)>& setUp) {
    const AVCodec* codec = avcodec_find_encoder(id);
    if (codec == nullptr) return nullptr;
    AVStream* stream = avformat_new_stream(format, nullptr);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (stream == nullptr || context == nullptr) {
        avcodec_free_context(&context);
        return nullptr;
    }
    // Settings must be in place before the encoder is opened, as must the global header flag
    // below, which a container asks for when it stores codec headers in its own header.
    setUp(context);
    if ((format->oformat->flags & AVFMT_GLOBALHEADER) != 0) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(context, codec, nullptr) < 0 || avcodec_parameters_from_context(stream->codecpar, context) < 0) {
        avcodec_free_context(&context);
        return nullptr;
    }
    // Only a wish: writing the header may replace it, so Encode reads the stream's value for every
    // packet.
    stream->time_base = context->time_base;
    *outStream = stream;
    return context;
}

}  // namespace

void MovieTestColours(uint32_t frame, uint32_t* top, uint32_t* bottom) {
    // Channels far apart from frame to frame, well inside the studio range.
    const uint32_t r = 32 + (frame * 53) % 192, g = 32 + (frame * 97 + 80) % 192, b = 32 + (frame * 29 + 40) % 192;
    *top = r << 16 | g << 8 | b;
    *bottom = (224 - r + 32) << 16 | (224 - g + 32) << 8 | (224 - b + 32);
}

bool WriteTestMovie(const std::string& path, const MovieTestSpec& spec, std::string* error) {
    if (spec.width == 0 || spec.height == 0 || spec.frames == 0 || spec.framesPerSecond == 0) {
        return Fail(error, "empty movie");
    }
    Resources r;
    if (avformat_alloc_output_context2(&r.format, nullptr, "asf", path.c_str()) < 0 || r.format == nullptr) {
        return Fail(error, "no container");
    }
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    r.video = OpenEncoder(r.format, AV_CODEC_ID_WMV2, &videoStream, [&](AVCodecContext* c) {
        c->width = int(spec.width);
        c->height = int(spec.height);
        // One tick is one picture, so the frame number serves as the timestamp.
        c->time_base = {1, int(spec.framesPerSecond)};
        c->framerate = {int(spec.framesPerSecond), 1};
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->gop_size = 12;
        // A fixed quantiser of 2 takes the place of a bit rate; global_quality is given in lambda
        // units.
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = FF_QP2LAMBDA * 2;
    });
    if (r.video == nullptr) return Fail(error, "no video encoder");
    if (spec.sound) {
        r.audio = OpenEncoder(r.format, AV_CODEC_ID_WMAV2, &audioStream, [](AVCodecContext* c) {
            c->sample_fmt = AV_SAMPLE_FMT_FLTP;
            c->sample_rate = int(kSampleRate);
            av_channel_layout_default(&c->ch_layout, 2);
            c->bit_rate = 128000;
            // One tick is one sample, so the running sample count serves as the timestamp.
            c->time_base = {1, int(kSampleRate)};
        });
        if (r.audio == nullptr) return Fail(error, "no audio encoder");
    }
    if (avio_open(&r.format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return Fail(error, "cannot open " + path);
    if (avformat_write_header(r.format, nullptr) < 0) return Fail(error, "header not written");

    r.packet = av_packet_alloc();
    r.picture = av_frame_alloc();
    if (r.packet == nullptr || r.picture == nullptr) return Fail(error, "out of memory");
    // Format and size must be set before the buffer is requested, since they determine its layout.
    r.picture->format = AV_PIX_FMT_YUV420P;
    r.picture->width = int(spec.width);
    r.picture->height = int(spec.height);
    if (av_frame_get_buffer(r.picture, 0) < 0) return Fail(error, "out of memory");
    r.scale = sws_getContext(int(spec.width), int(spec.height), AV_PIX_FMT_BGRA, int(spec.width), int(spec.height),
                             AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
    if (r.scale == nullptr) return Fail(error, "no conversion");
    // The converter reads whole vector blocks, past the end of the last row.
    std::vector<uint32_t> bgra(size_t(spec.width) * spec.height + 64);

    int64_t samplesWritten = 0;
    const int64_t totalSamples = int64_t(spec.frames) * kSampleRate / spec.framesPerSecond;
    if (r.audio != nullptr) {
        r.samples = av_frame_alloc();
        if (r.samples == nullptr) return Fail(error, "out of memory");
        r.samples->format = r.audio->sample_fmt;
        // The opened encoder dictates how many samples a frame carries.
        r.samples->nb_samples = r.audio->frame_size;
        r.samples->sample_rate = r.audio->sample_rate;
        if (av_channel_layout_copy(&r.samples->ch_layout, &r.audio->ch_layout) < 0 ||
            av_frame_get_buffer(r.samples, 0) < 0) {
            return Fail(error, "out of memory");
        }
    }
    // Audio up to the given sample, in encoder frames.
    auto writeAudioUpTo = [&](int64_t until) {
        // Only whole frames are written, so the tone may run past the total: with 2048 samples a
        // frame, 44100 become 45056. Without an audio encoder this does nothing and succeeds.
        while (r.audio != nullptr && samplesWritten < until && samplesWritten < totalSamples) {
            // The encoder may still hold a reference to the previous contents, which must not be
            // overwritten.
            if (av_frame_make_writable(r.samples) < 0) return false;
            for (int c = 0; c < 2; ++c) {
                auto* out = reinterpret_cast<float*>(r.samples->data[c]);
                for (int i = 0; i < r.samples->nb_samples; ++i) {
                    // Time runs on from the samples already written, so the sine has no jump
                    // between frames.
                    const double t = double(samplesWritten + i) / kSampleRate;
                    out[i] = float(0.25 * std::sin(2.0 * M_PI * 440.0 * t));
                }
            }
            r.samples->pts = samplesWritten;
            samplesWritten += r.samples->nb_samples;
            if (!Encode(r, r.audio, audioStream, r.samples)) return false;
        }
        return true;
    };

    for (uint32_t n = 0; n < spec.frames; ++n) {
        uint32_t top = 0, bottom = 0;
        (spec.colours ? spec.colours : MovieTestColours)(n, &top, &bottom);
        for (uint32_t y = 0; y < spec.height; ++y) {
            // An odd height gives the extra row to the bottom half: 5 rows split into 2 and 3.
            const uint32_t colour = 0xFF000000u | (y < spec.height / 2 ? top : bottom);
            std::fill(bgra.begin() + ptrdiff_t(y) * spec.width, bgra.begin() + ptrdiff_t(y + 1) * spec.width, colour);
        }
        if (av_frame_make_writable(r.picture) < 0) return Fail(error, "frame not writable");
        const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(bgra.data())};
        const int pitch[1] = {int(spec.width * 4)};
        sws_scale(r.scale, source, pitch, 0, int(spec.height), r.picture->data, r.picture->linesize);
        r.picture->pts = n;
        if (!Encode(r, r.video, videoStream, r.picture)) return Fail(error, "video not encoded");
        // Sound keeps pace with the pictures, so the container need not hold back long runs of one
        // stream. At 30 pictures per second the first asks for 1470 samples, the second for 2940.
        if (!writeAudioUpTo(int64_t(n + 1) * kSampleRate / spec.framesPerSecond)) return Fail(error, "sound not encoded");
    }
    // A null frame makes an encoder release its delayed packets; this has to happen before the
    // trailer, and the encoder takes no further frames afterwards.
    if (!writeAudioUpTo(totalSamples) || !Encode(r, r.video, videoStream, nullptr) ||
        (r.audio != nullptr && !Encode(r, r.audio, audioStream, nullptr))) {
        return Fail(error, "not flushed");
    }
    if (av_write_trailer(r.format) < 0) return Fail(error, "trailer not written");
    return true;
}

}  // namespace platform
