/*
 * Copies, joins, compares and parses zero-terminated text in 8-bit and 16-bit characters, and
 * builds 16-bit text piece by piece. Templates hold the shared logic and the public functions pick
 * the character type. Sizes count characters with the terminator included; text that does not fit
 * is cut and the result still terminated. The builder needs Begin before its other methods, which
 * then share a cursor kept inside the buffer.
 */
#include "cCore/cString.h"

#include "cCore/cBitStream.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace {

template <typename CharT>
size_t Length(const CharT* text) {
    size_t n = 0;
    if (text != nullptr) {
        while (text[n] != 0) {
            ++n;
        }
    }
    return n;
}

// Copies src, each character converted, into dst of size characters.
template <typename DstT, typename SrcT, typename Convert>
void CopyConverted(DstT* dst, const SrcT* src, size_t size, Convert convert) {
    if (dst == nullptr || size == 0) {
        return;
    }
    size_t n = 0;
    if (src != nullptr && size >= 2) {
        // One place stays free for the terminator: size 4 and "hello" give "hel".
        for (; n + 1 < size && src[n] != 0; ++n) {
            dst[n] = convert(src[n]);
        }
    }
    dst[n] = 0;
}

template <typename CharT>
void Cat(CharT* dst, const CharT* src, size_t size) {
    if (dst == nullptr || size == 0) {
        return;
    }
    size_t n = 0;
    // The search stops at size, so an unterminated dst is not read past its end.
    while (n < size && dst[n] != 0) {
        ++n;
    }
    if (n == size) {  // unterminated: the last character gives way
        dst[size - 1] = 0;
        return;
    }
    // With size 6, "abc" and "defg" give "abcde": the loop ends when only the terminator's place
    // is left.
    for (size_t i = 0; src != nullptr && src[i] != 0 && n + 1 < size; ++i) {
        dst[n++] = src[i];
    }
    dst[n] = 0;
}

template <typename CharT>
uint32_t Fold(CharT c) {
    // Going through the unsigned type keeps a char above 0x7F from being sign-extended: byte 0xE9
    // becomes 233. Only A to Z are folded.
    const uint32_t u = uint32_t(std::make_unsigned_t<CharT>(c));
    return (u >= 'A' && u <= 'Z') ? u + ('a' - 'A') : u;
}

template <typename CharT>
int32_t Compare(const CharT* a, const CharT* b, size_t n, bool foldCase) {
    // Null and the empty text are equal. Past this check a null faces a non-empty text and sorts
    // before it, even when n is 0.
    const bool aEmpty = a == nullptr || a[0] == 0;
    const bool bEmpty = b == nullptr || b[0] == 0;
    if (aEmpty && bEmpty) {
        return 0;
    }
    if (a == nullptr) {
        return -1;
    }
    if (b == nullptr) {
        return 1;
    }
    for (size_t i = 0; i < n; ++i) {
        const uint32_t ca = foldCase ? Fold(a[i]) : uint32_t(std::make_unsigned_t<CharT>(a[i]));
        const uint32_t cb = foldCase ? Fold(b[i]) : uint32_t(std::make_unsigned_t<CharT>(b[i]));
        if (ca != cb) {
            if (foldCase) {
                // Folded comparison returns the difference, unfolded only -1 or 1: "a" against "C"
                // gives 97 - 99 = -2 when folded. Rely on the sign alone.
                return int32_t(ca) - int32_t(cb);
            }
            return ca < cb ? -1 : 1;
        }
        if (ca == 0) {
            break;
        }
    }
    return 0;
}

template <typename CharT>
int32_t ToInt(const CharT* text) {
    if (text == nullptr) {
        return 0;
    }
    size_t i = 0;
    // Only a minus is taken as a sign; a leading plus or blank makes the result 0.
    const bool negative = text[0] == '-';
    if (negative) {
        i = 1;
    }
    if (text[i] == 0) {
        return 0;
    }
    // Unsigned arithmetic lets long numbers wrap modulo 2^32 without undefined behaviour:
    // "4294967297" gives 1. It also lets "-2147483648" come out exactly.
    uint32_t value = 0;
    for (; text[i] != 0; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            // One character that is not a digit voids the whole text: "12a" gives 0, not 12.
            return 0;
        }
        value = value * 10u + uint32_t(text[i] - '0');
    }
    return int32_t(negative ? 0u - value : value);
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

int32_t StrLen(const char* text) {
    return int32_t(Length(text));
}

int32_t WStrLen(const char16_t* text) {
    return int32_t(Length(text));
}

void StrCopyN(char* dst, const char* src, size_t size) {
    CopyConverted(dst, src, size, [](char c) { return c; });
}

void WStrCopyN(char16_t* dst, const char16_t* src, size_t size) {
    CopyConverted(dst, src, size, [](char16_t c) { return c; });
}

void StrToWStrN(char16_t* dst, const char* src, size_t size) {
    CopyConverted(dst, src, size, [](char c) { return char16_t(uint8_t(c)); });
}

void WStrToStrN(char* dst, const char16_t* src, size_t size) {
    CopyConverted(dst, src, size, [](char16_t c) { return char(c & 0xFF); });
}

void StrCatN(char* dst, const char* src, size_t size) {
    Cat(dst, src, size);
}

