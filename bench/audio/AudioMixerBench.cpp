// One second of 44100 Hz output through the sound layer's memory mixer with
// 32 playing buffers (the default channel count, the two music channels on
// 705600-byte stream buffers), against a plain scalar reference mix written
// here with the same laws: 16.16 stepping, linear interpolation, gain and
// pan, float sums in buffer order, rounding to nearest and saturation, and
// no locks or staging. At set-up both must give the same samples, else the
// program stops: a fast wrong answer fails.
#include "platform/audio/SoundMixer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace platform;

constexpr uint32_t kFrames = 44100;
constexpr int kBufferCount = 32;
constexpr uint32_t kRates[] = {11025, 16000, 22050, 32000, 44100, 48000};

// A fixed seed gives the same voices on every run. The shift drops the low state bits, which
// repeat with short periods when the modulus is a power of two, and leaves 24-bit values.
struct Lcg {
    uint32_t state;
    uint32_t Next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    // Both ends are included: Range(-3000, 0) picks among 3001 values.
    int32_t Range(int32_t low, int32_t high) { return low + int32_t(Next() % uint32_t(high - low + 1)); }
};

struct Voice {
    std::vector<uint8_t> bytes;
    uint16_t bits = 16;
    uint16_t channels = 2;
    uint32_t rate = 44100;
    int32_t volume = 0;
    int32_t pan = 0;
    bool looping = true;
};

std::vector<Voice> MakeVoices() {
    Lcg rng{2024};
    std::vector<Voice> voices(kBufferCount);
    for (int i = 0; i < kBufferCount; ++i) {
        Voice& v = voices[size_t(i)];
        if (i < 2) {  // the music channels' stream buffers
            // 705600 bytes are 176400 frames of 16-bit stereo, four seconds at 44100 Hz, so these
            // two voices never reach their end in the one second mixed.
            v.bytes.resize(705600);
        } else {
            // The remainder picks 16-bit stereo (0), 16-bit mono (1) or 8-bit mono (2), while
            // parity picks looping. Voice 5, for example, is 8-bit mono and plays once. The two
            // cycles together cover each format both looping and not.
            const int kind = i % 3;
            v.bits = kind == 2 ? 8 : 16;
            v.channels = kind == 0 ? 2 : 1;
            v.rate = kRates[rng.Next() % std::size(kRates)];
            v.looping = i % 2 == 0;
            // Lengths on both sides of one second make some voices wrap or stop inside the mixed
            // second, so the comparison covers the end of a buffer too.
            const uint32_t frames = v.rate / 2 + rng.Next() % (v.rate * 2);  // half a second to 2.5 seconds
            v.bytes.resize(size_t(frames) * v.channels * v.bits / 8);
        }
        for (uint8_t& b : v.bytes) b = uint8_t(rng.Next());
        v.volume = rng.Range(-3000, 0);
        v.pan = rng.Range(-6000, 6000);
    }
    return voices;
}

// ---- The reference: straightforward, one output frame at a time ----

struct ReferenceVoice {
    const Voice* voice;
    uint32_t frameCount;
    uint32_t step;
    float gainLeft, gainRight;
    uint32_t frame = 0;
    uint32_t fraction = 0;
    bool playing = true;
};

// Hundredths of a decibel to a linear factor: -2000 gives 10^-1 = 0.1, and -10000 or less is full
// silence.
float Gain(int32_t hundredthsDb) {
    return hundredthsDb <= -10000 ? 0.0f : float(std::pow(10.0, double(hundredthsDb) / 2000.0));
}

// Gives samples of either width on the 16-bit scale. Eight-bit data is unsigned around 128, so 0
// becomes -32768 and 255 becomes 32512; 16-bit data is little-endian. A mono voice returns the
// same sample for both sides.
float Sample(const Voice& v, uint32_t frame, int side) {
    const uint32_t index = frame * v.channels + (v.channels == 2 ? uint32_t(side) : 0u);
    if (v.bits == 8) return float((int32_t(v.bytes[index]) - 128) * 256);
    return float(int16_t(uint16_t(v.bytes[2 * index] | (v.bytes[2 * index + 1] << 8))));
}

std::vector<ReferenceVoice> ReferenceStart(const std::vector<Voice>& voices) {
    std::vector<ReferenceVoice> state;
    for (const Voice& v : voices) {
        const float level = Gain(v.volume);
        // The step is source frames per output frame in 16.16, rounded down: 22050 Hz gives 32768,
        // half a frame, and 48000 Hz gives 71331. Pan only attenuates the far side: +2000 leaves
        // the right at the volume's level and multiplies the left by 0.1.
        state.push_back({&v, uint32_t(v.bytes.size()) / (v.channels * v.bits / 8u),
                         uint32_t((uint64_t(v.rate) << 16) / 44100), v.pan > 0 ? level * Gain(-v.pan) : level,
                         v.pan < 0 ? level * Gain(v.pan) : level});
    }
    return state;
}

