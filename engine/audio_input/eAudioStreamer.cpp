/*
 * Streams one music track at a time from a wave file into a looping sound buffer, with a second
 * buffer kept ready for the next track. Queue checks a file, prepares the buffer not in use and
 * raises a flag. FrameStep, called by the main thread, acts on an ended track, switches to the
 * queued one and polls playback. The poll watches which half is playing and starts the worker,
 * whose DoWork refills the other half from the file. The filled flag and fill counter carry the
 * worker's result back to the poll, while the lock guards the queued fields and end flags.
 */
#include "engine/audio_input/eAudioStreamer.h"

#include "engine/audio_input/eSoundLog.h"
#include "platform/audio/SoundDevice.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kStreamRate = 44100;
constexpr uint16_t kStreamBits = 16;
constexpr uint32_t kStreamBufferFlags = platform::soundbuffer::DeferLocation | platform::soundbuffer::ControlPan |
                                        platform::soundbuffer::ControlVolume;

eAudioStreamer* streamer = nullptr;

}  // namespace

eAudioStreamer* GetAudioStreamer() {
    return streamer;
}

void SetAudioStreamer(eAudioStreamer* newStreamer) {
    streamer = newStreamer;
}

eAudioStreamer::eAudioStreamer() : cThread(1, 0, 0, 0) {}

eAudioStreamer::~eAudioStreamer() {
    Stop();  // DoWork uses this object's fields: the thread ends first
    CloseWaveFile(reader);
    for (platform::SoundBuffer*& buffer : buffers) {
        if (buffer != nullptr) buffer->Release();
        buffer = nullptr;
    }
}

// A buffer that cannot be made does not fail the start: Queue runs the same check on the buffer it
// is about to hand out.
bool eAudioStreamer::Start(platform::SoundDevice* soundDevice) {
    device = soundDevice;
    buffers[0] = buffers[1] = nullptr;
    EnsureStreamBuffer(0, 1);
    EnsureStreamBuffer(1, 1);
    return true;
}

bool eAudioStreamer::EnsureStreamBuffer(uint32_t index, uint16_t channels) {
    platform::SoundBuffer*& buffer = buffers[index];
    platform::SoundFormat format;
    // Rate and sample width are the same for all stream buffers, so the channel count alone
    // decides whether an existing one can be reused.
    if (buffer != nullptr && platform::Succeeded(buffer->GetFormat(&format)) && format.channels == channels) {
        return true;
    }
    if (buffer != nullptr) buffer->Release();
    buffer = nullptr;
    if (device == nullptr) return false;
    platform::SoundBufferDesc desc;
    desc.flags = kStreamBufferFlags;
    // The byte size does not depend on the channels, so a half of 352800 bytes lasts 2 seconds in
    // stereo (176400 bytes a second) and 4 in mono.
    desc.bytes = kStreamBufferBytes;
    desc.format = platform::PcmFormat(channels, kStreamRate, kStreamBits);
    return platform::Succeeded(device->CreateSoundBuffer(desc, &buffer));
}

bool eAudioStreamer::OpenTrack(eWaveReader& track, const std::string& path) {
    if (!OpenWaveFile(track, path)) {
        if (!path.empty()) SoundLog("music %s: no RIFF/WAVE file with PCM samples there", path.c_str());
        return false;
    }
    const platform::SoundFormat& format = track.format;
    const bool playable = format.bitsPerSample == kStreamBits && format.samplesPerSecond == kStreamRate &&
                          (format.channels == 1 || format.channels == 2) &&
                          format.blockAlign == format.channels * kStreamBits / 8;
    if (!playable || track.dataSize == 0) {
        SoundLog("music %s: %u Hz, %u bits, %u channels, %u data bytes refused: tracks hold 16-bit 44100 Hz PCM",
                 path.c_str(), format.samplesPerSecond, format.bitsPerSample, format.channels, track.dataSize);
        return false;
    }
    return true;
}

