// The object-load statement over a table with a GUID column and the current
// map's pending batch.
#include "game/flow/gcObjectLoadStatement.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cMemoryStream.h"
#include "cCore/cTypeTable.h"
#include "game/data/gcTableColumn.h"
#include "game/data/gcTableTemplate.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/flow/gcBackgroundLoader.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcMapLoading.h"
#include "tests/game/flow/FlowTestKit.h"
#include "tests/kit/kitFlowScript.h"
#include "tests/kit/kitMaps.h"
#include "tests/kit/kitScript.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

class ObjectLoading : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        gcEntityTemplate::GetStaticType();
        ASSERT_TRUE(table.columns.Resize(2));
        ASSERT_TRUE(table.rows.Resize(2));
        auto* ids = new gcTableColumnGUID;
        ASSERT_TRUE(ids->Resize(2));
        ids->cells[0] = cGUID{0x70, 1};  // row 1 stays zero
        table.columns.SetElement(0, ids);  // column 1 is missing
        table.SetName("Spawns");
        table.id = cGUID{0x7AB, 1};
        ASSERT_TRUE(table.RegisterHandle());
        map = game->CreateMap(kit::kKindOneMap, 1);
        ClearPendingBatch();
    }
    void TearDown() override {
        ClearPendingBatch();
        table.UnregisterHandle();
        delete GetCurrentMap();
        FlowTest::TearDown();
    }
    // A request for the cell (row, column) in class priority; NaN leaves the operand empty.
    gcDoObjectLoad* Request(float row, float column, float priority) {
        auto number = [&](float value) { return std::isnan(value) ? nullptr : trace.script.Number(value); };
        return kit::ObjectLoad(trace.script, gcDoObjectLoad::kRequest, table.GetHandle(), number(row), number(column),
                               number(priority));
    }
    gcDoObjectLoad* Operation(uint32_t operation) {
        return kit::ObjectLoad(trace.script, operation);
    }

    gcTableTemplate table;
    gcMap* map = nullptr;
};

TEST_F(ObjectLoading, RequestsOnlyForAnExistingNonZeroCellAndClassZeroOrOne) {
    const float nan = std::nanf("");
    struct Case {
        float row, column, priority;
        uint32_t mask;  // 0: no request
    };
    const Case cases[] = {
        {0, 0, nan, 0x200}, {0, 0, 1, 0x400}, {0, 0, 2, 0}, {0, 0, -1, 0}, {0, 0, 1e10f, 0},
        {1, 0, 0, 0},  // a zero id
        {2, 0, 0, 0},  // the row count
        {-1, 0, 0, 0}, {0, 1, 0, 0} /* a missing column */, {0, 2, 0, 0}, {nan, 0, 0, 0x200},
    };
    for (const Case& c : cases) {
        ClearPendingBatch();
        EXPECT_EQ(Request(c.row, c.column, c.priority)->Evaluate(), 1.0f);
        ASSERT_EQ(GetPendingBatchCount(), c.mask != 0 ? 1 : 0) << c.row << " " << c.column << " " << c.priority;
        if (c.mask == 0) continue;
        const gcBatchEntry& entry = GetPendingBatch()[0];
        EXPECT_EQ(entry.type, cType::Find(TypeId::gcEntityTemplate));
        EXPECT_EQ(entry.id, (cGUID{0x70, 1}));
        EXPECT_EQ(entry.mask, c.mask);
    }
    // A NaN class truncates to 0x80000000 and is dropped.
    ClearPendingBatch();
    gcDoObjectLoad* nanClass = Request(0, 0, 0);
    nanClass->priority.SetChild(trace.script.Number(nan));
    nanClass->Evaluate();
    EXPECT_EQ(GetPendingBatchCount(), 0);
    // A stale table, or a handle to another class, asks nothing.
    gcDoObjectLoad* stale = Request(0, 0, 0);
    stale->table = map->GetHandle();
    EXPECT_EQ(stale->Evaluate(), 1.0f);
    stale->table = cObjectHandle{};
    EXPECT_EQ(stale->Evaluate(), 1.0f);
    ClearPendingBatch();
    // The 101st request is dropped.
    gcDoObjectLoad* request = Request(0, 0, 0);
    for (int i = 0; i < gcBackgroundLoader::kBatchCapacity + 1; ++i) request->Evaluate();
    EXPECT_EQ(GetPendingBatchCount(), gcBackgroundLoader::kBatchCapacity);
    // Without a map nothing is asked.
    ClearPendingBatch();
    delete GetCurrentMap();
    map = nullptr;
    EXPECT_EQ(request->Evaluate(), 1.0f);
    EXPECT_EQ(GetPendingBatchCount(), 0);
}

