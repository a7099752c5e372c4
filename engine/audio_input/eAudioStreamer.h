#pragma once
// The music streamer: a worker thread that reads the current track (a
// RIFF/WAVE ".mus" file of 16-bit 44100 Hz PCM) in halves of two seconds
// into one of two looping stream buffers, while the sound device plays the
// other half. The sound system owns it from SoundStartup to SoundShutdown.
// The main thread calls SwitchToQueued, Poll, RequestFill, CloseTrack and
// FrameStep only while the worker is idle (busy flag clear, acquire/release);
// Queue and StopStreamBuffer may run at any time: the queued fields and the
// end flags are guarded by the streamer's lock. The worker touches the
// reader, the counters, the lock pointers and Filled only inside DoWork.
#include "cCore/cThread.h"
#include "engine/audio_input/eWaveReader.h"
#include "platform/os/RecursiveMutex.h"

#include <cstdint>
#include <string>

namespace platform {
class SoundBuffer;
class SoundDevice;
}  // namespace platform

inline constexpr uint32_t kStreamBufferBytes = 705600;
inline constexpr uint32_t kStreamHalfBytes = 352800;

class eAudioStreamer final : public cThread {
public:
    // Guarded by lock.
    std::string queuedPath;  // the next track, empty when none
    uint8_t queuedLooping = 0;
    uint32_t queuedStartByte = 0;
    // The worker's, and the main thread's while the worker is idle.
    eWaveReader reader;
    int32_t total = 0;     // the current track's data size
    int32_t consumed = 0;  // bytes of the data read since the last rewind
    int32_t fillCount = 0; // halves filled since the last switch
    uint32_t fillSize = kStreamHalfBytes;
    uint8_t filled = 0;    // a fill has finished
    uint8_t queued = 0;    // guarded by lock: a track waits to be switched to
    uint8_t end = 0;       // guarded by lock: the track ran out or its buffer was stopped
    uint8_t currentLooping = 0;
    uint32_t currentStartByte = 0;
    std::string currentPath;
    uint32_t currentBuffer = 1;  // so the first track goes to buffer 0
    platform::SoundBuffer* buffers[2] = {};
    uint32_t fillHalf = 0;       // the half the next fill writes
    void* lockPointers[2] = {};  // valid only during a fill
    uint32_t lastHalf = 0;       // the half filled most recently

    eAudioStreamer();
    // Ends the thread, closes the file and releases both buffers.
    ~eAudioStreamer() override;
    void DoWork() override;  // 1

    // Makes both stream buffers mono on device; true.
    bool Start(platform::SoundDevice* device);
    // The buffer that will play the track, or null when the file is not a
    // playable track (the queued fields are still overwritten).
    platform::SoundBuffer* Queue(const std::string& path, uint32_t startByte, bool looping);
    void SwitchToQueued();
    void Poll();
    void RequestFill(uint32_t size, uint32_t half);
    // Closes the current file and clears Filled.
    void CloseTrack();
    // The per-frame step, while the worker is idle: a track that ended has
    // its file closed; then the switch to a queued track and the poll.
    void FrameStep();
    bool IsStreamBuffer(const platform::SoundBuffer* buffer) const;
    // A stopped stream buffer is never released: the current one ends its
    // track, the other one empties the queue.
    void StopStreamBuffer(platform::SoundBuffer* buffer);

private:
    // Makes buffer index fit channels; false when no buffer could be made.
    bool EnsureStreamBuffer(uint32_t index, uint16_t channels);
    // The track's file, refused with a line unless it holds 16-bit 44100 Hz
    // PCM in one or two channels and some data.
    static bool OpenTrack(eWaveReader& track, const std::string& path);
    // Fills the rest of the half from the start of a looping track; the
    // bytes now in the half.
    uint32_t FillByRewinding(uint8_t* half, uint32_t have);

    platform::SoundDevice* device = nullptr;
    platform::RecursiveMutex lock;
    uint8_t stopped = 0;  // guarded by lock: end came from a stopped buffer, not the track
};

// The sound system's streamer; null while the sound system is down.
eAudioStreamer* GetAudioStreamer();
void SetAudioStreamer(eAudioStreamer* streamer);
