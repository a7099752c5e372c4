/*
 * Exercises the statements that attach and detach an entity and the two that search the entities
 * attached to another. The fixture hangs four children on one parent; the helpers put numbers into
 * operands and objects into references, and spies in a loop's body record the names visited in
 * seen. The two searches share a base class, so one table drives both: the loop hands each match
 * to its body through params.iterator, while the find writes one match into a slot of
 * params.tempObject. Detaching is checked through the child's parent and velocity, attaching
 * through parent and bone.
 */
#include "game/entity/gcDoEntityAttach.h"
#include "game/entity/gcDoEntityFindAttached.h"

#include "cCore/cMemoryStream.h"
#include "game/script/gcScriptGlobals.h"
#include "game/script/gcValNumber.h"
#include "tests/game/entity/EntityStatementKit.h"
#include "tests/kit/kitModels.h"
#include "tests/kit/kitScript.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// The old node has to be fetched first, as the operand holds only the new one after SetChild. For
// an operand that was empty it is null, which delete accepts.
void Set(gcOperand& operand, float value) {
    auto* number = new gcValNumber;
    number->value = value;
    gcExpression* old = operand.Get();  // given back by SetChild
    operand.SetChild(number);
    delete old;
}

// A null object gives an explicit reference with an empty handle, so the statement finds no entity
// instead of falling back to the initiator.
void Select(gcDesiredEntity& reference, const cObject* object) {
    reference.objectSelector.kind = gcObjectSelector::kExplicit;
    reference.objectSelector.object = object != nullptr ? object->GetHandle() : cObjectHandle{};
}

// A parent p with four children attached in the order c1 to c4: c2
// inactive, c3 destroyed.
class EntityAttachment : public EntityStatementTest {
protected:
    void SetUp() override {
        EntityStatementTest::SetUp();
        p = Active(red, "p");
        for (const char* name : {"c1", "c2", "c3", "c4"}) {
            gcEntity* child = Active(red, name);
            child->AttachTo(p, -1, true);
            children.push_back(child);
        }
        // Both changes come after the attaching, so c2 and c3 stay linked in the ring and it is
        // the search that has to pass over them. The destroyed c3 turns up under no active filter.
        children[1]->SetActive(false);
        children[2]->entityFlags |= entityflags::Destroyed;
    }

    gcEntity* p = nullptr;
    std::vector<gcEntity*> children;
};

TEST_F(EntityAttachment, TheSearchesWalkTheRingInTheirOrderThroughTheActiveFilter) {
    // Active filter 0 takes active entities, 1 inactive ones, 2 both. Mode 0 starts at the
    // parent's first child and mode 1 at the given entity itself; direction 1 steps backwards but
    // keeps that start. So {0, 1, 2} begins at c1, steps back to c4, drops the destroyed c3 and
    // ends with c2. Mode 2 matches nothing.
    struct Case {
        int32_t mode, direction, activeFilter;
        Names visited;
        const char* found;  // FindAttached's slot; null: nothing
    } cases[] = {
        {0, 0, 0, {"c1", "c4"}, "c1"},
        {0, 0, 1, {"c2"}, "c2"},
        {0, 0, 2, {"c1", "c2", "c4"}, "c1"},
        {0, 1, 0, {"c1", "c4"}, "c1"},
        {0, 1, 1, {"c2"}, "c2"},
        {0, 1, 2, {"c1", "c4", "c2"}, "c1"},
        // From c2 on; FindAttached skips the start entity.
        {1, 0, 0, {"c4", "c1"}, "c4"},
        {1, 0, 1, {"c2"}, nullptr},
        {1, 0, 2, {"c2", "c4", "c1"}, "c4"},
        {1, 1, 0, {"c1", "c4"}, "c1"},
        {1, 1, 1, {"c2"}, nullptr},
        {1, 1, 2, {"c2", "c1", "c4"}, "c1"},
        {2, 0, 2, {}, nullptr},
    };
    gcDoEntityForEachAttached each;
    gcDoEntityFindAttached find;
    // The loop answers with what its body answered, not with a sum: 4 for one visit as for three,
    // and 0 when nothing was visited.
    Spy(each.body, 4.0f);
    for (const Case& c : cases) {
        for (gcDoEntityFindAttachedBase* search : {static_cast<gcDoEntityFindAttachedBase*>(&each),
                                                   static_cast<gcDoEntityFindAttachedBase*>(&find)}) {
            search->mode = c.mode;
            search->direction = c.direction;
            search->activeFilter = c.activeFilter;
            Select(search->entity, c.mode == 0 ? p : children[1]);
        }
        seen.clear();
        EXPECT_EQ(each.Evaluate(), c.visited.empty() ? 0.0f : 4.0f);
        EXPECT_EQ(seen, c.visited) << c.mode << c.direction << c.activeFilter;
        EXPECT_EQ(params.iterator, &outer);
        // The slot is filled beforehand so that a search without a match must be seen to clear it;
        // a slot left alone would show as "kept". The find answers 0 when it has a match and 1
        // when it has none.
        params.tempObject[0] = &outer;
        EXPECT_EQ(find.Evaluate(), c.found != nullptr ? 0.0f : 1.0f);
        EXPECT_EQ(c.found != nullptr ? kit::NameOf(params.tempObject[0]) : "null",
                  c.found != nullptr ? c.found : (params.tempObject[0] == nullptr ? "null" : "kept"))
            << c.mode << c.direction << c.activeFilter;
    }
}

