#pragma once
// The mixer behind every sound device: it plays its buffers into 44100 Hz
// 16-bit stereo when asked for frames. Per buffer it keeps a frame position
// with a 16-bit fraction and steps it by frequency x 65536 / 44100 per output
// frame, interpolating linearly between neighbouring frames; sides are summed
// in floats, rounded to nearest and saturated to 16 bits. Mix holds the
// device's one mutex and never allocates; every buffer call takes the same
// mutex briefly. A device made here mixes only when Mix is called (tests,
// tools); the SDL output calls Mix from its audio callback.
#include "platform/audio/SoundDevice.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace platform {

class MixerBuffer;

class MixerSoundDevice final : public SoundDevice {
public:
    // A new device with one reference.
    static MixerSoundDevice* Create();

    // Mixes frames of output into out: 2 x frames samples, left first.
    void Mix(int16_t* out, uint32_t frames);

    uint32_t AddRef() override;
    uint32_t Release() override;
    SoundResult SetCooperativeLevel(Window* window, uint32_t level) override;
    SoundResult CreateSoundBuffer(const SoundBufferDesc& desc, SoundBuffer** outBuffer) override;
    SoundResult DuplicateSoundBuffer(SoundBuffer* original, SoundBuffer** outBuffer) override;
    uint64_t GetMixedFrames() const override;

private:
    friend class MixerBuffer;
    MixerSoundDevice() = default;
    ~MixerSoundDevice() override = default;
    SoundResult Register(MixerBuffer* buffer, SoundBuffer** outBuffer);
    void Unregister(MixerBuffer* buffer);

    std::mutex mutex;                   // guards the list and every buffer's state
    std::vector<MixerBuffer*> buffers;  // creation order, which is also the mixing order
    std::atomic<uint32_t> references{1};
    uint32_t creations = 0;
    std::atomic<uint64_t> mixedFrames{0};
};

// The gain of a level in hundredths of a decibel: 10^(v / 2000); -10000 and
// below give exactly 0.
float GainFromHundredthsDb(int32_t hundredthsDb);

}  // namespace platform
