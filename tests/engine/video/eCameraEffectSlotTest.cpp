// The camera's timed effect slots: set, faded and stopped.
#include "engine/video/eCamera.h"

#include <gtest/gtest.h>

namespace {

TEST(EffectSlots, FadingInRestartsAnotherEffectAndZeroTicksActAtOnce) {
    eCamera camera;
    const cObjectHandle first{0x10003}, second{0x10005};
    eCameraEffectSlot& slot = camera.effects.slots[2];
    camera.SetEffectSlot(2, true, 600, first);
    EXPECT_EQ(slot.active, 1);
    EXPECT_EQ(slot.strength, 0.0f);  // another effect than the slot held
    EXPECT_EQ(slot.direction, 1.0f);
    EXPECT_EQ(slot.duration, 600);
    slot.strength = 0.5f;
    camera.SetEffectSlot(2, true, 600, first);
    EXPECT_EQ(slot.strength, 0.5f);  // the same effect goes on from where it is
    camera.SetEffectSlot(2, true, 0, second);
    EXPECT_EQ(slot.strength, 1.0f);
    camera.SetEffectSlot(2, false, 300, second);
    EXPECT_EQ(slot.active, 1);
    EXPECT_EQ(slot.direction, -1.0f);
    camera.SetEffectSlot(2, false, 0, {});
    EXPECT_EQ(slot.active, 0);
    EXPECT_EQ(slot.strength, 0.0f);
    EXPECT_TRUE(slot.effect == second);  // the handle stays
    camera.SetEffectSlot(8, true, 0, first);  // no such slot
    for (const eCameraEffectSlot& other : camera.effects.slots) EXPECT_FALSE(other.effect == first);
}

TEST(EffectSlots, UpdatesMoveTheStrengthByTheTicksAndStopAFadedSlot) {
    eCamera camera;
    eCameraEffectSlot& slot = camera.effects.slots[0];
    camera.SetEffectSlot(0, true, 600, cObjectHandle{0x10003});
    camera.UpdateEffectSlots(150);
    EXPECT_FLOAT_EQ(slot.strength, 0.25f);
    camera.UpdateEffectSlots(1200);
    EXPECT_EQ(slot.strength, 1.0f);  // clamped
    camera.SetEffectSlot(0, false, 300, cObjectHandle{0x10003});
    camera.UpdateEffectSlots(150);
    EXPECT_FLOAT_EQ(slot.strength, 0.5f);
    camera.UpdateEffectSlots(600);
    EXPECT_EQ(slot.strength, 0.0f);
    EXPECT_EQ(slot.active, 0);
    // A slot without duration stays as it is.
    eCameraEffectSlot& still = camera.effects.slots[1];
    still.active = 1;
    still.strength = 0.3f;
    still.duration = 0;
    camera.UpdateEffectSlots(600);
    EXPECT_EQ(still.strength, 0.3f);
}

}  // namespace
