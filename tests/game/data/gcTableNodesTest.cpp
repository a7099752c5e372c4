// The script nodes over tables and enumeration entries.
#include "cCore/cChunkWriter.h"
#include "cCore/cMemoryStream.h"
#include "game/data/gcDoTableQuery.h"
#include "game/data/gcValEnumerationEntry.h"
#include "game/data/gcValTableEntry.h"
#include "game/script/gcValNumber.h"
#include "tests/game/data/TableFixture.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitScript.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using kit::TableFixture;

// Builds script nodes over the fixture's table inside an open script frame and checks what they
// evaluate to, what they store, how they print and how they read back from streams. The helpers
// make nodes whose operands are number constants and whose table is named by handle; a test then
// changes single fields to reach an edge case. Nodes and queries share the table's result rows, so
// a query run by one node can be read through another. A test that needs no current frame pops
// this one and pushes it back with the same context and parameters.
struct TableNodes : testing::Test, TableFixture {
    kit::ScopedFrame frame;

    // Hands out a raw pointer that callers pass straight to SetChild or SetElement; no caller
    // deletes it.
    gcValNumber* Number(float value) {
        auto* number = kit.Make<gcValNumber>();
        number->value = value;
        return number;
    }
    void Name(gcDesiredTableTemplate& reference) {
        reference.selector.kind = gcDesiredObjectHelper::kExplicit;
        reference.selector.object = table->GetHandle();
    }
    std::unique_ptr<gcValTableEntry> Entry(float row, float column) {
        std::unique_ptr<gcValTableEntry> entry(kit.Make<gcValTableEntry>());
        Name(entry->table);
        entry->row.SetChild(Number(row));
        entry->column.SetChild(Number(column));
        return entry;
    }
    // The cases below show kind 0 reading the row count, 1 the result count and 2 the result row
    // at index n.
    std::unique_ptr<gcValTableInfo> Info(uint32_t kind, float n) {
        std::unique_ptr<gcValTableInfo> info(kit.Make<gcValTableInfo>());
        Name(info->table);
        info->kind = kind;
        info->index.SetChild(Number(n));
        return info;
    }
};

TEST_F(TableNodes, TableEntriesAddressStorageRowsByTruncation) {
    // A value other than 0 in row 0 tells a cell that was found from the 0 that a missing one
    // reads as.
    table->GetColumn(kFloat)->SetFloat(0, 4.5f);
    // Operands lose their fraction toward zero, not downward: -0.5 becomes row 0 and reads 4.5,
    // while -1.5 becomes -1 and reads 0.
    const struct {
        float row, column, value;
    } cases[] = {
        {-0.5f, kFloat, 4.5f},  // row 0
        {-1.5f, kFloat, 0.0f},  // no cell
        {0.0f, 6.0f, 0.0f},     // no column
        {12.0f, kFloat, 0.0f},  // past the rows
        {0.0f, -0.9f, 0.0f},    // column 0
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Entry(c.row, c.column)->Evaluate(), c.value) << c.row << " " << c.column;
    }
    auto entry = Entry(3, kShort);
    // A Short cell keeps no fraction, so 2.5 reads back as 2.
    entry->Assign(2.5f);
    EXPECT_EQ(entry->Evaluate(), 2.0f);
    Entry(-1.5f, kShort)->Assign(9.0f);  // nothing
    // A column shorter than its table: the cell is missing.
    ASSERT_TRUE(table->GetColumn(kShort)->Resize(2));
    // The column now has rows 0 and 1 only, so the write to row 3 must be dropped without growing
    // the column; the row count below confirms that.
    entry->Assign(7.0f);
    EXPECT_EQ(entry->Evaluate(), 0.0f);
    EXPECT_EQ(table->GetColumn(kShort)->GetRowCount(), 2);
    // Outside a frame the explicit table does not resolve.
    auto outside = Entry(0, kFloat);
    // Row 0 of the Float column still holds 4.5, so the 0 read next can come only from the table
    // not being resolved.
    gcScriptFrame::Pop(frame.frame);
    EXPECT_EQ(outside->Evaluate(), 0.0f);
    gcScriptFrame::Push(frame.frame, &frame.context, &frame.params, nullptr);
}

