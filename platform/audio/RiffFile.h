#pragma once
// A reader of RIFF files through the file system: the outer "RIFF" chunk
// with its form type, sub-chunks found by searching forward (others skipped,
// odd sizes padded to even), and plain reads and seeks. Sizes are taken as
// stored; a chunk may claim more bytes than the file holds, and reads then
// stop at the end of the file. One thread at a time.
#include "platform/os/FileSystem.h"

#include <cstdint>
#include <string>

namespace platform {

constexpr uint32_t RiffId(const char (&text)[5]) {
    return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
           uint32_t(uint8_t(text[3])) << 24;
}

struct RiffChunk {
    uint32_t id = 0;
    uint32_t size = 0;        // bytes of data as stored
    uint32_t formType = 0;    // "RIFF" chunks only
    uint64_t dataOffset = 0;  // file offset of the data (of the form type for "RIFF")
};

class RiffFile {
public:
    RiffFile() = default;
    RiffFile(const RiffFile&) = delete;
    RiffFile& operator=(const RiffFile&) = delete;
    ~RiffFile() { Close(); }

    // Opens path (as spelled on disk) for reading at offset 0.
    [[nodiscard]] bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return file != kInvalidFile; }

    // The "RIFF" chunk at the start of the file, of the given form type;
    // positioned at its first sub-chunk.
    [[nodiscard]] bool DescendRiff(uint32_t formType, RiffChunk& outChunk);
    // The next sub-chunk of parent with the given id, searched forward from
    // the position; positioned at its data.
    [[nodiscard]] bool DescendChunk(const RiffChunk& parent, uint32_t id, RiffChunk& outChunk);
    // Positioned after the chunk and its pad byte.
    [[nodiscard]] bool Ascend(const RiffChunk& chunk);

    // Up to bytes from the position, advancing it; fewer at the end of the
    // file, -1 when the read fails.
    int64_t Read(void* out, uint32_t bytes);
    [[nodiscard]] bool Seek(uint64_t offset);
    uint64_t GetPosition() const { return position; }
    uint64_t GetSize() const { return size; }

private:
    // The 8-byte header at offset: id and size.
    bool ReadHeader(uint64_t offset, uint32_t& outId, uint32_t& outSize);

    FileHandle file = kInvalidFile;
    uint64_t size = 0;
    uint64_t position = 0;
};

}  // namespace platform
