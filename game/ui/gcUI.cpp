/*
 * Keeps the stack of open dialogs of each interface and drives their showing, input focus,
 * closing, drawing and saved state. ShowDialog picks or creates an instance and opens it,
 * PushDialog finds its place on the stack, and CloseDialog takes it off and passes the focus on.
 * Removed instances wait in a closing list until no update pass can still name them, and
 * DeleteClosedDialogs then frees them. Live interfaces are linked in one global list, so that a
 * dialog or template can be cleared from all of them. Current interface and dialog, and the script
 * enable count, are globals that scope objects change and restore.
 */
#include "game/ui/gcUI.h"

#include "cCore/cBitStream.h"
#include "cCore/cLogChannel.h"
#include "cCore/cObject.h"
#include "cCore/cTypeTable.h"
#include "cCore/cPlane.h"
#include "cCore/cRay.h"
#include "cCore/cTransform.h"
#include "engine/audio_input/eInput.h"
#include "engine/audio_input/eInputState.h"
#include "engine/geometry/eSprite.h"
#include "engine/video/eCamera.h"
#include "game/flow/gcPlayer.h"
#include "game/flow/gcServices.h"
#include "game/flow/gcSyncContext.h"
#include "game/script/gcScriptFrame.h"
#include "game/script/gcScriptGlobals.h"
#include "game/script/gcStatementList.h"
#include "game/ui/gcUIDialog.h"

#include <algorithm>
#include <cmath>

BRZ_IMPLEMENT_CLASS(gcUI, cBase, TypeId::gcUI);

// Null outside interface operations; the look-ups at the end then give the dialog back unchanged
// and count no instances.
gcUI* CurrentUI = nullptr;
gcUIDialog* CurrentDialog = nullptr;

namespace {

// Head of the doubly linked list of interfaces, newest first. Copies are linked as well, so walks
// that follow stack entries must check ownsInstances.
gcUI* firstLive = nullptr;

}  // namespace

// ---- Scopes and lists ----

gcUICurrentScope::gcUICurrentScope(gcUI* ui, gcUIDialog* dialog) : previousUI(CurrentUI), previousDialog(CurrentDialog) {
    CurrentUI = ui;
    CurrentDialog = dialog;
}

// Leaves CurrentDialog as it is, so a handler that shows or hides through an interface still
// counts as running in its own dialog.
gcUICurrentScope::gcUICurrentScope(gcUI* ui) : previousUI(CurrentUI), previousDialog(CurrentDialog) {
    CurrentUI = ui;
}

// Restores both values whichever constructor ran, so scopes must end in the reverse order of their
// start.
gcUICurrentScope::~gcUICurrentScope() {
    CurrentUI = previousUI;
    CurrentDialog = previousDialog;
}

// A count and not a switch, so holds can nest: two of them take 1 to -1, and scripts run again
// after both have ended.
gcUIScriptsHeld::gcUIScriptsHeld() {
    --ScriptEnableCount;
}

gcUIScriptsHeld::~gcUIScriptsHeld() {
    ++ScriptEnableCount;
}

bool ScriptsRun() {
    return ScriptEnableCount == 1;
}

// Gives 0 for a null or empty list and while scripts are held. The frame lives on this function's
// stack and must be popped before returning.
float RunUIList(const gcStatementList* list, gcEventContext& context, float p1, float p2, float p3, float p4) {
    if (list == nullptr || list->IsEmpty() || !ScriptsRun()) return 0.0f;
    gcEventParams params(p1, p2, p3, p4);
    gcScriptFrame frame;
    gcScriptFrame::Push(frame, &context, &params, nullptr);
    const float result = list->Execute();
    gcScriptFrame::Pop(frame);
    return result;
}

// ---- Fades ----

void gcUIFade::Reset() {
    *this = gcUIFade{};
}

// Sets neither level nor hold, pause, texture or completion, which the caller prepares.
void gcUIFade::Start(bool rise, int32_t ticks) {
    active = 1;
    rising = rise ? 1 : 0;
    remaining = ticks;
    const int32_t frames = 2 * gcUI::kFrameTicks;
    // The level is done two frames before the fade ends. If a frame were 10 ticks, a fade of 100
    // would get length 80 and stand at its end value for the last 20. Shorter fades get 0 and jump
    // at the end.
    length = ticks > frames ? ticks - frames : 0;
}

