/*
 * Feeds a movie's converted samples into a looping one-second buffer and works out from its play
 * cursor how much has been heard. Queue appends samples, Pump copies them ahead of the cursor, and
 * PlayedTime and Drained report progress. Positions are byte counts since the start and are
 * wrapped to the buffer's size only in Write and CountPlayed. The private helpers expect the mutex
 * to be held already. Without a buffer, Queue drops its input, Pump does nothing and Drained is
 * true.
 */
#include "platform/movie/Movie_Local.h"

#include "platform/audio/SoundDevice.h"
#include "platform/video/VideoLog.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

constexpr uint32_t kBufferBytes = kMovieSoundRate * kMovieSoundFrameBytes;          // one second
constexpr uint64_t kSilenceLead = kMovieSoundRate / 20 * kMovieSoundFrameBytes;     // 50 ms ahead when starved
constexpr size_t kQueueCompactBytes = 1 << 16;

}  // namespace

MovieSound::~MovieSound() {
    Close();
}

bool MovieSound::Open(SoundDevice* device) {
    std::lock_guard<std::mutex> hold(mutex);
    if (device == nullptr) return false;
    SoundBufferDesc desc;
    desc.flags = soundbuffer::ControlVolume;
    desc.bytes = kBufferBytes;
    desc.format = PcmFormat(2, kMovieSoundRate, 16);
    if (!Succeeded(device->CreateSoundBuffer(desc, &buffer)) || buffer == nullptr) {
        buffer = nullptr;
        VideoLog("movie: no sound buffer, the movie plays without sound");
        return false;
    }
    (void)buffer->SetVolume(volume);
    return true;
}

void MovieSound::Close() {
    std::lock_guard<std::mutex> hold(mutex);
    if (buffer == nullptr) return;
    (void)buffer->Stop();
    buffer->Release();
    buffer = nullptr;
}

void MovieSound::Queue(const uint8_t* bytes, size_t count) {
    std::lock_guard<std::mutex> hold(mutex);
    if (buffer == nullptr || count == 0) return;
    // Compacts only once the used part is over 64 KiB and more than half of the queue, so fewer
    // bytes move than are freed: with 100000 of 150000 used, 50000 move.
    if (queueStart > kQueueCompactBytes && queueStart * 2 > queue.size()) {
        queue.erase(queue.begin(), queue.begin() + ptrdiff_t(queueStart));
        queueStart = 0;
    }
    queue.insert(queue.end(), bytes, bytes + count);
}

size_t MovieSound::QueuedBytes() {
    std::lock_guard<std::mutex> hold(mutex);
    return queue.size() - queueStart;
}

void MovieSound::SourceEnded() {
    std::lock_guard<std::mutex> hold(mutex);
    ended = true;
}

void MovieSound::CountPlayed() {
    if (buffer == nullptr) return;
    uint32_t cursor = 0, write = 0;
    if (!Succeeded(buffer->GetCurrentPosition(&cursor, &write))) return;
    // The cursor wraps at 176400, so the step is taken modulo that: from 176000 to 1000 gives 1400
    // bytes. A full lap between two calls would count as nothing, so a playing buffer must be
    // asked more than once a second.
    playedBytes += (cursor + kBufferBytes - lastCursor) % kBufferBytes;
    lastCursor = cursor;
}

bool MovieSound::Write(uint64_t at, const uint8_t* from, uint64_t count) {
    void* first = nullptr;
    void* second = nullptr;
    uint32_t firstBytes = 0, secondBytes = 0;
    // A range that crosses the buffer's end comes back as two regions: 10000 bytes at 170000 split
    // into 6400 and 3600. They are filled in that order because the source pointer moves on from
    // one to the next.
    if (!Succeeded(buffer->Lock(uint32_t(at % kBufferBytes), uint32_t(count), &first, &firstBytes, &second,
                                &secondBytes, 0))) {
        return false;
    }
    for (auto [region, bytes] : {std::pair{first, firstBytes}, std::pair{second, secondBytes}}) {
        if (region == nullptr || bytes == 0) continue;
        if (from == nullptr) {
            std::memset(region, 0, bytes);
        } else {
            std::memcpy(region, from, bytes);
            from += bytes;
        }
    }
    (void)buffer->Unlock(first, firstBytes, second, secondBytes);
    return true;
}

void MovieSound::Pump() {
    std::lock_guard<std::mutex> hold(mutex);
    if (buffer == nullptr) return;
    CountPlayed();
    // A starved buffer played past what was written: that stretch was heard as silence, and writing
    // goes on from the cursor.
    if (writtenBytes < playedBytes) writtenBytes = playedBytes;
    const size_t queued = queue.size() - queueStart;
    const uint64_t ahead = writtenBytes - playedBytes;
    // Never more than a full buffer ahead of the cursor, or samples not yet heard would be
    // overwritten.
    uint64_t count = std::min<uint64_t>(queued, kBufferBytes - ahead);
    count -= count % kMovieSoundFrameBytes;
    if (count > 0) {
        // After a failed lock no position moves, so the next Pump tries the same samples again.
        if (!Write(writtenBytes, queue.data() + queueStart, count)) return;
        writtenBytes += count;
        queueStart += size_t(count);
        contentEnd = writtenBytes;
        return;
    }
    // Nothing queued: a little silence past the samples keeps the looping buffer from playing old ones
    // again should the decoder fall behind. It leaves the write position where it is, so samples that
    // arrive before the cursor gets there take its place and the sound stays in step with the pictures.
    const uint64_t from = std::max(writtenBytes, silenceEnd);
    // A full buffer also gets here, but is then far more than 50 ms ahead and needs no silence.
    uint64_t silence = playedBytes + kSilenceLead > from ? playedBytes + kSilenceLead - from : 0;
    silence -= silence % kMovieSoundFrameBytes;
    if (silence > 0 && Write(from, nullptr, silence)) silenceEnd = from + silence;
}

void MovieSound::Play() {
    std::lock_guard<std::mutex> hold(mutex);
    if (buffer == nullptr || playing) return;
    // A failed start leaves the flag false, so a later Play tries again.
    playing = Succeeded(buffer->Play(kSoundPlayLooping));
}

void MovieSound::Pause() {
    std::lock_guard<std::mutex> hold(mutex);
    if (buffer == nullptr || !playing) return;
    CountPlayed();
    (void)buffer->Stop();
    playing = false;
}

void MovieSound::SetVolume(int32_t hundredthsDb) {
    std::lock_guard<std::mutex> hold(mutex);
    // Kept even without a buffer, for Open to apply.
    volume = hundredthsDb;
    if (buffer != nullptr) (void)buffer->SetVolume(hundredthsDb);
}

int64_t MovieSound::PlayedTime() {
    std::lock_guard<std::mutex> hold(mutex);
    CountPlayed();
    return int64_t(playedBytes / kMovieSoundFrameBytes) * kMovieTimeUnitsPerSecond / kMovieSoundRate;
}

bool MovieSound::DrainedLocked() const {
    // The end of the source is not enough: the queue must be empty and the cursor past the last
    // real sample. Silence written after it does not count.
    return buffer == nullptr || (ended && queue.size() == queueStart && playedBytes >= contentEnd);
}

// Judges by the last counted position, while Drained reads the cursor first.
bool MovieSound::Following() {
    std::lock_guard<std::mutex> hold(mutex);
    return !DrainedLocked();
}

bool MovieSound::Drained() {
    std::lock_guard<std::mutex> hold(mutex);
    CountPlayed();
    return DrainedLocked();
}

}  // namespace platform
