// The interface object with an empty dialog stack: construction, the fades'
// update and reset, the operations on an empty stack, the copy, the saved and
// network state forms, and the entries the flow calls.
#include "game/ui/gcUI.h"

#include "cCore/cBitStream.h"
#include "cCore/cTransform.h"
#include "engine/audio_input/eInputState.h"
#include "engine/video/eCamera.h"
#include "game/flow/gcSyncContext.h"
#include "game/flow/gcViewport.h"
#include "game/script/gcScriptGlobals.h"
#include "game/ui/gcInterfaceServiceEntries.h"
#include "game/ui/gcUIDialog.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitClasses.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every test starts with ScriptEnableCount at 1, so the tests that find it still 1 at the end show
// that the interface's calls left script running as they found it. The log collects lines for the
// whole test, which lets a test assert that an operation raised no complaint.
class Interface : public testing::Test {
protected:
    void SetUp() override {
        kit::RegisterKitClasses();
        ScriptEnableCount = 1;
    }
    kit::CoreLogLines log;
};

// Idle is one exact state, shared by a newly built fade and one that was reset. The length stays
// at 600 rather than 0 in both.
void ExpectIdle(const gcUIFade& fade) {
    EXPECT_EQ(fade.active, 0);
    EXPECT_EQ(fade.rising, 0);
    EXPECT_EQ(fade.hold, 0);
    EXPECT_EQ(fade.pause, 0);
    EXPECT_EQ(fade.length, 600);
    EXPECT_EQ(fade.remaining, 0);
    EXPECT_EQ(fade.level, 0.0f);
    EXPECT_EQ(fade.completion, nullptr);
}

TEST_F(Interface, StartsWithAnEmptyStackAndTwoIdleFades) {
    // The interface keeps the pointer it is given, and the check compares addresses. The owner is
    // declared first so that it outlives the interface.
    kit::PlainObject viewport;
    gcUI ui(&viewport, gcUI::kWorldSpace);
    EXPECT_EQ(ui.owner, &viewport);
    EXPECT_EQ(ui.flags, gcUI::kWorldSpace);
    // topIndex is the index of the top dialog, not a count: -1 is the empty stack, and one dialog
    // gives 0.
    EXPECT_EQ(ui.topIndex, -1);
    EXPECT_EQ(ui.modalCount, 0);
    EXPECT_EQ(ui.closingCount, 0);
    ExpectIdle(ui.scriptFade);
    ExpectIdle(ui.transitionFade);
    EXPECT_EQ(gcUI::GetStaticType()->id, 237u);
    EXPECT_EQ(gcUI::Cast(static_cast<cBase*>(&ui)), &ui);
}

// Fade steps: (rising, length, remaining, level) then ticks → level, active, result.
struct FadeStep {
    const char* name;
    uint8_t rising;
    int32_t length;
    int32_t remaining;
    float level;
    int32_t ticks;
    float levelAfter;
    uint8_t activeAfter;
    // The result expected from Update: true while time remains after the step, false on the step
    // that ends the fade.
    bool holds;
};
// A step moves the level by ticks / length: 50 of 100 ticks takes 0 to 0.5. RisingClampsAtOne
// would reach 0.9 + 0.5 = 1.4 and is cut to 1, but 10 ticks remain, so it still holds. The last
// step sets the end level outright: 0.3 - 0.2 would leave 0.1, yet the fall ends at 0. A finished
// rise stays active and keeps covering, while a finished fall turns inactive. With length 0 there
// is no rate, so the level waits for the end.
const FadeStep kFadeSteps[] = {
    {"RisingHalfway", 1, 100, 100, 0.0f, 50, 0.5f, 1, true},
    {"RisingEndsCovering", 1, 100, 20, 0.9f, 20, 1.0f, 1, false},
    {"RisingClampsAtOne", 1, 100, 60, 0.9f, 50, 1.0f, 1, true},
    {"FallingHalfway", 0, 100, 100, 1.0f, 50, 0.5f, 1, true},
    {"FallingEndsInactive", 0, 100, 20, 0.3f, 20, 0.0f, 0, false},
    {"ZeroLengthKeepsLevelUntilTheEnd", 1, 0, 40, 0.25f, 20, 0.25f, 1, true},
    {"ZeroLengthJumpsAtTheEnd", 0, 0, 20, 0.25f, 20, 0.0f, 0, false},
};
class FadeCase : public Interface, public testing::WithParamInterface<FadeStep> {};

