/*
 * Drives the cast statement from four sides: the start, direction and length that SetUpCast works
 * out, the number Evaluate answers, the events a hit runs, and the chunk and script text. The
 * fixture builds one small scene, lets the flow hooks reach it through mapScene and viewCamera,
 * and pushes a script frame that TearDown pops. Tests that watch an event append a Spy, which
 * copies the running event into the global seen, so seen is reset between evaluations. The wall's
 * near face lies at y = 9.5, so the caster measures 9.5 and the camera 14.5.
 */
#include "game/entity/gcDoEntityCastRay.h"

#include "cCore/cMemoryStream.h"
#include "engine/video/eCamera.h"
#include "engine/world/path/ePoint.h"
#include "game/data/gcDataServices.h"
#include "game/data/gcDesiredEventParams.h"
#include "game/data/gcDesiredObjectKinds.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityServiceEntries.h"
#include "game/flow/gcSurface.h"
#include "game/script/gcScriptFrame.h"
#include "game/script/gcValNumber.h"
#include "tests/kit/kitEntity.h"
#include "tests/kit/kitQueries.h"
#include "tests/kit/kitScript.h"
#include "tests/kit/kitShapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Replaces the operand's number (SetChild leaves the old one to the caller).
void Set(gcOperand& operand, float value) {
    auto* number = new gcValNumber;
    number->value = value;
    // Fetched before SetChild, because afterwards Get would return the new number and the old one
    // would be lost. Deleting a null pointer does nothing, so an operand without a number works
    // too.
    gcExpression* old = operand.Get();
    operand.SetChild(number);
    delete old;
}

// Leaves the rotation at identity, which in these tests means facing +y.
cTransform At(float x, float y, float z) {
    cTransform t = TransformIdentity();
    t.translation = cVector3{x, y, z, 0.0f};
    return t;
}

