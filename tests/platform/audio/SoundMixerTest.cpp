// The mixer against its laws: each case sets up buffers, mixes some frames
// and compares every output sample with a model of the laws computed in
// double precision (16.16 stepping, linear interpolation, gain and pan,
// rounding to nearest, saturation). Samples within 0.01 of a rounding
// boundary are skipped; spot values pin the results the laws give.
#include "platform/audio/SoundMixer.h"

#include "tests/kit/kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace platform;

// Start sets volume, pan and frequency on the buffers it is given, so they are created with all
// three controls.
constexpr uint32_t kBufferFlags =
    soundbuffer::ControlVolume | soundbuffer::ControlPan | soundbuffer::ControlFrequency;

// One description feeds both sides of the comparison: MakeBuffer and Start turn it into a real
// buffer, and AddByLaw computes from it what that buffer should add to the output.
struct Source {
    uint16_t bits = 16;
    uint16_t channels = 1;
    uint32_t rate = kSoundOutputRate;
    std::vector<int32_t> samples;  // interleaved, as stored (8-bit: 0..255)
    // Hundredths of a decibel: 0 is full level, -600 about half, and -10000 or less is silence.
    int32_t volume = 0;
    // Also hundredths of a decibel, but the sign picks the side: a positive pan attenuates the
    // left output, a negative one the right.
    int32_t pan = 0;
    bool looping = false;
    // A byte offset, not a frame; it may fall inside a block and then counts from the start of
    // that block.
    uint32_t startByte = 0;
};

struct Spot {
    uint32_t frame;
    int16_t left, right;
};

struct MixCase {
    const char* name;
    std::vector<Source> sources;
    uint32_t frames;
    // Hand-worked results that do not depend on AddByLaw, so an error shared by the model and the
    // mixer would still show. May be empty.
    std::vector<Spot> spots;
    bool releaseOriginalsAfterDuplicating = false;  // plays duplicates of the sources instead
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name instead
// of a dump of its bytes.
void PrintTo(const MixCase& c, std::ostream* out) { *out << c.name; }

std::vector<int32_t> Ramp(int32_t first, int32_t step, int count) {
    std::vector<int32_t> values;
    for (int i = 0; i < count; ++i) values.push_back(first + step * i);
    return values;
}

// 16-bit samples are stored low byte first. Masking the int32_t keeps the two's complement
// pattern: -200 becomes 0x38, 0xFF.
std::vector<uint8_t> Bytes(const Source& source) {
    std::vector<uint8_t> bytes;
    for (int32_t value : source.samples) {
        if (source.bits == 8) {
            bytes.push_back(uint8_t(value));
        } else {
            bytes.push_back(uint8_t(value & 0xFF));
            bytes.push_back(uint8_t((value >> 8) & 0xFF));
        }
    }
    return bytes;
}

// The floor is a true zero, not the 0.00001 the formula would give at -10000. At -600 the result
// is 10^-0.3 = 0.5012, which turns 10000 into 5012.
double LawGain(int32_t hundredthsDb) {
    return hundredthsDb <= -10000 ? 0.0 : std::pow(10.0, hundredthsDb / 2000.0);
}

// The laws, for one source, added into sums (2 per frame).
void AddByLaw(const Source& source, uint32_t frames, std::vector<double>& sums) {
    const uint32_t count = uint32_t(source.samples.size()) / source.channels;
    const double level = LawGain(source.volume);
    // Pan only ever lowers the far side; the near side stays at the volume's level. With pan -2000
    // the left gain is 1 and the right 0.1, so 20000 gives 20000 and 2000.
    const double gains[2] = {source.pan > 0 ? level * LawGain(-source.pan) : level,
                             source.pan < 0 ? level * LawGain(source.pan) : level};
    // The source frames per output frame in 16.16 fixed point, truncated: 22050 gives 32768 (one
    // half), 48000 gives 71331. The truncation is part of the law, since its error adds up over
    // the frames. The shift needs 64 bits because rates from 65536 up would overflow 32.
    const uint32_t step = uint32_t((uint64_t(source.rate) << 16) / 44100);
    const uint32_t blockAlign = source.channels * source.bits / 8;
    uint64_t position = uint64_t(source.startByte / blockAlign) << 16;
    // Brings a sample to the 16-bit scale. 8-bit data is unsigned with its centre at 128, so 0
    // gives -32768, 128 gives 0 and 255 gives 32512. A mono source returns the same sample for
    // both sides.
    auto value = [&](uint32_t frame, int side) {
        const int32_t stored = source.samples[frame * source.channels + (source.channels == 2 ? side : 0)];
        return source.bits == 8 ? double((stored - 128) * 256) : double(stored);
    };
    for (uint32_t n = 0; n < frames; ++n) {
        const uint32_t frame = uint32_t(position >> 16);
        if (frame >= count) break;  // a one-shot source has ended
        // The last frame needs a neighbour to interpolate towards: a looping source takes its
        // first frame, a one-shot source holds its last value.
        const uint32_t next = frame + 1 < count ? frame + 1 : (source.looping ? 0 : frame);
        const double t = double(position & 0xFFFF) / 65536.0;
        for (int side = 0; side < 2; ++side) {
            const double a = value(frame, side);
            const double b = value(next, side);
            sums[2 * n + side] += (a + (b - a) * t) * gains[side];
        }
        position += step;
        // The remainder keeps the fraction of the position, so a loop whose step is not a whole
        // frame stays in phase across the wrap. An empty source never gets here, as the check
        // above has already left the loop.
        if (source.looping) position %= uint64_t(count) << 16;
    }
}

class Mixer : public testing::TestWithParam<MixCase> {
protected:
    void SetUp() override { device = MixerSoundDevice::Create(); }
    // The buffers are released before the device that made them. Tests hand over ownership by
    // adding a buffer to the list.
    void TearDown() override {
        for (SoundBuffer* buffer : buffers) buffer->Release();
        device->Release();
    }

