#include "platform/audio/RiffFile.h"

#include <algorithm>

namespace platform {

namespace {

uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

bool RiffFile::Open(const std::string& path) {
    Close();
    FileSystem& files = GetFileSystem();
    const FileHandle opened = files.Open(path.c_str(), OpenMode::Read, 0);
    if (opened < 0) return false;
    const int64_t bytes = files.Size(opened);
    if (bytes < 0) {
        files.Close(opened);
        return false;
    }
    file = opened;
    size = uint64_t(bytes);
    position = 0;
    return true;
}

void RiffFile::Close() {
    if (file != kInvalidFile) GetFileSystem().Close(file);
    file = kInvalidFile;
    size = 0;
    position = 0;
}

bool RiffFile::ReadHeader(uint64_t offset, uint32_t& outId, uint32_t& outSize) {
    uint8_t header[8];
    if (offset + 8 > size || GetFileSystem().ReadAt(file, header, 8, offset) != 8) return false;
    outId = Get32(header);
    outSize = Get32(header + 4);
    return true;
}

bool RiffFile::DescendRiff(uint32_t formType, RiffChunk& outChunk) {
    outChunk = RiffChunk{};
    if (!IsOpen()) return false;
    uint32_t id = 0;
    uint32_t chunkSize = 0;
    uint8_t form[4];
    if (!ReadHeader(0, id, chunkSize) || id != RiffId("RIFF") || chunkSize < 4) return false;
    if (GetFileSystem().ReadAt(file, form, 4, 8) != 4 || Get32(form) != formType) return false;
    outChunk = {id, chunkSize, formType, 8};
    position = 12;
    return true;
}

bool RiffFile::DescendChunk(const RiffChunk& parent, uint32_t id, RiffChunk& outChunk) {
    outChunk = RiffChunk{};
    if (!IsOpen()) return false;
    const uint64_t parentEnd = std::min(parent.dataOffset + parent.size, size);
    uint64_t at = std::max(position, parent.id == RiffId("RIFF") ? parent.dataOffset + 4 : parent.dataOffset);
    while (at + 8 <= parentEnd) {
        uint32_t foundId = 0;
        uint32_t foundSize = 0;
        if (!ReadHeader(at, foundId, foundSize)) return false;
        if (foundId == id) {
            outChunk = {foundId, foundSize, 0, at + 8};
            position = at + 8;
            return true;
        }
        at += 8 + uint64_t(foundSize) + (foundSize & 1u);
    }
    return false;
}

bool RiffFile::Ascend(const RiffChunk& chunk) {
    if (!IsOpen()) return false;
    position = chunk.dataOffset + chunk.size + (chunk.size & 1u);
    return true;
}

int64_t RiffFile::Read(void* out, uint32_t bytes) {
    if (!IsOpen()) return -1;
    const uint64_t available = position < size ? size - position : 0;
    const size_t count = size_t(std::min<uint64_t>(bytes, available));
    if (count == 0) return 0;
    const int64_t read = GetFileSystem().ReadAt(file, out, count, position);
    if (read < 0) return -1;
    position += uint64_t(read);
    return read;
}

bool RiffFile::Seek(uint64_t offset) {
    if (!IsOpen() || offset > size) return false;
    position = offset;
    return true;
}

}  // namespace platform
