/*
 * Builds byte sequences for tests, compares them with a readable dump, and collects core log
 * lines. The multi-byte writers of Bytes reduce to U8, which fixes little-endian order, and return
 * the object so calls chain. Open and Close share a stack of positions, so chunks nest and the
 * innermost closes first. Malformed hex text and an unmatched Close are reported as test failures
 * rather than thrown.
 */
#include "tests/kit/kit.h"

#include "cCore/cLogChannel.h"
#include "cCore/cNameKey.h"

#include <bit>
#include <cstdio>
#include <cstring>

namespace kit {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Starts on a 16-byte row boundary, one row before the difference: at 37 gives rows from 16 and
// stops at byte 69 or the end of the data. When at equals the size, no byte is bracketed.
std::string DumpAround(const std::vector<uint8_t>& bytes, size_t at) {
    std::string out;
    size_t from = at >= 16 ? (at - 16) / 16 * 16 : 0;
    size_t to = at + 32 < bytes.size() ? at + 32 : bytes.size();
    char line[32];
    for (size_t row = from; row < to; row += 16) {
        std::snprintf(line, sizeof(line), "  %06zX:", row);
        out += line;
        for (size_t i = row; i < row + 16 && i < to; ++i) {
            std::snprintf(line, sizeof(line), i == at ? " [%02X]" : " %02X", bytes[i]);
            out += line;
        }
        out += "\n";
    }
    return out;
}

}  // namespace

std::vector<uint8_t> FromHex(const char* text) {
    std::vector<uint8_t> out;
    for (const char* p = text; *p != '\0';) {
        if (*p == ' ' || *p == '\n') {
            ++p;
        } else if (*p == 'x') {
            size_t count = 0;
            // The count is decimal and takes every digit that follows, so "x4 00" is four zeros
            // and a 00 byte, while "x400" is 400 zeros.
            for (++p; *p >= '0' && *p <= '9'; ++p) {
                count = count * 10 + static_cast<size_t>(*p - '0');
            }
            out.insert(out.end(), count, 0);
        } else {
            int high = HexValue(p[0]);
            // The terminator check keeps an odd digit from reading past the text: "ABC" yields AB,
            // then a failure at "C".
            int low = p[1] != '\0' ? HexValue(p[1]) : -1;
            if (high < 0 || low < 0) {
                ADD_FAILURE() << "bad hex text at: " << p;
                return out;
            }
            out.push_back(static_cast<uint8_t>(high * 16 + low));
            p += 2;
        }
    }
    return out;
}

Bytes& Bytes::U8(uint8_t value) {
    bytes.push_back(value);
    return *this;
}

Bytes& Bytes::U16(uint16_t value) {
    return U8(static_cast<uint8_t>(value)).U8(static_cast<uint8_t>(value >> 8));
}

Bytes& Bytes::U32(uint32_t value) {
    return U16(static_cast<uint16_t>(value)).U16(static_cast<uint16_t>(value >> 16));
}

Bytes& Bytes::F32(float value) {
    return U32(std::bit_cast<uint32_t>(value));
}

Bytes& Bytes::Hex(const char* text) {
    return Append(FromHex(text));
}

Bytes& Bytes::Append(const std::vector<uint8_t>& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return *this;
}

Bytes& Bytes::Zeros(size_t count) {
    bytes.insert(bytes.end(), count, 0);
    return *this;
}

Bytes& Bytes::Pad() {
    // The outer remainder turns 4 into 0, so an aligned size gains nothing: 10 bytes gain 2, 8
    // gain none.
    return Zeros((4 - bytes.size() % 4) % 4);
}

Bytes& Bytes::Name(const char* text) {
    cNameKey key;
    key.SetText(text);
    U32(20);
    bytes.insert(bytes.end(), key.text, key.text + 20);
    return U16(key.length).U16(key.hash);
}

Bytes& Bytes::RawName(const char* text, uint16_t length, uint16_t hash) {
    // Text shorter than 20 bytes is zero-filled and longer text is cut without a terminator;
    // length is not adjusted to match.
    char field[20] = {};
    size_t count = std::strlen(text);
    std::memcpy(field, text, count < sizeof(field) ? count : sizeof(field));
    U32(20);
    bytes.insert(bytes.end(), field, field + 20);
    return U16(length).U16(hash);
}

Bytes& Bytes::Open(uint32_t version) {
    Pad().U32(0xBBBBBBBB);
    // Remembers where the zero placeholder is about to go, so that closing can overwrite it.
    open.push_back(bytes.size());
    return U32(0).U32(version);
}

Bytes& Bytes::Close() {
    // Padding has to come before the size is taken, so the offset names the end marker itself; the
    // second Pad then adds nothing. An empty chunk opened at 0 has its marker at 12, stored as
    // 0C000000.
    Pad();
    return CloseWithEnd(static_cast<uint32_t>(bytes.size()));
}

Bytes& Bytes::CloseWithEnd(uint32_t endOffset) {
    Pad();
    if (open.empty()) {
        ADD_FAILURE() << "Close without Open";
        return *this;
    }
    size_t at = open.back();
    open.pop_back();
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<uint8_t>(endOffset >> (8 * i));
    }
    return U32(0xBEBEBEBE);
}

testing::AssertionResult SameBytes(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual) {
    size_t common = expected.size() < actual.size() ? expected.size() : actual.size();
    size_t at = 0;
    while (at < common && expected[at] == actual[at]) {
        ++at;
    }
    // Equal common bytes are not enough: if one side is longer, the difference is reported at the
    // shorter side's end.
    if (at == common && expected.size() == actual.size()) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "first difference at offset " << at << " (sizes: expected "
                                       << expected.size() << ", actual " << actual.size() << ")\nexpected:\n"
                                       << DumpAround(expected, at) << "actual:\n"
                                       << DumpAround(actual, at);
}

CoreLogLines::CoreLogLines() {
    // The sink captures this, so the destructor has to remove it before lines goes away.
    CoreLogChannel().SetSink([this](const std::string& line) { lines.push_back(line); });
}

CoreLogLines::~CoreLogLines() {
    CoreLogChannel().SetSink(nullptr);
}

}  // namespace kit
