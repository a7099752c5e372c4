// A table template's cells as an assignable string value.
#include "game/data/gcTableString.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cMemoryStream.h"
#include "cCore/cString.h"
#include "game/data/gcTableColumn.h"
#include "game/script/gcValNumber.h"
#include "tests/game/data/TableFixture.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitScript.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace {

using kit::TextOf;

using kit::TableFixture;

// Fixture whose table, with its columns and rows, comes from TableFixture; the frame member keeps
// a script frame open while a test body runs.
struct TableStrings : testing::Test, TableFixture {
    kit::ScopedFrame frame;

    // Builds a fresh value that names the fixture's table explicitly. A nullopt leaves that
    // operand without an expression, which differs from a constant 0 and lets the tests cover the
    // absent case.
    gcTableString* Cell(std::optional<float> row, std::optional<float> column) {
        auto* value = kit.Make<gcTableString>();
        value->table.selector.kind = gcDesiredObjectHelper::kExplicit;
        value->table.selector.object = table->GetHandle();
        for (auto [operand, number] : {std::pair{&value->row, row}, std::pair{&value->column, column}}) {
            if (!number) continue;
            auto* node = kit.Make<gcValNumber>();
            node->value = *number;
            operand->SetChild(node);
        }
        return value;
    }
};

TEST_F(TableStrings, CellsAreAddressedByTruncatedRowAndColumn) {
    // Rows 0 and 3 have different numbers and texts, so a wrong row or a wrong column shows up as
    // a different string.
    SetRow(0, 7.0f, u"zero");
    SetRow(3, 2.0f, u"three");
    const struct {
        std::optional<float> row, column;
        const char16_t* text;
    } cases[] = {
        {std::nullopt, std::nullopt, u"7"},         // both absent: cell (0, 0)
        {3.9f, float(kBuffer), u"three"},
        {-0.5f, 0.0f, u"7"},                         // truncated toward zero
        {float(kRows), 0.0f, u""},                   // row outside
        {0.0f, float(kColumnCount), u""},            // column outside
        {-1.0f, 0.0f, u""},
        {NAN, 0.0f, u""},
        {0.0f, INFINITY, u""},
    };
    // The operands are floats and the cell index is their whole part: 3.9 reads row 3, and -0.5
    // becomes row 0 and still reads "7", while -1.0 stays negative and gives an empty text, as do
    // NAN and INFINITY.
    for (const auto& c : cases) {
        gcTableString* value = Cell(c.row, c.column);
        // In the failure message -99 marks an absent operand.
        EXPECT_EQ(TextOf(*value), c.text) << (c.row ? *c.row : -99.0f) << " " << (c.column ? *c.column : -99.0f);
    }
    gcTableString* unresolved = Cell(0.0f, 0.0f);
    unresolved->table.selector.object = cObjectHandle{};
    EXPECT_EQ(TextOf(*unresolved), u"");
    unresolved->SetText(u"5");  // no cell: nothing
    // A size of 3 holds two characters and the terminator, so "zero" comes back as "ze".
    EXPECT_EQ(TextOf(*Cell(0.0f, float(kBuffer)), 3), u"ze") << "cut to the buffer";
}

TEST_F(TableStrings, SettingAndAssigningReachTheColumnsSetters) {
    gcTableString* buffer = Cell(2.0f, float(kBuffer));
    buffer->SetText(u"abc");
    EXPECT_EQ(Text(kBuffer, 2), u"abc");
    kit::TestStringValue source;
    WStrCopy(source.text, u"42");
    Cell(2.0f, float(kByte))->AssignFrom(source);
    EXPECT_EQ(Text(kByte, 2), u"42");
    Cell(2.0f, float(kStrings))->SetText(u"named");
    EXPECT_EQ(Text(kStrings, 2), u"named");
    // The string reference: the string-table column's, (0, 0) for other kinds.
    cEntryRef reference;
    Cell(2.0f, float(kStrings))->GetStringRef(reference);
    EXPECT_EQ(reference.container.Get(), strings);
    EXPECT_EQ(reference.key, strings->GetStringRef(2).key);
    // The same reference is passed again while it still holds the string table and key from above,
    // so the null container and key 0 prove that the call overwrites both.
    Cell(2.0f, float(kBuffer))->GetStringRef(reference);
    EXPECT_EQ(reference.container.Get(), nullptr);
    EXPECT_EQ(reference.key, 0u);
}

TEST_F(TableStrings, TextStoredFormsAndTheOlderVersion) {
    gcTableString* value = Cell(1.0f, std::nullopt);
    std::string expected;
    value->table.AppendTargetText(expected);
    char name[gcStringValue::kDisplayNameSize] = {};
    value->GetDisplayName(name);
    // A set operand prints with three decimals, an absent one as a plain 0.
    EXPECT_EQ(std::string(name), expected + "[1.000, 0]");
    // Handles read back through the kit's enumeration group.
    value->table.selector.object = columnNames->GetHandle();
    EXPECT_TRUE(kit::ReadsAndCopiesEqual(*value));
    // Version 1: the table's handle in place of the reference.
    cMemoryStream out;
    {
        cChunkWriter chunk;
        // The fields must follow the order the reader expects: base value, table handle, row,
        // column.
        chunk.Begin(out, 1);
        value->gcStringLValue::Write(out);
        columnNames->GetHandle().Write(chunk);
        value->row.WriteInChunk(chunk);
        value->column.WriteInChunk(chunk);
        chunk.End();
    }
    auto* old = kit.Make<gcTableString>();
    cMemoryStream in(out.Bytes());
    ASSERT_TRUE(old->Read(in, &kit.pool));
    // Ending exactly at the stream's end shows that the version 1 path consumed each field.
    EXPECT_EQ(in.GetPosition(), in.GetSize());
    // The bare handle has to come back as an explicit selection of the same object.
    EXPECT_EQ(old->table.selector.kind, gcDesiredObjectHelper::kExplicit);
    EXPECT_EQ(old->table.selector.object, columnNames->GetHandle());
    EXPECT_TRUE(old->row.IsSet());
}

}  // namespace
