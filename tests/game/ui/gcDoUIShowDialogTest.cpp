// The show-dialog statement: its stored form and older versions, its text,
// and showing, hiding and hiding all from a running script.
#include "cCore/cMemoryStream.h"
#include "game/data/gcDesiredObjectKinds.h"
#include "tests/game/ui/UITestKit.h"
#include "tests/kit/kitData.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using uikit::UITest;

// Reads four bytes with the lowest first, whatever the host's byte order: 10 00 00 00 in hex gives
// 16. There is no range check, so at + 3 must lie inside the vector.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
// The counterpart of U32At, overwriting four existing bytes without growing the vector.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// Keeps a script frame running so that a test can call Evaluate on a statement directly. Such a
// call leaves its stored dialog in the fixture's params, whereas kit::Run hands back the
// parameters of its own run.
class ShowDialog : public UITest {
protected:
    gcEvent event;
    gcScriptFrame frame;
    gcEventContext context;
    gcEventParams params;

    void SetUp() override {
        UITest::SetUp();
        gcScriptFrame::Push(frame, &context, &params, &event);
    }
    void TearDown() override {
        // The full-screen interface outlives the test, so its dialogs are hidden here while the
        // script frame is still running.
        FullScreenUI().HideAllDialogs();
        gcScriptFrame::Pop(frame);
        UITest::TearDown();
    }
    // A statement of the flags naming dialog (none for null), appended to the event.
    gcDoUIShowDialog* Add(uint32_t flags, gcUIDialog* dialog) {
        gcDoUIShowDialog* statement = Statement(flags);
        statement->dialog.selector.kind = gcDesiredObjectHelper::kExplicit;
        // An explicit selector with an empty handle finds no dialog, which is how the tests get a
        // statement whose dialog is missing.
        statement->dialog.selector.object = dialog != nullptr ? dialog->GetHandle() : cObjectHandle{};
        kit::ScriptKit::Append(event.list, {statement});
        return statement;
    }
    gcDesiredUIDialog* Participant(cObject* object) {
        auto* reference = script.Make<gcDesiredUIDialog>();
        reference->selector.kind = gcDesiredObjectHelper::kExplicit;
        // The object must not be null, because its handle is read here.
        reference->selector.object = object->GetHandle();
        return reference;
    }
};

// References name event objects: a handle read back resolves only through its pool.
TEST_F(ShowDialog, EveryOperandRoundTripsAndCopies) {
    gcDoUIShowDialog* statement = Add(gcDoUIShowDialog::kDefaultFlags | gcDoUIShowDialog::kOwnTransition, nullptr);
    // The initiator is named by kind alone, so reading the statement back has no object handle to
    // resolve.
    statement->dialog.selector.kind = gcDesiredObjectHelper::kInitiator;
    statement->camera.mode = gcDesiredCamera::kViewport3;
    statement->transitionKind = 4;
    statement->transitionTime.Set(script.Number(0.5f));
    statement->slideStart[0] = -3.0f;
    statement->slideEnd[1] = 7.0f;
    // Gives the three parameters different values, 1.0 to 3.0, so that swapped or dropped ones
    // would show.
    for (int32_t i = 0; i < 3; ++i) statement->params[i].SetChild(script.Number(float(i + 1)));
    for (cOwnedPtr& participant : statement->participants) {
        gcDesiredUIDialog* reference = Participant(Dialog());
        // Turned from the explicit dialog to the initiator, with the handle emptied, for the same
        // reason as the statement's own selector.
        reference->selector.kind = gcDesiredObjectHelper::kInitiator;
        reference->selector.object = cObjectHandle{};
        participant.Set(reference);
    }
    statement->storeDialog = true;
    statement->objectSlot = 3;
    kit::ScriptKit::Append(statement->onShown.list, {script.Return(script.Number(1.0f))});
    EXPECT_TRUE(kit::RoundTrip(*statement));
    gcDoUIShowDialog copy;
    copy.CopyFrom(statement);
    EXPECT_EQ(kit::Text(copy), kit::Text(*statement));
    // Checked apart from the text comparison, so that the list itself is known to have been
    // copied.
    EXPECT_FALSE(copy.onShown.list.IsEmpty());
    // A copied event takes an id of its own: compare the bytes without it.
    statement->onShown.list.Clear();
    EXPECT_TRUE(kit::ReadsAndCopiesEqual(*statement));
}

