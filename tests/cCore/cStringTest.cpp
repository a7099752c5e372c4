/*
 * Checks the text routines in their narrow and 16-bit wide forms: formatting, copying, appending,
 * comparing, reading and writing numbers, building text and splitting it into tokens. Many tables
 * hold narrow cases only and convert them, so that both forms face the same expectations. Much of
 * the rest probes limits: small arrays must end in a terminator at their last element at the
 * latest, and null or unfinished input must give a defined result.
 */
#include "cCore/cString.h"

#include "cCore/cBitStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

std::u16string Widened(const std::string& text) {
    std::u16string out;
    // Read as unsigned, a byte such as 0xF1 becomes 0x00F1. A signed char would be extended to
    // 0xFFF1 and no longer match what the wide routines produce.
    for (unsigned char c : text) {
        out += char16_t(c);
    }
    return out;
}

// Holds copies, since the arrays the text was formatted into end with the call to Both.
struct Outputs {
    std::string narrow;
    std::u16string wide;
};

// The same format and arguments through the narrow and the wide formatter.
template <typename... Args>
Outputs Both(const char* format, Args... args) {
    // A format or result of 256 characters or more would be cut without notice, so table entries
    // must stay shorter.
    char narrow[256];
    StrFormat(narrow, format, args...);
    char16_t wideFormat[256];
    StrToWStr(wideFormat, format);
    char16_t wide[256];
    WStrFormat(wide, wideFormat, args...);
    return {narrow, wide};
}

TEST(StrFormat, NumbersNarrowAndWide) {
    struct Case {
        Outputs got;
        const char* expected;
    };
    // Some rows show rules that are easy to miss. The length prefixes narrow the value: 70000 as
    // %hd is 70000 - 65536 = 4464, and 200 as %hhd is -56. A plain l goes with a 32-bit argument
    // and ll with a 64-bit one. A negative * width means left alignment, so -3 and 9 give "9  ".
    // Exact ties round to even, so 0.25 gives 0.2. The unknown %y, the unsupported %n and a lone %
    // at the end are copied as text.
    const Case cases[] = {
        {Both("%08X", 0xABCDu), "0000ABCD"},
        {Both("%08X%08X", 0x1234u, 0xFFFFFFFFu), "00001234FFFFFFFF"},
        {Both("%02i", 7), "07"},
        {Both("%02i", 123), "123"},
        {Both("%d|%i|%u", -5, 0, 4000000000u), "-5|0|4000000000"},
        {Both("%x %o %#x %#o %#X", 255u, 8u, 255u, 8u, 0u), "ff 10 0xff 010 0"},
        {Both("[%5d][%-5d][%05d][%+d][% d]", 42, 42, -42, 42, 42), "[   42][42   ][-0042][+42][ 42]"},
        {Both("[%.3d][%8.3d][%08.3d][%.0d]", 7, -7, 7, 0), "[007][    -007][     007][]"},
        {Both("[%*d][%-*d][%.*d]", 4, 1, 3, 2, 2, 3), "[   1][2  ][03]"},
        {Both("[%*d]", -3, 9), "[9  ]"},
        {Both("%hd %hu %hhd", 70000, 70000u, 200), "4464 4464 -56"},
        {Both("%ld %lu %lx", -1, 4294967295u, 0xABCu), "-1 4294967295 abc"},
        {Both("%lld %llu %llX", -9000000000LL, 18446744073709551615ULL, 0x1234567890ULL), "-9000000000 18446744073709551615 1234567890"},
        {Both("%d", std::numeric_limits<int>::min()), "-2147483648"},
        {Both("%.2f", 3.14159), "3.14"},
        {Both("%2.4f", 3.14159), "3.1416"},
        {Both("%5.3f", 2.0), "2.000"},
        {Both("%5.3f|%8.3f|%-8.1f|%08.2f", 0.5, -1.25, 2.25, -3.5), "0.500|  -1.250|2.2     |-0003.50"},
        {Both("%f %e %E", 1.5, 1234.5, 0.00012), "1.500000 1.234500e+03 1.200000E-04"},
        {Both("%g %g %g %g %g", 100000.0, 1000000.0, 0.0001, 0.00001, 0.5), "100000 1e+06 0.0001 1e-05 0.5"},
        {Both("%g %G %.3g %.0g", 3.14159265, 1e-10, 1234.0, 2.5), "3.14159 1E-10 1.23e+03 2"},
        {Both("%#g %#.3g %#.0f %#.0e", 1.5, 100.0, 3.0, 2.0), "1.50000 100. 3. 2.e+00"},
        {Both("%+.1f % .1f %.1f", 0.25, 0.25, -0.0), "+0.2  0.2 -0.0"},
        {Both("%f %f %5.1f %05f %F", std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
              std::nan(""), std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()),
         "inf -inf   nan   inf INF"},
        {Both("%c%c%%", 'o', 'k'), "ok%"},
        {Both("100%% %n %y %"), "100% %n %y %"},
        {Both("%5c|%-3c|", 'a', 'b'), "    a|b  |"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got.narrow, c.expected);
        EXPECT_EQ(c.got.wide, Widened(c.expected)) << c.expected;
    }
}

