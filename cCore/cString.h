#pragma once
// Text in fixed-size character arrays: narrow text is Windows-1252 (char),
// wide text is 16-bit (char16_t). Every function treats a null text as empty.
// Every form that writes into a caller's array knows its size (a template
// over the array, or an explicit size in characters), cuts what does not fit
// and always terminates when the size is at least 1.
//
// Formatting runs on one formatter for narrow and wide output. Conversions
// d i u x X o c C s S f F e E g G %, flags - + space # 0, width, precision
// and * for either, length h, l, ll (l is 32 bits, ll 64). In narrow formats
// %s and %c take narrow text and %S and %C wide; in wide formats the other way
// round; h always means narrow, l always wide. Narrow text printed into wide
// output is widened byte by byte; wide text printed into narrow output keeps
// the low byte. Numbers follow the C locale. Any other conversion (%n
// included) is copied to the output as it stands and takes no argument.
#include <cstdarg>
#include <cstddef>
#include <cstdint>

class cBitStream;

// ---- Length, copy and compare ----

int32_t StrLen(const char* text);
int32_t WStrLen(const char16_t* text);

// Copy at most size - 1 characters and terminate; size below 2, or a null
// source, gives the empty text (nothing is written for size 0).
void StrCopyN(char* dst, const char* src, size_t size);
void WStrCopyN(char16_t* dst, const char16_t* src, size_t size);
// Widens each byte (zero-extended).
void StrToWStrN(char16_t* dst, const char* src, size_t size);
// Keeps the low byte of each wide character.
void WStrToStrN(char* dst, const char16_t* src, size_t size);
// Appends src to the text in dst, within size characters in all.
void StrCatN(char* dst, const char* src, size_t size);
void WStrCatN(char16_t* dst, const char16_t* src, size_t size);

template <size_t N> void StrCopy(char (&dst)[N], const char* src) { StrCopyN(dst, src, N); }
template <size_t N> void WStrCopy(char16_t (&dst)[N], const char16_t* src) { WStrCopyN(dst, src, N); }
template <size_t N> void StrToWStr(char16_t (&dst)[N], const char* src) { StrToWStrN(dst, src, N); }
template <size_t N> void WStrToStr(char (&dst)[N], const char16_t* src) { WStrToStrN(dst, src, N); }
template <size_t N> void StrCat(char (&dst)[N], const char* src) { StrCatN(dst, src, N); }
template <size_t N> void WStrCat(char16_t (&dst)[N], const char16_t* src) { WStrCatN(dst, src, N); }

// Null and empty texts compare equal; otherwise null is less than anything.
// With foldCase ASCII A-Z compare as a-z and the result is the difference of
// the first differing characters; without it the result is -1, 0 or 1.
int32_t StrCompare(const char* a, const char* b, bool foldCase);
int32_t WStrCompare(const char16_t* a, const char16_t* b, bool foldCase);
// The same over at most n characters.
int32_t StrCompareN(const char* a, const char* b, size_t n, bool foldCase);
int32_t WStrCompareN(const char16_t* a, const char16_t* b, size_t n, bool foldCase);

// 1 when the two 16-byte identifiers are equal, else 0 (null equals only null).
int32_t IsEqualGuid128(const void* a, const void* b);

// ---- Formatting ----

// Prints into dst of size characters; returns the characters stored.
int32_t StrFormatV(char* dst, size_t size, const char* format, va_list args);
int32_t WStrFormatV(char16_t* dst, size_t size, const char16_t* format, va_list args);
int32_t StrFormatN(char* dst, size_t size, const char* format, ...);
int32_t WStrFormatN(char16_t* dst, size_t size, const char16_t* format, ...);
// Prints into dst of size characters only when the whole text fits there;
// otherwise dst is left empty and the result is false (paths are refused
// rather than cut).
[[nodiscard]] bool StrFormatWhole(char* dst, size_t size, const char* format, ...);
// Appends to the text already in dst, within size characters in all.
int32_t StrAppendFormatV(char* dst, size_t size, const char* format, va_list args);
int32_t StrAppendFormatN(char* dst, size_t size, const char* format, ...);

