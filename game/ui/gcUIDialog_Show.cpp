// Opening and closing a dialog: its show and hide transitions, the shown and
// hidden sequences, the per-frame update and the input step.
#include "cCore/cLogChannel.h"
#include "engine/audio_input/eInputState.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcPlayer.h"
#include "game/script/gcExpression.h"
#include "game/script/gcScriptFrame.h"
#include "game/script/gcStatementList.h"
#include "game/entity/gcEntity.h"
#include "game/ui/gcDoUIShowDialog.h"
#include "game/ui/gcUI.h"
#include "game/ui/gcUIDialog.h"
#include "game/ui/gcUIDialog_Local.h"
#include "game/ui/gcUIMessages.h"

#include <algorithm>
#include <cmath>

namespace {

// Controls 30 and 31 are also the two pointer buttons of a virtual cursor, so one press can both
// claim a widget and match the accept step. UpdateInput still accepts once, since both conditions
// lead to the same step.
constexpr int32_t kAcceptControl = 30;
constexpr int32_t kBackControl = 31;
// Keyboard controls of Escape, Return and keypad Enter.
constexpr int32_t kEscapeKey = 1;
constexpr int32_t kReturnKey = 61;
constexpr int32_t kKeypadEnterKey = 94;

// A nonzero result means the list has handled the event; OnShownOrHidden uses it to hold back the
// game's default event.
float RunDialogList(gcUIDialog& dialog, const gcStatementList* list) {
    gcUICurrentScope current(dialog.ui, &dialog);
    gcEventContext context;
    dialog.GetEventObjects(context);
    return RunUIList(list, context, 0.0f, 0.0f, 0.0f, 0.0f);
}


// The control was pressed on the controller, or on any of the four pads when it is negative.
bool ControlPressed(int32_t controller, int32_t control) {
    const eInputRecords& records = GetInputRecords();
    for (int32_t pad = 0; pad < 4; ++pad) {
        if (controller >= 0 && pad != controller) continue;
        const eGamepadState& state = records.gamepads[pad];
        if (state.present != 0 && state.controls[control].pressed != 0) return true;
    }
    return false;
}

// Repeats are left out on purpose of the test: a held Return or Escape gives one accept or back,
// not a stream of them.
bool KeyPressed(int32_t control) {
    return GetInputRecords().keyboard.controls[control].pressed != 0;
}

}  // namespace

// Kind 0 is no transition, kind 1 is the UI's full fade in two halves, and other kinds animate the
// dialog's progress between 0 and 1. The duration is in ticks.
struct gcUIDialog::Transition {
    uint32_t kind = 0;
    int32_t duration = 0;
    bool eased = false;
    cObjectHandle texture;
};

// The four settings come together from one source, either the statement or the dialog's defaults;
// they are not mixed. The statement is used when it carries kOwnTransition and the dialog does not
// ignore it.
gcUIDialog::Transition gcUIDialog::GetTransition(bool show) const {
    const gcDoUIShowDialog* statement = show ? showStatement : hideStatement;
    Transition transition;
    if ((flags & kIgnoresStatementTransition) == 0 && statement != nullptr &&
        (statement->flags & gcDoUIShowDialog::kOwnTransition) != 0) {
        transition.kind = statement->transitionKind;
        transition.duration = statement->GetTransitionTicks();
        transition.eased = (statement->flags & gcDoUIShowDialog::kEased) != 0;
        transition.texture = statement->fade;
    } else {
        transition.kind = defaultTransitionKind;
        transition.duration = TransitionTicks(EvaluateFloat(defaultTransitionTime));
        transition.eased = (flags & kEasedDefault) != 0;
        transition.texture = fadeTexture;
    }
    return transition;
}

void gcUIDialog::GetEventObjects(gcEventContext& context) {
    context.initiator = this;
    context.participant1 = participant1.Get();
    context.participant2 = participant2.Get();
}

float gcUIDialog::DispatchMessage(uint32_t message, gcEventContext& context, const gcEventParams& params,
                                  bool* handled) {
    gcUICurrentScope current(ui, this);
    return DispatchUIMessage(*activeHandlers, message, context, params, handled);
}

bool gcUIDialog::HasUsableHandler(uint32_t message) const {
    return HasUsableUIHandler(*activeHandlers, message);
}