// Version 12 ends with the second participant, the store byte and the slot;
// 10 and 11 lack the participant, 9 all three. 9 and 10 take a transition
// kind as the statement's own transition.
TEST_F(ShowDialog, OlderChunksLackTheLaterFields) {
    gcDoUIShowDialog* statement = Add(gcDoUIShowDialog::kShow, Dialog());
    statement->transitionKind = 2;
    statement->storeDialog = true;
    statement->objectSlot = 2;
    const std::vector<uint8_t> v12 = kit::Written(*statement);
    // The 16 bytes are 4 for the participant, 1 for the store byte, 4 for the slot, 3 of padding
    // and 4 for the closing word.
    const size_t tail = v12.size() - 16;  // participant, byte, slot, padding, closing word
    // A participant left unset is stored as all ones. Finding that word here confirms the offset
    // before the cuts below rely on it.
    ASSERT_EQ(U32At(v12, tail), 0xFFFFFFFFu);
    for (const uint32_t version : {11u, 10u, 9u}) {
        std::vector<uint8_t> bytes = v12;
        // Version 9 loses the participant, byte, slot and padding, 12 bytes in all. Versions 10
        // and 11 lose the participant's 4. The closing word stays in each case.
        const size_t cut = version == 9 ? 12 : 4;
        bytes.erase(bytes.begin() + long(tail), bytes.begin() + long(tail + cut));
        // The size word at byte 4 must shrink by the bytes cut. Both header words lie before the
        // cut, so their offsets still hold.
        PutU32(bytes, 4, U32At(bytes, 4) - uint32_t(cut));
        PutU32(bytes, 8, version);
        cMemoryStream stream(bytes);
        gcDoUIShowDialog read;
        // Filled beforehand, so that a null afterwards proves Read clears a participant the chunk
        // does not carry.
        read.participants[1].Set(Participant(Dialog()));
        ASSERT_TRUE(read.Read(stream, nullptr)) << version;
        EXPECT_EQ(stream.GetPosition(), bytes.size()) << version;
        EXPECT_EQ(read.participants[1].Get(), nullptr) << version;
        EXPECT_EQ(read.storeDialog, version != 9) << version;
        EXPECT_EQ(read.objectSlot, version != 9 ? 2 : 0) << version;
        // The statement was written without this flag but with transition kind 2. Versions 9 and
        // 10 therefore gain the flag from the kind, and 11 leaves it clear.
        EXPECT_EQ((read.flags & gcDoUIShowDialog::kOwnTransition) != 0, version <= 10) << version;
    }
    std::vector<uint8_t> v8 = v12;
    // Only the version word differs from the version 12 bytes.
    PutU32(v8, 8, 8);
    cMemoryStream stream(v8);
    gcDoUIShowDialog read;
    EXPECT_FALSE(read.Read(stream, nullptr));
}

TEST_F(ShowDialog, Texts) {
    gcUIDialog* dialog = Dialog();
    std::string dialogText;
    // Takes the dialog's text from the statement itself, so the expected strings do not depend on
    // how a dialog is named.
    Add(0, dialog)->dialog.AppendTargetText(dialogText);
    struct Case {
        uint32_t flags;
        bool store, param1, param2, shown;
        std::string text;
    };
    // Hiding all leaves out the dialog even though one is set. With neither kShow nor kHideAll the
    // statement hides, and its first parameter is printed as Return instead of Param1.
    const Case cases[] = {
        {gcDoUIShowDialog::kHideAll | gcDoUIShowDialog::kFullScreen, false, false, false, false, "FullscreenUI.HideAll( )"},
        {gcDoUIShowDialog::kHideAll | gcDoUIShowDialog::kCurrentInterface, false, false, false, true,
         "CurrentUI.HideAll(, onShown )"},
        {gcDoUIShowDialog::kShow | gcDoUIShowDialog::kCurrentInterface, true, true, true, false,
         "??? = CurrentUI.Show( " + dialogText + ", Param1=1.000, Param2=2.000 )"},
        {gcDoUIShowDialog::kShow, false, false, false, false, "???.Camera.Show( " + dialogText + " )"},
        {gcDoUIShowDialog::kCurrentInterface, false, true, false, false, "Hide( " + dialogText + ", Return=1.000 )"},
        {gcDoUIShowDialog::kShow | gcDoUIShowDialog::kFullScreen | gcDoUIShowDialog::kOwnTransition, false, false,
         false, false, "FullscreenUI.Show( " + dialogText + ", Trans=??? )"},
    };
    for (const Case& c : cases) {
        gcDoUIShowDialog* statement = Add(c.flags, dialog);
        // Set in each case, but printed only in the fourth, which shows a dialog with neither
        // interface flag.
        statement->camera.mode = gcDesiredCamera::kViewport2;
        statement->storeDialog = c.store;
        if (c.param1) statement->params[0].SetChild(script.Number(1.0f));
        if (c.param2) statement->params[1].SetChild(script.Number(2.0f));
        if (c.shown) kit::ScriptKit::Append(statement->onShown.list, {script.Return(script.Number(1.0f))});
        EXPECT_EQ(kit::Text(*statement), c.text);
    }
}