template <size_t N> int32_t StrFormat(char (&dst)[N], const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int32_t n = StrFormatV(dst, N, format, args);
    va_end(args);
    return n;
}

template <size_t N> int32_t StrAppendFormat(char (&dst)[N], const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int32_t n = StrAppendFormatV(dst, N, format, args);
    va_end(args);
    return n;
}

template <size_t N> int32_t WStrFormat(char16_t (&dst)[N], const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    const int32_t n = WStrFormatV(dst, N, format, args);
    va_end(args);
    return n;
}

// 256 narrow characters, always terminated.
struct cString256 {
    char text[256] = {};

    cString256() = default;
    // A null format gives the empty text; output past 255 characters is cut.
    explicit cString256(const char* format, ...);
    void Format(const char* format, ...);
    // Appends, bounded by the room left in the 256 characters.
    void AppendFormat(const char* format, ...);
    const char* c_str() const { return text; }
};

// 256 wide characters, always terminated.
struct cWString256 {
    char16_t text[256] = {};

    cWString256() = default;
    void Format(const char16_t* format, ...);
    // A wide string of the bit stream into the 256 characters.
    bool ReadBits(cBitStream& stream);
    const char16_t* c_str() const { return text; }
};

// ---- Numbers ----

// An optional leading '-' followed by decimal digits only; any other
// character, a lone '-', null or empty give 0. Wraps modulo 2^32.
int32_t StrToInt(const char* text);
int32_t WStrToInt(const char16_t* text);
// Skips leading blanks and a sign, then takes the longest decimal prefix
// (digits, point, exponent); 0 when there is none. The wide form reads a
// narrow copy of at most 254 characters.
float StrToFloat(const char* text);
float StrToFloat(const char16_t* text);
// '-' for negatives, then the decimal digits, terminated; returns the number
// of characters stored (cut to size - 1).
int32_t IntToWStrN(int32_t value, char16_t* dst, size_t size);
template <size_t N> int32_t IntToWStr(int32_t value, char16_t (&dst)[N]) { return IntToWStrN(value, dst, N); }

// ---- Wide text builder ----

// Appends to a caller's buffer of n wide characters; the cursor never passes
// end - 1, so the buffer always has room for its terminator.
struct cWTextBuilder {
    char16_t* cursor = nullptr;
    char16_t* end = nullptr;

    void Begin(char16_t* buffer, size_t n);
    // Characters that do not fit are dropped; always terminates.
    void Append(const char16_t* text);
    void AppendChar(char16_t c);
    // Moves the cursor to the terminator, within the bound.
    void SkipToEnd();
};

// ---- Tokenizers ----

// Cuts a text into tokens. Every operation but ReadText first skips the
// characters of the given set of blanks (such as " \t\r\n").
template <typename CharT>
struct cTokenizerOf {
    bool foldCase = false;
    const CharT* cursor = nullptr;  // never null: a null text reads as empty

    cTokenizerOf() = default;
    cTokenizerOf(const CharT* text, bool foldCaseFlag) { Begin(text, foldCaseFlag); }
    void Begin(const CharT* text, bool foldCaseFlag);

    void SkipBlanks(const CharT* blanks);
    // Strict: true and past the word when it stands at the cursor. Not
    // strict: moves on until the word has been passed (true) or the end (false).
    bool Match(const CharT* word, const CharT* blanks, bool strict);
    // Moves to the first character of the set and past it; returns it, or 0
    // at the end of the text.
    CharT SkipToDelimiter(const CharT* characters, const CharT* blanks);
    // Copies up to the first stop character (not consumed) or the end, keeps
    // at most size - 1 characters; returns the stop character or 0.
    CharT ReadToken(CharT* dst, size_t size, const CharT* stops, const CharT* blanks);
    // Reads up to a double quote (mode 1) or a less-than sign (other modes),
    // not consuming it; turns the entities &quot; &amp; &lt; &gt; into their
    // characters. Returns the character it stopped at, or 0 at the end.
    CharT ReadText(CharT* dst, size_t size, int32_t mode);
};

using cTokenizer = cTokenizerOf<char>;
using cWideTokenizer = cTokenizerOf<char16_t>;

extern template struct cTokenizerOf<char>;
extern template struct cTokenizerOf<char16_t>;
