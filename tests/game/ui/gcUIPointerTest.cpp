// A dialog's input navigation and pointers: directions from pads and keys,
// and the mouse and the players' cursors entering, leaving, pressing and
// accepting. Hit tests run as the draw runs them, then the frame acts.
#include "engine/audio_input/eInput.h"
#include "engine/audio_input/eInputState.h"
#include "cCore/cTransform.h"
#include "engine/video/eCamera.h"
#include "game/ui/gcUIButton.h"
#include "tests/game/ui/UITestKit.h"
#include "tests/kit/kitUI.h"

#include <gtest/gtest.h>

#include <vector>

using uikit::Sent;
using uikit::UITest;

namespace {

// Drives a dialog with hand-written input records and checks the messages and state that result.
// The dialog's root holds a group and the widget c, and the group holds a and b, so a move can
// cross siblings or leave a whole branch. A test frame has two steps in fixed order: the widgets'
// hit tests note what lies under each pointer, then the interface's frame turns that and the
// button records into messages, focus and hover. The input records are shared by the whole
// program, so a control that is set stays set until the test or TearDown clears it.
class Pointers : public UITest {
protected:
    gcUI ui;
    gcUIDialog* dialog = nullptr;
    gcUIWidgetGroup* group = nullptr;
    gcUIWidget *a = nullptr, *b = nullptr, *c = nullptr;
    // Rectangles (x, y, width, height) the draw would give.
    const float rectA[4] = {0.0f, 0.0f, 10.0f, 10.0f};
    // The three rectangles do not overlap, so a point hits at most one widget and the order of the
    // hit tests does not matter.
    const float rectB[4] = {10.0f, 20.0f, 30.0f, 30.0f};
    const float rectC[4] = {-50.0f, -50.0f, 20.0f, 20.0f};