platform::SoundBuffer* eAudioStreamer::Queue(const std::string& path, uint32_t startByte, bool looping) {
    {
        platform::ScopedLock hold(lock);
        queuedPath = path;
        queuedStartByte = startByte;
        queuedLooping = looping ? 1 : 0;
    }
    // This reader only validates the file and learns its channel count; DoWork opens the track
    // again for itself. The lock is not held during the file access.
    eWaveReader track;
    const bool opened = OpenTrack(track, path);
    const uint16_t channels = track.format.channels;
    CloseWaveFile(track);
    if (!opened) return nullptr;
    // The worker only ever touches the current buffer.
    const uint32_t other = currentBuffer == 0 ? 1 : 0;
    if (!EnsureStreamBuffer(other, channels)) return nullptr;
    platform::ScopedLock hold(lock);
    // Raised last, once the buffer fits the track, because SwitchToQueued acts as soon as it sees
    // the flag.
    queued = 1;
    return buffers[other];
}

void eAudioStreamer::SwitchToQueued() {
    {
        platform::ScopedLock hold(lock);
        if (queued == 0) return;
        // An empty path is what StopStreamBuffer leaves behind to cancel a waiting track; the
        // current track plays on untouched.
        if (queuedPath.empty()) {
            queued = 0;
            return;
        }
    }
    // DoWork opens currentPath only when it finds the reader closed, so the old file has to go
    // first.
    CloseTrack();
    {
        platform::ScopedLock hold(lock);
        currentStartByte = queuedStartByte;
        currentLooping = queuedLooping;
        currentPath = queuedPath;
        queued = 0;
    }
    currentBuffer ^= 1;
    // lastHalf carries over from the previous track, so playback must begin at the half the first
    // fill will write: byte 0 or byte 352800.
    if (buffers[currentBuffer] != nullptr) buffers[currentBuffer]->SetCurrentPosition(lastHalf * kStreamHalfBytes);
    fillCount = 0;
    if (!IsBusy()) {
        filled = 0;
        fillSize = kStreamHalfBytes;
        fillHalf = lastHalf;
        Run();
    }
}

void eAudioStreamer::Poll() {
    if (filled == 0) return;
    platform::SoundBuffer* buffer = buffers[currentBuffer];
    // Only the first half is ready: playback starts on it and the other half is requested at once.
    if (fillCount == 1) {
        if (buffer != nullptr) buffer->Play(platform::kSoundPlayLooping);
        if (!reader.file.IsOpen()) {
            filled = 0;
            return;
        }
        lastHalf ^= 1;
        RequestFill(kStreamHalfBytes, lastHalf);
        return;
    }
    if (!reader.file.IsOpen() || buffer == nullptr) return;
    uint32_t play = 0;
    if (!platform::Succeeded(buffer->GetCurrentPosition(&play, nullptr))) return;
    const uint32_t from = lastHalf * kStreamHalfBytes;
    // Once the play position enters the half filled last, the other one has been played and may be
    // overwritten. With lastHalf 1, a position from 352800 to 705599 makes half 0 the next to
    // fill.
    if (play >= from && play < from + kStreamHalfBytes) {
        lastHalf ^= 1;
        RequestFill(kStreamHalfBytes, lastHalf);
    }
}

void eAudioStreamer::RequestFill(uint32_t size, uint32_t half) {
    if (IsBusy()) return;
    fillSize = size;
    fillHalf = half;
    // Cleared before the worker starts, so Poll waits for this fill rather than acting on the
    // previous one.
    filled = 0;
    Run();
}

void eAudioStreamer::CloseTrack() {
    CloseWaveFile(reader);
    filled = 0;
}

void eAudioStreamer::FrameStep() {
    uint8_t ended = 0;
    uint8_t byStop = 0;
    {
        platform::ScopedLock hold(lock);
        // Swapping with zero takes and clears the flags in one locked step. They are handled
        // before the switch below, so they close the old track and not the queued one.
        std::swap(ended, end);
        std::swap(byStop, stopped);
    }
    if (ended != 0) {
        // A track that ran out within its first fill still starts playing
        // at the poll below; a stopped one does not.
        CloseWaveFile(reader);
        if (byStop != 0) filled = 0;
    }
    SwitchToQueued();
    // A switch starts the worker: the poll waits for a frame that finds it idle.
    if (!IsBusy()) Poll();
}

