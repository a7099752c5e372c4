// The one printf-style formatter, for narrow and wide output, and the
// fixed-buffer forms built on it. Output is cut at the buffer's end and always
// terminated; padding and precision never cost more than the room left.
#include "cCore/cString.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace {

// The receiving end of one formatting call. It keeps count at or below room, so the caller can
// store a terminator at dst[count]. Characters beyond room are dropped and only remembered in cut.
template <typename OutT>
struct Sink {
    OutT* dst;
    size_t room;  // characters that may be stored, the terminator excluded
    size_t count = 0;
    bool cut = false;  // some output did not fit

    void Put(uint32_t c) {
        if (count < room) {
            dst[count++] = OutT(c);
        } else {
            cut = true;
        }
    }
    // n must not be negative; the callers clamp it at 0. It is limited to the room left before the
    // loop starts, so a width of 1000000 into a 16-character buffer costs at most 15 steps.
    void Pad(uint32_t c, int64_t n) {
        const int64_t fit = std::min<int64_t>(n, int64_t(room - count));
        cut |= fit < n;
        for (int64_t i = 0; i < fit; ++i) {
            dst[count++] = OutT(c);
        }
    }
    // Takes a length because the digits written by std::to_chars carry no terminator.
    void PutAscii(const char* text, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            Put(uint8_t(text[i]));
        }
    }
};

// A narrow character into the output: widened by zero extension; a wide one:
// its low byte in narrow output.
template <typename OutT>
uint32_t FromNarrow(char c) {
    // Going through uint8_t keeps a signed char from extending its sign: byte 0xE9 becomes 0x00E9,
    // not 0xFFE9.
    return uint8_t(c);
}

template <typename OutT>
uint32_t FromWide(char16_t c) {
    if constexpr (sizeof(OutT) == 1) {
        return c & 0xFFu;
    } else {
        return c;
    }
}

// One parsed conversion, from its flags to its length prefix. Format starts a fresh one at each
// '%', so no flag carries over to the next conversion.
struct Spec {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alternate = false;
    bool zero = false;
    int64_t width = 0;
    // Not the same as 0: an explicit 0 prints no digits for the integer 0 and no text for %s, and
    // any given precision turns off zero padding of integers.
    int64_t precision = -1;  // -1: none given
    int length = 0;          // -2 hh, -1 h, 0 none, 1 l, 2 ll
};

// Cap for widths and precisions, whether written in the format or passed for '*'. It keeps the
// field arithmetic far from overflow.
constexpr int64_t kMaxWidth = 1 << 20;
// Keeps PutFloat within its 1100-character arrays: the largest double in fixed style has 309
// digits before the point, so 309 + 1 + 500 = 810 characters.
constexpr int64_t kMaxFloatPrecision = 500;

// Lays out one number as space fill, prefix, zero fill, precision zeros, body, trailing fill. Zero
// fill has to follow the prefix so that the sign stays in front: "%+06d" with 42 has used = 3 and
// fill = 3 and gives "+00042". The left flag overrides the zero flag.
template <typename OutT>
void PutField(Sink<OutT>& out, const Spec& spec, const char* prefix, size_t prefixLength, int64_t zeros,
              const char* body, size_t bodyLength, bool zeroPadAllowed) {
    const int64_t used = int64_t(prefixLength) + zeros + int64_t(bodyLength);
    const int64_t fill = std::max<int64_t>(spec.width - used, 0);
    if (!spec.left && !(spec.zero && zeroPadAllowed)) {
        out.Pad(' ', fill);
    }
    out.PutAscii(prefix, prefixLength);
    if (!spec.left && spec.zero && zeroPadAllowed) {
        out.Pad('0', fill);
    }
    out.Pad('0', zeros);
    out.PutAscii(body, bodyLength);
    if (spec.left) {
        out.Pad(' ', fill);
    }
}

