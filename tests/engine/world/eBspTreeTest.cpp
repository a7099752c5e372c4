/*
 * Checks the BSP tree: point queries, chunk and payload round trips, and the refusal of stored
 * trees that cannot be walked. A node names a plane, a back child and a front child, one byte
 * each. A query goes to the front child when the point is on or ahead of the plane and to the back
 * child otherwise, until it meets an end code. Refused reads are tried on a filled tree, which
 * tells a tree that was kept from one that was emptied.
 */
#include "engine/world/eBspTree.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemoryStream.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitWorldData.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

void SetNode(eBspTree& tree, int32_t index, uint8_t plane, uint8_t back, uint8_t front) {
    tree.nodes[index].bytes[eBspTree::kPlane] = plane;
    tree.nodes[index].bytes[eBspTree::kBack] = back;
    tree.nodes[index].bytes[eBspTree::kFront] = front;
}

// One plane with normal (0, 0, 1) at distance 2: front 254, back 255.
void RootOnly(eBspTree& tree) {
    ASSERT_TRUE(tree.nodes.Resize(1));
    ASSERT_TRUE(tree.planes.Resize(1));
    tree.planes[0] = {0, 0, 1, 2};
    SetNode(tree, 0, 0, eBspTree::kOutside, eBspTree::kInside);
}

// 256 nodes: the root's back child 254 and front child 255 are node indices;
// nodes 254 and 255 test x >= 0.
void EndCodesAsIndices(eBspTree& tree) {
    // 256 is the smallest count at which 255 is a valid index. A byte is an end code on one side
    // only, 255 as a back child and 254 as a front child; on the other side the same byte is a
    // node number.
    ASSERT_TRUE(tree.nodes.Resize(256));
    ASSERT_TRUE(tree.planes.Resize(2));
    tree.planes[0] = {0, 0, 1, 0};
    tree.planes[1] = {1, 0, 0, 0};
    for (int32_t i = 0; i < 256; ++i) SetNode(tree, i, 1, eBspTree::kOutside, eBspTree::kInside);
    // (1, 0, -1) lies behind the root's plane and goes to node 254, where x = 1 leads to the
    // inside code. (-1, 0, 1) goes to node 255, where x = -1 leads to the outside code.
    SetNode(tree, 0, 0, 254, 255);
}

// The planes face outwards, so a point strictly inside the box is behind all of them and is not
// held, while a point on a face is in front of its plane and is held.
void FluidBox(eBspTree& tree) {
    kit::SetOutwardBoxTree(tree, kit::Box(-1, -1, -1, 1, 1, 1));
}

struct ContainCase {
    const char* name;
    std::function<void(eBspTree&)> build;
    cVector3 point;
    bool inside;
};

const ContainCase kContains[] = {
    {"OnThePlaneGoesFront", RootOnly, {5, 5, 2, 0}, true},
    {"AboveThePlane", RootOnly, {0, 0, 2.5f, 0}, true},
    {"JustBelowThePlane", RootOnly, {0, 0, 1.9999f, 0}, false},
    {"FourthLaneIgnored", RootOnly, {0, 0, 1.0f, 100.0f}, false},
    {"ChainStrictlyInside", FluidBox, {0.5f, -0.5f, 0.9f, 0}, false},
    {"ChainOnAFace", FluidBox, {0.5f, -0.5f, 1.0f, 0}, true},
    {"ChainOutside", FluidBox, {3, 0, 0, 0}, true},
    {"BackChild254IsANode", EndCodesAsIndices, {1, 0, -1, 0}, true},
    {"FrontChild255IsANode", EndCodesAsIndices, {-1, 0, 1, 0}, false},
    {"EmptyTreeHoldsNothing", [](eBspTree&) {}, {0, 0, 0, 0}, false},
};

class Contains : public testing::TestWithParam<ContainCase> {};

TEST_P(Contains, WalksToTheEndCode) {
    eBspTree tree;
    GetParam().build(tree);
    EXPECT_EQ(tree.ContainsPoint(GetParam().point), GetParam().inside);
}

INSTANTIATE_TEST_SUITE_P(eBspTree, Contains, testing::ValuesIn(kContains), kit::CaseName());

class BspTree : public testing::Test {
protected:
    kit::WorldLogLines log;
};

TEST_F(BspTree, ChunksAndBarePayloadsReadBackEqual) {
    eBspTree source;
    FluidBox(source);
    source.reservedWord = 7;
    eBspTree empty;
    for (const eBspTree* tree : {&source, &empty}) {
        const std::vector<uint8_t> bytes = kit::Written(*tree);
        cMemoryStream in(bytes);
        eBspTree copy;
        ASSERT_TRUE(copy.Read(in, nullptr));
        EXPECT_EQ(in.GetPosition(), in.GetSize());
        EXPECT_EQ(copy.nodes.GetCount(), tree->nodes.GetCount());
        EXPECT_TRUE(kit::SameBytes(bytes, kit::Written(copy)));

        cMemoryStream payload;
        cChunkWriter writer(payload);
        tree->WritePayload(writer);
        cMemoryStream payloadIn(payload.Bytes());
        cChunkReader reader(payloadIn);
        eBspTree fromPayload;
        ASSERT_TRUE(fromPayload.ReadPayload(reader));
        EXPECT_EQ(payloadIn.GetPosition(), payloadIn.GetSize());
        EXPECT_TRUE(kit::SameBytes(bytes, kit::Written(fromPayload)));
    }
    EXPECT_TRUE(log.lines.empty());
    eBspTree copy;
    copy.CopyFrom(&source);
    EXPECT_EQ(copy.reservedWord, 7u);
    EXPECT_TRUE(kit::SameBytes(kit::Written(source), kit::Written(copy)));
}

