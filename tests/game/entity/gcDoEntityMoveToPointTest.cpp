/*
 * Runs a move statement against a small world of a mover, a goal entity, a point and an event
 * location, and compares where the mover ends up, or which move is recorded, with values worked
 * out in the tests. The fixture builds the world once per test, and tests then change operands and
 * evaluate the statement again. For a mover that another machine controls, a hook puts outgoing
 * moves into a shared list instead of sending them. The last tests edit serialized bytes by hand
 * to check how earlier chunk versions are read.
 */
#include "game/entity/gcDoEntityMoveToPoint.h"

#include "cCore/cGUID.h"
#include "cCore/cMemoryStream.h"
#include "engine/world/path/ePoint.h"
#include "game/entity/gcEntitySeams.h"
#include "game/flow/gcDataServiceEntries.h"
#include "game/flow/gcViewport.h"
#include "game/script/gcScriptGlobals.h"
#include "game/script/gcValNumber.h"
#include "tests/game/entity/EntityStatementKit.h"
#include "tests/kit/kitFlow.h"
#include "tests/kit/kitScript.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Allocates the node and keeps no pointer to it. The operand it is handed to holds it, and Replace
// deletes it when another child takes its place.
gcValNumber* Number(float value) {
    auto* number = new gcValNumber;
    number->value = value;
    return number;
}

// SetChild gives the old operand back to the caller.
void Replace(gcOperand& operand, gcExpression* child) {
    // The old child has to be fetched before SetChild, since afterwards Get would return the new
    // one. An operand that was empty gives null here, and deleting null does nothing.
    gcExpression* old = operand.Get();
    operand.SetChild(child);
    delete old;
}

void Set(gcOperand& operand, float value) {
    Replace(operand, Number(value));
}

// The heading is the first Euler component. The other two stay zero, so a single number describes
// the whole rotation in these tests.
cTransform Placed(float x, float y, float z, float heading) {
    cTransform t;
    t.rotation.SetFromEulerVector(cVector3{heading, 0.0f, 0.0f, 0.0f});
    t.translation = cVector3{x, y, z, 0.0f};
    return t;
}

// Reads the rotation back as Euler angles, the inverse of Placed, so x of the result is the
// heading.
cVector3 Angles(const cTransform& t) {
    cVector3 a{0, 0, 0, 0};
    t.rotation.GetEulerVector(a);
    return a;
}

// Lives outside the fixture because the recording hook is a lambda without captures and can reach
// nothing but globals. SetUp empties it, so moves from an earlier test don't count.
std::vector<gcEntityMoveTo> sent;

// A mover at (1, 0, 0) with heading 30 and a controller; a point at
// (10, 0, 0) with heading 90; an event location at (0, 0, 5).
class EntityMoveTo : public EntityStatementTest {
protected:
    // Builds the world in dependency order: the controller template is in place before the mover
    // is made from its template, and the point registers its handle before the statement stores
    // it. The statement itself is left at its defaults apart from the three references.
    void SetUp() override {
        EntityStatementTest::SetUp();
        kit::RegisterEntityKitClasses();
        ePoint::GetStaticType();
        gcEntityTemplate* moving = world.MakeTemplate("moving");
        ASSERT_TRUE(moving->controllerTemplates.Resize(1));
        moving->controllerTemplates.SetElement(0, new kit::TestControllerTemplate);
        mover = Active(moving, "mover");
        mover->SetTransform(Placed(1, 0, 0, 30), true);
        // The lerp and network tests dereference movementState without checking it. A fatal
        // failure in SetUp keeps gtest from running the test body, so they can rely on it.
        ASSERT_NE(mover->movementState, nullptr);
        goal = Active(red, "goal");
        goal->SetTransform(Placed(0, 4, 0, -60), true);
        point.SetName("point");
        point.id = cGUID{0x5D02u, 1};
        // The point is a plain member that no loader has filled in, so its name, id, loaded flag
        // and handle are all given by hand here.
        point.flags |= cObject::kLoaded;
        ASSERT_TRUE(point.RegisterHandle());
        point.transform = Placed(10, 0, 0, 90);
        location = Placed(0, 0, 5, 0);
        // The context keeps just a pointer. The transform is a fixture member so that it outlives
        // the evaluations.
        context.eventLocation = &location;
        Select(statement.movedEntity, mover);
        Select(statement.targetEntity, goal);
        statement.targetPoint.selector.object = point.GetHandle();
        sent.clear();
    }
    // The session flags are global and would otherwise carry a network game over into the next
    // test.
    void TearDown() override {
        NetworkSessionFlags = 0;
        EntityStatementTest::TearDown();
    }
    // The selector stores the object's handle and not a pointer, so the object must already have
    // one.
    static void Select(gcDesiredEntity& reference, const cObject* object) {
        reference.objectSelector.kind = gcObjectSelector::kExplicit;
        reference.objectSelector.object = object->GetHandle();
    }
    // A host whose mover belongs to player 1, and a recording move entry.
    void RemoteMover() {
        kit::InstallRecordingFlow();
        kit::Recorder().liveConnections = {101, 102, 77};
        // Starts from the calls already installed and replaces one, which leaves the other network
        // entries as they were.
        gcEntityNetworkCalls calls = EntitySeams().network;
        calls.sendEntityMoveTo = [](gcEntity*, uint32_t, int32_t, const gcEntityMoveTo& move) { sent.push_back(move); };
        InstallEntityNetworkCalls(calls);
        NetworkSessionFlags = NetworkSessionRunning | NetworkSessionHost;
        mover->networkOwner = 1;
        // The remote tests mean nothing if the mover still counts as controlled here, so the
        // combination of session flags and owner is checked before they go on.
        ASSERT_FALSE(mover->IsLocallyControlled());
    }