TEST_P(FadeCase, StepsTheLevel) {
    const FadeStep& c = GetParam();
    gcUIFade fade;
    fade.active = 1;
    fade.rising = c.rising;
    fade.length = c.length;
    fade.remaining = c.remaining;
    fade.level = c.level;
    // Set in each case so that both outcomes show: kept while the fade holds, cleared by the step
    // that ends it.
    fade.pause = 1;
    EXPECT_EQ(fade.Update(c.ticks), c.holds);
    EXPECT_FLOAT_EQ(fade.level, c.levelAfter);
    EXPECT_EQ(fade.active, c.activeAfter);
    EXPECT_EQ(fade.pause, c.holds ? 1 : 0) << "the pause ends with the fade";
}
INSTANTIATE_TEST_SUITE_P(gcUIFade, FadeCase, testing::ValuesIn(kFadeSteps), kit::CaseName());

TEST_F(Interface, HoldAndInactiveFadesLeaveTheLevel) {
    gcUIFade fade;
    EXPECT_FALSE(fade.Update(20)) << "inactive";
    // A held fade spends one update on clearing the hold. The 20 ticks exceed the 10 remaining, so
    // a normal step would have ended the fade; instead the result is true and neither time nor
    // level moves.
    fade.active = fade.hold = 1;
    fade.remaining = 10;
    fade.level = 0.4f;
    EXPECT_TRUE(fade.Update(20));
    EXPECT_EQ(fade.hold, 0);
    EXPECT_EQ(fade.level, 0.4f);
    EXPECT_EQ(fade.remaining, 10);
}

TEST_F(Interface, UpdateGivesTheTransitionFadesResultAndSetsThePointerFromTheMouse) {
    gcUI ui;
    GetInputRecords().mouse.present = 1;
    // With both fades idle the result is false, and the update still reaches the pointer step that
    // sets kPointerActive.
    EXPECT_FALSE(ui.Update(20));
    EXPECT_NE(ui.flags & gcUI::kPointerActive, 0u);
    ui.transitionFade.active = 1;
    ui.transitionFade.rising = 1;
    // 600 ticks outlast the 20-tick updates below, so the fade is still running at each check.
    ui.transitionFade.remaining = 600;
    ui.transitionFade.pause = 1;
    // The mouse goes away while the fade pauses. The flag can only keep its old value if the
    // update stops before the pointer step.
    GetInputRecords().mouse.present = 0;
    EXPECT_TRUE(ui.Update(20));
    EXPECT_NE(ui.flags & gcUI::kPointerActive, 0u) << "a pausing fade holds the rest of the update";
    EXPECT_TRUE(ui.IsBusy());
    // Without the pause the fade still makes the result true, but the update now goes on to the
    // pointer step and clears the flag.
    ui.transitionFade.pause = 0;
    EXPECT_TRUE(ui.Update(20));
    EXPECT_EQ(ui.flags & gcUI::kPointerActive, 0u);
    EXPECT_EQ(CurrentUI, nullptr) << "the previous interface is current again";
    ui.ResetFades();
    ExpectIdle(ui.transitionFade);
    EXPECT_TRUE(log.lines.empty());
    // The input records are shared between tests, so the mouse is left present for those that
    // follow.
    GetInputRecords().mouse.present = 1;
}

