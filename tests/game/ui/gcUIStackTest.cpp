// The dialog stack of an interface: the limit, templates and their
// instances, placement, input and modal rules, deferred deletion and the
// hide-all pass; each with scripts running and held.
#include "engine/audio_input/eInputState.h"
#include "game/flow/gcPlayer.h"
#include "game/ui/gcInterfaceServiceEntries.h"
#include "tests/game/ui/UITestKit.h"

#include <gtest/gtest.h>

namespace {

using uikit::UITest;

// Opens, reorders and closes dialogs on an interface and checks the stack's order, the counts of
// modal and closing dialogs, the messages sent and the lifetime of template instances. The tests
// on this fixture run twice, with ScriptEnableCount at 1 and at 0, since closing behaves
// differently when scripts are held; the tests on UITest set up their own conditions. A closed
// instance first waits on a closing list and is deleted later, so its lifetime is followed through
// handles, which give null once the object is gone. ScriptEnableCount is global and has to be back
// at 1 before the base fixture is torn down.
class Stack : public UITest, public testing::WithParamInterface<int32_t> {
protected:
    void SetUp() override {
        UITest::SetUp();
        ScriptEnableCount = GetParam();
    }
    void TearDown() override {
        ScriptEnableCount = 1;
        UITest::TearDown();
    }
    bool ScriptsOn() const { return GetParam() == 1; }
};

TEST_P(Stack, ThirtyTwoDialogsOpenAndTheNextGivesNullAndChangesNothing) {
    gcUI ui;
    gcUIDialog* dialogs[33];
    for (gcUIDialog*& dialog : dialogs) dialog = Dialog();
    for (int32_t i = 0; i < 32; ++i) ASSERT_EQ(Show(ui, dialogs[i]), dialogs[i]) << i;
    EXPECT_EQ(ui.topIndex, 31);
    EXPECT_EQ(Show(ui, dialogs[32]), nullptr);
    // The limit is checked before the search for an already open dialog, so even a repeated show,
    // which would need no new slot, gives null and leaves the order alone.
    EXPECT_EQ(Show(ui, dialogs[3]), nullptr) << "already open: still a full stack";
    EXPECT_EQ(ui.topIndex, 31);
    EXPECT_EQ(ui.dialogStack[3], dialogs[3]);
    EXPECT_EQ(dialogs[32]->ui, nullptr);
}

TEST_P(Stack, TemplatesOpenInstancesUpToTheirMaximumAndThenReuseTheOpenOne) {
    gcUI ui;
    gcUIDialog* one = Template(1);
    gcUIDialog* first = Show(ui, one);
    ASSERT_NE(first, nullptr);
    // Showing a template opens a copy made from it; the template itself does not go on the stack.
    EXPECT_NE(first, one);
    EXPECT_TRUE(first->IsInstance());
    EXPECT_FALSE(first->IsTemplate());
    EXPECT_EQ(first->GetSource(), one);
    // With a maximum of 1 the second show returns the open instance. With a maximum of 2, below,
    // two shows give two different ones.
    EXPECT_EQ(Show(ui, one), first);
    EXPECT_EQ(ui.topIndex, 0);
    gcUIDialog* two = Template(2);
    gcUIDialog* a = Show(ui, two);
    gcUIDialog* b = Show(ui, two);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    // One instance of the first template and two of the second occupy places 0 to 2.
    EXPECT_EQ(ui.topIndex, 2);
    gcUIDialog plain;
    EXPECT_EQ(gcUIDialog::CreateInstance(&plain, nullptr), nullptr) << "not a template";
}

TEST_P(Stack, ADialogOpenOnAnotherInterfaceClosesThereWithoutItsHiddenMessage) {
    gcUI viewport1, viewport2;
    gcUIDialog* dialog = Dialog();
    ASSERT_EQ(Show(viewport2, dialog), dialog);
    Messages().clear();
    // Switched on even in the held run, because the messages counted below depend on it.
    ScriptEnableCount = 1;
    ASSERT_EQ(Show(viewport1, dialog), dialog);
    EXPECT_EQ(viewport2.topIndex, -1);
    EXPECT_EQ(viewport1.dialogStack[0], dialog);
    EXPECT_EQ(dialog->ui, &viewport1);
    EXPECT_EQ(CountOf(gcUIMessage::kHidden), 0);
    EXPECT_EQ(CountOf(gcUIMessage::kShown), 1);
}

TEST_P(Stack, PlacementKeepsNoInputDialogsAtTheBottomAndStayOnTopDialogsAbove) {
    gcUI ui;
    gcUIDialog* plain = Dialog();
    gcUIDialog* onTop = Dialog(gcUIDialog::kStaysOnTop);
    gcUIDialog* later = Dialog();
    gcUIDialog* noInput = Dialog(gcUIDialog::kNoInput);
    Show(ui, plain);
    Show(ui, onTop);
    Show(ui, later);
    Show(ui, noInput);
    // The stack grows as plain; plain, onTop; plain, later, onTop; noInput, plain, later, onTop. A
    // dialog shown after a stay-on-top one slides in beneath it.
    const gcUIDialog* order[] = {noInput, plain, later, onTop};
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(ui.dialogStack[i], order[i]) << i;
    EXPECT_EQ(ui.GetTopInputDialog(), onTop);
    gcUI only;
    Show(only, Dialog(gcUIDialog::kNoInput));
    EXPECT_EQ(only.GetTopInputDialog(), nullptr) << "a dialog that takes no input never has it";
}

TEST_P(Stack, ReShowingMovesANonTopDialogToTheVeryTopAndTheTopInputDialogNot) {
    gcUI ui;
    gcUIDialog* a = Dialog();
    gcUIDialog* b = Dialog();
    gcUIDialog* onTop = Dialog(gcUIDialog::kStaysOnTop | gcUIDialog::kNoInput);
    Show(ui, a);
    Show(ui, b);
    Show(ui, onTop);  // takes no input: goes to the bottom
    // Taking no input outweighs staying on top when the place is chosen.
    ASSERT_EQ(ui.dialogStack[0], onTop);
    Show(ui, b);
    EXPECT_EQ(ui.dialogStack[2], b) << "the top input dialog stays where it is";
    Show(ui, a);
    // The stack was onTop, a, b. Showing a takes it out of the middle and puts it last, giving
    // onTop, b, a; it is moved and not added again, so the top index stays at 2.
    EXPECT_EQ(ui.dialogStack[2], a);
    EXPECT_EQ(ui.dialogStack[1], b);
    EXPECT_EQ(ui.topIndex, 2);
}

TEST_P(Stack, ClosingTheTopInputDialogGivesTheNextOneFocusOnlyWhileScriptsRun) {
    gcUI ui;
    gcUIDialog* below = Dialog();
    gcUIDialog* top = Dialog();
    Show(ui, below);
    Show(ui, top);
    Messages().clear();
    EXPECT_TRUE(ui.CloseDialog(top));
    int32_t gained = 0;
    // Counts focus messages to the dialog below and no other, since opening and closing may send
    // further ones.
    for (const uikit::Sent& sent : Messages()) gained += sent.message == gcUIMessage::kFocusGained && sent.initiator == below;
    EXPECT_EQ(gained, ScriptsOn() ? 1 : 0);
    EXPECT_FALSE(ui.CloseDialog(top)) << "no longer on the stack";
    EXPECT_EQ(top->ui, nullptr);
}

TEST_P(Stack, ASinglePlayerModalDialogInATwoControllerGameLeavesTheCountAlone) {
    gcUI ui;
    // The seats are global, so they are saved here and put back at the end. A seat of 0 or more
    // has a controller and -1 has none.
    const int32_t saved[2] = {SeatControllers[0], SeatControllers[1]};
    SeatControllers[0] = 0;
    SeatControllers[1] = 1;
    gcUIDialog* dialog = Dialog(gcUIDialog::kModal | gcUIDialog::kSinglePlayerModal);
    Show(ui, dialog);
    EXPECT_EQ(ui.modalCount, 0);
    // Assigned meanwhile: the close takes back only what the push counted.
    SeatControllers[1] = -1;
    EXPECT_TRUE(ui.CloseDialog(dialog));
    EXPECT_EQ(ui.modalCount, 0);
    Show(ui, dialog);
    EXPECT_EQ(ui.modalCount, 1) << "one controller: it counts";
    SeatControllers[1] = 1;
    ui.CloseDialog(dialog);
    EXPECT_EQ(ui.modalCount, 0);
    SeatControllers[0] = saved[0];
    SeatControllers[1] = saved[1];
}

TEST_P(Stack, AModalPushAndCloseRenewTheInputStateOfAScreenInterfaceOnly) {
    for (const uint32_t uiFlags : {0u, gcUI::kWorldSpace}) {
        gcUI ui(nullptr, uiFlags);
        eInputRecords& records = GetInputRecords();
        // The pressed key serves as a marker: renewing the input state clears it, and it survives
        // if nothing is renewed. It is set again before the close because the show may have
        // cleared it.
        records.keyboard.controls[5].pressed = 1;
        gcUIDialog* dialog = Dialog(gcUIDialog::kModal);
        Show(ui, dialog);
        EXPECT_EQ(records.keyboard.controls[5].pressed, uiFlags == 0 ? 0 : 1) << uiFlags;
        EXPECT_EQ(ui.modalCount, 1);
        records.keyboard.controls[5].pressed = 1;
        ui.CloseDialog(dialog);
        // The push renews a screen interface's input whether or not scripts run, but the close
        // does so only while they run. An interface in the world leaves the marker alone both
        // times.
        EXPECT_EQ(records.keyboard.controls[5].pressed, uiFlags == 0 && ScriptsOn() ? 0 : 1) << uiFlags;
        EXPECT_EQ(ui.modalCount, 0);
        records.keyboard.controls[5].pressed = 0;
    }
}

TEST_P(Stack, AClosedInstanceIsDeletedAtTheEndOfTheNextUpdate) {
    gcUI ui;
    gcUIDialog* instance = Show(ui, Template(1));
    ASSERT_NE(instance, nullptr);
    // A handle is taken because the instance is deleted below; the raw pointer could not be asked
    // afterwards whether it still lives.
    const cObjectHandle handle = instance->GetHandle();
    EXPECT_TRUE(ui.CloseDialog(instance));
    EXPECT_EQ(ui.closingCount, 1);
    EXPECT_EQ(handle.Get(), instance) << "not at once";
    Frame(ui);
    EXPECT_EQ(handle.Get(), nullptr);
    EXPECT_EQ(ui.closingCount, 0);
}

TEST_P(Stack, HideAllClosesEveryDialogAtOnce) {
    gcUI ui;
    gcUIDialog* dialog = Dialog(gcUIDialog::kModal);
    // A transition would keep the dialog on the stack while it hides. The hide-all pass skips it,
    // so the stack is empty on return and the dialog is not left in its hiding state.
    dialog->defaultTransitionKind = 2;
    Show(ui, dialog);
    Show(ui, Dialog());
    Messages().clear();
    ui.HideAllDialogs();
    EXPECT_EQ(ui.topIndex, -1);
    EXPECT_EQ(ui.modalCount, 0);
    EXPECT_EQ(CountOf(gcUIMessage::kHidden), 0) << "scripts are held";
    EXPECT_FALSE(dialog->IsHiding());
}

INSTANTIATE_TEST_SUITE_P(Scripts, Stack, testing::Values(1, 0),
                         [](const testing::TestParamInfo<int32_t>& info) {
                             return info.param == 1 ? std::string("Running") : std::string("Held");
                         });

TEST_F(UITest, WithScriptsHeldADialogClosesAtOnceWithoutMessagesOrTransitions) {
    gcUI ui;
    gcUIDialog* dialog = Dialog();
    dialog->defaultTransitionKind = 2;
    ScriptEnableCount = 0;
    Show(ui, dialog);
    ui.HideDialog(dialog, nullptr, nullptr);
    ScriptEnableCount = 1;
    EXPECT_EQ(ui.topIndex, -1);
    // The list covers the show as well as the hide: with scripts held neither of them sends
    // anything.
    EXPECT_TRUE(Messages().empty());
}

// A handler that opens and closes forty instances inside one update pass:
// every instance waits for the pass's end, none is deleted under it.
TEST_F(UITest, InstancesClosedInsideAPassBeyondTheListAreDeletedAfterIt) {
    gcUI ui;
    gcUIDialog* source = Template(1);
    gcUIDialog* driver = Dialog();
    Show(ui, driver);
    std::vector<cObjectHandle> handles;
    // The lambda captures nothing, so it reaches the test's own objects through these statics.
    static gcUI* target = nullptr;
    static gcUIDialog* templ = nullptr;
    static std::vector<cObjectHandle>* seen = nullptr;
    target = &ui;
    templ = source;
    seen = &handles;
    gcUIMessageServices services;
    services.dispatch = [](const cObjectArray&, uint32_t message, gcEventContext&, const gcEventParams&,
                           bool* handled) -> float {
        *handled = false;
        static bool running = false;
        // Opening and closing instances sends messages that arrive here again. The running flag
        // stops that recursion, and the check for an empty list limits the work to the first tick.
        if (message != gcUIMessage::kTick || running || !seen->empty()) return 0.0f;
        running = true;
        for (int32_t i = 0; i < 40; ++i) {
            // The template allows one instance at a time. Closing frees that place at once
            // although the deletion is put off, so each turn gets a new instance.
            gcUIDialog* instance = Show(*target, templ);
            seen->push_back(instance->GetHandle());
            target->CloseDialog(instance);
            target->DeleteClosedDialogs();  // waits for the pass
        }
        running = false;
        return 0.0f;
    };
    InstallUIMessageServices(services);
    Frame(ui);
    // Exactly 40 shows that the handler ran, and ran its loop once.
    ASSERT_EQ(handles.size(), 40u);
    for (const cObjectHandle& handle : handles) EXPECT_EQ(handle.Get(), nullptr);
    // Instances the closing list cannot take go to the overflow, so both have to be empty after
    // the pass.
    EXPECT_EQ(ui.closingCount, 0);
    EXPECT_EQ(ui.closingOverflow.GetCount(), 0);
}

// The interface that opened instances owns them: destroying it gives the
// game pool back its usage from before they opened.
TEST_F(UITest, AnInterfaceDestroyedWithOpenInstancesGivesTheirMemoryBack) {
    gcUIDialog* source = Template(2);
    source->instanceBlockSize = 256;
    const uint32_t before = script.pool.dynamicAllocator.GetUsedBytes();
    {
        // On the heap, so that the test can destroy the interface before the copy. The copy goes
        // at the end of the block, after the instances are gone, and must not try to free them
        // again.
        auto* ui = new gcUI();
        ASSERT_NE(Show(*ui, source), nullptr);
        ASSERT_NE(Show(*ui, source), nullptr);
        EXPECT_GT(script.pool.dynamicAllocator.GetUsedBytes(), before);
        gcUI copy;
        copy.CopyFrom(ui);  // a copy owns nothing
        delete ui;
    }
    EXPECT_EQ(script.pool.dynamicAllocator.GetUsedBytes(), before);
}

TEST_F(UITest, AnInstanceBlockBeyondTheGamePoolGivesNullWithOneLine) {
    gcUI ui;
    gcUIDialog* source = Template(1);
    // A block of 0x7FFFFFFF bytes cannot be had from the pool. The show has to fail before the
    // stack changes, leaving the top index at -1.
    source->instanceBlockSize = 0x7FFFFFFF;
    EXPECT_EQ(Show(ui, source), nullptr);
    EXPECT_EQ(ui.topIndex, -1);
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST_F(UITest, ATemplatesHandlersActInItsInstanceAndOutliveIt) {
    gcUI ui;
    gcUIDialog* source = Template(1);
    gcUIDialog* instance = Show(ui, source);
    ASSERT_NE(instance, nullptr);
    // The instance points at its template's handler array and has no copy of its own, so deleting
    // the instance must leave that array whole.
    EXPECT_EQ(instance->activeHandlers, &source->handlers);
    Messages().clear();
    gcEventContext context;
    instance->DispatchMessage(gcUIMessage::kAccept, context, gcEventParams{});
    ui.CloseDialog(instance);
    // Outside an update pass this deletes the closed instance straight away, with no frame needed.
    ui.DeleteClosedDialogs();
    // The template still sends with its handlers after the instance is gone. The filter below
    // drops the messages of closing, leaving one accept from the instance and one from the
    // template.
    source->DispatchMessage(gcUIMessage::kAccept, context, gcEventParams{});
    std::vector<const cObjectArray*> used;
    for (const uikit::Sent& sent : Messages()) {
        if (sent.message == gcUIMessage::kAccept) used.push_back(sent.handlers);
    }
    ASSERT_EQ(used.size(), 2u);
    EXPECT_EQ(used[0], &source->handlers);
    EXPECT_EQ(used[1], &source->handlers);
}

}  // namespace

namespace {

TEST_F(UITest, TheDataLayerSeesTheTopInputDialogsFocusedAndHoveredWidgets) {
    const gcInterfaceServices entries = InterfaceDataEntries();
    gcUIDialog* dialog = Dialog();
    gcUIWidgetGroup widget(&dialog->root);
    // The low 16 bits of a key are its slot in the widget table and the high bits a tag:
    // 0x00030000 is slot 0 with tag 3. A lookup needs both, so 0x00040000 finds slot 0 but fails
    // on the tag, and 0x00030001 asks for slot 1 of a table of one.
    widget.key = 0x00030000u;
    ASSERT_TRUE(dialog->ResizeWidgetArray(1));
    dialog->widgets[0] = &widget;
    dialog->focused = widget.key;
    dialog->pointers[0].hovered = &widget;
    EXPECT_EQ(entries.focusedControl(), nullptr) << "not open";
    Show(FullScreenUI(), dialog);
    EXPECT_EQ(entries.focusedControl(), &widget);
    EXPECT_EQ(entries.mouseOverControl(), &widget);
    EXPECT_EQ(entries.openDialogWidget(dialog, widget.key), &widget);
    EXPECT_EQ(entries.openDialogWidget(dialog, 0x00040000u), nullptr) << "same slot, another key";
    EXPECT_EQ(entries.openDialogWidget(dialog, 0x00030001u), nullptr) << "slot past the table";
    EXPECT_EQ(entries.openDialogWidget(&widget, widget.key), nullptr) << "not a dialog";
    EXPECT_EQ(entries.widgetDialog(&widget), dialog);
    dialog->focused = 0x00050000u;  // another tag: resolves to nothing
    EXPECT_EQ(entries.focusedControl(), nullptr);
    // The full-screen interface outlives this test, so the dialog has to come off it before the
    // widget on the stack goes out of scope.
    FullScreenUI().HideAllDialogs();
    dialog->widgets[0] = nullptr;  // the group on the stack is not the table's to destroy
}

}  // namespace

namespace {

TEST_F(UITest, ADestroyedTemplateTakesItsOpenAndClosingInstancesWithIt) {
    gcUI ui;
    gcUIDialog* source = script.Make<gcUIDialog>();
    source->flags = gcUIDialog::kTemplate;
    source->maxInstances = 2;
    gcUIDialog* open = Show(ui, source);
    gcUIDialog* closing = Show(ui, source);
    ASSERT_NE(open, nullptr);
    ASSERT_NE(closing, nullptr);
    const cObjectHandle handles[2] = {open->GetHandle(), closing->GetHandle()};
    ui.CloseDialog(closing);
    ASSERT_EQ(ui.closingCount, 1);
    // No pass is running, so the open instance and the one waiting on the closing list are both
    // deleted before this returns.
    delete source;
    EXPECT_EQ(ui.topIndex, -1);
    EXPECT_EQ(ui.closingCount, 0);
    for (const cObjectHandle& handle : handles) EXPECT_EQ(handle.Get(), nullptr);
    // A frame run afterwards would touch either instance if the interface had kept a pointer to
    // it.
    Frame(ui);
}

TEST_F(UITest, TheRootSendsShownAndHiddenWhenItsVisibilityChanges) {
    gcUI ui;
    gcUIDialog* dialog = Dialog();
    dialog->root.flags &= ~gcUIWidget::kVisible;  // as a stored dialog reads
    Show(ui, dialog);
    int32_t fromRoot[2] = {};
    for (const uikit::Sent& sent : Messages()) {
        if (sent.initiator != &dialog->root) continue;
        if (sent.message == gcUIMessage::kShown) ++fromRoot[0];
        if (sent.message == gcUIMessage::kHidden) ++fromRoot[1];
    }
    EXPECT_EQ(fromRoot[0], 1);
    EXPECT_NE(dialog->root.flags & gcUIWidget::kEffectivelyVisible, 0u);
    ui.HideDialog(dialog, nullptr, nullptr);
    // Goes through the whole list from the start again and adds to the earlier count, so a total
    // of 1 also proves that no hidden message came before the hide.
    for (const uikit::Sent& sent : Messages()) fromRoot[1] += sent.initiator == &dialog->root && sent.message == gcUIMessage::kHidden;
    EXPECT_EQ(fromRoot[1], 1);
    EXPECT_EQ(dialog->root.flags & gcUIWidget::kEffectivelyVisible, 0u);
}

}  // namespace

namespace {

// The root's tick runs message 26 while a handler for it is usable, asked
// once after each read; messages climb from a widget to its dialog.
TEST_F(UITest, TheRootTicksOnlyWithAUsableHandlerAndMessagesClimbToTheDialog) {
    gcUI ui;
    gcUIDialog* dialog = Dialog();
    const auto fromRoot = [&] {
        int32_t count = 0;
        for (const uikit::Sent& sent : Messages()) count += sent.initiator == &dialog->root && sent.message == gcUIMessage::kTick;
        return count;
    };
    // Stale means that the next tick asks again whether a usable handler exists. The answer is
    // kept in kNoTickHandler, which spares the root the question on later frames.
    dialog->root.flags |= gcUIWidget::kTickStale;  // as a read leaves it
    Show(ui, dialog);
    Frame(ui, 2);
    EXPECT_EQ(fromRoot(), 0) << "no usable handler";
    EXPECT_NE(dialog->root.flags & gcUIWidget::kNoTickHandler, 0u);
    // A handler becomes usable now, but the kept answer still says there is none, so the root
    // sends no tick until it is marked stale again.
    Results()[gcUIMessage::kTick] = 1.0f;
    Frame(ui);
    EXPECT_EQ(fromRoot(), 0) << "the cache is rebuilt only when stale";
    dialog->root.flags |= gcUIWidget::kTickStale;
    Messages().clear();
    Frame(ui, 2);
    EXPECT_EQ(fromRoot(), 2);
    // Up the tree: the root does not answer, so the dialog gets it.
    Results()[gcUIMessage::kTick] = 0.0f;
    Messages().clear();
    dialog->root.DispatchMessageUp(gcUIMessage::kAccept, gcEventParams{});
    // One message climbs from the root to the dialog, and the recorder sees it once at each of the
    // two.
    ASSERT_EQ(Messages().size(), 2u);
    EXPECT_EQ(Messages()[0].initiator, &dialog->root);
    EXPECT_EQ(Messages()[1].initiator, dialog);
    ui.HideAllDialogs();
}

}  // namespace

namespace {

// A handler destroys a template in the middle of an update pass whose copy
// of the stack still names the template's instance: the instance is closed
// then and deleted when the pass ends.
TEST_F(UITest, ATemplateDestroyedInsideAPassLeavesItsInstanceForThePassesEnd) {
    gcUI ui;
    gcUIDialog* driver = Dialog();
    static gcUIDialog* doomed = nullptr;
    static const gcUIDialog* trigger = nullptr;
    doomed = script.Make<gcUIDialog>();
    doomed->flags = gcUIDialog::kTemplate;
    trigger = driver;
    Show(ui, driver);
    gcUIDialog* instance = Show(ui, doomed);
    ASSERT_NE(instance, nullptr);
    const cObjectHandle handle = instance->GetHandle();
    gcUIMessageServices services;
    services.dispatch = [](const cObjectArray&, uint32_t message, gcEventContext& context, const gcEventParams&,
                           bool* handled) -> float {
        *handled = false;
        if (message == gcUIMessage::kTick && context.initiator == trigger && doomed != nullptr) {
            gcUIDialog* gone = doomed;
            // Cleared before the delete, so that a message sent while the template is being
            // destroyed cannot enter this branch and delete it twice.
            doomed = nullptr;
            delete gone;
        }
        return 0.0f;
    };
    InstallUIMessageServices(services);
    // The driver is below the instance: the pass reaches the instance after the handler ran.
    ASSERT_EQ(ui.dialogStack[0], driver);
    Frame(ui);
    EXPECT_EQ(doomed, nullptr);
    EXPECT_EQ(handle.Get(), nullptr);
    // The driver alone remains, at place 0. The instance left the stack during the pass and was
    // deleted at its end, within the same frame.
    EXPECT_EQ(ui.topIndex, 0);
    EXPECT_EQ(ui.closingCount, 0);
}

}  // namespace