// The C library in the C locale agrees wherever its meaning is ours.
TEST(StrFormat, AgreesWithCLibraryOverFlagsWidthsAndPrecisions) {
    // Includes pairs where one flag overrules the other, such as "-" over "0" on a width or "+"
    // over a space.
    const char* flagSets[] = {"", "-", "+", " ", "#", "0", "-+", "+0", " 0", "#0", "-#"};
    const char* widths[] = {"", "1", "6", "12"};
    const char* precisions[] = {"", ".0", ".1", ".3", ".8"};
    const int ints[] = {0, 1, -1, 42, -12345, 2147483647};
    const double doubles[] = {0.0, -0.0, 1.0, 0.5, 2.5, -3.75, 123456.789, 1e-7, 9.9999996, 1e21, 0.000123456};
    int checked = 0;
    for (const char* flags : flagSets) {
        for (const char* width : widths) {
            for (const char* precision : precisions) {
                for (char conversion : std::string("diuxXo")) {
                    const std::string format = std::string("%") + flags + width + precision + conversion;
                    for (int value : ints) {
                        char expected[128];
                        std::snprintf(expected, sizeof expected, format.c_str(), value);
                        const Outputs got = Both(format.c_str(), value);
                        ASSERT_EQ(got.narrow, expected) << format << " " << value;
                        ASSERT_EQ(got.wide, Widened(expected)) << format << " " << value;
                        ++checked;
                    }
                }
                for (char conversion : std::string("feEgG")) {
                    const std::string format = std::string("%") + flags + width + precision + conversion;
                    for (double value : doubles) {
                        char expected[128];
                        std::snprintf(expected, sizeof expected, format.c_str(), value);
                        const Outputs got = Both(format.c_str(), value);
                        // Only the narrow text is compared for floating values here; the wide form
                        // is checked by the table in the test above.
                        ASSERT_EQ(got.narrow, expected) << format << " " << value;
                        ++checked;
                    }
                }
            }
        }
    }
    // Guards against loops that silently run empty. The lists give 11 * 4 * 5 = 220 combinations,
    // each with 36 integer and 55 floating checks, or 20020 in total.
    EXPECT_GT(checked, 4000);
}