    // Creates a buffer of exactly the source's size and fills it through one lock of the whole
    // buffer. The caller owns the result.
    SoundBuffer* MakeBuffer(const Source& source) {
        const std::vector<uint8_t> bytes = Bytes(source);
        SoundBufferDesc desc;
        desc.flags = kBufferFlags;
        desc.bytes = uint32_t(bytes.size());
        desc.format = PcmFormat(source.channels, source.rate, source.bits);
        SoundBuffer* buffer = nullptr;
        EXPECT_EQ(device->CreateSoundBuffer(desc, &buffer), SoundResult::Ok);
        void* region = nullptr;
        uint32_t regionBytes = 0;
        // With the entire-buffer flag the size argument of 0 is not what gets locked; the next
        // check expects the full size back, which the copy relies on.
        EXPECT_EQ(buffer->Lock(0, 0, &region, &regionBytes, nullptr, nullptr, kSoundLockEntireBuffer), SoundResult::Ok);
        EXPECT_EQ(regionBytes, bytes.size());
        std::memcpy(region, bytes.data(), bytes.size());
        EXPECT_EQ(buffer->Unlock(region, regionBytes, nullptr, 0), SoundResult::Ok);
        return buffer;
    }

    void Start(SoundBuffer* buffer, const Source& source) {
        EXPECT_EQ(buffer->SetVolume(source.volume), SoundResult::Ok);
        EXPECT_EQ(buffer->SetPan(source.pan), SoundResult::Ok);
        EXPECT_EQ(buffer->SetFrequency(source.rate), SoundResult::Ok);
        // The unrounded byte offset is passed on, so rounding down to a block is left to the
        // buffer.
        EXPECT_EQ(buffer->SetCurrentPosition(source.startByte), SoundResult::Ok);
        EXPECT_EQ(buffer->Play(source.looping ? kSoundPlayLooping : 0), SoundResult::Ok);
    }