TEST_F(TableNodes, TableInfoReadsCountsAndResultRows) {
    ASSERT_TRUE(table->GetColumn(kByte)->Resize(kRows));
    // The result is written by hand, so the node is tested without running a query: two result
    // rows, 9 and then 4.
    table->rows[0] = 9;
    table->rows[1] = 4;
    table->resultCount = 2;
    // For kind 2 the index is truncated and checked against the result count: 0.9 reads entry 0,
    // which is 9, while 2 and -1 lie outside the two entries and read 0. Kind 3 is unknown and
    // reads 0.
    const struct {
        uint32_t kind;
        float n, value;
    } cases[] = {
        {0, 0, 12.0f}, {1, 0, 2.0f}, {2, 0.9f, 9.0f}, {2, 1, 4.0f}, {2, 2, 0.0f}, {2, -1, 0.0f}, {3, 0, 0.0f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Info(c.kind, c.n)->Evaluate(), c.value) << c.kind << " " << c.n;
    }
    // A new node asks for a result row until its kind is set.
    EXPECT_EQ(kit.Make<gcValTableInfo>()->kind, gcValTableInfo::kResultRow);
}

TEST_F(TableNodes, AReferenceWithARelationshipPartResolvesThroughIt) {
    auto* part = kit.Make<kit::FakeRelationship>();
    part->target = table->GetHandle();
    auto entry = Entry(0, kFloat);
    table->GetColumn(kFloat)->SetFloat(0, 6.0f);
    // The explicit handle is emptied so that only the relationship part can supply the table.
    entry->table.selector.object = cObjectHandle{};
    entry->table.relationship.Set(part);
    EXPECT_EQ(entry->Evaluate(), 6.0f);
    EXPECT_EQ(part->lastWord, 1u);
    // The part now leads to an object of another type. The entry must read 0 instead of using it
    // as a table, although the cell still holds 6.
    part->target = strings->GetHandle();  // not a table
    EXPECT_EQ(entry->Evaluate(), 0.0f);
}

TEST_F(TableNodes, TheQueryStatementRunsTheTablesQuery) {
    // Row 0 gets 12 and row 11 gets 1, so an ascending sort has to turn the rows round.
    for (int32_t r = 0; r < kRows; ++r) table->GetColumn(kByte)->SetFloat(r, static_cast<float>(kRows - r));
    // Cleared so that the count checked after the query can only come from that query.
    table->resultCount = 0;
    std::unique_ptr<gcDoTableQuery> query(kit.Make<gcDoTableQuery>());
    Name(query->table);
    // Column and direction at the same position form one key, so both arrays get the same size
    // before they are filled.
    ASSERT_TRUE(query->columnKeys.Resize(1));
    ASSERT_TRUE(query->directionKeys.Resize(1));
    query->columnKeys.SetElement(0, Number(kByte));
    query->directionKeys.SetElement(0, Number(1));
    EXPECT_EQ(query->Evaluate(), 1.0f);
    EXPECT_EQ(table->resultCount, kRows);
    // Row 11 holds the smallest value, 12 - 11 = 1, and comes first.
    EXPECT_EQ(table->rows[0], 11u);
    // The info node reads the result that the statement left in the table.
    EXPECT_EQ(Info(2, 0)->Evaluate(), 11.0f);

    // The operand texts are taken from the nodes themselves, so the expected strings don't depend
    // on how numbers are printed.
    const std::string column = kit::Text(*ExpressionAt(query->columnKeys, 0));
    const std::string direction = kit::Text(*ExpressionAt(query->directionKeys, 0));
    // An event appears in the text once its list holds a statement: compare shows up here, while
    // the empty preSort stays out until it gets one below.
    query->compare.list.Append(kit.Make<gcDoReturn>());
    query->table.selector.kind = 1;
    EXPECT_EQ(kit::Text(*query), "TableQuery( ???, Sort=" + column + "(" + direction + "), compare )");
    query->directionKeys.SetElement(0, nullptr);
    query->preSort.list.Append(kit.Make<gcDoReturn>());
    EXPECT_EQ(kit::Text(*query), "TableQuery( ???, Sort=" + column + "(<none>), preSort, compare )");

    gcScriptFrame::Pop(frame.frame);
    // The statement answers 1 with or without a table, so its value doesn't tell whether a query
    // ran.
    EXPECT_EQ(query->Evaluate(), 1.0f);  // no table: nothing
    gcScriptFrame::Push(frame.frame, &frame.context, &frame.params, nullptr);
}

