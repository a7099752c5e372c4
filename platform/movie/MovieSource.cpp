#include "platform/movie/Movie_Local.h"

#include "platform/video/VideoLog.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

constexpr AVRational kTimeUnits{1, int(kMovieTimeUnitsPerSecond)};
constexpr size_t kPictureLimit = 64;  // pictures one packet may complete before the rest wait
constexpr int64_t kEndMargin = AV_TIME_BASE / 2;  // how far before its stated end a file may stop

AVCodecContext* OpenDecoder(const AVStream* stream) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr) return nullptr;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (context == nullptr) return nullptr;
    if (avcodec_parameters_to_context(context, stream->codecpar) < 0 || avcodec_open2(context, codec, nullptr) < 0) {
        avcodec_free_context(&context);
        return nullptr;
    }
    context->pkt_timebase = stream->time_base;
    return context;
}

uint64_t ReadLittle(const uint8_t* at, int bytes) {
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | at[i];
    return value;
}

// The file size an ASF header states (in its file properties object, for a
// file not written as a stream), or 0: another container, none stated, or a
// header damaged. The library drops the stated length of a file much shorter
// than it says, so a cut file shows no length of its own to check.
uint64_t StatedAsfFileSize(const std::string& path) {
    static const uint8_t kHeaderId[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                          0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
    static const uint8_t kFilePropertiesId[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                                  0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
    constexpr size_t kObjectHead = 24, kFileSizeAt = 40, kFlagsAt = 88, kPropertiesSize = 104;
    std::vector<uint8_t> head(64 * 1024);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return 0;
    head.resize(std::fread(head.data(), 1, head.size(), file));
    std::fclose(file);
    if (head.size() < 30 || std::memcmp(head.data(), kHeaderId, 16) != 0) return 0;
    const size_t end = size_t(std::min<uint64_t>(ReadLittle(&head[16], 8), head.size()));
    for (size_t at = 30; at + kObjectHead <= end;) {
        const uint64_t size = ReadLittle(&head[at + 16], 8);
        if (size < kObjectHead || size > end - at) return 0;
        if (std::memcmp(&head[at], kFilePropertiesId, 16) == 0) {
            if (size < kPropertiesSize || (ReadLittle(&head[at + kFlagsAt], 4) & 1) != 0) return 0;  // streamed
            return ReadLittle(&head[at + kFileSizeAt], 8);
        }
        at += size_t(size);
    }
    return 0;
}

}  // namespace

MovieSource::~MovieSource() {
    av_frame_free(&decoded);
    av_packet_free(&packet);
    swr_free(&resampler);
    avcodec_free_context(&audio);
    avcodec_free_context(&video);
    avformat_close_input(&format);
}

bool MovieSource::OpenInput() {
    if (avformat_open_input(&format, name.c_str(), nullptr, nullptr) < 0) {
        format = nullptr;
        VideoLog("movie \"%s\": the file cannot be opened", name.c_str());
        return false;
    }
    if (avformat_find_stream_info(format, nullptr) < 0) {
        VideoLog("movie \"%s\": its streams cannot be read", name.c_str());
        return false;
    }
    return true;
}

bool MovieSource::Open(const std::string& path, uint32_t maxSide) {
    name = path;
    if (!OpenInput()) return false;
    // Only a stated size or length tells a cut file; without either the file plays until its packets end.
    // A header's size is the surer test: reading near the stated end also stops at damage before it.
    const uint64_t statedSize = StatedAsfFileSize(name);
    const bool hasLength = format->duration != AV_NOPTS_VALUE && format->duration > 0;
    if (statedSize != 0 && format->pb != nullptr && avio_size(format->pb) < int64_t(statedSize)) {
        VideoLog("movie \"%s\": the file ends before its stated length", name.c_str());
        return false;
    }
    if (statedSize == 0 && hasLength) {
        const int64_t target = StartOfFile() + format->duration - std::min(format->duration, kEndMargin);
        // Read from near the end where the container seeks there, else from the start: a failed seek is no cut.
        if (av_seek_frame(format, -1, target, AVSEEK_FLAG_BACKWARD) < 0 && !Reopen()) return false;
        if (!PacketsReach(target)) {
            VideoLog("movie \"%s\": the file ends before its stated length", name.c_str());
            return false;
        }
        // Seeking back need not be exact (it may land past the first key frame): the file is opened afresh.
        if (!Reopen()) return false;
    }
    if (hasLength) statedEnd = StartOfFile() + format->duration;
    lastPacketEnd = StartOfFile();
    videoIndex = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (videoIndex >= 0) video = OpenDecoder(format->streams[videoIndex]);
    if (video == nullptr) {
        VideoLog("movie \"%s\": no decodable video stream", name.c_str());
        return false;
    }
    if (video->width < 1 || video->height < 1 || uint32_t(video->width) > maxSide || uint32_t(video->height) > maxSide) {
        VideoLog("movie \"%s\": picture %d x %d outside 1..%u", name.c_str(), video->width, video->height, maxSide);
        return false;
    }
    width = uint32_t(video->width);
    height = uint32_t(video->height);
    const AVStream* stream = format->streams[videoIndex];
    const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    frameDuration = rate.num > 0 ? av_rescale_q(1, av_inv_q(rate), kTimeUnits) : kMovieTimeUnitsPerSecond / 30;
    if (stream->start_time != AV_NOPTS_VALUE) {
        startTime = av_rescale_q(stream->start_time, stream->time_base, kTimeUnits);
    } else if (format->start_time != AV_NOPTS_VALUE) {
        startTime = av_rescale_q(format->start_time, AV_TIME_BASE_Q, kTimeUnits);
    }

    audioIndex = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (audioIndex >= 0) audio = OpenDecoder(format->streams[audioIndex]);
    if (audio != nullptr) {
        AVChannelLayout stereo;
        av_channel_layout_default(&stereo, 2);
        if (swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_S16, int(kMovieSoundRate), &audio->ch_layout,
                                audio->sample_fmt, audio->sample_rate, 0, nullptr) < 0 ||
            swr_init(resampler) < 0) {
            VideoLog("movie \"%s\": its sound cannot be converted, played without it", name.c_str());
            swr_free(&resampler);
            avcodec_free_context(&audio);
        }
        av_channel_layout_uninit(&stereo);
    }
    packet = av_packet_alloc();
    decoded = av_frame_alloc();
    return packet != nullptr && decoded != nullptr;
}