// True while the fade is still running. A rising fade stays active after its end, so it is still
// drawn, but reports false from then on.
bool gcUIFade::Update(int32_t ticks) {
    if (active == 0) return false;
    if (hold != 0) {
        // Uses up one whole update without counting its ticks, so the picture stays covered for
        // one more frame.
        hold = 0;
        return true;
    }
    remaining -= ticks;
    // Length 0 gives no step and avoids dividing by zero; the end below then sets the final level.
    const float step = length < 1 ? 0.0f : static_cast<float>(ticks) / static_cast<float>(length);
    const bool ends = remaining < 1;
    if (rising != 0) {
        level = level + step < 1.0f ? level + step : 1.0f;
        if (ends) level = 1.0f;  // a rising fade keeps covering
    } else {
        level = level - step > 0.0f ? level - step : 0.0f;
        if (ends) {
            level = 0.0f;
            active = 0;
        }
    }
    if (!ends) return true;
    pause = 0;
    if (gcStatementList* list = completion) {
        // Cleared before the list runs, so that it runs once and a list that sets a new completion
        // on this fade does not lose it.
        completion = nullptr;
        gcEventContext context;
        context.initiator = completionInitiator.Get();
        static_cast<void>(RunUIList(list, context, completionArgument, 0.0f, 0.0f, 0.0f));
    }
    return false;
}

// ---- The interface ----

gcUI::gcUI(cBase* owner, uint32_t flags) : cBase(owner), flags(flags) {
    // Linked in at the head; the destructor undoes this.
    nextLive = firstLive;
    if (firstLive != nullptr) firstLive->previousLive = this;
    firstLive = this;
}

gcUI::~gcUI() {
    // A copy shares its dialogs with its source and must not close or delete them.
    if (ownsInstances) {
        gcUIScriptsHeld held;
        // From the top down, because removing an entry moves the ones above it and leaves lower
        // indices valid. With scripts held each dialog closes here, without a transition.
        for (int32_t i = topIndex; i >= 0; --i) {
            gcUIDialog* dialog = dialogStack[i];
            if (dialog != nullptr && dialog->ui == this) CloseAtOnce(dialog);
        }
        // DeleteClosedDialogs returns early inside a pass, which would leave the instances
        // undeleted.
        updateDepth = 0;
        DeleteClosedDialogs();
    }
    if (previousLive != nullptr) previousLive->nextLive = nextLive;
    if (nextLive != nullptr) nextLive->previousLive = previousLive;
    if (firstLive == this) firstLive = nextLive;
}

// Copies the dialog pointers, not the dialogs. The links of the live list stay this object's own,
// since taking over the source's would break the list.
void gcUI::CopyFrom(const cBase* other) {
    const gcUI* from = Cast(other);
    if (from == nullptr || from == this) return;
    scriptFade = from->scriptFade;
    transitionFade = from->transitionFade;
    flags = from->flags;
    for (int32_t i = 0; i < kStackSize; ++i) {
        dialogStack[i] = from->dialogStack[i];
        closingList[i] = from->closingList[i];
    }
    topIndex = from->topIndex;
    modalCount = from->modalCount;
    closingCount = from->closingCount;
    for (int32_t i = 0; i < kCursorCount; ++i) {
        cursorPositions[i][0] = from->cursorPositions[i][0];
        cursorPositions[i][1] = from->cursorPositions[i][1];
    }
    // From here on the source alone is responsible for the shared dialogs.
    ownsInstances = false;
}

bool gcUI::IsDialogOnStack(const gcUIDialog* dialog) const {
    if (dialog == nullptr) return false;
    for (int32_t i = 0; i <= topIndex && i < kStackSize; ++i) {
        if (dialogStack[i] == dialog) return true;
    }
    return false;
}

// The topmost dialog that takes input, which need not be the top of the stack: dialogs that take
// none are passed over.
gcUIDialog* gcUI::GetTopInputDialog() const {
    for (int32_t i = topIndex < kStackSize ? topIndex : kStackSize - 1; i >= 0; --i) {
        gcUIDialog* dialog = dialogStack[i];
        if (dialog != nullptr && dialog->TakesInput()) return dialog;
    }
    return nullptr;
}

bool gcUI::IsBusy() const {
    return modalCount > 0 || scriptFade.pause != 0 || transitionFade.pause != 0;
}

void gcUI::ResetFades() {
    scriptFade.Reset();
    transitionFade.Reset();
}

// ---- Stack primitives ----

void gcUI::AppendClosing(gcUIDialog* dialog) {
    dialog->runtimeFlags |= gcUIDialog::kClosing;
    if (closingCount < kStackSize) {
        closingList[closingCount++] = dialog;
        return;
    }
    // Inside an update pass an older entry may still be named by the pass's copy of the stack, so
    // the list grows instead of deleting one.
    if (updateDepth > 0) {
        const int32_t count = closingOverflow.GetCount();
        if (closingOverflow.Resize(count + 1, nullptr)) {
            closingOverflow[count] = dialog;
            return;
        }
    }
    // A full list outside a pass: its oldest entry goes now.
    gcUIDialog* oldest = closingList[0];
    for (int32_t i = 1; i < kStackSize; ++i) closingList[i - 1] = closingList[i];
    closingList[kStackSize - 1] = dialog;
    // Deleted last, when the list no longer names it.
    DeleteInReleaseScope(oldest);
}

