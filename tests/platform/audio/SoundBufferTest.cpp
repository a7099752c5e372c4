// Buffer calls of the mixer's device: refused values change nothing, missing
// controls refuse both calls, formats outside what the mixer plays refuse
// creation, the primary buffer takes only the output format, and locks hand
// out staging regions that reach the samples at Unlock.
#include "platform/audio/SoundMixer.h"

#include "tests/kit/kit.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace platform;

// The tests drive sound buffers through result codes, getters and the samples that the device
// mixes. The fixture gives each test a new device, and its helper creates buffers and keeps the
// creation result, so a failed creation can be checked for its reason. A test releases its buffers
// itself before the fixture releases the device. The table of bad formats runs on the same
// fixture.
constexpr uint32_t kAllControls = soundbuffer::ControlVolume | soundbuffer::ControlPan | soundbuffer::ControlFrequency;

class SoundBuffers : public testing::Test {
protected:
    void SetUp() override { device = MixerSoundDevice::Create(); }
    void TearDown() override { device->Release(); }

    // Returns null when creation fails, as the pointer starts out null, and leaves the reason in
    // last until the next call.
    SoundBuffer* Make(uint32_t flags, uint32_t bytes, const SoundFormat& format) {
        SoundBufferDesc desc;
        desc.flags = flags;
        desc.bytes = bytes;
        desc.format = format;
        SoundBuffer* buffer = nullptr;
        last = device->CreateSoundBuffer(desc, &buffer);
        return buffer;
    }

    MixerSoundDevice* device = nullptr;
    SoundResult last = SoundResult::Ok;
};

TEST_F(SoundBuffers, OutOfRangeValuesFailAndChangeNothing) {
    SoundBuffer* buffer = Make(kAllControls, 400, PcmFormat(1, 22050, 16));
    ASSERT_NE(buffer, nullptr);
    // Accepted, distinctive values go in first, so that a refused call which clamps or resets a
    // setting shows up in the getters.
    ASSERT_EQ(buffer->SetVolume(-600), SoundResult::Ok);
    ASSERT_EQ(buffer->SetPan(300), SoundResult::Ok);
    ASSERT_EQ(buffer->SetFrequency(30000), SoundResult::Ok);
    // Any positive volume tried is refused, even 1, while pan fails only past 10000 on either
    // side. The frequencies 99 and 200001 lie one step outside the rates that creation accepts.
    for (int32_t volume : {-10001, 1, 600}) EXPECT_EQ(buffer->SetVolume(volume), SoundResult::InvalidParameter);
    for (int32_t pan : {-10001, 10001}) EXPECT_EQ(buffer->SetPan(pan), SoundResult::InvalidParameter);
    for (uint32_t hz : {50u, 99u, 200001u, 300000u}) EXPECT_EQ(buffer->SetFrequency(hz), SoundResult::InvalidParameter);
    int32_t volume = 0, pan = 0;
    uint32_t hz = 0;
    ASSERT_EQ(buffer->GetVolume(&volume), SoundResult::Ok);
    ASSERT_EQ(buffer->GetPan(&pan), SoundResult::Ok);
    ASSERT_EQ(buffer->GetFrequency(&hz), SoundResult::Ok);
    EXPECT_EQ(volume, -600);
    EXPECT_EQ(pan, 300);
    EXPECT_EQ(hz, 30000u);
    EXPECT_EQ(buffer->SetCurrentPosition(400), SoundResult::InvalidParameter);  // the end
    EXPECT_EQ(buffer->SetCurrentPosition(399), SoundResult::Ok);
    uint32_t play = 0;
    ASSERT_EQ(buffer->GetCurrentPosition(&play, nullptr), SoundResult::Ok);
    // Positions fall back to the start of a sample block: with 2 bytes per block, 399 becomes 398.
    EXPECT_EQ(play, 398u);
    buffer->Release();
}

