/*
 * Checks how the tree of a room set is searched, stored and read back, how a set's portal list is
 * rebuilt or stored, and how the world finds a room through the sets of a scene. Trees are put
 * together node by node or by the kit, then searched directly or sent through memory and read
 * again. The fixture supplies the rooms and portals whose handles the trees hold, and collects the
 * log lines that failed reads are expected to leave. The world's classes are registered in SetUp,
 * before a test makes or reads an object.
 */
#include "engine/world/eRoomSet.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemoryStream.h"
#include "engine/video/eScene.h"
#include "engine/world/eRoom.h"
#include "engine/world/eWorld.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitWorld.h"
#include "tests/kit/kitWorldData.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

class RoomSets : public testing::Test {
protected:
    void SetUp() override {
        RegisterWorldClasses();
    }

    // Writes the tree and reads it back into a tree living in the pool.
    bool ReadBack(const eRoomTree& source, eRoomTree** out) {
        cMemoryStream stream;
        cChunkWriter writer(stream);
        source.Write(writer);
        cMemoryStream in(stream.Bytes());
        cChunkReader reader(in);
        *out = &objects.Make<eRoomSet>()->tree;
        // The tree is handed out before the read, so a caller can look at it even after a failure.
        // True means that the read succeeded and used up all the bytes; a reader that stops short
        // counts as a failure.
        return (*out)->Read(reader) && in.GetPosition() == in.GetSize();
    }

    kit::WorldLogLines log;
    kit::WorldObjects objects;
};

// Only the first child's index is stored, in one word with the kInner flag; the second child is
// the node after it. SetInner(tree, 0, 1, box) makes nodes 1 and 2 the children of the root.
void SetInner(eRoomTree& tree, int32_t node, uint16_t firstChild, const cBox& box) {
    tree.nodes[node].count = uint16_t(eRoomTreeNode::kInner | firstChild);
    tree.nodes[node].box = box;
}

// A leaf names a run in tree.rooms: first 1 and count 2 mean rooms[1] and rooms[2]. A count of 0
// is a valid, empty leaf.
void SetLeaf(eRoomTree& tree, int32_t node, uint16_t first, uint16_t count, const cBox& box) {
    tree.nodes[node].firstRoom = first;
    tree.nodes[node].count = count;
    tree.nodes[node].box = box;
}

// Root (0 to 3) over two overlapping leaves of unit boxes: node 1 lists room
// a, node 2 room b.
struct SearchCase {
    const char* name;
    cVector3 point;
    // Name of the room that must answer, or null when none may.
    const char* expected;
    // Runs on the finished tree just before the search; null leaves the tree as built.
    std::function<void(eRoomTree&, eRoom& b)> change;
};

// Both leaves have the same box, so the answer shows the order: node 2 is asked before node 1, and
// b wins unless its leaf is empty or its handle no longer resolves. Boxes include their faces, as
// (1, 1, 1) shows. x = 3.5 is outside the root, while x = 2.5 is in the root but in neither leaf.
const SearchCase kSearches[] = {
    {"ChildCPlusOneFirst", {0.5f, 0.5f, 0.5f, 0}, "b", nullptr},
    {"OnANodesFaceDescends", {1, 1, 1, 0}, "b", nullptr},
    {"EmptyLeafGoesOn", {0.5f, 0.5f, 0.5f, 0}, "a",
     [](eRoomTree& t, eRoom&) { t.nodes[2].count = 0; }},
    {"StaleRoomPassedOver", {0.5f, 0.5f, 0.5f, 0}, "a", [](eRoomTree&, eRoom& b) { b.UnregisterHandle(); }},
    {"OutsideTheRoot", {3.5f, 0.5f, 0.5f, 0}, nullptr, nullptr},
    {"InTheRootOnly", {2.5f, 0.5f, 0.5f, 0}, nullptr, nullptr},
};

class Search : public RoomSets, public testing::WithParamInterface<SearchCase> {};