// Closes the gap by moving the entries above down: removing index 1 from A, B, C, D leaves A, C,
// D. An instance goes to the closing list, so a caller that puts it back must take it off that
// list again.
void gcUI::RemoveDialogAt(int32_t index) {
    if (index < 0 || index > topIndex || index >= kStackSize) return;
    gcUIDialog* removed = dialogStack[index];
    int32_t i = index;
    for (; i + 1 < kStackSize && dialogStack[i + 1] != nullptr; ++i) dialogStack[i] = dialogStack[i + 1];
    dialogStack[i] = nullptr;
    dialogStack[topIndex] = nullptr;
    --topIndex;
    // The flag keeps a dialog from entering the closing list twice, which would delete it twice.
    if (removed != nullptr && removed->IsInstance() && (removed->runtimeFlags & gcUIDialog::kClosing) == 0) {
        AppendClosing(removed);
    }
}

void gcUI::RemoveFromClosingList(gcUIDialog* dialog) {
    for (int32_t i = 0; i < closingCount; ++i) {
        if (closingList[i] != dialog) continue;
        // The last entry fills the gap, so the order is not kept. Callers that remove while
        // walking must go from the end, where the entry moved in has already been looked at.
        closingList[i] = closingList[closingCount - 1];
        closingList[--closingCount] = nullptr;
        dialog->runtimeFlags &= ~gcUIDialog::kClosing;
        return;
    }
    for (int32_t i = 0, n = closingOverflow.GetCount(); i < n; ++i) {
        if (closingOverflow[i] != dialog) continue;
        closingOverflow[i] = closingOverflow[n - 1];
        static_cast<void>(closingOverflow.Resize(n - 1, nullptr));
        dialog->runtimeFlags &= ~gcUIDialog::kClosing;
        return;
    }
}

void gcUI::DeleteClosedDialogs() {
    if (updateDepth > 0) return;
    // The counts are read again each turn, so instances that a deletion adds to the lists go too.
    // Each entry is taken off its list before it is deleted.
    while (closingCount > 0 || closingOverflow.GetCount() > 0) {
        gcUIDialog* dialog = nullptr;
        if (closingCount > 0) {
            dialog = closingList[--closingCount];
            closingList[closingCount] = nullptr;
        } else {
            const int32_t n = closingOverflow.GetCount();
            dialog = closingOverflow[n - 1];
            static_cast<void>(closingOverflow.Resize(n - 1, nullptr));
        }
        DeleteInReleaseScope(dialog);
    }
}

// Searches every interface that owns its dialogs, open ones first: closing moves an instance to
// the closing list, where the loops further down find and delete it.
void gcUI::DeleteInstancesOf(const gcUIDialog* source) {
    for (gcUI* ui = firstLive; ui != nullptr; ui = ui->nextLive) {
        // A copy's entries may name dialogs its source has deleted: only owners are searched.
        if (!ui->ownsInstances) continue;
        for (int32_t i = ui->topIndex; i >= 0; --i) {
            gcUIDialog* dialog = ui->dialogStack[i];
            if (dialog != nullptr && dialog->GetSource() == source) {
                // Held so that closing runs none of the dialog's handlers.
                gcUIScriptsHeld held;
                static_cast<void>(ui->CloseDialog(dialog));
            }
        }
        // Inside an update pass the closed instances wait for the pass's end,
        // since its copy of the stack may still name them.
        if (ui->updateDepth > 0) continue;
        for (int32_t i = ui->closingCount - 1; i >= 0; --i) {
            gcUIDialog* dialog = ui->closingList[i];
            if (dialog->GetSource() != source) continue;
            ui->RemoveFromClosingList(dialog);
            DeleteInReleaseScope(dialog);
        }
        for (int32_t i = ui->closingOverflow.GetCount() - 1; i >= 0; --i) {
            gcUIDialog* dialog = ui->closingOverflow[i];
            if (dialog->GetSource() != source) continue;
            ui->RemoveFromClosingList(dialog);
            DeleteInReleaseScope(dialog);
        }
    }
}

// ---- Showing and closing ----

bool gcUI::CountsAsModal(const gcUIDialog* dialog) {
    // The flag alone is not enough: a single-player modal dialog counts only without a network and
    // with fewer than two assigned controllers.
    if ((dialog->flags & gcUIDialog::kModal) == 0) return false;
    if ((dialog->flags & gcUIDialog::kSinglePlayerModal) == 0) return true;
    return !Call(FlowServices().network.hasNetwork, false) && CountAssignedControllers() < 2;
}

void gcUI::RenewInput() const {
    if ((flags & kWorldSpace) == 0) eInput::Update(0, false, false);
}