TEST(StrFormat, TextByOutputWidth) {
    const char* narrowText = "ab\xF1";
    const char16_t* wideText = u"cd\u20AC";
    char n[64];
    // %s takes text of the output's own width and %S the other width, while h and l fix narrow or
    // wide whatever the letter's case. The arguments must follow that order, since a pointer of
    // the wrong width would be misread.
    StrFormat(n, "%s|%S|%hs|%ls|%hS|%lS", narrowText, wideText, narrowText, wideText, narrowText, wideText);
    EXPECT_STREQ(n, "ab\xF1|cd\xAC|ab\xF1|cd\xAC|ab\xF1|cd\xAC");  // wide text keeps the low byte
    StrFormat(n, "%c%C%hc%lc", 'x', u'y', 'z', u'w');
    EXPECT_STREQ(n, "xyzw");

    char16_t w[64];
    // In the wide formatter %s and %S trade places, so the first two arguments are swapped against
    // the narrow call. The h and l forms keep their meaning.
    WStrFormat(w, u"%s|%S|%hs|%ls|%hS|%lS", wideText, narrowText, narrowText, wideText, narrowText, wideText);
    EXPECT_EQ(std::u16string(w), u"cd\u20AC|ab\u00F1|ab\u00F1|cd\u20AC|ab\u00F1|cd\u20AC");  // bytes widen
    WStrFormat(w, u"%c%C%hc%lc", u'\u20AC', 'y', 'z', u'w');
    EXPECT_EQ(std::u16string(w), u"\u20ACyzw");

    // Precision bounds what is read, so a full array without terminator is safe.
    const char unterminated[4] = {'a', 'b', 'c', 'd'};
    // Precision cuts before width pads: "xyz" under %6.2s becomes "xy" and then gets four blanks.
    // A null text prints as "(null)".
    StrFormat(n, "[%.3s][%.18s][%6.2s][%-6s][%s]", unterminated, "0123456789012345678901234", "xyz", "ab", nullptr);
    EXPECT_STREQ(n, "[abc][012345678901234567][    xy][ab    ][(null)]");
    WStrFormat(w, u"[%.2s][%4S]", u"\u20AC\u20ACx", "q");
    EXPECT_EQ(std::u16string(w), u"[\u20AC\u20AC][   q]");
}

TEST(StrFormat, OutputIsCutAtBufferEndAndTerminated) {
    char small[8];
    // The result counts the characters stored, 7, not the 10 the full text would need, as snprintf
    // would report.
    EXPECT_EQ(StrFormat(small, "%s", "0123456789"), 7);
    EXPECT_STREQ(small, "0123456");
    StrFormat(small, "%1000000d|", 5);
    // The padding alone fills the array, so the 5 and the bar are never reached.
    EXPECT_EQ(std::string(small), std::string(7, ' '));
    StrFormat(small, "%.1000000d", 5);
    EXPECT_EQ(std::string(small), std::string(7, '0'));
    // The full text would have 301 digits before the point and 400 after it; the first seven must
    // still be right.
    StrFormat(small, "%.400f", 1e300);
    EXPECT_STREQ(small, "1000000");

    char16_t wide[4];
    EXPECT_EQ(WStrFormat(wide, u"%d%S", 12, "345"), 3);
    EXPECT_EQ(std::u16string(wide), u"123");

    char one[1] = {'x'};
    StrFormat(one, "abc");
    EXPECT_EQ(one[0], 0);

    char buffer[16] = "keep";
    StrFormatN(buffer, 0, "abc");  // no room at all: nothing written
    EXPECT_STREQ(buffer, "keep");
    // A null format empties the buffer, whereas size 0 above leaves it untouched.
    StrFormat(buffer, nullptr);
    EXPECT_STREQ(buffer, "");

    // The append forms stop at the same end.
    char appended[10] = "abcdef";
    // Nine characters fit beside the terminator and six are taken, so three digits are added, and
    // the result counts only those.
    EXPECT_EQ(StrAppendFormat(appended, "%d", 123456), 3);
    EXPECT_STREQ(appended, "abcdef123");
}

