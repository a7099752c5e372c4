/*
 * Opens a PCM wave file by walking its chunks to the sound data, which ReadWaveFile then hands out
 * in sequence. Each function holds FileLock while it uses the file. ReadWaveFile does not look at
 * dataSize, so the caller must count the bytes itself.
 */
#include "engine/audio_input/eWaveReader.h"

#include "cCore/cFile.h"
#include "platform/os/Path.h"
#include "platform/os/RecursiveMutex.h"

#include <cstring>

namespace {

constexpr uint32_t kFmtLeast = 16;
constexpr uint32_t kFmtMost = 18;

}  // namespace

bool OpenWaveFile(eWaveReader& reader, const std::string& path) {
    using platform::RiffId;
    reader.riff = reader.fmt = reader.data = platform::RiffChunk{};
    reader.dataSize = 0;
    if (path.empty()) return false;
    std::string resolved;
    if (!platform::ResolvePath(path.c_str(), platform::PathUse::Read, resolved)) return false;
    platform::ScopedLock files(FileLock());
    if (!reader.file.Open(resolved)) return false;
    if (!reader.file.DescendRiff(RiffId("WAVE"), reader.riff)) return false;
    if (!reader.file.DescendChunk(reader.riff, RiffId("fmt "), reader.fmt)) return false;
    // The upper bound also keeps the read below within the bytes array.
    if (reader.fmt.size < kFmtLeast || reader.fmt.size > kFmtMost) return false;
    // What the chunk holds; the rest of the 18 bytes stays zero.
    uint8_t bytes[platform::kSoundFormatBytes] = {};
    if (reader.file.Read(bytes, reader.fmt.size) != int64_t(reader.fmt.size)) return false;
    reader.format = platform::ReadSoundFormat(bytes);
    if (reader.format.formatTag != platform::kSoundFormatPcm) return false;
    reader.format.extraSize = 0;
    // Leaves the format chunk so that the search for the data chunk goes on behind it.
    if (!reader.file.Ascend(reader.fmt)) return false;
    if (!reader.file.DescendChunk(reader.riff, RiffId("data"), reader.data)) return false;
    // A truncated file can promise more than it holds: with a chunk size of 1000 and 600 bytes
    // left, dataSize becomes 600.
    const uint64_t held = reader.file.GetSize() - reader.data.dataOffset;
    reader.dataSize = reader.data.size < held ? reader.data.size : uint32_t(held);
    return true;
}

void CloseWaveFile(eWaveReader& reader) {
    platform::ScopedLock files(FileLock());
    reader.file.Close();
}

uint32_t ReadWaveFile(eWaveReader& reader, void* out, uint32_t bytes) {
    platform::ScopedLock files(FileLock());
    const int64_t read = reader.file.Read(out, bytes);
    // A failed read and the end of the file both give 0.
    return read > 0 ? uint32_t(read) : 0;
}