// Compares x, y and z and leaves w out. The label tells which table row failed, since many rows
// share these lines.
void ExpectNear(const cVector3& a, const cVector3& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

// What the "OnCollide" spy saw of the running event; it answers 7.
struct Seen {
    int runs = 0;
    gcEventContext context;
    cTransform location;
    float param1 = 0.0f;
};
// Global because the statement under test holds the Spy, while the test needs the record after
// Evaluate has returned.
Seen seen;

class Spy final : public gcAction {
public:
    // A Spy has no fields of its own, so there is nothing to copy.
    void CopyFrom(const cBase*) override {}
    float Evaluate() override {
        ++seen.runs;
        seen.context = *gcScriptFrame::GetContext();
        // The copied context holds just a pointer to the location, so the transform itself is
        // copied here, while the event is still running and the pointer is good.
        if (seen.context.eventLocation != nullptr) seen.location = *seen.context.eventLocation;
        gcEventParams* params = gcScriptFrame::GetParams();
        seen.param1 = params->param[0];
        // The answer is left in the params together with the return flag. 7 differs from any
        // distance the scene gives, so a test can tell whether the statement returned the event's
        // answer or its own 9.5.
        params->result = 7.0f;
        params->flags |= gcEventParams::kReturnFlag;
        return 7.0f;
    }
};

// The hooks installed in SetUp capture nothing, so what they hand out has to live at namespace
// scope. SetUp points both at the current fixture's members before a test body runs.
eScene* mapScene = nullptr;
eCamera* viewCamera = nullptr;
// A made-up address that serves as a token: one hook returns it for viewport 1 and the other
// compares against it. It must never be dereferenced.
cBase* const kViewportState = reinterpret_cast<cBase*>(uintptr_t(0x10));

// A caster entity at the origin facing +y without a body, a wall entity
// whose unit box is centred at (0, 10, 0), and a camera at (0, -5, 0)
// facing +y as viewport 1's; the frame runs with the caster as initiator.
class EntityCastRay : public testing::Test {
protected:
    void SetUp() override {
        entityTemplate = world.MakeTemplate("thing");
        caster = world.Place(entityTemplate, "caster");
        caster->SetTransform(At(0.0f, 0.0f, 0.0f), false);
        wall = world.Place(entityTemplate, "wall");
        std::vector<std::unique_ptr<eShape>> shapes;
        shapes.push_back(kit::MakeBox(0.5f, 0.5f, 0.5f));
        // The arguments are half extents, so the box reaches from y = 9.5 to 10.5. Passing the
        // wall's model ties the body to the wall entity, which is how a hit can be reported as the
        // wall.
        scene.AddParts(std::move(shapes), 0, At(0.0f, 10.0f, 0.0f), kit::BodyOptions{}, &wall->model);
        wall->model.SetActiveController(nullptr);
        // Links the model to the scene's surface set, whose first slot the surface event test
        // redirects.
        wall->model.partSet = scene.surfaceSet.GetHandle();
        // Matches the position of the body added above. Casts towards the wall aim at this
        // transform, 10 units from the caster, and not at the near face.
        wall->SetTransform(At(0.0f, 10.0f, 0.0f), true);
        // The near distance of 0.5 matters: with the camera at y = -5 it puts the near plane at y
        // = -4.5, where the screen point case expects its start.
        camera.SetPerspective(60.0f, 0.5f, 100.0f);
        camera.SetViewTransform(At(0.0f, -5.0f, 0.0f), true);
        mapScene = scene.Scene();
        viewCamera = &camera;
        InstallEntityServiceEntries();
        gcFlowServices flow;
        flow.currentMapScene = [] { return mapScene; };
        // Viewport 1 alone has a camera state; other viewports resolve to nothing.
        flow.viewportCameraState = [](int32_t viewport) { return viewport == 1 ? kViewportState : nullptr; };
        flow.stateCamera = [](cBase* state) { return state == kViewportState ? viewCamera : nullptr; };
        InstallFlowServices(flow);
        context = gcEventContext(caster, nullptr, nullptr);
        // The frame is given the addresses of the context and params members, so these must stay
        // alive until TearDown pops it.
        gcScriptFrame::Push(frame, &context, &params, nullptr);
        seen = Seen{};
    }
    void TearDown() override {
        gcScriptFrame::Pop(frame);
        ResetDataServices();
        wall->model.SetFlags(0, geomflags::Collidable | geomflags::Active);
    }
    // An explicit selector names the wall by its handle, so the target does not depend on who the
    // event's initiator is.
    void TowardsWall(gcDoEntityCastRay& s) const {
        auto* reference = new gcDesiredEntity;
        reference->objectSelector.kind = gcObjectSelector::kExplicit;
        reference->objectSelector.object = wall->GetHandle();
        s.towards.Set(reference);
    }
    // Adds one exclusion. The first flag byte is the selector kind, and the next two are the
    // relations followed from the selected object, where 0 ends the walk at the object itself.
    static void Exclude(gcDoEntityCastRay& s, gcEntity* entity, uint8_t first = 0, uint8_t second = 0) {
        cFlaggedRef element;
        element.flags[0] = gcObjectSelector::kExplicit;
        element.flags[1] = first;
        element.flags[2] = second;
        element.handle = entity != nullptr ? entity->GetHandle() : cObjectHandle{};
        const int32_t n = s.exclusions.GetCount();
        // Resize fills the new slot with the given element, so earlier exclusions stay as they are
        // and the order of calls is the order in the list.
        ASSERT_TRUE(s.exclusions.Resize(n + 1, element));
    }

    // Members are destroyed in reverse order, so the scene, which was given a pointer to the
    // wall's model, goes before the world that placed the wall.
    kit::EntityWorld world;
    kit::QueryScene scene;
    gcEntityTemplate* entityTemplate = nullptr;
    gcEntity* caster = nullptr;
    gcEntity* wall = nullptr;
    eCamera camera;
    gcEventContext context;
    gcEventParams params;
    gcScriptFrame frame;
    gcDoEntityCastRay statement;
};

TEST_F(EntityCastRay, EachOriginHandsTheQueryItsStartDirectionAndLength) {
    const cVector3 forward{0.0f, 1.0f, 0.0f, 0.0f};
    struct Case {
        const char* what;
        std::function<void(gcDoEntityCastRay&)> setUp;
        cVector3 start, direction;
        float length;
    };
    // Pitch is held at 89.9 degrees. A request for 120 therefore gives about 0.999998 upwards and
    // still about 0.0017 forwards, instead of tipping over to point backwards.
    const float up = std::sin(89.9f * 3.14159265f / 180.0f);
    const Case cases[] = {
        {"from the entity, no MaxDistance", [](gcDoEntityCastRay&) {}, {0, 0, 0, 0}, forward, 0.0f},
        {"a negative MaxDistance", [](gcDoEntityCastRay& s) { Set(s.maxDistance, -1.0f); }, {0, 0, 0, 0}, forward,
         -1.0f},
        {"a pitch past the vertical is held", [](gcDoEntityCastRay& s) { Set(s.pitchOffset, 120.0f); }, {0, 0, 0, 0},
         {0.0f, std::sqrt(1.0f - up * up), up, 0.0f}, 0.0f},
        {"a heading offset turns left", [](gcDoEntityCastRay& s) { Set(s.headingOffset, 90.0f); }, {0, 0, 0, 0},
         {-1.0f, 0.0f, 0.0f, 0.0f}, 0.0f},
        {"offsets in the direction's frame",
         [](gcDoEntityCastRay& s) {
             // A heading of 90 turns forward from +y to -x, so moving 2 along the statement's own
             // y axis starts the cast at (-2, 0, 0).
             Set(s.offsetY, 2.0f);
             Set(s.headingOffset, 90.0f);
         },
         {-2.0f, 0.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f, 0.0f}, 0.0f},
        {"from the camera, offsets in world axes",
         [](gcDoEntityCastRay& s) {
             // The offset is added to the camera's position: (0, -5, 0) plus 1 along x gives (1,
             // -5, 0).
             s.origin = gcDoEntityCastRay::kFromCamera;
             s.casterCamera.mode = gcDesiredCamera::kViewport1;
             Set(s.offsetX, 1.0f);
             Set(s.maxDistance, 3.0f);
         },
         {1.0f, -5.0f, 0.0f, 0.0f}, forward, 3.0f},
        {"towards a closer target ends just past it",
         [this](gcDoEntityCastRay& s) {
             s.origin = gcDoEntityCastRay::kEntityTowards;
             // The wall's origin is 10 away, nearer than 30, so the target sets the length. The
             // extra 1e-5 carries the cast just beyond the target point.
             Set(s.maxDistance, 30.0f);
             TowardsWall(s);
         },
         {0, 0, 0, 0}, forward, 10.0f + 1e-5f},
        {"a shorter MaxDistance stops there",
         [this](gcDoEntityCastRay& s) {
             s.origin = gcDoEntityCastRay::kEntityTowards;
             // 4 is less than the 10 units to the target, so here the limit wins and nothing is
             // added to it.
             Set(s.maxDistance, 4.0f);
             TowardsWall(s);
         },
         {0, 0, 0, 0}, forward, 4.0f},
        {"a target offset in the target's frame",
         [this](gcDoEntityCastRay& s) {
             s.origin = gcDoEntityCastRay::kCameraTowards;
             s.casterCamera.mode = gcDesiredCamera::kViewport1;
             // The aim point becomes (0, 10, 15). Seen from (0, -5, 0) that is 15 forward and 15
             // up, hence the length of the root of 450, about 21.21. No MaxDistance is set, and
             // the distance to the target is used on its own.
             Set(s.targetOffsetZ, 15.0f);
             TowardsWall(s);
         },
         {0.0f, -5.0f, 0.0f, 0.0f}, {0.0f, 0.7071068f, 0.7071068f, 0.0f}, std::sqrt(450.0f) + 1e-5f},
        {"a screen point through the near plane, offsets ignored",
         [](gcDoEntityCastRay& s) {
             // The default point is the middle of the screen, so the ray starts on the near plane
             // at y = -4.5 and runs straight ahead. Without a MaxDistance the length is -1 here,
             // while casts from an entity get 0.
             s.origin = gcDoEntityCastRay::kScreenPoint;
             s.casterCamera.mode = gcDesiredCamera::kViewport1;
             Set(s.offsetZ, 9.0f);
             Set(s.headingOffset, 45.0f);
         },
         {0.0f, -4.5f, 0.0f, 0.0f}, forward, -1.0f},
    };
    for (const Case& c : cases) {
        // A new statement for each row keeps operands set by one case from leaking into the next.
        gcDoEntityCastRay s;
        c.setUp(s);
        gcDoEntityCastRay::CastSetUp cast;
        ASSERT_TRUE(s.SetUpCast(cast)) << c.what;
        ExpectNear(cast.start, c.start, c.what);
        ExpectNear(cast.direction, c.direction, c.what);
        EXPECT_NEAR(cast.length, c.length, 1e-5f) << c.what;
        // The cast names a caster just for the two origins that start at an entity. Camera and
        // screen origins leave it null.
        const bool fromEntity = s.origin == gcDoEntityCastRay::kFromEntity || s.origin == gcDoEntityCastRay::kEntityTowards;
        EXPECT_EQ(cast.caster, fromEntity ? caster : nullptr) << c.what;
    }
}

TEST_F(EntityCastRay, AScreenPointOffCentreCastsRadiallyOrAlongAnOrthographicCamerasAxis) {
    statement.origin = gcDoEntityCastRay::kScreenPoint;
    statement.casterCamera.mode = gcDesiredCamera::kViewport1;
    Set(statement.offsetX, 100.0f);
    gcDoEntityCastRay::CastSetUp cast;
    ASSERT_TRUE(statement.SetUpCast(cast));
    EXPECT_GT(cast.start.x, 0.0f);
    // In perspective the ray fans out from the eye through the chosen point, so a point right of
    // the centre gives both a start and a direction with positive x.
    EXPECT_GT(cast.direction.x, 0.01f);  // away from the axis
    EXPECT_NEAR(cast.direction.LengthSquared(), 1.0f, 1e-5f);
    // The same statement is set up again, so the changed result comes from the projection alone:
    // the start still moves sideways, but the direction stays parallel to the camera's axis.
    camera.SetOrthographic(20.0f);
    ASSERT_TRUE(statement.SetUpCast(cast));
    EXPECT_GT(cast.start.x, 0.0f);
    ExpectNear(cast.direction, {0.0f, 1.0f, 0.0f, 0.0f}, "orthographic");
}

TEST_F(EntityCastRay, WhatDoesNotResolveCastsNothing) {
    const std::function<void(gcDoEntityCastRay&)> cases[] = {
        [](gcDoEntityCastRay& s) { s.origin = 6; },
        [](gcDoEntityCastRay& s) { s.casterEntity.objectSelector.kind = gcObjectSelector::kNone; },
        [](gcDoEntityCastRay& s) { s.origin = gcDoEntityCastRay::kFromCamera; },  // no entity camera
        [](gcDoEntityCastRay& s) { s.origin = gcDoEntityCastRay::kEntityTowards; },  // no target
        [this](gcDoEntityCastRay& s) {
            s.origin = gcDoEntityCastRay::kEntityTowards;
            // A reference to a template does not pick out one entity, so there is no point to aim
            // at and the set-up fails.
            auto* reference = new gcDesiredEntityTemplate;
            reference->selector.object = entityTemplate->GetHandle();
            s.towards.Set(reference);
        },
    };
    int index = 0;
    for (const auto& setUp : cases) {
        gcDoEntityCastRay s;
        // 50 reaches well past the wall, so a result of 0 comes from the failed set-up and not
        // from a cast that stopped short.
        Set(s.maxDistance, 50.0f);
        setUp(s);
        gcDoEntityCastRay::CastSetUp cast;
        EXPECT_FALSE(s.SetUpCast(cast)) << index;
        EXPECT_EQ(s.Evaluate(), 0.0f) << index;
        ++index;
    }
}

TEST_F(EntityCastRay, HitsAnswerTheDistanceUnlessExcluded) {
    struct Case {
        const char* what;
        std::function<void(gcDoEntityCastRay&)> setUp;
        // The distance to the hit, or 0 when nothing is hit.
        float result;
    };
    // The rows start from a MaxDistance of 20. Clearing it gives length 0, which hits nothing,
    // while a negative value means no limit and still answers 9.5.
    const Case cases[] = {
        {"no MaxDistance never hits", [this](gcDoEntityCastRay& s) { s.maxDistance.Clear(); }, 0.0f},
        {"a hit", [](gcDoEntityCastRay&) {}, 9.5f},
        {"no limit", [this](gcDoEntityCastRay& s) { Set(s.maxDistance, -1.0f); }, 9.5f},
        {"short of the wall", [this](gcDoEntityCastRay& s) { Set(s.maxDistance, 9.0f); }, 0.0f},
        {"a mask the wall lacks", [this](gcDoEntityCastRay& s) { s.collisionMask = 0x100; }, 0.0f},
        {"the wall excluded", [this](gcDoEntityCastRay& s) { Exclude(s, wall); }, 0.0f},
        {"a first relation 0 ignores the second", [this](gcDoEntityCastRay& s) { Exclude(s, wall, 0, 1); }, 0.0f},
        {"a parent that is not there ends the element", [this](gcDoEntityCastRay& s) { Exclude(s, wall, 1, 0); }, 9.5f},
        {"only four exclusions count",
         [this](gcDoEntityCastRay& s) {
             // The casters use up the four elements that are looked at. The wall comes fifth, is
             // not excluded and is still hit.
             for (int i = 0; i < 4; ++i) Exclude(s, caster);
             Exclude(s, wall);
         },
         9.5f},
        {"the sphere's centre", [this](gcDoEntityCastRay& s) { Set(s.sphereRadius, 0.5f); }, 9.0f},
        {"the sphere's contact point",
         [this](gcDoEntityCastRay& s) {
             // A sphere of radius 0.5 touches the face at 9.5 when its centre has travelled 9.0.
             // The default answer is the centre's 9.0, and contactPoint changes it to the touching
             // point's 9.5.
             Set(s.sphereRadius, 0.5f);
             s.contactPoint = true;
         },
         9.5f},
        {"a radius of 0 is a ray", [this](gcDoEntityCastRay& s) { Set(s.sphereRadius, 0.0f); }, 9.5f},
        {"a sensor surface is skipped", [this](gcDoEntityCastRay&) { scene.surfaces[0]->flags |= eSurface::kSensor; },
         0.0f},
        {"IncludeFlaggedSurfaces hits it",
         [this](gcDoEntityCastRay& s) {
             // Same sensor surface as in the row before, which was skipped with a result of 0; the
             // statement's own switch is the difference.
             scene.surfaces[0]->flags |= eSurface::kSensor;
             s.includeFlaggedSurfaces = true;
         },
         9.5f},
        {"a start that is not finite", [this](gcDoEntityCastRay& s) { Set(s.offsetX, NAN); }, 0.0f},
    };
    for (const Case& c : cases) {
        gcDoEntityCastRay s;
        Set(s.maxDistance, 20.0f);
        // Runs after the default MaxDistance is set, so a case can replace or clear it.
        c.setUp(s);
        EXPECT_NEAR(s.Evaluate(), c.result, 1e-3f) << c.what;
        EXPECT_EQ(seen.runs, 0) << c.what;
        // The surface belongs to the shared scene and not to the statement, so a sensor flag set
        // by one row would otherwise hide the wall from the rows after it.
        scene.surfaces[0]->flags &= ~eSurface::kSensor;
    }
}

TEST_F(EntityCastRay, OnCollideSeesTheHitAndAnswers) {
    Set(statement.maxDistance, 20.0f);
    statement.onCollide.list.Append(new Spy);
    // The event's 7 takes the place of the distance. The distance still reaches the event, as its
    // first parameter.
    EXPECT_EQ(statement.Evaluate(), 7.0f);
    ASSERT_EQ(seen.runs, 1);
    EXPECT_EQ(seen.context.initiator, caster);
    EXPECT_EQ(seen.context.participant1, wall);
    EXPECT_EQ(seen.context.participant2, nullptr);
    EXPECT_NEAR(seen.param1, 9.5f, 1e-3f);
    ExpectNear(seen.location.translation, {0.0f, 9.5f, 0.0f, 0.0f}, "hit point");
    // The hit face looks back at the caster, so its normal is -y, opposite to the cast.
    ExpectNear(seen.location.rotation.row1, {0.0f, -1.0f, 0.0f, 0.0f}, "row 1 along the normal");

    // Event parameters replace what they name: the wall as initiator.
    seen = Seen{};
    auto* overrides = new gcDesiredEventParams;
    auto* initiator = new gcDesiredEntity;
    initiator->objectSelector.kind = gcObjectSelector::kExplicit;
    initiator->objectSelector.object = wall->GetHandle();
    overrides->objects.SetElement(0, initiator);
    statement.eventParams.Set(overrides);
    EXPECT_EQ(statement.Evaluate(), 7.0f);
    EXPECT_EQ(seen.context.initiator, wall);
    // The override filled just the initiator's slot, so the hit entity remains the first
    // participant.
    EXPECT_EQ(seen.context.participant1, wall);
    // Without this the wall would stay named as initiator and the camera check below would not see
    // a null one.
    statement.eventParams.Clear();

    // From a camera there is no initiator.
    seen = Seen{};
    statement.origin = gcDoEntityCastRay::kFromCamera;
    statement.casterCamera.mode = gcDesiredCamera::kViewport1;
    EXPECT_EQ(statement.Evaluate(), 7.0f);
    EXPECT_EQ(seen.context.initiator, nullptr);
    // The camera stands 5 units behind the caster: 5 + 9.5 = 14.5, still within the MaxDistance of
    // 20.
    EXPECT_NEAR(seen.param1, 14.5f, 1e-3f);
}

TEST_F(EntityCastRay, TheHitSurfacesEventRunsWhenNotified) {
    gcSurface surface;
    surface.id = cGUID{0x5E00u, 1};
    surface.flags |= cObject::kLoaded;
    ASSERT_TRUE(surface.RegisterHandle());
    surface.events[gcSurface::OnTouchedCastRay].list.Append(new Spy);
    const cObjectHandle before = scene.surfaceSet.surfaces[0];
    // From here a hit on the wall's box resolves to the local surface and its event list.
    scene.surfaceSet.surfaces[0] = surface.GetHandle();
    Set(statement.maxDistance, 20.0f);
    EXPECT_NEAR(statement.Evaluate(), 9.5f, 1e-3f);
    EXPECT_EQ(seen.runs, 0) << "not notified";
    statement.notifySurface = true;
    // The Spy answers 7 here as well, but unlike OnCollide the surface's event does not replace
    // the distance.
    EXPECT_NEAR(statement.Evaluate(), 9.5f, 1e-3f) << "its result is not used";
    EXPECT_EQ(seen.runs, 1);
    EXPECT_NEAR(seen.param1, 9.5f, 1e-3f);
    EXPECT_EQ(seen.context.participant1, wall);
    // The local surface dies at the end of this test, so the old handle goes back first. The
    // checks above are EXPECTs, which carry on after a failure, so this line is still reached.
    scene.surfaceSet.surfaces[0] = before;
}

// Writes the low byte first: 19 becomes 13 00 00 00 in hex. The four bytes must already exist in
// the buffer.
void U32To(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
    // The bytes are widened before shifting. A byte such as 0xBB would otherwise be promoted to a
    // signed int, and shifting it by 24 would overflow.
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

TEST_F(EntityCastRay, ChunksRoundTripAndOlderVersionsLackTheLaterFields) {
    // The fields are given values other than their defaults, so one that is dropped in writing,
    // reading or copying shows up.
    gcDoEntityCastRay s;
    s.origin = gcDoEntityCastRay::kScreenPoint;
    s.casterNode.name.SetText("hand");
    Set(s.casterNode.number, 2.0f);
    s.towardsNode.name.SetText("head");
    Set(s.maxDistance, 12.0f);
    Set(s.offsetY, 3.0f);
    auto* params = new gcDesiredEventParams;
    s.eventParams.Set(params);
    s.towards.Set(new gcDesiredEntity);
    cFlaggedRef element;
    element.flags[1] = 2;
    ASSERT_TRUE(s.exclusions.Resize(2, element));
    s.collisionMask = 0x55;
    s.notifySurface = true;
    s.contactPoint = true;
    s.includeFlaggedSurfaces = true;
    EXPECT_TRUE(kit::RoundTrip(s));
    // A copied event gets its own id: the copy is compared by its text and operands.
    gcDoEntityCastRay copy;
    copy.CopyFrom(&s);
    std::string a, b;
    s.ToScriptText(a);
    copy.ToScriptText(b);
    EXPECT_EQ(a, b);
    EXPECT_EQ(copy.exclusions.GetCount(), 2);
    // The copy must own a separate params object and not share the source's pointer.
    EXPECT_NE(copy.eventParams.Get(), s.eventParams.Get());
    EXPECT_NE(gcDesiredEventParams::Cast(copy.eventParams.Get()), nullptr);
    EXPECT_TRUE(copy.includeFlaggedSurfaces && copy.contactPoint && copy.notifySurface);

    // The chunk ends in the two empty sphere sub-chunks of 20 bytes, the two
    // bytes padded to a word, and the chunk's last word.
    const std::vector<uint8_t> v19 = kit::Written(s);
    // The last 8 bytes are the padded word with the two flags and the closing word. The two sphere
    // sub-chunks take the 40 bytes before that.
    const size_t bytes = v19.size() - 8;
    const size_t sphere = bytes - 40;
    ASSERT_EQ(U32At(v19, 8), 19u);
    ASSERT_EQ(v19[bytes], 1u);
    ASSERT_EQ(v19[bytes + 1], 1u);
    ASSERT_EQ(U32At(v19, sphere), 0xBBBBBBBBu);
    for (const uint32_t version : {16u, 17u, 18u}) {
        std::vector<uint8_t> b = v19;
        U32To(b, 8, version);
        if (version == 18) {
            // Version 18 keeps the size of version 19. With the second byte cleared, contactPoint
            // must still read as true and includeFlaggedSurfaces as false.
            b[bytes + 1] = 0;
        } else {
            // Versions 16 and 17 have neither the sphere sub-chunks nor the flag word, so 40 + 4 =
            // 44 bytes are cut and the length at offset 4 shrinks to match. The closing word moves
            // up behind what remains.
            U32To(b, 4, U32At(b, 4) - 44u);
            b.erase(b.begin() + long(sphere), b.begin() + long(bytes + 4));
        }
        cMemoryStream stream(b);
        gcDoEntityCastRay read;
        ASSERT_TRUE(read.Read(stream, nullptr)) << version;
        EXPECT_EQ(stream.GetPosition(), b.size()) << version;
        EXPECT_EQ(read.contactPoint, version == 18) << version;
        EXPECT_FALSE(read.includeFlaggedSurfaces) << version;
        EXPECT_EQ(read.collisionMask, 0x55u) << version;
        EXPECT_EQ(read.exclusions.GetCount(), 2) << version;
        EXPECT_EQ(read.exclusions[1].flags[1], 2u) << version;
        // The node's name and number are joined when resolved: "hand" and 2 give "hand2".
        EXPECT_STREQ(read.casterNode.Resolve().text, "hand2") << version;
        EXPECT_STREQ(read.towardsNode.name.text, "head") << version;
        EXPECT_NE(gcDesiredEventParams::Cast(read.eventParams.Get()), nullptr) << version;
    }
    // The nearest versions on either side of the accepted range, 16 to 19.
    for (const uint32_t version : {15u, 20u}) {
        std::vector<uint8_t> b = v19;
        U32To(b, 8, version);
        cMemoryStream stream(b);
        gcDoEntityCastRay read;
        EXPECT_FALSE(read.Read(stream, nullptr)) << version;
        // A refused chunk is still consumed to its end, so a reader could go on with whatever
        // follows it, and the statement keeps its default origin although the bytes held another.
        EXPECT_EQ(stream.GetPosition(), b.size()) << version << ": skipped";
        EXPECT_EQ(read.origin, uint32_t(gcDoEntityCastRay::kFromEntity)) << version;
    }
}

TEST_F(EntityCastRay, ScriptText) {
    struct Case {
        std::function<void(gcDoEntityCastRay&)> setUp;
        const char* text;
    };
    const Case cases[] = {
        {[](gcDoEntityCastRay&) {}, "<Initiator>.CastRay( 0m )"},
        {[](gcDoEntityCastRay& s) {
             s.casterNode.name.SetText("hand");
             Set(s.maxDistance, 5.0f);
             Set(s.headingOffset, 10.0f);
             Set(s.pitchOffset, 2.0f);
         },
         "<Initiator>.hand.CastRay( 5.000m ), offset_heading[10.000], offset_pitch[2.000]"},
        {[](gcDoEntityCastRay& s) {
             s.origin = gcDoEntityCastRay::kEntityTowards;
             Set(s.maxDistance, 5.0f);
             // The heading is set on purpose: when casting towards a target it does not appear in
             // the text.
             Set(s.headingOffset, 10.0f);
             s.towards.Set(new gcDesiredEntity);
             s.towardsNode.name.SetText("head");
         },
         "<Initiator>.CastRay( max_dist=5.000m ), towards( gcEntity( <Initiator> ).head )"},
        {[](gcDoEntityCastRay& s) {
             // Setting a radius turns CastRay into CastSphere and adds the note on whether the
             // contact or the centre is answered.
             Set(s.sphereRadius, 1.0f);
             Set(s.slides, 3.0f);
             s.contactPoint = true;
             s.onCollide.list.Append(new Spy);
         },
         "<Initiator>.CastSphere( 0m, [contact], 3 slides, onCollide )"},
        {[](gcDoEntityCastRay& s) {
             Set(s.sphereRadius, 1.0f);
             // A slide count of 0 is left out of the text, unlike the 3 above.
             Set(s.slides, 0.0f);
         },
         "<Initiator>.CastSphere( 0m, [center] )"},
        {[](gcDoEntityCastRay& s) {
             s.origin = gcDoEntityCastRay::kScreenPoint;
             // A screen point prints both coordinates, so the unset Y shows as 0.
             Set(s.offsetX, 4.0f);
         },
         "<Initiator>.Camera.CastRay( 0m, X=4.000, Y=0 )"},
        {[](gcDoEntityCastRay& s) {
             s.origin = gcDoEntityCastRay::kCameraTowards;
             s.casterCamera.mode = gcDesiredCamera::kViewport2;
         },
         "???.Camera.CastRay( max_dist=0m )"},
    };
    for (const Case& c : cases) {
        gcDoEntityCastRay s;
        c.setUp(s);
        std::string text;
        s.ToScriptText(text);
        EXPECT_EQ(text, c.text);
    }
}

}  // namespace