void ReferenceMix(std::vector<ReferenceVoice>& voices, int16_t* out, uint32_t frames) {
    for (uint32_t n = 0; n < frames; ++n) {
        float left = 0.0f;
        float right = 0.0f;
        // Float addition is not associative, so the voices must be summed in this order for the
        // result to match the mixer's bit for bit.
        for (ReferenceVoice& r : voices) {
            if (!r.playing) continue;
            const Voice& v = *r.voice;
            // At the last frame a looping voice interpolates towards frame 0, while a one-shot
            // voice holds its last sample.
            const uint32_t next = r.frame + 1 < r.frameCount ? r.frame + 1 : (v.looping ? 0 : r.frame);
            const float t = float(r.fraction) * (1.0f / 65536.0f);
            const float l0 = Sample(v, r.frame, 0), l1 = Sample(v, next, 0);
            const float r0 = Sample(v, r.frame, 1), r1 = Sample(v, next, 1);
            left += (l0 + (l1 - l0) * t) * r.gainLeft;
            right += (r0 + (r1 - r0) * t) * r.gainRight;
            // The carry out of the low 16 bits moves the whole frame: from 0, a step of 71331
            // leaves frame 1 and fraction 5795.
            r.fraction += r.step;
            r.frame += r.fraction >> 16;
            r.fraction &= 0xFFFF;
            if (r.frame >= r.frameCount) {
                if (v.looping) {
                    // The remainder keeps any overshoot past the end, and the fraction is
                    // untouched, so looping adds no drift.
                    r.frame %= r.frameCount;
                } else {
                    r.playing = false;
                }
            }
        }
        // Clamping comes first so that the rounded value fits in int16_t; lrint then rounds to
        // nearest under the default rounding mode.
        out[2 * n] = int16_t(std::lrint(std::clamp(left, -32768.0f, 32767.0f)));
        out[2 * n + 1] = int16_t(std::lrint(std::clamp(right, -32768.0f, 32767.0f)));
    }
}

// ---- Ours ----

struct Ours {
    MixerSoundDevice* device = MixerSoundDevice::Create();
    std::vector<SoundBuffer*> buffers;
    std::vector<const Voice*> voices;

    // Makes one buffer per voice, in the same order, and copies the samples in. The voices are
    // kept by pointer for Start, so the vector passed in must outlive this object.
    explicit Ours(const std::vector<Voice>& all) {
        for (const Voice& v : all) {
            SoundBufferDesc desc;
            desc.flags = soundbuffer::ControlVolume | soundbuffer::ControlPan | soundbuffer::ControlFrequency;
            desc.bytes = uint32_t(v.bytes.size());
            desc.format = PcmFormat(v.channels, v.rate, v.bits);
            SoundBuffer* buffer = nullptr;
            void* region = nullptr;
            uint32_t bytes = 0;
            if (!Succeeded(device->CreateSoundBuffer(desc, &buffer)) ||
                !Succeeded(buffer->Lock(0, 0, &region, &bytes, nullptr, nullptr, kSoundLockEntireBuffer))) {
                std::fprintf(stderr, "audio_mixer: a buffer could not be made\n");
                std::exit(1);
            }
            std::memcpy(region, v.bytes.data(), bytes);
            buffer->Unlock(region, bytes, nullptr, 0);
            buffer->SetVolume(v.volume);
            buffer->SetPan(v.pan);
            buffers.push_back(buffer);
            voices.push_back(&v);
        }
    }
    ~Ours() {
        for (SoundBuffer* buffer : buffers) buffer->Release();
        device->Release();
    }
    // Rewinds and replays every buffer, including one-shot voices that have ended, so that each
    // Mix renders the same second as a fresh ReferenceStart.
    void Start() {
        for (size_t i = 0; i < buffers.size(); ++i) {
            buffers[i]->SetCurrentPosition(0);
            buffers[i]->Play(voices[i]->looping ? kSoundPlayLooping : 0);
        }
    }
};

void BM_AudioMixer(benchmark::State& state) {
    const std::vector<Voice> voices = MakeVoices();
    Ours ours(voices);
    std::vector<int16_t> mixed(2 * kFrames), reference(2 * kFrames);
    ours.Start();
    ours.device->Mix(mixed.data(), kFrames);
    std::vector<ReferenceVoice> plain = ReferenceStart(voices);
    ReferenceMix(plain, reference.data(), kFrames);
    // The match must be exact. Samples are interleaved, so a reported index of 101 is the right
    // side of frame 50.
    if (mixed != reference) {
        const auto at = std::mismatch(mixed.begin(), mixed.end(), reference.begin()).first - mixed.begin();
        std::fprintf(stderr, "audio_mixer: sample %td differs from the reference (%d, not %d)\n", at, mixed[size_t(at)],
                     reference[size_t(at)]);
        std::exit(1);
    }

    using Clock = std::chrono::steady_clock;
    double oursSeconds = 0.0;
    double referenceSeconds = 0.0;
    // The library's own time covers the whole body, both mixes included. The clock readings around
    // each mix leave out Start and ReferenceStart, so the counters compare mixing alone.
    for (auto _ : state) {
        ours.Start();
        const auto a = Clock::now();
        ours.device->Mix(mixed.data(), kFrames);
        const auto b = Clock::now();
        plain = ReferenceStart(voices);
        const auto c = Clock::now();
        ReferenceMix(plain, reference.data(), kFrames);
        const auto d = Clock::now();
        benchmark::DoNotOptimize(mixed.data());
        benchmark::DoNotOptimize(reference.data());
        oursSeconds += std::chrono::duration<double>(b - a).count();
        referenceSeconds += std::chrono::duration<double>(d - c).count();
    }
    const double runs = double(state.iterations());
    state.counters["ours_ms"] = 1000.0 * oursSeconds / runs;
    state.counters["reference_ms"] = 1000.0 * referenceSeconds / runs;
    // Below 1 means the mixer beats the plain loop.
    state.counters["ratio"] = oursSeconds / referenceSeconds;
    // Each iteration mixes one second of sound, so 100 iterations in 0.5 s give 200.
    state.counters["realtime_factor"] = runs / oursSeconds;  // seconds of sound per second of mixing
}

BENCHMARK(BM_AudioMixer)->Unit(benchmark::kMillisecond);

}  // namespace