// Returns the dialog that was opened, or null for a null dialog, a full stack or a template that
// yields no instance. The caller's CurrentDialog stays set, which FindOpenDialog prefers.
gcUIDialog* gcUI::ShowDialog(gcUIDialog* dialog, gcDoUIShowDialog* statement, cObjectHandle first,
                             cObjectHandle second, const float values[3]) {
    gcUICurrentScope current(this);
    if (dialog == nullptr || topIndex >= kStackSize - 1) return nullptr;
    if (dialog->IsTemplate()) {
        // With a limit of 2, the first two calls make instances and the third reuses an open one.
        // Instances are counted on this interface alone, so the limit holds for each interface
        // separately.
        if (CountDialogInstances(dialog) != dialog->maxInstances) {
            dialog = gcUIDialog::CreateInstance(dialog, nullptr);
        } else {
            dialog = FindOpenDialog(dialog);
        }
        // FindOpenDialog gives the template back when it finds no instance, and a template itself
        // is not opened.
        if (dialog == nullptr || dialog->IsTemplate()) return nullptr;
    }
    // A dialog belongs to one interface at a time, so it leaves the other one first, without its
    // scripts.
    if (dialog->ui != nullptr && dialog->ui != this) {
        gcUIScriptsHeld held;
        dialog->ui->HideDialog(dialog, nullptr, nullptr);
    }
    if ((dialog->runtimeFlags & gcUIDialog::kClosing) != 0) {
        // An entry left behind would have the reopened dialog deleted while it is on the stack. It
        // may wait on another interface's list, so all are asked.
        for (gcUI* ui = firstLive; ui != nullptr; ui = ui->nextLive) ui->RemoveFromClosingList(dialog);
    }
    // Set before Open, so that the dialog already knows its interface while it opens.
    dialog->ui = this;
    dialog->Open(statement, first, second, values);
    return dialog;
}

// True when the dialog was newly added. One already on the stack is moved to the top instead and
// gives false, without being counted as modal again; false also stands for a full stack.
bool gcUI::PushDialog(gcUIDialog* dialog) {
    const bool input = dialog->TakesInput();
    gcUIDialog* previousTop = GetTopInputDialog();
    if (IsDialogOnStack(dialog)) {
        if (previousTop == dialog) return false;
        for (int32_t i = 0; i <= topIndex; ++i) {
            if (dialogStack[i] == dialog) {
                RemoveDialogAt(i);
                break;
            }
        }
        if (input && previousTop != nullptr) static_cast<void>(previousTop->SetInputFocus(false));
        dialogStack[++topIndex] = dialog;
        if (input) static_cast<void>(dialog->SetInputFocus(true));
        // RemoveDialogAt above has put an instance on the closing list, though it is open again.
        if ((dialog->runtimeFlags & gcUIDialog::kClosing) != 0) RemoveFromClosingList(dialog);
        return false;
    }
    if (topIndex >= kStackSize - 1) return false;
    ++topIndex;
    if (CountsAsModal(dialog)) {
        ++modalCount;
        // Remembers that this push was counted, because the conditions in CountsAsModal may have
        // changed by the time the dialog closes.
        dialog->runtimeFlags |= gcUIDialog::kCounted;
    }
    int32_t slot = topIndex;
    if (topIndex == 0) {
        slot = 0;
    } else if (!input) {
        // Dialogs without input go to the bottom, beneath the ones in use.
        slot = 0;
    } else if ((dialog->flags & gcUIDialog::kStaysOnTop) == 0) {
        slot = 0;
        // Goes just above the highest dialog that does not stay on top, or to the bottom if all
        // do. With A, B, S on the stack and S staying on top, a new C gets slot 2, which gives A,
        // B, C, S.
        for (int32_t i = topIndex - 1; i >= 0; --i) {
            if ((dialogStack[i]->flags & gcUIDialog::kStaysOnTop) == 0) {
                slot = i + 1;
                break;
            }
        }
    }
    for (int32_t i = topIndex; i > slot; --i) dialogStack[i] = dialogStack[i - 1];
    dialogStack[slot] = dialog;
    if (previousTop != nullptr && input) static_cast<void>(previousTop->SetInputFocus(false));
    if ((dialog->flags & gcUIDialog::kModal) != 0) RenewInput();
    return true;
}

