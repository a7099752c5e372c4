// Dialogs: transitions, the shown and hidden sequences, the input step of a
// dialog without widgets, layout, the stored form, instances and the state
// bits, as the game runs them frame by frame.
#include "cCore/cBitStream.h"
#include "cCore/cMemoryStream.h"
#include "cCore/cTransform.h"
#include "engine/audio_input/eInputState.h"
#include "engine/video/eCamera.h"
#include "engine/world/eConfigBase.h"
#include "game/flow/gcSyncContext.h"
#include "tests/game/ui/UITestKit.h"
#include "tests/kit/kitSprites.h"
#include "tests/kit/kitUI.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using uikit::UITest;

// ---- Fades ----

TEST_F(UITest, FadesStartedOverTwoFramesOrLessKeepTheirLevelUntilTheEnd) {
    // Start shortens the given time by two frames of 20 ticks for the ramp, so 40 ticks leave a
    // length of 0. The fade still lasts its full time: 40 ticks end on the second update, 0 ticks
    // on the first. A finished rise stays active at level 1, while a finished fall goes inactive
    // at level 0.
    struct Case {
        int32_t ticks;
        bool rising;
        int32_t frames;  // updates until it ends
        float end;
        uint8_t activeAfter;
    } cases[] = {{0, true, 1, 1.0f, 1}, {40, true, 2, 1.0f, 1}, {40, false, 2, 0.0f, 0}};
    for (const Case& c : cases) {
        gcUIFade fade;
        // Half is neither end value, so both a jump to the end and a reset by Start would show in
        // the checks below.
        fade.level = 0.5f;
        fade.Start(c.rising, c.ticks);
        EXPECT_EQ(fade.length, 0) << c.ticks;
        // Updates before the last one return true; the one that ends the fade returns false and
        // sets the level to its end value.
        for (int32_t i = 1; i < c.frames; ++i) {
            EXPECT_TRUE(fade.Update(gcUI::kFrameTicks));
            EXPECT_EQ(fade.level, 0.5f) << "a zero length keeps the level";
        }
        EXPECT_FALSE(fade.Update(gcUI::kFrameTicks));
        EXPECT_EQ(fade.level, c.end);
        EXPECT_EQ(fade.active, c.activeAfter);
    }
    gcUIFade rising;
    rising.Start(true, 600);
    // The length is 600 - 40 = 560. The first update passes 20 ticks, so the level becomes 20 /
    // 560, about 0.036.
    EXPECT_EQ(rising.length, 560);
    EXPECT_TRUE(rising.Update(gcUI::kFrameTicks));
    EXPECT_FLOAT_EQ(rising.level, 20.0f / 560.0f);
}

// The list copies its parameter 1 into p1, so the 7 found there is the fade's completionArgument
// handed over when the fade ended.
TEST_F(UITest, AFadesCompletionListRunsOnceWithItsInitiatorAndArgument) {
    gcStatementList list(nullptr);
    gcVariable* p1 = script.Variable("p1");
    kit::ScriptKit::Append(list, {script.Set(script.Var(p1), script.Param(1))});
    gcUIFade fade;
    fade.Start(false, 20);
    fade.completion = &list;
    fade.completionArgument = 7.0f;
    EXPECT_FALSE(fade.Update(20));
    EXPECT_EQ(p1->value, 7.0f);
    // The pointer is dropped once the list has run. A fade started again without setting
    // completion therefore ends silently, which the second run below relies on.
    EXPECT_EQ(fade.completion, nullptr);
    p1->value = 0.0f;
    fade.Start(false, 20);
    fade.Update(20);
    EXPECT_EQ(p1->value, 0.0f) << "once";
}

TEST_F(UITest, APausingFadeStopsTheDialogsUpdates) {
    gcUI ui;
    // With the root's tick handler off, one updated frame adds a single kTick. Otherwise the
    // root's own tick would be counted with the dialog's.
    Show(ui, Dialog())->root.flags |= gcUIWidget::kNoTickHandler;  // the dialog's own ticks only
    ui.scriptFade.Start(true, 600);
    ui.scriptFade.pause = 1;
    // Showing the dialog already recorded messages, so the counts start from here.
    Messages().clear();
    Frame(ui);
    EXPECT_EQ(CountOf(gcUIMessage::kTick), 0);
    // The fade is still running at this point (600 ticks against two frames), so it is the pause
    // field and not the mere presence of a fade that holds the dialog back.
    ui.scriptFade.pause = 0;
    Frame(ui);
    EXPECT_EQ(CountOf(gcUIMessage::kTick), 1);
}

// ---- Transitions ----

struct TransitionCase {
    const char* name;
    // Kind 1 covers the screen with the interface's transitionFade, 2 changes the opacity, 3 the
    // scale, and 4 slides between hiddenOffset and shownOffset.
    uint8_t kind;
    bool eased;
};
// Tests declared on this fixture run for its own instantiation below. TimedTransitions derives
// from it to reuse the parameter type but has its own tests and its own list of cases.
class Transitions : public UITest, public testing::WithParamInterface<TransitionCase> {};

TEST_P(Transitions, AOneSecondShowRunsItsCourseThenSendsTwelveOnce) {
    const TransitionCase& c = GetParam();
    gcUI ui;
    gcUIDialog* dialog = Dialog(c.eased ? gcUIDialog::kEasedDefault : 0);
    dialog->defaultTransitionKind = c.kind;
    // One second is 600 ticks, that is 30 frames of 20 ticks.
    dialog->defaultTransitionTime.Set(script.Number(1.0f));
    Show(ui, dialog);
    float previous = dialog->progress;
    int32_t frames = 0;
    // The limit of 100 frames turns a transition that does not end into a failed count instead of
    // an endless loop.
    while (dialog->transitionMode != 0 && frames < 100) {
        // Checked before each frame, so a completion message sent while the transition still has
        // frames to run fails here.
        EXPECT_EQ(CountOf(gcUIMessage::kTransitionDone), 0);
        Frame(ui);
        ++frames;
        if (c.kind != 1) {
            EXPECT_GE(dialog->progress, previous) << frames;
            previous = dialog->progress;
        }
    }
    // A phase takes 600 / 20 = 30 frames. Kind 1 spends one phase covering the screen and another
    // uncovering it, which makes 60.
    EXPECT_EQ(frames, c.kind == 1 ? 60 : 30) << "a kind-1 transition runs two phases";
    EXPECT_EQ(dialog->progress, 1.0f);
    EXPECT_EQ(dialog->flags & gcUIDialog::kAwaitsCover, 0u);
    // The extra frames give a late message time to arrive and a repeated one time to show up as a
    // count above 1.
    Frame(ui, 3);
    EXPECT_EQ(CountOf(gcUIMessage::kTransitionDone), 1);
    if (c.kind == 1) {
        EXPECT_EQ(ui.transitionFade.active, 0) << "the fade clears by itself";
    }
}