    gcEntity* mover = nullptr;
    gcEntity* goal = nullptr;
    ePoint point;
    cTransform location;
    gcDoEntityMoveToPoint statement;
};

// Separates the two orientations a snap uses. The frame orientation decides which way the offset
// points, and the final orientation decides the heading the mover is left with. In the third case
// the offset runs along heading 30, the mover's own, while the mover ends at 90, the target's.
TEST_F(EntityMoveTo, SnapsBuildTheFrameTheOffsetsAndTheFinalAngles) {
    using M = gcDoEntityMoveToPoint;
    // An absent heading differs from a heading of 0. The fourth case sets the frame heading to 0,
    // which replaces the point's 90, while the second leaves it out and keeps 90.
    struct Case {
        const char* what;
        uint32_t target, frame, final, flags;
        float frameHeading, finalHeading;  // NaN: absent
        float offsetY;
        cVector3 position;  // the target's; the offset goes along the frame's forward axis
        float heading;
    };
    const float none = std::numeric_limits<float>::quiet_NaN();
    // Position and heading are what the target itself gives, before the offset. The keep case asks
    // for a final heading of 45 and still expects 30, the mover's starting heading. The last case
    // uses 9, which is not a known orientation, for both choices and expects the point's 90.
    const Case cases[] = {
        {"point, its frame", M::kToPoint, M::kTargetAngles, M::kFrame, 0, none, none, 0, {10, 0, 0, 0}, 90},
        {"point, offset along the target's forward", M::kToPoint, M::kTargetAngles, M::kFrame, 0, none, none, 2,
         {10, 0, 0, 0}, 90},
        {"point, frame of the mover's own angles", M::kToPoint, M::kCurrent, M::kTargetAngles, 0, none, none, 2,
         {10, 0, 0, 0}, 90},
        {"frame heading replaced, final current", M::kToPoint, M::kTargetAngles, M::kCurrent, 0, 0, none, 2,
         {10, 0, 0, 0}, 30},
        {"final heading replaced", M::kToPoint, M::kTargetAngles, M::kFrame, 0, none, 45, 0, {10, 0, 0, 0}, 45},
        {"keep ignores the final angles", M::kToPoint, M::kTargetAngles, M::kFrame, M::kKeepOrientation, none, 45,
         0, {10, 0, 0, 0}, 30},
        {"entity", M::kToEntityNode, M::kTargetAngles, M::kFrame, 0, none, none, 0, {0, 4, 0, 0}, -60},
        {"event location", M::kToEventLocation, M::kTargetAngles, M::kFrame, 0, none, none, 1, {0, 0, 5, 0}, 0},
        {"an unknown orientation takes the target's", M::kToPoint, 9, 9, 0, none, none, 0, {10, 0, 0, 0}, 90},
    };
    for (const Case& c : cases) {
        // The mover is put back first because cases with the current orientation read its heading.
        // Without this they would start from the heading the previous case left behind.
        mover->SetTransform(Placed(1, 0, 0, 30), true);
        statement.target = c.target;
        statement.frameOrientation = c.frame;
        statement.finalOrientation = c.final;
        statement.moveFlags = c.flags;
        // Both angle operands are emptied before a case fills them in, since an operand left over
        // from the case before would count as a replacement heading.
        Replace(statement.frameAngles[0], nullptr);
        Replace(statement.finalAngles[0], nullptr);
        if (!std::isnan(c.frameHeading)) Set(statement.frameAngles[0], c.frameHeading);
        if (!std::isnan(c.finalHeading)) Set(statement.finalAngles[0], c.finalHeading);
        Set(statement.frameOffset[1], c.offsetY);
        EXPECT_EQ(statement.Evaluate(), 1.0f) << c.what;
        // The expected place: the frame's forward axis carries the offset.
        cTransform frame = c.target == M::kToPoint ? point.transform
                           : c.target == M::kToEntityNode ? goal->GetTransform() : location;
        // Works out the frame independently of the statement. An explicit frame heading is applied
        // after the chosen orientation and so wins over it, and an unknown orientation falls
        // through to the target's rotation.
        if (c.frame == M::kCurrent) frame.rotation.SetFromEulerVector(cVector3{30, 0, 0, 0});
        if (!std::isnan(c.frameHeading)) frame.rotation.SetFromEulerVector(cVector3{c.frameHeading, 0, 0, 0});
        cVector3 expected = c.position;
        // Row 1 is the forward axis, which matches offset component 1. With an offset of 0 the
        // expected place is the target's own position.
        expected.AddScaled(frame.rotation.row1, c.offsetY);
        const cTransform& now = mover->GetTransform();
        EXPECT_NEAR(now.translation.x, expected.x, 1e-4f) << c.what;
        EXPECT_NEAR(now.translation.y, expected.y, 1e-4f) << c.what;
        EXPECT_NEAR(now.translation.z, expected.z, 1e-4f) << c.what;
        // The tolerance is wider than for the position because the heading has been turned into a
        // rotation and back into angles.
        EXPECT_NEAR(Angles(now).x, c.heading, 1e-3f) << c.what;
        Replace(statement.frameOffset[1], nullptr);
    }
}

