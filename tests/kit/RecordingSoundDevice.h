#pragma once
// A sound device that forwards every call to an inner device and logs one
// line per call: "Call(arguments) = RESULT" for the device, "#2 Call(...) =
// RESULT" for buffers, which are named by their creation number here (never
// by address). Any thread may call.
#include "platform/audio/SoundDevice.h"

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

class RecordingSoundDevice final : public platform::SoundDevice {
public:
    // Takes over one reference to inner; starts with one reference of its own.
    explicit RecordingSoundDevice(platform::SoundDevice* inner) : inner(inner) {}

    // Every line, or those of one call ("SetVolume" matches "#3 SetVolume(-600) = Ok").
    std::vector<std::string> Lines(std::string_view call = {});
    // The lines of one buffer, without its "#n " tag.
    std::vector<std::string> BufferLines(uint32_t number);
    void ClearLines();

    uint32_t AddRef() override;
    uint32_t Release() override;
    platform::SoundResult SetCooperativeLevel(platform::Window* window, uint32_t level) override;
    platform::SoundResult CreateSoundBuffer(const platform::SoundBufferDesc& desc,
                                            platform::SoundBuffer** outBuffer) override;
    platform::SoundResult DuplicateSoundBuffer(platform::SoundBuffer* original,
                                               platform::SoundBuffer** outBuffer) override;
    uint64_t GetMixedFrames() const override { return inner->GetMixedFrames(); }

    void Log(std::string line);

private:
    ~RecordingSoundDevice() override;
    platform::SoundResult Wrap(platform::SoundResult result, platform::SoundBuffer* made,
                               platform::SoundBuffer** outBuffer, uint32_t* outNumber);

    platform::SoundDevice* const inner;
    std::mutex mutex;
    std::vector<std::string> lines;
    std::atomic<uint32_t> references{1};
    uint32_t created = 0;
};

// "PCM 2x16 44100": tag, channels x bits, rate (and the block align when it does not follow).
std::string FormatText(const platform::SoundFormat& format);

}  // namespace kit