// False when the dialog is not on the stack. The order matters: the entry is removed first, then
// the hidden handlers run, and the focus moves last.
bool gcUI::CloseDialog(gcUIDialog* dialog) {
    if (topIndex < 0 || dialog == nullptr) return false;
    const gcUIDialog* oldTop = GetTopInputDialog();
    bool removed = false;
    bool wasTop = false;
    for (int32_t i = topIndex; i >= 0; --i) {
        if (dialogStack[i] != dialog) continue;
        wasTop = oldTop == dialog;
        RemoveDialogAt(i);
        removed = true;
        if (ScriptsRun() && (dialog->flags & gcUIDialog::kModal) != 0) RenewInput();
        break;
    }
    // Noted before the handlers run and compared afterwards, so that a dialog they opened or
    // closed does not lead to focusing the wrong one.
    gcUIDialog* newTop = GetTopInputDialog();
    if (!removed) return false;
    if (ScriptsRun()) {
        dialog->OnShownOrHidden(false);
    } else {
        // With scripts held the pending statements and lists are dropped, so they cannot run at
        // some later showing.
        dialog->showStatement = dialog->hideStatement = nullptr;
        dialog->shownList = dialog->hiddenList = dialog->hideStatementList = nullptr;
    }
    // A handler may have shown the dialog again, in which case it keeps its interface.
    if (!IsDialogOnStack(dialog)) dialog->ui = nullptr;
    // Only a push that counted is taken back, and never below 0.
    if ((dialog->runtimeFlags & gcUIDialog::kCounted) != 0) {
        dialog->runtimeFlags &= ~gcUIDialog::kCounted;
        if (modalCount > 0) --modalCount;
    }
    if (ScriptsRun() && wasTop && newTop != nullptr && GetTopInputDialog() == newTop) {
        static_cast<void>(newTop->SetInputFocus(true));
    }
    return true;
}

// A template stands for its open instance. Without one, FindOpenDialog returns the template and
// nothing happens.
void gcUI::HideDialog(gcUIDialog* dialog, gcDoUIShowDialog* statement, const float* value) {
    gcUICurrentScope current(this);
    if (dialog != nullptr && dialog->IsTemplate()) dialog = FindOpenDialog(dialog);
    if (dialog != nullptr && !dialog->IsTemplate()) dialog->Hide(statement, value);
}

// Works on the dialog's own interface, which need not be this one. At once holds while scripts are
// held: otherwise a closing transition may start, and the dialog stays on the stack with kHiding
// set until that is done.
void gcUI::CloseAtOnce(gcUIDialog* dialog) {
    if (dialog->ui == nullptr || !dialog->ui->IsDialogOnStack(dialog)) return;
    dialog->hideStatement = nullptr;
    dialog->runtimeFlags |= gcUIDialog::kHiding;
    if (!ScriptsRun() || !dialog->StartTransition(1, false)) {
        static_cast<void>(dialog->ui->CloseDialog(dialog));
        dialog->runtimeFlags &= ~gcUIDialog::kHiding;
    }
}

void gcUI::HideAllDialogs() {
    gcUIScriptsHeld held;
    // Each pass works on a copy, since closing shifts the stack. Dialogs still there afterwards
    // get another pass, up to the limit, so the loop ends in any case.
    for (int32_t pass = 0; pass < kHidePasses && topIndex >= 0; ++pass) {
        gcUIDialog* copy[kStackSize] = {};
        const int32_t count = topIndex + 1;
        for (int32_t i = 0; i < count; ++i) copy[i] = dialogStack[i];
        for (int32_t i = 0; i < count; ++i) {
            if (copy[i] != nullptr) CloseAtOnce(copy[i]);
        }
    }
}

void gcUI::ClearReferences(cMemPool* pool, uint32_t mask) {
    gcUIScriptsHeld held;
    for (gcUIFade* fade : {&scriptFade, &transitionFade}) {
        if (fade->completion != nullptr && IsReferenceReleased(fade->completion->owner, pool, mask)) {
            fade->completion = nullptr;
        }
    }
    gcUIDialog* noted[kStackSize] = {};
    int32_t count = 0;
    for (int32_t i = 0; i <= topIndex && i < kStackSize; ++i) {
        gcUIDialog* dialog = dialogStack[i];
        if (dialog == nullptr) continue;
        gcUIDialog* source = dialog->GetSource();
        // An instance goes when either it or its template is being released, because it depends on
        // both.
        if (IsReferenceReleased(dialog, pool, mask) || (source != nullptr && IsReferenceReleased(source, pool, mask))) {
            noted[count++] = dialog;
        } else {
            dialog->ClearReferences(pool, mask);
        }
    }
    gcUICurrentScope current(this);
    // Closed after the walk, because closing shifts the stack under it. The scope above lets
    // FindOpenDialog search this interface.
    for (int32_t i = 0; i < count; ++i) {
        gcUIDialog* dialog = noted[i]->IsTemplate() ? FindOpenDialog(noted[i]) : noted[i];
        if (dialog != nullptr) CloseAtOnce(dialog);
    }
    DeleteClosedDialogs();
}

// ---- Per frame ----

