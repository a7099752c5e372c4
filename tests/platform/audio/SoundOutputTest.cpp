// The SDL output: under the dummy driver the callback runs the mixer, and a
// driver name that names no driver falls back to the dummy one with one log
// line. Waits are generous and assert no timing.
#include "platform/audio/SoundOutput.h"

#include "platform/audio/AudioLog.h"
#include "tests/kit/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace platform;

// Polls until done() or about ten seconds have passed.
template <class Done>
bool WaitFor(Done done) {
    for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

TEST(SoundOutput, DummyDriverRunsTheMixer) {
    kit::ScopedEnvironment environment;
    environment.Set("SDL_AUDIODRIVER", "dummy");
    SoundDevice* device = OpenSoundOutput();
    ASSERT_NE(device, nullptr);
    SoundBufferDesc desc;
    desc.flags = soundbuffer::ControlVolume;
    desc.bytes = 4 * 1000;
    desc.format = PcmFormat(2, 44100, 16);
    SoundBuffer* buffer = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(desc, &buffer), SoundResult::Ok);
    ASSERT_EQ(buffer->Play(kSoundPlayLooping), SoundResult::Ok);
    const uint64_t start = device->GetMixedFrames();
    EXPECT_TRUE(WaitFor([&] { return device->GetMixedFrames() > start + 4096; }));
    uint32_t first = 0;
    ASSERT_EQ(buffer->GetCurrentPosition(&first, nullptr), SoundResult::Ok);
    EXPECT_TRUE(WaitFor([&] {
        uint32_t now = first;
        buffer->GetCurrentPosition(&now, nullptr);
        return now != first;
    }));
    buffer->Release();
    device->Release();  // closes the output and waits for the callback
}

TEST(SoundOutput, UnknownDriverFallsBackToDummyWithOneLine) {
    kit::ScopedEnvironment environment;
    environment.Set("SDL_AUDIODRIVER", "no-such-driver");
    std::vector<std::string> lines;
    SetAudioLogSink([&](const std::string& line) { lines.push_back(line); });
    SoundDevice* device = OpenSoundOutput();
    SetAudioLogSink({});
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("\"dummy\""), std::string::npos) << lines[0];
    const uint64_t start = device->GetMixedFrames();
    EXPECT_TRUE(WaitFor([&] { return device->GetMixedFrames() > start; }));
    device->Release();
}

}  // namespace