// Kinds 2 to 4 run one timed phase: a hide reverses it from where it stands.
class TimedTransitions : public Transitions {};

// The 15 frames are half of the time, not necessarily half of the progress. The hide gets its
// ticks from the progress reached, so an eased show that is already far along takes longer to hide
// than a linear one.
TEST_P(TimedTransitions, HidingHalfwayTakesHalfTheTime) {
    const TransitionCase& c = GetParam();
    gcUI ui;
    gcUIDialog* dialog = Dialog(c.eased ? gcUIDialog::kEasedDefault : 0);
    dialog->defaultTransitionKind = c.kind;
    dialog->defaultTransitionTime.Set(script.Number(1.0f));
    Show(ui, dialog);
    Frame(ui, 15);
    const float halfway = dialog->progress;
    ui.HideDialog(dialog, nullptr, nullptr);
    EXPECT_TRUE(dialog->IsHiding());
    const int32_t left = dialog->remaining;
    // For eased opacity, t after 15 frames is (560 - 260) / 560, about 0.536, and progress 1 -
    // 0.00087^t is about 0.977, which leaves 586 ticks. A progress of exactly 0.5 would leave 300.
    EXPECT_EQ(left, static_cast<int32_t>(600.0f * halfway)) << "the part still to go";
    int32_t frames = 0;
    while (ui.IsDialogOnStack(dialog) && frames < 100) {
        Frame(ui);
        ++frames;
    }
    // Division rounded up, since a started frame counts whole: 586 ticks give (586 + 19) / 20 = 30
    // frames, and 300 ticks give 15.
    EXPECT_EQ(frames, (left + gcUI::kFrameTicks - 1) / gcUI::kFrameTicks);
    EXPECT_EQ(dialog->progress, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Transitions,
                         testing::Values(TransitionCase{"Fade", 1, false}, TransitionCase{"Opacity", 2, false},
                                         TransitionCase{"OpacityEased", 2, true}, TransitionCase{"Scale", 3, false},
                                         TransitionCase{"SlideEased", 4, true}),
                         kit::CaseName());
// Kind 1 is left out because its hide has to cover the screen first and closes the dialog at full
// cover, so its length does not follow from the dialog's progress.
INSTANTIATE_TEST_SUITE_P(Kinds, TimedTransitions,
                         testing::Values(TransitionCase{"Opacity", 2, false}, TransitionCase{"OpacityEased", 2, true},
                                         TransitionCase{"Scale", 3, false}, TransitionCase{"SlideEased", 4, true}),
                         kit::CaseName());

// The last case is a NaN time. It fails every ordered comparison, so a guard written as "time <=
// 0" would let it through and the transition would not end cleanly.
TEST_F(UITest, TransitionsWithoutAKindOrTimeFinishAtOnce) {
    struct Case {
        uint8_t kind;
        float seconds;
    } cases[] = {{0, 1.0f}, {2, 0.0f}, {2, -1.0f}, {2, std::nanf("")}};
    for (const Case& c : cases) {
        gcUI ui;
        gcUIDialog* dialog = Dialog();
        dialog->defaultTransitionKind = c.kind;
        dialog->defaultTransitionTime.Set(script.Number(c.seconds));
        Show(ui, dialog);
        // The show needs no more than this one frame to settle, and the hide below likewise leaves
        // the stack within a single frame.
        Frame(ui);
        EXPECT_EQ(dialog->transitionMode, 0) << int(c.kind) << " " << c.seconds;
        EXPECT_EQ(dialog->progress, 1.0f);
        ui.HideDialog(dialog, nullptr, nullptr);
        Frame(ui);
        EXPECT_FALSE(ui.IsDialogOnStack(dialog));
    }
}

// Half a second is 300 ticks, 15 frames for each phase. The dialog appears or disappears at the
// moment the screen is fully covered, so the change itself is not seen.
TEST_F(UITest, AScreenFadeShowsTheDialogAtFullCoverAndHidesItThere) {
    gcUI ui;
    gcUIDialog* dialog = Dialog();
    dialog->defaultTransitionKind = 1;
    dialog->defaultTransitionTime.Set(script.Number(0.5f));
    Show(ui, dialog);
    // While this flag is set the dialog is on the stack but not drawable; without it the dialog
    // would show through before the cover is complete.
    EXPECT_NE(dialog->flags & gcUIDialog::kAwaitsCover, 0u);
    EXPECT_FALSE(dialog->IsDrawable());
    Frame(ui, 15);  // 300 ticks: the cover is complete
    EXPECT_EQ(ui.transitionFade.level, 1.0f);
    EXPECT_EQ(dialog->flags & gcUIDialog::kAwaitsCover, 0u);
    // Mode 2 is the second phase, in which the fade uncovers the screen with the dialog already
    // drawable.
    EXPECT_EQ(dialog->transitionMode, 2);
    // Uncovering needs 15 frames, so after 20 the show is over and the hide starts from a settled
    // dialog.
    Frame(ui, 20);
    ui.HideDialog(dialog, nullptr, nullptr);
    // 14 frames are 280 of the 300 ticks. The fifteenth, below, completes the cover and closes the
    // dialog.
    Frame(ui, 14);
    EXPECT_TRUE(ui.IsDialogOnStack(dialog)) << "not yet covered";
    Frame(ui);
    EXPECT_FALSE(ui.IsDialogOnStack(dialog)) << "closed at full cover";
    // The fade belongs to the interface and not to the dialog, so it goes on uncovering after the
    // dialog has gone, and clears itself.
    Frame(ui, 16);
    EXPECT_EQ(ui.transitionFade.active, 0);
}

TEST_F(UITest, EasedCurvesFollowTheirFormulas) {
    for (const bool show : {true, false}) {
        gcUI ui;
        gcUIDialog* dialog = Dialog(gcUIDialog::kEasedDefault);
        dialog->defaultTransitionKind = 2;
        dialog->defaultTransitionTime.Set(script.Number(1.0f));
        Show(ui, dialog);
        if (!show) {
            // The show takes 30 frames. One more makes sure that the hide starts from full
            // progress and so gets the whole 600 ticks.
            Frame(ui, 31);
            ui.HideDialog(dialog, nullptr, nullptr);
        }
        Frame(ui, 10);
        // remaining 400 after 10 frames; t = (560 - (400 - 40)) / 560
        const float t = (560.0f - 360.0f) / 560.0f;
        // With t = 200 / 560, about 0.357, a show has reached 1 - 0.00087^t, about 0.919, while a
        // hide is still at 1 - t^4, about 0.984. Shows therefore start fast and settle slowly, and
        // hides start slowly and speed up.
        EXPECT_NEAR(dialog->progress, show ? 1.0f - std::pow(0.00087f, t) : 1.0f - t * t * t * t, 1e-5f) << show;
    }
}

// Both dialogs get the same statement, which asks for a one-second opacity transition. The one
// with the flag falls back on its own default, which has no transition, and is in mode 0 at once;
// the other starts with 600 ticks.
TEST_F(UITest, BitNineteenIgnoresTheStatementsTransition) {
    gcUI ui;
    gcDoUIShowDialog* statement = Statement(gcDoUIShowDialog::kDefaultFlags | gcDoUIShowDialog::kOwnTransition);
    statement->transitionKind = 2;
    statement->transitionTime.Set(script.Number(1.0f));
    gcUIDialog* own = Dialog(gcUIDialog::kIgnoresStatementTransition);
    gcUIDialog* follows = Dialog();
    ui.ShowDialog(own, statement, {}, {}, nullptr);
    ui.ShowDialog(follows, statement, {}, {}, nullptr);
    EXPECT_EQ(own->transitionMode, 0);
    EXPECT_EQ(follows->transitionMode, 1);
    EXPECT_EQ(follows->remaining, 600);
    // A shown dialog refers to its statement until it is hidden, so the dialogs have to go before
    // the statement is deleted.
    ui.HideAllDialogs();
    delete statement;
}

// ---- Shown and hidden sequences ----

TEST_F(UITest, ShownAndHiddenSequencesRunTheirListsAndTheGamesUnlessHandled) {
    gcUI ui;
    // The hidden sequence draws on two statements: the onHidden list of the one that showed the
    // dialog and that of the one that hides it. Each list has its own variable so that the test
    // can tell which ran.
    gcDoUIShowDialog* show = Statement();
    gcDoUIShowDialog* hide = Statement(0);
    gcVariable *shown = nullptr, *hidden = nullptr, *hideList = nullptr;
    CountingList(show->onShown.list, shown);
    CountingList(show->onHidden.list, hidden);
    CountingList(hide->onHidden.list, hideList, 1.0f);
    gcUIDialog* dialog = Dialog();
    dialog->participant1 = dialog->GetHandle();
    const float values[3] = {1.0f, 2.0f, 3.0f};
    ui.ShowDialog(dialog, show, dialog->GetHandle(), {}, values);
    EXPECT_EQ(shown->value, 1.0f);
    EXPECT_EQ(dialog->arguments[2], 3.0f);
    // The root comes up first and announces it, then the dialog.
    ASSERT_GE(Messages().size(), 2u);
    // The order matters here: the message at index 0 comes from the root and the one at index 1
    // from the dialog itself.
    EXPECT_EQ(Messages()[0].message, gcUIMessage::kShown);
    EXPECT_EQ(Messages()[0].initiator, &dialog->root);
    EXPECT_EQ(Messages()[1].message, gcUIMessage::kShown);
    EXPECT_EQ(Messages()[1].initiator, dialog);
    EXPECT_EQ(Messages()[1].participant1, dialog);
    EXPECT_NE(dialog->root.flags & gcUIWidget::kVisible, 0u);
    const float value = 5.0f;
    ui.HideDialog(dialog, hide, &value);
    EXPECT_EQ(dialog->returnValue, 5.0f) << "stored before the hidden sequence";
    EXPECT_EQ(hidden->value, 1.0f);
    EXPECT_EQ(hideList->value, 1.0f);
    EXPECT_EQ(CountOf(gcUIMessage::kHidden), 2) << "the root's and the dialog's";
    // Both references are cleared when the dialog is hidden, so a later hide cannot run this
    // show's list again or reach a statement deleted in the meantime.
    EXPECT_EQ(dialog->showStatement, nullptr);
    EXPECT_EQ(dialog->hiddenList, nullptr);
    // Keeping the arguments: the next show leaves them.
    gcDoUIShowDialog* keeps = Statement(gcDoUIShowDialog::kDefaultFlags | gcDoUIShowDialog::kKeepArguments);
    const float others[3] = {9.0f, 9.0f, 9.0f};
    // The dialog still holds 1, 2, 3 from the first show. With kKeepArguments the three nines are
    // ignored, but returnValue is reset from 5 to 0 all the same.
    ui.ShowDialog(dialog, keeps, {}, {}, others);
    EXPECT_EQ(dialog->arguments[0], 1.0f);
    EXPECT_EQ(dialog->returnValue, 0.0f) << "a newly pushed dialog starts at 0";
    ui.HideAllDialogs();
    delete show;
    delete hide;
    delete keeps;
}

// Two keyboard controls and one gamepad control accept, one of each goes back. Pads 0 and 2 both
// work, so the input is not tied to the first pad.
TEST_F(UITest, AcceptAndBackSendTheirMessagesAndRunTheGamesListsWhileUnanswered) {
    gcUI ui;
    gcUIDialog* dialog = Dialog();
    Show(ui, dialog);
    // This frame lets the one-time kTransitionDone go out before the cases start counting.
    Frame(ui);
    eInputRecords& records = GetInputRecords();
    struct Case {
        eInputControl* control;
        uint32_t message;
    } cases[] = {{&records.keyboard.controls[61], gcUIMessage::kAccept},
                 {&records.keyboard.controls[94], gcUIMessage::kAccept},
                 {&records.keyboard.controls[1], gcUIMessage::kBack},
                 {&records.gamepads[0].controls[30], gcUIMessage::kAccept},
                 {&records.gamepads[2].controls[31], gcUIMessage::kBack}};
    for (const Case& c : cases) {
        Messages().clear();
        // The control is down for one frame and released before the next case, so that each case
        // sees its own control alone.
        c.control->pressed = 1;
        Frame(ui);
        c.control->pressed = 0;
        EXPECT_EQ(CountOf(c.message), 1) << c.message;
        EXPECT_EQ(CountOf(c.message == gcUIMessage::kAccept ? gcUIMessage::kBack : gcUIMessage::kAccept), 0);
    }
    EXPECT_EQ(CountOf(gcUIMessage::kTransitionDone), 0) << "sent once, on the first frame";
}

// ---- Layout ----

TEST_F(UITest, LayoutAnchorsTheDialogInTheAreaLessTheMargins) {
    eConfigBase config;
    config.marginX = 10;
    config.marginY = 5;
    const float area[4] = {0.0f, 0.0f, 640.0f, 480.0f};
    // The usable area is 10..630 by 5..475. Alignment 7 puts the dialog at its low x and low y, 3
    // at its high x and high y, and 5 centres it: 10 + (620 - 200) / 2 = 220 and 5 + (470 - 100) /
    // 2 = 190. The offset (3, -2) is added last. A dialog sized to the area, one with kNoMargins
    // and one in world space use the whole area.
    struct Case {
        uint32_t flags;
        bool worldSpace;
        uint32_t alignment;
        float x, y, w, h;
    } cases[] = {
        {gcUIDialog::kSizedToArea, false, 5, 3.0f, -2.0f, 640.0f, 480.0f},
        {0, false, 7, 10.0f + 3.0f, 5.0f - 2.0f, 200.0f, 100.0f},
        {0, false, 3, 630.0f - 200.0f + 3.0f, 475.0f - 100.0f - 2.0f, 200.0f, 100.0f},
        {0, false, 5, 220.0f + 3.0f, 190.0f - 2.0f, 200.0f, 100.0f},
        {gcUIDialog::kNoMargins, false, 7, 3.0f, -2.0f, 200.0f, 100.0f},
        {0, true, 7, 3.0f, -2.0f, 200.0f, 100.0f},
    };
    for (const Case& c : cases) {
        gcUIDialog dialog;
        dialog.flags = c.flags;
        dialog.alignment = c.alignment;
        dialog.designSize[0] = 200.0f;
        dialog.designSize[1] = 100.0f;
        dialog.offset[0] = 3.0f;
        dialog.offset[1] = -2.0f;
        float rect[4], content[4];
        dialog.ComputeLayout(c.worldSpace, area, rect, content);
        const float expected[4] = {c.x, c.y, c.w, c.h};
        for (int32_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(rect[i], expected[i]) << c.flags << " " << c.alignment << " " << i;
    }
}

// ---- Stored form ----

// A root group as the writer lays it out, each cell's first word given
// (0xFFFFFFFF: empty; a class id: a widget).
void RootBytes(kit::Bytes& b, const std::vector<uint32_t>& cells, int32_t rows) {
    // A default group supplies the flags, so these bytes follow the class's defaults. Each Close
    // ends the innermost open chunk: first the name, then the widget part, and at the very end the
    // group.
    const gcUIWidgetGroup group;
    b.Open(gcUIWidgetGroup::kVersion).Open(gcUIWidget::kVersion).Open(cNamed::kVersion).Name("").Close();
    b.U32(group.flags).U32(0);
    for (int32_t i = 0; i < 4; ++i) b.U32(0xFFFFFFFF).U32(0);
    b.U32(5).Zeros(12).F32(0.0f).U32(0).Close();
    b.U32(group.groupFlags).U32(static_cast<uint32_t>(rows));
    // The column count is derived from the cells, and an empty grid gives 0 instead of dividing by
    // zero. Six cells in two rows would give three columns.
    b.U32(rows > 0 ? static_cast<uint32_t>(cells.size()) / static_cast<uint32_t>(rows) : 0);
    // A class id is written without any widget body after it, so a grid with one suits only a
    // chunk that the reader is expected to refuse.
    for (uint32_t cell : cells) b.U32(cell);
    b.U8(255).U32(0).Zeros(4).F32(0.0f).F32(0.0f).Close();
}

// A dialog chunk of version as the writer lays it out; a null reference for
// each handle, empty arrays, the root group of the cells.
kit::Bytes DialogBytes(uint32_t version, const gcUIDialog& fields, const std::vector<uint32_t>& cells = {},
                       int32_t rows = 0, uint32_t widgetCount = 0) {
    // Fields are written in the order in which they are read, so a field added for one version
    // shifts all that follows it. The version checks below must match the reader's.
    kit::Bytes b;
    b.Open(version);
    b.Open(cObject::kVersion).Open(cNamed::kVersion).Name(fields.name.text).Close().U16(0).Close();
    b.U32(fields.flags);
    // Versions before 10 do not store this count; a dialog read from them keeps 1.
    if (version >= 10) b.U32(static_cast<uint32_t>(fields.maxInstances));
    b.U32(widgetCount).U32(0);
    RootBytes(b, cells, rows);
    b.U8(fields.panelRows).U8(fields.panelColumns);
    b.U32(0);
    // The frame sprite array is present only for framed dialogs. Its count must be left out
    // otherwise, or the following fields would be read from the wrong place.
    if ((fields.flags & gcUIDialog::kFramed) != 0) b.U32(0);
    b.U32(0).U32(fields.alignment).F32(fields.offset[0]).F32(fields.offset[1]);
    b.F32(fields.designSize[0]).F32(fields.designSize[1]).U32(0xFFFFFFFF).F32(fields.backgroundOpacity).U32(0);
    // Version 8 brought the default transition and the two offsets. Older chunks leave kind 0 and
    // zero offsets.
    if (version >= 8) {
        b.U8(fields.defaultTransitionKind).Open(1).U32(0xFFFFFFFF).Close();
        for (float value : {fields.hiddenOffset[0], fields.hiddenOffset[1], fields.shownOffset[0], fields.shownOffset[1]}) {
            b.F32(value);
        }
    }
    if (version >= 9) b.U32(0xFFFFFFFF);
    b.U32(fields.instanceBlockSize);
    b.Close();
    return b;
}

TEST_F(UITest, TheChunkRoundTripsAndOlderVersionsRead) {
    gcUIDialog written;
    written.SetName("menu");
    written.flags = gcUIDialog::kModal | gcUIDialog::kFramed;
    written.maxInstances = 3;
    written.panelRows = 1;
    written.panelColumns = 2;
    written.alignment = 9;
    written.offset[0] = 4.0f;
    written.defaultTransitionKind = 4;
    written.hiddenOffset[1] = -50.0f;
    written.instanceBlockSize = 4096;
    // The bytes built by hand are compared with the writer's output first. Only then do the older
    // variants below, made by the same function, say something about the stored form.
    EXPECT_TRUE(kit::SameBytes(DialogBytes(10, written).Get(), kit::Written(written)));
    for (const uint32_t version : {7u, 8u, 9u, 10u}) {
        gcUIDialog* read = script.Make<gcUIDialog>();
        cMemoryStream stream(DialogBytes(version, written).Get());
        ASSERT_TRUE(read->Read(stream, &script.pool)) << version;
        EXPECT_EQ(read->maxInstances, version >= 10 ? 3 : 1);
        EXPECT_EQ(read->defaultTransitionKind, version >= 8 ? 4 : 0);
        EXPECT_EQ(read->hiddenOffset[1], version >= 8 ? -50.0f : 0.0f);
        EXPECT_EQ(read->alignment, 9u);
        EXPECT_EQ(read->instanceBlockSize, 4096u);
        // The stored flags come from a default group, whose root is visible, so it is the read
        // that clears the bit.
        EXPECT_EQ(read->root.flags & gcUIWidget::kVisible, 0u) << "the root waits for the show";
        if (version == 10) {
            EXPECT_TRUE(kit::RoundTrip(*read));
        }
        delete read;
    }
}

TEST_F(UITest, UnknownVersionsDamageAndCellsWithWidgetsLeaveTheDialogAsItWas) {
    gcUIDialog stored;
    stored.alignment = 2;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool reads;
    } cases[] = {
        {"version 6", DialogBytes(6, stored).Get(), false},
        {"version 11", DialogBytes(11, stored).Get(), false},
        {"root with a widget", DialogBytes(10, stored, {0xFFFFFFFF, 133}, 1).Get(), false},
        {"root with empty cells", DialogBytes(10, stored, {0xFFFFFFFF, 0xFFFFFFFF}, 2).Get(), true},
    };
    for (const Case& c : cases) {
        gcUIDialog* read = script.Make<gcUIDialog>();
        // The chunk stores 2 and the dialog starts with 8, so a refused read that had already
        // written some fields would be noticed.
        read->alignment = 8;
        // Captures the log from before the read; a refusal must report exactly one line, not one
        // for each level that fails.
        kit::CoreLogLines lines;
        cMemoryStream stream(c.bytes);
        EXPECT_EQ(read->Read(stream, &script.pool), c.reads) << c.name;
        EXPECT_EQ(read->alignment, c.reads ? 2u : 8u) << c.name;
        if (!c.reads) {
            EXPECT_EQ(lines.lines.size(), 1u) << c.name;
        }
        delete read;
    }
}

TEST_F(UITest, AWidgetCountOutsideSixteenBitsFailsTheChunk) {
    gcUIDialog stored;
    // The first count is -1 when taken as signed. The second is one past the sixteen-bit range:
    // cut to 16 bits it would become 0 and pass for a dialog without widgets.
    for (const uint32_t count : {0xFFFFFFFFu, 65536u}) {
        const std::vector<uint8_t> bytes = DialogBytes(10, stored, {}, 0, count).Get();
        gcUIDialog* read = script.Make<gcUIDialog>();
        cMemoryStream stream(bytes);
        EXPECT_FALSE(read->Read(stream, &script.pool)) << count;
        EXPECT_EQ(read->widgetCount, 0);
        delete read;
    }
}

// ---- Saved and network state ----

TEST_F(UITest, SavedStateMakesMissingInstancesOfTemplatesOnly) {
    gcUI from;
    // Showing a template puts a new instance on the stack and returns it; the template itself is
    // not shown.
    gcUIDialog* source = Template(2);
    gcUIDialog* instance = Show(from, source);
    ASSERT_NE(instance, nullptr);
    Show(from, Dialog());  // not an instance: not saved
    uint8_t buffer[64] = {};
    cBitStream out(buffer, sizeof buffer);
    // SaveState works in both directions: the context decides whether it writes the instances or
    // reads them back.
    gcSyncContext writing(gcSyncContext::kFullWrite);
    writing.writer = &out;
    from.SaveState(writing);
    // The network id is the two words of the object id combined by exclusive or. It is taken now
    // because the instance is deleted further down.
    const uint32_t netId = instance->id.word0 ^ instance->id.word1;
    // Read back while the instance exists: nothing is made.
    gcUI to;
    cBitStream in(buffer, sizeof buffer);
    gcSyncContext reading(gcSyncContext::kFullRead);
    reading.reader = &in;
    to.SaveState(reading);
    EXPECT_EQ(FindObjectByNetId(netId), instance);
    // Once it is gone, one instance of that id is made and not shown.
    from.HideAllDialogs();
    // Hiding only takes the dialog off the stack. The object, and with it the network id, goes
    // away when the closed dialogs are deleted.
    from.DeleteClosedDialogs();
    EXPECT_EQ(FindObjectByNetId(netId), nullptr);
    // The first stream has been read to its end, so the same bytes need a new one that starts at
    // position 0.
    cBitStream again(buffer, sizeof buffer);
    reading.reader = &again;
    to.SaveState(reading);
    gcUIDialog* made = gcUIDialog::Cast(FindObjectByNetId(netId));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetSource(), source);
    EXPECT_EQ(to.topIndex, -1);
    // The instance was made but not put on the stack, so the test deletes it itself.
    delete made;
    // A reference to a dialog that is no template makes nothing.
    uint8_t plain[32] = {};
    // A list written by hand: a set bit announces an entry, which is the source's handle and the
    // instance's network id, and a clear bit ends the list.
    cBitStream listed(plain, sizeof plain);
    listed.WriteBit(true);
    Dialog()->GetHandle().WriteBits(listed);
    WriteCompactUInt32(listed, 0x5151u);
    listed.WriteBit(false);
    cBitStream back(plain, sizeof plain);
    reading.reader = &back;
    to.SaveState(reading);
    EXPECT_EQ(FindObjectByNetId(0x5151u), nullptr);
}

