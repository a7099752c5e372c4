/*
 * Exercises the columns of a table: how each kind converts numbers and texts, compares rows, and
 * is stored as chunks and as bits. The shared fixture supplies a filled table with one column of
 * each kind, and the tests write a cell through one accessor and read it back through others. The
 * string column differs from the rest because its cells live in a string table. The later tests
 * write a table or column to bytes, change the bytes or build them by hand, and check that bad
 * input fails without leaving rows behind in a new object.
 */
#include "game/data/gcTableColumn.h"

#include "cCore/cBitStream.h"
#include "cCore/cMemoryStream.h"
#include "game/data/gcDataLog.h"
#include "game/data/gcTableTemplate.h"
#include "tests/game/data/TableFixture.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitScript.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using kit::TableFixture;

struct TableColumns : testing::Test, TableFixture {
    std::vector<std::string> lines;

    void SetUp() override {
        SetDataLogSink([this](const std::string& line) { lines.push_back(line); });
    }
    // The sink holds a pointer to this fixture and must not outlive it.
    void TearDown() override { SetDataLogSink({}); }

    gcTableColumn* At(int32_t c) const { return table->GetColumn(c); }
};

TEST_F(TableColumns, NumbersConvertAsEachKindStoresThem) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Whole-number columns drop the fraction and then keep their low bits: 300.7 becomes 300 and,
    // less 256, 44, while -1 becomes 255 in a byte. In a short, 65537 wraps to 1, and 1e10, too
    // large for 32 bits, ends as 0. Floats keep their value and are shown with two decimals.
    // Buffer and string cells ignore the number and keep their text.
    const struct {
        int32_t column;
        float value;
        float stored;
        const char16_t* text;
    } cases[] = {
        {kByte, 300.7f, 44.0f, u"44"},   {kByte, -1.0f, 255.0f, u"255"}, {kByte, nan, 0.0f, u"0"},
        {kShort, -2.9f, -2.0f, u"-2"},   {kShort, 2.5f, 2.0f, u"2"},     {kShort, 65537.0f, 1.0f, u"1"},
        {kShort, 1e10f, 0.0f, u"0"},     {kFloat, 1.375f, 1.375f, u"1.38"},
        {kFloat, -0.5f, -0.5f, u"-0.50"},
        {kGUID, 7.0f, 0.0f, u"0000000000000000"},  // GUIDs take no numbers
        {kBuffer, 7.0f, 0.0f, u""},      {kStrings, 7.0f, 0.0f, u"Ann"},
    };
    for (const auto& c : cases) {
        At(c.column)->SetFloat(0, c.value);
        EXPECT_EQ(At(c.column)->GetFloat(0), c.stored) << c.column << " " << c.value;
        EXPECT_EQ(Text(c.column, 0), c.text) << c.column << " " << c.value;
    }
}

