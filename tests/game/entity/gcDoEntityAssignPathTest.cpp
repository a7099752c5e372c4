/*
 * Runs the statement that puts an entity on a path and checks what it leaves in the entity's
 * movement state: the follower's fractions, the move flags and the arrival action. The fixture
 * builds one mover and one path and points the statement at both by handle, so a test only changes
 * flags, operands or handles before it calls Evaluate. An answer of 1 means assigned or cancelled,
 * 0 that a needed part is missing. The last test covers text, chunk and copy.
 */
#include "game/entity/gcDoEntityAssignPath.h"

#include "cCore/cGUID.h"
#include "game/entity/gcEntityController.h"
#include "game/script/gcValNumber.h"
#include "tests/game/entity/EntityStatementKit.h"
#include "tests/kit/kitNav.h"
#include "tests/kit/kitScript.h"

#include <memory>

namespace {

gcValNumber* Number(float value) {
    auto* number = new gcValNumber;
    number->value = value;
    return number;
}

cTransform At(float x) {
    cTransform t = TransformIdentity();
    t.translation = cVector3{x, 0.0f, 0.0f, 0.0f};
    return t;
}

// A mover with a controller at x = 3 beside the path (0,0,0) to (10,0,0).
class EntityAssignPath : public EntityStatementTest {
protected:
    // The path gets its id and loaded flag before RegisterHandle, and its handle goes into the
    // statement only after that. A failed ASSERT here keeps the test body from running, so the
    // tests use mover without checking it.
    void SetUp() override {
        EntityStatementTest::SetUp();
        kit::RegisterEntityKitClasses();
        gcEntityTemplate* moving = world.MakeTemplate("moving");
        ASSERT_TRUE(moving->controllerTemplates.Resize(1));
        moving->controllerTemplates.SetElement(0, new kit::TestControllerTemplate);
        mover = Active(moving, "mover");
        ASSERT_NE(mover->GetCurrentController(), nullptr);
        ePath::GetStaticType();  // the reference checks its target against the record
        kit::SetTwoNodePath(path);
        path.SetName("path");
        path.id = cGUID{0x5D01u, 1};
        path.flags |= cObject::kLoaded;
        ASSERT_TRUE(path.RegisterHandle());
        statement.entity.objectSelector.kind = gcObjectSelector::kExplicit;
        statement.entity.objectSelector.object = mover->GetHandle();
        statement.path.selector.object = path.GetHandle();
    }
    gcMovementState& State() { return *mover->movementState; }