TEST_F(EntityAttachment, ALoneStartEntityIsItsOwnRingAndBodiesDoNotDisturbTheWalk) {
    gcEntity* lone = Active(blue, "lone");
    gcDoEntityForEachAttached each;
    gcDoEntityFindAttached find;
    each.mode = find.mode = gcDoEntityFindAttachedBase::kSiblings;
    Select(each.entity, lone);
    Select(find.entity, lone);
    Spy(each.body);
    EXPECT_EQ(find.Evaluate(), 1.0f);
    EXPECT_EQ(params.tempObject[0], nullptr);
    each.Evaluate();
    EXPECT_EQ(seen, (Names{"lone"}));

    // Detaching each child as it is visited: all are still visited.
    seen.clear();
    each.mode = gcDoEntityFindAttachedBase::kChildren;
    Select(each.entity, p);
    each.body.Clear();
    // The body unlinks the very entity being visited, so the walk can't rely on that entity's
    // links afterwards. The inactive c2 is visited too, because the default active filter lets
    // both kinds through.
    Spy(each.body, 0.0f, [](gcEventParams& params) { gcEntity::Cast(params.iterator)->Detach(false, false); });
    each.Evaluate();
    EXPECT_EQ(seen, (Names{"c1", "c2", "c4"}));
    EXPECT_EQ(p->firstChild, children[2]);  // the destroyed one is left
}

TEST_F(EntityAttachment, OnlyTheFirst200MatchesAreVisitedAndABreakEndsTheWalk) {
    gcEntity* big = Active(blue, "big");
    for (int i = 0; i < 201; ++i) world.Place(red, "many")->AttachTo(big, -1, true);
    gcDoEntityForEachAttached each;
    Select(each.entity, big);
    Spy(each.body);
    each.Evaluate();
    EXPECT_EQ(seen.size(), 200u);

    seen.clear();
    each.body.Clear();
    // The spy records the name before it runs this hook, so the size is 2 during the second visit
    // and the break stops the third. The loop then clears the flag, so that it can't end a loop
    // around this one.
    Spy(each.body, 0.0f, [&](gcEventParams& params) {
        if (seen.size() == 2) params.flags |= gcEventParams::kBreakFlag;
    });
    each.Evaluate();
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(params.flags, 0u);
}

