// The biped controllers: their stored chunks, root motion steered and scaled,
// the frame's update, the physics biped's hand-over and result, the
// variables scripts read, the movement form with its three-frame blend, and
// a walk on the biped scene's flat floor.
#include "cCore/cBitStream.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemoryStream.h"
#include "engine/geometry/eAnimation.h"
#include "engine/physics/eBipedController.h"
#include "engine/physics/eCapsuleShape.h"
#include "game/entity/gcBipedController.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityAnimationConfig.h"
#include "game/entity/gcEntityPass.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/flow/gcSurface.h"
#include "game/script/gcScriptGlobals.h"
#include "tests/kit/kitAnimations.h"
#include "tests/kit/kitBiped.h"
#include "tests/kit/kitEntity.h"
#include "tests/kit/kitScript.h"
#include "tests/kit/kitShapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Serialises an object into bytes, so that two objects can be compared by their whole stored form.
std::vector<uint8_t> Written(const cBase& object) {
    cMemoryStream stream;
    object.Write(stream);
    return stream.Bytes();
}

// Reads an object from bytes without a pool and returns whether the read succeeded.
bool ReadInto(cBase& object, const std::vector<uint8_t>& bytes) {
    cMemoryStream stream(bytes);
    return object.Read(stream, nullptr);
}

TEST(BipedChunks, TemplatesAndControllersComeBackByteForByte) {
    gcNPCBipedControllerTemplate npc;
    npc.keepsOrientation = 1;
    npc.value = 77;
    npc.facingFactors[1] = 0.5f;
    npc.speedSmoothing = 0.25f;
    gcNPCBipedControllerTemplate npcBack;
    EXPECT_TRUE(ReadInto(npcBack, Written(npc)));
    // Comparing the bytes written again covers fields that are not checked by name, such as
    // facingFactors and speedSmoothing.
    EXPECT_EQ(Written(npcBack), Written(npc));
    EXPECT_EQ(npcBack.keepsOrientation, 1);
    EXPECT_EQ(npcBack.value, 77u);

    gcPCBipedControllerTemplate pc;
    pc.keepsOrientation = 1;
    gcPCBipedControllerTemplate pcBack;
    EXPECT_TRUE(ReadInto(pcBack, Written(pc)));
    EXPECT_EQ(Written(pcBack), Written(pc));
    EXPECT_EQ(pcBack.keepsOrientation, 1);

    gcPCBipedController controller;
    controller.name.SetText("walker");
    gcPCBipedController controllerBack;
    EXPECT_TRUE(ReadInto(controllerBack, Written(controller)));
    EXPECT_EQ(Written(controllerBack), Written(controller));
    // The NPC's nesting reads as the PC's (both four chunks of version 1).
    gcNPCBipedController npcController;
    EXPECT_TRUE(ReadInto(npcController, Written(controller)));
}

TEST(BipedChunks, TheOldBipedChunkReadsWithoutTheByteAndOtherVersionsFail) {
    gcPCBipedControllerTemplate source;
    source.keepsOrientation = 1;
    // Version 1 of the biped chunk: the creature chunk alone.
    auto bipedChunk = [&source](uint32_t version, bool withByte) {
        cMemoryStream stream;
        cChunkWriter outer;
        outer.Begin(stream, 1);
        cChunkWriter biped;
        biped.Begin(stream, version);
        source.gcCreatureControllerTemplate::Write(stream);
        if (withByte) biped.WriteUInt8(1);
        biped.End();
        outer.End();
        return stream.Bytes();
    };
    gcPCBipedControllerTemplate old;
    // Preset to 1, so the 0 below proves that reading a version 1 chunk resets the field instead
    // of leaving it alone.
    old.keepsOrientation = 1;
    EXPECT_TRUE(ReadInto(old, bipedChunk(1, false)));
    EXPECT_EQ(old.keepsOrientation, 0);
    gcPCBipedControllerTemplate future;
    // Version 3 is refused even though the byte is present.
    EXPECT_FALSE(ReadInto(future, bipedChunk(3, true)));

    gcNPCBipedControllerTemplate npc;
    cMemoryStream stream;
    cChunkWriter chunk;
    chunk.Begin(stream, 3);  // the NPC chunk's own version
    npc.gcBipedControllerTemplate::Write(stream);
    chunk.WriteUInt32(5);
    chunk.End();
    gcNPCBipedControllerTemplate back;
    EXPECT_FALSE(ReadInto(back, stream.Bytes()));
    // The stored word is 5; finding 1 shows that the refused chunk did not get as far as changing
    // the value.
    EXPECT_EQ(back.value, 1u);
}

