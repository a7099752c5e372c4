#include "platform/audio/SoundMixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace platform {

namespace {

constexpr uint32_t kMixBlockFrames = 256;

// Samples shared by a buffer and its duplicates.
struct SampleData {
    std::unique_ptr<uint8_t[]> bytes;
    uint32_t size = 0;
    SoundFormat format;
    uint32_t frameCount = 0;
};

uint32_t StepFor(uint32_t hz) {
    return uint32_t((uint64_t(hz) << 16) / kSoundOutputRate);
}

SoundFormat OutputFormat() {
    return PcmFormat(2, kSoundOutputRate, 16);
}

}  // namespace

float GainFromHundredthsDb(int32_t hundredthsDb) {
    if (hundredthsDb <= kSoundVolumeSilent) return 0.0f;
    return float(std::pow(10.0, double(hundredthsDb) / 2000.0));
}

class MixerBuffer final : public SoundBuffer {
public:
    using MixFunction = void (*)(MixerBuffer& buffer, float* accumulator, uint32_t frames);

    MixerSoundDevice* const device;
    const uint32_t flags;
    const bool primary;
    std::shared_ptr<SampleData> samples;  // null for the primary buffer
    MixFunction mix = nullptr;
    uint32_t creationNumber = 0;
    std::atomic<uint32_t> references{1};

    // Play state, guarded by the device's mutex.
    bool playing = false;
    bool looping = false;
    uint32_t frame = 0;
    uint32_t fraction = 0;  // 16-bit fraction of a frame
    uint32_t step = 0;      // frames x 65536 per output frame
    int32_t volume = kSoundVolumeFull;
    int32_t pan = 0;
    uint32_t frequency = 0;
    float gainLeft = 1.0f;
    float gainRight = 1.0f;

    // Lock staging: a mirror of the whole buffer, made at the first lock.
    std::unique_ptr<uint8_t[]> staging;
    bool locked = false;
    uint32_t lockOffset = 0;
    uint32_t lockBytes1 = 0;
    uint32_t lockBytes2 = 0;

    MixerBuffer(MixerSoundDevice* device, uint32_t flags, std::shared_ptr<SampleData> shared)
        : device(device), flags(flags), primary((flags & soundbuffer::Primary) != 0), samples(std::move(shared)) {
        device->AddRef();
        if (samples != nullptr) {
            mix = PickMix(samples->format);
            SetFrequencyLocked(samples->format.samplesPerSecond);
        }
    }

    uint32_t AddRef() override { return references.fetch_add(1, std::memory_order_relaxed) + 1; }