// Stores the arguments, puts the dialog on the UI's stack, starts the show transition and runs the
// shown sequence. Opening a dialog that already has top input and is not hiding changes nothing
// but the arguments.
void gcUIDialog::Open(gcDoUIShowDialog* statement, cObjectHandle first, cObjectHandle second,
                      const float values[3]) {
    if (statement == nullptr || (statement->flags & gcDoUIShowDialog::kKeepArguments) == 0) {
        for (int32_t i = 0; i < 3; ++i) arguments[i] = values != nullptr ? values[i] : 0.0f;
        participant1 = first;
        participant2 = second;
    }
    if (ui != nullptr && ui->GetTopInputDialog() == this && !IsHiding()) return;
    // Opening a dialog that is on its way out cancels the hide.
    runtimeFlags &= ~kHiding;
    // Must be read before PushDialog, which changes the answer. It separates a fresh opening from
    // showing a dialog that is already stacked.
    const bool wasOnStack = ui != nullptr && ui->IsDialogOnStack(this);
    showStatement = statement;
    if (statement != nullptr) {
        // These pointers lead into the statement itself, so it has to stay alive until the lists
        // have run. An empty list leaves the earlier pointer in place.
        if (!statement->onShown.list.IsEmpty()) shownList = &statement->onShown.list;
        if (!statement->onHidden.list.IsEmpty()) hiddenList = &statement->onHidden.list;
        runtimeFlags = (statement->flags & gcDoUIShowDialog::kNoInput) != 0 ? runtimeFlags | kInputBlocked
                                                                            : runtimeFlags & ~kInputBlocked;
    } else {
        runtimeFlags &= ~kInputBlocked;
    }
    // A refused push is tolerated if the dialog is on the stack anyway.
    if (ui == nullptr || (!ui->PushDialog(this) && !ui->IsDialogOnStack(this))) return;
    // A dialog that was already stacked keeps its return value and variables when shown again.
    if (!wasOnStack) {
        returnValue = 0.0f;
        for (float& variable : variables) variable = 0.0f;
    }
    // If the dialog is hiding again after the push, stop before a show transition replaces the
    // hide.
    if (IsHiding()) return;
    if (!StartTransition(1, true)) flags &= ~kAwaitsCover;
    // The shown sequence runs as the transition starts, not when it ends; UpdateInput sends
    // kTransitionDone afterwards.
    if (!wasOnStack) OnShownOrHidden(true);
}

// Begins closing a stacked dialog; one that is not stacked is left alone. A null value keeps the
// return value set before.
void gcUIDialog::Hide(gcDoUIShowDialog* statement, const float* value) {
    if (ui == nullptr || !ui->IsDialogOnStack(this)) return;
    hideStatement = statement;
    if (value != nullptr) returnValue = *value;
    runtimeFlags |= kHiding;
    // Kept apart from hiddenList, which came from the show statement, so that both lists can run
    // when the dialog is hidden.
    if (statement != nullptr && !statement->onHidden.list.IsEmpty()) hideStatementList = &statement->onHidden.list;
    // With nothing to animate the dialog closes at once. Otherwise kHiding stays set until
    // FinishTransition closes it.
    if (!ScriptsRun() || !StartTransition(1, false)) {
        static_cast<void>(ui->CloseDialog(this));
        runtimeFlags &= ~kHiding;
    }
}

// Puts progress on its exact end value and, for a hide, takes the dialog off the stack. The result
// is handed back unchanged to become StartTransition's own.
bool gcUIDialog::FinishTransition(bool show, bool result) {
    progress = show ? 1.0f : 0.0f;
    if (show) {
        flags &= ~kAwaitsCover;
    } else {
        if (ui != nullptr) static_cast<void>(ui->CloseDialog(this));
        runtimeFlags &= ~kHiding;
    }
    return result;
}