void WStrCatN(char16_t* dst, const char16_t* src, size_t size) {
    Cat(dst, src, size);
}

int32_t StrCompare(const char* a, const char* b, bool foldCase) {
    return Compare(a, b, SIZE_MAX, foldCase);
}

int32_t WStrCompare(const char16_t* a, const char16_t* b, bool foldCase) {
    return Compare(a, b, SIZE_MAX, foldCase);
}

int32_t StrCompareN(const char* a, const char* b, size_t n, bool foldCase) {
    return Compare(a, b, n, foldCase);
}

int32_t WStrCompareN(const char16_t* a, const char16_t* b, size_t n, bool foldCase) {
    return Compare(a, b, n, foldCase);
}

int32_t IsEqualGuid128(const void* a, const void* b) {
    if (a == nullptr || b == nullptr) {
        // A null equals only another null; otherwise exactly 16 bytes are compared.
        return a == b ? 1 : 0;
    }
    return std::memcmp(a, b, 16) == 0 ? 1 : 0;
}

int32_t StrToInt(const char* text) {
    return ToInt(text);
}

int32_t WStrToInt(const char16_t* text) {
    return ToInt(text);
}

float StrToFloat(const char* text) {
    if (text == nullptr) {
        return 0.0f;
    }
    const char* p = text;
    while (IsBlank(*p)) {
        ++p;
    }
    bool negative = false;
    // The sign is taken here because from_chars does not accept a plus.
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // Only a decimal number: digits, or a point followed by a digit.
    if (!IsDigit(p[0]) && !(p[0] == '.' && IsDigit(p[1]))) {
        // from_chars would also read "inf", "nan" or a second minus; this check turns them into 0.
        return 0.0f;
    }
    const char* last = p + std::strlen(p);
    float value = 0.0f;
    // Text after the number is ignored: "1.5abc" gives 1.5.
    const auto result = std::from_chars(p, last, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Too large gives infinity, too small 0, as the C library does.
        double wide = 0.0;
        // The error is the same for too large and too small and leaves value unset, so a double
        // tells them apart: 1e39 becomes infinity and 1e-50 becomes 0.
        const auto again = std::from_chars(p, last, wide, std::chars_format::general);
        bool large = true;
        if (again.ec == std::errc()) {
            large = std::fabs(wide) > 1.0;
            if (!large) {
                value = float(wide);  // below the float range: subnormal or 0
                return negative ? -value : value;
            }
        } else if (again.ec == std::errc::result_out_of_range) {
            // Beyond the range of double as well, the exponent's sign decides: "1e400" gives
            // infinity and "1e-400" gives 0.
            const char* e = p;
            while (e < again.ptr && *e != 'e' && *e != 'E') {
                ++e;
            }
            large = !(e + 1 < again.ptr && e[1] == '-');
        }
        value = large ? std::numeric_limits<float>::infinity() : 0.0f;
    }
    return negative ? -value : value;
}

float StrToFloat(const char16_t* text) {
    // Only the first 254 characters are considered; the last place holds the terminator.
    char narrow[255];
    size_t n = 0;
    for (; text != nullptr && text[n] != 0 && n < 254; ++n) {
        // A character outside ASCII is never part of a number; its low byte might look like one.
        narrow[n] = text[n] < 0x80 ? char(text[n]) : '?';
    }
    narrow[n] = 0;
    return StrToFloat(narrow);
}

int32_t IntToWStrN(int32_t value, char16_t* dst, size_t size) {
    // The longest value, -2147483648, takes 11 characters, so 16 leave room for the terminator.
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    *result.ptr = 0;
    StrToWStrN(dst, digits, size);
    // Returns the length stored, not the length needed: -123 with size 3 stores "-1" and returns
    // 2.
    return dst != nullptr && size > 0 ? WStrLen(dst) : 0;
}

void cWTextBuilder::Begin(char16_t* buffer, size_t n) {
    if (buffer == nullptr || n == 0) {
        // A null cursor marks a builder without a buffer and turns the later calls into no-ops.
        cursor = end = nullptr;
        return;
    }
    cursor = buffer;
    // end lies one past the buffer. Writers stop at end - 1, so the terminator fits, and leave the
    // cursor on it for the next append to overwrite.
    end = buffer + n;
    *cursor = 0;
}

void cWTextBuilder::Append(const char16_t* text) {
    if (cursor == nullptr) {
        return;
    }
    for (size_t i = 0; text != nullptr && text[i] != 0 && cursor < end - 1; ++i) {
        *cursor++ = text[i];
    }
    *cursor = 0;
}

void cWTextBuilder::AppendChar(char16_t c) {
    if (cursor == nullptr) {
        return;
    }
    if (cursor < end - 1) {
        *cursor++ = c;
    }
    *cursor = 0;
}

// Moves past text that other code wrote at the cursor, so that later appends follow it. Without a
// terminator it stops at the buffer's last character.
void cWTextBuilder::SkipToEnd() {
    if (cursor == nullptr) {
        return;
    }
    while (cursor < end - 1 && *cursor != 0) {
        ++cursor;
    }
}

bool cWString256::ReadBits(cBitStream& stream) {
    return stream.ReadWideString(text, 256);
}