TEST_F(UITest, StateBitsCarryTheOpenDialogsToAnotherInterface) {
    gcUI from;
    gcUIDialog* a = Dialog();
    gcUIDialog* b = Dialog();
    Show(from, a);
    Show(from, b);
    b->variables[1] = 2.5f;
    b->time = 1234;
    uint8_t buffer[256] = {};
    cBitStream out(buffer, sizeof buffer);
    from.WriteStateBits(out);
    // Takes the dialogs out of the first interface, so that the second one receives them from the
    // bits and not from a live owner.
    from.HideAllDialogs();
    gcUI to;
    cBitStream in(buffer, sizeof buffer);
    ASSERT_TRUE(to.ReadStateBits(in));
    // Equal positions show that the reader consumed exactly what was written, so data stored after
    // this state would still be found.
    EXPECT_EQ(in.position, out.position);
    ASSERT_EQ(to.topIndex, 1);
    EXPECT_EQ(to.dialogStack[1], b);
    EXPECT_EQ(b->ui, &to);
    EXPECT_EQ(b->variables[1], 2.5f);
    EXPECT_EQ(b->time, 1234);
    EXPECT_NE(b->root.flags & gcUIWidget::kVisible, 0u);
    // Entries already on the stack and other objects are read and dropped.
    gcUI twice;
    // This interface reads the same bits while the previous one still holds both dialogs. They are
    // moved over, and do not pass through the old interface's closing list.
    cBitStream first(buffer, sizeof buffer);
    ASSERT_TRUE(twice.ReadStateBits(first));
    cBitStream second(buffer, sizeof buffer);
    ASSERT_TRUE(twice.ReadStateBits(second));
    EXPECT_EQ(twice.topIndex, 1);
    // The dropped entries must still be read in full; skipping them without reading would leave
    // the stream in the middle of the state.
    EXPECT_EQ(second.position, out.position);
    EXPECT_EQ(to.topIndex, -1) << "taken from the interface that held them";
    EXPECT_EQ(to.closingCount, 0);
    EXPECT_EQ(ScriptEnableCount, 1);
    twice.HideAllDialogs();
}

