// Look-ups in data.pak: a folder of 5,000 id-named files ("%08X%08X.obj")
// against a folder of 5,000 plain-named ones, the same number of look-ups of
// names spread over each folder. Every look-up must find its entry with the
// size it was packed with, so a fast wrong answer fails the run.
#include "bench/BenchRatio.h"
#include "cCore/cApplication.h"
#include "cCore/cPackFile.h"
#include "cCore/cString.h"
#include "platform/os/ThreadId.h"
#include "tools/bfpack/PackBuilder.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Times cPackFile::FindEntry over two lists of paths into one temporary pack. The first call to
// Pack writes the tree, packs it, opens the result and picks the paths; later calls return the
// same Names, so both benchmarks share one open pack. LookUp then walks a list inside the timed
// loop and compares each size with the one recorded at the same index.
constexpr uint32_t kFilesPerFolder = 5000;
constexpr uint32_t kLookUps = 100;

struct Names {
    std::filesystem::path folder;
    std::vector<std::string> idPaths;     // looked up, spread over the folder
    std::vector<std::string> plainPaths;
    std::vector<uint32_t> sizes;          // of the i-th looked-up file in either folder
};

// The first eight digits alone keep the names distinct, as 4999 * 7919 fits in 32 bits; the second
// product may wrap. For i = 1 the name is 10001EEF9E3779B1.obj.
std::string IdName(uint32_t i) {
    char name[32];
    StrFormat(name, "%08X%08X.obj", 0x10000000u + i * 7919u, i * 2654435761u);
    return name;
}

std::string PlainName(uint32_t i) {
    char name[32];
    StrFormat(name, "entry%05u.obj", i);
    return name;
}

Names& Pack() {
    static Names names = [] {
        Names n;
        n.folder = std::filesystem::temp_directory_path() /
                   ("brz-pack-bench-" + std::to_string(platform::CurrentProcessId()));
        std::filesystem::create_directories(n.folder / "tree" / "Ids");
        std::filesystem::create_directories(n.folder / "tree" / "Plain");
        std::filesystem::create_directories(n.folder / "root");
        for (uint32_t i = 0; i < kFilesPerFolder; ++i) {
            // Sizes cycle through 0 to 6 bytes, so empty files are packed too.
            const std::string bytes(i % 7, 'x');
            // The temporary stream closes at the end of the statement, so the bytes are written
            // out before BuildPack runs.
            std::ofstream(n.folder / "tree" / "Ids" / IdName(i), std::ios::binary) << bytes;
            std::ofstream(n.folder / "tree" / "Plain" / PlainName(i), std::ios::binary) << bytes;
        }
        if (!tools::BuildPack(n.folder / "tree", n.folder / "root" / "data.pak", 2048).ok) std::abort();
        if (!SetDataFolder((n.folder / "root").c_str()) || !cPackFile::Open() || !cPackFile::IsOpen()) std::abort();
        for (uint32_t k = 0; k < kLookUps; ++k) {
            // Takes the middle of each stride of 50 files: k = 0 gives 25 and k = 99 gives 4975,
            // below the 5000 files written.
            const uint32_t i = (k * kFilesPerFolder) / kLookUps + kFilesPerFolder / (2 * kLookUps);
            n.idPaths.push_back("Ids/" + IdName(i));
            n.plainPaths.push_back("Plain/" + PlainName(i));
            n.sizes.push_back(i % 7);
        }
        std::atexit([] {
            cPackFile::Close();
            std::filesystem::remove_all(Pack().folder);
        });
        return n;
    }();
    return names;
}

// The paths must be one of the lists in Names, because sizes is read with the same index.
void LookUp(benchmark::State& state, const std::vector<std::string>& paths) {
    const Names& names = Pack();
    for (auto _ : state) {
        for (size_t k = 0; k < paths.size(); ++k) {
            // No packed file is larger than 6 bytes, so a size left unwritten by the look-up
            // cannot match.
            uint32_t size = 0xFFFFFFFFu;
            if (!cPackFile::FindEntry(cPackFile::kRootNode, paths[k].c_str(), nullptr, &size) ||
                size != names.sizes[k]) {
                state.SkipWithError("entry not found");
                return;
            }
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(paths.size()));
}

void PlainNames(benchmark::State& state) { LookUp(state, Pack().plainPaths); }
void IdNames(benchmark::State& state) { LookUp(state, Pack().idPaths); }

}  // namespace

BENCHMARK(PlainNames)->Unit(benchmark::kMicrosecond);
BENCHMARK(IdNames)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    return bench::RunWithRatios(argc, argv, {{"IdNames", "PlainNames"}});
}