TEST(BipedChunks, CopiesTakeTheBipedFieldsAndThePCsVector) {
    gcPCBipedController a, b;
    a.facing = cVector3{10.0f, 20.0f, 30.0f, 0.0f};
    a.airborneTicks = 42;
    a.verticalScale = 0.5f;
    a.vector = cVector3{1.0f, 2.0f, 3.0f, 0.0f};
    // The fields checked below come from both levels: facing, airborneTicks and verticalScale, and
    // the PC controller's own vector.
    b.CopyFrom(&a);
    EXPECT_EQ(b.facing.y, 20.0f);
    EXPECT_EQ(b.airborneTicks, 42u);
    EXPECT_EQ(b.verticalScale, 0.5f);
    EXPECT_EQ(b.vector.z, 3.0f);
    gcNPCBipedControllerTemplate t, u;
    t.value = 9;
    t.keepsOrientation = 1;
    u.CopyFrom(&t);
    EXPECT_EQ(u.value, 9u);
    EXPECT_EQ(u.keepsOrientation, 1);
}

// A biped entity on the scene's flat floor, its capsule standing on it.
class Biped : public testing::Test {
protected:
    // Height of the capsule's centre when it stands on the floor at z = 0. It equals the sum of
    // the capsule's two sizes used in Make, 0.3 + 0.5.
    static constexpr float kStand = 0.8f;

    // Lays the floor and prepares one template for each biped kind. The animation moves the root
    // without turning it; a test that needs rotation replaces it.
    void SetUp() override {
        scene.AddFloor(cVector3{0.0f, 0.0f, 0.0f, 0.0f}, 64);
        pcTemplate = Template("pc", new gcPCBipedControllerTemplate);
        npcTemplate = Template("npc", new gcNPCBipedControllerTemplate);
        animation = kit::MakeRootMotionAnimation(false, 60);
        ASSERT_NE(animation, nullptr);
    }
    void TearDown() override {
        NetworkSessionFlags = 0;
        // The bodies leave the world before the entities that own them go.
        for (gcEntity* entity : placed) {
            // Covers just the entities listed in placed, so a test that places one without Make
            // has to add it there itself.
            entity->model.SetActiveController(nullptr);
            entity->model.SetFlags(0, geomflags::Collidable | geomflags::Active);
        }
    }
    // Makes an entity template with a single controller template, which is why Of can look at
    // index 0.
    gcEntityTemplate* Template(const char* name, gcEntityControllerTemplate* controller) {
        gcEntityTemplate* made = world.MakeTemplate(name);
        EXPECT_TRUE(made->controllerTemplates.Resize(1));
        made->controllerTemplates.SetElement(0, controller);
        return made;
    }
    // With physics, the model carries a biped of the scene's world.
    gcEntity* Make(gcEntityTemplate* source, const char* name, const cVector3& at, bool physics = true) {
        gcEntity* entity = world.Place(source, name);
        const cTransform pose = kit::Placed(at.x, at.y, at.z);
        if (physics) scene.AddBiped(kit::MakeCapsule(0.3f, 0.5f), pose, 80.0f, 50.0f, &entity->model);
        // No controller is active from here until OnActivated runs, so what the tests find active
        // afterwards is the result of activation.
        entity->model.SetActiveController(nullptr);
        // The pose is set before activation, which takes the body's starting place from the
        // entity.
        entity->SetTransform(pose, true);
        EXPECT_TRUE(entity->model.layers.Resize(4));
        Of(entity)->OnActivated();
        placed.push_back(entity);
        return entity;
    }
    static gcBipedController* Of(gcEntity* entity) {
        return gcBipedController::Cast(entity->controllers.GetElement(0));
    }
    // Starts the animation directly on the model and points the controller at the shared config.
    // Since there is one config for the whole fixture, its flags apply to each entity played so
    // far, not just to the last.
    void Play(gcEntity* entity, uint32_t flags) {
        config.animation = animation->GetHandle();
        config.configFlags = flags;
        Of(entity)->currentConfig = &config;
        int32_t length = 0;
        entity->model.PlayAnimation(&length, animation->GetHandle(), 0);
    }

    // Declared before world, so it is destroyed after it and the physics scene outlives the
    // entities.
    kit::BipedScene scene;
    kit::EntityWorld world;
    std::unique_ptr<eAnimation> animation;
    gcEntityAnimationConfig config;
    gcEntityTemplate* pcTemplate = nullptr;
    gcEntityTemplate* npcTemplate = nullptr;
    std::vector<gcEntity*> placed;
    uint8_t buffer[256] = {};
};

