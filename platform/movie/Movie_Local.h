#pragma once
// The objects behind the movie factory: the file and its decoders, the sound
// stream, the reference clock, the renderless renderer and the graph. Only
// the movie layer's own sources include this.
#include "platform/movie/MovieFactory.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

class SoundBuffer;
class SoundDevice;

inline constexpr int64_t kMovieTimeUnitsPerSecond = 10000000;  // 100 ns
inline constexpr uint32_t kMovieSoundRate = 44100;
inline constexpr uint32_t kMovieSoundFrameBytes = 4;  // 16-bit stereo

// A decoded picture with its presentation span from the start of the movie.
struct MoviePicture {
    AVFrame* frame = nullptr;
    int64_t start = 0, end = 0;
};

// The file's demuxer and decoders; after Open, only the decode thread uses it.
class MovieSource {
public:
    MovieSource() = default;
    MovieSource(const MovieSource&) = delete;
    MovieSource& operator=(const MovieSource&) = delete;
    ~MovieSource();

    // False with one log line: no file, no decodable video stream, a picture
    // above maxSide (at most kMaxMovieSide), or a file that ends before the
    // length it states (a file that states none plays until its packets end).
    bool Open(const std::string& path, uint32_t maxSide = kMaxMovieSide);
    uint32_t Width() const { return width; }
    uint32_t Height() const { return height; }
    bool HasSound() const { return audio != nullptr; }
    // Reads one packet: the pictures it completes go to onPicture (which owns
    // them), its sound as 44100 Hz 16-bit stereo to onSound. False once the
    // file ended (a read error ends it too) and the decoders are drained; an
    // end with a read error, well before the stated length or without a
    // single picture logs one line.
    bool Step(const std::function<void(MoviePicture)>& onPicture,
              const std::function<void(const uint8_t*, size_t)>& onSound);

private:
    void DeliverPictures(const std::function<void(MoviePicture)>& onPicture);
    void DeliverSound(const std::function<void(const uint8_t*, size_t)>& onSound, bool flush);
    bool OpenInput();
    bool Reopen();
    // Reads packets from where the file stands until one starts at target (AV_TIME_BASE units) or later.
    bool PacketsReach(int64_t target);
    int64_t StartOfFile() const;  // AV_TIME_BASE units
    void CountPacketEnd(const AVPacket& read);
    void ReportEnd(int read);

    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* decoded = nullptr;
    std::vector<uint8_t> converted;
    int videoIndex = -1, audioIndex = -1;
    int64_t startTime = 0;      // the first picture's time, 100-ns units: the movie's zero
    int64_t frameDuration = 0;  // 100-ns units
    int64_t statedEnd = AV_NOPTS_VALUE;  // the file's start plus its stated length, AV_TIME_BASE units; none: not stated
    int64_t lastPacketEnd = 0;           // the latest end of a packet read, AV_TIME_BASE units
    uint64_t picturesDelivered = 0;
    size_t soundToDrop = 0;     // bytes of sound before the first picture (an encoder's priming)
    bool soundStarted = false;
    uint32_t width = 0, height = 0;
    bool ended = false;
    bool damageReported = false;
    std::string name;
};

// The movie's sound: converted samples queued by the decode thread and fed
// into a looping stream buffer by the presenter thread, which also counts
// what the buffer has played. Every call takes the object's own mutex.
class MovieSound {
public:
    MovieSound() = default;
    MovieSound(const MovieSound&) = delete;
    MovieSound& operator=(const MovieSound&) = delete;
    ~MovieSound();

    // A stopped stream buffer of one second on device; false (one log line): none.
    bool Open(SoundDevice* device);
    void Close();
    void Queue(const uint8_t* bytes, size_t count);
    size_t QueuedBytes();
    // No more samples come.
    void SourceEnded();
    // Counts the played bytes and writes queued samples (or a little silence) ahead of the play cursor.
    void Pump();
    void Play();
    void Pause();
    void SetVolume(int32_t hundredthsDb);
    // The played samples as time, in 100-ns units.
    int64_t PlayedTime();
    // True while a buffer plays the movie's sound and some of it is still to play.
    bool Following();
    // True when there is no sound, or all of it has played.
    bool Drained();

private:
    void CountPlayed();
    bool DrainedLocked() const;
    // Count bytes at stream position at, from the bytes given or zeros (null); false if the lock failed.
    bool Write(uint64_t at, const uint8_t* from, uint64_t count);

    std::mutex mutex;
    SoundBuffer* buffer = nullptr;
    std::vector<uint8_t> queue;
    size_t queueStart = 0;
    uint64_t playedBytes = 0;   // since the start, silence included
    uint64_t writtenBytes = 0;  // where the next samples go: past the last written, or the cursor after a starvation
    uint64_t silenceEnd = 0;    // how far silence was written past the samples
    uint64_t contentEnd = 0;    // where the last real sample written ends
    uint32_t lastCursor = 0;
    bool ended = false;
    bool playing = false;
    int32_t volume = 0;
};