    uint32_t Release() override {
        const uint32_t left = references.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) {
            MixerSoundDevice* owner = device;
            owner->Unregister(this);
            delete this;
            owner->Release();
        }
        return left;
    }

    uint32_t GetCreationNumber() const override { return creationNumber; }

    SoundResult GetFormat(SoundFormat* outFormat) override {
        if (outFormat == nullptr) return SoundResult::InvalidParameter;
        *outFormat = primary ? OutputFormat() : samples->format;
        return SoundResult::Ok;
    }

    SoundResult SetFormat(const SoundFormat& format) override {
        if (!primary) return SoundResult::InvalidCall;
        return format == OutputFormat() ? SoundResult::Ok : SoundResult::InvalidParameter;
    }

    SoundResult GetStatus(uint32_t* outStatus) override {
        if (outStatus == nullptr) return SoundResult::InvalidParameter;
        std::lock_guard<std::mutex> hold(device->mutex);
        *outStatus = (playing ? kSoundStatusPlaying : 0) | (playing && looping ? kSoundStatusLooping : 0);
        return SoundResult::Ok;
    }

    SoundResult Play(uint32_t playFlags) override {
        if (primary) return SoundResult::Ok;  // the output runs whatever the primary buffer does
        std::lock_guard<std::mutex> hold(device->mutex);
        playing = true;
        looping = (playFlags & kSoundPlayLooping) != 0;
        return SoundResult::Ok;
    }

    SoundResult Stop() override {
        std::lock_guard<std::mutex> hold(device->mutex);
        playing = false;
        return SoundResult::Ok;
    }

    SoundResult GetCurrentPosition(uint32_t* outPlay, uint32_t* outWrite) override {
        if (primary) return SoundResult::InvalidCall;
        std::lock_guard<std::mutex> hold(device->mutex);
        const uint32_t bytes = frame * samples->format.blockAlign;
        if (outPlay != nullptr) *outPlay = bytes;
        if (outWrite != nullptr) *outWrite = bytes;
        return SoundResult::Ok;
    }

    SoundResult SetCurrentPosition(uint32_t byteOffset) override {
        if (primary) return SoundResult::InvalidCall;
        if (byteOffset >= samples->size) return SoundResult::InvalidParameter;
        std::lock_guard<std::mutex> hold(device->mutex);
        frame = byteOffset / samples->format.blockAlign;
        fraction = 0;
        return SoundResult::Ok;
    }

    SoundResult SetVolume(int32_t hundredthsDb) override {
        if (SoundResult refused = Refuse(soundbuffer::ControlVolume); refused != SoundResult::Ok) return refused;
        if (hundredthsDb < kSoundVolumeSilent || hundredthsDb > kSoundVolumeFull) return SoundResult::InvalidParameter;
        std::lock_guard<std::mutex> hold(device->mutex);
        volume = hundredthsDb;
        UpdateGains();
        return SoundResult::Ok;
    }

    SoundResult GetVolume(int32_t* outHundredthsDb) override {
        if (SoundResult refused = Refuse(soundbuffer::ControlVolume); refused != SoundResult::Ok) return refused;
        if (outHundredthsDb == nullptr) return SoundResult::InvalidParameter;
        std::lock_guard<std::mutex> hold(device->mutex);
        *outHundredthsDb = volume;
        return SoundResult::Ok;
    }

    SoundResult SetPan(int32_t newPan) override {
        if (SoundResult refused = Refuse(soundbuffer::ControlPan); refused != SoundResult::Ok) return refused;
        if (newPan < kSoundPanLeft || newPan > kSoundPanRight) return SoundResult::InvalidParameter;
        std::lock_guard<std::mutex> hold(device->mutex);
        pan = newPan;
        UpdateGains();
        return SoundResult::Ok;
    }

    SoundResult GetPan(int32_t* outPan) override {
        if (SoundResult refused = Refuse(soundbuffer::ControlPan); refused != SoundResult::Ok) return refused;
        if (outPan == nullptr) return SoundResult::InvalidParameter;
        std::lock_guard<std::mutex> hold(device->mutex);
        *outPan = pan;
        return SoundResult::Ok;
    }

    SoundResult SetFrequency(uint32_t hz) override {
        if (SoundResult refused = Refuse(soundbuffer::ControlFrequency); refused != SoundResult::Ok) return refused;
        if (hz < kSoundFrequencyMin || hz > kSoundFrequencyMax) return SoundResult::InvalidParameter;
        std::lock_guard<std::mutex> hold(device->mutex);
        SetFrequencyLocked(hz);
        return SoundResult::Ok;
    }

    SoundResult GetFrequency(uint32_t* outHz) override {
        if (SoundResult refused = Refuse(soundbuffer::ControlFrequency); refused != SoundResult::Ok) return refused;
        if (outHz == nullptr) return SoundResult::InvalidParameter;
        std::lock_guard<std::mutex> hold(device->mutex);
        *outHz = frequency;
        return SoundResult::Ok;
    }

    SoundResult Lock(uint32_t offset, uint32_t bytes, void** outRegion1, uint32_t* outBytes1, void** outRegion2,
                     uint32_t* outBytes2, uint32_t lockFlags) override {
        if (primary) return SoundResult::InvalidCall;
        if (outRegion1 == nullptr || outBytes1 == nullptr) return SoundResult::InvalidParameter;
        const uint32_t size = samples->size;
        if ((lockFlags & kSoundLockEntireBuffer) != 0) {
            offset = 0;
            bytes = size;
        }
        if (offset >= size || bytes == 0 || bytes > size) return SoundResult::InvalidParameter;
        const uint32_t first = std::min(bytes, size - offset);
        const uint32_t second = bytes - first;
        if (second != 0 && (outRegion2 == nullptr || outBytes2 == nullptr)) return SoundResult::InvalidParameter;
        std::lock_guard<std::mutex> hold(device->mutex);
        if (locked) return SoundResult::InvalidCall;
        if (staging == nullptr) {
            staging.reset(new (std::nothrow) uint8_t[size]);
            if (staging == nullptr) return SoundResult::OutOfMemory;
        }
        std::memcpy(staging.get() + offset, samples->bytes.get() + offset, first);
        std::memcpy(staging.get(), samples->bytes.get(), second);
        locked = true;
        lockOffset = offset;
        lockBytes1 = first;
        lockBytes2 = second;
        *outRegion1 = staging.get() + offset;
        *outBytes1 = first;
        if (outRegion2 != nullptr) *outRegion2 = second != 0 ? staging.get() : nullptr;
        if (outBytes2 != nullptr) *outBytes2 = second;
        return SoundResult::Ok;
    }

    SoundResult Unlock(void* region1, uint32_t bytes1, void* region2, uint32_t bytes2) override {
        if (primary) return SoundResult::InvalidCall;
        std::lock_guard<std::mutex> hold(device->mutex);
        if (!locked) return SoundResult::InvalidCall;
        const bool matches = region1 == staging.get() + lockOffset && bytes1 <= lockBytes1 &&
                             (bytes2 == 0 || (region2 == staging.get() && bytes2 <= lockBytes2));
        if (!matches) return SoundResult::InvalidParameter;
        std::memcpy(samples->bytes.get() + lockOffset, region1, bytes1);
        if (bytes2 != 0) std::memcpy(samples->bytes.get(), region2, bytes2);
        locked = false;
        return SoundResult::Ok;
    }