// Compares an entity with a physics biped to one without, through activation, movement and the
// network form.
TEST_F(Biped, ActivationFollowsThePhysicsBipedAndAModelWithoutOneNeverRunsAfterPhysics) {
    gcEntity* with = Make(pcTemplate, "with", cVector3{0.0f, 0.0f, kStand, 0.0f});
    EXPECT_TRUE(Of(with)->RunsAfterPhysics());
    EXPECT_NE(Of(with)->GetPhysicsBiped(), nullptr);
    Of(with)->OnDeactivated();
    EXPECT_FALSE(Of(with)->RunsAfterPhysics());
    // Deactivation has to take the biped out of the model's active place as well as end the run
    // after physics.
    EXPECT_EQ(with->model.GetActiveController(), nullptr);

    gcEntity* without = Make(pcTemplate, "without", cVector3{5.0f, 0.0f, kStand, 0.0f}, false);
    EXPECT_FALSE(Of(without)->RunsAfterPhysics());
    Play(without, 0);
    // Taken before Move and PostPhysics, since without a physics biped neither may carry the
    // entity along x although an animation is playing.
    const cVector3 before = without->GetTransform().translation;
    Of(without)->Move(20);
    Of(without)->PostPhysics(20);
    EXPECT_EQ(without->GetTransform().translation.x, before.x);
    cBitStream out(buffer, sizeof buffer);
    Of(without)->WriteMovement(out, true);
    // Position 3 x 25 bits; then the compact angles, speed and steering;
    // the last bit written is has physics biped, 0.
    cBitStream in(buffer, sizeof buffer);
    // Steps back one bit from the end of what was written, so the test need not know the sizes of
    // the fields before it.
    in.position = out.position - 1;
    // Preset to 1, so the expected 0 must come from the stream.
    uint8_t has = 1;
    ASSERT_TRUE(in.ReadBit(&has));
    EXPECT_EQ(has, 0);
}