TEST_F(TableNodes, TextsNameTheTableAndOperands) {
    auto entry = Entry(1, 2);
    entry->table.selector.kind = 1;
    EXPECT_EQ(kit::Text(*entry), "???[" + kit::Text(*entry->row.Get()) + ", " + kit::Text(*entry->column.Get()) + "]");
    // An operand without an expression prints as 0.
    entry->row.SetChild(nullptr);
    entry->column.SetChild(nullptr);
    EXPECT_EQ(kit::Text(*entry), "???[0, 0]");
    auto info = Info(1, 0);
    info->table.selector.kind = 1;
    EXPECT_EQ(kit::Text(*info), "???.???");
    // Only the text for kind 2 carries the index in brackets; for kind 1 above it is left out.
    info->kind = 2;
    info->index.SetChild(nullptr);
    EXPECT_EQ(kit::Text(*info), "???.???[ 0 ]");
}

TEST_F(TableNodes, EnumerationEntriesEvaluateToTheirIndex) {
    std::unique_ptr<gcValEnumerationEntry> value(kit.Make<gcValEnumerationEntry>());
    EXPECT_EQ(value->entry.kind, gcDesiredEnumerationEntry::kExplicit);
    // No entry gives -1, which keeps it apart from an entry at index 0.
    EXPECT_EQ(value->Evaluate(), -1.0f);
    EXPECT_EQ(kit::Text(*value), "<none>");
    value->entry.entry = columnNames->GetEntryRef(3);
    EXPECT_EQ(value->Evaluate(), 3.0f);
    EXPECT_EQ(value->GetEntry().key, columnNames->GetEntryRef(3).key);
    // An event enumeration parameter: its entry while the event runs, none outside.
    value->entry.kind = gcDesiredEnumerationEntry::kEnumParam1;
    // The stored entry is still number 3, so the 4 below proves that the value comes from the
    // running event's parameters.
    frame.params.enumParam[0] = columnNames->GetEntryRef(4);
    EXPECT_EQ(value->Evaluate(), 4.0f);
    gcScriptFrame::Pop(frame.frame);
    // With no frame the node doesn't fall back on the stored entry 3.
    EXPECT_EQ(value->Evaluate(), -1.0f);
    gcScriptFrame::Push(frame.frame, &frame.context, &frame.params, nullptr);
}

TEST_F(TableNodes, EveryNodeRoundTrips) {
    std::unique_ptr<gcDoTableQuery> query(kit.Make<gcDoTableQuery>());
    // Each of the two keys is filled on one side only, so empty elements in both arrays have to
    // survive the round trip too.
    ASSERT_TRUE(query->columnKeys.Resize(2));
    ASSERT_TRUE(query->directionKeys.Resize(2));
    query->columnKeys.SetElement(0, Number(1));
    query->directionKeys.SetElement(1, Number(-1));
    query->postSort.list.Append(kit.Make<gcDoReturn>());
    query->SetDisabled(true);
    // Stored objects are found again only through the kit's groups: the
    // tables name the running event's initiator here.
    auto entry = Entry(1, 2);
    entry->table.selector.kind = 1;
    entry->table.selector.object = cObjectHandle{};
    auto info = Info(2, 3);
    info->table.selector.kind = 1;
    info->table.selector.object = cObjectHandle{};
    std::unique_ptr<gcValEnumerationEntry> value(kit.Make<gcValEnumerationEntry>());
    value->entry.entry = columnNames->GetEntryRef(2);
    value->entry.index.SetChild(Number(1));
    for (gcExpression* node : std::initializer_list<gcExpression*>{query.get(), entry.get(), info.get(), value.get()}) {
        EXPECT_TRUE(kit::RoundTrip(*node)) << node->GetType()->id;
        // The type's factory makes a blank node of the same class, which CopyFrom then fills.
        std::unique_ptr<cBase> copy(node->GetType()->factory(&kit.pool, nullptr));
        copy->CopyFrom(node);
        EXPECT_EQ(kit::Text(*static_cast<gcExpression*>(copy.get())), kit::Text(*node));
        if (node != query.get()) {  // a copied event gets an id of its own
            EXPECT_TRUE(kit::SameBytes(kit::Written(*node), kit::Written(*copy))) << node->GetType()->id;
        }
    }
}

