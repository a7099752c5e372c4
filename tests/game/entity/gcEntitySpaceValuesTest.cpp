/*
 * Checks three script values that measure entities in space: gcValEntityDirection gives angles,
 * gcValEntityDistance lengths and gcValEntityScreenValue positions and sizes on a camera's screen.
 * The fixtures place the entities and put them into the shared context; a test then changes public
 * fields and calls Evaluate, which takes no arguments and finds its entities through that context.
 * Settings carry over from one check to the next within a test, so the order of the steps matters.
 * The last tests write the values to chunks, read them back, also under other version numbers, and
 * compare their printed texts.
 */
#include "game/entity/gcEntitySpaceValues.h"

#include "cCore/cMatrix3.h"
#include "cCore/cMemoryStream.h"
#include "engine/physics/eBipedController.h"
#include "engine/physics/eCollisionBody.h"
#include "engine/physics/eSimulatedControllerTemplate.h"
#include "engine/world/path/ePoint.h"
#include "game/entity/gcAimSolvers.h"
#include "game/flow/gcDataServiceEntries.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcViewport.h"
#include "game/script/gcValNumber.h"
#include "tests/game/entity/EntityStatementKit.h"
#include "tests/game/entity/EntityValueKit.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitBiped.h"
#include "tests/kit/kitModels.h"
#include "tests/kit/kitNav.h"
#include "tests/kit/kitPhysics.h"
#include "tests/kit/kitShapes.h"
#include "tests/kit/kitScript.h"

#include <cmath>
#include <functional>
#include <memory>

namespace {

// Makes a new node on each call, so no two operands share one; Set hands it to its operand.
gcValNumber* Number(float value) {
    auto* number = new gcValNumber;
    number->value = value;
    return number;
}

// Angles are in degrees. Heading 0 looks along +y and grows counterclockwise seen from above: 90
// is -x, -90 is +x and 180 is -y. The expected headings in the tests below rest on this.
cTransform At(float x, float y, float z, float heading = 0.0f, float pitch = 0.0f, float roll = 0.0f) {
    cTransform t = TransformIdentity();
    t.rotation.SetFromEuler(heading, pitch, roll);
    t.translation = cVector3{x, y, z, 0.0f};
    return t;
}

// A source entity at the origin heading 90 and a second one at (10, 0, 0),
// each with a controller; the source is the initiator, the second
// participant 1.
class SpaceValues : public EntityStatementTest {
protected:
    void SetUp() override {
        // The base fixture comes first because red, world and context, used from here on, are not
        // set up in this class.
        EntityStatementTest::SetUp();
        kit::RegisterEntityKitClasses();
        // The controller template goes into red before Active makes the two entities from it; that
        // is how each gets its controller.
        ASSERT_TRUE(red->controllerTemplates.Resize(1));
        red->controllerTemplates.SetElement(0, new kit::TestControllerTemplate);
        source = Active(red, "source");
        second = Active(red, "second");
        source->SetTransform(At(0, 0, 0, 90), true);
        second->SetTransform(At(10, 0, 0), true);
        context.initiator = source;
        context.participant1 = second;
        // One past kInitiator selects participant 1, the entity stored in the context just above.
        // The first selector keeps its default, the initiator.
        direction.second.objectSelector.kind = gcObjectSelector::kInitiator + 1;
        distance.second.objectSelector.kind = gcObjectSelector::kInitiator + 1;
    }

    // Takes integers as well and turns them into float. Clearing first lets a test set the same
    // operand repeatedly.
    template <class T>
    static void Set(gcOperand& operand, T value) {
        operand.Clear();
        operand.SetChild(Number(float(value)));
    }