// Whole or nothing: a text one character too long leaves the buffer empty,
// however it overflows (plain text, a field's padding).
TEST(StrFormat, WholeFormIsAllOrNothing) {
    char path[8] = "old";
    // Seven characters and the terminator fill the eight bytes exactly; the next call needs one
    // more and is refused.
    EXPECT_TRUE(StrFormatWhole(path, sizeof path, "%s/%s", "abc", "def"));
    EXPECT_STREQ(path, "abc/def");
    EXPECT_FALSE(StrFormatWhole(path, sizeof path, "%s/%s", "abc", "defg"));
    EXPECT_STREQ(path, "");
    EXPECT_FALSE(StrFormatWhole(path, sizeof path, "%8d", 1));
    EXPECT_STREQ(path, "");
    EXPECT_TRUE(StrFormatWhole(path, sizeof path, "%7d", 1));
    EXPECT_STREQ(path, "      1");
}

TEST(cString256, FormatAndAppendKeep255) {
    const std::string long300(300, 'q');
    cString256 s("%s", long300.c_str());
    EXPECT_EQ(StrLen(s.text), 255);
    cString256 nullFormat(nullptr);
    EXPECT_STREQ(nullFormat.text, "");

    cString256 t;
    t.Format("%s", std::string(250, 'a').c_str());
    t.AppendFormat("%d", 1234567890);
    EXPECT_EQ(StrLen(t.text), 255);
    // After 250 letters there is room for 255 - 250 = 5 of the ten digits.
    EXPECT_EQ(std::string(t.text + 250), "12345");

    cWString256 w;
    w.Format(u"%s=%d", u"x", 5);
    EXPECT_EQ(std::u16string(w.text), u"x=5");
    w.Format(u"%S", long300.c_str());
    EXPECT_EQ(WStrLen(w.text), 255);
}

TEST(cWString256, ReadBitsKeeps255) {
    std::vector<uint8_t> buffer(1024);
    cBitStream writer(buffer.data(), int32_t(buffer.size()));
    const std::u16string text(300, u'\u20AC');
    writer.WriteWideString(text.c_str());
    writer.WriteWideString(u"next");
    cBitStream reader(buffer.data(), int32_t(buffer.size()));
    cWString256 w;
    // Only 255 of the 300 characters are kept, but the rest must be consumed too, or the second
    // read would begin inside this string instead of at "next".
    EXPECT_TRUE(w.ReadBits(reader));
    EXPECT_EQ(std::u16string(w.text), text.substr(0, 255));
    EXPECT_TRUE(w.ReadBits(reader));
    EXPECT_EQ(std::u16string(w.text), u"next");
}

TEST(StrCopy, CopiesCutAndTerminate) {
    char dst[4];
    // The size counts the terminator, so 4 leaves three characters.
    StrCopyN(dst, "0123456789", 4);
    EXPECT_STREQ(dst, "012");
    StrCopy(dst, "0123456789");
    EXPECT_STREQ(dst, "012");
    StrCopy(dst, nullptr);
    EXPECT_STREQ(dst, "");
    char keep[4] = "abc";
    StrCopyN(keep, "xyz", 1);  // size below 2: empty text
    EXPECT_STREQ(keep, "");

    char16_t wide[4];
    WStrCopy(wide, u"\u20ACabc");
    EXPECT_EQ(std::u16string(wide), u"\u20ACab");
    // Bytes widen by value, with no code page applied: 0x80 becomes U+0080.
    StrToWStr(wide, "\xF1\x80z");
    EXPECT_EQ(std::u16string(wide), u"\u00F1\u0080z");
    char narrow[8];
    WStrToStr(narrow, u"\u20ACb");
    // The literal is split because b is a hex digit, and "\xACb" would be read as one escape.
    EXPECT_STREQ(narrow, "\xAC" "b");
    WStrToStrN(narrow, u"abcdef", 3);
    EXPECT_STREQ(narrow, "ab");
    StrToWStrN(wide, "abcdef", 2);
    EXPECT_EQ(std::u16string(wide), u"a");
}