TEST_F(ShowDialog, ShowsOnTheCurrentInterfaceWithParametersAndStoresTheDialog) {
    gcUI ui;
    // Makes the local interface current until the end of the test, which is where a statement with
    // the default flags shows its dialog.
    gcUICurrentScope current(&ui);
    gcUIDialog* dialog = Dialog();
    gcUIDialog* other = Dialog();
    gcDoUIShowDialog* statement = Add(gcDoUIShowDialog::kDefaultFlags, dialog);
    for (int32_t i = 0; i < 3; ++i) statement->params[i].SetChild(script.Number(float(i + 4)));
    // Only the second participant is given, so the dialog's first must come out empty.
    statement->participants[1].Set(Participant(other));
    statement->storeDialog = true;
    statement->objectSlot = 2;
    const kit::RunResult run = kit::Run(event);
    EXPECT_EQ(dialog->ui, &ui);
    EXPECT_TRUE(ui.IsDialogOnStack(dialog));
    // Slot 2 lands in tempObject[1], because slot 0 is the iterator and the temporary objects
    // follow it.
    EXPECT_EQ(run.params.tempObject[1], dialog);
    EXPECT_EQ(dialog->arguments[0], 4.0f);
    EXPECT_EQ(dialog->arguments[2], 6.0f);
    EXPECT_TRUE(dialog->participant1.RefersTo(nullptr));
    EXPECT_TRUE(dialog->participant2.RefersTo(other));
    // The fixture's tear-down empties only the full-screen interface. This local one must let go
    // of its dialogs before it is destroyed.
    ui.HideAllDialogs();
}

// The reference's container look-up, asked for a dialog, wins over its selector.
TEST_F(ShowDialog, TheReferencesContainerNamesTheDialogFirst) {
    gcUI ui;
    gcUICurrentScope current(&ui);
    gcUIDialog* selected = Dialog();
    gcUIDialog* contained = Dialog();
    gcDoUIShowDialog* statement = Add(gcDoUIShowDialog::kDefaultFlags, selected);
    auto* part = new kit::FakeRelationship();
    // The relationship and the selector name different dialogs, so the stack shows which of them
    // was used.
    part->target = contained->GetHandle();
    statement->dialog.relationship.Set(part);
    static_cast<void>(kit::Run(event));
    EXPECT_TRUE(ui.IsDialogOnStack(contained));
    EXPECT_FALSE(ui.IsDialogOnStack(selected));
    ui.HideAllDialogs();
}

// The slot is cleared for a missing dialog (0.0) and for a full stack (1.0);
// a slot outside the block's six stores nothing and the dialog still opens.
TEST_F(ShowDialog, ResultSlot) {
    gcUIDialog* first = Dialog();
    gcDoUIShowDialog* show = Add(gcDoUIShowDialog::kShow | gcDoUIShowDialog::kFullScreen, first);
    show->storeDialog = true;
    show->objectSlot = 0;
    gcDoUIShowDialog* missing = Add(gcDoUIShowDialog::kShow | gcDoUIShowDialog::kFullScreen, nullptr);
    missing->storeDialog = true;
    missing->objectSlot = 0;
    EXPECT_EQ(show->Evaluate(), 1.0f);
    EXPECT_EQ(params.iterator, first);
    // Runs after the successful show has filled slot 0, so that the null below is a real clearing.
    EXPECT_EQ(missing->Evaluate(), 0.0f);
    EXPECT_EQ(params.iterator, nullptr);
    EXPECT_TRUE(FullScreenUI().IsDialogOnStack(first));

    // Starts at 1 because the first dialog already takes one place on the stack.
    for (int32_t i = 1; i < gcUI::kStackSize; ++i) ASSERT_NE(Show(FullScreenUI(), Dialog()), nullptr);
    gcUIDialog* last = Dialog();
    // The statement now names a real dialog, so the full stack is the only thing that keeps it
    // from opening.
    missing->dialog.selector.object = last->GetHandle();
    // Put back so that the clearing can be seen again.
    params.iterator = first;
    EXPECT_EQ(missing->Evaluate(), 1.0f) << "a full stack still gives 1.0";
    EXPECT_EQ(last->ui, nullptr);
    EXPECT_EQ(params.iterator, nullptr);
    FullScreenUI().HideAllDialogs();

    // These are the nearest values outside the range 0 to 5.
    for (const int32_t slot : {-1, 6}) {
        show->objectSlot = slot;
        // Assigned in place, so the running frame's pointer to the block still holds. Without it,
        // objects left by an earlier step could pass for a stray store.
        params = gcEventParams{};
        EXPECT_EQ(show->Evaluate(), 1.0f) << slot;
        EXPECT_TRUE(FullScreenUI().IsDialogOnStack(first)) << slot;
        EXPECT_EQ(params.iterator, nullptr) << slot;
        for (cBase* object : params.tempObject) EXPECT_EQ(object, nullptr) << slot;
        // Closes the dialog so that the next slot starts from an empty stack.
        FullScreenUI().HideAllDialogs();
    }
}

