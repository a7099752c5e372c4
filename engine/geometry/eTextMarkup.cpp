// Markup tags in braces: the keyword (ASCII letters of any case, at most 15
// characters read), then its arguments, blanks around every token skipped.
// Arguments are whole numbers of at most 7 characters.
#include "engine/geometry/eTextLayout.h"

#include "cCore/cString.h"

#include <charconv>
#include <iterator>

namespace {

constexpr size_t kKeywordLength = 15;
constexpr size_t kArgumentLength = 7;
constexpr size_t kPrecisionLength = eMarkupTag::kTextLength - 1;

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

bool IsOneOf(char16_t c, const char16_t* set) {
    for (; *set != 0; ++set) {
        if (c == *set) return true;
    }
    return false;
}

// Reads the token before the next delimiter (or the end) into out, which
// holds capacity characters and the terminator: blanks around the token are
// dropped, characters past the capacity are passed over. Returns the
// position of the delimiter or of the end.
const char16_t* ReadToken(const char16_t* p, const char16_t* delimiters, char16_t* out, size_t capacity) {
    while (IsBlank(*p)) ++p;
    size_t length = 0, kept = 0;
    for (; *p != 0 && !IsOneOf(*p, delimiters); ++p) {
        if (length < capacity) {
            out[length++] = *p;
            if (!IsBlank(*p)) kept = length;
        }
    }
    out[kept] = 0;
    return p;
}

const char16_t* ReadArgument(const char16_t* p, const char16_t* delimiters, int32_t* out) {
    char16_t digits[kArgumentLength + 1];
    p = ReadToken(p, delimiters, digits, kArgumentLength);
    *out = WStrToInt(digits);
    return p;
}

const char16_t* PastBrace(const char16_t* p) {
    while (*p != 0 && *p != u'}') ++p;
    return *p != 0 ? p + 1 : p;
}

uint32_t FindKeyword(const char16_t* keyword) {
    static const char16_t* const kKeywords[] = {u"number", u"string", u"sprite", u"nbsp", u"color"};
    for (uint32_t i = 0; i < std::size(kKeywords); ++i) {
        if (WStrCompare(keyword, kKeywords[i], true) == 0) return i + 1;
    }
    return markupkind::None;
}

// rgb(R,G,B) from just after the colour's ":"; anything else restores the default.
const char16_t* ReadColour(const char16_t* p, eMarkupTag* tag) {
    char16_t word[kKeywordLength + 1];
    p = ReadToken(p, u"(}", word, kKeywordLength);
    if (*p != u'(' || WStrCompare(word, u"rgb", true) != 0) return p;
    int32_t channels[3] = {};
    p = ReadArgument(p + 1, u",)}", &channels[0]);
    for (int i = 1; i < 3; ++i) {
        if (*p != u',') return p;
        p = ReadArgument(p + 1, u",)}", &channels[i]);
    }
    tag->argument = 1;
    tag->colour = 0xFF000000u | uint32_t(channels[0] & 255) << 16 | uint32_t(channels[1] & 255) << 8 |
                  uint32_t(channels[2] & 255);
    return p;
}

}  // namespace

const char16_t* ParseMarkupTag(const char16_t* position, eMarkupTag* tag) {
    if (position == nullptr || *position == 0) return nullptr;
    const char16_t* p = position;
    while (*p != 0 && *p != u'{') ++p;
    if (*p == 0) return p;
    char16_t keyword[kKeywordLength + 1];
    p = ReadToken(p + 1, u":}", keyword, kKeywordLength);
    tag->kind = FindKeyword(keyword);
    if (tag->kind == markupkind::None) return PastBrace(p);
    if (*p != u':') return *p != 0 ? p + 1 : p;  // a tag without argument
    ++p;
    switch (tag->kind) {
        case markupkind::Number:
            p = ReadArgument(p, u":}", &tag->argument);
            if (*p == u':') p = ReadToken(p + 1, u"}", tag->text, kPrecisionLength);
            break;
        case markupkind::String:
        case markupkind::Sprite:
            p = ReadArgument(p, u"}", &tag->argument);
            break;
        case markupkind::Color:
            p = ReadColour(p, tag);
            break;
        default:
            break;
    }
    return PastBrace(p);
}

bool TextHasMarkupTag(const char16_t* text) {
    eMarkupTag tag;
    (void)ParseMarkupTag(text, &tag);
    return tag.kind != markupkind::None;
}

void FormatMarkupNumber(float value, int32_t decimals, char16_t (&out)[eMarkupTag::kTextLength]) {
    // Room for a float's 39 whole digits, sign, point and the decimals kept.
    char digits[eMarkupTag::kTextLength + 48];
    char* const end = digits + sizeof digits;
    if (decimals < 0) decimals = 0;
    // The whole part bounds the decimals, so that the text fits 255 characters.
    const std::to_chars_result whole = std::to_chars(digits, end, value, std::chars_format::fixed, 0);
    const int32_t room = int32_t(kPrecisionLength) - int32_t(whole.ptr - digits) - 1;
    if (decimals > room) decimals = room > 0 ? room : 0;
    const std::to_chars_result full = std::to_chars(digits, end, value, std::chars_format::fixed, decimals);
    size_t length = full.ec == std::errc() ? size_t(full.ptr - digits) : 0;
    if (length > kPrecisionLength) length = kPrecisionLength;
    for (size_t i = 0; i < length; ++i) out[i] = char16_t(digits[i]);
    out[length] = 0;
}
