// The NPC flyer: its chunks, a Move that leaves the entity where it is, the
// movement form placed at once, and its variable.
#include "cCore/cBitStream.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemoryStream.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityAnimationConfig.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/entity/gcFlyingController.h"
#include "tests/kit/kitAnimations.h"
#include "tests/kit/kitEntity.h"
#include "tests/kit/kitShapes.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Serialises an object to bytes, so two objects can be compared by their whole written form
// without listing fields.
std::vector<uint8_t> Written(const cBase& object) {
    cMemoryStream stream;
    object.Write(stream);
    return stream.Bytes();
}

TEST(FlyerChunks, ComeBackByteForByteAndOtherVersionsFail) {
    gcNPCFlyingControllerTemplate t;
    // Values other than the defaults, so a Read or CopyFrom that did nothing would fail the
    // comparison.
    t.value = 12;
    t.steeringFactors[1] = 0.5f;
    gcNPCFlyingControllerTemplate back;
    cMemoryStream in(Written(t));
    ASSERT_TRUE(back.Read(in, nullptr));
    EXPECT_EQ(Written(back), Written(t));
    EXPECT_EQ(back.value, 12u);
    gcNPCFlyingControllerTemplate copy;
    copy.CopyFrom(&t);
    EXPECT_EQ(Written(copy), Written(t));

    cMemoryStream stream;
    cChunkWriter chunk;
    chunk.Begin(stream, 1);  // the NPC level is version 2
    // The qualified call skips virtual dispatch and writes the base level only, inside the
    // hand-made chunk. With the integer after it, the body is built by hand and the version number
    // 1 is what Read is to refuse.
    t.gcFlyingControllerTemplate::Write(stream);
    chunk.WriteUInt32(3);
    chunk.End();
    cMemoryStream old(stream.Bytes());
    gcNPCFlyingControllerTemplate refused;
    EXPECT_FALSE(refused.Read(old, nullptr));
    // The value is still its default of 1, not the 3 in the chunk, so the refused read did not
    // store it.
    EXPECT_EQ(refused.value, 1u);

    gcNPCFlyingController controller;
    controller.name.SetText("bird");
    gcNPCFlyingController controllerBack;
    cMemoryStream cin(Written(controller));
    ASSERT_TRUE(controllerBack.Read(cin, nullptr));
    EXPECT_EQ(Written(controllerBack), Written(controller));
}

// Places two entities from one template, so that movement written by one flyer can be read by
// another of the same kind.
class Flyer : public testing::Test {
protected:
    void SetUp() override {
        gcEntityTemplate* made = world.MakeTemplate("bird");
        ASSERT_TRUE(made->controllerTemplates.Resize(1));
        // The template gets its controller before either Place call, since Of expects a flying
        // controller at index 0 of the placed entities.
        made->controllerTemplates.SetElement(0, new gcNPCFlyingControllerTemplate);
        writer = world.Place(made, "writer");
        reader = world.Place(made, "reader");
    }
    static gcNPCFlyingController* Of(gcEntity* entity) {
        return gcNPCFlyingController::Cast(entity->controllers.GetElement(0));
    }
    // Carries one movement update from writer to reader through the shared buffer. Equal positions
    // at the end prove that the reader consumed exactly the bits written; a mismatch would shift
    // whatever followed in a longer stream. Bits left from an earlier Send lie beyond that point
    // and are not read.
    void Send(bool teleport) {
        cBitStream out(buffer, sizeof buffer);
        Of(writer)->WriteMovement(out, true);
        cBitStream in(buffer, sizeof buffer);
        Of(reader)->ReadMovement(in, teleport);
        EXPECT_EQ(in.position, out.position);
    }
    kit::EntityWorld world;
    gcEntity* writer = nullptr;
    gcEntity* reader = nullptr;
    uint8_t buffer[128] = {};
};