// A lerp towards an entity stores the entity and follows it, whereas the fixed flag stores the
// transform the entity has at that moment. The first evaluation covers following, the loop covers
// the fixed form.
TEST_F(EntityMoveTo, LerpsRecordTheMoveAndTrackANodeUnlessFixed) {
    statement.moveFlags = gcDoEntityMoveToPoint::kLerp;
    statement.target = gcDoEntityMoveToPoint::kToEntityNode;
    EXPECT_EQ(statement.Evaluate(), 1.0f);
    // Held by reference, so the checks below read what the latest evaluation wrote.
    gcMovementState& state = *mover->movementState;
    EXPECT_NE(state.moveFlags & gcMovementState::kMoveToTarget, 0u);
    EXPECT_EQ(state.target.Get(), goal);
    // No node name has been given, so the recorded index is -1 and the move follows the entity
    // itself.
    EXPECT_EQ(state.pointIndex, -1);
    EXPECT_EQ(state.moveParameter, 0u) << "no duration: 0 ticks";

    // Durations become ticks at 600 a second, cut down to a whole number. 0.0016 seconds is 0.96
    // ticks and gives 0, 0.0017 is 1.02 and gives 1, and 2 seconds gives 1200. A negative duration
    // or NaN counts as 0.
    struct { float seconds; uint32_t ticks; } durations[] = {{0.0016f, 0}, {0.0017f, 1}, {2.0f, 1200}, {-1.0f, 0},
                                                             {std::numeric_limits<float>::quiet_NaN(), 0}};
    // Added to the lerp flag and not put in its place, as the fixed target matters here for a
    // lerp.
    statement.moveFlags |= gcDoEntityMoveToPoint::kFixedTarget;
    for (const auto& d : durations) {
        Set(statement.duration, d.seconds);
        EXPECT_EQ(statement.Evaluate(), 1.0f);
        EXPECT_NE(state.moveFlags & gcMovementState::kMoveToTransform, 0u) << d.seconds;
        EXPECT_EQ(state.moveParameter, d.ticks) << d.seconds;
        // The goal stands at (0, 4, 0), so y shows that its transform was copied into the movement
        // state.
        EXPECT_NEAR(state.targetTransform.translation.y, 4.0f, 1e-5f);
    }
    // After six evaluations the mover is still at its starting x of 1. Carrying out the recorded
    // move is left to the movement code.
    EXPECT_NEAR(mover->GetTransform().translation.x, 1.0f, 1e-5f) << "a lerp only records the move";
}