TEST_F(ObjectLoading, BatchesAndReleases) {
    // A second begin keeps the open batch and its requests.
    EXPECT_EQ(Operation(2)->Evaluate(), 1.0f);
    EXPECT_NE(map->mapFlags & gcMap::kBatchRequested, 0u);
    Request(0, 0, 0)->Evaluate();
    Operation(2)->Evaluate();
    EXPECT_EQ(GetPendingBatchCount(), 1);
    // End with requests queued leaves it open; without, closes it.
    Operation(3)->Evaluate();
    EXPECT_NE(map->mapFlags & gcMap::kBatchRequested, 0u);
    ClearPendingBatch();
    Operation(3)->Evaluate();
    EXPECT_EQ(map->mapFlags & gcMap::kBatchRequested, 0u);
    // Release: class 1, once until the map has carried it out.
    gcDoObjectLoad* release = Operation(1);
    release->priority.SetChild(trace.script.Number(1.0f));
    EXPECT_EQ(release->Evaluate(), 1.0f);
    EXPECT_NE(map->mapFlags & gcMap::kBatchPurgeFirst, 0u);
    EXPECT_EQ(GetPurgeMask(), 0x400u);
    gcDoObjectLoad* negative = Operation(1);
    negative->priority.SetChild(trace.script.Number(-1.0f));
    negative->Evaluate();
    EXPECT_EQ(GetPurgeMask(), 0x400u);
    EXPECT_EQ(Operation(9)->Evaluate(), 1.0f);
}

TEST_F(ObjectLoading, ChunksAndTexts) {
    gcDoObjectLoad* request = Request(1, 0, 1);
    request->operation = 1;
    auto* copy = trace.script.Make<gcDoObjectLoad>();
    copy->CopyFrom(request);
    EXPECT_EQ(copy->table, table.GetHandle());
    EXPECT_EQ(kit::Written(*copy), kit::Written(*request));
    // The table is looked up in the reading pool's factory: the round trip goes without one.
    copy->table = cObjectHandle{};
    EXPECT_TRUE(kit::RoundTrip(*copy));
    // Version 1: no priority, no entity; the table handle cleared before it is read.
    for (uint32_t version : {1u, 2u, 4u}) {
        cMemoryStream stream;
        {
            cChunkWriter chunk;
            chunk.Begin(stream, version);
            request->gcAction::Write(stream);
            chunk.WriteUInt32(0);
            cObjectHandle{}.Write(chunk);
            request->row.WriteInChunk(chunk);
            request->column.WriteInChunk(chunk);
            if (version >= 2) request->priority.WriteInChunk(chunk);
            chunk.End();
        }
        cMemoryStream in(stream.Bytes());
        gcDoObjectLoad* read = Request(0, 0, std::nanf(""));
        read->operation = 3;
        EXPECT_EQ(read->Read(in, &trace.script.pool), version != 4) << version;
        if (version == 4) {
            EXPECT_EQ(read->operation, 3u);
            continue;
        }
        EXPECT_EQ(read->operation, 0u);
        EXPECT_EQ(read->table.Get(), nullptr);
        EXPECT_EQ(read->priority.IsSet(), version == 2);
        EXPECT_EQ(kit::Text(*read), version == 2 ? "Object\?\?\?( 1.000, <none>[1.000, 0.000] )"
                                                 : "Object\?\?\?( 0, <none>[1.000, 0.000] )");
    }
    const std::pair<uint32_t, const char*> texts[] = {
        {0, "Object\?\?\?( 1.000, Spawns[1.000, 0.000] )"},
        {1, "Object\?\?\?( 1.000 )"},
        {2, "Object\?\?\?( )"},
        {3, "Object\?\?\?( )"},
    };
    for (const auto& [operation, text] : texts) {
        request->operation = operation;
        EXPECT_EQ(kit::Text(*request), text);
    }
    EXPECT_EQ(kit::Text(*Operation(0)), "Object\?\?\?( 0, <none>[0, 0] )");
}

}  // namespace
