/*
 * Checks the records that describe how two kinds of surface act on each other, and the reading,
 * writing and visiting of the surfaces and sets around them. A property table keeps a record for
 * each pair of kinds; a surface names a table by handle and a kind by key, and the pair lookup
 * goes from two surface handles through their shared table to one record. The stream tests write
 * an object to bytes, read those into a fresh one and compare fields or the bytes written again.
 */
#include "engine/world/eSurface.h"

#include "cCore/cMemoryStream.h"
#include "engine/world/eSurfaceProperties.h"
#include "engine/world/eSurfacePropertyTable.h"
#include "engine/world/eSurfaceSet.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitWorldData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Surfaces : public testing::Test {
protected:
    // Gathers what is logged during a test; the tests count its lines to see that each refused
    // version was reported once.
    kit::WorldLogLines log;
    kit::WorldObjects objects;
};

bool IsCreated(const eSurfacePairRecord& r) {
    // Exact comparison is right here, because the values are plain constants that no arithmetic
    // has touched.
    return r.restitution == 0.3f && r.friction == 0.5f && r.rollingFriction == 0.1f && r.rollingRadius == 0.01f;
}

TEST(eSurfacePropertyTable, PairValuesInEitherOrderAndOnlyInsideTheRows) {
    auto table = kit::FourKindTable();
    ASSERT_NE(table->GetPairValues(3, 1), nullptr);
    EXPECT_EQ(table->GetPairValues(3, 1), table->GetPairValues(1, 3));
    // Rows hold half a square: the smaller kind picks the row and the difference the column, so 3
    // and 1 in either order give row 1, column 2. The table's restitution spells out the pair, 13
    // for kinds 1 and 3.
    EXPECT_EQ(table->GetPairValues(3, 1), &table->rows[1][2]);
    EXPECT_EQ(table->GetPairValues(3, 1)->restitution, 13.0f);
    EXPECT_EQ(table->GetPairValues(3, 3)->restitution, 33.0f);
    // With four kinds, 0 to 3 are valid. The pairs cover a negative and a too large index on
    // either side, and 4, the first one past the end.
    for (auto [i, j] : {std::pair{-1, 0}, {0, -1}, {3, 9}, {9, 3}, {4, 4}}) {
        EXPECT_EQ(table->GetPairValues(i, j), nullptr) << i << ", " << j;
    }
    // Kinds 0 and 2 need column 2 of row 0, which now has one record. The lookup has to check the
    // row's real length and not just the number of kinds.
    ASSERT_TRUE(table->rows[0].Resize(1));  // a row shorter than its kinds ask
    EXPECT_EQ(table->GetPairValues(0, 2), nullptr);
}

TEST_F(Surfaces, TableReadWithoutRowsGetsCreatedRowsAndGrowsKeepingRecords) {
    // Gets properties but no rows, so the table read from it has to create them: three kinds give
    // rows of 3, 2 and 1 records.
    eSurfacePropertyTable source;
    ASSERT_TRUE(source.properties.Resize(3));
    for (uint32_t i = 0; i < 3; ++i) source.properties.SetElement(i, new eSurfaceProperty);
    cMemoryStream in(kit::Written(source));
    eSurfacePropertyTable table;
    ASSERT_TRUE(table.Read(in, nullptr));
    ASSERT_EQ(table.rows.GetCount(), 3);
    for (int32_t a = 0; a < 3; ++a) {
        ASSERT_EQ(table.rows[a].GetCount(), 3 - a) << a;
        for (int32_t k = 0; k < 3 - a; ++k) EXPECT_TRUE(IsCreated(table.rows[a][k])) << a << k;
    }

    // Both marks sit at the end of their row, next to where growth adds records, so a row that was
    // rebuilt or shifted would show.
    table.rows[0][2].friction = 9.0f;
    table.rows[2][0].friction = 8.0f;
    ASSERT_TRUE(table.properties.Resize(4));
    table.properties.SetElement(3, new eSurfaceProperty);
    // A fourth kind adds one record to the end of each old row and a new row of one. Kinds 2 and 3
    // meet in row 2, column 1, so existing records keep their places.
    table.Initialise(nullptr, 0);
    ASSERT_EQ(table.rows.GetCount(), 4);
    for (int32_t a = 0; a < 4; ++a) ASSERT_EQ(table.rows[a].GetCount(), 4 - a) << a;
    EXPECT_EQ(table.rows[0][2].friction, 9.0f);
    EXPECT_EQ(table.rows[2][0].friction, 8.0f);
    EXPECT_TRUE(IsCreated(table.rows[0][3]));
    EXPECT_TRUE(IsCreated(table.rows[2][1]));
    EXPECT_TRUE(IsCreated(table.rows[3][0]));
}

