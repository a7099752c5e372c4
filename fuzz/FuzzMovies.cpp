// Movie files as the game plays them: the input is "Movies/fuzz.wmv" under
// the data folder, opened by the movie player by name, and played to its
// end on the software device, its sound pulled through the memory mixer.
// The codec libraries open files by path, so this target keeps its data
// folder on the disk, in a folder of its own removed at the end. Pictures
// are presented as soon as they are decoded, and no side may exceed
// kMaxFuzzMovieSide: a legal picture of the game's largest side would take
// more than the run's allocation limit. The surfaces' canaries catch a
// write past a picture made inside the codec libraries, which the
// sanitizers do not see.
#include "cCore/cApplication.h"
#include "engine/audio_input/eSoundChannel.h"
#include "engine/video/eMoviePlayer.h"
#include "fuzz/FuzzScene.h"
#include "platform/audio/SoundMixer.h"
#include "platform/movie/MovieFactory.h"
#include "platform/os/FileSystem.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

constexpr uint32_t kMaxFuzzMovieSide = 256;
constexpr uint32_t kMixFrames = 4410;  // a tenth of a second of sound per step
constexpr int32_t kMaxSteps = 100;     // past the end of any movie the seeds hold

std::filesystem::path folder;
std::unique_ptr<platform::MovieFactory> factory;

[[noreturn]] void Stop(const char* what) {
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::StartEngine();
    fuzz::StartSound();
    char name[] = "/tmp/fuzz-movies-XXXXXX";
    if (mkdtemp(name) == nullptr) Stop("no folder for the movie");
    folder = name;
    std::error_code error;
    std::filesystem::create_directories(folder / "Movies", error);
    platform::SetFileSystem(nullptr);
    if (error || !SetDataFolder(folder.c_str())) Stop("no data folder for the movie");
    platform::MovieFactoryOptions options;
    options.soundDevice = [] { return GetSoundChannelTable().device; };
    options.unpaced = true;
    options.maxSide = kMaxFuzzMovieSide;
    factory = platform::CreateMovieFactory(options);
    SetMovieFactory(factory.get());
    std::atexit([] {
        SetMovieFactory(nullptr);
        factory.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream out(folder / "Movies" / "fuzz.wmv", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        if (!out) Stop("the movie could not be written");
    }
    static int16_t mixed[2 * kMixFrames];
    MoviePlayer player;
    if (player.Open("fuzz")) {
        uint32_t ticks = 0;
        for (int32_t step = 0; step < kMaxSteps && player.Update(&ticks); ++step) {
            fuzz::StartSound().Mix(mixed, kMixFrames);
        }
    }
    player.Stop();
    fuzz::CheckSurfaceGuards();
    return 0;
}
