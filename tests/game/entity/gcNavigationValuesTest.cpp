// The navigation statement and values: rays, random positions and same-mesh
// tests over the meshes, the heading over the meshes to a destination, an
// entity's direction and distance along its path, and the values of a point.
#include "game/entity/gcNavigationValues.h"

#include "cCore/cMath.h"
#include "cCore/cMatrix3.h"
#include "game/entity/gcEntityController.h"
#include "game/entity/gcObjectNavLocation.h"
#include "game/entity/gcSimpleController.h"
#include "game/flow/gcMap.h"
#include "game/script/gcValNumber.h"
#include "tests/game/entity/EntityStatementKit.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitEntityScript.h"
#include "tests/kit/kitModels.h"
#include "tests/kit/kitNav.h"
#include "tests/kit/kitShapes.h"

#include <cmath>
#include <limits>
#include <memory>

namespace {

// Nothing in these tests deletes the number. It is made with new and handed straight to an operand
// or returned to the caller.
gcValNumber* Number(float value) {
    auto* number = new gcValNumber;
    number->value = value;
    return number;
}

// The operand is emptied before it takes the new child, so one query can be given several
// distances or offsets in turn and evaluated after each.
void Set(gcOperand& operand, float value) {
    operand.Clear();
    operand.SetChild(Number(value));
}

using kit::Placed;

// A reference naming the point, or the entity explicitly.
gcDesiredPoint* Naming(ePoint* point) {
    auto* reference = new gcDesiredPoint;
    reference->selector.object = point->GetHandle();
    return reference;
}
// The kind must be set along with the handle: the selector is told to use the named object, so the
// reference does not depend on who is initiator or participant in the context.
gcDesiredEntity* Naming(gcEntity* entity) {
    auto* reference = new gcDesiredEntity;
    reference->objectSelector.kind = gcObjectSelector::kExplicit;
    reference->objectSelector.object = entity->GetHandle();
    return reference;
}

// Meshes: a linked pair (x 0 to 2 and 2 to 4, y 0 to 1) and a 2 x 2 grid
// apart at x 20 to 22, y 0 to 2. Entities with a test controller: "mover"
// (the initiator) at (20.3, 0.5), "other" (participant 1) at (21.3, 1.5).
// Positions keep off the cells' diagonals, which belong to neither triangle.
class Navigation : public EntityStatementTest {
protected:
    void SetUp() override {
        EntityStatementTest::SetUp();
        kit::RegisterEntityKitClasses();
        ePoint::GetStaticType();
        kit::AddNavLinkedPair(meshes);
        // The order of adding fixes the indices that Mesh() takes: the linked pair is 0 and 1, the
        // grid is 2. A mesh added before these would shift the expectations on Mesh(1) and
        // Mesh(2).
        meshes.Add(kit::NavCellSource(kit::NavGridCells(2, 2), 1.0f, {20.0f, 0.0f, 0.0f}));
        meshes.RegisterAll();
        ASSERT_TRUE(red->controllerTemplates.Resize(1));
        // The template gets its controller before the two entities are made from it below.
        red->controllerTemplates.SetElement(0, new kit::TestControllerTemplate);
        mover = Active(red, "mover");
        other = Active(red, "other");
        mover->SetTransform(Placed(20.3f, 0.5f, 0.0f), true);
        other->SetTransform(Placed(21.3f, 1.5f, 0.0f), true);
        context.initiator = mover;
        context.participant1 = other;
        point.SetName("spot");
        // The point is a plain member and not made by the world, so the fixture itself names it,
        // marks it loaded and registers its handle. References find it through that handle alone.
        point.flags |= cObject::kLoaded;
        ASSERT_TRUE(point.RegisterHandle());
        // Cleared last, so that whatever activating and placing the entities logged is not counted
        // by a test.
        kit::EntityLog().clear();
    }

    cObjectHandle Mesh(size_t i) { return meshes[i].GetHandle(); }