TEST_F(UITest, ReleasedTemplatesCloseTheirInstancesAndReleasedListsAreDropped) {
    gcUI ui;
    gcUIDialog* source = Template(1);
    gcUIDialog* instance = Show(ui, source);
    ASSERT_NE(instance, nullptr);
    // The list belongs to the template, so releasing the pool takes the list with it, and the fade
    // must not keep its pointer.
    gcStatementList list(source);
    ui.scriptFade.completion = &list;
    // The call closes the instance and deletes it at once, so the instance pointer must not be
    // used after this line.
    ui.ClearReferences(&script.pool, 0);
    EXPECT_EQ(ui.topIndex, -1);
    EXPECT_EQ(ui.scriptFade.completion, nullptr);
    EXPECT_EQ(ui.closingCount, 0) << "deleted";
}

}  // namespace

// ---- Drawing ----

namespace drawing {

// A drawn quad's centre in interface units (the placement's x and z) and opacity.
struct Quad {
    float x, y, opacity;
};

// Keeps the order in which the quads were drawn, on which the tests rely. Row 3 of the world
// matrix is the position; y is depth, so the interface's vertical axis is z.
std::vector<Quad> QuadsOf(const kit::SpriteDrawRecorder& material) {
    std::vector<Quad> quads;
    for (const auto& draw : material.draws) {
        quads.push_back({draw.world.m[3][0], draw.world.m[3][2], draw.opacity});
    }
    return quads;
}

}  // namespace drawing