bool eAudioStreamer::IsStreamBuffer(const platform::SoundBuffer* buffer) const {
    // An unmade buffer is a null slot, which a null argument would otherwise match.
    return buffer != nullptr && (buffer == buffers[0] || buffer == buffers[1]);
}

void eAudioStreamer::StopStreamBuffer(platform::SoundBuffer* buffer) {
    if (buffer == buffers[currentBuffer]) {
        // Only flags are set, since the worker may be using the reader; the next FrameStep closes
        // the file.
        platform::ScopedLock hold(lock);
        end = 1;
        stopped = 1;
    } else {
        Queue(std::string(), 0, false);  // fails to open: a track still queued is dropped
    }
}

void eAudioStreamer::DoWork() {
    if (!reader.file.IsOpen()) {
        if (!OpenTrack(reader, currentPath)) {
            CloseWaveFile(reader);
            return;  // Filled stays clear: no further fills are asked for
        }
        const uint64_t block = reader.format.blockAlign;
        // Rounds up to a whole sample frame: with 4-byte blocks, a start of 10 becomes 12. A start
        // beyond the data wraps round by the remainder below, where total cannot be zero because
        // OpenTrack refuses empty tracks.
        const uint64_t rounded = (uint64_t(currentStartByte) + block - 1) / block * block;
        currentStartByte = uint32_t(rounded);
        total = int32_t(std::min<uint32_t>(reader.dataSize, INT32_MAX));
        const uint64_t start = rounded % uint64_t(total);
        // A start that cannot be reached reads as the end of the track.
        consumed = reader.file.Seek(reader.data.dataOffset + start) ? int32_t(start) : total;
    }
    const uint32_t size = std::min(fillSize, kStreamHalfBytes);
    // With 1000000 bytes in total and 705600 consumed, n is 294400, leaving 58400 bytes of the
    // half for the rewind or for silence.
    const uint32_t n = std::min(uint32_t(total - consumed), size);
    platform::SoundBuffer* buffer = buffers[currentBuffer];
    void* region = nullptr;
    uint32_t regionBytes = 0;
    if (buffer != nullptr &&
        !platform::Succeeded(buffer->Lock(fillHalf == 1 ? kStreamHalfBytes : 0, kStreamHalfBytes, &region, &regionBytes,
                                          nullptr, nullptr, 0))) {
        // Without a region nothing is read and consumed stays put, but a track that does not loop
        // still counts as ended below.
        region = nullptr;
    }
    lockPointers[fillHalf] = region;
    auto* half = static_cast<uint8_t*>(region);
    uint32_t have = 0;
    if (n > 0 && half != nullptr) have = ReadWaveFile(reader, half, n);
    consumed += int32_t(have);
    if (have < size && half != nullptr) {
        if (currentLooping != 0) have = FillByRewinding(half, have);
        if (have < size) std::memset(half + have, 0, size - have);
    }
    // A track that ends exactly on a half boundary fills it completely, so its end is noticed only
    // by the next fill, which is all silence.
    if (have < size && currentLooping == 0) {
        platform::ScopedLock hold(lock);
        end = 1;
    }
    if (buffer != nullptr && half != nullptr) buffer->Unlock(half, regionBytes, nullptr, 0);
    lockPointers[fillHalf] = nullptr;
    ++fillCount;
    filled = 1;
}

// A 100000-byte track filling an empty half is read three times in full and then for 52800 bytes.
// consumed keeps the length of the last read, so the next fill carries on from there. A failed
// seek or an empty read ends the loop early, and DoWork pads the rest with silence.
uint32_t eAudioStreamer::FillByRewinding(uint8_t* half, uint32_t have) {
    const uint32_t size = std::min(fillSize, kStreamHalfBytes);
    // A track shorter than the half is read as often as it takes.
    while (have < size) {
        if (!reader.file.Seek(reader.data.dataOffset)) break;
        const uint32_t read = ReadWaveFile(reader, half + have, std::min(uint32_t(total), size - have));
        consumed = int32_t(read);
        if (read == 0) break;
        have += read;
    }
    return have;
}