TEST_F(Surfaces, TableRoundTripsReadsVersionOneAndCopiesItsProperties) {
    auto source = kit::FourKindTable();
    auto* named = static_cast<eSurfaceProperty*>(source->properties.GetElement(2));
    named->value = 77;
    std::vector<uint8_t> bytes = kit::Written(*source);
    for (uint32_t version : {2u, 1u, 3u}) {
        // Overwrites the low byte of the stored version, so the same content is offered as version
        // 2, 1 and 3. The refused version 3 must still be read to its end, or whatever follows in
        // the stream would be misread.
        bytes[8] = uint8_t(version);
        cMemoryStream in(bytes);
        eSurfacePropertyTable table;
        EXPECT_EQ(table.Read(in, nullptr), version != 3) << version;
        EXPECT_EQ(in.GetPosition(), in.GetSize()) << version;
        if (version == 3) continue;
        // Tables are written as version 2 whichever version they were read from, so the byte is
        // put back before comparing.
        bytes[8] = 2;
        EXPECT_TRUE(kit::SameBytes(bytes, kit::Written(table))) << version;
    }
    EXPECT_EQ(log.lines.size(), 1u);

    eSurfacePropertyTable copy;
    copy.CopyFrom(source.get());
    ASSERT_EQ(copy.properties.GetCount(), 4u);
    // The copy has property objects of its own, with equal values and with the copy as their
    // owner, so changing one table leaves the other alone.
    EXPECT_NE(copy.properties.GetElement(2), named);
    EXPECT_EQ(static_cast<eSurfaceProperty*>(copy.properties.GetElement(2))->value, 77u);
    EXPECT_EQ(copy.properties.GetElement(2)->owner, &copy);
    EXPECT_TRUE(kit::SameBytes(kit::Written(*source), kit::Written(copy)));
}

// Every field differs from its created value.
void FillSurface(eSurface& s, cObject* table) {
    s.collisionMask = 7;
    // The relative-heading flag is left out, so that when a surface read back has it, it can have
    // come only from the separate byte in the chunk.
    s.flags = eSurface::kConveyor;
    s.colour = 0x11223344u;
    s.property = {table->GetHandle(), 0x00010002u};
    s.gravityFactor = 2.0f;
    s.minimumFallSpeed = 3.0f;
    s.conveyorHeading = 45.0f;
    s.conveyorSpeed = 6.0f;
}

struct SurfaceVersion {
    const char* name;
    uint32_t version;
    // An input, the byte given to the chunk builder; the three fields below are what the read is
    // expected to yield.
    bool relativeByte;
    bool property, values, relative;
};

// The rows straddle the steps in the format: the four values count from version 11, the property
// reference from 12, and the relative byte at 13.
const SurfaceVersion kSurfaceVersions[] = {
    {"Version6", 6, false, false, false, false},
    {"Version10", 10, false, false, false, false},
    {"Version11", 11, false, false, true, false},
    {"Version12", 12, false, true, true, false},
    {"Version13ByteSet", 13, true, true, true, true},
    {"Version13ByteClear", 13, false, true, true, false},
};

class ReadSurface : public Surfaces, public testing::WithParamInterface<SurfaceVersion> {};

TEST_P(ReadSurface, TakesTheFieldsItsVersionStores) {
    const SurfaceVersion& c = GetParam();
    cObject* table = objects.AddObject();
    kit::TestSurface source;
    FillSurface(source, table);
    cMemoryStream in(kit::SurfaceChunk(c.version, source, c.relativeByte));
    auto* surface = objects.Make<kit::TestSurface>();
    ASSERT_TRUE(surface->Read(in, objects.Pool()));
    EXPECT_EQ(in.GetPosition(), in.GetSize());
    EXPECT_EQ(surface->collisionMask, 7u);
    EXPECT_EQ(surface->colour, 0x11223344u);
    EXPECT_EQ(surface->flags, eSurface::kConveyor | (c.relative ? eSurface::kRelativeHeading : 0u));
    EXPECT_EQ(surface->relativeHeading, c.relative ? 1 : 0);
    EXPECT_EQ(surface->property.container.Get(), c.property ? table : nullptr);
    EXPECT_EQ(surface->property.key, c.property ? 0x00010002u : 0u);
    // A field that the version lacks keeps its created value, here 1, and below 5, 0 and 0. The
    // source differs in all of them, so a field read by mistake would show.
    EXPECT_EQ(surface->gravityFactor, c.values ? 2.0f : 1.0f);
    EXPECT_EQ(surface->minimumFallSpeed, c.values ? 3.0f : 5.0f);
    EXPECT_EQ(surface->conveyorHeading, c.values ? 45.0f : 0.0f);
    EXPECT_EQ(surface->conveyorSpeed, c.values ? 6.0f : 0.0f);
    delete surface;
}

INSTANTIATE_TEST_SUITE_P(eSurface, ReadSurface, testing::ValuesIn(kSurfaceVersions), kit::CaseName());

