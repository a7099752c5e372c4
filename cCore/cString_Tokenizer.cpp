// Tokenizers over narrow and wide text. The cursor never passes the text's
// terminator, so operations on text without the expected delimiter stop at
// the end.
#include "cCore/cString.h"

#include <type_traits>

namespace {

// The terminator is never a member, so loops that skip while InSet holds stop at the end of the
// text. A null set is empty.
template <typename CharT>
bool InSet(CharT c, const CharT* set) {
    if (c == 0 || set == nullptr) {
        return false;
    }
    for (; *set != 0; ++set) {
        if (*set == c) {
            return true;
        }
    }
    return false;
}

// Folds ASCII capitals only. The unsigned step keeps bytes above 0x7F from being sign-extended.
template <typename CharT>
uint32_t Folded(CharT c, bool fold) {
    const uint32_t u = uint32_t(std::make_unsigned_t<CharT>(c));
    return (fold && u >= 'A' && u <= 'Z') ? u + ('a' - 'A') : u;
}

// True, with the word's length, when word stands at text.
template <typename CharT>
bool StartsWith(const CharT* text, const CharT* word, bool fold, size_t* outLength) {
    // Testing text[i] for 0 before comparing keeps the scan inside the text. An empty word stands
    // anywhere, with length 0.
    size_t i = 0;
    for (; word[i] != 0; ++i) {
        if (text[i] == 0 || Folded(text[i], fold) != Folded(word[i], fold)) {
            return false;
        }
    }
    *outLength = i;
    return true;
}

// The name is the part after '&', semicolon included, kept narrow for both character types.
template <typename CharT>
struct Entity {
    const char* name;
    CharT value;
};

}  // namespace

// Keeps a pointer into the caller's text, which must outlive the tokenizer's use of it.
template <typename CharT>
void cTokenizerOf<CharT>::Begin(const CharT* text, bool foldCaseFlag) {
    static const CharT kEmpty[1] = {0};
    foldCase = foldCaseFlag;
    cursor = text != nullptr ? text : kEmpty;
}

template <typename CharT>
void cTokenizerOf<CharT>::SkipBlanks(const CharT* blanks) {
    while (InSet(*cursor, blanks)) {
        ++cursor;
    }
}

// Tests no word boundary: "int" also matches the start of "integer". A failed strict match leaves
// the cursor after the blanks, ready for another word.
template <typename CharT>
bool cTokenizerOf<CharT>::Match(const CharT* word, const CharT* blanks, bool strict) {
    SkipBlanks(blanks);
    static const CharT kEmpty[1] = {0};
    if (word == nullptr) {
        word = kEmpty;
    }
    size_t length = 0;
    if (strict) {
        if (StartsWith(cursor, word, foldCase, &length)) {
            cursor += length;
            return true;
        }
        return false;
    }
    for (;; ++cursor) {
        if (StartsWith(cursor, word, foldCase, &length)) {
            cursor += length;
            return true;
        }
        // Tested after the word, so that an empty word still matches at the end of the text.
        if (*cursor == 0) {
            return false;
        }
    }
}

template <typename CharT>
CharT cTokenizerOf<CharT>::SkipToDelimiter(const CharT* characters, const CharT* blanks) {
    // A delimiter that is also a blank is skipped here and not returned while it stands among the
    // leading blanks.
    SkipBlanks(blanks);
    while (*cursor != 0 && !InSet(*cursor, characters)) {
        ++cursor;
    }
    if (*cursor == 0) {
        return 0;
    }
    return *cursor++;
}

template <typename CharT>
CharT cTokenizerOf<CharT>::ReadToken(CharT* dst, size_t size, const CharT* stops, const CharT* blanks) {
    SkipBlanks(blanks);
    size_t kept = 0;
    while (*cursor != 0 && !InSet(*cursor, stops)) {
        // Writing kept + 1 < size avoids the wrap of size - 1 at size 0. The cursor moves on even
        // when dst is full or null, so the next read starts at the stop character.
        if (dst != nullptr && kept + 1 < size) {
            dst[kept++] = *cursor;
        }
        ++cursor;
    }
    if (dst != nullptr && size > 0) {
        dst[kept] = 0;
    }
    return *cursor;
}

template <typename CharT>
CharT cTokenizerOf<CharT>::ReadText(CharT* dst, size_t size, int32_t mode) {
    static const Entity<CharT> kEntities[] = {{"quot;", '"'}, {"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}};
    const CharT stop = mode == 1 ? CharT('"') : CharT('<');
    size_t kept = 0;
    while (*cursor != 0 && *cursor != stop) {
        CharT c = *cursor++;
        // The '&' is already consumed: for "&lt;b" the cursor stands at "lt;b", three characters
        // match and it moves to "b". The decoded '<' does not end the text and is not decoded
        // again, so "&amp;lt;" gives "&lt;". An unknown entity keeps its '&'.
        if (c == '&') {
            for (const Entity<CharT>& entity : kEntities) {
                size_t n = 0;
                while (entity.name[n] != 0 && cursor[n] == CharT(entity.name[n])) {
                    ++n;
                }
                if (entity.name[n] == 0) {
                    c = entity.value;
                    cursor += n;
                    break;
                }
            }
        }
        if (dst != nullptr && kept + 1 < size) {
            dst[kept++] = c;
        }
    }
    if (dst != nullptr && size > 0) {
        dst[kept] = 0;
    }
    return *cursor;
}

// The members are defined in this file only, so a further character type needs its own line here.
template struct cTokenizerOf<char>;
template struct cTokenizerOf<char16_t>;