// Enters one phase of a transition: 1 starts it, 2 follows when the first time runs out, 3 clears
// it. UpdateTransition advances the phase. A fade changes the dialog at phase 2, under the covered
// screen, and then uncovers it; other kinds end at phase 2. True means that a transition is still
// running.
bool gcUIDialog::StartTransition(int32_t mode, bool show) {
    const Transition transition = GetTransition(show);
    runtimeFlags = transition.eased ? runtimeFlags | kTransitionEased : runtimeFlags & ~kTransitionEased;
    if (mode == 3 || transition.kind == 0) {
        remaining = 0;
        transitionMode = 0;
        transitionKind = 0;
        progress = show ? 1.0f : 0.0f;
        return false;
    }
    transitionKind = static_cast<uint8_t>(transition.kind);
    // Phase 2 of a fade reuses the duration taken in phase 1, so both halves last equally long.
    if (mode == 1) duration = transition.duration;
    remaining = duration;
    transitionMode = static_cast<uint8_t>(mode);
    runtimeFlags = show ? runtimeFlags | kTransitionShows : runtimeFlags & ~kTransitionShows;
    if (transition.kind == 1 && ui != nullptr) {
        gcUIFade& fade = ui->transitionFade;
        fade.Start(mode == 1, duration);
        fade.hold = mode == 1 ? 0 : 1;  // the covered screen stays one more frame
        fade.texture = transition.texture;
        fade.barHeight = 0.0f;
        fade.pause = 0;
        fade.completion = nullptr;
        // Set for the covering half of a show; FinishTransition clears it once the screen is
        // covered.
        if (show && mode == 1) flags |= kAwaitsCover;
    } else if (mode == 2) {
        // Kinds without a fade have no uncovering half, so phase 2 goes straight to the end.
        mode = 3;
    }
    if (mode == 1) {
        // An interrupted transition runs only the part that is left. With a duration of 600 and
        // progress at 0.25, a hide takes 150 ticks and a show 450.
        remaining = FloatToInt32(static_cast<double>(duration) * (show ? 1.0f - progress : progress));
        return true;
    }
    if (mode == 3) {
        remaining = 0;
        transitionMode = 0;
        transitionKind = 0;
        return FinishTransition(show, false);
    }
    return FinishTransition(show, true);
}

void gcUIDialog::UpdateTransition(int32_t ticks) {
    if (ticks <= 0 || transitionMode == 0) return;
    const bool showing = (runtimeFlags & kTransitionShows) != 0;
    remaining -= ticks;
    // During a fade progress stays where it is; FinishTransition switches it in one step behind
    // the cover.
    if (transitionKind != 1) {
        // Shortening the span by two updates brings progress to its end before the timer runs out.
        // With a duration of 600 and 10 ticks per update the span is 580, so the end is reached
        // after 58 updates, with 20 ticks remaining. A span of zero or less jumps straight to the
        // end.
        const int32_t span = duration - 2 * ticks;
        if (span <= 0) {
            progress = showing ? 1.0f : 0.0f;
        } else if ((runtimeFlags & kTransitionEased) != 0) {
            const float t = static_cast<float>(span - std::max(0, remaining - 2 * ticks)) / static_cast<float>(span);
            // Showing starts fast and settles: halfway through, progress is already about 0.97,
            // and it ends just short of 1 until FinishTransition sets it. Hiding starts slowly:
            // halfway through, progress is still about 0.94.
            progress = showing ? 1.0f - std::pow(0.00087f, t) : 1.0f - t * t * t * t;
        } else {
            progress += static_cast<float>(ticks) * (showing ? 1.0f : -1.0f) / static_cast<float>(span);
        }
        progress = std::clamp(progress, 0.0f, 1.0f);
    }
    if (remaining < 1) static_cast<void>(StartTransition(transitionMode + 1, showing));
}