TEST_F(Surfaces, SurfaceRoundTripsAndSkipsUnknownVersions) {
    kit::TestSurface source;
    FillSurface(source, objects.AddObject());
    const std::vector<uint8_t> bytes = kit::Written(source);
    cMemoryStream in(bytes);
    auto* surface = objects.Make<kit::TestSurface>();
    ASSERT_TRUE(surface->Read(in, objects.Pool()));
    EXPECT_TRUE(kit::SameBytes(bytes, kit::Written(*surface)));
    // One version below and one above those that are read. Each chunk is refused but consumed to
    // its end, with one line logged, and the surface keeps the values it had.
    for (uint32_t version : {5u, 15u}) {
        cMemoryStream other(kit::SurfaceChunk(version, source, false));
        EXPECT_FALSE(surface->Read(other, objects.Pool())) << version;
        EXPECT_EQ(other.GetPosition(), other.GetSize()) << version;
    }
    EXPECT_EQ(surface->conveyorSpeed, 6.0f);
    EXPECT_EQ(log.lines.size(), 2u);
    delete surface;
}

TEST_F(Surfaces, PairRecordNeedsBothSurfacesInOneTable) {
    auto table = kit::FourKindTable();
    auto other = kit::FourKindTable();
    // These objects are not made through the fixture's object kit, so they need handles registered
    // before the lookup can find them.
    ASSERT_TRUE(table->RegisterHandle());
    ASSERT_TRUE(other->RegisterHandle());
    kit::TestSurface a, b, elsewhere, bare;
    for (kit::TestSurface* s : {&a, &b, &elsewhere, &bare}) ASSERT_TRUE(s->RegisterHandle());
    a.property = {table->GetHandle(), 0x00050001u};  // kind 1: the key's low 16 bits
    b.property = {table->GetHandle(), 3};
    elsewhere.property = {other->GetHandle(), 3};
    // Flipping one bit of a valid handle gives a value that no longer finds the surface, as a
    // handle kept after its object has gone would.
    const cObjectHandle stale{a.GetHandle().value ^ 0x00020000u};
    EXPECT_EQ(eSurfaceProperties::GetPairRecord(a.GetHandle(), b.GetHandle()), &table->rows[1][2]);
    EXPECT_EQ(eSurfaceProperties::GetPairRecord(b.GetHandle(), a.GetHandle()), &table->rows[1][2]);
    // Both surfaces name kinds that exist, but in different tables, and a record covers two kinds
    // of one table.
    EXPECT_EQ(eSurfaceProperties::GetPairRecord(a.GetHandle(), elsewhere.GetHandle()), nullptr);
    EXPECT_EQ(eSurfaceProperties::GetPairRecord(a.GetHandle(), bare.GetHandle()), nullptr);
    EXPECT_EQ(eSurfaceProperties::GetPairRecord(bare.GetHandle(), a.GetHandle()), nullptr);
    EXPECT_EQ(eSurfaceProperties::GetPairRecord(stale, b.GetHandle()), nullptr);
    EXPECT_EQ(eSurfaceProperties::GetPairRecord(a.GetHandle(), cObjectHandle{}), nullptr);
}

// Callback for the reference visits: the context is the caller's vector, which receives the
// objects in the order they are reached.
void Record(cBase*, cBase* object, void* context) {
    static_cast<std::vector<cBase*>*>(context)->push_back(object);
}

TEST_F(Surfaces, SetRoundTripsAndVisitsItsSurfaces) {
    cObject* first = objects.AddObject();
    cObject* second = objects.AddObject();
    eSurfaceSet source;
    // Slot 1 stays empty, so the round trip has to keep an empty handle in place, and the visit
    // below has to pass over it.
    ASSERT_TRUE(source.surfaces.Resize(3));
    source.surfaces[0] = second->GetHandle();
    source.surfaces[2] = first->GetHandle();
    const std::vector<uint8_t> bytes = kit::Written(source);
    cMemoryStream in(bytes);
    auto* set = objects.Make<eSurfaceSet>();
    ASSERT_TRUE(set->Read(in, objects.Pool()));
    EXPECT_TRUE(kit::SameBytes(bytes, kit::Written(*set)));
    EXPECT_EQ(set->GetSurface(2), first->GetHandle());

    // Gives both objects the flag that the visit is called with. The set reports itself first,
    // then its surfaces in slot order, which is second before first.
    first->flags |= 0x0800;
    second->flags |= 0x0800;
    std::vector<cBase*> reached;
    set->VisitReferences(0x0800, nullptr, &Record, &reached, nullptr);
    EXPECT_EQ(reached, (std::vector<cBase*>{set, second, first}));

    kit::TestSurface surface;
    // A surface has one reference to follow, the container of its property, and reports it after
    // itself.
    surface.property.container = first->GetHandle();
    reached.clear();
    surface.VisitReferences(0x0800, nullptr, &Record, &reached, nullptr);
    EXPECT_EQ(reached, (std::vector<cBase*>{&surface, first}));
    delete set;
}

}  // namespace