TEST_P(Search, FindsTheFirstRoomThatAnswers) {
    const SearchCase& c = GetParam();
    eRoom* a = objects.AddRoom(kit::Box(0, 0, 0, 1, 1, 1));
    eRoom* b = objects.AddRoom(kit::Box(0, 0, 0, 1, 1, 1));
    a->SetName("a");
    b->SetName("b");
    eRoomTree tree;
    ASSERT_TRUE(tree.nodes.Resize(3));
    ASSERT_TRUE(tree.rooms.Resize(2));
    tree.rooms[0] = a->GetHandle();
    tree.rooms[1] = b->GetHandle();
    SetInner(tree, 0, 1, kit::Box(0, 0, 0, 3, 3, 3));
    SetLeaf(tree, 1, 0, 1, kit::Box(0, 0, 0, 1, 1, 1));
    SetLeaf(tree, 2, 1, 1, kit::Box(0, 0, 0, 1, 1, 1));
    if (c.change) c.change(tree, *b);
    const cObject* found = tree.FindRoomAtPoint(c.point).Get();
    if (c.expected == nullptr) {
        EXPECT_EQ(found, nullptr);
    } else {
        ASSERT_NE(found, nullptr);
        EXPECT_STREQ(found->name.text, c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(eRoomTree, Search, testing::ValuesIn(kSearches), kit::CaseName());

TEST_F(RoomSets, SixtyDeepTreeReadsAndIsSearchedInFull) {
    // Inner node 2i has an empty leaf 2i + 1 and the next inner node 2i + 2:
    // 60 levels leave 60 pending leaves; node 120 holds the room.
    eRoom* room = objects.AddRoom(kit::Box(0, 0, 0, 1, 1, 1));
    eRoomTree source;
    ASSERT_TRUE(source.nodes.Resize(121));
    ASSERT_TRUE(source.rooms.Resize(1));
    source.rooms[0] = room->GetHandle();
    // The chain goes on through the second child, which is searched first, so each level leaves
    // its leaf waiting and the search needs space for all of them at once. With i = 59 the inner
    // node is 118, its leaf 119 and the last node 120, hence 121 nodes.
    for (uint16_t i = 0; i < 60; ++i) {
        SetInner(source, 2 * i, uint16_t(2 * i + 1), kit::Box(0, 0, 0, 1, 1, 1));
        SetLeaf(source, 2 * i + 1, 0, 0, kit::Box(0, 0, 0, 1, 1, 1));
    }
    SetLeaf(source, 120, 0, 1, kit::Box(0, 0, 0, 1, 1, 1));
    eRoomTree* tree = nullptr;
    ASSERT_TRUE(ReadBack(source, &tree));
    EXPECT_EQ(tree->FindRoomAtPoint({0.5f, 0.5f, 0.5f, 0}), room->GetHandle());
    EXPECT_TRUE(log.lines.empty());
}

struct CorruptTree {
    const char* name;
    // Runs on a tree that has just passed IsSearchable, so the failure that follows comes from
    // this change alone.
    std::function<void(eRoomTree&)> corrupt;
};

// Each starts from the root over leaves 1 and 2 and breaks one rule.
const CorruptTree kCorruptTrees[] = {
    {"SecondChildPastTheNodes", [](eRoomTree& t) { SetInner(t, 0, 2, kit::Box(0, 0, 0, 1, 1, 1)); }},
    {"NodeReachedTwice", [](eRoomTree& t) {
         // Two nodes are added so that every index stays in range and only the shape is wrong.
         ASSERT_TRUE(t.nodes.Resize(5));
         SetInner(t, 2, 3, kit::Box(0, 0, 0, 1, 1, 1));
         SetLeaf(t, 3, 0, 1, kit::Box(0, 0, 0, 1, 1, 1));
         SetInner(t, 4, 0, kit::Box(0, 0, 0, 1, 1, 1));  // back to the root
         SetInner(t, 1, 3, kit::Box(0, 0, 0, 1, 1, 1));  // 3 and 4 from both 1 and 2
     }},
    {"RootIsItsOwnChild", [](eRoomTree& t) { SetInner(t, 1, 0, kit::Box(0, 0, 0, 1, 1, 1)); }},
    {"LeafRunPastTheRooms", [](eRoomTree& t) { SetLeaf(t, 2, 1, 2, kit::Box(0, 0, 0, 1, 1, 1)); }},
};

class ReadCorruptTree : public RoomSets, public testing::WithParamInterface<CorruptTree> {};

TEST_P(ReadCorruptTree, FailsAndLeavesTheTreeEmpty) {
    eRoom* room = objects.AddRoom(kit::Box(0, 0, 0, 1, 1, 1));
    eRoomTree source;
    ASSERT_TRUE(source.nodes.Resize(3));
    ASSERT_TRUE(source.rooms.Resize(2));
    // One room listed twice is allowed: the tree still passes IsSearchable. It is nodes that may
    // not be reached twice.
    source.rooms[0] = source.rooms[1] = room->GetHandle();
    SetInner(source, 0, 1, kit::Box(0, 0, 0, 1, 1, 1));
    SetLeaf(source, 1, 0, 1, kit::Box(0, 0, 0, 1, 1, 1));
    SetLeaf(source, 2, 1, 1, kit::Box(0, 0, 0, 1, 1, 1));
    EXPECT_TRUE(source.IsSearchable());
    GetParam().corrupt(source);
    EXPECT_FALSE(source.IsSearchable());
    eRoomTree* tree = nullptr;
    // The reader has to find the damage again in the stored bytes. It then drops what it has
    // loaded, so no half-read tree can be searched, and the whole test logs a single line.
    EXPECT_FALSE(ReadBack(source, &tree));
    EXPECT_EQ(tree->nodes.GetCount(), 0);
    EXPECT_EQ(tree->rooms.GetCount(), 0);
    EXPECT_EQ(log.lines.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(eRoomTree, ReadCorruptTree, testing::ValuesIn(kCorruptTrees), kit::CaseName());

// Three rooms under one leaf: their portals p0 p1 | p1 p2 | p0.
class PortalRebuild : public RoomSets {
protected:
    void SetUp() override {
        // The base runs first, so that the classes are registered before objects are made.
        // source.portals stays empty; tests have it rebuilt from the rooms or fill it themselves.
        RoomSets::SetUp();
        for (cObject*& p : portals) p = objects.AddObject();
        eRoom* r0 = objects.AddRoom(kit::Box(0, 0, 0, 1, 1, 1), {portals[0], portals[1]});
        eRoom* r1 = objects.AddRoom(kit::Box(1, 0, 0, 2, 1, 1), {portals[1], portals[2]});
        eRoom* r2 = objects.AddRoom(kit::Box(2, 0, 0, 3, 1, 1), {portals[0]});
        kit::SetLeafTree(source.tree, kit::Box(0, 0, 0, 3, 1, 1), {r0, r1, r2});
        source.SetName("set");
    }
    cObject* portals[3] = {};
    eRoomSet source;
};

TEST_F(PortalRebuild, VersionOneListsSharedPortalsOnceInFirstSeenOrder) {
    cMemoryStream in(kit::OldRoomSetChunk(source));
    auto* set = objects.Make<eRoomSet>();
    ASSERT_TRUE(set->Read(in, objects.Pool()));
    EXPECT_EQ(in.GetPosition(), in.GetSize());
    // Taking the rooms in tree order gives p0 p1, p1 p2, p0; leaving out those already listed
    // gives p0 p1 p2.
    ASSERT_EQ(set->portals.GetCount(), 3);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(set->portals[i], portals[i]->GetHandle()) << i;

    // The newest version stores the list and reads back equal.
    const std::vector<uint8_t> bytes = kit::Written(*set);
    cMemoryStream again(bytes);
    auto* copy = objects.Make<eRoomSet>();
    ASSERT_TRUE(copy->Read(again, objects.Pool()));
    EXPECT_TRUE(kit::SameBytes(bytes, kit::Written(*copy)));
    EXPECT_TRUE(log.lines.empty());
    delete set;
    delete copy;
}

TEST_F(PortalRebuild, OtherVersionsAreSkipped) {
    std::vector<uint8_t> bytes = kit::Written(source);
    for (uint8_t version : {0, 3}) {
        // Byte 8 of the chunk is its version. A refused version still moves the stream to the end
        // of the chunk, so that whatever follows could be read, and logs one line.
        bytes[8] = version;
        cMemoryStream in(bytes);
        eRoomSet set;
        EXPECT_FALSE(set.Read(in, nullptr));
        EXPECT_EQ(in.GetPosition(), in.GetSize());
        EXPECT_EQ(set.tree.nodes.GetCount(), 0);
    }
    EXPECT_EQ(log.lines.size(), 2u);
}

TEST_F(RoomSets, VersionOneWithMoreThan1024PortalsFails) {
    std::vector<cObject*> many;
    // One more than the limit, all different objects in one room, so leaving out repeats cannot
    // bring the number down. The read then fails as a whole and keeps no partial list.
    for (int i = 0; i < eRoomSet::kMostRebuiltPortals + 1; ++i) many.push_back(objects.AddObject());
    eRoom* room = objects.AddRoom(kit::Box(0, 0, 0, 1, 1, 1), many);
    eRoomSet source;
    kit::SetLeafTree(source.tree, room->bounds, {room});
    cMemoryStream in(kit::OldRoomSetChunk(source));
    auto* set = objects.Make<eRoomSet>();
    EXPECT_FALSE(set->Read(in, objects.Pool()));
    EXPECT_EQ(in.GetPosition(), in.GetSize());
    EXPECT_EQ(set->portals.GetCount(), 0);
    EXPECT_EQ(log.lines.size(), 1u);
    delete set;
}

// Visitor for VisitReferences: context is the vector that collects the objects in the order they
// are reached.
void Record(cBase*, cBase* object, void* context) {
    static_cast<std::vector<cBase*>*>(context)->push_back(object);
}

TEST_F(PortalRebuild, VisitsRoomsThenPortalsAndCopiesWithoutTheRing) {
    ASSERT_TRUE(source.portals.Resize(2));
    source.portals[0] = portals[2]->GetHandle();
    // One changed bit gives a handle that resolves to nothing, so the visit has to pass over this
    // entry.
    source.portals[1] = cObjectHandle{portals[0]->GetHandle().value ^ 0x00020000u};  // stale
    eRoom* rooms[3];
    for (int32_t i = 0; i < 3; ++i) {
        rooms[i] = eRoom::Cast(source.tree.rooms[i].Get());
        // eRoom has a flags member that hides cObject's; without the cast the bit would land in
        // the wrong one and the visit would leave the room out.
        static_cast<cObject*>(rooms[i])->flags |= 0x0800;  // the object's flags, not the room's
    }
    portals[2]->flags |= 0x0800;
    std::vector<cBase*> reached;
    source.VisitReferences(0x0800, nullptr, &Record, &reached, nullptr);
    EXPECT_EQ(reached, (std::vector<cBase*>{&source, rooms[0], rooms[1], rooms[2], portals[2]}));

    eRoomSet environment;
    ASSERT_TRUE(environment.RegisterHandle());
    source.environment = environment.GetHandle();
    // A ring of one set. A copy that took these links would point into a ring that does not hold
    // it. They are undone at the end, before source is destroyed.
    source.next = source.previous = &source;
    eRoomSet copy;
    copy.CopyFrom(&source);
    EXPECT_EQ(copy.next, nullptr);
    EXPECT_EQ(copy.environment, source.environment);
    EXPECT_TRUE(kit::SameBytes(kit::Written(source), kit::Written(copy)));
    source.next = source.previous = nullptr;
}

TEST_F(RoomSets, WorldAsksTheHintThenEveryRoomSetOfTheScene) {
    eRoom* inner = objects.AddRoom(kit::Box(0, 0, 0, 1, 1, 1));
    eRoom* hint = objects.AddRoom(kit::Box(0, 0, 0, 2, 2, 2), {}, {inner});
    eRoom* far = objects.AddRoom(kit::Box(10, 0, 0, 11, 1, 1));
    eRoom* farther = objects.AddRoom(kit::Box(20, 0, 0, 21, 1, 1));
    eRoomSet first, second;
    ASSERT_TRUE(first.RegisterHandle());
    kit::SetLeafTree(first.tree, far->bounds, {far});
    kit::SetLeafTree(second.tree, farther->bounds, {farther});
    // The two sets form a ring through next. The lookup must go on from the first to the second
    // and stop once it is back at the start, or the point at x = 30 would keep it going for ever.
    first.next = &second;
    second.next = &first;
    eScene scene;
    scene.roomSets = &first;
    eWorld& world = GetWorld();
    // The hint is asked first and answers with its child, since 0.5 lies in both boxes. 20.5 is
    // outside the hint and is found only in the second set.
    EXPECT_EQ(world.FindRoomAtPoint(&scene, hint, {0.5f, 0.5f, 0.5f, 0}), inner);
    EXPECT_EQ(world.FindRoomAtPoint(&scene, hint, {20.5f, 0.5f, 0.5f, 0}), farther);
    EXPECT_EQ(world.FindRoomAtPoint(&scene, nullptr, {10.5f, 0.5f, 0.5f, 0}), far);
    EXPECT_EQ(world.FindRoomAtPoint(&scene, nullptr, {30, 0, 0, 0}), nullptr);
    EXPECT_EQ(world.RoomFindRoomAtPoint(hint, {1.5f, 1.5f, 1.5f, 0}), hint->GetHandle().value);
    EXPECT_EQ(world.ResolveRoom(far->GetHandle().value), far);
    // ResolveRoom takes a raw handle value and gives null for a stale handle as well as for a live
    // object of another class.
    EXPECT_EQ(world.ResolveRoom(far->GetHandle().value ^ 0x00020000u), nullptr);
    EXPECT_EQ(world.ResolveRoom(first.GetHandle().value), nullptr);  // not a room
    first.next = second.next = nullptr;
}

}  // namespace