    MixerSoundDevice* device = nullptr;
    std::vector<SoundBuffer*> buffers;
};

TEST_P(Mixer, FollowsTheLaws) {
    const MixCase& c = GetParam();
    for (const Source& source : c.sources) {
        SoundBuffer* buffer = MakeBuffer(source);
        if (c.releaseOriginalsAfterDuplicating) {
            SoundBuffer* duplicate = nullptr;
            ASSERT_EQ(device->DuplicateSoundBuffer(buffer, &duplicate), SoundResult::Ok);
            // The original goes before the duplicate has played, so the samples must live as long
            // as any buffer that uses them.
            buffer->Release();
            buffer = duplicate;
        }
        Start(buffer, source);
        buffers.push_back(buffer);
    }
    // The filler is neither silence nor a likely result, so frames that Mix leaves unwritten, such
    // as those after a one-shot's end, fail the comparison.
    std::vector<int16_t> out(2 * c.frames, 0x5555);
    device->Mix(out.data(), c.frames);
    EXPECT_EQ(device->GetMixedFrames(), c.frames);

    std::vector<double> sums(2 * c.frames, 0.0);
    for (const Source& source : c.sources) AddByLaw(source, c.frames, sums);
    int compared = 0;
    for (size_t i = 0; i < sums.size(); ++i) {
        // The distance of the sum's fraction from one half: 500.0 gives 0.5, 500.495 gives 0.005
        // and is skipped. That close, a tiny difference in arithmetic could round the other way.
        const double distance = std::fabs(sums[i] - std::floor(sums[i]) - 0.5);
        if (distance < 0.01) continue;
        // Clamping comes before the cast, because the sum of loud sources can lie outside int16_t:
        // 60000 becomes 32767.
        const double expected = std::clamp(std::nearbyint(sums[i]), -32768.0, 32767.0);
        ASSERT_EQ(out[i], int16_t(expected)) << "frame " << i / 2 << (i % 2 == 0 ? " left" : " right");
        ++compared;
    }
    // Guards against a case that passes because nearly all its samples were skipped.
    EXPECT_GT(compared, int(sums.size()) / 2);
    for (const Spot& spot : c.spots) {
        EXPECT_EQ(out[2 * spot.frame], spot.left) << "frame " << spot.frame;
        EXPECT_EQ(out[2 * spot.frame + 1], spot.right) << "frame " << spot.frame;
    }
}

Source Mono16(std::vector<int32_t> samples) {
    Source source;
    source.samples = std::move(samples);
    return source;
}

// Takes the source by value and returns the changed copy, so that a table entry can adjust a few
// fields inside one expression.
Source With(Source source, const std::function<void(Source&)>& change) {
    change(source);
    return source;
}

const MixCase kCases[] = {
    {"MonoRampAtOutputRate", {Mono16(Ramp(-3000, 997, 16))}, 16, {{0, -3000, -3000}, {15, 11955, 11955}}},
    {"HalfRateInterpolates",
     {With(Mono16(Ramp(0, 1000, 8)), [](Source& s) { s.rate = 22050; })},
     14,
     {{0, 0, 0}, {1, 500, 500}, {2, 1000, 1000}, {3, 1500, 1500}}},
    {"VolumeMinus600", {With(Mono16({10000, 10000}), [](Source& s) { s.volume = -600; })}, 2, {{0, 5012, 5012}}},
    {"VolumeSilent", {With(Mono16({30000, -30000}), [](Source& s) { s.volume = -10000; })}, 2, {{0, 0, 0}, {1, 0, 0}}},
    {"PanRightSilencesLeft", {With(Mono16({20000, 20000}), [](Source& s) { s.pan = 10000; })}, 2, {{0, 0, 20000}}},
    {"PanLeftScalesRight", {With(Mono16({20000, 20000}), [](Source& s) { s.pan = -2000; })}, 2, {{0, 20000, 2000}}},
    {"EightBitCentre",
     {With(Mono16({0x00, 0x80, 0xFF}), [](Source& s) { s.bits = 8; })},
     3,
     {{0, -32768, -32768}, {1, 0, 0}, {2, 32512, 32512}}},
    {"StereoKeepsItsSides",
     {With(Mono16({100, -200, 300, -400, 500, -600}), [](Source& s) { s.channels = 2; })},
     3,
     {{0, 100, -200}, {2, 500, -600}}},
    {"TwoLoudBuffersSaturate", {Mono16({30000, -30000}), Mono16({30000, -30000})}, 2, {{0, 32767, 32767}, {1, -32768, -32768}}},
    {"LoopingWraps",
     {With(Mono16({10, 20, 30, 40}), [](Source& s) { s.looping = true; })},
     10,
     {{3, 40, 40}, {4, 10, 10}, {9, 20, 20}}},
    {"OneShotStopsAtItsEnd", {Mono16({10, 20, 30, 40})}, 8, {{3, 40, 40}, {4, 0, 0}, {7, 0, 0}}},
    {"StartRoundsDownToTheBlock",
     {With(Mono16(Ramp(0, 1, 1000)), [](Source& s) {
         s.channels = 2;
         // Blocks are 4 bytes, so 1001 / 4 gives frame 250, whose samples are 500 and 501.
         s.startByte = 1001;
     })},
     4,
     {{0, 500, 501}}},
    {"MixedFormatsAndRates",
     {With(Mono16(Ramp(-20000, 333, 100)), [](Source& s) {
          s.rate = 11025;
          s.volume = -350;
          s.pan = 1234;
          s.looping = true;
      }),
      With(Mono16(Ramp(0, 2, 120)), [](Source& s) {
          s.bits = 8;
          // At 1.0884 source frames per output frame, the 120 frames run out after output frame
          // 110, so this source ends while the other two play on.
          s.rate = 48000;
          s.pan = -777;
      }),
      With(Mono16(Ramp(5000, -71, 200)), [](Source& s) {
          s.channels = 2;
          s.rate = 32000;
          s.volume = -1500;
      })},
     120,
     {}},
};

INSTANTIATE_TEST_SUITE_P(MixerSoundDevice, Mixer, testing::ValuesIn(kCases), kit::CaseName());

// The loop is 6 frames long, so frame 6 is back at the first sample, 100.
const MixCase kDuplicateCase = {"DuplicatePlaysOnAfterTheOriginalsRelease",
                                {With(Mono16(Ramp(100, 100, 6)), [](Source& s) { s.looping = true; })},
                                12,
                                {{0, 100, 100}, {6, 100, 100}},
                                true};
INSTANTIATE_TEST_SUITE_P(MixerSoundDeviceDuplicate, Mixer, testing::Values(kDuplicateCase), kit::CaseName());

// The buffer's contents are never set, as only its position matters here. 300 frames of 4 bytes
// put both cursors at 1200.
TEST(MixerSoundDevice, CursorAdvancesByFramesTimesBlockAlign) {
    MixerSoundDevice* device = MixerSoundDevice::Create();
    SoundBufferDesc desc;
    desc.flags = kBufferFlags;
    desc.bytes = 4000;
    desc.format = PcmFormat(2, 44100, 16);
    SoundBuffer* buffer = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(desc, &buffer), SoundResult::Ok);
    ASSERT_EQ(buffer->Play(kSoundPlayLooping), SoundResult::Ok);
    std::vector<int16_t> out(2 * 800);
    // Starting at 1 makes a call that leaves them unwritten visible.
    uint32_t play = 1, write = 1;
    device->Mix(out.data(), 300);
    ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), SoundResult::Ok);
    EXPECT_EQ(play, 1200u);
    EXPECT_EQ(write, 1200u);
    device->Mix(out.data(), 800);  // 1100 frames: wraps past the 1000 frames of the buffer
    ASSERT_EQ(buffer->GetCurrentPosition(&play, nullptr), SoundResult::Ok);
    EXPECT_EQ(play, 400u);
    ASSERT_EQ(buffer->Stop(), SoundResult::Ok);
    device->Mix(out.data(), 100);
    ASSERT_EQ(buffer->GetCurrentPosition(&play, nullptr), SoundResult::Ok);
    EXPECT_EQ(play, 400u);  // a stopped buffer keeps its position
    buffer->Release();
    device->Release();
}

}  // namespace