int64_t MovieSource::StartOfFile() const {
    return format->start_time != AV_NOPTS_VALUE ? format->start_time : 0;
}

bool MovieSource::Reopen() {
    avformat_close_input(&format);
    return OpenInput();
}

// A cut file keeps its header: the packets near its stated end must be there.
bool MovieSource::PacketsReach(int64_t target) {
    AVPacket* probe = av_packet_alloc();
    bool reached = false;
    while (probe != nullptr && !reached && av_read_frame(format, probe) >= 0) {
        const AVStream* stream = format->streams[probe->stream_index];
        if (probe->pts != AV_NOPTS_VALUE) reached = av_rescale_q(probe->pts, stream->time_base, AV_TIME_BASE_Q) >= target;
        av_packet_unref(probe);
    }
    av_packet_free(&probe);
    return reached;
}

// Where a packet's span ends, in AV_TIME_BASE units, or the earlier value when it has no time.
void MovieSource::CountPacketEnd(const AVPacket& read) {
    const int64_t stamp = read.pts != AV_NOPTS_VALUE ? read.pts : read.dts;
    if (stamp == AV_NOPTS_VALUE) return;
    const int64_t end = stamp + std::max<int64_t>(0, read.duration);
    lastPacketEnd = std::max(lastPacketEnd, av_rescale_q(end, format->streams[read.stream_index]->time_base, AV_TIME_BASE_Q));
}

// One line for an end that is not the file's whole and sound one.
void MovieSource::ReportEnd(int read) {
    if (read != AVERROR_EOF) {
        VideoLog("movie \"%s\": read error, the movie ends here", name.c_str());
    } else if (statedEnd != AV_NOPTS_VALUE && lastPacketEnd < statedEnd - kEndMargin) {
        VideoLog("movie \"%s\": the file ends %.2f s before its stated length", name.c_str(),
                 double(statedEnd - lastPacketEnd) / AV_TIME_BASE);
    } else if (picturesDelivered == 0) {
        VideoLog("movie \"%s\": the file ended without a picture", name.c_str());
    }
}

