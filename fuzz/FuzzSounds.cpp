// Sounds as their files hold them, heard through the memory mixer. An input
// that starts "RIFF" is a wave file: read through to its end by the wave
// reader, then queued as a music track and streamed for a few blocks, as the
// music category plays it. Any other input is a sound data object (class id,
// then its chunks with the wave chunk inside): read in the scene's pool,
// played on a channel for one block and stopped.
#include "engine/audio_input/eAudioStreamer.h"
#include "engine/audio_input/eSoundData.h"
#include "engine/audio_input/eSoundSystem.h"
#include "engine/audio_input/eWaveReader.h"
#include "fuzz/FuzzScene.h"
#include "fuzz/MemoryFileSystem.h"
#include "platform/audio/RiffFile.h"
#include "platform/audio/SoundMixer.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* kTrackPath = "/fuzz/Sounds/fuzz.mus";
constexpr uint32_t kBlockFrames = 1024;
constexpr uint32_t kPieceBytes = 8192;
constexpr int32_t kTrackFrames = 3;
constexpr int32_t kFrameTicks = 10;

void Mix() {
    static int16_t out[2 * kBlockFrames];
    fuzz::StartSound().Mix(out, kBlockFrames);
}

// Reads the data chunk through in pieces, as far as the file holds it, the
// way the streamer bounds its reads; no read gives more than it was asked.
void ReadThrough() {
    eWaveReader reader;
    if (OpenWaveFile(reader, kTrackPath)) {
        static uint8_t piece[kPieceBytes];
        for (uint32_t left = reader.dataSize; left > 0;) {
            const uint32_t asked = left < kPieceBytes ? left : kPieceBytes;
            const uint32_t got = ReadWaveFile(reader, piece, asked);
            if (got > asked) {
                std::fprintf(stderr, "fuzz: the wave reader gave %u bytes for %u\n", got, asked);
                std::abort();
            }
            if (got == 0) break;
            left -= got;
        }
    }
    CloseWaveFile(reader);
}

// The streamer's steps as the sound system's frames take them, each once
// the worker is idle; at the end the track is stopped and its file closed.
void Stream(bool looping) {
    eAudioStreamer& streamer = *GetAudioStreamer();
    platform::SoundBuffer* buffer = streamer.Queue(kTrackPath, 0, looping);
    if (buffer == nullptr) return;
    for (int32_t frame = 0; frame < kTrackFrames; ++frame) {
        streamer.WaitUntilIdle();
        streamer.FrameStep();
        streamer.WaitUntilIdle();
        Mix();
    }
    streamer.StopStreamBuffer(buffer);
    streamer.WaitUntilIdle();
    streamer.FrameStep();
    streamer.WaitUntilIdle();
    streamer.CloseTrack();
}

void Play(cBase* object) {
    eSoundData* data = eSoundData::Cast(object);
    if (data == nullptr || !fuzz::Scene::Register(data)) return;
    data->flags |= cObject::kLoaded;
    const int32_t channel = PlaySoundData(data->GetHandle(), nullptr, 0, 0, false, 1.0f, -1);
    UpdateSoundSystem(kFrameTicks, 0, nullptr, nullptr);
    Mix();
    if (channel >= 0) StopChannel(channel, 0);
    UpdateSoundSystem(kFrameTicks, 0, nullptr, nullptr);
    StopAllChannels();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::StartEngine();
    fuzz::Scene::Get();
    fuzz::StartSound();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Scene& scene = fuzz::Scene::Get();
    fuzz::Files().Clear();
    if (fuzz::Word(data, size, 0) == platform::RiffId("RIFF")) {
        fuzz::Files().SetFile(kTrackPath, data, size);
        ReadThrough();
        Stream((size & 1) != 0);
    } else if (cBase* object = scene.ReadChild(data, size, eSoundData::GetStaticType())) {
        Play(object);
        delete object;
    }
    scene.Sweep();
    return 0;
}