bool gcUI::Update(int32_t ticks) {
    gcUICurrentScope current(this);
    static_cast<void>(scriptFade.Update(ticks));
    const bool covering = transitionFade.Update(ticks);
    if (scriptFade.pause == 0 && transitionFade.pause == 0) {
        // The pointer counts as active with a mouse or any gamepad's virtual cursor; drawing reads
        // the flag to decide whether to refresh the cursor positions.
        bool pointer = GetInputRecords().mouse.present != 0;
        for (int32_t slot = 0; slot < kGamepadCount; ++slot) pointer = pointer || IsVirtualCursorActive(slot);
        flags = pointer ? flags | kPointerActive : flags & ~kPointerActive;
        gcUIDialog* copy[kStackSize] = {};
        const int32_t count = topIndex + 1;
        for (int32_t i = 0; i < count; ++i) copy[i] = dialogStack[i];
        // While this is above 0, closed instances are kept, because the copy may still name them.
        // Being a counter, it lets a nested pass leave the deletion to the outermost one.
        ++updateDepth;
        for (int32_t i = 0; i < count; ++i) {
            if (copy[i] != nullptr) copy[i]->Update(ticks);
        }
        --updateDepth;
        DeleteClosedDialogs();
    }
    return covering;
}

// Covers the whole area, or with letterbox draws a bar at the top and one at the bottom. Nothing
// is drawn without a sprite, though the fade itself goes on.
void gcUIFade::Draw(eCamera* camera, const cTransform& transform, const float area[4], bool letterbox,
                    float opacity) const {
    if (active == 0) return;
    const eSprite* sprite = eSprite::Cast(texture.Get());
    if (sprite == nullptr) return;
    if (!letterbox) {
        const cVector2 size{area[2], area[3]};
        sprite->Draw(camera, transform, &size, nullptr, level * opacity);
        return;
    }
    // A tenth of the area's height unless a bar height is set, and no more than the whole height.
    const float bar = barHeight > 0.0f ? std::min(barHeight, area[3]) : 0.1f * area[3];
    const cVector2 size{area[2], bar};
    for (const float sign : {-1.0f, 1.0f}) {
        cTransform placement = transform;
        // Places each bar flush with its edge: for height 100 and bar 10 the centres lie at -45
        // and 45.
        const cVector3 shift{0.0f, 0.0f, sign * (area[3] - bar) / 2.0f, 1.0f};  // interface y is z
        placement.translation.SetTransformed(shift, transform);
        sprite->Draw(camera, placement, &size, nullptr, level * opacity);
    }
}

// Sorts the dialogs into four layers and draws them in order, keeping stack order within a layer.
// Layers 0 and 1 lie under the transition fade, 2 and 3 above it, and the odd ones hold the
// top-layer dialogs. The script fade's bars come first, beneath everything.
void gcUI::Draw(eCamera* camera, const cTransform& transform, const float area[4], float opacity) {
    gcUIDialog* layers[4][kStackSize] = {};
    int32_t counts[4] = {};
    const bool fading = transitionFade.active != 0;
    for (int32_t i = 0; i <= topIndex && i < kStackSize; ++i) {
        gcUIDialog* dialog = dialogStack[i];
        if (dialog == nullptr || !dialog->IsDrawable()) continue;
        // Without a transition fade running, the above-fade flag has no effect and such dialogs
        // sort with the others.
        const int32_t layer = (fading && (dialog->flags & gcUIDialog::kAboveFade) != 0 ? 2 : 0) +
                              ((dialog->flags & gcUIDialog::kTopLayer) != 0 ? 1 : 0);
        layers[layer][counts[layer]++] = dialog;
    }
    if (counts[0] + counts[1] + counts[2] + counts[3] == 0 && scriptFade.active == 0 && !fading) return;
    scriptFade.Draw(camera, transform, area, true, opacity);
    UpdateCursorPositions(camera, transform);
    for (int32_t layer = 0; layer < 4; ++layer) {
        for (int32_t i = 0; i < counts[layer]; ++i) {
            gcUIDialog* dialog = layers[layer][i];
            // A dialog directly beneath an opaque one is skipped. Only the next stack entry is
            // looked at, and top-layer dialogs are not tested.
            if ((dialog->flags & gcUIDialog::kTopLayer) == 0 && dialog != dialogStack[topIndex]) {
                int32_t at = 0;
                while (at < topIndex && dialogStack[at] != dialog) ++at;
                const gcUIDialog* above = at + 1 <= topIndex ? dialogStack[at + 1] : nullptr;
                if (above != nullptr && (above->flags & gcUIDialog::kOpaque) != 0) continue;
            }
            dialog->Draw(camera, transform, area, 0, opacity);
        }
        if (layer == 1) transitionFade.Draw(camera, transform, area, false, opacity);
    }
}

void gcUI::Draw(eCamera* camera) {
    float width = 0.0f, height = 0.0f;
    if (camera != nullptr) camera->localFrustum.GetOrthographicSize(width, height);
    // Centred on the origin: 640 by 480 gives -320, -240, 640, 480. Without a camera the area is
    // empty.
    const float area[4] = {-width / 2.0f, -height / 2.0f, width, height};
    cTransform identity;
    identity.SetIdentity();
    Draw(camera, identity, area);
}

