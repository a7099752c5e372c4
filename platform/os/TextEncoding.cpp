/*
 * Turns null-ended Windows-1252 or UTF-16 text into UTF-8. Both converters work out one code point
 * at a time and pass it to AppendUtf8; null text gives an empty string.
 */
#include "platform/os/TextEncoding.h"

#include <cstdint>

namespace platform {

namespace {

// Picks one to four bytes by the size of the code. 0x20AC takes the three-byte branch and becomes
// E2 82 AC. Surrogates are not checked here, so callers must have replaced them.
void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Code points of bytes 0x80 to 0x9F; the rest equal their byte.
constexpr uint16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

std::string Windows1252ToUtf8(const char* text) {
    std::string result;
    if (!text) return result;
    for (; *text; ++text) {
        uint8_t byte = static_cast<uint8_t>(*text);
        AppendUtf8(result, (byte >= 0x80 && byte < 0xA0) ? kHighControls[byte - 0x80] : byte);
    }
    return result;
}

std::string Utf16ToUtf8(const char16_t* text) {
    std::string result;
    if (!text) return result;
    for (; *text; ++text) {
        uint32_t code = *text;
        // Looking at text[1] stays inside the text, because after the last unit it is the
        // terminator, which is no low surrogate. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600.
        if (code >= 0xD800 && code < 0xDC00 && text[1] >= 0xDC00 && text[1] < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (uint32_t(text[1]) - 0xDC00);
            ++text;
        } else if (code >= 0xD800 && code < 0xE000) {
            code = 0xFFFD;
        }
        AppendUtf8(result, code);
    }
    return result;
}

}  // namespace platform