// Takes sign and magnitude apart, so that one path serves signed and unsigned values of up to 64
// bits. Precision is a minimum digit count: "%8.3d" with -5 has one digit, two zeros and a '-', so
// used is 4 and four spaces go in front, giving "    -005".
template <typename OutT>
void PutInteger(Sink<OutT>& out, const Spec& spec, char conversion, uint64_t magnitude, bool negative) {
    // Two characters are the most that occur: a sign comes only with d and i, 0x or 0X only with x
    // and X.
    char prefix[3];
    size_t prefixLength = 0;
    const bool isSigned = conversion == 'd' || conversion == 'i';
    if (isSigned) {
        if (negative) {
            prefix[prefixLength++] = '-';
        } else if (spec.plus) {
            prefix[prefixLength++] = '+';
        } else if (spec.space) {
            prefix[prefixLength++] = ' ';
        }
    }
    const int base = (conversion == 'x' || conversion == 'X') ? 16 : conversion == 'o' ? 8 : 10;
    // Zero gets no 0x even with the # flag, as in C.
    if (base == 16 && spec.alternate && magnitude != 0) {
        prefix[prefixLength++] = '0';
        prefix[prefixLength++] = conversion;
    }
    // Octal is the longest case, with 22 digits for a 64-bit value.
    char digits[24];
    size_t digitCount = 0;
    // Value 0 with precision 0 prints no digits at all; only sign and padding remain.
    if (!(magnitude == 0 && spec.precision == 0)) {
        digitCount = size_t(std::to_chars(digits, digits + sizeof digits, magnitude, base).ptr - digits);
    }
    if (conversion == 'X') {
        std::transform(digits, digits + digitCount, digits, [](char c) { return c >= 'a' ? char(c - 32) : c; });
    }
    int64_t zeros = std::max<int64_t>(spec.precision - int64_t(digitCount), 0);
    // For octal, # promises a leading 0. One is added only if neither the precision nor the digits
    // supply it: 8 gives "010", 0 stays "0", and 0 with precision 0 gives "0". The digitCount test
    // must come first, because digits is unset when nothing was converted.
    if (base == 8 && spec.alternate && zeros == 0 && (digitCount == 0 || digits[0] != '0')) {
        zeros = 1;
    }
    // A given precision disables zero fill, so "%05.2d" pads with spaces.
    PutField(out, spec, prefix, prefixLength, zeros, digits, digitCount, spec.precision < 0);
}

// Inserts a decimal point before the exponent (or at the end) when there is none.
size_t EnsurePoint(char* text, size_t length, size_t capacity) {
    // Without room for one more character the text is left as it is; callers convert into one
    // character less than the array so that the point fits.
    if (std::memchr(text, '.', length) != nullptr || length + 1 > capacity) {
        return length;
    }
    // The point belongs before the exponent: "1e+20" becomes "1.e+20".
    char* e = static_cast<char*>(std::memchr(text, 'e', length));
    const size_t at = e != nullptr ? size_t(e - text) : length;
    std::memmove(text + at + 1, text + at, length - at);
    text[at] = '.';
    return length + 1;
}