// Index 0 is the mouse and index n is gamepad n - 1; a cursor that is not available reads 0, 0.
// Screen interfaces keep screen positions, while world-space ones have them projected onto their
// plane.
void gcUI::UpdateCursorPositions(const eCamera* camera, const cTransform& transform) {
    if ((flags & kPointerActive) == 0) return;
    const eMouseState& mouse = GetInputRecords().mouse;
    bool available[kCursorCount] = {mouse.present != 0};
    cursorPositions[0][0] = available[0] ? static_cast<float>(mouse.cursorX) : 0.0f;
    cursorPositions[0][1] = available[0] ? static_cast<float>(mouse.cursorY) : 0.0f;
    for (int32_t slot = 0; slot < kGamepadCount; ++slot) {
        float* position = cursorPositions[slot + 1];
        position[0] = position[1] = 0.0f;
        available[slot + 1] = IsVirtualCursorActive(slot);
        if (available[slot + 1]) eInput::GetPadCursorPosition(slot, &position[0], &position[1]);
    }
    if ((flags & kWorldSpace) == 0 || camera == nullptr) return;
    for (int32_t i = 0; i < kCursorCount; ++i) {
        if (!available[i]) continue;
        const float screen[2] = {cursorPositions[i][0], cursorPositions[i][1]};
        ProjectScreenPointToUIPlane(screen, *camera, transform, cursorPositions[i]);
    }
}

bool IsVirtualCursorActive(int32_t slot) {
    if (slot < 0 || slot >= kGamepadCount) return false;
    const eGamepadState& pad = GetInputRecords().gamepads[slot];
    return pad.present != 0 && pad.cursorShown != 0;
}

// Turns a screen point into interface coordinates by intersecting its view ray with the
// interface's plane. out is left untouched when the ray misses.
void ProjectScreenPointToUIPlane(const float point[2], const eCamera& camera, const cTransform& transform,
                                 float out[2]) {
    cVector3 near;
    camera.ScreenToWorld(point[0], point[1], &near);
    cVector3 to = near;
    if (camera.IsOrthographic()) {
        // An orthographic camera's rays are parallel, so the ray runs from the point along the
        // view direction; a perspective one starts at the camera's position.
        to.AddScaled(camera.view.rotation.row1, 1.0f);
    } else {
        near = camera.view.translation;
    }
    cRay world;
    world.SetFromPoints(near, to);
    world.length = 1e6f;
    // A transform that scales needs the general inverse.
    bool scaled = false;
    for (const cVector3* row : {&transform.rotation.row0, &transform.rotation.row1, &transform.rotation.row2}) {
        // Rows of squared length 1 mean no scale. A uniform scale of 2 gives 4, far outside the
        // tolerance.
        const float squared = row->x * row->x + row->y * row->y + row->z * row->z;
        scaled = scaled || std::fabs(squared - 1.0f) > 1e-5f;
    }
    cTransform inverse;
    if (scaled) {
        inverse.SetInverse(transform);
    } else {
        TransformSetRigidInverse(inverse, transform);
    }
    cRay local;
    local.origin.SetTransformed(world.origin, inverse);
    // Both ends of the ray are transformed and the ray is rebuilt from them, so its direction and
    // length are right under scaling too.
    cVector3 end = world.origin;
    end.AddScaled(world.direction, world.length);
    cVector3 localEnd;
    localEnd.SetTransformed(end, inverse);
    local.SetFromPoints(local.origin, localEnd);
    // The interface lies in its local plane y = 0, so the hit's x and z are the interface's x and
    // y.
    const cPlane plane{0.0f, 1.0f, 0.0f, 0.0f};
    cRayHit hit{};
    if (!local.IntersectPlane(plane, hit, false, false)) return;
    out[0] = hit.point.x;
    out[1] = hit.point.z;
}

// ---- Saved and network state ----

