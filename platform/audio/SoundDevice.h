#pragma once
// Our sound-buffer layer: a device that makes buffers of PCM samples, and
// buffers that play, loop, stop and report their play cursor. Volumes are
// hundredths of a decibel (0 full level, -10000 silence), pan runs from
// -10000 (left only) to 10000 (right only), frequencies are in Hz. Every
// object handed out through an out pointer carries one reference that the
// caller gives back with Release. Any thread may call; a device serialises
// the calls of its buffers on its one mutex.
#include <cstddef>
#include <cstdint>

namespace platform {

class Window;

enum class SoundResult : uint32_t {
    Ok = 0,
    InvalidParameter = 1,  // a value out of range or a format the mixer does not play
    ControlUnavailable = 2,  // the buffer was made without that control
    OutOfMemory = 3,
    InvalidCall = 4,  // not possible on this kind of buffer or in this state
};
inline bool Succeeded(SoundResult result) { return result == SoundResult::Ok; }
const char* SoundResultName(SoundResult result);

// Buffer flags given at creation.
namespace soundbuffer {
inline constexpr uint32_t Primary = 0x01;           // the device's output format; plays nothing itself
inline constexpr uint32_t Control3D = 0x02;
inline constexpr uint32_t ControlFrequency = 0x04;
inline constexpr uint32_t ControlPan = 0x08;
inline constexpr uint32_t ControlVolume = 0x10;
inline constexpr uint32_t DeferLocation = 0x20;
}  // namespace soundbuffer

inline constexpr uint32_t kSoundPlayLooping = 0x1;      // Play flag
inline constexpr uint32_t kSoundLockEntireBuffer = 0x2;  // Lock flag: one region, the whole buffer
inline constexpr uint32_t kSoundStatusPlaying = 0x1;    // GetStatus bits
inline constexpr uint32_t kSoundStatusLooping = 0x2;
inline constexpr uint32_t kSoundCooperativePriority = 2;

inline constexpr int32_t kSoundVolumeSilent = -10000;
inline constexpr int32_t kSoundVolumeFull = 0;
inline constexpr int32_t kSoundPanLeft = -10000;
inline constexpr int32_t kSoundPanRight = 10000;
inline constexpr uint32_t kSoundFrequencyMin = 100;
inline constexpr uint32_t kSoundFrequencyMax = 200000;
inline constexpr uint32_t kSoundOutputRate = 44100;  // the mixer's output: 16-bit stereo at this rate

inline constexpr uint16_t kSoundFormatPcm = 1;
inline constexpr size_t kSoundFormatBytes = 18;  // the stored format record

// The format record of a buffer's samples.
struct SoundFormat {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSecond = 0;
    uint32_t averageBytesPerSecond = 0;
    uint16_t blockAlign = 0;  // bytes of one frame over all channels
    uint16_t bitsPerSample = 0;
    uint16_t extraSize = 0;

    friend bool operator==(const SoundFormat&, const SoundFormat&) = default;
};

// A PCM format; block align and bytes per second follow from the rest.
SoundFormat PcmFormat(uint16_t channels, uint32_t samplesPerSecond, uint16_t bitsPerSample);
// The 18 stored bytes, little-endian, field by field.
SoundFormat ReadSoundFormat(const uint8_t* bytes);
void WriteSoundFormat(const SoundFormat& format, uint8_t* outBytes);
// What the mixer plays: PCM, 8-bit unsigned or 16-bit signed, 1 or 2
// channels, block align = channels x bits / 8, 100 to 200000 Hz.
bool IsPlayableFormat(const SoundFormat& format);

struct SoundBufferDesc {
    uint32_t flags = 0;      // soundbuffer bits
    uint32_t bytes = 0;      // 0 for the primary buffer
    SoundFormat format;      // not read for the primary buffer
};

class SoundBuffer {
public:
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;
    // 1 for the first buffer a device made, counting duplicates.
    virtual uint32_t GetCreationNumber() const = 0;

    virtual SoundResult GetFormat(SoundFormat* outFormat) = 0;
    // The primary buffer only, and only the output format.
    virtual SoundResult SetFormat(const SoundFormat& format) = 0;
    virtual SoundResult GetStatus(uint32_t* outStatus) = 0;
    virtual SoundResult Play(uint32_t flags) = 0;
    // Keeps the position.
    virtual SoundResult Stop() = 0;
    // The play cursor in bytes as the mixer consumes; the write cursor is the same.
    virtual SoundResult GetCurrentPosition(uint32_t* outPlay, uint32_t* outWrite) = 0;
    // Rounded down to the block align; an offset at or past the end fails.
    virtual SoundResult SetCurrentPosition(uint32_t byteOffset) = 0;
    virtual SoundResult SetVolume(int32_t hundredthsDb) = 0;
    virtual SoundResult GetVolume(int32_t* outHundredthsDb) = 0;
    virtual SoundResult SetPan(int32_t pan) = 0;
    virtual SoundResult GetPan(int32_t* outPan) = 0;
    virtual SoundResult SetFrequency(uint32_t hz) = 0;
    virtual SoundResult GetFrequency(uint32_t* outHz) = 0;
    // A staging copy of bytes at offset, wrapping to the start: one region,
    // or two when the range passes the end. Unlock copies the regions back
    // under the mixer's lock, so a writer never races the mixer.
    virtual SoundResult Lock(uint32_t offset, uint32_t bytes, void** outRegion1, uint32_t* outBytes1,
                             void** outRegion2, uint32_t* outBytes2, uint32_t flags) = 0;
    virtual SoundResult Unlock(void* region1, uint32_t bytes1, void* region2, uint32_t bytes2) = 0;

protected:
    virtual ~SoundBuffer() = default;
};

class SoundDevice {
public:
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;
    // Accepted and ignored: the output is shared with nobody.
    virtual SoundResult SetCooperativeLevel(Window* window, uint32_t level) = 0;
    virtual SoundResult CreateSoundBuffer(const SoundBufferDesc& desc, SoundBuffer** outBuffer) = 0;
    // A buffer that shares original's samples with a play state of its own.
    virtual SoundResult DuplicateSoundBuffer(SoundBuffer* original, SoundBuffer** outBuffer) = 0;
    // Output frames mixed so far.
    virtual uint64_t GetMixedFrames() const = 0;

protected:
    virtual ~SoundDevice() = default;
};

}  // namespace platform