class Drawing : public UITest {
protected:
    kit::SpriteFixture sprites;
    // Left, lower edge, width and height: the area is centred on the origin, which makes centred
    // cells land on symmetric positions.
    const float area[4] = {-320.0f, -240.0f, 640.0f, 480.0f};
    cTransform identity;
    void SetUp() override {
        UITest::SetUp();
        identity.SetIdentity();
    }
    // Makes a 300 x 100 dialog whose panel entries are either the test sprite or an empty handle.
    // The list may be shorter than rows times columns, which leaves the last entries unstored.
    gcUIDialog* Panel(uint8_t rows, uint8_t columns, std::initializer_list<bool> resolves) {
        gcUIDialog* dialog = Dialog(gcUIDialog::kNoMargins);
        dialog->designSize[0] = 300.0f;
        dialog->designSize[1] = 100.0f;
        dialog->panelRows = rows;
        dialog->panelColumns = columns;
        // An ASSERT returns without a value and does not compile in a function that returns a
        // pointer, hence EXPECT.
        EXPECT_TRUE(dialog->panelSprites.Resize(static_cast<int32_t>(resolves.size())));
        int32_t i = 0;
        // The range after the colon still means the parameter; the loop variable of the same name
        // comes into scope only in the body.
        for (const bool resolves : resolves) dialog->panelSprites[i++] = resolves ? sprites.sprite->GetHandle() : cObjectHandle{};
        return dialog;
    }
};