// Converts the absolute value with std::to_chars, which does not depend on the locale, and adds
// the sign as a prefix so that PutField can place zeros after it.
template <typename OutT>
void PutFloat(Sink<OutT>& out, const Spec& spec, char conversion, double value) {
    char prefix[1];
    size_t prefixLength = 0;
    // signbit instead of a comparison with 0, so that negative zero keeps its '-'.
    if (std::signbit(value)) {
        prefix[prefixLength++] = '-';
    } else if (spec.plus) {
        prefix[prefixLength++] = '+';
    } else if (spec.space) {
        prefix[prefixLength++] = ' ';
    }
    value = std::fabs(value);
    // Setting bit 0x20 turns an ASCII capital into its small letter, so F, E and G share the
    // branches of f, e and g and are capitalised at the end.
    const char lower = char(conversion | 0x20);
    const int precision = int(std::min(spec.precision < 0 ? 6 : spec.precision, kMaxFloatPrecision));
    char body[1100];
    size_t length = 0;
    const bool finite = std::isfinite(value);
    if (!finite) {
        std::memcpy(body, std::isnan(value) ? "nan" : "inf", 3);
        length = 3;
    } else if (lower == 'f' || lower == 'e') {
        const auto format = lower == 'f' ? std::chars_format::fixed : std::chars_format::scientific;
        length = size_t(std::to_chars(body, body + sizeof body - 1, value, format, precision).ptr - body);
        if (spec.alternate) {
            length = EnsurePoint(body, length, sizeof body);
        }
    } else if (!spec.alternate) {
        // For g the precision counts significant digits, and 0 is taken as 1.
        const int significant = precision == 0 ? 1 : precision;
        length = size_t(std::to_chars(body, body + sizeof body - 1, value, std::chars_format::general, significant).ptr - body);
    } else {
        // %#g keeps trailing zeros and the point: choose the style as %g does.
        const int significant = precision == 0 ? 1 : precision;
        int exponent = 0;
        char scientific[1100];
        // Converting to scientific first gives the exponent after rounding, which decides the
        // style: 999999.7 with 6 digits becomes "1.00000e+06", so the exponent is 6 and not 5.
        const size_t scientificLength = size_t(
            std::to_chars(scientific, scientific + sizeof scientific - 1, value, std::chars_format::scientific, significant - 1).ptr -
            scientific);
        const char* se = std::find(scientific, scientific + scientificLength, 'e');
        // std::from_chars accepts '-' but not '+', so a plus sign is stepped over.
        std::from_chars(se + (se[1] == '+' ? 2 : 1), scientific + scientificLength, exponent);
        // Fixed style gets just enough decimals to keep all significant digits: 1.0 with 6 digits
        // has exponent 0 and prints 5 decimals, "1.00000". With exponent 6 the test 6 > 6 fails
        // and the scientific text is kept.
        if (significant > exponent && exponent >= -4) {
            length = size_t(std::to_chars(body, body + sizeof body - 1, value, std::chars_format::fixed, significant - 1 - exponent).ptr - body);
        } else {
            std::memcpy(body, scientific, scientificLength);
            length = scientificLength;
        }
        length = EnsurePoint(body, length, sizeof body);
    }
    if (conversion != lower) {
        // Capitalises the exponent letter as well as "inf" and "nan".
        std::transform(body, body + length, body, [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; });
    }
    // Infinity and NaN are never filled with zeros; they get spaces even with the 0 flag.
    PutField(out, spec, prefix, prefixLength, 0, body, length, finite);
}

// Prints narrow or wide text into either output. Padding is spaces only, so the 0 flag has no
// effect here. A null text prints as "(null)", which the precision cuts like any other text.
template <typename OutT, typename TextT>
void PutText(Sink<OutT>& out, const Spec& spec, const TextT* text) {
    static const TextT kNull[] = {'(', 'n', 'u', 'l', 'l', ')', 0};
    if (text == nullptr) {
        text = kNull;
    }
    int64_t length = 0;
    // The precision is tested before the character is read, so "%.4s" can print a 4-character
    // array that has no terminator.
    while ((spec.precision < 0 || length < spec.precision) && text[length] != 0) {
        ++length;
    }
    const int64_t fill = std::max<int64_t>(spec.width - length, 0);
    if (!spec.left) {
        out.Pad(' ', fill);
    }
    for (int64_t i = 0; i < length; ++i) {
        if constexpr (sizeof(TextT) == 1) {
            out.Put(FromNarrow<OutT>(text[i]));
        } else {
            out.Put(FromWide<OutT>(text[i]));
        }
    }
    if (spec.left) {
        out.Pad(' ', fill);
    }
}

template <typename OutT>
bool IsDigitChar(OutT c) {
    return c >= '0' && c <= '9';
}

// Reads digits and leaves p at the first other character. No digits give 0, so "%.f" means
// precision 0. Clamping at each step keeps a long run of digits from overflowing.
template <typename OutT>
int64_t ReadNumber(const OutT*& p) {
    int64_t value = 0;
    while (IsDigitChar(*p)) {
        value = std::min<int64_t>(value * 10 + (*p - '0'), kMaxWidth);
        ++p;
    }
    return value;
}