    kit::NavMeshSet meshes;
    gcMap map;
    gcEntity* mover = nullptr;
    gcEntity* other = nullptr;
    ePoint point;
};

// ---- Rays ----

TEST_F(Navigation, RaysWalkTheMeshesUntilTheyEnd) {
    gcDoQueryNavMesh query;
    query.source.Set(Naming(mover));
    EXPECT_EQ(query.Evaluate(), 1.0f) << "no distance: one metre along +y, arriving";
    // A negative distance and a NaN both fall back to the one metre of an absent distance. From y
    // 0.5 that ends at y 1.5, inside the grid, so the ray arrives.
    Set(query.distance, -3.0f);
    EXPECT_EQ(query.Evaluate(), 1.0f);
    Set(query.distance, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(query.Evaluate(), 1.0f);
    // The grid ends at y 2, so of the 5 metres asked only 2 - 0.5 = 1.5 can be walked.
    Set(query.distance, 5.0f);
    EXPECT_NEAR(query.Evaluate(), 1.5f, 0.03f) << "stops at the mesh's far edge";
    // Positive offsets turn from +y towards -x. The edge there is at x 20, which leaves 20.3 - 20
    // = 0.3.
    Set(query.headingOffset, 90.0f);
    EXPECT_NEAR(query.Evaluate(), 0.3f, 0.03f) << "turned towards -x";
    Set(query.headingOffset, 0.000001f);
    EXPECT_NEAR(query.Evaluate(), 1.5f, 0.03f) << "an offset within 0.00001 turns nothing";

    // Towards a target beyond the edge: the distance walked to the edge.
    query.headingOffset.Clear();
    // The target lies 1.2 along x and 4.5 along y from the mover. The edge at y 2 is 1.5 up, a
    // third of the way, so the ray has moved 0.4 along x and 1.5 along y, and the distance is the
    // root of 0.16 + 2.25.
    other->SetTransform(Placed(21.5f, 5.0f, 0.0f), true);
    query.target.Set(Naming(other));
    EXPECT_NEAR(query.Evaluate(), std::sqrt(0.16f + 2.25f), 0.03f);
    // Here the target is only about 1.41 away and inside the grid, yet the result is the 5.0 asked
    // for and not the length walked.
    other->SetTransform(Placed(21.3f, 1.5f, 0.0f), true);
    EXPECT_EQ(query.Evaluate(), 5.0f) << "arriving gives the asked distance";

    // Over the link into the second mesh of the pair.
    query.target.Clear();
    // A yaw of -90 faces +x. Three metres from x 0.5 end at x 3.5, past the link at x 2 and short
    // of the second mesh's end at x 4. With the target cleared, the entity's facing decides the
    // direction.
    mover->SetTransform(Placed(0.5f, 0.3f, 0.0f, -90.0f), true);
    Set(query.distance, 3.0f);
    EXPECT_EQ(query.Evaluate(), 3.0f);

    mover->SetTransform(Placed(50.0f, 50.0f, 0.0f), true);
    EXPECT_EQ(query.Evaluate(), 0.0f) << "no mesh under the source";
    query.source.Clear();
    EXPECT_EQ(query.Evaluate(), 0.0f);
}

TEST_F(Navigation, ARayFromAPointIsPlacedAfresh) {
    // A yaw of 90 faces -x, so the edge at x 20 stops the 4 metre ray after 0.3.
    point.transform = Placed(20.3f, 0.5f, 0.0f, 90.0f);
    gcDoQueryNavMesh query;
    query.source.Set(Naming(&point));
    Set(query.distance, 4.0f);
    EXPECT_NEAR(query.Evaluate(), 0.3f, 0.03f) << "along the point's forward axis, -x";
    point.transform = Placed(20.3f, 0.5f, -5.0f);
    EXPECT_EQ(query.Evaluate(), 0.0f) << "below every mesh";
}

// A source bone is placed afresh from the bone's position (the model's
// own frame here, its pose never being posed): a bone the model lacks
// fails where the entity itself casts.
TEST_F(Navigation, ABoneStartsTheRayAfresh) {
    // The fixture owns the model template whose handle the entity template stores, so it is held
    // for the whole test.
    const std::unique_ptr<kit::ModelFixture> fixture = kit::MakeModelFixture();
    gcEntityTemplate* modelled = world.MakeTemplate("modelled");
    modelled->geometryTemplate = fixture->modelTemplate->GetHandle();
    gcEntity* boned = Active(modelled, "boned");
    boned->SetTransform(Placed(21.05f, 0.93f, 0.0f), true);
    gcDoQueryNavMesh query;
    query.source.Set(Naming(boned));
    // The distance stays the same for each bone name tried, so a change in the result can only
    // come from the bone.
    Set(query.distance, 0.25f);
    query.sourceBone.SetText("tip");
    EXPECT_EQ(query.Evaluate(), 0.25f);
    query.sourceBone.SetText("nose");
    EXPECT_EQ(query.Evaluate(), 0.0f) << "a bone the model lacks";
    query.sourceBone.SetText("");
    EXPECT_EQ(query.Evaluate(), 0.25f);
}

TEST_F(Navigation, ATrackingEntityStartsFromItsStoredLocation) {
    gcMovementState& state = *mover->movementState;
    // With this flag the ray starts from the stored location and not from where the entity stands.
    // The two are kept apart on purpose: from x 21.5 the edge at x 22 is 0.5 away, while from the
    // mover's own x 20.3 it would be 1.7.
    state.moveFlags = gcMovementState::kNavigates;
    state.navLocation.position = cVector3{21.5f, 0.3f, 0.0f, 0.0f};
    ASSERT_TRUE(state.navLocation.Resolve());
    gcDoQueryNavMesh query;
    query.source.Set(Naming(mover));
    Set(query.distance, 5.0f);
    Set(query.headingOffset, -90.0f);
    EXPECT_NEAR(query.Evaluate(), 0.5f, 0.03f) << "from x 21.5 along +x";
}

// ---- Random positions and same meshes ----

TEST_F(Navigation, RandomPositionsBecomeTheStoredDestination) {
    gcDoQueryNavMesh query;
    query.query = gcDoQueryNavMesh::kRandomPosition;
    query.source.Set(Naming(mover));
    Set(query.distance, 0.5f);
    // A reference, so each later check reads what the latest evaluation has stored.
    const eNavLocation& stored = mover->movementState->navDestination;
    EXPECT_EQ(query.Evaluate(), 1.0f);
    EXPECT_EQ(stored.mesh, Mesh(2));
    EXPECT_TRUE(stored.IsValid());

    // Centred on a point of the pair's first mesh, heading +x, over the link.
    point.transform = Placed(1.5f, 0.3f, 0.0f);
    query.target.Set(Naming(&point));
    query.query = gcDoQueryNavMesh::kRandomPositionOverLinks;
    Set(query.headingOffset, -90.0f);
    // The link lies at x 2, half a metre from the centre, so a reach of one metre is enough to
    // cross it. The checks below require a position in the second mesh, beyond x 2.
    Set(query.distance, 1.0f);
    EXPECT_EQ(query.Evaluate(), 1.0f);
    EXPECT_EQ(stored.mesh, Mesh(1));
    EXPECT_GT(stored.position.x, 2.0f);

    // A source that is not an entity stores nothing.
    const eNavLocation before = stored;
    query.source.Set(Naming(&point));
    EXPECT_EQ(query.Evaluate(), 0.0f);
    EXPECT_EQ(stored.mesh, before.mesh);
    EXPECT_EQ(stored.position.x, before.position.x);
}

TEST_F(Navigation, SameMeshCompares) {
    gcDoQueryNavMesh query;
    query.query = gcDoQueryNavMesh::kSameMesh;
    query.source.Set(Naming(mover));
    EXPECT_EQ(query.Evaluate(), 0.0f) << "no target";
    query.target.Set(Naming(other));
    EXPECT_EQ(query.Evaluate(), 1.0f);
    // This place is on the second mesh of the pair while the mover stays on the grid, so both have
    // a mesh but not the same one.
    other->SetTransform(Placed(2.5f, 0.3f, 0.0f), true);
    EXPECT_EQ(query.Evaluate(), 0.0f) << "another mesh";
    other->SetTransform(Placed(40.0f, 40.0f, 0.0f), true);
    EXPECT_EQ(query.Evaluate(), 0.0f) << "off the meshes";
    query.query = 3;
    EXPECT_EQ(query.Evaluate(), 0.0f);
}

// ---- The heading over the meshes ----

class NavHeading : public Navigation {
protected:
    void SetUp() override {
        Navigation::SetUp();
        heading.destination.Set(Naming(&point));
        // One metre along x and one along y from the mover, which makes the expected heading -45
        // degrees and the distance the root of 2.
        point.transform = Placed(21.3f, 1.5f, 0.0f);
        // The angle that comes back when no way is found. It differs from 0 and from the headings
        // expected elsewhere, so a kept facing cannot be mistaken for a computed one.
        mover->movementState->targetAngles.x = 33.0f;
        world.AddHandler(mover, "lost", gcValNavMeshDirection::kNoPathEntry, true);
        // Runs when a logging statement runs and notes whether the event got a parameter block of
        // its own: another address than the caller's, no iterator, a zero first temporary, and the
        // mover as initiator.
        kit::ScriptLogStatement::onRun = [this](gcEventContext& seenContext, const gcEventParams& seenParams) {
            freshParams = &seenParams != &params && seenParams.iterator == nullptr && seenParams.temp[0] == 0.0f &&
                          seenContext.initiator == mover;
        };
        // A nonzero mark in the caller's block. It shows whether the block was passed on to the
        // event, and whether an evaluation wrote to this temporary.
        params.temp[0] = 9.0f;
    }
    void TearDown() override {
        // The hook is static and captures this fixture, so it must be emptied before the fixture
        // goes away.
        kit::ScriptLogStatement::onRun = {};
        Navigation::TearDown();
    }
    // True only if the handler ran exactly once since the log was last cleared; two runs count as
    // false. The call clears the log, so a second call in a row gives false.
    bool NoWayReported() {
        int handled = 0;
        for (const std::string& line : kit::EntityLog()) handled += line == "handler lost 18 by mover" ? 1 : 0;
        const bool reported = handled == 1;
        kit::EntityLog().clear();
        return reported;
    }

    gcValNavMeshDirection heading;
    bool freshParams = false;
};

TEST_F(NavHeading, HeadsForAPointAndStoresTheDistanceAndTheDestination) {
    EXPECT_NEAR(heading.Evaluate(), -45.0f, 1e-3f);
    // A NaN, an infinite and a far too large radius must all leave the way open. Both ends stand
    // at least 0.3 from the grid's edges, so a clearance of 0.25 still fits.
    for (float radius : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 100.0f}) {
        mover->model.radius = radius;
        EXPECT_NEAR(heading.Evaluate(), -45.0f, 1e-3f) << radius << ": the clearance is at most 0.25";
    }
    mover->model.radius = 0.0f;
    EXPECT_FALSE(NoWayReported());
    EXPECT_EQ(params.temp[0], 9.0f) << "no option 1";
    heading.options = gcValNavMeshDirection::kStoreDistance | gcValNavMeshDirection::kSaveDestination;
    heading.temporary = 2;
    gcMovementState& state = *mover->movementState;
    // Set beforehand so the check below can show that saving a destination clears this flag.
    state.moveFlags = gcMovementState::kNavigationTargetLocated;
    point.transform = Placed(21.3f, 1.5f, 3.0f);  // the height counts for nothing
    EXPECT_NEAR(heading.Evaluate(), -45.0f, 1e-3f);
    EXPECT_NEAR(params.temp[2], std::sqrt(2.0f), 1e-4f);
    EXPECT_EQ(state.moveFlags, 0u);
    EXPECT_EQ(state.navDestination.mesh, Mesh(2));
    EXPECT_NEAR(state.navDestination.position.x, 21.3f, 1e-5f);

    // Then towards the stored destination, wherever the point goes.
    heading.options = gcValNavMeshDirection::kStoredDestination;
    // The point now stands straight ahead of the mover's first place, which would give a heading
    // of 0. The expected headings lead to (21.3, 1.5) instead, the destination saved above.
    point.transform = Placed(20.3f, 1.5f, 0.0f);
    // The start changes while the stored destination stays: from x 20.3 the way is (1, 1), from x
    // 20.7 it is (0.6, 1), so the heading is worked out again from the current place.
    for (float x : {20.3f, 20.7f}) {
        mover->SetTransform(Placed(x, 0.5f, 0.0f), true);
        EXPECT_NEAR(heading.Evaluate(), Vec3HeadingDegrees(cVector3{21.3f - x, 1.0f, 0.0f, 0.0f}), 1e-3f) << x;
    }
    heading.destination.Clear();
    EXPECT_NEAR(heading.Evaluate(), Vec3HeadingDegrees(cVector3{0.6f, 1.0f, 0.0f, 0.0f}), 1e-3f)
        << "no destination reference is needed";
    EXPECT_FALSE(NoWayReported());
}

TEST_F(NavHeading, WithoutAWayTheEntityIsToldAndKeepsItsFacing) {
    heading.options = gcValNavMeshDirection::kStoreDistance;
    // The first destination is on the linked pair, which has no link to the grid. The second start
    // is five units below the grid. In the third, no evaluation in this test has saved a
    // destination, so there is none to use.
    struct Case {
        const char* what;
        cTransform mover, destination;
        uint32_t options;
    } cases[] = {
        {"destination on an unlinked mesh", Placed(20.3f, 0.5f, 0), Placed(1.5f, 0.3f, 0), 0},
        {"entity below the meshes", Placed(20.3f, 0.5f, -5.0f), Placed(21.3f, 1.5f, 0), 0},
        {"no stored destination", Placed(20.3f, 0.5f, 0), Placed(21.3f, 1.5f, 0), gcValNavMeshDirection::kStoredDestination},
    };
    for (const Case& c : cases) {
        mover->SetTransform(c.mover, true);
        point.transform = c.destination;
        heading.options = gcValNavMeshDirection::kStoreDistance | c.options;
        // Both marks are reset for each case, so the -1 and the fresh block must come from this
        // evaluation and not from the one before.
        params.temp[0] = 9.0f;
        freshParams = false;
        EXPECT_EQ(heading.Evaluate(), 33.0f) << c.what;
        EXPECT_EQ(params.temp[0], -1.0f) << c.what;
        EXPECT_TRUE(NoWayReported()) << c.what;
        EXPECT_TRUE(freshParams) << c.what;
    }
    // An entity destination that is neither entity nor point: 0.0 and no event.
    auto* templateReference = new gcDesiredEntityTemplate;
    // This reference resolves to a template. The result is then 0.0 and not the 33 that the entity
    // keeps when a way is missing.
    templateReference->selector.object = red->GetHandle();
    heading.destination.Set(templateReference);
    heading.options = gcValNavMeshDirection::kStoreDistance;
    EXPECT_EQ(heading.Evaluate(), 0.0f);
    EXPECT_EQ(params.temp[0], -1.0f);
    EXPECT_FALSE(NoWayReported());
}

TEST_F(NavHeading, OnlyTheFiveTemporariesAreWritten) {
    // Both outcomes are tried because both write the temporary: the distance on success, -1 on
    // failure.
    for (bool succeed : {true, false}) {
        point.transform = succeed ? Placed(21.3f, 1.5f, 0) : Placed(1.5f, 0.3f, 0);
        // Valid indices run from 0 to 4. The tries are one below, one above and the largest 32-bit
        // value, and none of them may write.
        for (int32_t index : {-1, 5, 0x7FFFFFFF}) {
            // The fields around the temporaries as well as the temporaries.
            for (float& slot : params.param) slot = 2.0f;
            for (float& slot : params.temp) slot = 3.0f;
            params.result = 4.0f;
            heading.options = gcValNavMeshDirection::kStoreDistance;
            heading.temporary = index;
            // The heading itself does not matter here, only what the call leaves in the block.
            static_cast<void>(heading.Evaluate());
            for (float slot : params.param) EXPECT_EQ(slot, 2.0f) << succeed << " " << index;
            for (float slot : params.temp) EXPECT_EQ(slot, 3.0f) << succeed << " " << index;
            EXPECT_EQ(params.result, 4.0f);
            EXPECT_EQ(params.iterator, &outer);
        }
        kit::EntityLog().clear();
    }
}

TEST_F(NavHeading, EntityDestinationsAndTheStationaryRefresh) {
    heading.destination.Set(Naming(other));
    EXPECT_NEAR(heading.Evaluate(), -45.0f, 1e-3f);
    // Its own valid location wins over its position.
    gcMovementState& target = *other->movementState;
    target.moveFlags = gcMovementState::kMovedSinceNavigation;
    // This location is straight ahead of the mover along +y, giving 0, while the entity itself
    // stands at (21.3, 1.5), giving -45. The result tells which of the two was used.
    target.navLocation.position = cVector3{20.3f, 1.5f, 0.0f, 0.0f};
    ASSERT_TRUE(target.navLocation.Resolve());
    EXPECT_NEAR(heading.Evaluate(), 0.0f, 1e-3f);
    // From above onto the source's mesh: the position, placed afresh.
    heading.options = gcValNavMeshDirection::kPlaceFromAbove;
    EXPECT_NEAR(heading.Evaluate(), -45.0f, 1e-3f);

    gcEntityTemplate* still = world.MakeTemplate("still");
    ASSERT_TRUE(still->controllerTemplates.Resize(1));
    still->controllerTemplates.SetElement(0, new gcStationaryControllerTemplate);
    gcEntity* post = Active(still, "post");
    // The checks below concern an entity with this controller, so the test stops here if another
    // one is current.
    ASSERT_NE(gcStationaryController::Cast(post->GetCurrentController()), nullptr);
    post->SetTransform(Placed(21.3f, 0.5f, 0.0f), true);
    heading.destination.Set(Naming(post));
    heading.options = 0;
    gcMovementState& posted = *post->movementState;
    EXPECT_NEAR(heading.Evaluate(), -90.0f, 1e-3f);
    EXPECT_FALSE(posted.navLocation.IsValid()) << "not tracking: its location is left alone";
    // Once the entity navigates, the evaluation itself resolves its location and adds the moved
    // flag, although the heading asked for belongs to the mover. Without the flag the heading is
    // the same and nothing is stored.
    posted.moveFlags = gcMovementState::kNavigates;
    EXPECT_NEAR(heading.Evaluate(), -90.0f, 1e-3f);
    EXPECT_TRUE(posted.navLocation.IsValid());
    EXPECT_EQ(posted.moveFlags, gcMovementState::kNavigates | gcMovementState::kMovedSinceNavigation);
}

TEST_F(NavHeading, ARunningScriptTakesTheQueryAsAValueAndTheHeadingsTemporary) {
    kit::ScriptKit script;
    gcEvent event;
    // Script temporaries count from 1 and the heading's index from 0. Temp(1) and Temp(2) land in
    // temp[0] and temp[1], while the index 2 given to the heading stores the distance in temp[2],
    // so the three values do not overwrite each other.
    kit::ScriptKit::Append(
        event.list,
        {script.Set(script.Temp(1), kit::QueryNavMesh(script, gcDoQueryNavMesh::kCastRay,
                                                      kit::EntityReference(mover->GetHandle()), nullptr,
                                                      script.Number(5.0f))),
         script.Set(script.Temp(2), kit::NavMeshDirection(script, Naming(&point),
                                                          gcValNavMeshDirection::kStoreDistance, 2)),
         script.Return(script.Temp(1))});
    gcEventContext runContext(mover, nullptr, nullptr);
    const kit::RunResult run = kit::Run(event, runContext);
    EXPECT_NEAR(run.result, 1.5f, 0.03f);
    EXPECT_NEAR(run.params.temp[0], 1.5f, 0.03f);
    EXPECT_NEAR(run.params.temp[1], -45.0f, 1e-3f);
    EXPECT_NEAR(run.params.temp[2], std::sqrt(2.0f), 1e-4f) << "the running frame's block";
    EXPECT_EQ(params.temp[2], 0.0f) << "not the caller's";
}

// ---- Path values ----

// The five-node path (0,0,0) (0,10,0) (10,10,0) (10,10,10) (20,10,10) with
// rolls 0, 170, -170, 180, 10, followed by the mover from the origin.
class PathValues : public Navigation {
protected:
    void SetUp() override {
        Navigation::SetUp();
        kit::SetFiveNodePath(path);
        ASSERT_TRUE(path.RegisterHandle());
        mover->SetTransform(Placed(0.0f, 0.0f, 0.0f), true);
        // The follower refers to the path by handle, so the path has to be registered first.
        follower().path = path.GetHandle();
        // Whole numbers are nodes and fractions lie between them: 1.5 is halfway from (0,10,0) to
        // (10,10,0), which is (5,10,0), and 3 is the node (10,10,10).
        follower().current = 1.5f;
        follower().end = 3.0f;
    }
    // Looks the state up on each call, so it must not be used while a test has set the mover's
    // state to null.
    ePathLocation& follower() { return mover->movementState->pathFollower; }

