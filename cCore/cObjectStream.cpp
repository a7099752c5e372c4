/*
 * Adds bounds checks and failure tracking to the raw calls that implementations supply. Each
 * checked read is measured against the end of the innermost open chunk, or of the stream, and a
 * refused one marks the stream failed. FailAt sends the damage through Report, which logs only the
 * first one.
 */
#include "cCore/cObjectStream.h"

#include "cCore/cChunkReader.h"
#include "cCore/cLogChannel.h"
#include "cCore/cString.h"

#include <cstdarg>
#include <cstring>

uint64_t cObjectStream::Limit() const {
    uint64_t size = GetSize();
    if (innermost == nullptr) {
        return size;
    }
    // endOffset counts from the base: base 100 and endOffset 40 give 140, cut to 120 when the
    // stream ends there.
    uint64_t end = GetBase() + innermost->endOffset;
    return end < size ? end : size;
}

uint64_t cObjectStream::BytesLeft() const {
    uint64_t limit = Limit();
    uint64_t position = GetPosition();
    // A position beyond the limit must give 0, since the unsigned difference would wrap to a huge
    // count.
    return position < limit ? limit - position : 0;
}

void cObjectStream::Report(uint64_t offset, const char* format, ...) {
    if (reported) {
        return;
    }
    reported = true;
    char what[256];
    va_list args;
    va_start(args, format);
    StrFormatV(what, sizeof what, format, args);
    va_end(args);
    CoreLog("%s: %s at offset 0x%08llX", GetName(), what, static_cast<unsigned long long>(offset));
}

void cObjectStream::FailAt(uint64_t offset, const char* what) {
    if (!failed) {
        Report(offset, "%s", what);
    }
    failed = true;
}

bool cObjectStream::ReadChecked(void* out, size_t count) {
    if (count == 0) {
        return !failed;
    }
    if (failed || !IsOpen() || BytesLeft() < count) {
        // A refused read consumes nothing and zeroes the whole output; on a closed stream it fails
        // without a report.
        std::memset(out, 0, count);
        if (!failed && IsOpen()) {
            FailAt(GetOffset(), innermost != nullptr ? "read past the end of a chunk" : "read past the end");
        }
        failed = true;
        return false;
    }
    const uint64_t at = GetOffset();
    size_t got = ReadRaw(out, count);
    if (got != count) {
        std::memset(static_cast<uint8_t*>(out) + got, 0, count - got);
        FailAt(at, "read failed");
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