// The graph's reference clock: the sound's played samples while it follows
// them, else steady time counted while the graph runs.
class MovieClock final : public MovieReferenceClock {
public:
    MovieResult QueryInterface(MovieInterface id, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    MovieResult GetTime(int64_t* outTime) override;

    int64_t Now();
    void Start();
    void Pause();
    void Follow(MovieSound* sound);  // null: no sound to follow

private:
    using Steady = std::chrono::steady_clock;
    ~MovieClock() = default;
    MovieReferenceCount refs;
    std::mutex mutex;
    MovieSound* sound = nullptr;
    bool running = false;
    Steady::time_point since;
    int64_t base = 0;
};

class MovieRendererObject final : public MovieRenderer, public MovieRendererConfig, public MovieSurfaceAllocatorNotify {
public:
    explicit MovieRendererObject(VideoFormat ownFormat) : ownFormat(ownFormat) {}
    MovieResult QueryInterface(MovieInterface id, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    MovieResult GetSyncSource(MovieReferenceClock** outClock) override;
    MovieResult SetRenderingMode(uint32_t mode) override;
    MovieResult SetNumberOfStreams(uint32_t count) override;
    MovieResult AdviseSurfaceAllocator(uintptr_t userId, MovieSurfaceAllocator* allocator) override;
    MovieResult SetVideoDevice(VideoDevice* device, uint64_t monitor) override;
    MovieResult AllocateSurfaceHelper(MovieAllocationInfo* info, uint32_t* inOutCount, VideoSurface** surfaces) override;

    // The graph's side.
    void JoinGraph(MovieClock* clock);
    // The allocator's surfaces end and it is let go.
    void LeaveGraph();
    // Asks the allocator for surfaces of the picture's size.
    MovieResult Connect(uint32_t width, uint32_t height);
    void StartPresenting();
    void StopPresenting();
    // The picture into the next surface, then presented.
    void PresentPicture(const MoviePicture& picture);
    uint32_t Mode() const { return mode; }
    uint32_t Streams() const { return streams; }

private:
    ~MovieRendererObject();
    // The allocator and presenter with a reference each, or false.
    bool TakeAllocator(MovieSurfaceAllocator** outAllocator, MovieImagePresenter** outPresenter, uintptr_t* outId);
    bool Convert(const MoviePicture& picture, VideoSurface* surface);
    // converted as a frame buffer of this size and format; false: out of memory.
    bool ConversionBuffer(int width, int height, AVPixelFormat target);

    MovieReferenceCount refs;
    const VideoFormat ownFormat;
    std::mutex mutex;
    uint32_t mode = 0, streams = 0;
    VideoDevice* device = nullptr;
    MovieSurfaceAllocator* allocator = nullptr;
    MovieImagePresenter* presenter = nullptr;
    uintptr_t userId = 0;
    MovieClock* clock = nullptr;
    uint32_t surfaceCount = 0, nextSurface = 0;
    bool presenting = false;
    SwsContext* scale = nullptr;  // presenter thread only
    AVFrame* converted = nullptr;  // the converter's output before the copy into a surface; presenter thread only
    bool mismatchReported = false;
};

class MovieGraphObject final : public MovieGraphBuilder,
                               public MovieMediaControl,
                               public MovieMediaEvent,
                               public MovieBasicAudio {
public:
    MovieGraphObject(std::function<SoundDevice*()> soundDevice, bool unpaced, uint32_t maxSide);
    MovieResult QueryInterface(MovieInterface id, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    MovieResult AddFilter(MovieRenderer* renderer, const char16_t* name) override;
    MovieResult RenderFile(const char16_t* path, const char16_t* playList) override;
    MovieResult Run() override;
    MovieResult Pause() override;
    MovieResult Stop() override;
    MovieResult GetState(uint32_t waitMs, int32_t* outState) override;
    MovieResult WaitForCompletion(uint32_t waitMs, int32_t* outEventCode) override;
    MovieResult SetVolume(int32_t hundredthsDb) override;
    MovieResult GetVolume(int32_t* outHundredthsDb) override;

private:
    ~MovieGraphObject();
    void StartThreads();
    void DecodeLoop();
    void PresentLoop();

    MovieReferenceCount refs;
    const std::function<SoundDevice*()> soundDevice;
    const bool unpaced;
    const uint32_t maxSide;  // the largest picture side RenderFile accepts
    MovieRendererObject* renderer = nullptr;
    MovieClock* clock = new MovieClock;
    std::unique_ptr<MovieSource> source;
    MovieSound sound;

    std::mutex mutex;  // guards the state below
    std::condition_variable changed;
    std::deque<MoviePicture> pictures;
    int32_t state = kMovieStateStopped;
    int32_t volume = 0;
    bool threadsStarted = false;
    bool presentingStarted = false;
    bool quit = false;
    bool sourceEnded = false;
    bool videoDone = false;  // every picture shown and its time over
    int64_t lastEnd = 0;  // the end of the last picture presented

    std::mutex presentMutex;  // held while a picture is being presented
    std::thread decoder, presenter;
};

}  // namespace platform
