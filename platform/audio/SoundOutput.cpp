/*
 * Joins a mixer to SDL's audio output behind the common device interface. Buffer calls and the
 * frame count are forwarded to the mixer from the caller's thread, while SDL's audio thread pulls
 * finished frames out of the same mixer through the callback. Opening tries SDL's default driver
 * first and the silent one second, on the same device object. The mixer's lifetime spans the
 * output's: it is made first and let go after the output is closed.
 */
#include "platform/audio/SoundOutput.h"

#include "platform/audio/AudioLog.h"
#include "platform/audio/SoundMixer.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <new>
#include <string>

namespace platform {

namespace {

constexpr const char* kFallbackDriver = "dummy";
constexpr uint16_t kCallbackFrames = 1024;

class SdlSoundDevice final : public SoundDevice {
public:
    // Takes over the caller's reference to the mixer, and the destructor gives it back.
    explicit SdlSoundDevice(MixerSoundDevice* mixer) : mixer(mixer) {}

    // Starts SDL's audio part, on driver when one is given, and opens the
    // default output; false with SDL's reason in outError.
    bool Open(const char* driver, std::string& outError) {
        if (driver != nullptr) SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver, SDL_HINT_OVERRIDE);
        const bool started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        // The driver choice is needed only while SDL starts its audio part. Resetting the hint
        // keeps it from steering a later start.
        if (driver != nullptr) SDL_ResetHint(SDL_HINT_AUDIODRIVER);
        if (!started) {
            outError = SDL_GetError();
            return false;
        }
        SDL_AudioSpec wanted{};
        wanted.freq = int(kSoundOutputRate);
        wanted.format = AUDIO_S16SYS;
        wanted.channels = 2;
        wanted.samples = kCallbackFrames;
        wanted.callback = &Callback;
        wanted.userdata = mixer;
        SDL_AudioSpec obtained{};
        // No format changes are allowed, so SDL converts for the hardware and the callback can
        // rely on 16-bit stereo.
        output = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
        if (output == 0) {
            outError = SDL_GetError();
            // Undoes the start above, so that a second Open can start the audio part afresh with
            // another driver. With output still 0, the destructor closes nothing.
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        // SDL opens a device paused; the callback does not run until this call.
        SDL_PauseAudioDevice(output, 0);
        return true;
    }

    uint32_t AddRef() override { return references.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint32_t Release() override {
        const uint32_t left = references.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }
    SoundResult SetCooperativeLevel(Window* window, uint32_t level) override {
        return mixer->SetCooperativeLevel(window, level);
    }
    SoundResult CreateSoundBuffer(const SoundBufferDesc& desc, SoundBuffer** outBuffer) override {
        return mixer->CreateSoundBuffer(desc, outBuffer);
    }
    SoundResult DuplicateSoundBuffer(SoundBuffer* original, SoundBuffer** outBuffer) override {
        return mixer->DuplicateSoundBuffer(original, outBuffer);
    }
    uint64_t GetMixedFrames() const override { return mixer->GetMixedFrames(); }

private:
    // Closing waits for a running callback; buffers still held keep the mixer.
    ~SdlSoundDevice() override {
        if (output != 0) {
            SDL_CloseAudioDevice(output);
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
        // Must come after the close, because the callback uses the mixer through a plain pointer
        // that holds no reference.
        mixer->Release();
    }

    static void Callback(void* userdata, Uint8* stream, int length) {
        // SDL gives the length in bytes, and a stereo frame of 16-bit samples takes 4: 4096 bytes
        // are 1024 frames.
        static_cast<MixerSoundDevice*>(userdata)->Mix(reinterpret_cast<int16_t*>(stream), uint32_t(length) / 4);
    }

    MixerSoundDevice* const mixer;
    SDL_AudioDeviceID output = 0;
    std::atomic<uint32_t> references{1};
};

}  // namespace

SoundDevice* OpenSoundOutput() {
    MixerSoundDevice* mixer = MixerSoundDevice::Create();
    if (mixer == nullptr) return nullptr;
    auto* device = new (std::nothrow) SdlSoundDevice(mixer);
    if (device == nullptr) {
        mixer->Release();
        return nullptr;
    }
    std::string error;
    if (device->Open(nullptr, error)) return device;
    AudioLog("no sound output (%s): running silent on SDL's \"%s\" driver", error.c_str(), kFallbackDriver);
    if (device->Open(kFallbackDriver, error)) return device;
    AudioLog("SDL's \"%s\" driver failed too (%s)", kFallbackDriver, error.c_str());
    device->Release();
    return nullptr;
}

}  // namespace platform