void gcUI::SaveState(gcSyncContext& context) {
    // Writes each instance's template and id, each after a 1 bit, and closes with a 0 bit. Reading
    // creates the instances but does not put them on the stack; ReadStateBits does that for the
    // dialogs it finds in its stream.
    if (context.IsWriting()) {
        if (context.writer == nullptr) return;
        for (int32_t i = 0; i < kStackSize; ++i) {
            const gcUIDialog* dialog = dialogStack[i];
            if (dialog == nullptr || !dialog->IsInstance() || (dialog->flags & gcUIDialog::kAwaitsCover) != 0) continue;
            context.writer->WriteBit(true);
            cObjectHandle::FromObject(dialog->GetSource()).WriteBits(*context.writer);
            // The id is folded into 32 bits. Reading builds an id of this value and 0, which folds
            // to the same number: 0x12 and 0x05 give 0x17, and 0x17 with 0 gives 0x17 again.
            WriteCompactUInt32(*context.writer, dialog->id.word0 ^ dialog->id.word1);
        }
        context.writer->WriteBit(false);
        return;
    }
    if (!context.IsReading() || context.reader == nullptr) return;
    gcUIScriptsHeld held;
    HideAllDialogs();
    // The old instances go before new ones are made, so that their ids do not count as taken in
    // the look-up below.
    DeleteClosedDialogs();
    uint8_t more = 0;
    int32_t made = 0;
    while (context.reader->ReadBit(&more) && more != 0) {
        cObjectHandle source;
        uint32_t netId = 0;
        if (!source.ReadBits(*context.reader) || !ReadCompactUInt32(*context.reader, &netId)) return;
        gcUIDialog* dialog = gcUIDialog::Cast(source.Get());
        // Only templates make instances, at most a stack's worth.
        if (dialog == nullptr || !dialog->IsTemplate() || made >= kStackSize) continue;
        // The id is already in use, so no second object is made. The entry's fields have been read
        // by now, so skipping it keeps the stream in step.
        if (FindObjectByNetId(netId) != nullptr) continue;
        const cGUID id{netId, 0};
        if (gcUIDialog::CreateInstance(dialog, &id) != nullptr) ++made;
    }
}

// From the bottom of the stack up, which is the order in which ReadStateBits puts the dialogs back
// on.
void gcUI::WriteStateBits(cBitStream& stream) const {
    for (int32_t i = 0; i < kStackSize; ++i) {
        const gcUIDialog* dialog = dialogStack[i];
        if (dialog == nullptr || (dialog->flags & gcUIDialog::kAwaitsCover) != 0) continue;
        stream.WriteBit(true);
        dialog->GetHandle().WriteBits(stream);
        dialog->WriteStateBits(stream);
    }
    stream.WriteBit(false);
}

bool gcUI::ReadStateBits(cBitStream& stream) {
    gcUIScriptsHeld held;
    uint8_t more = 0;
    while (stream.ReadBit(&more) && more != 0) {
        cObjectHandle reference;
        if (!reference.ReadBits(stream)) return false;
        gcUIDialog* dialog = gcUIDialog::Cast(reference.Get());
        // A dialog that does not resolve, is already open here or finds the stack full is not
        // taken.
        const bool takes = dialog != nullptr && !IsDialogOnStack(dialog) && topIndex < kStackSize - 1;
        if (!takes) {
            // Its state bits are read and dropped, so the fields after it stay in step.
            gcUIDialog scratch;
            if (!scratch.ReadStateBits(stream)) return false;
            continue;
        }
        if (gcUI* other = dialog->ui; other != nullptr && other != this) static_cast<void>(other->CloseDialog(dialog));
        // Open here now: not waiting for deletion anywhere.
        if ((dialog->runtimeFlags & gcUIDialog::kClosing) != 0) {
            for (gcUI* ui = firstLive; ui != nullptr; ui = ui->nextLive) ui->RemoveFromClosingList(dialog);
        }
        // Placed directly on top and not through PushDialog, because the stream already holds the
        // dialogs in their stack order.
        dialogStack[++topIndex] = dialog;
        dialog->ui = this;
        if (!dialog->ReadStateBits(stream)) return false;
    }
    // The loop also ends when no bit can be read, so the overflow flag tells a finished list from
    // a stream that ran out.
    return stream.overflow == 0;
}

// Never destroyed: at exit the pools that hold its dialogs may already be gone.
gcUI& FullScreenUI() {
    // Made on first use, so callers always get an interface.
    static gcUI* ui = new gcUI();
    return *ui;
}

// ---- Look-ups in the current interface ----

gcUIDialog* FindOpenDialog(gcUIDialog* dialog) {
    // Looks for the running dialog first, then for the topmost instance. When nothing is found the
    // argument comes back, so callers that need an open instance must check IsTemplate on the
    // result.
    if (dialog == nullptr) return nullptr;
    if (CurrentUI == nullptr) return dialog;
    if (CurrentDialog != nullptr && CurrentDialog->GetSource() == dialog) return CurrentDialog;
    for (int32_t i = CurrentUI->topIndex; i >= 0; --i) {
        gcUIDialog* entry = CurrentUI->dialogStack[i];
        if (entry != nullptr && entry->GetSource() == dialog) return entry;
    }
    return dialog;
}

int32_t CountDialogInstances(const gcUIDialog* dialog) {
    // Counts on the current interface alone, so ShowDialog sets its scope before asking.
    if (CurrentUI == nullptr) return 0;
    int32_t count = 0;
    for (int32_t i = 0; i <= CurrentUI->topIndex; ++i) {
        const gcUIDialog* entry = CurrentUI->dialogStack[i];
        if (entry != nullptr && entry->GetSource() == dialog) ++count;
    }
    return count;
}