// Walks the format once and parses each conversion in the order flags, width, precision, length,
// letter. Arguments are taken in that same order, a '*' before the value it applies to. The walk
// goes on to the end of the format after the room has run out, with the sink dropping the rest.
// The caller adds the terminator.
template <typename OutT>
size_t Format(OutT* dst, size_t room, const OutT* format, va_list args, bool* cut) {
    Sink<OutT> out{dst, room};
    constexpr bool kNarrowOutput = sizeof(OutT) == 1;
    const OutT* p = format;
    while (*p != 0) {
        if (*p != '%') {
            // The unsigned type keeps bytes above 0x7F from turning into huge values when widened
            // to 32 bits.
            out.Put(uint32_t(std::make_unsigned_t<OutT>(*p++)));
            continue;
        }
        const OutT* start = p++;
        Spec spec;
        for (;; ++p) {
            if (*p == '-') spec.left = true;
            else if (*p == '+') spec.plus = true;
            else if (*p == ' ') spec.space = true;
            else if (*p == '#') spec.alternate = true;
            else if (*p == '0') spec.zero = true;
            else break;
        }
        if (*p == '*') {
            ++p;
            const int width = va_arg(args, int);
            // As in C, a negative '*' width means left alignment with the absolute width. Widening
            // to 64 bits before std::abs keeps the smallest int from overflowing.
            if (width < 0) {
                spec.left = true;
            }
            spec.width = std::min<int64_t>(std::abs(int64_t(width)), kMaxWidth);
        } else {
            spec.width = ReadNumber(p);
        }
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                ++p;
                const int precision = va_arg(args, int);
                // A negative '*' precision counts as none given.
                spec.precision = precision < 0 ? -1 : std::min<int64_t>(precision, kMaxWidth);
            } else {
                spec.precision = ReadNumber(p);
            }
        }
        if (*p == 'h') {
            ++p;
            spec.length = -1;
            if (*p == 'h') {
                ++p;
                spec.length = -2;
            }
        } else if (*p == 'l') {
            ++p;
            spec.length = 1;
            if (*p == 'l') {
                ++p;
                spec.length = 2;
            }
        }
        const OutT conversion = *p;
        switch (conversion) {
            case 'd':
            case 'i': {
                int64_t value;
                if (spec.length == 2) value = va_arg(args, long long);
                else if (spec.length == -1) value = int16_t(va_arg(args, int));
                else if (spec.length == -2) value = int8_t(va_arg(args, int));
                else value = va_arg(args, int);
                // Negating in unsigned arithmetic is defined for the smallest int64 too and gives
                // 2^63.
                const uint64_t magnitude = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
                PutInteger(out, spec, char(conversion), magnitude, value < 0);
                break;
            }
            case 'u':
            case 'x':
            case 'X':
            case 'o': {
                uint64_t value;
                if (spec.length == 2) value = va_arg(args, unsigned long long);
                else if (spec.length == -1) value = uint16_t(va_arg(args, unsigned));
                else if (spec.length == -2) value = uint8_t(va_arg(args, unsigned));
                else value = va_arg(args, unsigned);
                PutInteger(out, spec, char(conversion), value, false);
                break;
            }
            case 'c':
            case 'C': {
                // Same width as the output for c, the other width for C; h and l decide alone.
                const bool narrowArgument =
                    spec.length < 0 || (spec.length == 0 && ((conversion == 'c') == kNarrowOutput));
                const int code = va_arg(args, int);
                // A zero code is also the terminator of this two-character text, so it prints only
                // the padding.
                const char16_t one[2] = {narrowArgument ? char16_t(FromNarrow<OutT>(char(code))) : char16_t(code), 0};
                Spec charSpec = spec;
                // Precision has no meaning for a single character; left in place, "%.0c" would
                // print nothing.
                charSpec.precision = -1;
                PutText(out, charSpec, one);
                break;
            }
            case 's':
            case 'S': {
                // Without a length prefix the argument is narrow when both sides agree: s in
                // narrow output, or S in wide output, where false == false holds.
                const bool narrowArgument =
                    spec.length < 0 || (spec.length == 0 && ((conversion == 's') == kNarrowOutput));
                if (narrowArgument) {
                    PutText(out, spec, va_arg(args, const char*));
                } else {
                    PutText(out, spec, va_arg(args, const char16_t*));
                }
                break;
            }
            case 'f':
            case 'F':
            case 'e':
            case 'E':
            case 'g':
            case 'G':
                PutFloat(out, spec, char(conversion), va_arg(args, double));
                break;
            case '%':
                out.Put('%');
                break;
            default: {
                // Unknown conversions, %n among them, are printed as they stand.
                const OutT* stop = conversion != 0 ? p + 1 : p;
                for (const OutT* q = start; q < stop; ++q) {
                    out.Put(uint32_t(std::make_unsigned_t<OutT>(*q)));
                }
                // If the format ends inside a conversion, stop is the terminator itself, so the
                // outer loop ends there and a trailing "%" is printed. The continue skips the ++p
                // below, which would step past it.
                p = stop;
                continue;
            }
        }
        ++p;
    }
    *cut = out.cut;
    return out.count;
}