TEST_F(TableColumns, TextsParseAsEachKindReadsThem) {
    // Whole numbers need a text that is a number throughout, so "12a" gives 0, while floats take
    // the leading part and read "-1.5e1xyz" as -15. In a byte, -5 wraps to 251. A GUID is two
    // hexadecimal halves, and a half that does not parse is 0. As a number, a GUID is 1 when it is
    // not zero and 0 otherwise.
    const struct {
        int32_t column;
        const char16_t* text;
        const char16_t* shown;
        float number;
    } cases[] = {
        {kByte, u"-5", u"251", 251.0f},
        {kByte, u"12a", u"0", 0.0f},
        {kByte, u"4294967297", u"1", 1.0f},  // modulo 2^32, then the low byte
        {kShort, u"-300", u"-300", -300.0f},
        {kShort, u"-", u"0", 0.0f},
        {kFloat, u"  -1.5e1xyz", u"-15.00", -15.0f},
        {kFloat, u"abc", u"0.00", 0.0f},
        {kGUID, u"000000010000000A", u"000000010000000A", 1.0f},
        {kGUID, u"FFFFFFFF zz", u"FFFFFFFF00000000", 1.0f},
        {kGUID, u"zz 12", u"0000000000000000", 0.0f},
        {kBuffer, u"Sevenchars+", u"Sevench", 0.0f},  // buffer length 8 keeps 7
        {kStrings, u"Zed", u"Zed", 0.0f},
    };
    for (const auto& c : cases) {
        At(c.column)->SetText(3, c.text, 0);
        EXPECT_EQ(Text(c.column, 3), c.shown) << c.column;
        EXPECT_EQ(At(c.column)->GetFloat(3), c.number) << c.column;
    }
    cGUID id;
    // A blank separates the halves, so "1 a" gives 1 and 10 without the padding zeros.
    At(kGUID)->SetText(3, u"1 a", 0);
    At(kGUID)->GetGUID(3, id);
    EXPECT_EQ(id, (cGUID{1, 10}));
    // A column of another kind clears the result, so the GUID from the call before does not remain
    // in id.
    At(kByte)->GetGUID(3, id);
    EXPECT_EQ(id, cGUID{});
    // A string table column takes a text only with flag 0.
    At(kStrings)->SetText(4, u"Other", 1);
    EXPECT_EQ(Text(kStrings, 4), u"Eve");
}

TEST_F(TableColumns, StringReferencesAndTablesComeOnlyFromTheStringColumn) {
    // Recognisable values go in first, which makes "untouched" something the test can check.
    gcStringRef ref{cObjectHandle{77}, 5};
    At(kStrings)->GetStringRef(11, ref);  // empty slot: untouched
    At(kStrings)->GetStringRef(12, ref);  // outside the table: untouched
    EXPECT_EQ(ref.key, 5u);
    At(kStrings)->GetStringRef(2, ref);
    EXPECT_EQ(ref.container, strings->GetHandle());
    EXPECT_EQ(ref.key, strings->GetStringRef(2).key);
    // Unlike the string column with an empty slot, a column of another kind overwrites the
    // reference with an empty one.
    At(kByte)->GetStringRef(2, ref);
    EXPECT_EQ(ref.key, 0u);
    EXPECT_EQ(At(kStrings)->GetStringTable(), strings);
    EXPECT_EQ(At(kBuffer)->GetStringTable(), nullptr);
    EXPECT_EQ(Text(kStrings, 11), u"");
    EXPECT_EQ(Text(kStrings, 40), u"");

    // A string column without a table reports itself unusable, and its rows compare as equal
    // instead of reaching for strings.
    auto* loose = kit.Make<gcTableColumnStringTable>();
    EXPECT_FALSE(loose->IsUsable());
    EXPECT_EQ(loose->CompareRows(0, 1), 0);
    delete loose;
    EXPECT_TRUE(At(kStrings)->IsUsable());
    EXPECT_TRUE(At(kGUID)->IsUsable());
}

