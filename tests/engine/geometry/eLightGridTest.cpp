#include "engine/geometry/eLightGrid.h"
#include "engine/geometry/eGeometryLog.h"
#include "cCore/cMemoryStream.h"
#include "tests/kit/kit.h"

#include <gtest/gtest.h>

#include <array>

namespace {

cVector3 V(float x, float y, float z) { return cVector3{x, y, z, 0.0f}; }

struct Node { uint32_t kind, a; int32_t b; };
struct Sample { int16_t x, y, z; uint16_t colour; };

// Stored form: nodes as (kind, count or child, first or split), samples with split colour fields.
std::vector<uint8_t> GridBytes(const std::vector<Node>& nodes, const std::vector<Sample>& samples,
                               uint32_t version = 2) {
    kit::Bytes b;
    b.Open(version).U32(uint32_t(nodes.size()));
    for (const Node& n : nodes) b.U32(n.kind).U32(n.a).U32(uint32_t(n.b));
    b.U32(uint32_t(samples.size()));
    for (const Sample& s : samples) {
        b.U16(uint16_t(s.x)).U16(uint16_t(s.y)).U16(uint16_t(s.z));
        b.U16(s.colour & 31).U16((s.colour >> 5) & 63).U16(s.colour >> 11);
    }
    return b.Close().Get();
}

// The three-node, two-sample grid: the root splits x at 0; left leaf one
// white sample at x = -3, right leaf one black sample at x = +3.
const std::vector<Node> kNodes = {{0, 1, 0}, {3, 1, 0}, {3, 1, 1}};
const std::vector<Sample> kSamples = {{-21, 0, 0, 0xFFFF}, {21, 0, 0, 0x0000}};

class LightGrid : public testing::Test {
protected:
    void SetUp() override {
        SetGeometryLogSink([this](const std::string& line) { log.push_back(line); });
        room.SetIdentity();
        box.min = V(-50, -50, -50);
        box.max = V(50, 50, 50);
    }
    void TearDown() override { SetGeometryLogSink({}); }
    bool Load(eLightGrid& grid, const std::vector<uint8_t>& bytes) {
        cMemoryStream in(bytes);
        const bool ok = grid.Read(in, nullptr);
        EXPECT_EQ(in.GetPosition(), in.GetSize());
        return ok;
    }
    std::vector<std::string> log;
    cTransform room;
    cBox box;
};

TEST_F(LightGrid, StoredFormRoundTripsWordsFromFields) {
    const std::vector<uint8_t> bytes = GridBytes(kNodes, kSamples);
    eLightGrid grid;
    ASSERT_TRUE(Load(grid, bytes));
    ASSERT_EQ(grid.nodes.GetCount(), 3);
    EXPECT_EQ(grid.nodes[0], eLightGrid::InnerWord(0, 1, 0));
    EXPECT_EQ(grid.nodes[2], 3u | (1u << 2) | (1u << 8));
    EXPECT_EQ(grid.samples[0].colour, 0xFFFF);
    EXPECT_EQ(grid.samples[1].x, 21);
    cMemoryStream out;
    grid.Write(out);
    EXPECT_TRUE(kit::SameBytes(bytes, out.Bytes()));

    eLightGrid copy;
    copy.CopyFrom(&grid);
    EXPECT_EQ(copy.nodes[2], grid.nodes[2]);
    EXPECT_EQ(copy.samples.GetCount(), 2);
}

TEST_F(LightGrid, SamplesTheNearestColourInsideTheBox) {
    eLightGrid grid;
    ASSERT_TRUE(Load(grid, GridBytes(kNodes, kSamples)));
    uint8_t c[4] = {};
    ASSERT_TRUE(grid.Sample(room, box, V(-1, 0, 0), c));
    EXPECT_EQ((std::array<uint8_t, 4>{c[0], c[1], c[2], c[3]}), (std::array<uint8_t, 4>{248, 252, 248, 255}));
    ASSERT_TRUE(grid.Sample(room, box, V(0.5f, 0, 0), c));  // the right side's black
    EXPECT_EQ((std::array<uint8_t, 4>{c[0], c[1], c[2], c[3]}), (std::array<uint8_t, 4>{0, 0, 0, 255}));

    // The box bounds are inside; just beyond them nothing is sampled.
    box.max = V(2, 50, 50);
    EXPECT_TRUE(grid.Sample(room, box, V(2, 0, 0), c));
    EXPECT_FALSE(grid.Sample(room, box, V(2.0001f, 0, 0), c));
}

TEST_F(LightGrid, FindsSamplesWithinThirtyTwoUnitsOfTheRoomLocalPoint) {
    eLightGrid grid;
    ASSERT_TRUE(Load(grid, GridBytes({{3, 1, 0}}, {{0, 0, 0, 0xF800}})));
    room.translation = V(100, 0, 0);  // the sample sits at world x = 100
    box.min = V(0, -50, -50);
    box.max = V(200, 50, 50);
    uint8_t c[4] = {};
    ASSERT_TRUE(grid.Sample(room, box, V(131, 0, 0), c));
    EXPECT_EQ(c[0], 248);
    EXPECT_EQ(c[1], 0);
    EXPECT_FALSE(grid.Sample(room, box, V(133, 0, 0), c));
}

TEST_F(LightGrid, EmptyLeavesAndEmptyGridsGiveNothing) {
    eLightGrid grid;
    uint8_t c[4] = {};
    EXPECT_FALSE(grid.Sample(room, box, V(0, 0, 0), c));
    ASSERT_TRUE(Load(grid, GridBytes({{1, 1, 0}, {3, 0, 0}, {3, 1, 0}}, {{0, 70, 0, 0x001F}})));
    // y = 1 goes right, finds the sample; y = -1 searches the empty leaf first.
    ASSERT_TRUE(grid.Sample(room, box, V(0, -1, 0), c));
    EXPECT_EQ(c[2], 248);
    ASSERT_TRUE(Load(grid, GridBytes({{3, 0, 0}}, {{0, 0, 0, 0xFFFF}})));
    EXPECT_FALSE(grid.Sample(room, box, V(0, 0, 0), c));
}

// A split of -7 reads back sign-extended and splits at -1.0: from x = -0.5 the
// right side is searched first and, being nearer than the split, ends the
// search, though the left leaf (out of order) holds a closer sample.
TEST_F(LightGrid, SplitCoordinateIsSignExtended) {
    eLightGrid grid;
    ASSERT_TRUE(Load(grid, GridBytes({{0, 1, -7}, {3, 1, 0}, {3, 1, 1}}, {{-3, 0, 0, 0xFFFF}, {-1, 0, 0, 0}})));
    EXPECT_EQ(grid.nodes[0] >> 16, 0xFFF9u);
    cMemoryStream out;
    grid.Write(out);
    EXPECT_TRUE(kit::SameBytes(GridBytes({{0, 1, -7}, {3, 1, 0}, {3, 1, 1}}, {{-3, 0, 0, 0xFFFF}, {-1, 0, 0, 0}}),
                               out.Bytes()));
    uint8_t c[4] = {};
    ASSERT_TRUE(grid.Sample(room, box, V(-0.5f + 0.0f, 0, 0), c));
    EXPECT_EQ(c[0], 0);
}

struct Damaged {
    const char* name;
    std::vector<uint8_t> bytes;
};
const Damaged kDamaged[] = {
    {"VersionOne", GridBytes(kNodes, kSamples, 1)},
    {"ChildPointsBack", GridBytes({{0, 0, 0}, {3, 1, 0}, {3, 1, 1}}, kSamples)},
    {"ChildBeyondTheNodes", GridBytes({{0, 2, 0}, {3, 1, 0}, {3, 1, 1}}, kSamples)},
    {"LeafBeyondTheSamples", GridBytes({{0, 1, 0}, {3, 1, 0}, {3, 2, 1}}, kSamples)},
    {"LeafFieldTooWide", GridBytes({{3, 64, 0}}, kSamples)},
    {"NodeCountBeyondTheChunk", kit::Bytes().Open(2).U32(0x10000000).Close().Get()},
};
class LightGridDamaged : public LightGrid, public testing::WithParamInterface<Damaged> {};

TEST_P(LightGridDamaged, FailsWithOneLineAndKeepsNothing) {
    eLightGrid grid;
    EXPECT_FALSE(Load(grid, GetParam().bytes));
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(grid.nodes.GetCount(), 0);
    uint8_t c[4] = {};
    EXPECT_FALSE(grid.Sample(room, box, V(0, 0, 0), c));
}
INSTANTIATE_TEST_SUITE_P(eLightGrid, LightGridDamaged, testing::ValuesIn(kDamaged), kit::CaseName());

}  // namespace