TEST(StrCat, AppendsWithinTheArray) {
    char dst[8] = "abc";
    StrCat(dst, "defghijk");
    EXPECT_STREQ(dst, "abcdefg");
    StrCat(dst, "x");  // full already
    EXPECT_STREQ(dst, "abcdefg");
    StrCat(dst, nullptr);
    EXPECT_STREQ(dst, "abcdefg");

    char unterminated[4] = {'a', 'b', 'c', 'd'};
    // With no terminator within the four elements, the last one is overwritten to make room for
    // it: the d is lost and the e is not added.
    StrCatN(unterminated, "e", 4);
    EXPECT_STREQ(unterminated, "abc");

    char16_t wide[5] = u"ab";
    WStrCat(wide, u"cdef");
    EXPECT_EQ(std::u16string(wide), u"abcd");
}

TEST(StrCompare, NullEmptyFoldingAndSign) {
    struct Case {
        const char* a;
        const char* b;
        bool fold;
        int expected;
    };
    // Null counts as empty. Without folding the result is just -1, 0 or 1; with folding it is the
    // difference of the lower-case codes, so "ab" against "abc" gives 0 - 'c'. The "[" row shows
    // the direction of folding: '[' is 91, below 'a' at 97, but above 'A' at 65. The 0xF1 row
    // needs unsigned bytes, as a signed one would sort before 'a'.
    const Case cases[] = {
        {nullptr, "", false, 0},  {"", nullptr, true, 0},   {nullptr, nullptr, false, 0},
        {nullptr, "a", false, -1}, {"a", nullptr, true, 1}, {"Abc", "abd", true, 'c' - 'd'},
        {"Abc", "abd", false, -1}, {"abc", "ABC", true, 0}, {"abd", "abc", false, 1},
        {"ab", "abc", true, -'c'}, {"\xF1", "a", false, 1}, {"[", "A", true, '[' - 'a'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StrCompare(c.a, c.b, c.fold), c.expected) << (c.a ? c.a : "null") << " " << (c.b ? c.b : "null");
        char16_t wa[8], wb[8];
        StrToWStr(wa, c.a);
        StrToWStr(wb, c.b);
        // The arrays hold empty text for a null case, so null itself is passed on here to test it
        // in the wide form too.
        EXPECT_EQ(WStrCompare(c.a ? wa : nullptr, c.b ? wb : nullptr, c.fold), c.expected);
    }
    EXPECT_EQ(StrCompareN("abcX", "ABCy", 3, true), 0);
    EXPECT_EQ(StrCompareN("abcX", "abcy", 4, false), -1);
    EXPECT_EQ(WStrCompareN(u"ab\u20AC", u"AB\u20AD", 3, true), -1);
    EXPECT_EQ(WStrCompare(u"\u20AC", u"a", false), 1);

    const uint8_t g1[16] = {1, 2, 3}, g2[16] = {1, 2, 3}, g3[16] = {1, 2, 4};
    // Here 1 means equal, the reverse of the comparisons above, where equal gives 0.
    EXPECT_EQ(IsEqualGuid128(g1, g2), 1);
    EXPECT_EQ(IsEqualGuid128(g1, g3), 0);
}

TEST(StrToInt, DigitsWithOptionalMinusOnly) {
    struct Case {
        const char* text;
        int32_t expected;
    };
    // The whole text must be a number: one stray character, a blank or a plus gives 0, which a
    // caller can't tell from a real "0". The last row is the one value whose magnitude does not
    // fit a positive int32_t.
    const Case cases[] = {{"-12", -12}, {"12", 12}, {"12a", 0}, {"-", 0}, {"", 0}, {nullptr, 0},
                          {" 5", 0},    {"+5", 0},  {"--1", 0}, {"007", 7}, {"-2147483648", INT32_MIN}};
    for (const Case& c : cases) {
        EXPECT_EQ(StrToInt(c.text), c.expected) << (c.text ? c.text : "null");
        char16_t wide[16];
        StrToWStr(wide, c.text);
        EXPECT_EQ(WStrToInt(c.text ? wide : nullptr), c.expected);
    }
}

