/*
 * Reads and writes a byte vector through one cursor that ReadRaw and WriteRaw advance. Positions
 * index the vector directly: the base is only where the cursor starts and is not subtracted.
 */
#include "cCore/cMemoryStream.h"

#include <cstring>
#include <utility>

cMemoryStream::cMemoryStream(const uint8_t* data, size_t size, uint64_t base)
    : bytes(data, data + size), base(base), position(base) {}

cMemoryStream::cMemoryStream(std::vector<uint8_t> data, uint64_t base)
    : bytes(std::move(data)), base(base), position(base) {}

bool cMemoryStream::Seek(uint64_t target) {
    // The end itself is a valid target, so a later write can append there.
    if (target > bytes.size()) {
        return false;
    }
    position = target;
    return true;
}

size_t cMemoryStream::ReadRaw(void* out, size_t count) {
    // With 10 bytes and position 8, a request for 4 returns 2 and leaves the position at 10. A
    // base beyond the data gives 0.
    uint64_t left = position < bytes.size() ? bytes.size() - position : 0;
    size_t got = count < left ? count : static_cast<size_t>(left);
    if (got != 0) {
        std::memcpy(out, bytes.data() + position, got);
    }
    position += got;
    return got;
}

bool cMemoryStream::WriteRaw(const void* data, size_t count) {
    if (position > bytes.size()) {
        return false;
    }
    size_t end = static_cast<size_t>(position) + count;
    if (end > bytes.size()) {
        bytes.resize(end);
    }
    std::memcpy(bytes.data() + position, data, count);
    position = end;
    return true;
}