    gcEntity* source = nullptr;
    gcEntity* second = nullptr;
    // Both start with their defaults in each test: the direction is the source's own heading, the
    // distance the full length to the second entity. Tests name only what differs.
    gcValEntityDirection direction;
    gcValEntityDistance distance;
};

// ---- Direction ----

TEST_F(SpaceValues, RollOnBothBranches) {
    direction.mode = gcValEntityDirection::kRoll;
    direction.towards = gcValEntityDirection::kSecondEntity;
    context.participant1 = nullptr;  // the roll needs nothing else
    struct Case {
        float heading, pitch, roll, expected;
    } cases[] = {
        {30.0f, 20.0f, 40.0f, 40.0f},
        {0.0f, 0.0f, -120.0f, -120.0f},
        {25.0f, 90.0f, 0.0f, 0.0f},  // at the pole the roll takes the heading's turn
    };
    for (const Case& c : cases) {
        source->SetTransform(At(0, 0, 0, c.heading, c.pitch, c.roll), true);
        cMatrix3 m;
        m.SetFromEuler(c.heading, c.pitch, c.roll);
        // With the pitch at 90 degrees, heading and roll turn about the same axis and cannot be
        // told apart, so the expected angle is taken from the matrix and the table's last column
        // is ignored. Of the three rows only the last gets here; 57.2957795 turns radians into
        // degrees.
        const float expected = std::fabs(std::fabs(c.pitch) - 90.0f) < 1e-5f
                                   ? std::atan2(m.row2.x, m.row0.x) * 57.2957795f
                                   : c.expected;
        EXPECT_NEAR(direction.Evaluate(), expected, 1e-3f) << c.heading << " " << c.pitch;
        EXPECT_NEAR(MatrixRollDegrees(m), expected, 1e-3f);
    }
}

TEST_F(SpaceValues, DirectionsTowardsEachTarget) {
    EXPECT_NEAR(direction.Evaluate(), 90.0f, 1e-4f) << "the source's own heading";
    direction.towards = gcValEntityDirection::kSecondEntity;
    // The second entity lies along +x, which is heading -90.
    EXPECT_NEAR(direction.Evaluate(), -90.0f, 1e-4f);
    direction.relative = true;
    // The source's heading is subtracted: -90 - 90 = -180, which is reported as 180.
    EXPECT_NEAR(direction.Evaluate(), 180.0f, 1e-3f) << "behind the source";
    direction.relative = false;

    ePoint::GetStaticType();  // the reference checks its target against the record
    ePoint point;
    point.SetName("spot");
    // The direction finds the point through its handle alone, so the point is marked loaded and
    // registered before that handle is taken.
    point.flags |= cObject::kLoaded;
    ASSERT_TRUE(point.RegisterHandle());
    point.transform = At(0, 10, 10);
    direction.point.selector.object = point.GetHandle();
    direction.towards = gcValEntityDirection::kPoint;
    direction.mode = gcValEntityDirection::kPitch;
    // Ten units away on the ground and ten up: atan(10 / 10) is 45 degrees.
    EXPECT_NEAR(direction.Evaluate(), 45.0f, 1e-4f);

    const cTransform location = At(-5, 0, 0);
    // The context keeps only the address, so location has to stay alive until the pointer is
    // cleared further down.
    context.eventLocation = &location;
    direction.towards = gcValEntityDirection::kEventLocation;
    direction.mode = gcValEntityDirection::kHeading;
    EXPECT_NEAR(direction.Evaluate(), 90.0f, 1e-4f);

    direction.towards = gcValEntityDirection::kCamera;
    direction.camera.mode = gcDesiredCamera::kViewport1;
    // The services and the viewports must be set up before a camera state can be fetched. Viewport
    // 1 of the selector is index 0 here.
    InstallFlowDataServices();
    ASSERT_TRUE(InitViewports());
    GetViewportCameraState(0)->camera.SetViewTransform(At(0, -4, 0), true);
    EXPECT_NEAR(direction.Evaluate(), 180.0f, 1e-3f);
    ResetViewports();

    // Unresolved targets give 0.0, in the physics modes as well.
    context.eventLocation = nullptr;
    direction.towards = gcValEntityDirection::kEventLocation;
    // Mode 2, the roll, is left out because it needs no target and would still give an angle.
    for (uint32_t mode : {0u, 1u, 3u, 4u}) {
        direction.mode = mode;
        EXPECT_EQ(direction.Evaluate(), 0.0f) << mode;
    }
    // Values 0 to 4 name the targets; 5 is outside them and counts as unresolved.
    direction.towards = 5;
    direction.mode = gcValEntityDirection::kHeading;
    EXPECT_EQ(direction.Evaluate(), 0.0f);
}

TEST_F(SpaceValues, LeadAimMeetsAMovingEntity) {
    // Aimed from the origin at the meeting point, the shot turns atan(5.7735 / 10) = 30 degrees
    // from +x towards +y, so the heading is -90 + 30 = -60. With lead off, the speed that is still
    // set has no effect.
    direction.towards = gcValEntityDirection::kSecondEntity;
    direction.lead = 1;
    Set(direction.speed, 10);
    second->movementState->velocity = cVector3{0.0f, 5.0f, 0.0f, 0.0f};
    // 100 + 25 t^2 = 100 t^2: met at (10, 5.7735) after t = 1.1547.
    EXPECT_NEAR(direction.Evaluate(), -60.0f, 1e-3f);
    direction.lead = 0;
    EXPECT_NEAR(direction.Evaluate(), -90.0f, 1e-4f);
}

TEST_F(SpaceValues, OffsetsAndTheLaunchPitch) {
    direction.towards = gcValEntityDirection::kSecondEntity;
    direction.mode = gcValEntityDirection::kPitch;
    // The target is raised by 10 at a distance of 10, hence 45 degrees.
    direction.offsetMode = gcValEntityDirection::kHeightOffset;
    Set(direction.offset, 10);
    EXPECT_NEAR(direction.Evaluate(), 45.0f, 1e-4f);

    direction.offsetMode = gcValEntityDirection::kCircleOffset;
    EXPECT_NEAR(direction.Evaluate(), 45.0f, 1e-4f) << "angle 0: up by the radius";
    // The angle turns the offset about the line to the target: at 90 the radius of 10 points along
    // +y, the aim goes to (10, 10, 0) and the heading is -45.
    Set(direction.angle, 90);
    direction.mode = gcValEntityDirection::kHeading;
    EXPECT_NEAR(direction.Evaluate(), -45.0f, 1e-3f) << "angle 90: to the side";
    // Without an offset operand the radius comes from the second entity's model. It is still zero
    // for the first check; then 5 * 2 = 10 gives the same 45 degrees as the explicit radius did.
    direction.offset.Clear();
    direction.angle.Clear();
    direction.mode = gcValEntityDirection::kPitch;
    EXPECT_NEAR(direction.Evaluate(), 0.0f, 1e-4f) << "no radius: unchanged";
    second->model.radius = 5.0f;
    second->model.scale = 2.0f;
    EXPECT_NEAR(direction.Evaluate(), 45.0f, 1e-4f) << "the second entity's radius times its scale";
    // A missing target wins over the offset: the answer is 0 and not the angle of an offset from
    // nowhere. The participant is put back because the launch checks need it.
    context.participant1 = nullptr;
    EXPECT_EQ(direction.Evaluate(), 0.0f);
    context.participant1 = second;

    gcMap map;  // gravity (0, 0, -9.8)
    direction.offsetMode = gcValEntityDirection::kNoOffset;
    Set(direction.speed, 15);
    Set(direction.gravity, 0);
    EXPECT_NEAR(direction.Evaluate(), 0.0f, 1e-4f) << "gravity 0 keeps the geometric pitch";
    Set(direction.gravity, 2);
    for (bool high : {false, true}) {
        direction.highArc = high;
        // The expected angle comes from the solver itself, so this tests that speed, gravity and
        // arc are passed on, not the solver's arithmetic. The last check keeps the angle away from
        // the geometric pitch of 0, which an ignored launch would give.
        const float expected = SolveLaunchPitch(cVector3{0, 0, 0, 0}, cVector3{10, 0, 0, 0}, 15.0f, 2.0f, high, false);
        EXPECT_NEAR(direction.Evaluate(), expected, 1e-3f) << high;
        EXPECT_GT(std::fabs(expected), 1.0f);
    }
}

// Heading 90 and a velocity (0, 3, 4): in the frame (3, 0, 4).
void ExpectPhysicsAngles(gcValEntityDirection& direction) {
    // The velocity runs along +y, so its heading is 0, or 0 - 90 = -90 relative to the source. Its
    // pitch is atan(4 / 3) = 53.1301 in both cases, since a heading turns about the vertical and
    // leaves height and ground length as they are.
    struct Case {
        uint32_t mode;
        bool relative;
        float expected;
    } cases[] = {{3, false, 0.0f}, {4, false, 53.1301f}, {3, true, -90.0f}, {4, true, 53.1301f}};
    for (const Case& c : cases) {
        direction.mode = c.mode;
        direction.relative = c.relative;
        EXPECT_NEAR(direction.Evaluate(), c.expected, 1e-3f) << c.mode << c.relative;
    }
}

TEST_F(SpaceValues, PhysicsModesTakeTheSimulatedBodysVelocity) {
    kit::PhysicsScene scene;
    std::vector<std::unique_ptr<eShape>> shapes;
    shapes.push_back(kit::MakeBox(0.5f, 0.5f, 0.5f));
    kit::BodyOptions awake;
    // Keeps the body awake, so that the velocity written below belongs to a moving body.
    awake.configFlags |= eSimulatedControllerConfig::kNeverSleeps;
    ASSERT_EQ(scene.AddParts(std::move(shapes), 0, At(0, 0, 0, 90), awake, &source->model), &source->model);
    kit::PhysicsScene::Body(&source->model).linearVelocity = cVector3{0.0f, 3.0f, 4.0f, 0.0f};
    ExpectPhysicsAngles(direction);
    scene.Remove(&source->model);
    // The scene is local and dies before the entity does. The model is taken out and its pointer
    // cleared so that the entity's teardown does not follow it.
    source->model.scene = nullptr;
}

TEST_F(SpaceValues, PhysicsModesTakeTheBipedsVelocity) {
    kit::BipedScene scene;
    eBipedController* biped = scene.AddBiped(kit::MakeCapsule(0.3f, 0.5f), At(0, 0, 0, 90), 80.0f, 50.0f, &source->model);
    ASSERT_NE(biped, nullptr);
    ASSERT_NE(biped->GetActiveBody(), nullptr);
    // The same velocity as for the simulated body, so both kinds of controller must yield the same
    // angles.
    biped->GetActiveBody()->linearVelocity = cVector3{0.0f, 3.0f, 4.0f, 0.0f};
    ExpectPhysicsAngles(direction);
    // The biped's model is detached by hand: controller, flags and scene pointer are cleared
    // before the local scene is destroyed.
    source->model.SetActiveController(nullptr);
    source->model.SetFlags(0, geomflags::Collidable | geomflags::Active);
    source->model.scene = nullptr;
}

TEST_F(SpaceValues, PhysicsModesWithoutAController) {
    // What is missing is the model's physics controller; the source does have an entity controller
    // from the fixture. The target resolves, so the pitch is -90 here and not the 0 of an
    // unresolved target.
    direction.mode = gcValEntityDirection::kPhysicsHeading;
    EXPECT_EQ(direction.Evaluate(), 0.0f);
    direction.mode = gcValEntityDirection::kPhysicsPitch;
    EXPECT_EQ(direction.Evaluate(), -90.0f);
    direction.mode = 5;
    EXPECT_EQ(direction.Evaluate(), 0.0f);
}

// ---- Distance ----

TEST_F(SpaceValues, DistanceAxesSquaredAndRelative) {
    // Chosen for whole results: 3, 4 and 12 give a full length of 13 and a length in the ground
    // plane of 5.
    second->SetTransform(At(3, 4, 12), true);
    struct Case {
        uint32_t axis;
        bool squared, relative;
        float expected;
    } cases[] = {
        {0, false, false, 3.0f}, {1, false, false, 4.0f}, {2, false, false, 12.0f},
        {3, false, false, 13.0f}, {4, false, false, 5.0f},
        {0, true, false, 9.0f},  {3, true, false, 169.0f}, {4, true, false, 25.0f},
        // Heading 90: the frame's x is world y, its y world -x.
        {0, false, true, 4.0f},  {1, false, true, -3.0f}, {1, true, true, 9.0f}, {3, false, true, 13.0f},
        {5, false, false, 0.0f},
    };
    for (const Case& c : cases) {
        distance.axis = c.axis;
        distance.squared = c.squared;
        distance.relative = c.relative;
        EXPECT_NEAR(distance.Evaluate(), c.expected, 1e-4f) << c.axis << c.squared << c.relative;
    }
    // The table ends on axis 5, which answers 0 whatever the distance is, so the fields go back to
    // plain length before the event location is measured.
    distance.axis = gcValEntityDistance::kLength;
    distance.squared = distance.relative = false;
    const cTransform location = At(0, 0, 2);
    context.eventLocation = &location;
    distance.towards = gcValEntityDistance::kEventLocation;
    EXPECT_NEAR(distance.Evaluate(), 2.0f, 1e-5f);
    // Target 3 is left out: it is the height over the navigation mesh, which needs neither pointer
    // and answers -1 without a mesh.
    for (uint32_t towards : {0u, 1u, 2u, 4u}) {
        distance.towards = towards;
        context.participant1 = nullptr;
        context.eventLocation = nullptr;
        EXPECT_EQ(distance.Evaluate(), 0.0f) << towards;
    }
}

TEST_F(SpaceValues, ABoneNamesItsPointAndAMissingOneTheEntitysPosition) {
    const std::unique_ptr<kit::ModelFixture> fixture = kit::MakeModelFixture();
    gcEntityTemplate* modelled = world.MakeTemplate("modelled");
    modelled->geometryTemplate = fixture->modelTemplate->GetHandle();
    gcEntity* boned = Active(modelled, "boned");
    boned->SetTransform(At(0, 0, 0), true);
    // The first selector picks the initiator, so replacing it makes the entity with a model the
    // source.
    context.initiator = boned;
    cTransform tip;
    boned->model.GetBoneMatrix(boned->model.FindBone("tip", 0), tip);
    // Makes sure the bone is clearly off the entity's position. Even a tip 0.5 straight up would
    // be 10.0125 from the target, well outside the tolerance around the 10.0 of a missing bone.
    ASSERT_GT(tip.translation.Length(), 0.5f);
    struct Case {
        const char* bone;
        float expected;
    } cases[] = {{"tip", tip.translation.Distance(cVector3{10, 0, 0, 0})}, {"nose", 10.0f}, {"", 10.0f}};
    for (const Case& c : cases) {
        distance.bone.name.SetText(c.bone);
        EXPECT_NEAR(distance.Evaluate(), c.expected, 1e-4f) << c.bone;
    }
}

TEST_F(SpaceValues, HeightOverTheNavigationMesh) {
    distance.towards = gcValEntityDistance::kHeightOverNavMesh;
    source->SetTransform(At(1.5f, 1.25f, 0.25f), true);
    EXPECT_EQ(distance.Evaluate(), -1.0f) << "no mesh to place a location on";
    kit::NavMeshSet meshes;
    kit::AddNavGrid(meshes);
    meshes.RegisterAll();
    // The result is the mesh's height minus the entity's: 0 - 0.25. Squaring it below gives 0.0625
    // and loses the sign.
    EXPECT_NEAR(distance.Evaluate(), -0.25f, 1e-5f) << "the mesh lies 0.25 below";
    distance.squared = true;
    EXPECT_NEAR(distance.Evaluate(), 0.0625f, 1e-5f);
    distance.squared = false;
    // The controller's location is used and placed again in place.
    eNavLocation& stored = source->movementState->navLocation;
    // Places the stored location once, so that the triangle remembered next is a real one to
    // compare with.
    ASSERT_TRUE(source->GetCurrentController()->UpdateNavLocation());
    const uint32_t before = stored.triangle;
    // Moves the stored point one unit along x and up to height 1 behind the controller's back.
    // Evaluate has to place it anew, which changes the triangle and brings z back to 0. Measured
    // from the stored height the result would have been -1, not -0.25.
    stored.position = cVector3{2.5f, 1.25f, 1.0f, 0.0f};
    EXPECT_NEAR(distance.Evaluate(), -0.25f, 1e-5f) << "against the entity's own height";
    EXPECT_NE(stored.triangle, before);
    EXPECT_NEAR(stored.position.z, 0.0f, 1e-5f);
    // A named bone always starts afresh at the entity's position: the stored
    // location stays where it was.
    stored.position = cVector3{2.5f, 1.25f, 1.0f, 0.0f};
    // This model has no such bone, so the entity's position is used. The height of 1 acts as a
    // marker: had the stored location been used, it would have dropped to 0 as before.
    distance.bone.name.SetText("hand");
    EXPECT_NEAR(distance.Evaluate(), -0.25f, 1e-5f);
    EXPECT_EQ(stored.position.z, 1.0f);
}

// ---- Screen ----

class ScreenValues : public SpaceValues {
protected:
    void SetUp() override {
        SpaceValues::SetUp();
        InstallFlowDataServices();
        ASSERT_TRUE(InitViewports());
        // Points into the viewport state, so it must not be used after TearDown has reset the
        // viewports.
        view = &GetViewportCameraState(0)->camera;
        view->SetViewport(nullptr, true);
        view->viewport[2] = 640;
        view->viewport[3] = 480;
        view->SetPerspective(75.0f, 0.1f, 1000.0f);
        view->SetViewTransform(At(0, -10, 0), true);  // looking along +y at the origin
        screen.camera.mode = gcDesiredCamera::kViewport1;
        source->SetTransform(At(0, 0, 0), true);
        // Radius times scale gives the world size of 2 that the expected widths and heights start
        // from.
        source->model.radius = 1.0f;
        source->model.scale = 2.0f;
    }
    void TearDown() override {
        ResetViewports();
        SpaceValues::TearDown();
    }
    eCamera* view = nullptr;
    gcValEntityScreenValue screen;
};

TEST_F(ScreenValues, EveryMode) {
    screen.mode = gcValEntityScreenValue::kWorldSize;
    EXPECT_EQ(screen.Evaluate(), 2.0f);
    float horizontal = 0.0f, vertical = 0.0f;
    // Read back from the frustum, so the test need not assume which axis the 75 degrees belong to.
    view->localFrustum.GetFieldOfView(horizontal, vertical);
    // The entity sits in the middle of the view, so x and y are 0: they count from the screen's
    // centre. The sizes are the world size of 2 over the tangent of half the field of view,
    // divided by the distance of 10 and multiplied by the pixels. Mode 6 is unknown and gives -1.
    struct Case {
        uint32_t mode;
        float expected;
    } cases[] = {
        {0, 0.0f},
        {1, 0.0f},
        {2, 2.0f / std::tan(horizontal * 0.5f / 57.2957795f) / 10.0f * 640.0f},
        {3, 2.0f / std::tan(vertical * 0.5f / 57.2957795f) / 10.0f * 480.0f},
        {4, 1.0f},
        {6, -1.0f},
    };
    for (const Case& c : cases) {
        screen.mode = c.mode;
        EXPECT_NEAR(screen.Evaluate(), c.expected, 1e-2f) << c.mode;
    }
    // Raised and off to the right: x and y grow.
    Set(screen.height, 2);
    source->SetTransform(At(3, 0, 0), true);
    screen.mode = gcValEntityScreenValue::kScreenX;
    const float x = screen.Evaluate();
    screen.mode = gcValEntityScreenValue::kScreenY;
    const float y = screen.Evaluate();
    EXPECT_GT(x, 0.0f);
    EXPECT_GT(y, 0.0f);
    // The point is 3 to the right and 2 up at a single depth, so the ratio is 3 / 2 whatever the
    // field of view.
    EXPECT_NEAR(x / y, 1.5f, 1e-3f);
}

TEST_F(ScreenValues, LeadProjectsWhereAShotFromTheCameraMeetsTheEntity) {
    source->movementState->velocity = cVector3{5.0f, 0.0f, 0.0f, 0.0f};
    screen.lead = 1;
    Set(screen.height, 3);  // not used with lead
    Set(screen.speed, 10);
    // 100 + 25 t^2 = 100 t^2: met at (5.7735, 0, 0).
    cVector3 expected;
    view->WorldToScreen(cVector3{5.7735f, 0.0f, 0.0f, 0.0f}, &expected, -1, -1);
    EXPECT_NEAR(screen.Evaluate(), expected.x, 1e-2f);
    // Guards the comparison above: an expected x near 0 would also match an entity that is not led
    // at all.
    EXPECT_GT(expected.x, 1.0f);
    screen.mode = gcValEntityScreenValue::kScreenY;
    // A height of 3 would have moved the point up, so 0 shows that it was ignored.
    EXPECT_NEAR(screen.Evaluate(), 0.0f, 1e-3f);
    // The entity moves at 5 and the shot at 1, so 100 + 25 t^2 = t^2 has no solution and the
    // entity's position at the centre is used.
    Set(screen.speed, 1);  // never met: the entity's own point
    screen.mode = gcValEntityScreenValue::kScreenX;
    EXPECT_NEAR(screen.Evaluate(), 0.0f, 1e-3f);
}

TEST_F(ScreenValues, TheOnScreenTestWritesTheTemps) {
    screen.mode = gcValEntityScreenValue::kOnScreen;
    view->lodScale = 0.5f;
    // Filled with another value so that the write can be seen. The test stores x in temp 0 and the
    // depth times lodScale in temp 2.
    params.temp[2] = 7.0f;
    EXPECT_EQ(screen.Evaluate(), 1.0f);
    EXPECT_NEAR(params.temp[0], 0.0f, 1e-3f);
    cVector3 projected;
    view->WorldToScreen(cVector3{0, 0, 0, 0}, &projected, -1, -1);
    EXPECT_NEAR(params.temp[2], projected.z * 0.5f, 1e-5f);
    source->SetTransform(At(0, -20, 0), true);  // behind the camera
    EXPECT_EQ(screen.Evaluate(), 0.0f);

    // Selects no camera. The -1 for a missing camera or entity stays distinct from the 0 of an
    // entity that is merely off screen.
    screen.camera.mode = gcDesiredCamera::kUpdatingCamera + 10;
    EXPECT_EQ(screen.Evaluate(), -1.0f);
    context.initiator = nullptr;
    EXPECT_EQ(screen.Evaluate(), -1.0f);
}

// ---- Chunks and texts ----

size_t U32At(const std::vector<uint8_t>& bytes, size_t at) {
    // Joins four bytes, lowest first, whatever the machine's own order: 0C 00 00 00 gives 12. The
    // bytes are widened before shifting so that a high top byte cannot overflow an int.
    return size_t(bytes[at]) | size_t(bytes[at + 1]) << 8 | size_t(bytes[at + 2]) << 16 | size_t(bytes[at + 3]) << 24;
}

// Where the chunk that ends (its end marker included) at end begins.
size_t ChunkEndingAt(const std::vector<uint8_t>& bytes, size_t end) {
    // Walks back in steps of 4 from the smallest possible chunk, a header of 12 bytes and an end
    // marker of 4. The start marker alone could also occur in data, so the next word must hold the
    // position of the end marker, end - 4, too. The position is unsigned, hence the break before
    // it could wrap below zero.
    for (size_t at = end - 16; at + 8 <= end; at -= 4) {
        if (U32At(bytes, at) == 0xBBBBBBBBu && U32At(bytes, at + 4) == end - 4) return at;
        if (at < 4) break;
    }
    ADD_FAILURE() << "no chunk ends at " << end;
    return end;
}

TEST_F(SpaceValues, ChunksRoundTripAndOlderDirectionsKeepTheirDefaults) {
    std::unique_ptr<gcValEntityDirection> full(kit::InGame<gcValEntityDirection>());
    full->mode = 3;
    full->towards = 4;
    full->lead = 1;
    full->offsetMode = 2;
    full->relative = full->highArc = full->arcCorrection = true;
    full->bone.name.SetText("hand");
    Set(full->bone.number, 2);
    full->secondBone.name.SetText("head");
    Set(full->secondBone.number, 1);
    // Different numbers in each operand, so that two swapped while reading or copying would show.
    Set(full->speed, 3);
    Set(full->gravity, 4);
    Set(full->offset, 5);
    Set(full->angle, 6);
    full->camera.mode = gcDesiredCamera::kViewport2;
    EXPECT_TRUE(kit::ReadsAndCopiesEqual(*full));

    std::unique_ptr<gcValEntityDistance> distanceFull(kit::InGame<gcValEntityDistance>());
    distanceFull->towards = 3;
    distanceFull->axis = 4;
    distanceFull->squared = distanceFull->relative = true;
    distanceFull->bone.name.SetText("foot");
    Set(distanceFull->secondBone.number, 3);
    EXPECT_TRUE(kit::ReadsAndCopiesEqual(*distanceFull));

    std::unique_ptr<gcValEntityScreenValue> screenFull(kit::InGame<gcValEntityScreenValue>());
    screenFull->mode = 4;
    screenFull->lead = 1;
    screenFull->bone.SetText("eye");
    Set(screenFull->speed, 1);
    Set(screenFull->reserved, 2);
    Set(screenFull->height, 3);
    screenFull->camera.mode = gcDesiredCamera::kViewport3;
    EXPECT_TRUE(kit::ReadsAndCopiesEqual(*screenFull));

    // Version 10 lacks the bone index; version 9 the camera too.
    const std::vector<uint8_t> bytes = kit::Written(*full);
    // The second word holds the position of the outer end marker, which is also where the last
    // inner chunk ends. From there the search goes back one chunk at a time: first the bone index,
    // then the camera.
    const size_t end = U32At(bytes, 4);
    const size_t index = ChunkEndingAt(bytes, end);
    const size_t camera = ChunkEndingAt(bytes, index);
    for (uint32_t version : {10u, 9u}) {
        const size_t cut = version == 10 ? index : camera;
        kit::Bytes older;
        // Copies the content behind the 12 header bytes up to the cut and wraps it in an older
        // version. Inner chunks store absolute end positions, which stay right because the content
        // starts at the same offset again.
        older.Open(version).Append(std::vector<uint8_t>(bytes.begin() + 12, bytes.begin() + long(cut))).Close();
        gcValEntityDirection read;
        // The camera and bone index start out wrong on purpose: reading an older chunk has to put
        // the defaults back, not just leave alone what the chunk lacks.
        read.camera.mode = gcDesiredCamera::kViewport4;
        Set(read.bone.number, 9);
        cMemoryStream stream(older.Get());
        ASSERT_TRUE(read.Read(stream, nullptr)) << version;
        EXPECT_EQ(stream.GetPosition(), older.Size());
        EXPECT_FALSE(read.bone.number.IsSet());
        EXPECT_EQ(read.camera.mode, version == 9 ? gcDesiredCamera::kEntityCamera : gcDesiredCamera::kViewport2);
        EXPECT_EQ(read.angle.Evaluate(), 6.0f);
        EXPECT_EQ(read.offsetMode, 2u);
    }
    // Other versions are skipped whole.
    for (const cBase* node : std::initializer_list<const cBase*>{full.get(), distanceFull.get(), screenFull.get()}) {
        // Versions 8 and 12 are for the direction; for the other two values the body swaps them
        // for 3 and 8.
        for (uint32_t other : {8u, 12u}) {
            std::vector<uint8_t> changed = kit::Written(*node);
            if (node != full.get()) other = other == 8 ? 3 : 8;
            // Overwrites only the version word at bytes 8 to 11, lowest byte first, so the rest of
            // the chunk stays well formed.
            for (int i = 0; i < 4; ++i) changed[8 + size_t(i)] = uint8_t(other >> (8 * i));
            std::unique_ptr<cBase> fresh(node->GetType()->factory(GetGamePool(), nullptr));
            const std::vector<uint8_t> defaults = kit::Written(*fresh);
            cMemoryStream stream(changed);
            EXPECT_FALSE(fresh->Read(stream, GetGamePool())) << node->GetType()->id << " " << other;
            // Although Read reports failure, the stream stands behind the chunk, so whatever
            // follows can still be read, and the object keeps its defaults byte for byte.
            EXPECT_EQ(stream.GetPosition(), changed.size());
            EXPECT_TRUE(kit::SameBytes(defaults, kit::Written(*fresh)));
        }
    }
}

TEST_F(SpaceValues, Texts) {
    // The rows build on each other: each changes the fixture's two values further and nothing is
    // reset in between. For example, squared is switched on in the third row and still shows in
    // the last, so rows cannot be reordered or removed alone.
    struct Case {
        std::function<void()> set;
        std::string direction, distance;
    } cases[] = {
        {[] {}, "<Initiator>.Heading", "<Initiator>.DistanceTo( <Participant1> )"},
        {[this] {
             direction.relative = distance.relative = true;
             direction.towards = 1;
             direction.secondBone.name.SetText("head");
             distance.secondBone.name.SetText("head");
             distance.axis = 0;
         },
         "<Initiator>.RelativeHeadingTo( <Participant1>.head )", "<Initiator>.RelativeDistanceToX( <Participant1>.head )"},
        {[this] {
             direction.relative = distance.relative = false;
             direction.towards = 3;
             distance.towards = 2;
             direction.mode = 4;
             distance.squared = true;
             distance.axis = 4;
             // A name with a format specifier must come out unchanged, not be taken as a format.
             // The bone's number follows it directly, printed as 2.000.
             direction.bone.name.SetText("50%s");
             Set(direction.bone.number, 2);
         },
         "<Initiator>.50%s2.000.PhysicsPitchTo( EventLocation )", "<Initiator>.SquaredDistanceToXY( EventLocation )"},
        {[this] {
             direction.towards = 4;
             direction.mode = 9;
             distance.towards = 3;
             distance.axis = 3;
             direction.bone.name.Clear();
             direction.bone.number.Clear();
         },
         "<Initiator>.???To( Camera[ <Initiator>.Camera ] )", "<Initiator>.SquaredDistanceTo( HeightOverNavMesh )"},
        {[this] {
             direction.towards = 2;
             direction.mode = 2;
             distance.towards = 1;
             distance.axis = 7;
         },
         "<Initiator>.RollTo( <none> )", "<Initiator>.SquaredDistanceTo???" "( <none> )"},
    };
    for (const Case& c : cases) {
        c.set();
        EXPECT_EQ(kit::Text(direction), c.direction);
        EXPECT_EQ(kit::Text(distance), c.distance);
    }
    gcValEntityScreenValue screen;
    const char* const words[] = {"X", "Y", "Width", "Height", "IsOnScreen", "WorldSize", "???"};
    for (uint32_t mode = 0; mode < 7; ++mode) {
        screen.mode = mode;
        EXPECT_EQ(kit::Text(screen), std::string("<Initiator>.Screen") + words[mode]);
    }
}

}  // namespace