TEST(StrToFloat, LongestDecimalPrefix) {
    struct Case {
        const char* text;
        float expected;
    };
    // Laxer than StrToInt: leading blanks, a plus and trailing text are accepted, and the longest
    // valid start counts. In "1e" the exponent has no digits and is dropped, leaving 1, and "0x10"
    // stops after its first 0.
    const Case cases[] = {
        {"1.5", 1.5f},      {"  -2.25xyz", -2.25f}, {"\t+3e2", 300.0f}, {".5", 0.5f},   {"7.", 7.0f},
        {"abc", 0.0f},      {"", 0.0f},             {"-", 0.0f},        {".", 0.0f},    {"1e", 1.0f},
        {"inf", 0.0f},      {"0x10", 0.0f},         {"1e-50", 0.0f},    {"- 1", 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StrToFloat(c.text), c.expected) << c.text;
        char16_t wide[32];
        StrToWStr(wide, c.text);
        EXPECT_EQ(StrToFloat(wide), c.expected) << c.text;
    }
    EXPECT_EQ(StrToFloat(static_cast<const char*>(nullptr)), 0.0f);
    // 1e40 is beyond float but within double, while 1e400 is beyond both; each must end as
    // infinity with its sign kept.
    EXPECT_EQ(StrToFloat("1e40"), std::numeric_limits<float>::infinity());
    EXPECT_EQ(StrToFloat("-1e400"), -std::numeric_limits<float>::infinity());
    // A wide character whose low byte is a digit is no digit.
    EXPECT_EQ(StrToFloat(u"\u0131\u0032"), 0.0f);
    EXPECT_EQ(StrToFloat(u"4\u0135"), 4.0f);
}

TEST(IntToWStr, SignDigitsAndCut) {
    char16_t text[12];
    // Written as a subtraction because 2147483648 does not fit an int before the minus applies.
    // Its 11 characters and the terminator fill the array exactly.
    EXPECT_EQ(IntToWStr(-2147483647 - 1, text), 11);
    EXPECT_EQ(std::u16string(text), u"-2147483648");
    EXPECT_EQ(IntToWStr(0, text), 1);
    EXPECT_EQ(std::u16string(text), u"0");
    char16_t small[3];
    // A short array keeps the leading digits, and the result counts those stored.
    EXPECT_EQ(IntToWStr(12345, small), 2);
    EXPECT_EQ(std::u16string(small), u"12");
}

TEST(cWTextBuilder, AppendsWithinBoundAndTerminates) {
    char16_t buffer[6];
    // The filler makes sure that terminators found below were written by the builder and were not
    // there before.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    cWTextBuilder b;
    b.Begin(buffer, 6);
    b.Append(u"");
    EXPECT_EQ(buffer[0], 0);
    b.Append(u"abc");
    b.AppendChar(u'd');
    b.Append(u"efgh");
    b.AppendChar(u'z');
    EXPECT_EQ(std::u16string(buffer), u"abcde");
    // Five characters fit, so "efgh" gives only its e and the z is dropped. The cursor rests on
    // the terminator, ready to be overwritten by a further append.
    EXPECT_EQ(b.cursor, buffer + 5);

    // SkipToEnd finds the terminator of text already in the buffer.
    char16_t more[8] = u"xy";
    cWTextBuilder c;
    // The cursor starts on the x here, so without SkipToEnd the append would write over the
    // existing text.
    c.cursor = more;
    c.end = more + 8;
    c.SkipToEnd();
    c.Append(u"z");
    EXPECT_EQ(std::u16string(more), u"xyz");

    cWTextBuilder none;
    none.Begin(nullptr, 4);
    none.Append(u"x");  // inert, no crash
    EXPECT_EQ(none.cursor, nullptr);
}