TEST_F(TableColumns, CompareRowsOrdersEachKind) {
    At(kBuffer)->SetText(0, u"abc", 0);
    At(kBuffer)->SetText(1, u"ABD", 0);
    At(kBuffer)->SetText(2, u"ABC", 0);
    EXPECT_LT(At(kBuffer)->CompareRows(0, 1), 0);
    // Buffer texts compare without regard to case, so "abc" equals "ABC".
    EXPECT_EQ(At(kBuffer)->CompareRows(0, 2), 0);
    At(kByte)->SetFloat(0, 200.0f);
    At(kByte)->SetFloat(1, 100.0f);
    // As signed bytes, 200 would be -56 and come before 100.
    EXPECT_GT(At(kByte)->CompareRows(0, 1), 0);  // unsigned
    At(kShort)->SetFloat(0, -1.0f);
    // As unsigned shorts, -1 would be 65535 and come last.
    EXPECT_LT(At(kShort)->CompareRows(0, 1), 0);  // signed
    At(kFloat)->SetFloat(0, 0.25f);
    At(kFloat)->SetFloat(1, 0.5f);
    // The difference here is -0.25, which would turn into 0 if it were simply cut to an integer,
    // so the result has to come from a comparison.
    EXPECT_EQ(At(kFloat)->CompareRows(0, 1), -1);
    // A first half of 80000000 would be negative if it were signed and would sort before 00000001.
    // Rows 1 and 2 share their first half, so the second decides between them.
    At(kGUID)->SetText(0, u"8000000000000000", 0);
    At(kGUID)->SetText(1, u"0000000100000000", 0);
    At(kGUID)->SetText(2, u"00000001FFFFFFFF", 0);
    EXPECT_GT(At(kGUID)->CompareRows(0, 1), 0);  // first halves, unsigned
    EXPECT_LT(At(kGUID)->CompareRows(1, 2), 0);  // then the second
    // Strings: "bob" after "Ann" ignoring case; the empty slot is less.
    EXPECT_GT(At(kStrings)->CompareRows(1, 0), 0);
    EXPECT_LT(At(kStrings)->CompareRows(11, 0), 0);
    EXPECT_GT(At(kStrings)->CompareRows(0, 11), 0);
    // A null text and an empty one count as equal, though both sort before a text with characters.
    EXPECT_EQ(CompareTableTexts(nullptr, u""), 0);
}

TEST_F(TableColumns, CellsOutsideTheColumnsOwnRowsAreMissing) {
    // A column of 5 rows in a 12-row table, as a file may give.
    for (int32_t c : {kByte, kShort, kFloat, kGUID, kBuffer}) {
        // The column shrinks while its table keeps 12 rows, so row 7 is valid for the table but
        // not for the column. Writes there must be dropped and must not grow the column, and reads
        // give 0 or an empty text.
        ASSERT_TRUE(At(c)->Resize(5));
        At(c)->SetText(7, u"9", 0);
        At(c)->SetFloat(7, 9.0f);
        EXPECT_EQ(At(c)->GetFloat(7), 0.0f) << c;
        EXPECT_EQ(Text(c, 7), u"") << c;
        EXPECT_EQ(At(c)->CompareRows(7, 0), 0) << c;
        EXPECT_EQ(At(c)->GetRowCount(), 5) << c;
    }
    char16_t buffer[4] = u"abc";
    At(kByte)->GetText(1, buffer, 0);  // size 0 writes nothing
    EXPECT_EQ(std::u16string(buffer), u"abc");
}

TEST_F(TableColumns, ResizeFillsNewCellsWithZero) {
    At(kFloat)->SetFloat(11, 3.0f);
    At(kBuffer)->SetText(11, u"end", 0);
    for (int32_t c : {kFloat, kBuffer}) {
        // Shrinking to 11 rows cuts off row 11, and growing again must give an empty cell there
        // and not the old 3.0 or "end".
        ASSERT_TRUE(At(c)->Resize(11));
        ASSERT_TRUE(At(c)->Resize(14));
    }
    EXPECT_EQ(At(kFloat)->GetFloat(11), 0.0f);
    EXPECT_EQ(Text(kBuffer, 11), u"");
    ASSERT_TRUE(At(kStrings)->Resize(14));
    // The string column has no cells of its own to resize, so the string table behind it changes
    // its slot count.
    EXPECT_EQ(strings->GetStringCount(), 14);
}

// ---- Stored forms ----