    void SetUp() override {
        UITest::SetUp();
        GetInputGlobals().enabled = 1;
        dialog = Dialog();
        dialog->root.SetVisible(true);
        // The effective flags are worked out by hand here and in Add, ahead of the dialog being
        // shown; the results are of no interest to the tests.
        static_cast<void>(dialog->root.UpdateEffectiveEnabled(false));
        static_cast<void>(dialog->root.UpdateEffectiveVisible(false));
        // The group and c side by side in the root's cells, a and b in the group's.
        ASSERT_TRUE(dialog->root.ResizeGrid(1, 2));
        // Extra flags 0 leave the group without kCanFocus, so it is not made a focus target as a,
        // b and c are.
        group = Add(new gcUIWidgetGroup(&dialog->root), 0);
        ASSERT_TRUE(group->ResizeGrid(1, 2));
        a = Add(new kit::SpriteWidget(group));
        b = Add(new kit::SpriteWidget(group));
        c = Add(new kit::SpriteWidget(&dialog->root));
        dialog->root.InsertIntoCell(0, group, nullptr);
        group->InsertIntoCell(0, a, nullptr);
        group->InsertIntoCell(1, b, nullptr);
        dialog->root.InsertIntoCell(1, c, nullptr);
        Show(ui, dialog);
        // One frame settles the newly shown dialog, and the clear then drops the messages of
        // opening it, so that tests count only what they cause.
        UITest::Frame(ui);
        Messages().clear();
    }
    void TearDown() override {
        ui.HideAllDialogs();
        // The records outlive the fixture. What the tests leave set here would act as real input
        // in the next test: the first mouse button, the pads' cursors, control 30 and the
        // direction controls 36 to 39, and the keys.
        eInputRecords& records = GetInputRecords();
        records.mouse.controls[1] = {};
        for (eGamepadState& pad : records.gamepads) {
            pad.cursorShown = 0;
            pad.controls[30] = {};
            for (int32_t control = 36; control < 40; ++control) pad.controls[control] = {};
        }
        for (eInputControl& key : records.keyboard.controls) key = {};
        records.keyboard.present = 1;
        GetInputGlobals().enabled = 0;
        UITest::TearDown();
    }
    template <class T>
    T* Add(T* widget, uint32_t extraFlags = gcUIWidget::kCanFocus) {
        widget->flags |= extraFlags;
        static_cast<void>(widget->UpdateEffectiveEnabled(false));
        static_cast<void>(widget->UpdateEffectiveVisible(false));
        // A key of 0 is the failure value. Focus and neighbour links name widgets by key, so an
        // unregistered widget could not be reached by them.
        EXPECT_NE(dialog->RegisterWidget(widget), 0u);
        return widget;
    }
    // The draw's hit tests with the mouse (pointer 0 of the interface) at
    // (x, y), then a frame.
    void Frame(float x, float y, int32_t cursor = 0) {
        // Sets one pointer and leaves the others where they were. Index 0 is the mouse; index 2
        // goes with gamepads[1], one past the pad's own index.
        ui.cursorPositions[cursor][0] = x;
        ui.cursorPositions[cursor][1] = y;
        for (gcUIWidget* widget : {a, b, c}) {
            const float* rect = RectOf(widget);
            // The first two floats of a rectangle are its corner and the next two its size.
            widget->TrackPointer(rect, rect + 2);
        }
        UITest::Frame(ui);
    }
    const float* RectOf(const gcUIWidget* widget) const { return widget == a ? rectA : widget == b ? rectB : rectC; }
    // The pointers returned lead into the message list itself, so they hold only until that list
    // is cleared or grows. Tests fetch them again after such a step.
    std::vector<const Sent*> Of(uint32_t message) const {
        std::vector<const Sent*> found;
        for (const Sent& sent : Messages()) {
            if (sent.message == message) found.push_back(&sent);
        }
        return found;
    }
};

TEST_F(Pointers, TheMouseEntersFromTheOutermostAndMovesBetweenSiblingsWithoutTheirParent) {
    Frame(5.0f, 5.0f);
    std::vector<const Sent*> enters = Of(gcUIMessage::kPointerEnter);
    ASSERT_EQ(enters.size(), 3u);
    EXPECT_EQ(enters[0]->initiator, &dialog->root);
    EXPECT_EQ(enters[1]->initiator, group);
    EXPECT_EQ(enters[2]->initiator, a);
    // Coordinates in a message are relative to the corner of the widget that was hit: 5 - 0 = 5
    // here, and 15 - 10 = 5 on b further down.
    EXPECT_EQ(enters[2]->param1, 5.0f);
    EXPECT_EQ(dialog->focused, a->key) << "a hover moves the focus";

    Messages().clear();
    Frame(15.0f, 25.0f);
    const std::vector<const Sent*> leaves = Of(gcUIMessage::kPointerLeave);
    enters = Of(gcUIMessage::kPointerEnter);
    // The group and the root contain both a and b, so moving between the two sends one leave and
    // one enter and nothing for the shared parents.
    ASSERT_EQ(leaves.size(), 1u);
    EXPECT_EQ(leaves[0]->initiator, a);
    ASSERT_EQ(enters.size(), 1u);
    EXPECT_EQ(enters[0]->initiator, b);
    EXPECT_EQ(enters[0]->param1, 5.0f) << "x from the hit rectangle's corner";
    // Both pointers lead into the same message list, so the lower address is the message sent
    // earlier.
    EXPECT_LT(leaves[0], enters[0]) << "the leave before the enter";
    EXPECT_EQ(dialog->pointers[0].hovered, b);

    // Off every widget: leaves up to the top.
    Messages().clear();
    Frame(500.0f, 500.0f);
    // Leaving b for empty space also leaves its group and the root, which makes three.
    EXPECT_EQ(Of(gcUIMessage::kPointerLeave).size(), 3u);
    EXPECT_EQ(dialog->pointers[0].hovered, nullptr);
}

TEST_F(Pointers, APressAndReleaseOverOneWidgetAcceptsAndAReleaseElsewhereDoesNot) {
    eInputControl& button = GetInputRecords().mouse.controls[1];
    Frame(15.0f, 25.0f);
    Messages().clear();
    button.pressed = 1;
    Frame(16.0f, 25.0f);
    // The press is taken back by hand after its frame; otherwise the following frame would see a
    // second press.
    button.pressed = 0;
    const std::vector<const Sent*> pressed = Of(gcUIMessage::kButtonPressed[0]);
    ASSERT_FALSE(pressed.empty());
    EXPECT_EQ(pressed[0]->initiator, b) << "to the hovered widget first, then up";
    EXPECT_EQ(pressed[0]->param1, 6.0f);
    EXPECT_EQ(Of(gcUIMessage::kAccept).size(), 0u) << "the mouse claims on release";
    // The pointer remembers the widget that was pressed. The release below accepts because it
    // finds the same widget still hovered.
    EXPECT_EQ(dialog->pointers[0].pressed, b);
    button.released = 1;
    Frame(16.0f, 25.0f);
    button.released = 0;
    std::vector<const Sent*> accepts = Of(gcUIMessage::kAccept);
    ASSERT_FALSE(accepts.empty());
    EXPECT_EQ(accepts[0]->initiator, b);
    EXPECT_EQ(Of(gcUIMessage::kButtonReleased[0]).size() >= 1, true);

    Messages().clear();
    button.pressed = 1;
    Frame(16.0f, 25.0f);
    button.pressed = 0;
    button.released = 1;
    Frame(5.0f, 5.0f);  // left b before the release
    button.released = 0;
    // The count covers both the press frame and the release frame. The release over a also clears
    // the remembered b, so a later release on b cannot complete the old press.
    EXPECT_EQ(Of(gcUIMessage::kAccept).size(), 0u);
    EXPECT_EQ(dialog->pointers[0].pressed, nullptr);
}

TEST_F(Pointers, EachMouseButtonSendsItsMessagesUpFromTheHoveredWidget) {
    // Hovering b beforehand keeps the enter messages out of the cases that follow.
    Frame(15.0f, 25.0f);
    eInputRecords& records = GetInputRecords();
    struct Case {
        int32_t button;  // mouse control 1..4
        uint8_t eInputControl::*field;
        uint32_t message;
    } cases[] = {{1, &eInputControl::pressed, 31},    {1, &eInputControl::released, 32},
                 {1, &eInputControl::doublePress, 33}, {2, &eInputControl::pressed, 34},
                 {2, &eInputControl::released, 35},   {2, &eInputControl::doublePress, 36},
                 {3, &eInputControl::pressed, 37},    {3, &eInputControl::released, 38},
                 {3, &eInputControl::doublePress, 39}, {4, &eInputControl::pressed, 40},
                 {4, &eInputControl::released, 0},    {4, &eInputControl::doublePress, 0}};
    // Messages 31 to 43 climb to the parents as well, so the filter keeps those sent from b and
    // expects exactly one. A message of 0 in the table marks input that sends nothing, as for the
    // release of button 4.
    for (const Case& c : cases) {
        Messages().clear();
        records.mouse.controls[c.button].*c.field = 1;
        Frame(15.0f, 25.0f);
        records.mouse.controls[c.button] = {};
        std::vector<uint32_t> pointerMessages;
        for (const Sent& sent : Messages()) {
            if (sent.message >= 31 && sent.message <= 43 && sent.initiator == b) pointerMessages.push_back(sent.message);
        }
        if (c.message == 0) {
            EXPECT_TRUE(pointerMessages.empty()) << c.button;
        } else {
            EXPECT_EQ(pointerMessages, std::vector<uint32_t>{c.message}) << c.button;
        }
    }
    // Held: 41, 42, 43 while the button's held time runs, to b, its group,
    // the root and the dialog; button 4 has none.
    for (int32_t button = 1; button <= 4; ++button) {
        Messages().clear();
        records.mouse.controls[button].held = 20;
        Frame(15.0f, 25.0f);
        records.mouse.controls[button] = {};
        // Button 1 maps to 40 + 1 = 41 and button 3 to 43. For button 4 the test looks for 44, the
        // number after the last held message, and expects none.
        EXPECT_EQ(CountOf(button < 4 ? 40u + uint32_t(button) : 44u), button < 4 ? 4 : 0) << button;
    }
}

TEST_F(Pointers, APlayersPressAcceptsAtOnceAndTheMousesWidgetHearsNothingFromIt) {
    eInputRecords& records = GetInputRecords();
    records.gamepads[1].cursorShown = 1;
    UITest::Frame(ui);  // the pointer flag sees the cursor
    Frame(-45.0f, -45.0f, 2);
    std::vector<const Sent*> enters = Of(gcUIMessage::kPointerEnter);
    ASSERT_FALSE(enters.empty());
    // Enters run from the outermost widget inwards, so the widget under the cursor comes last.
    EXPECT_EQ(enters.back()->initiator, c);
    EXPECT_EQ(enters.back()->param1, 5.0f);
    Messages().clear();
    records.gamepads[1].controls[30].pressed = 1;
    Frame(-45.0f, -45.0f, 2);
    records.gamepads[1].controls[30].pressed = 0;
    std::vector<const Sent*> accepts = Of(gcUIMessage::kAccept);
    // There is no release in this test up to here: the press of control 30 is enough to accept,
    // where the mouse needs its release too.
    ASSERT_FALSE(accepts.empty());
    EXPECT_EQ(accepts[0]->initiator, c);
    const std::vector<const Sent*> pressed = Of(gcUIMessage::kButtonPressed[0]);
    ASSERT_FALSE(pressed.empty());
    EXPECT_EQ(pressed[0]->initiator, c);
    EXPECT_EQ(dialog->pointers[2].pressed, c);

    // The mouse moves onto a, which the player's cursor then reaches: no
    // enter from the cursor; leaving it, no leave either.
    Frame(-45.0f, -45.0f, 2);
    Frame(5.0f, 5.0f, 0);
    Messages().clear();
    // Frame moves a single pointer, so the player's cursor is placed directly; this way it and the
    // mouse stand on a in the same frame.
    ui.cursorPositions[2][0] = ui.cursorPositions[2][1] = 5.0f;
    Frame(5.0f, 5.0f, 0);
    for (const Sent* sent : Of(gcUIMessage::kPointerEnter)) EXPECT_NE(sent->initiator, a);
    Messages().clear();
    // The cursor goes back over c while the mouse stays on a, so a is still hovered and must not
    // be told of a leave.
    ui.cursorPositions[2][0] = ui.cursorPositions[2][1] = -45.0f;
    Frame(5.0f, 5.0f, 0);
    for (const Sent* sent : Of(gcUIMessage::kPointerLeave)) EXPECT_NE(sent->initiator, a);
}

TEST_F(Pointers, IgnoringWidgetsAndDialogsWithoutPointerInputGetNothing) {
    a->flags |= gcUIWidget::kIgnoresPointer;
    Frame(5.0f, 5.0f);
    EXPECT_EQ(dialog->pointers[0].hovered, nullptr);
    // The list is empty for the parents too: an ignored widget does not pass the hit on to its
    // group or the root.
    EXPECT_TRUE(Of(gcUIMessage::kPointerEnter).empty());
    a->flags &= ~gcUIWidget::kIgnoresPointer;
    dialog->flags |= gcUIDialog::kNoPointer;
    Frame(5.0f, 5.0f);
    EXPECT_TRUE(Of(gcUIMessage::kPointerEnter).empty());
    EXPECT_EQ(a->flags & gcUIWidget::kPointerOver, 0u);
    dialog->flags &= ~gcUIDialog::kNoPointer;
    // Bit 0: only the top input dialog takes pointers.
    dialog->flags |= gcUIDialog::kTopInputPointer;
    EXPECT_TRUE(dialog->TakesPointerInput());
    // With a second dialog above it, the first is no longer the top input dialog, so the flag
    // shuts its pointers off although it is still open.
    gcUIDialog* above = Dialog();
    Show(ui, above);
    EXPECT_FALSE(dialog->TakesPointerInput());
    EXPECT_FALSE(dialog->UpdatePointers());
}

TEST_F(Pointers, AControlsDrawHitTestsTheBoxItLaysOut) {
    // Default size 32 x 32 at anchor 5 of the 640 x 480 area: x, y -16..16.
    auto* control = Add(new gcUIControl(&dialog->root));
    const eScreenRectF area{-320.0f, -240.0f, 640.0f, 480.0f};
    const cTransform identity = TransformIdentity();
    // The box is half open: -16 lies inside and 16 outside, on both axes, so two boxes sharing an
    // edge would not both claim a point on it.
    struct Case {
        float x, y;
        bool inside;
    } cases[] = {{0.0f, 0.0f, true}, {-16.0f, -16.0f, true}, {16.0f, 0.0f, false}, {0.0f, 16.0f, false},
                 {-17.0f, 0.0f, false}};
    for (const Case& c : cases) {
        ui.cursorPositions[0][0] = c.x;
        ui.cursorPositions[0][1] = c.y;
        // Cleared for each case, so that a hit left by the case before cannot pass for one made by
        // this draw.
        dialog->pointers[0].hit = nullptr;
        control->Draw(nullptr, identity, &area, area, 1.0f, 1.0f, 0.0f, 0);
        EXPECT_EQ(dialog->pointers[0].hit == control, c.inside) << c.x << " " << c.y;
        EXPECT_EQ((control->flags & gcUIWidget::kPointerOver) != 0, c.inside);
        if (c.inside) {
            // The stored cursor is measured from the corner at -16: x = 0 gives 16 and x = -16
            // gives 0.
            EXPECT_EQ(dialog->pointers[0].cursor[0], c.x + 16.0f);
        }
    }
    UITest::Frame(ui);
    EXPECT_EQ(dialog->pointers[0].hovered, nullptr) << "the last draw hit nothing";
}

// ---- Navigation ----

TEST_F(Pointers, NavigationComesFromPadsUnlessACursorDrivesTheDialogThenFromKeys) {
    eInputRecords& records = GetInputRecords();
    // Directions are 0 left, 1 right, 2 up, 3 down and -1 none. Pad controls 37 and 38 give 1 and
    // 2, that is, the control less 36. A controller of -1 listens to every pad; otherwise the pad
    // has to match. In the cursor cases the cursor belongs to pad 0 and the press to pad 3, so a
    // shown cursor silences other pads as well, while the keys still count.
    struct Case {
        const char* what;
        int32_t controller;
        int32_t pad, padControl;   // -1 none
        int32_t key;               // -1 none
        bool repeat, shift, cursor, keyboard;
        int32_t expected;
    } cases[] = {
        {"Tab", -1, -1, 0, 54, false, false, false, true, 1},
        {"Shift+Tab", -1, -1, 0, 54, false, true, false, true, 0},
        {"left arrow", -1, -1, 0, 85, false, false, false, true, 0},
        {"D repeating", -1, -1, 0, 27, true, false, false, true, 1},
        {"W", -1, -1, 0, 46, false, false, false, true, 2},
        {"down arrow", -1, -1, 0, 86, false, false, false, true, 3},
        {"S", -1, -1, 0, 42, false, false, false, true, 3},
        {"the controller's pad", 1, 1, 37, -1, false, false, false, true, 1},
        {"another pad than the controller's", 1, 2, 37, -1, false, false, false, true, -1},
        {"any pad without a controller", -1, 3, 38, -1, false, false, false, true, 2},
        {"a cursor stops the pads", -1, 3, 39, -1, false, false, true, true, -1},
        {"a cursor leaves the keys", -1, 3, 39, 24, false, false, true, true, 0},
        {"no keyboard", -1, -1, 0, 85, false, false, false, false, -1},
        {"nothing", -1, -1, 0, -1, false, false, false, true, -1},
    };
    for (const Case& k : cases) {
        dialog->controllerIndex = k.controller;
        if (k.pad >= 0) records.gamepads[k.pad].controls[k.padControl].pressed = 1;
        if (k.key >= 0) {
            // A key counts on its first press or on a repeat; setting one of the two per case
            // tests them apart.
            records.keyboard.controls[k.key].pressed = k.repeat ? 0 : 1;
            records.keyboard.controls[k.key].repeat = k.repeat ? 1 : 0;
        }
        records.keyboard.controls[62].raw = k.shift ? 255 : 0;
        records.gamepads[0].cursorShown = k.cursor ? 1 : 0;
        records.keyboard.present = k.keyboard ? 1 : 0;
        EXPECT_EQ(dialog->GetNavigationDirection(), k.expected) << k.what;
        // Undone before the next case, which would otherwise see two inputs at once. Shift, cursor
        // and keyboard presence need no undoing here, since the next case overwrites them.
        if (k.pad >= 0) records.gamepads[k.pad].controls[k.padControl].pressed = 0;
        if (k.key >= 0) records.keyboard.controls[k.key] = {};
    }
    records.keyboard.present = 1;
    records.gamepads[0].cursorShown = 0;
    records.keyboard.controls[62].raw = 0;
    // The input step moves the focus by the direction.
    a->neighbours[gcUIDialog::kRight].key = b->key;
    ASSERT_TRUE(dialog->SetFocusedWidget(a->key));
    dialog->controllerIndex = -1;
    records.keyboard.controls[54].pressed = 1;
    UITest::Frame(ui);
    records.keyboard.controls[54].pressed = 0;
    EXPECT_EQ(dialog->focused, b->key);
}

}  // namespace