TEST_F(EntityAttachment, FindAttachedWritesOnlyTheFiveSlots) {
    gcDoEntityFindAttached find;
    Select(find.entity, p);
    find.resultSlot = 2;
    params.tempObject[2] = &outer;
    EXPECT_EQ(find.Evaluate(), 0.0f);
    EXPECT_EQ(params.tempObject[2], children[0]);
    find.filter.kind = gcEntityFilter::kAnyCategory;  // no categories: none passes
    EXPECT_EQ(find.Evaluate(), 1.0f);
    EXPECT_EQ(params.tempObject[2], nullptr);
    find.filter.kind = 3;
    // The valid slots are 0 to 4: -1 and 5 lie just outside, and the last value is the largest
    // int32_t. The copy of params shows that no slot and no iterator changed.
    for (int32_t slot : {-1, 5, 0x7FFFFFFF}) {
        gcEventParams before = params;
        find.resultSlot = slot;
        EXPECT_EQ(find.Evaluate(), 1.0f) << slot;
        for (uint32_t i = 0; i < gcEventParams::kTempObjectCount; ++i) EXPECT_EQ(params.tempObject[i], before.tempObject[i]);
        EXPECT_EQ(params.iterator, before.iterator);
    }
}

TEST_F(EntityAttachment, DetachThrowsAlongTheForwardAxisOnlyForAFiniteNonZeroSpeed) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        bool withSpeed;
        float speed;
        cVector3 velocity;
    } cases[] = {
        {false, 0.0f, {7, 7, 7, 0}},
        {true, 0.0f, {7, 7, 7, 0}},
        {true, 5.0f, {-5, 0, 0, 0}},
        {true, nan, {7, 7, 7, 0}},
        {true, -inf, {7, 7, 7, 0}},
    };
    gcDoEntityAttach detach;
    detach.op = gcDoEntityAttach::kDetach;
    gcEntity* child = children[0];
    child->movementState = new gcMovementState;
    cTransform turned = TransformIdentity();
    // A quarter turn makes the forward row (-1, 0, 0), so a speed of 5 gives (-5, 0, 0). The throw
    // replaces the old velocity of 7s; adding to it would give (2, 7, 7).
    turned.rotation.row0 = cVector3{0, 1, 0, 0};
    turned.rotation.row1 = cVector3{-1, 0, 0, 0};  // forward
    for (const Case& c : cases) {
        child->AttachTo(p, -1, true);
        child->SetTransform(turned, false);
        child->movementState->velocity = cVector3{7, 7, 7, 0};
        // A speed once set is never taken out again, so the case without one has to stay first in
        // the table.
        if (c.withSpeed) Set(detach.speed, c.speed);
        Select(detach.entity, child);
        EXPECT_EQ(detach.Evaluate(), 1.0f);
        EXPECT_EQ(child->parent, nullptr) << c.speed;
        const cVector3 v = child->movementState->velocity;
        EXPECT_EQ(v.x, c.velocity.x) << c.speed;
        EXPECT_EQ(v.y, c.velocity.y) << c.speed;
        EXPECT_EQ(v.z, c.velocity.z) << c.speed;
    }
}

TEST_F(EntityAttachment, AttachToTheParentsNodeOrNothingWithoutAParent) {
    auto fixture = kit::MakeModelFixture();
    gcEntityTemplate* modelled = world.MakeTemplate("modelled");
    modelled->geometryTemplate = fixture->modelTemplate->GetHandle();
    gcEntity* holder = Active(modelled, "holder");
    gcEntity* thing = Active(blue, "thing");
    gcDoEntityAttach attach;
    Select(attach.entity, thing);
    // A missing parent still answers 1 and attaches nothing, while a missing entity, further down,
    // answers 0.
    EXPECT_EQ(attach.Evaluate(), 1.0f) << "Parent names nothing";
    EXPECT_EQ(thing->parent, nullptr);
    Select(attach.parent, holder);
    attach.node.name.SetText("tip");
    EXPECT_EQ(attach.Evaluate(), 1.0f);
    EXPECT_EQ(thing->parent, holder);
    EXPECT_EQ(thing->bone, 1);
    Select(attach.entity, nullptr);
    EXPECT_EQ(attach.Evaluate(), 0.0f) << "no entity";
    // An op that is neither attach nor detach answers 1 and leaves the attachment as it was.
    attach.op = 9;
    Select(attach.entity, thing);
    EXPECT_EQ(attach.Evaluate(), 1.0f);
    EXPECT_EQ(thing->parent, holder);
}