private:
    ~MixerBuffer() override = default;

    SoundResult Refuse(uint32_t control) const {
        if (primary) return SoundResult::InvalidCall;
        return (flags & control) != 0 ? SoundResult::Ok : SoundResult::ControlUnavailable;
    }

    void SetFrequencyLocked(uint32_t hz) {
        frequency = hz;
        step = StepFor(hz);
    }

    // Pan attenuates the side away from it by |pan| hundredths of a decibel.
    void UpdateGains() {
        const float level = GainFromHundredthsDb(volume);
        gainLeft = pan > 0 ? level * GainFromHundredthsDb(-pan) : level;
        gainRight = pan < 0 ? level * GainFromHundredthsDb(pan) : level;
    }

    static MixFunction PickMix(const SoundFormat& format);
};

namespace {

template <int Bits>
float SampleAt(const uint8_t* data, uint32_t index) {
    if constexpr (Bits == 8) {
        return float((int32_t(data[index]) - 128) * 256);
    } else {
        return float(int16_t(uint16_t(data[2 * index] | (data[2 * index + 1] << 8))));
    }
}

// One buffer into the accumulator: frame i and i + 1 interpolated by the
// fraction; at the last frame the next one is frame 0 when looping, else the
// last frame again. A buffer that runs past its end stops there, or wraps.
template <int Bits, int Channels>
void MixSamples(MixerBuffer& buffer, float* accumulator, uint32_t frames) {
    const SampleData& samples = *buffer.samples;
    const uint8_t* data = samples.bytes.get();
    const uint32_t count = samples.frameCount;
    const bool looping = buffer.looping;
    const uint32_t step = buffer.step;
    const float gainLeft = buffer.gainLeft;
    const float gainRight = buffer.gainRight;
    uint32_t frame = buffer.frame;
    uint32_t fraction = buffer.fraction;
    for (uint32_t n = 0; n < frames; ++n) {
        const uint32_t next = frame + 1 < count ? frame + 1 : (looping ? 0 : frame);
        const float t = float(fraction) * (1.0f / 65536.0f);
        const float l0 = SampleAt<Bits>(data, frame * Channels);
        const float l1 = SampleAt<Bits>(data, next * Channels);
        const float left = l0 + (l1 - l0) * t;
        float right = left;
        if constexpr (Channels == 2) {
            const float r0 = SampleAt<Bits>(data, frame * 2 + 1);
            const float r1 = SampleAt<Bits>(data, next * 2 + 1);
            right = r0 + (r1 - r0) * t;
        }
        accumulator[2 * n] += left * gainLeft;
        accumulator[2 * n + 1] += right * gainRight;
        fraction += step;
        frame += fraction >> 16;
        fraction &= 0xFFFFu;
        if (frame >= count) {
            if (looping) {
                frame %= count;
            } else {
                buffer.playing = false;
                frame = 0;
                fraction = 0;
                break;
            }
        }
    }
    buffer.frame = frame;
    buffer.fraction = fraction;
}

}  // namespace

