// Edit boxes (keyboard editing in its order, insertion and deletion, the
// caret and its blink) and marquees (scrolling and its chunk).
#include "cCore/cMemoryStream.h"
#include "engine/audio_input/eInputState.h"
#include "game/ui/gcUIEditBox.h"
#include "tests/game/ui/UITestKit.h"
#include "tests/kit/kitSprites.h"
#include "tests/kit/kitUI.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using uikit::UITest;

namespace {

// Keyboard controls.
constexpr int32_t kTab = 54, kShift = 62, kBackspace = 53, kDelete = 81, kHome = 79, kEnd = 82;
// Strike uses these as indexes into the keyboard record's array of controls.
constexpr int32_t kLeft = 85, kRight = 87, kUp = 84;

// Fixture with a visible dialog holding a focused edit box with the text "abc" and a plain sprite
// widget for the focus to move to. Keys are written straight into the shared input records.
class EditBoxes : public UITest {
protected:
    gcUIDialog* dialog = nullptr;
    gcUIEditBox* box = nullptr;
    gcUIWidget* next = nullptr;

    void SetUp() override {
        UITest::SetUp();
        dialog = Dialog();
        dialog->root.SetVisible(true);
        static_cast<void>(dialog->root.UpdateEffectiveEnabled(false));
        static_cast<void>(dialog->root.UpdateEffectiveVisible(false));
        box = Add(new gcUIEditBox(&dialog->root));
        next = Add(new kit::SpriteWidget(&dialog->root));
        // Right and Up lead from the box to the sprite widget, and Left leads back. The box has no
        // left neighbour, which the Shift+Tab check relies on. The links store keys, so both
        // widgets are added first.
        box->neighbours[gcUIDialog::kRight].key = next->key;
        box->neighbours[gcUIDialog::kUp].key = next->key;
        next->neighbours[gcUIDialog::kLeft].key = box->key;
        // Sixteen places include the terminator that Text() relies on. The chunk test expects this
        // same count after reading.
        ASSERT_TRUE(box->text.Resize(16));
        box->SetText(u"abc", -1);
        ASSERT_TRUE(dialog->SetFocusedWidget(box->key));
    }
    void TearDown() override {
        // The input records outlive the fixture, so a key left struck would reach the next test.
        ClearKeys();
        UITest::TearDown();
    }
    template <class T>
    T* Add(T* widget) {
        widget->flags |= gcUIWidget::kCanFocus;
        static_cast<void>(widget->UpdateEffectiveEnabled(false));
        static_cast<void>(widget->UpdateEffectiveVisible(false));
        EXPECT_NE(dialog->RegisterWidget(widget), 0u);
        return widget;
    }
    static void ClearKeys() {
        eKeyboardState& keyboard = GetInputRecords().keyboard;
        for (eInputControl& control : keyboard.controls) control = {};
        keyboard.typedCharacter = 0;
    }
    // Marks a control as pressed for the coming frame. Several strikes before one Frame land
    // together, which is how the tests check which key wins.
    static void Strike(int32_t control, bool repeat = false) {
        eInputControl& key = GetInputRecords().keyboard.controls[control];
        key.pressed = 1;
        key.raw = 255;
        key.repeat = repeat ? 1 : 0;
    }
    std::u16string Text() const { return box->text.data; }
    // Runs one box update of 20 ticks and then releases everything, so a struck key lasts exactly
    // one frame.
    void Frame() {
        box->Update(20, gcEventParams{});
        ClearKeys();
    }
};

// Each row strikes its keys in one frame and expects only the first in the box's order to act.
// With the caret at 1, Backspace and Delete together give "bc" with the caret at 0, so only
// Backspace ran.
TEST_F(EditBoxes, KeysApplyInTheirOrderAndTheFirstEndsTheFrame) {
    struct Case {
        const char* what;
        int32_t caret;
        std::vector<int32_t> keys;
        // 0 stands for no typed character.
        uint8_t typed;
        const char16_t* text;
        int32_t caretAfter;
        // Tab counts as a step to the right: in the first row the caret goes from 1 to 2 and the
        // focus also moves to the right neighbour.
        bool focusMoved;
    } cases[] = {
        {"Tab before Backspace", 1, {kTab, kBackspace}, 0, u"abc", 2, true},
        {"Backspace before Delete", 1, {kBackspace, kDelete}, 0, u"bc", 0, false},
        {"Delete", 1, {kDelete}, 0, u"ac", 1, false},
        {"Delete before Home", 1, {kDelete, kHome}, 0, u"ac", 1, false},
        {"Home before the typed character", 2, {kHome}, 'x', u"abc", 0, false},
        {"End", 0, {kEnd}, 0, u"abc", 3, false},
        {"typed", 1, {}, 'x', u"axbc", 2, false},
        {"Backspace at 0", 0, {kBackspace}, 0, u"abc", 0, false},
        {"Delete at the end", 3, {kDelete}, 0, u"abc", 3, false},
        {"Left pressed: the direction alone", 3, {kLeft}, 0, u"abc", 2, false},
        {"Up: the dialog's focus moves", 1, {kUp}, 0, u"abc", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows must not depend on each other: the text is restored and the focus taken back from a
        // row that moved it. The caret comes after SetText, which would put it at the end.
        box->SetText(u"abc", -1);
        ASSERT_TRUE(dialog->SetFocusedWidget(box->key));
        box->SetCaret(c.caret);
        for (int32_t key : c.keys) Strike(key);
        GetInputRecords().keyboard.typedCharacter = c.typed;
        Frame();
        EXPECT_EQ(Text(), c.text);
        EXPECT_EQ(box->caret, c.caretAfter);
        EXPECT_EQ(dialog->focused == next->key, c.focusMoved);
    }
    // Shift+Tab goes back; an auto-repeating Left is both the direction and a repeat.
    ASSERT_TRUE(dialog->SetFocusedWidget(next->key));
    ASSERT_TRUE(dialog->SetFocusedWidget(box->key));
    box->SetCaret(3);
    // A repeating key is also marked as pressed, so it counts twice: the caret goes from 3 to 1 in
    // a single frame, and Right then brings it back to 3.
    Strike(kLeft, true);
    Frame();
    EXPECT_EQ(box->caret, 1) << "moved by 2";
    Strike(kRight, true);
    Frame();
    EXPECT_EQ(box->caret, 3);
    // Shift turns Tab to the left, where the box has no neighbour. Without Shift the focus would
    // have gone to the sprite widget.
    Strike(kTab);
    Strike(kShift);
    Frame();
    EXPECT_NE(dialog->focused, next->key) << "no widget to the left";
    // Without the focus nothing is read.
    ASSERT_TRUE(dialog->SetFocusedWidget(next->key));
    Strike(kBackspace);
    Frame();
    EXPECT_EQ(Text(), u"abc");
}

// Both calls take a position last, where -1 means the caret. DeleteText takes the number of
// characters first, so DeleteText(1, -1) with the caret at 1 removes the "b".
TEST_F(EditBoxes, InsertionAndDeletionKeepTheCaretAndRefuseWhatDoesNotFit) {
    box->SetCaret(1);
    box->DeleteText(1, -1);
    EXPECT_EQ(Text(), u"ac");
    EXPECT_EQ(box->caret, 1) << "deleting at the caret leaves it";
    box->InsertText(u"XY", 0);
    EXPECT_EQ(Text(), u"XYac");
    EXPECT_EQ(box->caret, 3) << "inserting before the caret moves it";
    // Position 99 lies past the end and is taken as the end. The caret at 3 is before the new
    // character, so it stays.
    box->InsertText(u"!", 99);
    EXPECT_EQ(Text(), u"XYac!") << "appended";
    EXPECT_EQ(box->caret, 3);
    // Ten characters are asked for but only four follow position 1, so the run is cut to "Yac!".
    box->DeleteText(10, 1);
    EXPECT_EQ(Text(), u"X");
    EXPECT_EQ(box->caret, 1) << "a caret inside the removed run stops at its start";
    // -2 is the first value below the caret's -1, so it must not be mistaken for it.
    for (int32_t position : {-2, -100}) {
        box->InsertText(u"Q", position);
        box->DeleteText(1, position);
    }
    EXPECT_EQ(Text(), u"X") << "positions below -1 do nothing";
    box->DeleteText(0, 0);
    EXPECT_EQ(Text(), u"X");

    // Capacity 4 holding three refuses a fourth; control bytes insert nothing;
    // 0xE9 is U+00E9.
    ASSERT_TRUE(box->text.Resize(4));
    // Three characters and the terminator fill the four places, so the typed "d" is dropped and
    // the text stays whole.
    box->SetText(u"abc", -1);
    GetInputRecords().keyboard.typedCharacter = 'd';
    Frame();
    EXPECT_EQ(Text(), u"abc");
    box->SetText(u"a", -1);
    // 8 and 9 are the character codes of backspace and tab. Arriving as typed characters without
    // their controls struck, they neither edit the text nor insert anything.
    for (uint8_t typed : {0, 8, 9}) {
        GetInputRecords().keyboard.typedCharacter = typed;
        Frame();
    }
    EXPECT_EQ(Text(), u"a");
    GetInputRecords().keyboard.typedCharacter = 0xE9;
    Frame();
    EXPECT_EQ(Text(), u"a\u00E9");
    // A new text puts the caret at its end; the caret clamps.
    box->SetText(u"xyz", -1);
    EXPECT_EQ(box->caret, 3);
    box->SetCaret(-5);
    EXPECT_EQ(box->caret, 0);
    box->SetCaret(50);
    EXPECT_EQ(box->caret, 3);
}

// With 20 ticks a frame and a period of 600, the phase changes at frames 30, 60 and 90. It starts
// shown, so three changes leave it hidden.
TEST_F(EditBoxes, TheCaretBlinksEachPeriodAndShowsItsSpriteOnlyInTheShownPhase) {
    kit::SpriteFixture caretSprite;
    box->caretSprite = caretSprite.sprite->GetHandle();
    box->SetCaret(0);
    ASSERT_NE(box->editFlags & gcUIEditBox::kCaretShown, 0u);
    cObjectHandle shown;
    EXPECT_EQ(box->GetCaret(&shown), 0);
    EXPECT_EQ(shown, caretSprite.sprite->GetHandle());
    int32_t toggles = 0;
    uint32_t phase = box->editFlags & gcUIEditBox::kCaretShown;
    for (int32_t frame = 1; frame <= 90; ++frame) {
        box->Tick(20, gcEventParams{});
        const uint32_t now = box->editFlags & gcUIEditBox::kCaretShown;
        if (now != phase) {
            ++toggles;
            EXPECT_EQ(frame % 30, 0) << frame;
        }
        phase = now;
    }
    EXPECT_EQ(toggles, 3);
    ASSERT_EQ(box->editFlags & gcUIEditBox::kCaretShown, 0u);
    // The handle still holds the sprite from the earlier call, so this also proves that GetCaret
    // clears it in the hidden phase.
    EXPECT_EQ(box->GetCaret(&shown), -1);
    EXPECT_EQ(shown, cObjectHandle{});
    // Period 0: the running phase ends, then the phase stays.
    box->blinkPeriod = 0;
    // Thirty frames are 600 ticks, enough to end whatever is left of the old period. Only then is
    // the phase sampled, and the next 2000 ticks must not change it.
    for (int32_t frame = 0; frame < 30; ++frame) box->Tick(20, gcEventParams{});
    const uint32_t kept = box->editFlags & gcUIEditBox::kCaretShown;
    for (int32_t frame = 0; frame < 100; ++frame) box->Tick(20, gcEventParams{});
    EXPECT_EQ(box->editFlags & gcUIEditBox::kCaretShown, kept) << "period 0 keeps the phase";
    // With no blinking left, the box may report itself idle unless it has a tick handler. With a
    // period of 600 it must not, because the blink advances in Tick.
    EXPECT_TRUE(box->IsIdle(true, true) || box->HasUsableHandler(gcUIMessage::kTick));
    box->blinkPeriod = 600;
    EXPECT_FALSE(box->IsIdle(true, true));
}

TEST_F(EditBoxes, EditingFollowsTheFocusAndKeepsTheArrowsFromTheDialog) {
    EXPECT_NE(box->flags & gcUIWidget::kFocusInside, 0u);
    gcUI ui;
    Show(ui, dialog);
    UITest::Frame(ui);
    ASSERT_EQ(dialog->focused, box->key);
    // The box's own pass runs after the dialog's input step, as its group runs it.
    box->SetCaret(2);
    // The box has a right neighbour, so the dialog would move the focus there if it took this key.
    // The key stays struck through both passes and is cleared by hand afterwards, so the box still
    // sees it.
    Strike(kRight);
    UITest::Frame(ui);
    box->Update(20, gcEventParams{});
    ClearKeys();
    EXPECT_EQ(dialog->focused, box->key) << "the dialog leaves the arrows to the box";
    EXPECT_EQ(box->caret, 3);
    ASSERT_TRUE(dialog->SetFocusedWidget(next->key));
    EXPECT_EQ(box->flags & gcUIWidget::kFocusInside, 0u);
    Strike(kLeft);
    UITest::Frame(ui);
    ClearKeys();
    EXPECT_EQ(dialog->focused, box->key) << "the dialog navigates from a plain widget";
    ui.HideAllDialogs();
}

TEST_F(EditBoxes, ChunksRoundTripAndOtherVersionsFail) {
    // The highest bit is set to show that all 32 bits of the flags survive the round trip.
    box->editFlags = 0x80000005u;
    box->blinkPeriod = 45;
    cMemoryStream out;
    box->Write(out);
    auto* copy = Add(new gcUIEditBox(&dialog->root));
    cMemoryStream in(out.Bytes());
    ASSERT_TRUE(copy->Read(in, nullptr));
    EXPECT_EQ(in.GetPosition(), in.GetSize());
    EXPECT_EQ(copy->editFlags, 0x80000005u);
    EXPECT_EQ(copy->blinkPeriod, 45);
    // The copy is never resized here, so its capacity comes from the chunk.
    EXPECT_EQ(copy->text.GetCount(), 16);

    auto* marquee = Add(new gcUIMarqueeControl(&dialog->root));
    marquee->startDelay = 123;
    marquee->speed = -4;
    marquee->marqueeFlags = 9;
    cMemoryStream marqueeOut;
    marquee->Write(marqueeOut);
    auto* marqueeCopy = Add(new gcUIMarqueeControl(&dialog->root));
    cMemoryStream marqueeIn(marqueeOut.Bytes());
    ASSERT_TRUE(marqueeCopy->Read(marqueeIn, nullptr));
    EXPECT_EQ(marqueeCopy->startDelay, 123);
    EXPECT_EQ(marqueeCopy->speed, -4);
    EXPECT_EQ(marqueeCopy->marqueeFlags, 9u);

    // Another version: the edit box's chunk read as a marquee's and back.
    cMemoryStream wrong(out.Bytes());
    EXPECT_FALSE(marqueeCopy->Read(wrong, nullptr));
    // A refused read leaves the values from the earlier successful read in place.
    EXPECT_EQ(marqueeCopy->startDelay, 123);
    cMemoryStream wrongBack(marqueeOut.Bytes());
    EXPECT_FALSE(copy->Read(wrongBack, nullptr));
    EXPECT_EQ(copy->blinkPeriod, 45);
}

// ---- Marquee ----

class Marquees : public UITest {
protected:
    // The widths are set directly in SetUp: a text of 100 in a box of 40, so it has to scroll.
    gcUIMarqueeControl marquee;
    void SetUp() override {
        UITest::SetUp();
        marquee.defaultSize[0] = 40.0f;
        marquee.textSize[0] = 100.0f;
    }
};

TEST_F(Marquees, AWideTextWaitsThenScrollsLeftAndReentersAtTheBoxWidth) {
    int32_t frames = 0;
    // The limit of 100 frames ends the loop even if the text never starts to move.
    while (marquee.scrollOffset == 0.0f && frames < 100) {
        marquee.Scroll(20);
        ++frames;
    }
    // Frame 30 brings the timer to exactly 600, which is not yet past the delay. Frame 31 makes it
    // 620 and takes the first step.
    EXPECT_EQ(frames, 31) << "the delay of 600 ticks must be passed";
    EXPECT_FLOAT_EQ(marquee.scrollOffset, -1.0666667f);
    const float before = marquee.scrollOffset;
    marquee.Scroll(20);
    EXPECT_FLOAT_EQ(marquee.scrollOffset - before, -1.0666667f);
    EXPECT_EQ(marquee.delayTimer, 620) << "the timer stops counting past the delay";
    // Past -100 it re-enters at 40, then rests at 0 with the delay again.
    while (marquee.scrollOffset < 0.0f) marquee.Scroll(20);
    EXPECT_EQ(marquee.scrollOffset, 40.0f);
    while (marquee.scrollOffset > 0.0f) marquee.Scroll(20);
    // From 40, steps of about 1.07 never land on 0: 37 of them leave about 0.53. The last step
    // must stop at 0, or the offset would turn negative and the rest would be skipped.
    EXPECT_EQ(marquee.scrollOffset, 0.0f);
    EXPECT_EQ(marquee.delayTimer, 0);
    marquee.Scroll(0);
    EXPECT_EQ(marquee.delayTimer, 0) << "no ticks, no step";
    // A new text starts over; a text that fits stays at 0.
    for (int32_t i = 0; i < 40; ++i) marquee.Scroll(20);
    // The delay is passed on the 31st of these forty frames, so ten steps have been taken.
    ASSERT_NE(marquee.scrollOffset, 0.0f);
    marquee.OnTextChanged();
    EXPECT_EQ(marquee.scrollOffset, 0.0f);
    EXPECT_EQ(marquee.delayTimer, 0);
    // A text exactly as wide as the box counts as fitting, so even 2000 ticks do not move it.
    marquee.textSize[0] = 40.0f;
    for (int32_t i = 0; i < 100; ++i) marquee.Scroll(20);
    EXPECT_EQ(marquee.scrollOffset, 0.0f);
    // The box never grows with the text.
    float out[2];
    marquee.GetContentSize(out, 0);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_FALSE(marquee.IsIdle(true, true));
}

}  // namespace