    gcEntity* mover = nullptr;
    ePath path;
    gcDoEntityAssignPath statement;
};

TEST_F(EntityAssignPath, EveryFlagReachesTheFollower) {
    using F = gcDoEntityAssignPath;
    // Fractions run over the path's length of 10: a start of 0.5 is x = 5, which only the snap
    // case moves the mover to. The point nearest to x = 3 is 0.3, and it wins over the given 0.5.
    // Without a start operand the follower begins at 0.
    struct Case {
        uint32_t flags;
        bool withStart;
        float x;          // the mover's place afterwards
        float current;    // the follower's fraction
        uint32_t onFlags, offFlags;
    } cases[] = {
        {0, true, 3.0f, 0.5f, gcMovementState::kFollowsPath,
         gcMovementState::kPathUsesGroundOffset | gcMovementState::kPathWithoutArrival},
        {F::kSnapToStart, true, 5.0f, 0.5f, gcMovementState::kFollowsPath, 0},
        {F::kStartAtNearest, true, 3.0f, 0.3f, 0, 0},
        {F::kLiftByBaseHeight, false, 3.0f, 0.0f, gcMovementState::kPathUsesGroundOffset, 0},
        {F::kNeverComplete, true, 3.0f, 0.5f, gcMovementState::kPathWithoutArrival, 0},
    };
    for (const Case& c : cases) {
        // The snap case leaves the mover at x = 5, so without this reset the nearest case after it
        // would give 0.5 instead of 0.3.
        mover->SetTransform(At(3.0f), true);
        State().moveFlags = 0;
        statement.pathFlags = c.flags;
        gcExpression* old = statement.startFraction.Get();
        statement.startFraction.SetChild(c.withStart ? Number(0.5f) : nullptr);
        delete old;
        EXPECT_EQ(statement.Evaluate(), 1.0f) << c.flags;
        EXPECT_NEAR(mover->GetTransform().translation.x, c.x, 1e-4f) << c.flags;
        EXPECT_NEAR(State().pathFollower.current, c.current, 1e-4f) << c.flags;
        EXPECT_NEAR(State().pathFollower.end, 1.0f, 1e-6f) << c.flags;
        EXPECT_EQ(State().moveFlags & c.onFlags, c.onFlags) << c.flags;
        EXPECT_EQ(State().moveFlags & c.offFlags, 0u) << c.flags;
        EXPECT_EQ(State().arrivalAction, nullptr) << "an empty OnCompleted is not kept";
    }
    statement.onCompleted.list.Append(new SpyStatement);
    statement.pathFlags = 0;
    EXPECT_EQ(statement.Evaluate(), 1.0f);
    // The state holds the address of the statement's own list, not a copy, so the statement has to
    // outlive any use of the arrival action.
    EXPECT_EQ(State().arrivalAction, &statement.onCompleted.list);
}

TEST_F(EntityAssignPath, CancelNeedsNoPathAndMissingPartsGiveZero) {
    ASSERT_EQ(statement.Evaluate(), 1.0f);
    // Makes sure there is a path to cancel; otherwise the check after the cancel could pass
    // without the cancel doing anything.
    ASSERT_NE(State().moveFlags & gcMovementState::kFollowsPath, 0u);
    statement.pathFlags = gcDoEntityAssignPath::kCancel;
    statement.path.selector.object = cObjectHandle{};
    EXPECT_EQ(statement.Evaluate(), 1.0f);
    EXPECT_EQ(State().moveFlags & gcMovementState::kFollowsPath, 0u);

    // The path and then the controller are put back before the next part is taken away, so each 0
    // has only the one cause.
    statement.pathFlags = 0;
    EXPECT_EQ(statement.Evaluate(), 0.0f) << "no path";
    statement.path.selector.object = path.GetHandle();
    mover->currentController = -1;
    EXPECT_EQ(statement.Evaluate(), 0.0f) << "no controller";
    mover->currentController = 0;
    statement.entity.objectSelector.object = cObjectHandle{};
    EXPECT_EQ(statement.Evaluate(), 0.0f) << "no entity";
}

TEST_F(EntityAssignPath, TextsAndChunks) {
    statement.entity.objectSelector.kind = gcObjectSelector::kInitiator;
    statement.entity.objectSelector.object = cObjectHandle{};
    statement.path.selector.object = cObjectHandle{};
    const std::string plain = kit::Text(statement);
    statement.onCompleted.list.Append(new SpyStatement);
    EXPECT_EQ(kit::Text(statement), plain.substr(0, plain.size() - 2) + ", onCompleted )");
    EXPECT_EQ(plain.rfind("<Initiator>.AssignPath( ", 0), 0u) << plain;
    // The cancel form leaves out the path and the onCompleted part, though the list still holds
    // its spy.
    statement.pathFlags |= gcDoEntityAssignPath::kCancel;
    EXPECT_EQ(kit::Text(statement), "<Initiator>.CancelActivePath");

    statement.onCompleted.list.Clear();
    statement.pathFlags = 0x2A;
    statement.startFraction.SetChild(Number(0.25f));
    statement.endFraction.SetChild(Number(0.75f));
    EXPECT_TRUE(kit::RoundTrip(statement));
    // A copy's event is an event of its own, with an id of its own once written.
    gcDoEntityAssignPath copy;
    copy.CopyFrom(&statement);
    EXPECT_EQ(copy.pathFlags, 0x2Au);
    EXPECT_EQ(copy.endFraction.Evaluate(), 0.75f);
    EXPECT_STREQ(copy.onCompleted.name, "OnCompleted");
}

}  // namespace