TEST_F(Drawing, ADialogBuiltInCodeDrawsItsWidgetsOnceShownAndNoneOnceHidden) {
    gcUI ui;
    gcUIDialog* dialog = Dialog(gcUIDialog::kNoMargins);
    ASSERT_TRUE(dialog->root.ResizeGrid(1, 1));
    kit::SpriteWidget* widget = kit::AddSpriteWidget(dialog->root, 0, 0, 8.0f, 8.0f, sprites.sprite->GetHandle());
    // Unlike a root read from a chunk, which stays invisible until the show, a root built in code
    // starts out visible. The show must still pass this on to the widgets as kEffectivelyVisible.
    ASSERT_NE(dialog->root.flags & gcUIWidget::kVisible, 0u) << "a new root is visible";
    Show(ui, dialog);
    EXPECT_NE(dialog->root.flags & gcUIWidget::kEffectivelyVisible, 0u);
    EXPECT_NE(widget->flags & gcUIWidget::kEffectivelyVisible, 0u);
    ui.Draw(nullptr, identity, area);
    EXPECT_EQ(widget->draws, 1);
    EXPECT_EQ(sprites.material->draws.size(), 1u);
    ui.HideAllDialogs();
    ui.Draw(nullptr, identity, area);
    EXPECT_EQ(widget->draws, 1);
}

