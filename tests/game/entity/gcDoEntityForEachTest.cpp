/*
 * Runs the loop statement over five active entities and checks which ones its body sees, in what
 * order, and what the loop leaves in the event params. Spies in the body log the current
 * iterator's name to seen, so one list of names shows both the choice and the order. After a loop
 * the iterator must again be the outer one, a break must be used up, and a return must stay set
 * for the event around it. Further tests cover player records, the drag rectangle, the text, the
 * chunk, and the iteration scope without a script frame.
 */
#include "game/entity/gcDoEntityForEach.h"

#include "cCore/cMemoryStream.h"
#include "engine/audio_input/eInputState.h"
#include "game/flow/gcPlayer.h"
#include "game/flow/gcViewport.h"
#include "game/script/gcDoReturn.h"
#include "game/script/gcIterationScope.h"
#include "tests/game/entity/EntityStatementKit.h"
#include "tests/kit/kitScript.h"

#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

class EntityForEach : public EntityStatementTest {
protected:
    void SetUp() override {
        EntityStatementTest::SetUp();
        // The order of activation is the order the tests expect in the walks over active entities.
        // Colours alternate so that a filter leaves gaps: red entities match category 1, blue ones
        // match 1 and 2.
        a = Active(red, "a");
        b = Active(blue, "b");
        c = Active(red, "c");
        d = Active(blue, "d");
        e = Active(red, "e");
    }
    void TearDown() override {
        // Player and mouse records are reached through global accessors and outlast the fixture,
        // so they are emptied before the base class takes the entities down.
        for (int32_t i = 0; i < kPlayerCount; ++i) GetPlayer(i).entity = {};
        GetInputRecords().mouse.dragShown = 0;
        EntityStatementTest::TearDown();
    }
    void Categories(std::initializer_list<uint32_t> slots) {
        ASSERT_TRUE(loop.filter.categories.Resize(int32_t(slots.size())));
        int32_t i = 0;
        for (uint32_t slot : slots) loop.filter.categories[i++] = Category(slot);
    }

    gcEntity *a, *b, *c, *d, *e;
    gcDoEntityForEach loop;
};

TEST_F(EntityForEach, TheFiltersChooseTheVisitedEntities) {
    gcEntity* orphan = Active(red, "orphan");
    // With no template it has no categories to match, so it turns up just where nothing is
    // filtered or where the wanted template resolves to nothing as well.
    orphan->entityTemplate = cObjectHandle{};  // its template is gone
    // Filter 0 takes entities with any listed category, 1 those with all of them, 2 those of one
    // template, and 3 or an unknown value such as -7 takes everything active. An empty category
    // list matches nothing, even under filter 1.
    struct Case {
        int32_t filter;
        std::vector<uint32_t> categories;
        gcEntityTemplate* wanted;  // Filter 2; null: resolves to nothing
        Names visited;
    } cases[] = {
        {0, {}, nullptr, {}},
        {1, {}, nullptr, {}},
        {0, {2}, nullptr, {"b", "d"}},
        {0, {1, 2}, nullptr, {"a", "b", "c", "d", "e"}},
        {1, {1, 2}, nullptr, {"b", "d"}},
        {2, {}, red, {"a", "c", "e"}},
        {2, {}, nullptr, {"orphan"}},
        {3, {2}, nullptr, {"a", "b", "c", "d", "e", "orphan"}},
        {-7, {}, nullptr, {"a", "b", "c", "d", "e", "orphan"}},
    };
    Spy(loop.body);
    for (const Case& test : cases) {
        loop.filter.kind = test.filter;
        ASSERT_TRUE(loop.filter.categories.Resize(int32_t(test.categories.size())));
        for (size_t i = 0; i < test.categories.size(); ++i) loop.filter.categories[int32_t(i)] = Category(test.categories[i]);
        loop.entityTemplate.selector.object = test.wanted != nullptr ? test.wanted->GetHandle() : cObjectHandle{};
        seen.clear();
        loop.Evaluate();
        EXPECT_EQ(seen, test.visited) << "filter " << test.filter;
        // Holds for the rows that visit nobody too.
        EXPECT_EQ(params.iterator, &outer);
    }
}