TEST_F(Interface, CursorsComeFromTheMouseAndShownPadCursorsAndMeetAWorldInterfacesPlane) {
    eInputRecords& records = GetInputRecords();
    records.mouse.present = 1;
    records.mouse.cursorX = 160;
    records.mouse.cursorY = 120;
    // The mouse fills cursor slot 0 and pad i fills slot i + 1, so this pad is read back from slot
    // 3. Controls 83 and 84 carry the x and y of its cursor.
    records.gamepads[2].cursorShown = 1;
    records.gamepads[2].controls[83].value = 5.0f;
    records.gamepads[2].controls[84].value = -6.0f;
    records.gamepads[1].controls[83].value = 7.0f;  // its cursor is not shown
    gcUI screen;
    cTransform identity;
    identity.SetIdentity();
    // The positions depend on what an earlier Update found. Without one the call leaves slot 0 at
    // zero, although the mouse is already at (160, 120).
    screen.UpdateCursorPositions(nullptr, identity);
    EXPECT_EQ(screen.cursorPositions[0][0], 0.0f) << "nothing before an update finds a pointer";
    static_cast<void>(screen.Update(20));
    // With no camera the screen coordinates are taken as they are, with no projection onto a
    // plane.
    screen.UpdateCursorPositions(nullptr, identity);
    EXPECT_EQ(screen.cursorPositions[0][0], 160.0f);
    EXPECT_EQ(screen.cursorPositions[0][1], 120.0f);
    // Slot 2 belongs to pad 1, whose control holds 7 but whose cursor is not shown, so it stays 0.
    EXPECT_EQ(screen.cursorPositions[2][0], 0.0f);
    EXPECT_EQ(screen.cursorPositions[3][0], 5.0f);
    EXPECT_EQ(screen.cursorPositions[3][1], -6.0f);

    // A camera at the origin looking along +y with a 90-degree horizontal
    // field over 640 x 480: the mouse's ray (160, 120) leaves the eye along
    // (0.5, 1, 0.375). The interface's plane lies at y = 100, then scaled by 2.
    eCamera camera;
    camera.SetPerspective(90.0f, 1.0f, 1000.0f);
    gcUI world(nullptr, gcUI::kWorldSpace);
    static_cast<void>(world.Update(20));
    struct Case {
        float scale;
        float y;
        // The hit in the interface's own units. At y = 100 the ray reaches (50, 37.5); a plane
        // scaled by 2 halves that to (25, 18.75). At y = -100 the ray never meets the plane, so
        // the preset -1 must remain.
        float expected[2];
    } cases[] = {{1.0f, 100.0f, {50.0f, 37.5f}}, {2.0f, 100.0f, {25.0f, 18.75f}}, {1.0f, -100.0f, {-1.0f, -1.0f}}};
    for (const Case& c : cases) {
        cTransform placed;
        placed.SetIdentity();
        placed.SetScaled(placed, c.scale, c.scale, c.scale);
        // Set after the scaling, so the plane stands at c.y whatever the scale.
        placed.translation = {0.0f, c.y, 0.0f, 0.0f};
        // No hit in the table gives -1, so finding it afterwards proves that the output was not
        // written.
        world.cursorPositions[0][0] = world.cursorPositions[0][1] = -1.0f;
        const float mouse[2] = {160.0f, 120.0f};
        ProjectScreenPointToUIPlane(mouse, camera, placed, world.cursorPositions[0]);
        EXPECT_NEAR(world.cursorPositions[0][0], c.expected[0], 1e-3f) << c.scale << " " << c.y;
        EXPECT_NEAR(world.cursorPositions[0][1], c.expected[1], 1e-3f) << c.scale << " " << c.y;
    }
    // The plane behind the camera leaves the positions; the pad cursor's ray
    // meets the plane too.
    cTransform ahead;
    ahead.SetIdentity();
    ahead.translation = {0.0f, 100.0f, 0.0f, 0.0f};
    world.UpdateCursorPositions(&camera, ahead);
    EXPECT_NEAR(world.cursorPositions[0][0], 50.0f, 1e-3f);
    // At 90 degrees half the width, 320, equals the eye distance, so the ray drifts 5 / 320 for
    // each unit forward, and 100 units ahead that makes 1.5625.
    EXPECT_NEAR(world.cursorPositions[3][0], 5.0f * 100.0f / 320.0f, 1e-3f);
    // Undoes the shared input records, or later tests would see this pad's cursor.
    records.gamepads[2].cursorShown = 0;
    records.gamepads[2].controls[83].value = records.gamepads[2].controls[84].value = 0.0f;
    records.gamepads[1].controls[83].value = 0.0f;
    records.mouse.cursorX = records.mouse.cursorY = 0;
}

