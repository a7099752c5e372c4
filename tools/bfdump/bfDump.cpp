#include "tools/bfdump/bfDump.h"

#include "tests/kit/kitClasses.h"

#include <cstdarg>
#include <cstdio>

namespace bfdump {

namespace {

constexpr uint32_t kBeginMarker = 0xBBBBBBBB;
constexpr uint32_t kEndMarker = 0xBEBEBEBE;
constexpr uint32_t kMagicNamed = 0xFBBFFBBF;
constexpr uint32_t kMagicNamesLeftOut = 0xFAAFFAAF;
constexpr uint32_t kFileEndMarker = 0xFEEFFEEF;
constexpr int kMaxDepth = 64;
constexpr size_t kBytesPerLine = 16;

class Dumper {
public:
    Dumper(const uint8_t* bytes, size_t size, std::string* out) : bytes(bytes), size(size), out(out) {}

    bool Run(std::string* error);

private:
    uint32_t Word(size_t at) const {
        return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
               static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
    }
    bool IsChunkAt(size_t at, size_t end) const { return at % 4 == 0 && at + 4 <= end && Word(at) == kBeginMarker; }
    void Line(int depth, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void Data(int depth, size_t from, size_t to);
    const char* ClassBefore(size_t chunkAt, size_t start, uint32_t* outId) const;
    bool Range(size_t from, size_t to, int depth);
    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));

    const uint8_t* bytes;
    size_t size;
    std::string* out;
    std::string failure;
};

void Dumper::Line(int depth, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    out->append(static_cast<size_t>(depth) * 2, ' ');
    out->append(text);
    out->push_back('\n');
}

bool Dumper::Fail(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    failure = text;
    return false;
}

void Dumper::Data(int depth, size_t from, size_t to) {
    for (size_t row = from; row < to; row += kBytesPerLine) {
        std::string hex;
        char cell[4];
        for (size_t i = row; i < row + kBytesPerLine && i < to; ++i) {
            std::snprintf(cell, sizeof(cell), " %02X", bytes[i]);
            hex += cell;
        }
        Line(depth, "%08zX:%s", row, hex.c_str());
    }
}

// A class id stands right before the chunk, or before the chunk's zero padding.
const char* Dumper::ClassBefore(size_t chunkAt, size_t start, uint32_t* outId) const {
    for (size_t pad = 0; pad < 4; ++pad) {
        if (chunkAt < start + 4 + pad) {
            return nullptr;
        }
        if (pad > 0 && bytes[chunkAt - pad] != 0) {
            return nullptr;
        }
        size_t at = chunkAt - pad - 4;
        uint32_t id = Word(at);
        if (const char* name = kit::ClassName(id)) {
            *outId = id;
            return name;
        }
    }
    return nullptr;
}

bool Dumper::Range(size_t from, size_t to, int depth) {
    if (depth > kMaxDepth) {
        return Fail("chunk at 0x%08zX: nested deeper than %d", from, kMaxDepth);
    }
    size_t position = from;
    while (position < to) {
        size_t chunkAt = position;
        while (chunkAt < to && !IsChunkAt(chunkAt, to)) {
            ++chunkAt;
        }
        if (chunkAt > position) {
            Data(depth, position, chunkAt);
        }
        if (chunkAt >= to) {
            break;
        }
        if (chunkAt + 12 > to) {
            return Fail("chunk at 0x%08zX: header cut short at 0x%08zX", chunkAt, to);
        }
        uint32_t end = Word(chunkAt + 4);
        uint32_t version = Word(chunkAt + 8);
        if (end < chunkAt + 12 || end % 4 != 0 || static_cast<size_t>(end) + 4 > to) {
            return Fail("chunk at 0x%08zX: end offset 0x%08X lies outside 0x%08zX..0x%08zX", chunkAt, end,
                        chunkAt + 12, to - 4);
        }
        if (Word(end) != kEndMarker) {
            return Fail("chunk at 0x%08zX: end marker at 0x%08X reads 0x%08X", chunkAt, end, Word(end));
        }
        uint32_t classId = 0;
        const char* className = ClassBefore(chunkAt, from, &classId);
        if (className != nullptr) {
            Line(depth, "chunk at 0x%08zX version %u end 0x%08X depth %d class %u %s", chunkAt, version, end, depth,
                 classId, className);
        } else {
            Line(depth, "chunk at 0x%08zX version %u end 0x%08X depth %d", chunkAt, version, end, depth);
        }
        if (!Range(chunkAt + 12, end, depth + 1)) {
            return false;
        }
        position = static_cast<size_t>(end) + 4;
    }
    return true;
}

bool Dumper::Run(std::string* error) {
    bool ok;
    if (size >= 12 && (Word(0) == kMagicNamed || Word(0) == kMagicNamesLeftOut)) {
        Line(0, "object file: magic 0x%08X (%s), version %u", Word(0),
             Word(0) == kMagicNamed ? "names kept" : "names left out", Word(4));
        if (Word(size - 4) != kFileEndMarker) {
            ok = Fail("object file: end marker at 0x%08zX reads 0x%08X", size - 4, Word(size - 4));
        } else {
            ok = Range(8, size - 4, 0);
            if (ok) {
                Line(0, "end marker 0x%08X at 0x%08zX", kFileEndMarker, size - 4);
            }
        }
    } else {
        Line(0, "stream: %zu bytes", size);
        ok = Range(0, size, 0);
    }
    if (!ok && error != nullptr) {
        *error = "damaged: " + failure;
    }
    return ok;
}

}  // namespace

bool DumpStream(const uint8_t* bytes, size_t size, std::string* out, std::string* error) {
    Dumper dumper(bytes, size, out);
    return dumper.Run(error);
}

}  // namespace bfdump