TEST(cTokenizer, MatchSkipAndTokens) {
    // The second argument turns on case folding for Match, so "WIDTH" matches "Width" here while
    // "abc" fails against "ABC" below.
    cTokenizer t("  Width = 640 ;height=480", true);
    // With true as last argument only the text at the cursor counts, after skipping blanks. The
    // miss must leave the cursor in place, or the next match would fail.
    EXPECT_FALSE(t.Match("height", " ", true));
    EXPECT_TRUE(t.Match("WIDTH", " ", true));
    EXPECT_EQ(t.SkipToDelimiter("=", " "), '=');
    char token[4];
    // Blanks around the token are dropped, so "640" and its terminator just fit in the four bytes.
    EXPECT_EQ(t.ReadToken(token, sizeof token, ";", " "), ';');
    EXPECT_STREQ(token, "640");
    // With false, Match searches forward: it passes over "height=" and leaves the cursor behind
    // the 480.
    EXPECT_TRUE(t.Match("480", " ", false));
    EXPECT_EQ(*t.cursor, 0);

    // Text without the expected delimiter: every operation stops at the end.
    cTokenizer u("abc def", false);
    // The token is cut to the array, yet the cursor still moves past the whole of it. A result of
    // 0 means the text ended before a delimiter was found.
    EXPECT_EQ(u.ReadToken(token, 3, ";", " "), 0);
    EXPECT_STREQ(token, "ab");
    EXPECT_EQ(*u.cursor, 0);
    cTokenizer v("abc", false);
    EXPECT_EQ(v.SkipToDelimiter(";", " "), 0);
    EXPECT_FALSE(v.Match("x", " ", false));
    EXPECT_EQ(*v.cursor, 0);
    cTokenizer caseKept("ABC", false);
    EXPECT_FALSE(caseKept.Match("abc", " ", true));
    cTokenizer empty(nullptr, false);
    EXPECT_EQ(empty.ReadToken(token, sizeof token, ";", " "), 0);
    EXPECT_STREQ(token, "");
}

TEST(cTokenizer, ReadTextTurnsEntities) {
    cTokenizer t("a&amp;b&lt;c\"rest", false);
    char text[16];
    // The last argument picks the stop character: 1 ends at a quote, 0 at '<' as below. Only a raw
    // one counts; the '<' that came from an entity is plain text.
    EXPECT_EQ(t.ReadText(text, sizeof text, 1), '"');
    EXPECT_STREQ(text, "a&b<c");
    // The stop character is not consumed.
    EXPECT_EQ(*t.cursor, '"');

    cTokenizer u("&quot;&gt;&bogus;&am<tail", false);
    EXPECT_EQ(u.ReadText(text, sizeof text, 0), '<');
    // Unknown or unfinished entities are copied as they stand.
    EXPECT_STREQ(text, "\">&bogus;&am");

    cTokenizer cut("abcdefgh", false);
    char small[4];
    EXPECT_EQ(cut.ReadText(small, sizeof small, 1), 0);
    EXPECT_STREQ(small, "abc");
    // Text that no longer fits is still read past, so the cursor ends at the terminator and not at
    // the d.
    EXPECT_EQ(*cut.cursor, 0);
}

TEST(cWideTokenizer, SameRulesOnWideText) {
    cWideTokenizer t(u" \u20ACkey: a&lt;\u00E9\"", true);
    EXPECT_TRUE(t.Match(u"\u20ACKEY", u" ", true));
    // SkipToDelimiter steps past the colon, so the token read next starts behind it.
    EXPECT_EQ(t.SkipToDelimiter(u":", u" "), u':');
    char16_t text[8];
    // ReadToken, by contrast, stops on its delimiter. The '&' is still there for ReadText, which
    // needs it to turn "&lt;" into '<'.
    EXPECT_EQ(t.ReadToken(text, 8, u"&", u" "), u'&');
    EXPECT_EQ(std::u16string(text), u"a");
    EXPECT_EQ(t.ReadText(text, 8, 1), u'"');
    EXPECT_EQ(std::u16string(text), u"<\u00E9");
}

}  // namespace