TEST_F(Biped, RootMotionIsSteeredScaledOrKeptInTheModelsAxes) {
    gcEntity* entity = Make(npcTemplate, "walker", cVector3{0.0f, 0.0f, kStand, 0.0f});
    gcBipedController* controller = Of(entity);
    gcMovementState& state = *entity->movementState;
    struct Case {
        uint32_t flags;
        float steeringYaw;
        float speedScale;
        float x, y;
    };
    // The animation moves the root 1 unit along x per 30 ticks.
    const Case cases[] = {
        {0, 90.0f, 1.0f, -1.0f, 0.0f},
        {0, 0.0f, 1.0f, 0.0f, 1.0f},
        {0, 90.0f, 2.0f, -2.0f, 0.0f},
        {0, -90.0f, 1.000001f, 1.0f, 0.0f},
        {gcEntityAnimationConfig::kModelAxes, 90.0f, 2.0f, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        Play(entity, c.flags);
        state.steeringYaw = c.steeringYaw;
        controller->speedScale = c.speedScale;
        cTransform out;
        cVector3 facing{};
        controller->ApplyRootMotion(30, out, facing);
        // The result is a full placement, not a step, so the entity's position is subtracted to
        // get the motion of the 30 ticks.
        const cVector3 at = entity->GetTransform().translation;
        EXPECT_NEAR(out.translation.x - at.x, c.x, 1e-4f) << c.flags << " " << c.steeringYaw;
        EXPECT_NEAR(out.translation.y - at.y, c.y, 1e-4f) << c.flags << " " << c.steeringYaw;
    }
}

TEST_F(Biped, RootRotationTurnsTheFacingOnALocalEntityAndARemoteOneSmooths) {
    gcEntity* entity = Make(npcTemplate, "turner", cVector3{0.0f, 0.0f, kStand, 0.0f});
    gcBipedController* controller = Of(entity);
    // Replaces the fixture's animation before anything plays it, so no model is left with the
    // freed one.
    animation = kit::MakeRootMotionAnimation(true, 60);  // 90 degrees about z a key of 30 ticks
    ASSERT_NE(animation, nullptr);
    Play(entity, gcEntityAnimationConfig::kRootRotation);
    entity->movementState->targetAngles = cVector3{0.0f, 0.0f, 0.0f, 0.0f};
    cTransform out;
    cVector3 facing{};
    controller->ApplyRootMotion(30, out, facing);
    // The absolute value leaves the direction of the turn open and checks its size alone.
    EXPECT_NEAR(std::fabs(facing.x), 90.0f, 0.01f);
    // On a locally controlled entity the target follows the turn; otherwise the next frame would
    // steer the facing back.
    EXPECT_NEAR(entity->movementState->targetAngles.x, facing.x, 1e-4f);
    EXPECT_NEAR(std::fabs(out.rotation.GetHeading()), 90.0f, 0.01f);

    // A running session and a foreign owner make the entity remote, which changes how the facing
    // is found.
    NetworkSessionFlags = NetworkSessionRunning;
    entity->networkOwner = 3;
    entity->movementState->targetAngles = cVector3{40.0f, 0.0f, 0.0f, 0.0f};
    controller->ApplyRootMotion(30, out, facing);
    // One step covers 0.15 of the way from 0 to 40, which is 6 degrees, while the animation's own
    // 90 degrees would have shown clearly.
    EXPECT_NEAR(facing.x, 40.0f * 0.15f, 1e-3f);  // smoothed toward the target, the root turn ignored
}

TEST_F(Biped, NetworkCorrectionReachesTheMovedTargetInExactlyThreeFrames) {
    gcEntity* entity = Make(npcTemplate, "remote", cVector3{0.0f, 0.0f, kStand, 0.0f});
    gcBipedController* controller = Of(entity);
    gcMovementState& state = *entity->movementState;
    Play(entity, 0);
    state.steeringYaw = 0.0f;  // +1 along y per 30 ticks
    NetworkSessionFlags = NetworkSessionRunning;
    entity->networkOwner = 3;
    ASSERT_FALSE(entity->IsLocallyControlled());
    // The target lies 0.9 to the side along x while the root motion runs along y, so correction
    // and animation can be checked on separate axes.
    state.networkTarget = cVector3{0.9f, 0.0f, kStand, 0.0f};
    state.correctionSteps = 3;
    cTransform out;
    cVector3 facing{};
    for (int32_t frame = 0; frame < 3; ++frame) {
        controller->ApplyRootMotion(30, out, facing);
        cTransform placedAt = entity->GetTransform();
        placedAt.translation = out.translation;
        // ApplyRootMotion only returns the new placement. It is written back here so that the next
        // frame starts from it, as the countdown assumes.
        entity->model.SetTransform(placedAt);
    }
    EXPECT_EQ(state.correctionSteps, 0);
    EXPECT_NEAR(out.translation.x, 0.9f, 1e-5f);
    // Three frames of 1 unit each give y = 3. The target was stored at y = 0, so it has to move
    // along with the animation or the correction would pull the entity back.
    EXPECT_NEAR(out.translation.y, 3.0f, 1e-5f);  // ahead by 3 x the frame's translation
}

TEST_F(Biped, UpdateCountsAirborneTicksAndLevelsTheTargetUnlessKept) {
    // Starts 5 units up, well clear of the floor, so the biped is not grounded.
    gcEntity* entity = Make(pcTemplate, "jumper", cVector3{0.0f, 0.0f, 5.0f, 0.0f});
    gcBipedController* controller = Of(entity);
    eBipedController* biped = controller->GetPhysicsBiped();
    ASSERT_NE(biped, nullptr);
    ASSERT_FALSE(biped->IsGrounded());
    controller->Update(20);
    controller->Update(10);
    EXPECT_EQ(controller->airborneTicks, 30u);
    // Variable 8 gives the time in seconds: 20 + 10 = 30 ticks at 600 ticks a second is 0.05.
    EXPECT_NEAR(controller->GetVariable(8), 0.05f, 1e-6f);
    entity->movementState->targetAngles = cVector3{10.0f, 20.0f, 30.0f, 0.0f};
    controller->Update(1);
    // Levelling keeps the heading in x and clears the other two angles.
    EXPECT_EQ(entity->movementState->targetAngles.x, 10.0f);
    EXPECT_EQ(entity->movementState->targetAngles.y, 0.0f);
    EXPECT_EQ(entity->movementState->targetAngles.z, 0.0f);
    // The switch is on the template, so the same controller now has to leave y at 20.
    gcBipedControllerTemplate::Cast(controller->controllerTemplate)->keepsOrientation = 1;
    entity->movementState->targetAngles.y = 20.0f;
    controller->Update(1);
    EXPECT_EQ(entity->movementState->targetAngles.y, 20.0f);

    gcEntity* standing = Make(pcTemplate, "stander", cVector3{3.0f, 0.0f, kStand, 0.0f});
    // A value that is not zero, so the reset on the ground can be seen.
    Of(standing)->airborneTicks = 99;
    // The physics has to step once before Update, because grounding is found by the simulation and
    // not by placing the capsule at floor height.
    scene.Step(1, 20);
    ASSERT_TRUE(Of(standing)->GetPhysicsBiped()->IsGrounded());
    Of(standing)->Update(20);
    EXPECT_EQ(Of(standing)->airborneTicks, 0u);
    EXPECT_EQ(Of(standing)->GetVariable(11), 1.0f);
}

TEST_F(Biped, VariablesReadTheBipedsStateAndTheOwnVerticalConfigurationHidesTheAirTests) {
    gcEntity* entity = Make(pcTemplate, "vars", cVector3{0.0f, 0.0f, 5.0f, 0.0f});
    gcBipedController* controller = Of(entity);
    eBipedController& biped = *controller->GetPhysicsBiped();
    // Scripted: rising, not grounded, off any ground, the special-surface flag set.
    biped.groundObject = nullptr;
    // The biped's vertical speed differs from the controller's on purpose: variable 9 must give
    // the controller's -3.5, not this 2.
    biped.verticalSpeed = 2.0f;
    biped.steepContact = 0;
    biped.specialSurfaceFlag = 1;
    controller->verticalSpeed = -3.5f;
    controller->verticalScale = 0.75f;
    gcEntityAnimationConfig own;
    own.configFlags = gcEntityAnimationConfig::kOwnVerticalMotion;
    struct Case {
        gcEntityAnimationConfig* current;
        gcEntityAnimationConfig* pending;
        float v6, v10;
    };
    // The flag that hides variables 6 and 10 is taken from the pending config when there is one,
    // else from the current. Hence own as current with the plain config pending shows them again,
    // and own pending hides them even with no current config.
    const Case cases[] = {
        {nullptr, nullptr, biped.IsFalling() ? 1.0f : 0.0f, biped.IsSliding() ? 1.0f : 0.0f},
        {&own, nullptr, 0.0f, 0.0f},
        {nullptr, &own, 0.0f, 0.0f},
        {&own, &config, biped.IsFalling() ? 1.0f : 0.0f, biped.IsSliding() ? 1.0f : 0.0f},
    };
    // Both must be true before the loop; if they were false, the visible cases would expect 0 like
    // the hidden ones and prove nothing.
    ASSERT_TRUE(biped.IsFalling());
    ASSERT_TRUE(biped.IsSliding());
    for (const Case& c : cases) {
        controller->currentConfig = c.current;
        controller->pendingConfig = c.pending;
        EXPECT_EQ(controller->GetVariable(6), c.v6);
        EXPECT_EQ(controller->GetVariable(10), c.v10);
    }
    // Both pointers are cleared because own is a local, and the controller lives on until the
    // fixture is torn down.
    controller->currentConfig = controller->pendingConfig = nullptr;
    EXPECT_EQ(controller->GetVariable(7), 0.0f);
    EXPECT_EQ(controller->GetVariable(9), -3.5f);
    EXPECT_EQ(controller->GetVariable(13), 0.75f);
    EXPECT_EQ(controller->GetVariable(5), 0.0f);
    EXPECT_EQ(controller->GetVariable(14), 0.0f);
    // Variable 12 is written through to the physics biped, while 13 below stays in the controller
    // itself.
    controller->SetVariable(12, 1.0f);
    EXPECT_EQ(biped.customDown, 1);
    EXPECT_EQ(controller->GetVariable(12), 1.0f);
    controller->SetVariable(12, 0.0f);
    EXPECT_EQ(biped.customDown, 0);
    controller->SetVariable(13, 2.0f);
    EXPECT_EQ(controller->verticalScale, 2.0f);
    controller->SetVariable(9, 7.0f);  // not assignable
    EXPECT_EQ(controller->verticalSpeed, -3.5f);
}

TEST_F(Biped, PCMoveHandsTheFlagsAndTheVelocityToThePhysicsBiped) {
    gcEntity* entity = Make(pcTemplate, "mover", cVector3{0.0f, 0.0f, kStand, 0.0f});
    gcBipedController* controller = Of(entity);
    eBipedController& biped = *controller->GetPhysicsBiped();
    // With both config flags set, the physics biped must come out with noGravity and ghost set.
    Play(entity, gcEntityAnimationConfig::kOwnVerticalMotion | gcEntityAnimationConfig::kSecondBipedFlag);
    entity->movementState->steeringYaw = 90.0f;
    controller->Move(30);
    EXPECT_EQ(biped.noGravity, 1);
    EXPECT_EQ(biped.ghost, 1);
    // The root moves 1 unit in 30 ticks, which at 600 ticks a second is 20 units a second; yaw 90
    // turns it to -x.
    EXPECT_NEAR(biped.velocity.x, -20.0f, 1e-3f);  // 1 unit over 30 ticks
    EXPECT_NEAR(biped.velocity.y, 0.0f, 1e-3f);
    // Playing again with no flags rewrites the config, and the next Move has to clear both bits:
    // they follow the config each time and do not stay set.
    Play(entity, 0);
    controller->Move(30);
    EXPECT_EQ(biped.noGravity, 0);
    EXPECT_EQ(biped.ghost, 0);
}

TEST_F(Biped, PostPhysicsRunsOnTouchedPerContactOnlyWhereControlledHere) {
    gcEntity* entity = Make(pcTemplate, "toucher", cVector3{0.0f, 0.0f, kStand, 0.0f});
    gcBipedController* controller = Of(entity);
    eBipedController& biped = *controller->GetPhysicsBiped();
    gcSurface surface;
    auto* statement = new kit::ScriptLogStatement;
    statement->label = "touched";
    statement->entry = 0;
    statement->showParticipant = true;
    // The surface's list takes the statement, which logs when a touch runs the event.
    surface.events[gcSurface::OnTouched].list.Append(statement);
    ASSERT_TRUE(surface.RegisterHandle());
    kit::FakeScriptObject* wall = world.MakeScriptObject("wall");
    cVector3 forward{};
    // onRun is static and this lambda refers to a local, so it is emptied at the end of the test.
    // It keeps row 1 of the event location's rotation, the direction the event faces.
    kit::ScriptLogStatement::onRun = [&forward](gcEventContext& context, const gcEventParams&) {
        if (context.eventLocation != nullptr) forward = context.eventLocation->rotation.Row(1);
    };
    // Puts one contact with the wall into the biped. It is called again before the second
    // PostPhysics, so the empty log there is due to the remote owner and not to a lack of
    // contacts.
    auto contact = [&] {
        biped.contactCount = 1;
        biped.contacts[0].point = cVector3{1.0f, 2.0f, 3.0f, 0.0f};
        biped.contacts[0].normal = cVector3{1.0f, 0.0f, 0.0f, 0.0f};
        biped.contacts[0].owner = wall;
        biped.contacts[0].surface = &surface;
    };
    contact();
    entity->movementState->velocity.z = -4.0f;
    controller->PostPhysics(20);
    // The controller's vertical speed is taken from the movement state in the same call.
    EXPECT_EQ(controller->verticalSpeed, -4.0f);
    EXPECT_EQ(kit::EntityLog(), (std::vector<std::string>{"touched 0 by toucher with wall"}));
    // The event faces along the contact normal, here +x.
    EXPECT_NEAR(forward.x, 1.0f, 1e-5f);
    kit::EntityLog().clear();
    NetworkSessionFlags = NetworkSessionRunning;
    entity->networkOwner = 3;
    contact();
    controller->PostPhysics(20);
    EXPECT_TRUE(kit::EntityLog().empty());
    kit::ScriptLogStatement::onRun = {};
}

TEST_F(Biped, ReadMovementBlendsWithinOneAndAHalfAndSnapsBeyond) {
    gcEntity* writer = Make(npcTemplate, "writer", cVector3{0.0f, 0.0f, 0.75f, 0.0f}, false);
    gcEntity* reader = Make(npcTemplate, "reader", cVector3{0.0f, 0.0f, 0.75f, 0.0f}, false);
    struct Case {
        float offset;
        bool teleport;
        int8_t steps;  // 3 blends, 0 snaps
    };
    // The limit of 1.5 still blends and 1.6 snaps. At the small end, no offset blends, 0.0005
    // snaps and 1/1024 blends again. A teleport snaps at a distance of 1 that would otherwise
    // blend.
    const Case cases[] = {
        {0.0f, false, 3}, {1.0f / 1024.0f, false, 3}, {1.5f, false, 3},
        {1.6f, false, 0}, {0.0005f, false, 0},       {1.0f, true, 0},
    };
    // Heights the 11 fraction bits carry exactly, so that an unmoved writer is at d = 0.
    for (const Case& c : cases) {
        // The height 0.75 is 1536/2048, so it survives the 11 fraction bits unchanged and x alone
        // makes the distance.
        cTransform at = kit::Placed(c.offset, 0.0f, 0.75f, 45.0f);
        writer->SetTransform(at, true);
        // The reader goes back to the origin with heading 0 for each case, so one case's snap does
        // not change the next one's distance.
        reader->SetTransform(kit::Placed(0.0f, 0.0f, 0.75f), true);
        cBitStream out(buffer, sizeof buffer);
        Of(writer)->WriteMovement(out, true);
        cBitStream in(buffer, sizeof buffer);
        Of(reader)->ReadMovement(in, c.teleport);
        // Equal positions show that the reader took exactly the bits the writer produced; a
        // difference would shift whatever follows in the stream.
        EXPECT_EQ(in.position, out.position);
        const gcMovementState& state = *reader->movementState;
        EXPECT_EQ(state.correctionSteps, c.steps) << c.offset;
        EXPECT_NEAR(state.networkTarget.x, c.offset, 1e-3f);
        EXPECT_NEAR(state.targetAngles.x, 45.0f, 0.25f);
        const float x = reader->GetTransform().translation.x;
        // When blending, the entity has not moved yet and just the target is stored; when
        // snapping, it is already there.
        EXPECT_NEAR(x, c.steps == 3 ? 0.0f : c.offset, 1e-3f) << c.offset;
        const float heading = reader->GetTransform().rotation.GetHeading();
        // Only a teleport turns the entity at once. The 1.6 case snaps the position but keeps
        // heading 0, with 45 waiting in targetAngles.
        EXPECT_NEAR(heading, c.teleport ? 45.0f : 0.0f, 0.25f) << c.offset;
    }
}

TEST_F(Biped, ASpeedScaleWrittenAsZeroSendsNoSteeringAndTheReaderKeepsItsOwn) {
    gcEntity* writer = Make(npcTemplate, "writer", cVector3{0.0f, 0.0f, kStand, 0.0f}, false);
    gcEntity* reader = Make(npcTemplate, "reader", cVector3{0.0f, 0.0f, kStand, 0.0f}, false);
    // Small enough to become 0 in the written form, though it is not 0 in the writer.
    writer->movementState->speedScale = 0.001f;
    writer->movementState->steeringYaw = 30.0f;
    reader->movementState->steeringYaw = -60.0f;
    cBitStream out(buffer, sizeof buffer);
    Of(writer)->WriteMovement(out, true);
    cBitStream in(buffer, sizeof buffer);
    Of(reader)->ReadMovement(in, false);
    // The reader must also leave the steering out, or it would read past what was written.
    EXPECT_EQ(in.position, out.position);
    EXPECT_EQ(reader->movementState->speedScale, 0.0f);
    // Keeps its own -60, not the writer's 30, because no steering was sent.
    EXPECT_EQ(reader->movementState->steeringYaw, -60.0f);
    // With a scale that survives, the same pair now sends the steering, so the reader takes over
    // the 30.
    writer->movementState->speedScale = 1.0f;
    cBitStream out2(buffer, sizeof buffer);
    Of(writer)->WriteMovement(out2, true);
    cBitStream in2(buffer, sizeof buffer);
    Of(reader)->ReadMovement(in2, false);
    EXPECT_EQ(reader->movementState->steeringYaw, 30.0f);
}

TEST_F(Biped, ThePhysicsBipedsStateTravelsToThePeersBiped) {
    gcEntity* writer = Make(pcTemplate, "writer", cVector3{0.0f, 0.0f, kStand, 0.0f});
    gcEntity* reader = Make(pcTemplate, "reader", cVector3{4.0f, 0.0f, kStand, 0.0f});
    eBipedController& from = *Of(writer)->GetPhysicsBiped();
    eBipedController& to = *Of(reader)->GetPhysicsBiped();
    from.SetCustomDown(true);
    from.down = cVector3{0.0f, 1.0f, 0.0f, 0.0f};
    // Sets the top bit and two low ones, so a mask cut to fewer bits or treated as signed would
    // show.
    from.SetCollisionMask(0x80000005u);
    cBitStream out(buffer, sizeof buffer);
    Of(writer)->WriteMovement(out, false);
    cBitStream in(buffer, sizeof buffer);
    Of(reader)->ReadMovement(in, false);
    EXPECT_EQ(in.position, out.position);
    EXPECT_EQ(to.customDown, 1);
    EXPECT_EQ(to.GetCollisionMask(), 0x80000005u);
    // The direction is compared with a tolerance, while the flag and the mask have to match
    // exactly.
    EXPECT_NEAR(to.down.x, 0.0f, 1e-3f);
    EXPECT_NEAR(to.down.y, 1.0f, 1e-3f);
    EXPECT_EQ(to.activeCandidate, 0);
}

// Runs the walk with the frame length in ticks as its parameter.
class BipedWalk : public Biped, public testing::WithParamInterface<int32_t> {};

TEST_P(BipedWalk, APCBipedWalksItsRootMotionAlongTheSteeringAndAnNPCStaysPut) {
    const int32_t ticks = GetParam();
    // Each run lasts 1200 ticks, 60 frames of 20 or 120 frames of 10, so both have to end at the
    // same place.
    const int32_t frames = 1200 / ticks;
    gcEntity* walker = Make(pcTemplate, "walker", cVector3{0.0f, 0.0f, kStand, 0.0f});
    gcEntity* still = Make(npcTemplate, "still", cVector3{0.0f, 3.0f, kStand, 0.0f});
    config.animation = animation->GetHandle();
    for (gcEntity* entity : {walker, still}) {
        entity->SetActive(true);
        // Goes through the controller's own start of a config, unlike Play, because here the whole
        // entity update runs.
        ASSERT_NE(Of(entity)->PlayAnimationConfig(&config, 0, false), 0);
        entity->movementState->steeringYaw = 90.0f;
        entity->movementState->speedScale = 0.5f;  // 2 units a 60-tick loop, halved
    }
    for (int32_t frame = 0; frame < frames; ++frame) {
        UpdateEntityWorld(ticks);
        // Checked in each frame, so a biped that leaves the floor for a moment is caught even if
        // it lands again.
        ASSERT_TRUE(Of(walker)->GetPhysicsBiped()->IsGrounded()) << frame;
    }
    const cVector3 at = walker->GetTransform().translation;
    // One 60-tick loop gives 2 x 0.5 = 1 unit, and 1200 ticks hold 20 loops, so x ends at -20.
    EXPECT_NEAR(at.x, -20.0f, 1e-3f);
    EXPECT_NEAR(at.y, 0.0f, 1e-3f);
    EXPECT_NEAR(at.z, kStand, 1e-3f);
    const cVector3 stays = still->GetTransform().translation;
    // The NPC had the same config, steering and scale and must still not have moved.
    EXPECT_NEAR(stays.x, 0.0f, 1e-5f);
    EXPECT_NEAR(stays.y, 3.0f, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Ticks, BipedWalk, testing::Values(20, 10));

// A capsule standing on the model's feet (its centre kStand above the
// origin), the model placed away from where its body last stood before the
// entity activates: the body starts about the spawn, and the entity walks
// with its feet on the floor rather than rising by the offset each frame.
TEST_F(Biped, ACapsuleAboveTheFeetStartsAtTheSpawnAndTheEntityKeepsItsFeetOnTheFloor) {
    std::unique_ptr<eCapsuleShape> capsule = kit::MakeCapsule(0.3f, 0.5f);
    // Lifts the capsule above the model's origin, so the body's centre and the entity's position
    // differ by kStand throughout.
    capsule->localTransform.translation = cVector3{0.0f, 0.0f, kStand, 1.0f};
    gcEntity* walker = world.Place(pcTemplate, "feet");
    // Make is not used here, so the entity is listed by hand for TearDown to release its body.
    placed.push_back(walker);
    scene.AddBiped(std::move(capsule), kit::Placed(0.0f, 0.0f, 0.0f), 80.0f, 50.0f, &walker->model);
    walker->model.SetActiveController(nullptr);
    // Moves the entity to (4, 2, 0) after the body was created at the origin; activation has to
    // bring the body along.
    walker->SetTransform(kit::Placed(4.0f, 2.0f, 0.0f), true);
    ASSERT_TRUE(walker->model.layers.Resize(4));
    walker->SetActive(true);
    Of(walker)->OnActivated();
    eBipedController& biped = *Of(walker)->GetPhysicsBiped();
    cTransform body;
    biped.GetTransform(0, &body);
    EXPECT_NEAR(body.translation.x, 4.0f, 1e-5f);
    EXPECT_NEAR(body.translation.y, 2.0f, 1e-5f);
    // The spawn height 0 plus the capsule's offset of 0.8.
    EXPECT_NEAR(body.translation.z, kStand, 1e-5f);

    config.animation = animation->GetHandle();
    ASSERT_NE(Of(walker)->PlayAnimationConfig(&config, 0, false), 0);
    walker->movementState->steeringYaw = 90.0f;
    walker->movementState->speedScale = 0.5f;  // 1 unit each 60 ticks along -x
    for (int32_t frame = 0; frame < 30; ++frame) {
        UpdateEntityWorld(20);
        // Adding the offset once a frame would already put z at 0.8 after the first update, so the
        // check stands inside the loop.
        ASSERT_NEAR(walker->GetTransform().translation.z, 0.0f, 1e-3f) << frame;
    }
    const cVector3 at = walker->GetTransform().translation;
    // 30 frames of 20 ticks are 600 ticks, or 10 units along -x: 4 - 10 = -6.
    EXPECT_NEAR(at.x, -6.0f, 1e-3f);
    EXPECT_NEAR(at.y, 2.0f, 1e-3f);
    EXPECT_TRUE(biped.IsGrounded());
}

}  // namespace