// Runs everything that belongs to appearing or disappearing. The dialog's handlers come first,
// then the statement lists, and the game's own event runs only if none of them returned nonzero
// and the dialog does not suppress it.
void gcUIDialog::OnShownOrHidden(bool show) {
    gcEventContext context;
    GetEventObjects(context);
    const gcEventParams params;
    bool handled = false;
    if (show) {
        const bool toDefault = showStatement == nullptr || (showStatement->flags & gcDoUIShowDialog::kFocusDefault) != 0;
        // Taken out of the member before any handler runs, so that a list set by a handler is not
        // lost and this one cannot run twice.
        const gcStatementList* list = shownList;
        shownList = nullptr;
        // Stays set until UpdateInput finds the transition over and sends kTransitionDone.
        runtimeFlags |= kShownPending;
        time = 0;
        static_cast<void>(root.UpdateEffectiveEnabled(true));
        // A root made visible in code was never made effectively visible:
        // the show brings its effective state up as it does the enabled one.
        root.SetVisible(true);
        static_cast<void>(root.UpdateEffectiveVisible(true));
        handled = DispatchMessage(gcUIMessage::kShown, context, params) != 0.0f;
        if (RunDialogList(*this, list) != 0.0f) handled = true;
        if (!handled && (flags & kNoDefaultShown) == 0) static_cast<void>(RunGameEvent(*this, gcGame::OnUIShown));
        // An update of zero ticks lets the widgets settle before a focus is chosen, without
        // advancing any time.
        UpdateWidgets(0);
        // A focus already set on an existing widget, for example by a shown handler, is kept.
        if (FindWidget(focused) == nullptr) static_cast<void>(FocusDefault(toDefault));
        if (ui != nullptr && ui->GetTopInputDialog() == this) static_cast<void>(SetInputFocus(true));
        return;
    }
    // All lists and statements are copied and cleared first, because the scripts below may open
    // the dialog again and store new ones.
    const gcStatementList* hidden = hiddenList;
    const gcStatementList* statementList = hideStatementList;
    showStatement = hideStatement = nullptr;
    shownList = hiddenList = hideStatementList = nullptr;
    root.SetVisible(false);
    static_cast<void>(SetInputFocus(false));
    handled = DispatchMessage(gcUIMessage::kHidden, context, params) != 0.0f;
    if (RunDialogList(*this, hidden) != 0.0f) handled = true;
    // This list runs whatever the earlier handlers returned. A nonzero result from it ends the
    // sequence without the game's event.
    if (RunDialogList(*this, statementList) != 0.0f) return;
    if (!handled && (flags & kNoDefaultHidden) == 0) static_cast<void>(RunGameEvent(*this, gcGame::OnUIHidden));
}

void gcUIDialog::Update(int32_t ticks) {
    gcUICurrentScope current(ui, this);
    controllerIndex = -1;
    // The controller is found anew in each update: that of participant 1 if it is an entity with
    // one, otherwise player 0's.
    if (const gcEntity* entity = gcEntity::Cast(participant1.Get())) controllerIndex = entity->GetControllerIndex();
    if (controllerIndex < 0) controllerIndex = GetPlayer(0).controller;
    // Must come before the hiding test, or a hide transition would never advance to its end.
    UpdateTransition(ticks);
    if (ui == nullptr || IsHiding()) return;
    bool top = ui->GetTopInputDialog() == this;
    // A modal dialog on top of the full screen UI takes the input away from dialogs in other UIs;
    // their widgets still update.
    if (top && ui != &FullScreenUI()) {
        const gcUIDialog* fullScreenTop = FullScreenUI().GetTopInputDialog();
        if (fullScreenTop != nullptr && (fullScreenTop->flags & kModal) != 0) top = false;
    }
    gcEventContext context;
    GetEventObjects(context);
    if (top) UpdateInput(ticks, context);
    UpdateWidgets(ticks);
    time += ticks;
}

// The kWidgetUpdate flag stops re-entry: a tick handler that leads back here returns at once
// instead of ticking the widgets again from inside their own tick.
void gcUIDialog::UpdateWidgets(int32_t ticks) {
    if (IsHiding() || (runtimeFlags & kWidgetUpdate) != 0) return;
    runtimeFlags |= kWidgetUpdate;
    gcEventContext context;
    GetEventObjects(context);
    const gcEventParams params(static_cast<float>(time) / 600.0f, 0.0f, 0.0f, 0.0f);
    static_cast<void>(DispatchMessage(gcUIMessage::kTick, context, params));
    root.Tick(ticks, gcEventParams{});
    runtimeFlags &= ~kWidgetUpdate;
}