TEST_F(ShowDialog, HideTakesTheReturnValueOnlyWhenGiven) {
    gcUIDialog* dialog = Dialog();
    ASSERT_EQ(Show(FullScreenUI(), dialog), dialog);
    // A marker value: the first hide has no parameter and must leave it alone.
    dialog->returnValue = 9.0f;
    // Without kShow or kHideAll this hides the dialog. No interface is made current in this test,
    // yet the dialog leaves the full-screen stack it was shown on.
    gcDoUIShowDialog* hide = Add(gcDoUIShowDialog::kCurrentInterface, dialog);
    EXPECT_EQ(hide->Evaluate(), 1.0f);
    EXPECT_EQ(dialog->returnValue, 9.0f);
    EXPECT_FALSE(FullScreenUI().IsDialogOnStack(dialog));
    // The first hide closed the dialog, so it is shown again before the hide that carries a value.
    ASSERT_EQ(Show(FullScreenUI(), dialog), dialog);
    hide->params[0].SetChild(script.Number(3.0f));
    EXPECT_EQ(hide->Evaluate(), 1.0f);
    EXPECT_EQ(dialog->returnValue, 3.0f);
}

TEST_F(ShowDialog, HideAllAndAFadeWithoutItsObject) {
    // A local interface tied to no viewport, so hiding all on the full screen must not reach it.
    gcUI ui;
    gcUIDialog* onViewport = Dialog();
    gcUIDialog* onScreen = Dialog();
    ASSERT_NE(Show(ui, onViewport), nullptr);
    ASSERT_NE(Show(FullScreenUI(), onScreen), nullptr);
    gcDoUIShowDialog* all = Add(gcDoUIShowDialog::kHideAll | gcDoUIShowDialog::kFullScreen, nullptr);
    EXPECT_EQ(all->Evaluate(), 1.0f);
    EXPECT_FALSE(FullScreenUI().IsDialogOnStack(onScreen));
    EXPECT_TRUE(ui.IsDialogOnStack(onViewport)) << "an interface of no viewport is left alone";
    {
        // The inner scope makes the interface current just for this step. The tear-down expects
        // none to be current.
        gcUICurrentScope current(&ui);
        all->flags = gcDoUIShowDialog::kHideAll | gcDoUIShowDialog::kCurrentInterface;
        EXPECT_EQ(all->Evaluate(), 1.0f);
        EXPECT_FALSE(ui.IsDialogOnStack(onViewport));
    }
    gcDoUIShowDialog* fade = Add(gcDoUIShowDialog::kShow | gcDoUIShowDialog::kFullScreen, onScreen);
    // The fade kind needs an object in the statement's fade handle. While that is empty the show
    // gives 0.0 and the dialog joins no interface.
    fade->transitionKind = gcDoUIShowDialog::kFadeTransition;
    EXPECT_EQ(fade->Evaluate(), 0.0f);
    EXPECT_EQ(onScreen->ui, nullptr);
    // The other dialog serves only as an object with a handle. The dialog shown next stays open
    // and is hidden by the fixture's tear-down.
    fade->fade = onViewport->GetHandle();
    EXPECT_EQ(fade->Evaluate(), 1.0f);
    EXPECT_TRUE(FullScreenUI().IsDialogOnStack(onScreen));
}

}  // namespace