MixerBuffer::MixFunction MixerBuffer::PickMix(const SoundFormat& format) {
    if (format.bitsPerSample == 8) {
        return format.channels == 2 ? &MixSamples<8, 2> : &MixSamples<8, 1>;
    }
    return format.channels == 2 ? &MixSamples<16, 2> : &MixSamples<16, 1>;
}

// ---- Device ----

MixerSoundDevice* MixerSoundDevice::Create() {
    return new (std::nothrow) MixerSoundDevice();
}

uint32_t MixerSoundDevice::AddRef() {
    return references.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint32_t MixerSoundDevice::Release() {
    const uint32_t left = references.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;  // every buffer holds a reference: none is left
    return left;
}

SoundResult MixerSoundDevice::SetCooperativeLevel(Window*, uint32_t) {
    return SoundResult::Ok;
}

SoundResult MixerSoundDevice::CreateSoundBuffer(const SoundBufferDesc& desc, SoundBuffer** outBuffer) {
    if (outBuffer == nullptr) return SoundResult::InvalidParameter;
    *outBuffer = nullptr;
    if ((desc.flags & soundbuffer::Primary) != 0) {
        MixerBuffer* buffer = new (std::nothrow) MixerBuffer(this, desc.flags, nullptr);
        return Register(buffer, outBuffer);
    }
    if (!IsPlayableFormat(desc.format) || desc.bytes < desc.format.blockAlign) return SoundResult::InvalidParameter;
    auto samples = std::make_shared<SampleData>();
    samples->bytes.reset(new (std::nothrow) uint8_t[desc.bytes]());
    if (samples->bytes == nullptr) return SoundResult::OutOfMemory;
    samples->size = desc.bytes;
    samples->format = desc.format;
    samples->frameCount = desc.bytes / desc.format.blockAlign;
    return Register(new (std::nothrow) MixerBuffer(this, desc.flags, std::move(samples)), outBuffer);
}

SoundResult MixerSoundDevice::DuplicateSoundBuffer(SoundBuffer* original, SoundBuffer** outBuffer) {
    if (outBuffer == nullptr) return SoundResult::InvalidParameter;
    *outBuffer = nullptr;
    auto* source = dynamic_cast<MixerBuffer*>(original);
    if (source == nullptr || source->device != this || source->primary) return SoundResult::InvalidParameter;
    return Register(new (std::nothrow) MixerBuffer(this, source->flags, source->samples), outBuffer);
}

uint64_t MixerSoundDevice::GetMixedFrames() const {
    return mixedFrames.load(std::memory_order_relaxed);
}

SoundResult MixerSoundDevice::Register(MixerBuffer* buffer, SoundBuffer** outBuffer) {
    if (buffer == nullptr) return SoundResult::OutOfMemory;
    std::lock_guard<std::mutex> hold(mutex);
    buffer->creationNumber = ++creations;
    buffers.push_back(buffer);
    *outBuffer = buffer;
    return SoundResult::Ok;
}

void MixerSoundDevice::Unregister(MixerBuffer* buffer) {
    std::lock_guard<std::mutex> hold(mutex);
    buffers.erase(std::find(buffers.begin(), buffers.end(), buffer));
}

void MixerSoundDevice::Mix(int16_t* out, uint32_t frames) {
    std::lock_guard<std::mutex> hold(mutex);
    float accumulator[2 * kMixBlockFrames];
    uint32_t left = frames;
    while (left > 0) {
        const uint32_t block = std::min(left, kMixBlockFrames);
        std::fill(accumulator, accumulator + 2 * block, 0.0f);
        for (MixerBuffer* buffer : buffers) {
            if (buffer->playing) buffer->mix(*buffer, accumulator, block);
        }
        for (uint32_t i = 0; i < 2 * block; ++i) {
            const float value = std::clamp(accumulator[i], -32768.0f, 32767.0f);
            out[i] = int16_t(std::lrint(value));
        }
        out += 2 * block;
        left -= block;
    }
    mixedFrames.fetch_add(frames, std::memory_order_relaxed);
}

}  // namespace platform