TEST_F(EntityMoveTo, ToCameraTakesTheCamerasPlaceAndAngles) {
    statement.target = gcDoEntityMoveToPoint::kToCamera;
    // The statement's modes count viewports from 1 while the camera states count from 0, so this
    // mode goes with index 0 below.
    statement.targetCamera.mode = gcDesiredCamera::kViewport1;
    InstallFlowDataServices();  // the reference reaches the viewports through them
    ASSERT_TRUE(InitViewports());
    // All four numbers differ from the mover's, the goal's and the point's, so a match can't come
    // from another target by accident.
    GetViewportCameraState(0)->camera.SetViewTransform(Placed(3, 2, 1, 120), true);
    EXPECT_EQ(statement.Evaluate(), 1.0f);
    const cTransform& now = mover->GetTransform();
    EXPECT_NEAR(now.translation.x, 3.0f, 1e-4f);
    EXPECT_NEAR(now.translation.y, 2.0f, 1e-4f);
    EXPECT_NEAR(now.translation.z, 1.0f, 1e-4f);
    EXPECT_NEAR(Angles(now).x, 120.0f, 1e-3f);
    // The viewports are set up by this test and not by the fixture, so TearDown doesn't know about
    // them.
    ResetViewports();
}

// Goes through the reasons for a refusal one at a time, putting each back before the next where it
// would hide it. An answer of 0 means the statement was not carried out, while the last step
// answers 1 and still leaves the mover in place.
TEST_F(EntityMoveTo, NothingMovesWithoutAnEntityATargetOrWhenAttached) {
    const cTransform before = mover->GetTransform();
    statement.targetPoint.selector.object = cObjectHandle{};
    EXPECT_EQ(statement.Evaluate(), 0.0f) << "no point";
    statement.target = 7;
    EXPECT_EQ(statement.Evaluate(), 0.0f) << "no such target";
    statement.target = gcDoEntityMoveToPoint::kToEventLocation;
    context.eventLocation = nullptr;
    EXPECT_EQ(statement.Evaluate(), 0.0f) << "no event location";
    // The location is valid again, which leaves the attachment as the one reason for the next
    // refusal.
    context.eventLocation = &location;
    mover->AttachTo(goal, -1, true);
    EXPECT_EQ(statement.Evaluate(), 0.0f) << "attached";
    mover->Detach(false, false);
    // Attaching and detaching may have shifted the mover, so its saved transform is restored
    // before the last check compares its x with 1.
    mover->SetTransform(before, true);
    // One infinite offset component is enough to make the computed place infinite. The statement
    // answers 1, but the transform is not applied.
    Set(statement.frameOffset[0], std::numeric_limits<float>::infinity());
    EXPECT_EQ(statement.Evaluate(), 1.0f) << "a target that is not finite moves nothing";
    EXPECT_NEAR(mover->GetTransform().translation.x, 1.0f, 1e-6f);
}