// In a session the statement acts only on an entity this machine controls.
TEST_F(EntityAttachment, AnEntityOfAnotherMachineIsLeftAlone) {
    gcDoEntityAttach detach;
    detach.op = gcDoEntityAttach::kDetach;
    Select(detach.entity, children[0]);
    NetworkSessionFlags = NetworkSessionRunning | NetworkSessionHost;
    children[0]->networkOwner = 1;
    const float result = detach.Evaluate();
    // The session flags are global, so they are reset right after the call, before the results are
    // checked.
    NetworkSessionFlags = 0;
    EXPECT_EQ(result, 0.0f);
    EXPECT_EQ(children[0]->parent, p);
}

TEST_F(EntityAttachment, Texts) {
    gcDoEntityAttach attach;
    attach.node.name.SetText("Node");
    Set(attach.node.number, 2.0f);
    EXPECT_EQ(kit::Text(attach), "<Initiator>.AttachTo( <none>.Node2.000 )");
    attach.op = gcDoEntityAttach::kDetach;
    Set(attach.speed, 5.0f);
    EXPECT_EQ(kit::Text(attach), "<Initiator>.Detach( speed=5.000 )");
    attach.op = 3;
    EXPECT_EQ(kit::Text(attach), "");

    gcDoEntityFindAttached find;
    // Adjacent literals are joined, so the expected text holds three question marks in a row. In
    // mode 0 the find leaves out the direction, which the loop's text below does show.
    EXPECT_EQ(kit::Text(find), "??" "? = FindAttachedEntity( parent = <Initiator>, activeFilter = ??" "? )");
    find.mode = 1;
    find.filter.kind = gcEntityFilter::kAllCategories;
    ASSERT_TRUE(find.filter.categories.Resize(1));
    find.filter.categories[0] = cEntryRef{cObjectHandle{}, 0};
    EXPECT_EQ(kit::Text(find),
              "??" "? = FindAttachedEntity( start = <Initiator>, direction = ??" "?, activeFilter = ??" "?"
              ", categories = { <none> }  )");
    gcDoEntityForEachAttached each;
    EXPECT_EQ(kit::Text(each),
              "ForEachAttachedEntity( parent = <Initiator>, direction = ??" "?, activeFilter = ??" "? )");
}

TEST_F(EntityAttachment, ChunksRoundTripAndOtherVersionsAreSkipped) {
    gcDoEntityAttach attach;
    attach.op = 1;
    attach.node.name.SetText("hand");
    Set(attach.node.number, 2.0f);
    Set(attach.speed, 3.0f);
    gcDoEntityFindAttached find;
    find.mode = 1;
    find.filter.kind = 0;
    find.activeFilter = 1;
    find.direction = 1;
    find.resultSlot = 4;
    ASSERT_TRUE(find.filter.categories.Resize(1));
    find.filter.categories[0] = cEntryRef{cObjectHandle{}, 0x10003u};
    gcDoEntityForEachAttached each;
    each.filter.kind = 2;
    for (gcAction* node : {static_cast<gcAction*>(&attach), static_cast<gcAction*>(&find),
                           static_cast<gcAction*>(&each)}) {
        EXPECT_TRUE(kit::RoundTrip(*node));
        EXPECT_TRUE(kit::ReadsAndCopiesEqual(*node));
        std::vector<uint8_t> bytes = kit::Written(*node);
        // Byte 8 is the low byte of the chunk's version. Read must refuse the unknown version and
        // still move the stream to the chunk's end, so that whatever follows the chunk could be
        // read.
        bytes[8] += 1;  // a later version
        cMemoryStream stream(bytes);
        std::unique_ptr<cBase> read(node->GetType()->factory(nullptr, nullptr));
        EXPECT_FALSE(read->Read(stream, nullptr));
        EXPECT_EQ(stream.GetPosition(), bytes.size());
    }
}

}  // namespace
