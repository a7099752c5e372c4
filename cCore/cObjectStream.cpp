#include "cCore/cObjectStream.h"

#include "cCore/cChunkReader.h"

#include <cstring>

uint64_t cObjectStream::Limit() const {
    uint64_t size = GetSize();
    if (innermost == nullptr) {
        return size;
    }
    uint64_t end = GetBase() + innermost->endOffset;
    return end < size ? end : size;
}

uint64_t cObjectStream::BytesLeft() const {
    uint64_t limit = Limit();
    uint64_t position = GetPosition();
    return position < limit ? limit - position : 0;
}

bool cObjectStream::ReadChecked(void* out, size_t count) {
    if (count == 0) {
        return !failed;
    }
    if (failed || !IsOpen() || BytesLeft() < count) {
        std::memset(out, 0, count);
        failed = true;
        return false;
    }
    size_t got = ReadRaw(out, count);
    if (got != count) {
        std::memset(static_cast<uint8_t*>(out) + got, 0, count - got);
        failed = true;
        return false;
    }
    return true;
}

bool cObjectStream::WriteChecked(const void* data, size_t count) {
    if (failed || !IsOpen()) {
        failed = true;
        return false;
    }
    if (count != 0 && !WriteRaw(data, count)) {
        failed = true;
        return false;
    }
    return true;
}
