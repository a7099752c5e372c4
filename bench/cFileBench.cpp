// Reading a 1 MB file through cFile, from a loose file and from an entry of
// data.pak, against the same reads from memory: in u32 fields, as object
// readers take them, and in one piece. Each run opens, reads and closes; the
// sums are checked against memory's, so a fast wrong answer fails the run.
#include "cCore/cApplication.h"
#include "cCore/cFile.h"
#include "cCore/cPackFile.h"
#include "platform/os/ThreadId.h"
#include "tools/bfpack/PackBuilder.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kBytes = 1 << 20;

struct Data {
    std::filesystem::path folder;
    std::vector<uint8_t> memory;
    std::string loosePath;
    std::string packPath;
    uint64_t sum = 0;
};

// Adds the bytes up as u32 fields in the machine's own byte order, as a 4-byte file read into a
// uint32_t does, so the sums compare directly. memcpy avoids alignment and aliasing trouble. A
// tail shorter than 4 bytes is ignored, and 262,144 fields stay far below the 64-bit limit.
uint64_t SumFields(const uint8_t* bytes, uint32_t count) {
    uint64_t sum = 0;
    for (uint32_t i = 0; i + 4 <= count; i += 4) {
        uint32_t field;
        std::memcpy(&field, bytes + i, 4);
        sum += field;
    }
    return sum;
}

// A loose copy under loose/, and a pack of the same file as the data root's data.pak.
Data& Files() {
    // Built once, by the first benchmark that asks, and shared by the rest.
    static Data data = [] {
        Data d;
        // The process id keeps two runs at the same time out of each other's folder.
        d.folder = std::filesystem::temp_directory_path() / ("brz-file-bench-" + std::to_string(platform::CurrentProcessId()));
        std::filesystem::create_directories(d.folder / "tree" / "Objects");
        std::filesystem::create_directories(d.folder / "root");
        std::filesystem::create_directories(d.folder / "loose");
        d.memory.resize(kBytes);
        // The seed is fixed, so the contents and the sum are the same on every run; the top byte
        // is taken because the generator's low bits repeat quickly.
        uint32_t x = 20110822;
        for (uint8_t& b : d.memory) {
            x = x * 1103515245u + 12345u;
            b = static_cast<uint8_t>(x >> 24);
        }
        for (const auto& path : {d.folder / "tree" / "Objects" / "big.bin", d.folder / "loose" / "big.bin"}) {
            // The temporary stream closes at the end of the statement, so the tree's file is
            // written out before BuildPack reads it.
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(d.memory.data()), kBytes);
        }
        if (!tools::BuildPack(d.folder / "tree", d.folder / "root" / "data.pak", 2048).ok) std::abort();
        // The data folder must be set before the pack is opened, since the pack is the data.pak
        // inside it.
        if (!SetDataFolder((d.folder / "root").c_str()) || !cPackFile::Open() || !cPackFile::IsOpen()) std::abort();
        d.loosePath = (d.folder / "loose" / "big.bin").string();
        // No loose file exists at this path, because root holds only data.pak; a read that
        // succeeds here was served by the pack.
        d.packPath = (d.folder / "root" / "Objects" / "big.bin").string();
        d.sum = SumFields(d.memory.data(), kBytes);
        std::atexit([] {
            cPackFile::Close();
            std::filesystem::remove_all(Files().folder);
        });
        return d;
    }();
    return data;
}

// A null path selects the memory baseline. With a path, the open, 262,144 reads of 4 bytes and the
// close are all timed.
void ReadFields(benchmark::State& state, const std::string* path) {
    Data& data = Files();
    for (auto _ : state) {
        uint64_t sum = 0;
        if (path == nullptr) {
            sum = SumFields(data.memory.data(), kBytes);
        } else {
            cFile* file = cFile::Open(path->c_str());
            if (file == nullptr) std::abort();
            uint32_t field = 0;
            for (uint32_t i = 0; i < kBytes; i += 4) {
                // The returned count is not looked at here; the sum check after the loop is what
                // judges the reads.
                cFile::Read(file, &field, 4);
                sum += field;
            }
            cFile::Close(file);
        }
        if (sum != data.sum) state.SkipWithError("wrong sum");
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}

// Same choice of source as ReadFields, but one read of the full size. The output buffer is
// allocated before the timed loop.
void ReadWhole(benchmark::State& state, const std::string* path) {
    Data& data = Files();
    std::vector<uint8_t> out(kBytes);
    for (auto _ : state) {
        if (path == nullptr) {
            std::memcpy(out.data(), data.memory.data(), kBytes);
        } else {
            cFile* file = cFile::Open(path->c_str());
            if (file == nullptr || cFile::Read(file, out.data(), kBytes) != kBytes) std::abort();
            cFile::Close(file);
        }
        benchmark::DoNotOptimize(out.data());
        // Makes the compiler treat the copied bytes as used, so the copy is not optimised away.
        benchmark::ClobberMemory();
        // Only the last byte is compared, as a full compare would be timed along with the read;
        // for files the byte count was checked above.
        if (out[kBytes - 1] != data.memory[kBytes - 1]) state.SkipWithError("wrong bytes");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}

void FieldsFromMemory(benchmark::State& state) { ReadFields(state, nullptr); }
// Files() is evaluated before the timed loop starts, so building the files is not measured, and
// the pointer stays valid because the data is static.
void FieldsFromLooseFile(benchmark::State& state) { ReadFields(state, &Files().loosePath); }
void FieldsFromPackEntry(benchmark::State& state) { ReadFields(state, &Files().packPath); }
void WholeFromMemory(benchmark::State& state) { ReadWhole(state, nullptr); }
void WholeFromLooseFile(benchmark::State& state) { ReadWhole(state, &Files().loosePath); }
void WholeFromPackEntry(benchmark::State& state) { ReadWhole(state, &Files().packPath); }

}  // namespace

BENCHMARK(FieldsFromMemory)->Unit(benchmark::kMicrosecond);
BENCHMARK(FieldsFromLooseFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(FieldsFromPackEntry)->Unit(benchmark::kMicrosecond);
BENCHMARK(WholeFromMemory)->Unit(benchmark::kMicrosecond);
BENCHMARK(WholeFromLooseFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(WholeFromPackEntry)->Unit(benchmark::kMicrosecond);