// One frame of input for the top dialog: pointers, the focused tick, the widgets, accept and back,
// and last the focus movement. A later step may depend on what an earlier one did to the focus.
void gcUIDialog::UpdateInput(int32_t ticks, gcEventContext& context) {
    if (IsHiding()) return;
    // A fade sets remaining again for its uncovering half, so this waits for both halves.
    if (remaining == 0 && (runtimeFlags & kShownPending) != 0) {
        static_cast<void>(DispatchMessage(gcUIMessage::kTransitionDone, context, gcEventParams{}));
        runtimeFlags &= ~kShownPending;
        // Whether a focused tick handler exists is looked up once per showing and remembered,
        // which spares a dispatch in each later frame.
        runtimeFlags = HasUsableHandler(gcUIMessage::kFocusedTick) ? runtimeFlags & ~kNoFocusedTickHandler
                                                                   : runtimeFlags | kNoFocusedTickHandler;
        // The handler just run may have opened another dialog or closed this one, so it may no
        // longer be entitled to input.
        if (ui == nullptr || ui->GetTopInputDialog() != this) {
            UpdateWidgets(ticks);
            return;
        }
    }
    // Noted before the pointers and widgets run. If any of them moves the focus, as an edit box
    // does on Tab, the navigation at the end is skipped and the same key cannot move it twice.
    const uint32_t noted = focused;
    const bool claimed = UpdatePointers();
    if ((runtimeFlags & kNoFocusedTickHandler) == 0) {
        const gcEventParams params(static_cast<float>(time) / 600.0f, 0.0f, 0.0f, 0.0f);
        static_cast<void>(DispatchMessage(gcUIMessage::kFocusedTick, context, params));
    }
    root.Update(ticks, gcEventParams{});
    const struct {
        int32_t control;
        int32_t keys[2];
        uint32_t message;
    } kSteps[] = {
        {kAcceptControl, {kReturnKey, kKeypadEnterKey}, gcUIMessage::kAccept},
        {kBackControl, {kEscapeKey, kEscapeKey}, gcUIMessage::kBack},
    };
    for (const auto& step : kSteps) {
        // A claimed pointer press or click counts as an accept, never as a back.
        const bool pointerAccept = claimed && step.message == gcUIMessage::kAccept;
        if (!pointerAccept && !ControlPressed(controllerIndex, step.control) && !KeyPressed(step.keys[0]) &&
            !KeyPressed(step.keys[1])) {
            continue;
        }
        if (step.message == gcUIMessage::kAccept) {
            Accept(gcEventParams{});
        } else {
            Back(gcEventParams{});
        }
    }
    // A widget that keeps the focus inside (a list, an edit box) navigates itself.
    if (focused != noted) return;
    const gcUIWidget* widget = GetFocusedWidget();
    if (widget != nullptr && (widget->flags & gcUIWidget::kFocusInside) != 0) return;
    const int32_t direction = GetNavigationDirection();
    if (direction >= 0) static_cast<void>(MoveFocus(direction, nullptr));
}

void gcUIDialog::Accept(const gcEventParams& params) {
    Confirm(true, params);
}

void gcUIDialog::Back(const gcEventParams& params) {
    Confirm(false, params);
}

// Offers the action to the focused widget, then to its parent group if that forwards it, then to
// the dialog's handlers, and last to the game's event. A nonzero result from the widget ends the
// chain; the parent's result is ignored, so the dialog is asked in any case.
void gcUIDialog::Confirm(bool accept, const gcEventParams& params) {
    if (IsHiding()) return;
    if (gcUIWidget* widget = GetFocusedWidget(); widget != nullptr) {
        const float result = accept ? widget->Accept(gcEventParams{}) : widget->Back(gcEventParams{});
        if (result != 0.0f) return;
        // The parent group's own handlers, not its cells again.
        gcUIWidgetGroup* parent = widget->GetParentGroup();
        const uint32_t forward = accept ? gcUIWidgetGroup::kForwardsAccept : gcUIWidgetGroup::kForwardsBack;
        if (parent != nullptr && (parent->groupFlags & forward) != 0) {
            static_cast<void>(accept ? parent->gcUIWidget::Accept(gcEventParams{})
                                     : parent->gcUIWidget::Back(gcEventParams{}));
        }
    }
    gcEventContext own;
    GetEventObjects(own);
    const float result = DispatchMessage(accept ? gcUIMessage::kAccept : gcUIMessage::kBack, own, params);
    if (result == 0.0f && (flags & (accept ? kNoDefaultAccept : kNoDefaultBack)) == 0) {
        static_cast<void>(RunGameEvent(*this, accept ? gcGame::OnUIConfirm : gcGame::OnUIBack));
    }
}

float RunGameEvent(gcUIDialog& dialog, gcGame::Event which) {
    gcGame* game = GetCurrentGame();
    // With no current game there is no event to run; the callers in this file ignore the result.
    if (game == nullptr) return 0.0f;
    gcUICurrentScope current(dialog.ui, &dialog);
    gcEventContext context;
    dialog.GetEventObjects(context);
    gcEventParams params(0.0f, 0.0f, 0.0f, 0.0f);
    return gcStatementList::RunWithArgs(&game->GetEvent(which), &context, &params);
}