TEST_F(Drawing, APanelCellThatDoesNotResolveTakesNoRoom) {
    // Three cells of 100 have their centres at -100, 0 and 100. The unresolved second entry does
    // not use up its cell, so the third sprite moves from 100 to 0.
    gcUIDialog* dialog = Panel(1, 3, {true, false, true});
    dialog->Draw(nullptr, identity, area, 0);
    const std::vector<drawing::Quad> quads = drawing::QuadsOf(*sprites.material);
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_FLOAT_EQ(quads[0].x, -100.0f);
    EXPECT_FLOAT_EQ(quads[1].x, 0.0f) << "the third sprite in the middle cell";
    EXPECT_FLOAT_EQ(quads[1].y, 0.0f);
}

TEST_F(Drawing, TheDrawTracksTheControllersCursorElseTheMouseWhileTheDialogTakesPointers) {
    eInputRecords& records = GetInputRecords();
    records.mouse.cursorX = 30;
    records.mouse.cursorY = -40;
    records.gamepads[1].controls[83].value = 7.0f;
    records.gamepads[1].controls[84].value = 8.0f;
    gcUIDialog* dialog = Panel(1, 1, {true});
    // The pad's cursor is used only when the dialog has a controller and that pad shows its
    // cursor; otherwise the mouse is. With kNoPointer the cursor is left as it was.
    struct Case {
        uint32_t flags;
        int32_t controller;
        bool padCursor;
        float expected[2];
    } cases[] = {{0, -1, false, {30.0f, -40.0f}},
                 {0, 1, true, {7.0f, 8.0f}},
                 {0, 1, false, {30.0f, -40.0f}},
                 {gcUIDialog::kNoPointer, 1, true, {-1.0f, -1.0f}}};
    for (const Case& c : cases) {
        dialog->flags = (dialog->flags & ~gcUIDialog::kNoPointer) | c.flags;
        dialog->controllerIndex = c.controller;
        records.gamepads[1].cursorShown = c.padCursor ? 1 : 0;
        // A value that none of the devices reports, so an untouched cursor can be told from an
        // updated one.
        dialog->cursor[0] = dialog->cursor[1] = -1.0f;
        dialog->Draw(nullptr, identity, area, 0);
        EXPECT_EQ(dialog->cursor[0], c.expected[0]) << c.flags << c.controller << c.padCursor;
        EXPECT_EQ(dialog->cursor[1], c.expected[1]);
    }
    // A world-space interface carries the mouse onto its plane.
    gcUI world(nullptr, gcUI::kWorldSpace);
    dialog->flags &= ~gcUIDialog::kNoPointer;
    dialog->controllerIndex = -1;
    records.gamepads[1].cursorShown = 0;
    Show(world, dialog);
    EXPECT_TRUE(dialog->UsesMouseCursor());
    eCamera camera;
    camera.SetPerspective(90.0f, 1.0f, 1000.0f);
    records.mouse.cursorX = 160;
    records.mouse.cursorY = 120;
    cTransform ahead = identity;
    ahead.translation = {0.0f, 100.0f, 0.0f, 0.0f};
    dialog->Draw(&camera, ahead, area, 0);
    // At distance 100 a 90 degree view reaches 100 to each side, and 75 up at 4:3. The mouse is
    // halfway out on both axes (160 of 320, 120 of 240), which gives 50 and 37.5.
    EXPECT_NEAR(dialog->cursor[0], 50.0f, 1e-3f);
    EXPECT_NEAR(dialog->cursor[1], 37.5f, 1e-3f);
    world.HideAllDialogs();
    // The input records are shared and outlive this test, so the values are put back for the tests
    // that follow.
    records.mouse.cursorX = records.mouse.cursorY = 0;
    records.gamepads[1].controls[83].value = records.gamepads[1].controls[84].value = 0.0f;
}

TEST_F(Drawing, PanelRowsRiseFromTheLowerEdgeAndMissingEntriesDrawNothing) {
    // The cells are 150 x 50. The lower row is drawn first: entry 2 at (-75, -25), while entry 3
    // is missing. Then comes the upper row with entry 0 at (-75, 25), and entry 1 does not
    // resolve.
    gcUIDialog* dialog = Panel(2, 2, {true, false, true});  // the fourth entry is not stored
    dialog->Draw(nullptr, identity, area, 0);
    const std::vector<drawing::Quad> quads = drawing::QuadsOf(*sprites.material);
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_FLOAT_EQ(quads[0].y, -25.0f) << "the last row at the bottom";
    EXPECT_FLOAT_EQ(quads[0].x, -75.0f);
    EXPECT_FLOAT_EQ(quads[1].y, 25.0f);
    gcUIDialog* none = Panel(0, 3, {true, true, true});
    sprites.material->draws.clear();
    none->Draw(nullptr, identity, area, 0);
    EXPECT_TRUE(sprites.material->draws.empty()) << "no panel without rows";
}

TEST_F(Drawing, TheInterfaceDrawsInLayersAndSkipsWhatAnOpaqueDialogCovers) {
    gcUI ui;
    gcUIDialog* covered = Panel(1, 1, {true});
    gcUIDialog* opaque = Panel(1, 1, {true});
    // It is the flag that hides the dialogs below, not the opacity: at 0.5 the covered one is
    // still skipped. The different opacities serve to tell the quads apart.
    opaque->flags |= gcUIDialog::kOpaque;
    opaque->opacity = 0.5f;
    gcUIDialog* top = Panel(1, 1, {true});
    top->flags |= gcUIDialog::kTopLayer;
    top->opacity = 0.25f;
    // Shown first and so lowest on the stack, yet drawn last because of its layer, and not skipped
    // although an opaque dialog was shown after it.
    Show(ui, top);
    Show(ui, covered);
    Show(ui, opaque);
    ui.Draw(nullptr, identity, area);
    const std::vector<drawing::Quad> quads = drawing::QuadsOf(*sprites.material);
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_FLOAT_EQ(quads[0].opacity, 0.5f) << "layer 0 first";
    EXPECT_FLOAT_EQ(quads[1].opacity, 0.25f) << "the top layer over it";
    ui.HideAllDialogs();
}

