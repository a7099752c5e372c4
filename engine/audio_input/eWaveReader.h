#pragma once
// Reads RIFF/WAVE files: the "fmt " record (16 to 18 bytes, PCM only) and
// the position of the "data" chunk, searched forward past chunks it does not
// know. Loose files under the data folder, found in any letter case. The
// caller closes a reader in every case. One thread at a time per reader.
#include "platform/audio/RiffFile.h"
#include "platform/audio/SoundDevice.h"

#include <cstdint>
#include <string>

struct eWaveReader {
    platform::SoundFormat format;  // extra size forced to 0
    platform::RiffFile file;       // open while the track streams
    platform::RiffChunk riff;
    platform::RiffChunk fmt;
    platform::RiffChunk data;
    uint32_t dataSize = 0;         // the data chunk's bytes, as far as the file holds them
};

// Opens path and leaves the file at the first sample byte; false for a
// missing file, a file that is not RIFF "WAVE", a "fmt " chunk of another
// size than 16 to 18 bytes or not PCM, and a file without a "data" chunk
// after its "fmt " chunk.
[[nodiscard]] bool OpenWaveFile(eWaveReader& reader, const std::string& path);
void CloseWaveFile(eWaveReader& reader);
// Up to bytes from the position; the count read, 0 at the end or on failure.
uint32_t ReadWaveFile(eWaveReader& reader, void* out, uint32_t bytes);