TEST_F(EntityForEach, ABreakOnTheThirdEndsTheLoopWithItsValueAndAReturnEndsTheEventToo) {
    Spy(loop.body, 3.0f, [&](gcEventParams& p) {
        // The Spy logs the name before calling this, so the size is 3 during the third visit.
        if (seen.size() == 3) p.flags |= gcEventParams::kBreakFlag;
    });
    params.flags = 0x40;  // other bits are carried
    EXPECT_EQ(loop.Evaluate(), 3.0f);
    EXPECT_EQ(seen, (Names{"a", "b", "c"}));
    // The loop removes the break bit it acted on and leaves the unrelated 0x40 alone.
    EXPECT_EQ(params.flags, 0x40u);
    EXPECT_EQ(params.iterator, &outer);

    seen.clear();
    loop.body.Clear();
    Spy(loop.body, 9.0f, [](gcEventParams& p) { p.flags |= gcEventParams::kReturnFlag; });
    Spy(loop.body, 1.0f);  // never runs: the return ends the list
    params.flags = 0;
    EXPECT_EQ(loop.Evaluate(), 9.0f);
    EXPECT_EQ(seen, (Names{"a"}));
    // Unlike a break, the return flag stays set, so the event around the loop ends too.
    EXPECT_EQ(params.flags, gcEventParams::kReturnFlag);
    EXPECT_EQ(params.iterator, &outer);
}

TEST_F(EntityForEach, ANestedLoopBreaksAloneAndGivesBackTheOuterIterator) {
    gcDoEntityForEach inner;
    inner.filter.kind = 2;
    inner.entityTemplate.selector.object = blue->GetHandle();
    Spy(inner.body, 0.0f, [](gcEventParams& p) { p.flags |= gcEventParams::kBreakFlag; });
    loop.filter.kind = 2;
    loop.entityTemplate.selector.object = red->GetHandle();
    // In this Spy the outer name is logged first and then the inner loop runs. One outer round
    // therefore logs a, then b from the inner loop, then a again from the second Spy.
    Spy(loop.body, 0.0f, [&](gcEventParams&) { inner.Evaluate(); });
    Spy(loop.body);  // sees the outer entity again after the inner loop
    loop.Evaluate();
    EXPECT_EQ(seen, (Names{"a", "b", "a", "c", "b", "c", "e", "b", "e"}));
    EXPECT_EQ(params.iterator, &outer);
}

TEST_F(EntityForEach, EntitiesActivatedByTheBodyAreVisitedLaterAndDestroyedOnesStillAre) {
    loop.filter.kind = 3;
    gcEntity* late = world.Place(red, "late");
    Spy(loop.body, 0.0f, [&](gcEventParams& p) {
        // Acts once, on the first visit, while the other entities are still ahead in the walk. The
        // late one joins at the end; the destroyed and the deactivated one keep their places.
        if (p.iterator == a) {
            late->SetActive(true);
            d->Destroy(0);
            c->SetActive(false);
        }
    });
    loop.Evaluate();
    EXPECT_EQ(seen, (Names{"a", "b", "c", "d", "e", "late"}));
}

TEST_F(EntityForEach, ThePlayersWalkSkipsEmptyAndInactiveRecordsAndIgnoresOnScreen) {
    kit::FakeScriptObject impostor;
    impostor.SetName("impostor");
    // Records are walked by index, so d in record 1 comes before b in record 3, against the order
    // of activation.
    GetPlayer(1).entity = d->GetHandle();
    GetPlayer(3).entity = b->GetHandle();
    GetPlayer(5).entity = c->GetHandle();
    c->SetActive(false);
    GetPlayer(6).entity = kinds->GetHandle();  // not an entity
    loop.filter.kind = gcDoEntityForEach::kPlayers;
    loop.onScreen = 1;  // no drag shown: the players are still walked
    Spy(loop.body);
    loop.Evaluate();
    EXPECT_EQ(seen, (Names{"d", "b"}));
}