TEST_F(BspTree, OtherVersionsAreSkippedAndKeepTheTree) {
    std::vector<uint8_t> bytes = kit::Written(eBspTree{});
    bytes[8] = 2;  // the chunk's version word
    // One byte after the chunk shows that the failed read stops at the chunk's end and leaves
    // later data unread.
    bytes.push_back(0xAB);
    cMemoryStream in(bytes);
    eBspTree tree;
    RootOnly(tree);
    EXPECT_FALSE(tree.Read(in, nullptr));
    EXPECT_EQ(in.GetPosition(), bytes.size() - 1);  // right after the chunk
    EXPECT_EQ(tree.nodes.GetCount(), 1);
    EXPECT_EQ(log.lines.size(), 1u);

    // The trailing chunk is required, and of version 0 or 1.
    for (uint32_t trailing : {0u, 1u, 2u}) {
        std::vector<uint8_t> withTrailing = kit::Written(eBspTree{});
        // Offset 28 holds for an empty tree; nodes or planes stored ahead of the nested chunk
        // would move it.
        withTrailing[28] = uint8_t(trailing);  // the nested chunk's version word
        cMemoryStream trailingIn(withTrailing);
        eBspTree read;
        EXPECT_EQ(read.Read(trailingIn, nullptr), trailing <= 1) << trailing;
        EXPECT_EQ(trailingIn.GetPosition(), trailingIn.GetSize()) << trailing;
    }
}

struct DamagedCase {
    const char* name;
    std::function<void(eBspTree&)> damage;
};

void TwoNodes(eBspTree& tree) {
    RootOnly(tree);
    ASSERT_TRUE(tree.nodes.Resize(2));
    SetNode(tree, 1, 0, eBspTree::kOutside, eBspTree::kInside);
}

// A plane or child index has to be below its array's count, and following children has to lead to
// an end code. Since 254 is an end code only as a front child, as a back child in a one-node tree
// it is an index out of range.
const DamagedCase kDamaged[] = {
    {"PlaneIndexPastThePlanes", [](eBspTree& t) { RootOnly(t); SetNode(t, 0, 1, eBspTree::kOutside, eBspTree::kInside); }},
    {"BackChildPastTheNodes", [](eBspTree& t) { RootOnly(t); SetNode(t, 0, 0, 1, eBspTree::kInside); }},
    {"FrontChildPastTheNodes", [](eBspTree& t) { RootOnly(t); SetNode(t, 0, 0, eBspTree::kOutside, 3); }},
    {"InsideCodeAsBackChild", [](eBspTree& t) { RootOnly(t); SetNode(t, 0, 0, eBspTree::kInside, eBspTree::kInside); }},
    {"RootIsItsOwnChild", [](eBspTree& t) { RootOnly(t); SetNode(t, 0, 0, eBspTree::kOutside, 0); }},
    {"TwoNodeCycle", [](eBspTree& t) { TwoNodes(t); SetNode(t, 0, 0, 1, eBspTree::kInside); SetNode(t, 1, 0, 0, eBspTree::kInside); }},
    {"CycleAwayFromTheRoot", [](eBspTree& t) {
         // The root ends at once on both sides while nodes 1 and 2 lead to each other, so the
         // check has to cover nodes that no walk from the root reaches.
         TwoNodes(t);
         ASSERT_TRUE(t.nodes.Resize(3));
         SetNode(t, 1, 0, eBspTree::kOutside, 2);
         SetNode(t, 2, 0, 1, eBspTree::kInside);
     }},
};

class ReadDamaged : public BspTree, public testing::WithParamInterface<DamagedCase> {};

TEST_P(ReadDamaged, FailsAndLeavesTheTreeEmpty) {
    eBspTree damaged;
    GetParam().damage(damaged);
    EXPECT_FALSE(damaged.IsWalkable());
    const std::vector<uint8_t> bytes = kit::Written(damaged);
    cMemoryStream in(bytes);
    eBspTree tree;
    // Filled first, so the counts of 0 afterwards show that a damaged tree empties the target,
    // whereas an unknown version leaves it as it was.
    RootOnly(tree);
    EXPECT_FALSE(tree.Read(in, nullptr));
    EXPECT_EQ(in.GetPosition(), in.GetSize());
    EXPECT_EQ(tree.nodes.GetCount(), 0);
    EXPECT_EQ(tree.planes.GetCount(), 0);
    EXPECT_EQ(log.lines.size(), 1u);

    cMemoryStream payload;
    cChunkWriter writer(payload);
    damaged.WritePayload(writer);
    cMemoryStream payloadIn(payload.Bytes());
    cChunkReader reader(payloadIn);
    RootOnly(tree);
    EXPECT_FALSE(tree.ReadPayload(reader));
    EXPECT_EQ(tree.nodes.GetCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(eBspTree, ReadDamaged, testing::ValuesIn(kDamaged), kit::CaseName());

TEST(eBspTree, AWalkAroundACycleBuiltInCodeEndsOutside) {
    eBspTree tree;
    TwoNodes(tree);
    // Both children of each node are the other node, so neither point, behind or ahead of the
    // plane z = 2, meets an end code. The walk has to stop by itself, and the answer is then
    // outside.
    SetNode(tree, 0, 0, 1, 1);
    SetNode(tree, 1, 0, 0, 0);
    EXPECT_FALSE(tree.ContainsPoint({0, 0, 0, 0}));
    EXPECT_FALSE(tree.ContainsPoint({0, 0, 5, 0}));
}

}  // namespace