TEST_F(TableColumns, TableAndEveryColumnRoundTripByteForByte) {
    for (int32_t r = 0; r < kRows; ++r) {
        // The numbers vary between -3 and 7, starting with -3, 1 and 5, and the texts alternate,
        // so a row or column stored in the wrong place would change the bytes.
        SetRow(r, static_cast<float>(r * 37 % 11) - 3.0f, r % 2 == 0 ? u"even" : u"odd row");
    }
    At(kGUID)->SetText(4, u"DEADBEEF00000010", 0);
    table->rows[0] = 5;
    for (int32_t c = 0; c < kColumnCount; ++c) {
        EXPECT_TRUE(kit::RoundTrip(*At(c))) << c;
    }
    EXPECT_TRUE(kit::RoundTrip(*table));

    std::unique_ptr<gcTableTemplate> read = ReadTable(kit::Written(*table));
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(kit::SameBytes(kit::Written(*table), kit::Written(*read)));
    // A table that was just read has all its rows in the result.
    EXPECT_EQ(read->resultCount, kRows);
    EXPECT_EQ(read->columnEnumeration, columnNames->GetHandle());

    std::unique_ptr<gcTableTemplate> copy(kit.Make<gcTableTemplate>());
    copy->CopyFrom(table);
    EXPECT_NE(copy->GetColumn(kBuffer), At(kBuffer));  // cloned
    EXPECT_EQ(copy->GetColumn(kBuffer)->GetRowCount(), kRows);
    // "odd row" has 7 characters and fills the buffer of 8 exactly, together with its terminator.
    std::u16string copied(8, u'\0');
    copy->GetColumn(kBuffer)->GetText(1, copied.data(), 8);
    EXPECT_EQ(std::u16string(copied.c_str()), u"odd row");
}

TEST_F(TableColumns, AGrownEnumerationGetsOneMoreEmptyColumnSlot) {
    // The bytes must be taken before the enumeration grows, so that they hold one column fewer
    // than the enumeration has when they are read.
    const std::vector<uint8_t> bytes = kit::Written(*table);
    columnNames->AddEntry(static_cast<gcEnumerationEntry*>(CreateInPool<gcEnumerationEntry>(&kit.pool, columnNames)));
    std::unique_ptr<gcTableTemplate> read = ReadTable(bytes);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetColumnCount(), kColumnCount + 1);
    // The added column has no stored data, so its slot exists but is null, and callers must check
    // for that.
    EXPECT_EQ(read->GetColumn(kColumnCount), nullptr);
    EXPECT_NE(read->GetColumn(kStrings), nullptr);
}

// The bytes of column's chunk with the version word (right after the first
// begin marker and end offset) replaced.
std::vector<uint8_t> WithVersion(std::vector<uint8_t> bytes, uint32_t version) {
    for (int i = 0; i < 4; ++i) {
        // The version is stored with its low byte first, in bytes 8 to 11.
        bytes[8 + i] = static_cast<uint8_t>(version >> (8 * i));
    }
    return bytes;
}

TEST_F(TableColumns, OtherVersionsAreSkippedAndFail) {
    for (int32_t c = 0; c < kColumnCount; ++c) {
        std::vector<uint8_t> bytes = kit::Written(*At(c));
        cMemoryStream stream(WithVersion(bytes, 2));
        // The new object comes from the column's own factory, so each class is tested with the
        // layout it wrote itself.
        gcTableColumn* fresh = static_cast<gcTableColumn*>(At(c)->GetType()->factory(&kit.pool, nullptr));
        EXPECT_FALSE(fresh->Read(stream, &kit.pool)) << c;
        EXPECT_EQ(stream.GetPosition(), bytes.size()) << c;  // skipped whole
        delete fresh;
    }
    // For a table, ReadTable reports the failed read as a null pointer.
    EXPECT_EQ(ReadTable(WithVersion(kit::Written(*table), 2)), nullptr);
}

TEST_F(TableColumns, AColumnOfAnotherClassLeavesItsSlotEmpty) {
    // The table's bytes with the Byte column's class id replaced by a string's.
    std::vector<uint8_t> bytes = kit::Written(*table);
    std::vector<uint8_t> id = kit::Bytes().U32(TypeId::gcTableColumnByte).Get();
    auto at = std::search(bytes.begin(), bytes.end(), id.begin(), id.end());
    ASSERT_NE(at, bytes.end());
    const std::vector<uint8_t> other = kit::Bytes().U32(TypeId::gcTableColumnStringTable).Get();
    // The replacement has the same four bytes of length, so the end offsets stored in the chunks
    // stay correct and just the class no longer fits the column's slot.
    std::copy(other.begin(), other.end(), at);
    std::unique_ptr<gcTableTemplate> read(kit.Make<gcTableTemplate>());
    cMemoryStream stream(bytes);
    (void)read->Read(stream, &kit.pool);
    // The return value of the read is ignored. What counts is that a column of the wrong class is
    // not put into the slot, where code would treat it as a Byte column.
    EXPECT_EQ(read->GetColumn(kByte), nullptr);
}

