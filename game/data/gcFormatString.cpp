/*
 * Builds a text from a string-table format, replacing directives such as "{0:i}" and "{1:s}" and
 * copying everything else. GetText makes one pass over the format: plain characters go through
 * Output, numbers are evaluated and written as decimal digits, and string values write straight
 * into the rest of the same buffer. A directive whose operand is missing inserts nothing. The
 * other methods store, visit and copy the format reference and the two operand arrays that GetText
 * indexes.
 */
#include "game/data/gcFormatString.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cString.h"
#include "cCore/cTypeTable.h"
#include "game/script/gcExpression.h"

#include <algorithm>
#include <charconv>
#include <string>

BRZ_IMPLEMENT_CLASS(gcFormatString, gcStringValue, TypeId::gcFormatString);

void gcFormatString::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcStringValue::Write(stream);
    formatString.Write(chunk);
    numbers.Write(chunk);
    strings.Write(chunk);
    chunk.End();
}

bool gcFormatString::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcStringValue::Read(stream, pool)) return chunk.Abandon();
    bool ok = formatString.ReadAndMark(chunk);
    // The read stands before "&& ok", so both arrays are taken from the chunk even when an earlier
    // part failed.
    ok = numbers.Read(chunk, gcExpression::GetStaticType()) && ok;
    ok = strings.Read(chunk, gcStringValue::GetStaticType()) && ok;
    return chunk.End() && ok;
}

void gcFormatString::GetDisplayName(char* buffer) const {
    std::string text;
    formatString.ToString(text, false, true);
    CopyDisplayName(text, buffer);
}

void gcFormatString::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                     void* context2) {
    gcStringValue::VisitReferences(mask, parent, callback, context, context2);
    VisitHandle(formatString.container, mask, this, callback, context, context2);
    for (const cObjectArray* array : {&numbers, &strings}) {
        for (uint32_t i = 0, n = array->GetCount(); i < n; ++i) {
            VisitOperand(array->GetElement(i), mask, this, callback, context, context2);
        }
    }
}

void gcFormatString::CopyFrom(const cBase* other) {
    const gcFormatString* from = Cast(other);
    if (from == nullptr || from == this) return;
    formatString = from->formatString;
    numbers.CopyFrom(from->numbers);
    strings.CopyFrom(from->strings);
}

namespace {

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Stops at the terminator too, since that is not a blank, so it cannot run past the text.
const char16_t* SkipBlanks(const char16_t* at) {
    while (IsBlank(*at)) ++at;
    return at;
}

// The first of the characters at or after at; null when the text ends first.
const char16_t* Search(const char16_t* at, std::u16string_view wanted) {
    for (; *at != u'\0'; ++at) {
        if (wanted.find(*at) != std::u16string_view::npos) return at;
    }
    return nullptr;
}

// A decimal integer with an optional leading "-"; empty, or any other
// character (a blank too), counts as 0.
int32_t ParseIndex(std::u16string_view token) {
    // For "-12" the sign is taken off, the digits give 1 and then 1 * 10 + 2 = 12, and the result
    // is -12.
    const bool negative = !token.empty() && token.front() == u'-';
    if (negative) token.remove_prefix(1);
    int32_t value = 0;
    for (const char16_t c : token) {
        if (c < u'0' || c > u'9') return 0;
        value = value * 10 + (c - u'0');  // at most 7 characters: no overflow
    }
    return negative ? -value : value;
}

// The output: at most size - 1 characters, always terminated by the caller.
struct Output {
    char16_t* buffer;
    uint32_t size;
    uint32_t length = 0;

    void Put(char16_t c) {
        // One place stays free for the terminator: with size 4 a fourth character is dropped and
        // length stays 3. Parsing goes on regardless.
        if (length + 1 < size) buffer[length++] = c;
    }
};

}  // namespace

void gcFormatString::GetText(char16_t* buffer, uint32_t size) {
    if (!BeginText(buffer, size)) return;
    const gcString* format = formatString.GetTable() != nullptr ? formatString.FindString(0) : nullptr;
    if (format == nullptr) return;
    Output out{buffer, size};
    const char16_t* at = format->GetText();
    while (*at != u'\0') {
        if (*at != u'{') {
            out.Put(*at++);
            continue;
        }
        at = SkipBlanks(at + 1);
        // The index token: everything up to the ":", of which the first 7 count.
        const char16_t* tokenStart = at;
        while (*at != u'\0' && *at != u':') ++at;
        // For "{1 :i}" the token is "1 " with its blank, which ParseIndex turns into 0. Without
        // any ":" the scan reaches the end of the text, so nothing after that "{" is output.
        const std::u16string_view token(tokenStart, std::min<size_t>(at - tokenStart, kIndexTokenLength));
        at = SkipBlanks(at);
        if (*at == u':') ++at;
        const int32_t index = ParseIndex(token);
        at = SkipBlanks(at);
        // Other characters before the kind are passed over, so "{0:d}" finds "}" first and inserts
        // nothing.
        const char16_t* kind = Search(at, u"is}");
        if (kind == nullptr) continue;  // copying resumes after the blanks
        at = kind + 1;
        if (*kind == u'}') continue;
        if (*kind == u'i') {
            gcExpression* number = index >= 0 ? ExpressionAt(numbers, static_cast<uint32_t>(index)) : nullptr;
            if (number != nullptr) {
                char digits[16];
                const auto value = FloatToInt32(number->Evaluate());
                // The longest 32-bit value, "-2147483648", has 11 characters, so 16 suffice. No
                // terminator is written, hence the loop up to end.
                const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
                for (const char* c = digits; c != end; ++c) out.Put(char16_t(*c));
            }
        } else {
            gcStringValue* value = index >= 0 && static_cast<uint32_t>(index) < strings.GetCount()
                                       ? gcStringValue::Cast(strings.GetElement(static_cast<uint32_t>(index)))
                                       : nullptr;
            if (value != nullptr) {
                // The room left, terminator included; the nested value keeps within it.
                value->GetText(buffer + out.length, size - out.length);
                out.length += static_cast<uint32_t>(WStrLen(buffer + out.length));
            }
        }
        at = SkipBlanks(at);
        // Whatever follows the kind inside the braces is dropped, so "{0:int}" works like "{0:i}".
        // With no "}" left, the remaining text is copied as plain text.
        if (const char16_t* close = Search(at, u"}")) at = close + 1;
    }
    buffer[out.length] = u'\0';
}