// A node chunk of an older version holding the table's handle where a
// whole reference stands now.
std::vector<uint8_t> OlderChunk(uint32_t version, const std::function<void(cObjectStream&)>& base,
                                const cObjectHandle& table,
                                const std::function<void(cChunkWriter&, cObjectStream&)>& rest) {
    // The parts go out in the order the reader takes them: the base class part, the bare handle,
    // then the rest. The callback gets both the chunk and the stream because operands and arrays
    // are written through the chunk, and events through the stream.
    cMemoryStream stream;
    cChunkWriter chunk;
    chunk.Begin(stream, version);
    base(stream);
    table.Write(chunk);
    rest(chunk, stream);
    chunk.End();
    return stream.Bytes();
}

TEST_F(TableNodes, OlderVersionsHoldOnlyTheTablesHandle) {
    // The handle stored is found again through the kit's enumeration group.
    const cObjectHandle stored = columnNames->GetHandle();
    // A bare handle from an older chunk must turn into an explicit reference to the same object.
    const auto expectTable = [&](gcDesiredTableTemplate& reference) {
        EXPECT_EQ(reference.selector.kind, gcDesiredObjectHelper::kExplicit);
        EXPECT_EQ(reference.selector.object, stored);
    };
    gcEvent event;
    cObjectArray keys{nullptr};
    // Both versions hold two key arrays after the handle, followed by two events in version 1 and
    // three in version 2.
    for (uint32_t version : {1u, 2u}) {
        // The qualified call writes the base part alone; a plain Write would put the node's whole
        // present layout into the chunk.
        const auto action = [](cObjectStream& stream) { gcDoTableQuery().gcAction::Write(stream); };
        const std::vector<uint8_t> bytes = OlderChunk(version, action, stored, [&](cChunkWriter& chunk, cObjectStream& stream) {
            keys.Write(chunk);
            keys.Write(chunk);
            event.Write(stream);
            event.Write(stream);
            if (version >= 2) event.Write(stream);
        });
        std::unique_ptr<gcDoTableQuery> query(kit.Make<gcDoTableQuery>());
        cMemoryStream stream(bytes);
        ASSERT_TRUE(query->Read(stream, &kit.pool)) << version;
        // Ending exactly at the last byte shows that the reader took every field of the old
        // layout.
        EXPECT_EQ(stream.GetPosition(), bytes.size());
        expectTable(query->table);
    }
    {
        const auto part = [](cObjectStream& stream) { gcValTableEntry().gcLValue::Write(stream); };
        const std::vector<uint8_t> bytes = OlderChunk(1, part, stored, [](cChunkWriter& chunk, cObjectStream&) {
            gcOperand empty{nullptr};
            empty.WriteInChunk(chunk);
            empty.WriteInChunk(chunk);
        });
        std::unique_ptr<gcValTableEntry> entry(kit.Make<gcValTableEntry>());
        cMemoryStream stream(bytes);
        ASSERT_TRUE(entry->Read(stream, &kit.pool));
        expectTable(entry->table);
    }
    {
        const auto part = [](cObjectStream& stream) { gcValTableInfo().gcValue::Write(stream); };
        const std::vector<uint8_t> bytes = OlderChunk(1, part, stored, [](cChunkWriter& chunk, cObjectStream&) {
            // The kind comes before the index operand. The value 1 is checked after reading, so it
            // has to come from the chunk.
            chunk.WriteUInt32(1);
            gcOperand empty{nullptr};
            empty.WriteInChunk(chunk);
        });
        std::unique_ptr<gcValTableInfo> info(kit.Make<gcValTableInfo>());
        cMemoryStream stream(bytes);
        ASSERT_TRUE(info->Read(stream, &kit.pool));
        expectTable(info->table);
        EXPECT_EQ(info->kind, 1u);
    }
    // Unknown versions are skipped and fail.
    for (uint32_t version : {0u, 4u}) {
        const auto action = [](cObjectStream& stream) { gcDoTableQuery().gcAction::Write(stream); };
        const std::vector<uint8_t> bytes = OlderChunk(version, action, stored, [](cChunkWriter&, cObjectStream&) {});
        std::unique_ptr<gcDoTableQuery> query(kit.Make<gcDoTableQuery>());
        cMemoryStream stream(bytes);
        EXPECT_FALSE(query->Read(stream, &kit.pool));
        // Even a failed read leaves the stream at the end of the chunk, so whatever follows could
        // still be read.
        EXPECT_EQ(stream.GetPosition(), bytes.size());
    }
}

}  // namespace