TEST_F(Flyer, MoveComputesTheFacingButLeavesTheTransform) {
    std::unique_ptr<eAnimation> animation = kit::MakeRootMotionAnimation(false, 60);
    ASSERT_NE(animation, nullptr);
    ASSERT_TRUE(writer->model.layers.Resize(4));
    gcEntityAnimationConfig config;
    config.animation = animation->GetHandle();
    Of(writer)->currentConfig = &config;
    int32_t length = 0;
    writer->model.PlayAnimation(&length, animation->GetHandle(), 0);
    writer->SetTransform(kit::Placed(1.0f, 2.0f, 3.0f), true);
    // The target is a quarter turn away from the current heading of 0, so any turning by Move
    // would show.
    writer->movementState->targetAngles = cVector3{90.0f, 0.0f, 0.0f, 0.0f};
    Of(writer)->Move(30);
    const cTransform& at = writer->GetTransform();
    EXPECT_EQ(at.translation.x, 1.0f);
    EXPECT_EQ(at.translation.y, 2.0f);
    EXPECT_EQ(at.rotation.GetHeading(), 0.0f);
    // One Move takes 0.15 of the way from 0 to 90, giving 13.5 in facing, while the heading of the
    // entity itself stays 0.
    EXPECT_NEAR(Of(writer)->facing.x, 90.0f * 0.15f, 1e-3f);  // smoothed toward the target
}

TEST_F(Flyer, MovementIsPlacedAtOnceWithTheAnglesOnATeleportElseAsTargets) {
    writer->SetTransform(kit::Placed(2.0f, -3.0f, 7.5f, 60.0f), true);
    reader->SetTransform(kit::Placed(0.0f, 0.0f, 0.0f, 10.0f), true);
    // Without a teleport the position jumps to the writer's, but the heading stays at 10 and the
    // sent 60 becomes the target angle.
    Send(false);
    EXPECT_NEAR(reader->GetTransform().translation.x, 2.0f, 1e-3f);
    EXPECT_NEAR(reader->GetTransform().translation.z, 7.5f, 1e-3f);
    EXPECT_NEAR(reader->GetTransform().rotation.GetHeading(), 10.0f, 0.01f);
    EXPECT_NEAR(reader->movementState->targetAngles.x, 60.0f, 0.25f);

    // Clears the 60 left by the first Send, so the heading checked next can only come from the
    // teleporting one.
    reader->movementState->targetAngles = cVector3{0.0f, 0.0f, 0.0f, 0.0f};
    Send(true);
    EXPECT_NEAR(reader->GetTransform().rotation.GetHeading(), 60.0f, 0.25f);
}

TEST_F(Flyer, ASpeedScaleWrittenAsZeroSendsNoSteering) {
    writer->movementState->speedScale = 0.0f;
    writer->movementState->steeringYaw = 45.0f;
    // A value that is neither 0 nor the writer's 45 shows that the reader's steering is left
    // alone, not reset or overwritten.
    reader->movementState->steeringYaw = -20.0f;
    Send(false);
    EXPECT_EQ(reader->movementState->steeringYaw, -20.0f);
    // With a scale other than zero the steering is sent again, and the same reader now takes the
    // 45.
    writer->movementState->speedScale = 1.5f;
    Send(false);
    EXPECT_EQ(reader->movementState->speedScale, 1.5f);
    EXPECT_EQ(reader->movementState->steeringYaw, 45.0f);
}

TEST_F(Flyer, VariableZeroIsTheSecondWordSigned) {
    // Read as a signed 16-bit number, 0xFFFE is 65534 - 65536 = -2. The word itself stays
    // unsigned, so the copy below compares equal to 0xFFFE.
    Of(writer)->words[1] = 0xFFFE;
    EXPECT_EQ(Of(writer)->GetVariable(0), -2.0f);
    EXPECT_EQ(Of(writer)->GetVariable(1), 0.0f);
    gcNPCFlyingController copy;
    copy.CopyFrom(Of(writer));
    EXPECT_EQ(copy.words[1], 0xFFFE);
}

}  // namespace