bool MovieSource::Step(const std::function<void(MoviePicture)>& onPicture,
                       const std::function<void(const uint8_t*, size_t)>& onSound) {
    if (ended) return false;
    const int read = av_read_frame(format, packet);
    if (read < 0) {
        avcodec_send_packet(video, nullptr);
        DeliverPictures(onPicture);
        ReportEnd(read);
        if (audio != nullptr) {
            avcodec_send_packet(audio, nullptr);
            DeliverSound(onSound, true);
        }
        ended = true;
        return false;
    }
    CountPacketEnd(*packet);
    AVCodecContext* decoder = packet->stream_index == videoIndex   ? video
                              : packet->stream_index == audioIndex ? audio
                                                                   : nullptr;
    if (decoder != nullptr && avcodec_send_packet(decoder, packet) < 0 && !damageReported) {
        VideoLog("movie \"%s\": damaged packets skipped", name.c_str());
        damageReported = true;
    }
    av_packet_unref(packet);
    if (decoder == video) DeliverPictures(onPicture);
    if (decoder == audio && audio != nullptr) DeliverSound(onSound, false);
    return true;
}

void MovieSource::DeliverPictures(const std::function<void(MoviePicture)>& onPicture) {
    for (size_t n = 0; n < kPictureLimit; ++n) {
        const int got = avcodec_receive_frame(video, decoded);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
        if (got < 0) continue;  // a damaged picture: the next one may decode
        MoviePicture picture;
        const int64_t stamp = decoded->best_effort_timestamp;
        const AVRational base = format->streams[videoIndex]->time_base;
        picture.start = stamp != AV_NOPTS_VALUE ? av_rescale_q(stamp, base, kTimeUnits) - startTime : 0;
        if (picture.start < 0) picture.start = 0;
        picture.end = picture.start + frameDuration;
        picture.frame = av_frame_clone(decoded);
        av_frame_unref(decoded);
        if (picture.frame == nullptr) continue;
        ++picturesDelivered;
        onPicture(picture);
    }
}

void MovieSource::DeliverSound(const std::function<void(const uint8_t*, size_t)>& onSound, bool flush) {
    // In samples: a decoded frame's, then (when flushing) what the converter still holds.
    auto convert = [&](const uint8_t** in, int inSamples) {
        const int room = swr_get_out_samples(resampler, inSamples);
        if (room <= 0) return 0;
        converted.resize(size_t(room) * kMovieSoundFrameBytes);
        uint8_t* out[1] = {converted.data()};
        const int made = swr_convert(resampler, out, room, in, inSamples);
        const size_t bytes = made > 0 ? size_t(made) * kMovieSoundFrameBytes : 0;
        const size_t dropped = std::min(bytes, soundToDrop);
        soundToDrop -= dropped;
        if (bytes > dropped) onSound(converted.data() + dropped, bytes - dropped);
        return made;
    };
    for (;;) {
        const int got = avcodec_receive_frame(audio, decoded);
        if (got >= 0) {
            if (!soundStarted && decoded->best_effort_timestamp != AV_NOPTS_VALUE) {
                // Sound before the first picture primes the encoder: it is not played.
                const AVRational base = format->streams[audioIndex]->time_base;
                const int64_t ahead = startTime - av_rescale_q(decoded->best_effort_timestamp, base, kTimeUnits);
                if (ahead > 0) soundToDrop = size_t(ahead * kMovieSoundRate / kMovieTimeUnitsPerSecond) * kMovieSoundFrameBytes;
            }
            soundStarted = true;
            convert(const_cast<const uint8_t**>(decoded->extended_data), decoded->nb_samples);
            av_frame_unref(decoded);
            continue;
        }
        if (flush && (got == AVERROR(EAGAIN) || got == AVERROR_EOF)) {
            while (convert(nullptr, 0) > 0) {
            }
        }
        return;  // wants more data, or a damaged frame: the next packet goes on
    }
}

}  // namespace platform
