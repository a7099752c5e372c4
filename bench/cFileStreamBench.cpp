// Reading a 1 MB object's u32 fields through the chunk reader: from an object
// file through cFileStream (a loose file and an entry of data.pak) against the
// same bytes in a cMemoryStream, in one run. Each iteration opens the file,
// reads the info chunk and every field, and closes it; the sums are checked,
// so a fast wrong answer fails the run.
#include "cCore/cApplication.h"
#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cFile.h"
#include "cCore/cFileStream.h"
#include "cCore/cMemoryStream.h"
#include "cCore/cPackFile.h"
#include "tools/bfpack/PackBuilder.h"
#include "platform/os/ThreadId.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kFieldCount = (1u << 20) / 4;

struct Data {
    std::filesystem::path folder;
    std::vector<uint8_t> bytes;  // the whole object file
    std::string loosePath;
    std::string packPath;
    uint64_t sum = 0;
};

// The object's chunks: the info chunk, then one chunk of fields.
uint64_t ReadObject(cObjectStream& stream) {
    cChunkReader header;
    cObjectInfo info;
    if (!header.Begin(stream, kObjectHeaderVersion, 0) || !ReadObjectInfo(stream, &info)) std::abort();
    cChunkReader fields;
    if (!fields.Begin(stream, 1, 0)) std::abort();
    uint64_t sum = 0;
    for (uint32_t i = 0; i < kFieldCount; ++i) sum += fields.ReadUInt32();
    fields.End();
    header.End();
    return sum;
}

Data& Files() {
    static Data data = [] {
        Data d;
        cMemoryStream stream;
        cChunkWriter writer(stream);
        writer.WriteUInt32(kObjectFileMagic);
        writer.WriteUInt32(kObjectFileVersion);
        cChunkWriter header;
        header.Begin(stream, kObjectHeaderVersion);
        cChunkWriter info;
        info.Begin(stream, kObjectInfoVersion);
        for (int i = 0; i < 14; ++i) info.WriteUInt32(i == 7 ? 20 : 0);  // offset, stamp, id, name, class, tag, size
        info.End();
        cChunkWriter fields;
        fields.Begin(stream, 1);
        uint32_t x = 20110822;
        for (uint32_t i = 0; i < kFieldCount; ++i) {
            x = x * 1103515245u + 12345u;
            fields.WriteUInt32(x);
            d.sum += x;
        }
        fields.End();
        header.End();
        writer.WriteUInt32(kObjectFileEndMarker);
        d.bytes = stream.Bytes();

        d.folder = std::filesystem::temp_directory_path() / ("brz-object-bench-" + std::to_string(platform::CurrentProcessId()));
        std::filesystem::create_directories(d.folder / "tree" / "Objects");
        std::filesystem::create_directories(d.folder / "root");
        std::filesystem::create_directories(d.folder / "loose");
        for (const auto& path : {d.folder / "tree" / "Objects" / "big.obj", d.folder / "loose" / "big.obj"}) {
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(d.bytes.data()), static_cast<std::streamsize>(d.bytes.size()));
        }
        if (!tools::BuildPack(d.folder / "tree", d.folder / "root" / "data.pak", 2048).ok) std::abort();
        if (!SetDataFolder((d.folder / "root").c_str()) || !cPackFile::Open() || !cPackFile::IsOpen()) std::abort();
        d.loosePath = (d.folder / "loose" / "big.obj").string();
        d.packPath = (d.folder / "root" / "Objects" / "big.obj").string();
        std::atexit([] {
            cPackFile::Close();
            std::filesystem::remove_all(Files().folder);
        });
        return d;
    }();
    return data;
}

void FieldsFromMemoryStream(benchmark::State& state) {
    Data& data = Files();
    for (auto _ : state) {
        cMemoryStream stream(data.bytes.data(), data.bytes.size());
        stream.Seek(8);  // past the magic and the version
        uint64_t sum = ReadObject(stream);
        if (sum != data.sum) state.SkipWithError("wrong sum");
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFieldCount * 4);
}

void FieldsThroughFileStream(benchmark::State& state, const std::string& path) {
    Data& data = Files();
    for (auto _ : state) {
        cFileStream stream;
        if (!stream.OpenForReading(path.c_str())) std::abort();
        uint64_t sum = ReadObject(stream);
        stream.Close(true);
        if (sum != data.sum) state.SkipWithError("wrong sum");
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFieldCount * 4);
}

void FieldsFromLooseObjectFile(benchmark::State& state) { FieldsThroughFileStream(state, Files().loosePath); }
void FieldsFromPackedObjectFile(benchmark::State& state) { FieldsThroughFileStream(state, Files().packPath); }

}  // namespace

BENCHMARK(FieldsFromMemoryStream)->Unit(benchmark::kMicrosecond);
BENCHMARK(FieldsFromLooseObjectFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(FieldsFromPackedObjectFile)->Unit(benchmark::kMicrosecond);