TEST_F(Interface, TheEmptyStackHasNothingToShowHideOrDraw) {
    gcUI ui;
    // None of these calls may rely on a dialog being there: topIndex is -1, and the dialog
    // arguments passed are null.
    ui.HideAllDialogs();
    ui.DeleteClosedDialogs();
    ui.ClearReferences(nullptr, 0x200);
    ui.Draw(nullptr);
    ui.HideDialog(nullptr, nullptr, nullptr);
    EXPECT_EQ(ui.GetTopInputDialog(), nullptr);
    EXPECT_FALSE(ui.IsBusy());
    EXPECT_EQ(ScriptEnableCount, 1);
    // Showing no dialog gives null back, logs nothing and pushes nothing.
    EXPECT_EQ(ui.ShowDialog(nullptr, nullptr, {}, {}, nullptr), nullptr);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(ui.topIndex, -1);
}

TEST_F(Interface, CopyTakesEveryFieldFromAnInterfaceOnly) {
    gcUI from;
    from.scriptFade.level = 0.5f;
    from.transitionFade.length = 40;
    from.flags = 3;
    from.modalCount = 2;
    // An element deep inside an array, so that a copy of the plain fields alone would be noticed.
    from.cursorPositions[4][1] = 7.0f;
    gcUI to;
    to.CopyFrom(&from);
    EXPECT_EQ(to.scriptFade.level, 0.5f);
    EXPECT_EQ(to.transitionFade.length, 40);
    EXPECT_EQ(to.flags, 3u);
    EXPECT_EQ(to.modalCount, 2);
    EXPECT_EQ(to.cursorPositions[4][1], 7.0f);
    kit::PlainObject other;
    // CopyFrom checks the class of its source. A mismatch leaves the target as it was, with the 2
    // from the first copy.
    to.CopyFrom(&other);
    EXPECT_EQ(to.modalCount, 2) << "another class copies nothing";
}