TEST_F(SoundBuffers, MissingControlsRefuseTheirCalls) {
    SoundBuffer* buffer = Make(soundbuffer::ControlVolume | soundbuffer::ControlPan, 400, PcmFormat(2, 44100, 16));
    ASSERT_NE(buffer, nullptr);
    // A marker value: the refused getter must leave the caller's variable as it was.
    uint32_t hz = 7;
    EXPECT_EQ(buffer->SetFrequency(22050), SoundResult::ControlUnavailable);
    EXPECT_EQ(buffer->GetFrequency(&hz), SoundResult::ControlUnavailable);
    EXPECT_EQ(hz, 7u);
    // Controls are independent, so the missing frequency control does not affect volume.
    EXPECT_EQ(buffer->SetVolume(-100), SoundResult::Ok);
    buffer->Release();

    SoundBuffer* bare = Make(0, 400, PcmFormat(2, 44100, 16));
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->SetVolume(-100), SoundResult::ControlUnavailable);
    EXPECT_EQ(bare->SetPan(100), SoundResult::ControlUnavailable);
    bare->Release();
}

struct BadFormat {
    const char* name;
    SoundFormat format;
    uint32_t bytes;
};

// GoogleTest finds this overload by argument type and prints the row's name in place of the raw
// bytes of the struct.
void PrintTo(const BadFormat& c, std::ostream* out) { *out << c.name; }

// Takes the format by value and alters the copy, to build headers that PcmFormat would not
// produce, such as 16-bit stereo with a block of 2 instead of 4.
SoundFormat Changed(SoundFormat format, uint16_t tag, uint16_t blockAlign) {
    format.formatTag = tag;
    format.blockAlign = blockAlign;
    return format;
}

// Sizes are whole blocks wherever the format is the fault, so nothing else can cause the refusal:
// 99 is 33 blocks of 3 bytes, 96 is 16 blocks of 6. The last two rows have a valid format and a
// size below one block.
const BadFormat kBadFormats[] = {
    {"NotPcm", Changed(PcmFormat(1, 22050, 16), 3, 2), 100},
    {"BlockAlignMismatch", Changed(PcmFormat(2, 22050, 16), 1, 2), 100},
    {"TwentyFourBits", PcmFormat(1, 22050, 24), 99},
    {"ThreeChannels", PcmFormat(3, 22050, 16), 96},
    {"NoChannels", PcmFormat(0, 22050, 16), 96},
    {"RateTooLow", PcmFormat(1, 99, 16), 100},
    {"RateTooHigh", PcmFormat(1, 200001, 16), 100},
    {"NoBytes", PcmFormat(1, 22050, 16), 0},
    {"LessThanABlock", PcmFormat(2, 22050, 16), 3},
};

// WithParamInterface adds only the parameter; TestWithParam would bring in a second testing::Test
// base beside the fixture's.
class BadFormats : public SoundBuffers, public testing::WithParamInterface<BadFormat> {};

TEST_P(BadFormats, FailCreation) {
    EXPECT_EQ(Make(kAllControls, GetParam().bytes, GetParam().format), nullptr);
    EXPECT_EQ(last, SoundResult::InvalidParameter);
}

INSTANTIATE_TEST_SUITE_P(MixerSoundDevice, BadFormats, testing::ValuesIn(kBadFormats), kit::CaseName());

TEST_F(SoundBuffers, AcceptedFormatsAtTheirLimits) {
    for (const SoundFormat& format : {PcmFormat(1, 100, 8), PcmFormat(2, 200000, 16), PcmFormat(2, 11025, 8)}) {
        // One block is the smallest size accepted: 1, 4 and 2 bytes for these three formats.
        SoundBuffer* buffer = Make(0, format.blockAlign, format);
        ASSERT_NE(buffer, nullptr) << format.samplesPerSecond;
        SoundFormat read;
        ASSERT_EQ(buffer->GetFormat(&read), SoundResult::Ok);
        EXPECT_EQ(read, format);
        buffer->Release();
    }
}

