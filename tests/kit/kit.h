#pragma once
// Shared test fixtures: a byte builder that lays chunks and values down word by
// word (also the damaged ones our writer never makes), hex parsing, and a byte
// comparison that shows a hex dump around the first difference, and a catch
// of the core log's lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kit {

// "BBBBBBBB 0C000000": hex digits, spaces ignored; "x18" stands for 18 zero bytes.
std::vector<uint8_t> FromHex(const char* text);

class Bytes {
public:
    Bytes& U8(uint8_t value);
    Bytes& U16(uint16_t value);
    Bytes& U32(uint32_t value);
    Bytes& F32(float value);  // its bits, little-endian
    Bytes& Hex(const char* text);
    Bytes& Append(const std::vector<uint8_t>& bytes);
    Bytes& Zeros(size_t count);
    Bytes& Pad();  // zeros up to a multiple of 4
    // A name key as the writer stores it: size 20, text, length, hash.
    Bytes& Name(const char* text);
    // A name key with a stated length and hash, whatever the text.
    Bytes& RawName(const char* text, uint16_t length, uint16_t hash);
    // Padding, begin marker, an end offset filled in by Close, the version.
    Bytes& Open(uint32_t version);
    // Padding, the end offset of the innermost Open, the end marker.
    Bytes& Close();
    // Closes with a stated end offset written in place of the real one.
    Bytes& CloseWithEnd(uint32_t endOffset);

    size_t Size() const { return bytes.size(); }
    const std::vector<uint8_t>& Get() const { return bytes; }

private:
    std::vector<uint8_t> bytes;
    std::vector<size_t> open;  // positions of the end-offset words
};

// Equal bytes, or a failure naming the first difference with a hex dump of both around it.
testing::AssertionResult SameBytes(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual);

// Test parameter names from a struct's name field.
struct CaseName {
    template <class P>
    std::string operator()(const testing::TestParamInfo<P>& info) const {
        return info.param.name;
    }
};

// The core log's lines while it lives; none reach stderr.
class CoreLogLines {
public:
    CoreLogLines();
    ~CoreLogLines();
    CoreLogLines(const CoreLogLines&) = delete;
    CoreLogLines& operator=(const CoreLogLines&) = delete;

    std::vector<std::string> lines;
};

}  // namespace kit