// Shared end of the public forms. One character is held back for the terminator, so a text of
// exactly size characters counts as cut. A null format stores the empty text.
template <typename OutT>
int32_t FormatInto(OutT* dst, size_t size, const OutT* format, va_list args, bool* cut = nullptr) {
    bool wasCut = false;
    size_t count = 0;
    if (dst != nullptr && size != 0) {
        if (format != nullptr) {
            count = Format(dst, size - 1, format, args, &wasCut);
        }
        dst[count] = 0;
    }
    if (cut != nullptr) {
        *cut = wasCut || size == 0;
    }
    return int32_t(count);
}

}  // namespace

int32_t StrFormatV(char* dst, size_t size, const char* format, va_list args) {
    return FormatInto(dst, size, format, args);
}

int32_t WStrFormatV(char16_t* dst, size_t size, const char16_t* format, va_list args) {
    return FormatInto(dst, size, format, args);
}

bool StrFormatWhole(char* dst, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    bool cut = false;
    FormatInto(dst, size, format, args, &cut);
    va_end(args);
    if (cut && dst != nullptr && size != 0) {
        dst[0] = 0;
    }
    return !cut;
}

int32_t StrFormatN(char* dst, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int32_t n = StrFormatV(dst, size, format, args);
    va_end(args);
    return n;
}

int32_t WStrFormatN(char16_t* dst, size_t size, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    const int32_t n = WStrFormatV(dst, size, format, args);
    va_end(args);
    return n;
}

// Returns the number of characters appended, not the total length.
int32_t StrAppendFormatV(char* dst, size_t size, const char* format, va_list args) {
    if (dst == nullptr || size == 0) {
        return 0;
    }
    size_t length = 0;
    // The scan is bounded by size, so an array without a terminator is not read past its end.
    while (length < size && dst[length] != 0) {
        ++length;
    }
    if (length == size) {  // unterminated: the last character gives way
        dst[size - 1] = 0;
        return 0;
    }
    // A full buffer leaves size - length = 1, which is room for the terminator alone; the text
    // then stays unchanged and the result is 0.
    return StrFormatV(dst + length, size - length, format, args);
}

int32_t StrAppendFormatN(char* dst, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int32_t n = StrAppendFormatV(dst, size, format, args);
    va_end(args);
    return n;
}

cString256::cString256(const char* format, ...) {
    va_list args;
    va_start(args, format);
    StrFormatV(text, sizeof text, format, args);
    va_end(args);
}

void cString256::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    StrFormatV(text, sizeof text, format, args);
    va_end(args);
}

void cString256::AppendFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    StrAppendFormatV(text, sizeof text, format, args);
    va_end(args);
}

void cWString256::Format(const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    // The size is in characters; sizeof text would give 512 bytes.
    WStrFormatV(text, 256, format, args);
    va_end(args);
}