// Two kinds of move go out: a snap, sent as kind 0 with the finished transform, and a lerp that
// follows an entity, sent as kind 1 with target and ticks. Lerps to a fixed transform or to a
// point send nothing even with the net flag set. The answer is 1 in all six cases.
TEST_F(EntityMoveTo, ARemoteEntityIsMovedOnlyThroughNet) {
    RemoteMover();
    const cTransform before = mover->GetTransform();
    struct Case {
        uint32_t target, flags;
        bool net;
        int32_t sentKind;  // -1: nothing sent
    } cases[] = {
        {gcDoEntityMoveToPoint::kToPoint, 0, false, -1},
        {gcDoEntityMoveToPoint::kToPoint, 0, true, 0},
        {gcDoEntityMoveToPoint::kToEntityNode, gcDoEntityMoveToPoint::kLerp, true, 1},
        {gcDoEntityMoveToPoint::kToEntityNode, gcDoEntityMoveToPoint::kLerp, false, -1},
        {gcDoEntityMoveToPoint::kToEntityNode, gcDoEntityMoveToPoint::kLerp | gcDoEntityMoveToPoint::kFixedTarget,
         true, -1},
        {gcDoEntityMoveToPoint::kToPoint, gcDoEntityMoveToPoint::kLerp, true, -1},
    };
    // Half a second is 300 ticks, the number expected in the message for the following lerp.
    Set(statement.duration, 0.5f);
    for (const auto& c : cases) {
        sent.clear();
        statement.target = c.target;
        statement.moveFlags = c.flags;
        statement.net = c.net;
        EXPECT_EQ(statement.Evaluate(), 1.0f);
        // A fatal check, because the lines below index the first element of the list.
        ASSERT_EQ(sent.size(), c.sentKind < 0 ? 0u : 1u) << c.target << " " << c.flags << c.net;
        if (c.sentKind == 0) EXPECT_NEAR(sent[0].transform.translation.x, 10.0f, 1e-5f);
        if (c.sentKind == 1) {
            EXPECT_EQ(sent[0].kind, 1);
            EXPECT_EQ(sent[0].target, goal);
            EXPECT_EQ(sent[0].ticks, 300);
        }
        // Compared exactly and without a tolerance: the mover must not be written at all, neither
        // its transform nor a recorded move.
        EXPECT_EQ(mover->GetTransform().translation.x, before.translation.x);
        EXPECT_EQ(mover->movementState->moveFlags & (gcMovementState::kMoveToTarget | gcMovementState::kMoveToTransform), 0u);
    }
    // Controlled here: moved, nothing sent.
    mover->networkOwner = 0;
    sent.clear();
    statement.target = gcDoEntityMoveToPoint::kToPoint;
    statement.moveFlags = 0;
    EXPECT_EQ(statement.Evaluate(), 1.0f);
    EXPECT_TRUE(sent.empty());
    EXPECT_NEAR(mover->GetTransform().translation.x, 10.0f, 1e-5f);
    // Takes back what RemoteMover installed. TearDown clears the session flags but leaves the
    // hooks and the recording flow alone.
    ResetEntitySeams();
    kit::RemoveRecordingFlow();
}

// The references are emptied first so that the text shows the default receiver. Net goes in front
// of the verb, and the duration is written for a lerp but not for a snap.
TEST_F(EntityMoveTo, TextsAndChunks) {
    statement.movedEntity.objectSelector = gcObjectSelector{};
    statement.targetEntity.objectSelector = gcObjectSelector{};
    statement.targetPoint.selector.object = cObjectHandle{};
    statement.net = true;
    statement.target = gcDoEntityMoveToPoint::kToEventLocation;
    EXPECT_EQ(kit::Text(statement), "<Initiator>.NetSnapToEventLocation");
    statement.net = false;
    statement.moveFlags = gcDoEntityMoveToPoint::kLerp;
    EXPECT_EQ(kit::Text(statement), "<Initiator>.LerpToEventLocation over 0 seconds");

    // Flags, node name, one angle and the duration are filled in so that a field lost in writing,
    // reading or copying shows up as a difference.
    statement.moveFlags = gcDoEntityMoveToPoint::kKeepOrientation | gcDoEntityMoveToPoint::kLiftZ;
    statement.frameOrientation = gcDoEntityMoveToPoint::kTargetAngles;
    statement.finalOrientation = gcDoEntityMoveToPoint::kCurrent;
    statement.targetNode.name.SetText("hand");
    Set(statement.frameAngles[2], 5.0f);
    Set(statement.duration, 1.0f);
    EXPECT_TRUE(kit::RoundTrip(statement));
    EXPECT_TRUE(kit::ReadsAndCopiesEqual(statement));
    std::vector<uint8_t> bytes = kit::Written(statement);
    // Byte 8 is the low byte of the version word. Version 7 is the one written, so 8 is refused,
    // yet the stream must still stand at the chunk's end so that whatever follows can be read.
    bytes[8] = 8;
    cMemoryStream stream(bytes);
    gcDoEntityMoveToPoint read;
    EXPECT_FALSE(read.Read(stream, nullptr));
    EXPECT_EQ(stream.GetPosition(), bytes.size());
}