// A StringBuffer column's chunk with one row of count characters.
std::vector<uint8_t> BufferChunk(uint32_t length, uint32_t rows, uint32_t count, uint32_t written) {
    kit::Bytes bytes;
    // The layout is a version 3 chunk holding an empty base chunk of version 1, the row length and
    // the number of rows. The announced count and the number of characters written are separate
    // arguments, so a caller can make them disagree.
    bytes.Open(3).Open(1).Close().U32(length).U32(rows);
    if (rows > 0) {
        bytes.U32(count);
        for (uint32_t i = 0; i < written; ++i) {
            bytes.U16(static_cast<uint16_t>(u'a' + i % 26));
        }
    }
    return bytes.Close().Get();
}

TEST_F(TableColumns, StoredTextsLongerThanTheRowAreCut) {
    gcTableColumnStringBuffer column;
    // The row length of 8 leaves room for 7 characters and the terminator, so of the 20 stored
    // letters "abcdefg" stays and the rest is passed over.
    cMemoryStream stream(BufferChunk(8, 1, 20, 20));
    ASSERT_TRUE(column.Read(stream, nullptr));
    char16_t text[32] = {};
    column.GetText(0, text, 32);
    EXPECT_EQ(std::u16string(text), u"abcdefg");

    uint8_t bits[128] = {};
    cBitStream out(bits, sizeof(bits));
    WriteCompactUInt32(out, 1);
    // The bit form announces 20 characters for one row, and the column still has the row length 8
    // from the read above, so the cut falls at the same place.
    WriteCompactUInt32(out, 20);
    for (int i = 0; i < 20; ++i) {
        out.WriteInt(u'k' + i % 10, 16, true);
    }
    cBitStream in(bits, sizeof(bits));
    ASSERT_TRUE(column.ReadBits(in));
    column.GetText(0, text, 32);
    EXPECT_EQ(std::u16string(text), u"klmnopq");
}

TEST_F(TableColumns, CountsBeyondTheStreamFailBeforeAllocating) {
    // These streams announce far more than they contain or exceed a limit: a row length of 4097
    // where 4096 is allowed, or 1025 rows of 4096 characters, about 4.2 million in all. A reader
    // that trusted the count would ask for the memory first.
    const std::vector<uint8_t> cases[] = {
        BufferChunk(8, 0xFFFFFFFF, 0, 0),  // rows
        BufferChunk(8, 1, 0xFFFFFFFF, 2),  // characters
        BufferChunk(4097, 1, 0, 0),        // row length
        BufferChunk(4096, 1025, 0, 0),     // characters in all
        kit::Bytes().Open(1).Open(1).Close().U32(0xFFFFFFFF).U8(1).Close().Get(),  // Byte cells
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        gcTableColumnStringBuffer buffer;
        gcTableColumnByte bytes;
        // The last case is a Byte chunk and needs the Byte column, while the others go to the
        // buffer column. Both are new for each case, so a row count of 0 means that nothing was
        // taken over.
        gcTableColumn& column = i + 1 < std::size(cases) ? static_cast<gcTableColumn&>(buffer) : bytes;
        cMemoryStream stream(cases[i]);
        EXPECT_FALSE(column.Read(stream, nullptr)) << i;
        EXPECT_EQ(column.GetRowCount(), 0) << i;
    }
    // The table's row count.
    std::vector<uint8_t> bytes = kit::Written(*table);
    const std::vector<uint8_t> rowCount = kit::Bytes().U32(kRows).Get();
    // The last occurrence of the row count's bytes is taken, because the same four bytes may also
    // appear earlier as a column's row count.
    auto at = std::find_end(bytes.begin(), bytes.end(), rowCount.begin(), rowCount.end());
    ASSERT_NE(at, bytes.end());
    std::fill(at, at + 4, 0xFF);
    // The stream is cut four bytes after the count, so the 0xFFFFFFFF rows it now announces cannot
    // be there.
    bytes.resize(static_cast<size_t>(at - bytes.begin()) + 8);
    std::unique_ptr<gcTableTemplate> read(kit.Make<gcTableTemplate>());
    cMemoryStream stream(bytes);
    EXPECT_FALSE(read->Read(stream, &kit.pool));
    EXPECT_EQ(read->GetRowCount(), 0);
    // Bit forms: a count of 2^32 - 1 in a short stream.
    uint8_t bits[8] = {};
    cBitStream out(bits, sizeof(bits));
    WriteCompactUInt32(out, 0xFFFFFFFF);
    for (int32_t c : {kByte, kShort, kFloat, kBuffer}) {
        // Each column gets its own reader because reading moves the position.
        cBitStream in(bits, sizeof(bits));
        EXPECT_FALSE(At(c)->ReadBits(in)) << c;
        // These columns already had rows, and a failed bit read must leave them as they were.
        EXPECT_EQ(At(c)->GetRowCount(), kRows) << c;
    }
}