    ePath path;
};

TEST_F(PathValues, DirectionsToThePathPointAndAlongThePath) {
    gcValEntityPathDirection direction;
    // Choice 0 takes the current position and 1 the end. Modes 0 and 1 give heading and pitch from
    // the mover to that place, 3 and 4 those of the path itself. For the third row the climb is 10
    // over a level distance of 14.14, which is 35.26 degrees.
    struct Case {
        int32_t mode, choice;
        float current, end, expected;
    } cases[] = {
        {0, 0, 1.5f, 3.0f, -26.5651f},  // to (5, 10, 0)
        {0, 1, 1.5f, 3.0f, -45.0f},     // to (10, 10, 10)
        {1, 1, 1.5f, 3.0f, 35.2644f},
        {1, 0, 1.5f, 3.0f, 0.0f},
        {3, 0, 1.5f, 3.0f, -90.0f},     // along +x
        {4, 0, 3.5f, 4.0f, 0.0f},
        {3, 0, 3.5f, 0.0f, 90.0f},      // travelling back: facing -x
        {3, 1, 0.0f, 3.5f, -90.0f},
        {0, 2, 1.5f, 3.0f, 0.0f},       // another choice: the path's start, straight ahead
        {5, 0, 1.5f, 3.0f, 0.0f},
        {-1, 0, 1.5f, 3.0f, 0.0f},
    };
    for (const Case& c : cases) {
        direction.mode = c.mode;
        direction.choice = c.choice;
        follower().current = c.current;
        follower().end = c.end;
        EXPECT_NEAR(direction.Evaluate(), c.expected, 1e-3f) << c.mode << " " << c.choice << " " << c.current;
    }
    direction.mode = gcValEntityPathDirection::kRoll;
    // This position lies between the nodes with rolls 180 and 10. The expected roll is read from
    // the path's own orientation there.
    follower().current = 3.5f;
    follower().end = 4.0f;
    float yaw = 0.0f, pitch = 0.0f, roll = 0.0f;
    path.GetOrientationAt(3.5f, true).GetEuler(yaw, pitch, roll);
    EXPECT_NEAR(direction.Evaluate(), roll, 1e-3f) << "the roll of the path's banked orientation";

    follower().path = cObjectHandle{};
    EXPECT_EQ(direction.Evaluate(), 0.0f);
}

TEST_F(PathValues, HeadingThroughTheStoredDestinationWhileTracking) {
    mover->SetTransform(Placed(20.3f, 0.5f, 0.0f), true);
    gcMovementState& state = *mover->movementState;
    state.navDestination.position = cVector3{21.3f, 1.5f, 0.0f, 0.0f};
    ASSERT_TRUE(state.navDestination.Resolve());
    gcValEntityPathDirection direction;
    // From the grid the path point (5, 10) lies far off towards -x, a heading of about +58, well
    // apart from the -45 to the stored destination.
    const float toPath = Vec3HeadingDegrees(cVector3{5.0f - 20.3f, 10.0f - 0.5f, 0.0f, 0.0f});
    // A valid stored destination is not enough: without a flag the heading still goes to the path
    // point.
    EXPECT_NEAR(direction.Evaluate(), toPath, 1e-3f);
    // Either flag alone is enough to send the heading over the meshes.
    for (uint32_t flag : {gcMovementState::kNavigates, gcMovementState::kNavigationTargetLocated}) {
        state.moveFlags = flag;
        EXPECT_NEAR(direction.Evaluate(), -45.0f, 1e-3f) << flag;
    }
    direction.mode = gcValEntityPathDirection::kPitch;
    EXPECT_NEAR(direction.Evaluate(), 0.0f, 1e-3f) << "the pitch always looks at the path point";
    // The new destination resolves, but on the pair, which cannot be reached from the grid. The
    // flag from the loop's last pass is still set, so this tests the fallback and not the case
    // without tracking.
    state.navDestination.position = cVector3{1.5f, 0.3f, 0.0f, 0.0f};
    ASSERT_TRUE(state.navDestination.Resolve());
    direction.mode = gcValEntityPathDirection::kHeading;
    EXPECT_NEAR(direction.Evaluate(), toPath, 1e-3f) << "no way over the meshes: the path point";
}

TEST_F(PathValues, DistancesPositionsAndNodeValues) {
    gcValEntityPathDistance distance;
    // Mode 0 is the straight distance, 1 leaves out the height, 2 gives the path position and 3 a
    // node's value, here the roll of 170 at node 1. Choice 2 is the path's last position and 3 the
    // expression, held to 0 to 4: 100 becomes 4, the node (20,10,10), whose distance is the root
    // of 600. A NaN expression gives -1.
    struct Case {
        int32_t mode, choice;
        float expression, expected;
    } cases[] = {
        {0, 0, 0.0f, std::sqrt(125.0f)},  {0, 1, 0.0f, std::sqrt(300.0f)}, {1, 1, 0.0f, std::sqrt(200.0f)},
        {2, 0, 0.0f, 1.5f},               {2, 1, 0.0f, 3.0f},              {2, 2, 0.0f, 4.0f},
        {2, 3, 100.0f, 4.0f},             {2, 3, -5.0f, 0.0f},             {0, 3, 100.0f, std::sqrt(600.0f)},
        {3, 3, 1.0f, 170.0f},             {2, 7, 0.0f, 0.0f},              {4, 0, 0.0f, -1.0f},
        {2, 3, std::numeric_limits<float>::quiet_NaN(), -1.0f},
    };
    for (const Case& c : cases) {
        distance.mode = c.mode;
        distance.choice = c.choice;
        Set(distance.position, c.expression);
        EXPECT_NEAR(distance.Evaluate(), c.expected, 1e-3f) << c.mode << " " << c.choice << " " << c.expression;
    }
    follower().path = cObjectHandle{};
    distance.mode = gcValEntityPathDistance::kPosition;
    // Without a path the distance is -1, where the direction value gives 0.
    EXPECT_EQ(distance.Evaluate(), -1.0f);
    follower().path = path.GetHandle();
    gcMovementState* state = mover->movementState;
    // The pointer is saved and put back afterwards, so the entity has its state again when the
    // fixture is torn down.
    mover->movementState = nullptr;
    EXPECT_EQ(distance.Evaluate(), -1.0f);
    mover->movementState = state;
}

// ---- Point values ----

TEST_F(Navigation, PointValuesFromAPointOrTheEventLocation) {
    // All six numbers differ, and differ again from those of the event location, so a swapped
    // component or source shows up. Components 0 to 2 are yaw, pitch and roll, 3 to 5 are x, y and
    // z, and others give 0.
    point.transform = Placed(1.0f, 2.0f, 3.0f, 30.0f, 20.0f, 10.0f);
    const cTransform location = Placed(-4.0f, -5.0f, -6.0f, -60.0f, -15.0f, 25.0f);
    gcValPointValue value;
    value.point.selector.object = point.GetHandle();
    struct Case {
        int32_t component;
        float fromPoint, fromEvent;
    } cases[] = {{0, 30.0f, -60.0f}, {1, 20.0f, -15.0f}, {2, 10.0f, 25.0f}, {3, 1.0f, -4.0f},
                 {4, 2.0f, -5.0f},   {5, 3.0f, -6.0f},   {6, 0.0f, 0.0f},   {-1, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        value.component = c.component;
        value.source = gcValPointValue::kPoint;
        EXPECT_NEAR(value.Evaluate(), c.fromPoint, 1e-3f) << c.component;
        value.source = gcValPointValue::kEventLocation;
        // The context keeps only the address of the local transform. It is set back to null in
        // each pass, which also tests an event without a location.
        context.eventLocation = &location;
        EXPECT_NEAR(value.Evaluate(), c.fromEvent, 1e-3f) << c.component;
        context.eventLocation = nullptr;
        EXPECT_EQ(value.Evaluate(), 0.0f);
    }
    value.component = gcValPointValue::kX;
    value.source = 2;
    EXPECT_EQ(value.Evaluate(), 0.0f);
    value.source = gcValPointValue::kPoint;
    value.point.selector.object = mover->GetHandle();
    EXPECT_EQ(value.Evaluate(), 0.0f) << "an entity is no point";
}

}  // namespace