TEST_F(EntityForEach, TheSelectionWalkVisitsWhatProjectsIntoTheHalfOpenRectangle) {
    ASSERT_TRUE(InitViewports());
    eCamera& camera = GetViewportCameraState(0)->camera;
    camera.SetPerspective(1.2f, 0.1f, 1000.0f);
    cTransform eye = TransformIdentity();
    camera.SetViewTransform(eye, true);
    // Looking along +y with z up; one entity behind the camera.
    gcEntity* all[] = {a, b, c, d, e};
    // Tiny offsets around the view axis: a in the centre, b to one side, c opposite, d beyond b,
    // and e behind the camera.
    const float spots[][3] = {{0, 10, 0}, {0.01f, 10, 0.005f}, {-0.01f, 10, -0.005f}, {0.02f, 10, 0.01f}, {0, -10, 0}};
    cVector3 screen[5];
    bool shown[5];
    for (int i = 0; i < 5; ++i) {
        cTransform t = TransformIdentity();
        t.translation = cVector3{spots[i][0], spots[i][1], spots[i][2], 0.0f};
        all[i]->SetTransform(t, true);
        // The rectangle's corners are later taken from these very values, which puts b and c
        // exactly on its edges.
        shown[i] = camera.WorldToScreen(all[i]->GetTransform().translation, &screen[i]);
    }
    ASSERT_TRUE(shown[0] && shown[1] && shown[2] && shown[3]);
    ASSERT_FALSE(shown[4]);
    // Pins the order c, a, b, d across the screen. Without it the expected names below would prove
    // nothing about the edges.
    ASSERT_LT(screen[2].x, screen[0].x);
    ASSERT_LT(screen[0].x, screen[1].x);
    ASSERT_LT(screen[1].x, screen[3].x);
    ASSERT_LT(screen[2].y, screen[0].y);
    ASSERT_LT(screen[0].y, screen[1].y);
    // Dragged from b's corner back to c's: c lies on the left and top edges
    // (inside), b on the right and bottom edges (outside).
    eMouseState& mouse = GetInputRecords().mouse;
    // The start is the larger corner and the end the smaller, so the walk has to sort them before
    // comparing.
    mouse.dragStartX = screen[1].x;
    mouse.dragStartY = screen[1].y;
    mouse.dragEndX = screen[2].x;
    mouse.dragEndY = screen[2].y;
    loop.onScreen = 1;
    Spy(loop.body, 2.0f);
    EXPECT_EQ(loop.Evaluate(), 0.0f) << "no drag shown";
    EXPECT_TRUE(seen.empty());
    mouse.dragShown = 1;
    EXPECT_EQ(loop.Evaluate(), 2.0f);
    // e projects to the centre from behind the camera: never inside.
    EXPECT_EQ(seen, (Names{"a", "c"}));
    ResetViewports();
}

// The stand-in enumeration has no entries: each renders "???".
TEST_F(EntityForEach, Texts) {
    loop.filter.kind = 0;
    Categories({1, 2});
    EXPECT_EQ(kit::Text(loop), "ForEachActiveEntity( categories = { Kinds.??" "? or Kinds.??" "? } )");
    loop.filter.kind = 1;
    EXPECT_EQ(kit::Text(loop), "ForEachActiveEntity( categories = { Kinds.??" "? and Kinds.??" "? } )");
    loop.filter.kind = 3;
    loop.onScreen = 1;
    // The literals are split because two question marks followed by a parenthesis or angle bracket
    // form a trigraph, which may be replaced before adjacent strings are joined.
    EXPECT_EQ(kit::Text(loop), "ForEachActiveEntity???" "( <???" "> )");
}

TEST_F(EntityForEach, TheChunkRoundTripsAndOtherVersionsOrAbsurdCountsFail) {
    loop.filter.kind = 1;
    loop.onScreen = 1;
    // Explicit handles come back only through loaded groups: none here.
    ASSERT_TRUE(loop.filter.categories.Resize(2));
    loop.filter.categories[0] = cEntryRef{cObjectHandle{}, 0x10001u};
    loop.filter.categories[1] = cEntryRef{cObjectHandle{}, 0x10002u};
    EXPECT_TRUE(kit::RoundTrip(loop));
    EXPECT_TRUE(kit::ReadsAndCopiesEqual(loop));

    std::vector<uint8_t> bytes = kit::Written(loop);
    // The count (last but 16 bytes of two entries) made huge.
    const size_t count = bytes.size() - 4 - 16 - 4;
    ASSERT_EQ(bytes[count], 2u);
    // Sets the highest byte, turning 2 into 0x40000002, over a billion entries. The read must fail
    // and leave the list empty.
    bytes[count + 3] = 0x40;
    {
        cMemoryStream stream(bytes);
        gcDoEntityForEach read;
        EXPECT_FALSE(read.Read(stream, nullptr));
        EXPECT_EQ(read.filter.categories.GetCount(), 0);
    }
    bytes = kit::Written(loop);
    // The low byte of the version word at offset 8. The chunk is refused but still consumed to its
    // end.
    bytes[8] = 3;  // version 3
    cMemoryStream stream(bytes);
    gcDoEntityForEach read;
    EXPECT_FALSE(read.Read(stream, nullptr));
    EXPECT_EQ(stream.GetPosition(), bytes.size());
}

// The protocol itself, without a statement around it.
TEST(IterationScope, WithoutAFrameNothingRuns) {
    // No fixture has pushed a frame here, so the scope stays closed, refuses to run the body and
    // keeps its result at 0.
    gcStatementList body{nullptr};
    gcIterationScope scope;
    EXPECT_FALSE(scope.IsOpen());
    EXPECT_FALSE(scope.Run(nullptr, body));
    EXPECT_EQ(scope.GetResult(), 0.0f);
}

}  // namespace