TEST_F(SoundBuffers, PrimaryBufferTakesOnlyTheOutputFormat) {
    // The primary buffer is created with no bytes and a blank format, although zero bytes make an
    // ordinary buffer fail.
    SoundBuffer* primary = Make(soundbuffer::Primary | soundbuffer::Control3D, 0, SoundFormat{});
    ASSERT_NE(primary, nullptr);
    SoundFormat output = PcmFormat(2, 44100, 16);
    // 2 channels of 2 bytes make a block of 4, and 44100 * 4 = 176400 bytes per second.
    EXPECT_EQ(output.blockAlign, 4);
    EXPECT_EQ(output.averageBytesPerSecond, 176400u);
    EXPECT_EQ(primary->SetFormat(output), SoundResult::Ok);
    // Each refused format differs from the output in one respect, first the rate and then the
    // channel count.
    EXPECT_EQ(primary->SetFormat(PcmFormat(2, 22050, 16)), SoundResult::InvalidParameter);
    EXPECT_EQ(primary->SetFormat(PcmFormat(1, 44100, 16)), SoundResult::InvalidParameter);
    EXPECT_EQ(primary->Play(kSoundPlayLooping), SoundResult::Ok);
    void* region = nullptr;
    uint32_t bytes = 0;
    EXPECT_EQ(primary->Lock(0, 4, &region, &bytes, nullptr, nullptr, 0), SoundResult::InvalidCall);
    SoundBuffer* copy = nullptr;
    EXPECT_EQ(device->DuplicateSoundBuffer(primary, &copy), SoundResult::InvalidParameter);
    // Filled with ones so that the zeros must come from Mix: 4 stereo frames are 8 samples.
    int16_t out[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    device->Mix(out, 4);  // the primary buffer plays nothing itself
    for (int16_t sample : out) EXPECT_EQ(sample, 0);
    primary->Release();
}

TEST_F(SoundBuffers, LockWrapsIntoTwoRegionsThatReachTheSamplesAtUnlock) {
    // 8-bit mono at the output rate: one byte is one frame, so byte n is heard in output frame n
    // without resampling.
    SoundBuffer* buffer = Make(0, 16, PcmFormat(1, 44100, 8));
    ASSERT_NE(buffer, nullptr);
    void* first = nullptr;
    void* second = nullptr;
    uint32_t firstBytes = 0, secondBytes = 0;
    // 12 + 8 runs 4 bytes past the end of 16, so the first region covers bytes 12 to 15 and the
    // second bytes 0 to 3.
    ASSERT_EQ(buffer->Lock(12, 8, &first, &firstBytes, &second, &secondBytes, 0), SoundResult::Ok);
    EXPECT_EQ(firstBytes, 4u);
    EXPECT_EQ(secondBytes, 4u);
    // Only one lock at a time. The refused call must also leave the pointers and counts alone,
    // since the lines below still use those of the first lock.
    EXPECT_EQ(buffer->Lock(0, 4, &first, &firstBytes, &second, &secondBytes, 0), SoundResult::InvalidCall);
    std::memset(first, 0xFF, firstBytes);
    std::memset(second, 0x80, secondBytes);
    // An Unlock with the wrong pointer is refused but keeps the lock, so the correct call after it
    // still succeeds.
    EXPECT_EQ(buffer->Unlock(second, 4, nullptr, 0), SoundResult::InvalidParameter);
    ASSERT_EQ(buffer->Unlock(first, firstBytes, second, secondBytes), SoundResult::Ok);
    EXPECT_EQ(buffer->Unlock(first, firstBytes, second, secondBytes), SoundResult::InvalidCall);

    // The samples are now 80 (silence) x 4, the zeros of a new buffer x 8, then FF x 4.
    ASSERT_EQ(buffer->Play(0), SoundResult::Ok);
    // Left and right alternate, so out[2 * n] is the left sample of frame n.
    int16_t out[2 * 16];
    device->Mix(out, 16);
    // 8-bit samples are unsigned around 128 and scaled by 256: 0x80 gives 0, 0 gives -128 * 256 =
    // -32768, and 0xFF gives 127 * 256 = 32512. Frame 0 comes from the second region, 6 from the
    // untouched middle and 15 from the first region.
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[2 * 6], -32768);
    EXPECT_EQ(out[2 * 15], 32512);

    // A lock may wrap past the end but must start inside the buffer, so offset 16 already fails.
    for (uint32_t offset : {16u, 20u}) {
        EXPECT_EQ(buffer->Lock(offset, 4, &first, &firstBytes, &second, &secondBytes, 0), SoundResult::InvalidParameter);
    }
    // One byte more than the whole buffer, which would make the regions overlap.
    EXPECT_EQ(buffer->Lock(0, 17, &first, &firstBytes, &second, &secondBytes, 0), SoundResult::InvalidParameter);
    buffer->Release();
}

}  // namespace