TEST_F(Drawing, LetterboxBarsAreATenthOfTheHeightOrTheirOwn) {
    for (const float bar : {0.0f, 30.0f}) {
        gcUIFade fade;
        fade.Start(true, 600);
        fade.level = 0.5f;
        fade.texture = sprites.sprite->GetHandle();
        fade.barHeight = bar;
        sprites.material->draws.clear();
        fade.Draw(nullptr, identity, area, true);
        const std::vector<drawing::Quad> quads = drawing::QuadsOf(*sprites.material);
        ASSERT_EQ(quads.size(), 2u);
        // Without a height of its own a bar takes 480 / 10 = 48, and its centre lies (480 - 48) /
        // 2 = 216 from the middle; with 30 it is 225. The lower bar is drawn first.
        const float b = bar > 0.0f ? bar : 48.0f;
        EXPECT_FLOAT_EQ(quads[0].y, -(480.0f - b) / 2.0f) << bar;
        EXPECT_FLOAT_EQ(quads[1].y, (480.0f - b) / 2.0f) << bar;
        EXPECT_FLOAT_EQ(quads[0].opacity, 0.5f);
    }
}

// A framed dialog: frame rows 10 (upper), 20 (the content) and 4 high,
// columns 5, 30 (the content) and 3 wide.
class Framed : public Drawing {
protected:
    // Owns the sprites, since the dialog holds only handles to them. They must live as long as the
    // test draws.
    std::vector<std::unique_ptr<eSprite>> frame;
    gcUIDialog* dialog = nullptr;
    void SetUp() override {
        Drawing::SetUp();
        dialog = Dialog(gcUIDialog::kFramed);
        dialog->alignment = 7;
        dialog->root.groupSize[0] = 30.0f;
        dialog->root.groupSize[1] = 20.0f;
        // The middle width and the middle height of 1 do not count: the content's 30 and 20 take
        // their place, so that the sums are 5 + 30 + 3 = 38 and 10 + 20 + 4 = 34.
        const float widths[3] = {5.0f, 1.0f, 3.0f};
        const float heights[3] = {10.0f, 1.0f, 4.0f};
        ASSERT_TRUE(dialog->frameSprites.Resize(9));
        for (int32_t i = 0; i < 9; ++i) {
            frame.push_back(std::make_unique<eSprite>());
            frame.back()->size = {widths[i % 3], heights[i / 3]};
            frame.back()->material = sprites.material->GetHandle();
            ASSERT_TRUE(frame.back()->RegisterHandle());
            dialog->frameSprites[i] = frame.back()->GetHandle();
        }
    }
};

TEST_F(Framed, TheFrameSetsTheSizeAndTheUpperRowMovesTheContent) {
    const float whole[4] = {0.0f, 0.0f, 640.0f, 480.0f};
    float rect[4], content[4];
    dialog->ComputeLayout(false, whole, rect, content);
    const float expectedRect[4] = {0.0f, 0.0f, 38.0f, 34.0f};
    // The content starts after the left column, at 5, and at 10, which is the height of the upper
    // row and not the 4 of the lower one.
    const float expectedContent[4] = {5.0f, 10.0f, 30.0f, 20.0f};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(rect[i], expectedRect[i]) << i;
        EXPECT_FLOAT_EQ(content[i], expectedContent[i]) << i;
    }
}

TEST_F(Framed, TheFrameDrawsFromTheLowerRowAndAMissingEntryLeavesItsCellEmpty) {
    const float whole[4] = {0.0f, 0.0f, 640.0f, 480.0f};
    dialog->Draw(nullptr, identity, whole, 0);
    std::vector<drawing::Quad> quads = drawing::QuadsOf(*sprites.material);
    ASSERT_EQ(quads.size(), 9u);
    // Centres along each axis: 5 / 2, 5 + 30 / 2 and 35 + 3 / 2; from the bottom 4 / 2, 4 + 20 / 2
    // and 24 + 10 / 2.
    const float xs[3] = {2.5f, 20.0f, 36.5f};
    const float ys[3] = {2.0f, 14.0f, 29.0f};  // lower, middle, upper row centres
    for (int32_t i = 0; i < 9; ++i) {
        EXPECT_FLOAT_EQ(quads[i].x, xs[i % 3]) << i;
        EXPECT_FLOAT_EQ(quads[i].y, ys[i / 3]) << i;
    }
    ASSERT_TRUE(dialog->frameSprites.Resize(8));  // the lower right entry is not stored
    sprites.material->draws.clear();
    dialog->Draw(nullptr, identity, whole, 0);
    quads = drawing::QuadsOf(*sprites.material);
    ASSERT_EQ(quads.size(), 8u);
    // Had the missing entry kept a quad, index 2 would be the lower right corner at 36.5. It is
    // the left sprite of the middle row instead.
    EXPECT_FLOAT_EQ(quads[2].x, 2.5f) << "the middle row follows the two lower cells";
}

TEST_F(Drawing, TransitionsScaleFadeAndSlideTheDraw) {
    gcUIDialog* dialog = Panel(1, 1, {true});
    struct Case {
        uint8_t kind;
        float progress;
        size_t quads;
        float x, opacity;
    } cases[] = {
        {3, 0.0f, 0, 0.0f, 0.0f},      // scale 0: nothing
        {3, 0.5f, 1, 0.0f, 1.0f},      // half size about the area's centre
        {2, 0.25f, 1, 0.0f, 0.25f},    // opacity times progress
        {2, 0.0f, 0, 0.0f, 0.0f},      // no opacity: nothing
        {4, 0.5f, 1, 50.0f, 1.0f},     // halfway from hidden (100, 0) to shown (0, 0)
    };
    dialog->hiddenOffset[0] = 100.0f;
    for (const Case& c : cases) {
        // Kind and progress are set directly, without an interface, so that one point of each
        // transition can be drawn on its own.
        dialog->transitionKind = c.kind;
        dialog->progress = c.progress;
        sprites.material->draws.clear();
        dialog->Draw(nullptr, identity, area, 0);
        const std::vector<drawing::Quad> quads = drawing::QuadsOf(*sprites.material);
        ASSERT_EQ(quads.size(), c.quads) << int(c.kind) << " " << c.progress;
        // Nothing was drawn for this case, so there is no first quad to look at.
        if (c.quads == 0) continue;
        EXPECT_FLOAT_EQ(quads[0].x, c.x) << int(c.kind);
        EXPECT_FLOAT_EQ(quads[0].opacity, c.opacity) << int(c.kind);
        if (c.kind == 3) {
            EXPECT_FLOAT_EQ(sprites.material->draws[0].world.m[0][0], 0.5f) << "the axes carry the scale";
        }
    }
}