TEST_F(TableColumns, BitFormsRoundTripInTheirCompactWidths) {
    const struct {
        int32_t column;
        std::vector<float> values;
        int32_t bits;  // after the 34-bit row count of a count of 2 or more
    } cases[] = {
        {kByte, {0, 1}, 4},
        {kByte, {2, 255}, 18},
        {kShort, {-1, 1}, 19},
        {kFloat, {0, 1, 0.5f}, 2 + 2 + 33},
    };
    for (const auto& c : cases) {
        gcTableColumn* column = At(c.column);
        ASSERT_TRUE(column->Resize(static_cast<int32_t>(c.values.size())));
        for (size_t i = 0; i < c.values.size(); ++i) {
            column->SetFloat(static_cast<int32_t>(i), c.values[i]);
        }
        uint8_t bits[64] = {};
        cBitStream out(bits, sizeof(bits));
        column->WriteBits(out);
        // The row count takes 33 bits here, and the values follow. In the float case, 0 and 1 take
        // 2 bits each and 0.5 takes 33, so the stream ends at bit 70.
        EXPECT_EQ(out.position, 33 + c.bits) << c.column;
        // Emptying the column first means the values checked below can come from nowhere but the
        // bits.
        ASSERT_TRUE(column->Resize(0));
        cBitStream in(bits, sizeof(bits));
        ASSERT_TRUE(column->ReadBits(in));
        // Reader and writer must agree on each width, or the next field in a shared stream would
        // start at the wrong bit.
        EXPECT_EQ(in.position, out.position);
        ASSERT_EQ(column->GetRowCount(), static_cast<int32_t>(c.values.size()));
        for (size_t i = 0; i < c.values.size(); ++i) {
            EXPECT_EQ(column->GetFloat(static_cast<int32_t>(i)), c.values[i]) << c.column;
        }
    }
    // Texts: per row a compact count, then each character in 1 + 16 bits.
    ASSERT_TRUE(At(kBuffer)->Resize(1));
    At(kBuffer)->SetText(0, u"hi", 0);
    uint8_t bits[64] = {};
    cBitStream out(bits, sizeof(bits));
    At(kBuffer)->WriteBits(out);
    // One row takes 2 bits, the count of 2 characters takes 33, and "h" and "i" take 17 each, 69
    // in all. The terminator is not written and has to be restored by the read.
    EXPECT_EQ(out.position, 2 + 33 + 2 * 17);
    ASSERT_TRUE(At(kBuffer)->Resize(0));
    cBitStream in(bits, sizeof(bits));
    ASSERT_TRUE(At(kBuffer)->ReadBits(in));
    EXPECT_EQ(Text(kBuffer, 0), u"hi");
}

}  // namespace