// Little-endian. Each byte is widened to uint32_t before the shift, since a plain byte would be
// promoted to int and a high top byte would run into its sign bit.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
// Overwrites four bytes in place, low byte first. The vector must already reach to at + 4.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// Version 6 ends before the camera; version 5 also before the orientations
// and the four empty angle sub-chunks (20 bytes each), the Net byte then
// padded to a word at the chunk's end. A version 5 move that keeps its orientation frames in
// the entity's own angles.
TEST_F(EntityMoveTo, OlderChunksLackTheLaterFields) {
    // The references are emptied, and the fields that older versions lack get values unlike the
    // defaults they should read as. A value from the bytes can then be told from one filled in by
    // the reader.
    statement.movedEntity.objectSelector = gcObjectSelector{};
    statement.targetEntity.objectSelector = gcObjectSelector{};
    statement.targetPoint.selector.object = cObjectHandle{};
    statement.moveFlags = gcDoEntityMoveToPoint::kKeepOrientation;
    statement.net = true;
    statement.finalOrientation = gcDoEntityMoveToPoint::kCurrent;
    statement.targetCamera.mode = gcDesiredCamera::kViewport2;
    const std::vector<uint8_t> v7 = kit::Written(statement);
    // Written alone to learn its size, so the test follows the camera reference if its own layout
    // changes.
    const size_t camera = kit::Written(statement.targetCamera).size();
    const size_t end = v7.size() - 4;  // the chunk's closing word
    std::vector<uint8_t> v6 = v7;
    v6.erase(v6.begin() + long(end - camera), v6.begin() + long(end));
    // The word at offset 4 is the chunk's length and has to shrink by exactly the bytes taken out.
    // The word at offset 8 is the version.
    PutU32(v6, 4, U32At(v6, 4) - uint32_t(camera));
    PutU32(v6, 8, 6);
    std::vector<uint8_t> v5 = v6;
    // After the Net byte: the two orientations, 3 bytes of padding, the sub-chunks.
    const size_t tail = end - camera - 80 - 11;
    // Makes sure the offset really lands on the frame orientation, still at its default, before 91
    // bytes are cut there.
    ASSERT_EQ(U32At(v5, tail), uint32_t(gcDoEntityMoveToPoint::kTargetAngles));
    v5.erase(v5.begin() + long(tail), v5.begin() + long(tail) + 91);
    v5.insert(v5.begin() + long(tail), {0, 0, 0});
    // 91 bytes went out and 3 bytes of padding came back in, which makes the chunk 88 shorter.
    PutU32(v5, 4, U32At(v5, 4) - 88u);
    PutU32(v5, 8, 5);
    for (const auto& [version, bytes] : {std::pair{6u, &v6}, std::pair{5u, &v5}}) {
        cMemoryStream stream(*bytes);
        gcDoEntityMoveToPoint read;
        ASSERT_TRUE(read.Read(stream, nullptr)) << version;
        EXPECT_EQ(stream.GetPosition(), bytes->size()) << version;
        EXPECT_TRUE(read.net) << version;
        // Viewport 2 was written, but both older versions end before the camera, so the default
        // mode is expected.
        EXPECT_EQ(read.targetCamera.mode, uint32_t(gcDesiredCamera::kEntityCamera)) << version;
        // Version 6 still holds the orientations and returns what was written. Version 5 has none,
        // so the frame orientation follows from the keep flag set above and the final one is the
        // default.
        EXPECT_EQ(read.finalOrientation, version == 6 ? uint32_t(gcDoEntityMoveToPoint::kCurrent)
                                                       : uint32_t(gcDoEntityMoveToPoint::kFrame)) << version;
        EXPECT_EQ(read.frameOrientation, version == 6 ? uint32_t(gcDoEntityMoveToPoint::kTargetAngles)
                                                       : uint32_t(gcDoEntityMoveToPoint::kCurrent)) << version;
    }
}

}  // namespace