TEST_F(Interface, StatesOfAnEmptyStackAreOneEndBit) {
    gcUI ui;
    uint8_t buffer[8] = {};
    cBitStream stream(buffer, sizeof buffer);
    gcSyncContext writing(gcSyncContext::kFullWrite);
    writing.writer = &stream;
    // Each of the two forms writes a single 0 bit, meaning that no dialog follows. The position of
    // 2 proves the writes, since the buffer was zero beforehand.
    ui.SaveState(writing);
    ui.WriteStateBits(stream);
    EXPECT_EQ(stream.position, 2);
    EXPECT_EQ(buffer[0], 0);
    // A second stream over the same buffer starts again at bit 0. SaveState then reads instead of
    // writing, because the context carries a reader.
    cBitStream in(buffer, sizeof buffer);
    gcSyncContext reading(gcSyncContext::kFullRead);
    reading.reader = &in;
    ui.SaveState(reading);
    EXPECT_TRUE(ui.ReadStateBits(in));
    EXPECT_EQ(in.position, 2);
    EXPECT_EQ(ScriptEnableCount, 1);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(Interface, StateBitsSkipDialogsThisMachineDoesNotHold) {
    uint8_t buffer[64] = {};
    cBitStream out(buffer, sizeof buffer);
    // A 1 bit announces a dialog, followed by its handle and its state; a 0 bit ends the list.
    out.WriteBit(true);
    cObjectHandle{}.WriteBits(out);  // a dialog no object answers to
    gcUIDialog{}.WriteStateBits(out);  // its state, read and dropped
    out.WriteBit(false);
    gcUI ui;
    cBitStream in(buffer, sizeof buffer);
    EXPECT_TRUE(ui.ReadStateBits(in));
    // The unknown dialog's state has to be consumed to its last bit, or the end bit would be
    // looked for in the wrong place.
    EXPECT_EQ(in.position, out.position);
    EXPECT_EQ(ui.topIndex, -1);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(Interface, EntriesMakeViewportInterfacesAndAnswerForTheFullScreen) {
    const gcInterfaceFlowServices entries = InterfaceServiceEntries();
    kit::PlainObject owner;
    // The entry hands out a cBase that the caller must give back through destroyInterface, as
    // happens below.
    cBase* made = entries.createInterface(&owner);
    gcUI* ui = gcUI::Cast(made);
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ui->owner, &owner);
    ui->modalCount = 1;
    gcUI copy;
    // The destination comes first, the source second.
    entries.copyInterface(&copy, made);
    EXPECT_EQ(copy.modalCount, 1);
    ui->transitionFade.active = 1;
    entries.resetFades(made);
    EXPECT_EQ(ui->transitionFade.active, 0);
    // Preset to a value other than 0, so that the 0 below must have been written by the entry.
    uint32_t flags = 99;
    EXPECT_EQ(entries.topInputDialog(made, &flags), nullptr);
    EXPECT_EQ(flags, 0u);
    entries.destroyInterface(made);
    EXPECT_EQ(entries.fullScreenInterface(), &FullScreenUI());
    EXPECT_EQ(entries.fullScreenModalCount(), 0);
    EXPECT_FALSE(entries.isInterfaceBusy(0));
    // Index 0 answers for the full-screen interface here, and a pause on its script fade is enough
    // to make it busy, even with the fade inactive.
    FullScreenUI().scriptFade.pause = 1;
    EXPECT_TRUE(entries.isInterfaceBusy(0));
    // The full-screen interface outlives the test, so the pause is taken back.
    FullScreenUI().scriptFade.pause = 0;
    EXPECT_EQ(entries.showDialog(cObjectHandle{}), nullptr);
    EXPECT_TRUE(log.lines.empty());
}

// The dialog whose handler runs, else the top input dialog of the full screen.
TEST_F(Interface, TheDialogControllerEntryReadsTheCurrentDialog) {
    const gcInterfaceFlowServices entries = InterfaceServiceEntries();
    EXPECT_EQ(entries.topDialogController(), -1);
    gcUIDialog top;
    top.controllerIndex = 2;
    gcUI& screen = FullScreenUI();
    // The dialog is placed on the stack by hand, which avoids the messages and cleared results
    // that a push brings.
    screen.dialogStack[0] = &top;
    screen.topIndex = 0;
    ASSERT_EQ(screen.GetTopInputDialog(), &top);
    EXPECT_EQ(entries.topDialogController(), 2);
    {
        gcUIDialog running;
        running.controllerIndex = 3;
        // Makes the dialog current until the block ends. It is declared after the dialog, so it is
        // destroyed first and the current dialog never dangles.
        gcUICurrentScope scope(&screen, &running);
        EXPECT_EQ(entries.topDialogController(), 3);
    }
    EXPECT_EQ(entries.topDialogController(), 2);
    // The full-screen interface keeps this pointer beyond the test, while the dialog is a local.
    // The slot and the index must be cleared before it goes.
    screen.dialogStack[0] = nullptr;
    screen.topIndex = -1;
    EXPECT_EQ(entries.topDialogController(), -1);
}

// The five viewports' interfaces come from the entries when the viewports
// are made; with the full-screen one, six. The entries stay installed: the
// viewports give their interfaces back through them at exit.
TEST_F(Interface, EachViewportMakesItsOwnInterfaceThroughTheEntries) {
    // The entries have to be in place before InitViewports, because the viewports create their
    // interfaces through them.
    InstallInterfaceFlowServices(InterfaceServiceEntries());
    ASSERT_TRUE(InitViewports());
    const gcUI* seen[kViewportCount] = {};
    for (int32_t i = 0; i < kViewportCount; ++i) {
        const gcCameraState* state = GetViewportCameraState(i);
        ASSERT_NE(state, nullptr);
        const gcUI* ui = gcUI::Cast(state->interface);
        ASSERT_NE(ui, nullptr) << i;
        const gcViewport* owner = gcViewport::Cast(ui->owner);
        ASSERT_NE(owner, nullptr);
        // Comparing addresses closes the circle: the interface's owner is the very viewport whose
        // camera state holds it.
        EXPECT_EQ(&owner->cameraState, state);
        EXPECT_NE(ui, &FullScreenUI());
        // Checks the interface against those seen before it, so that after the loop all are known
        // to be distinct.
        for (int32_t j = 0; j < i; ++j) EXPECT_NE(seen[j], ui);
        seen[i] = ui;
        EXPECT_EQ(ui->topIndex, -1);
    }
    UpdateAllUIs(20);
    EXPECT_TRUE(log.lines.empty());
}

}  // namespace
