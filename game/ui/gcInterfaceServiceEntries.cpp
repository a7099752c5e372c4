/*
 * Adapts the interface classes to two tables of plain functions, so that callers can work with
 * cBase pointers, handles and indices. Each entry casts its argument to the concrete class and
 * forwards the call; where the cast gives null, the entry does nothing or returns a neutral
 * result. The entries without an interface argument go to the full-screen interface, to the one
 * scripts currently run on, or to the interface the dialog itself belongs to. UpdateAllUIs is both
 * a table entry and a function of its own, and drives the viewports' interfaces before the
 * full-screen one.
 */
#include "game/ui/gcInterfaceServiceEntries.h"

#include "cCore/cObject.h"
#include "game/flow/gcViewport.h"
#include "game/ui/gcUI.h"
#include "game/ui/gcUIDialog.h"
#include "game/ui/gcUITextControl.h"

namespace {

constexpr int32_t kFullScreenIndex = 0;

// Index 0 is the full-screen interface and index n is viewport n - 1, so index 1 reads the camera
// state of viewport 0. Null when that viewport has no camera state or its state has no interface.
gcUI* InterfaceOf(int32_t index) {
    if (index == kFullScreenIndex) return &FullScreenUI();
    const gcCameraState* state = GetViewportCameraState(index - 1);
    return state != nullptr ? gcUI::Cast(state->interface) : nullptr;
}

// A handle that leads to no dialog arrives as null, for which the interface returns null. For a
// template the result is the instance that was opened, not the object passed in, so callers must
// keep the returned pointer.
cBase* ShowDialog(cObjectHandle dialog) {
    return FullScreenUI().ShowDialog(gcUIDialog::Cast(dialog.Get()), nullptr, {}, {}, nullptr);
}

void HideDialog(cBase* dialog) {
    FullScreenUI().HideDialog(gcUIDialog::Cast(dialog), nullptr, nullptr);
}

void DrawDialogStandalone(cBase* dialog) {
    if (gcUIDialog* target = gcUIDialog::Cast(dialog)) target->DrawStandalone(0);
}

void UpdateDialog(cBase* dialog, int32_t ticks) {
    if (gcUIDialog* target = gcUIDialog::Cast(dialog)) target->Update(ticks);
}

cBase* FullScreenTopInputDialog() {
    return FullScreenUI().GetTopInputDialog();
}

int32_t FullScreenModalCount() {
    return FullScreenUI().modalCount;
}

bool IsInterfaceBusy(int32_t index) {
    // An index without an interface counts as not busy, so a caller waiting for it is not held up.
    const gcUI* ui = InterfaceOf(index);
    return ui != nullptr && ui->IsBusy();
}

cBase* CreateInterface(cBase* owner) {
    return new gcUI(owner);
}

// Deleting an interface that owns its dialogs closes them without running their scripts; null is
// accepted and does nothing.
void DestroyInterface(cBase* ui) {
    delete gcUI::Cast(ui);
}

cBase* FullScreenInterface() {
    return &FullScreenUI();
}

void UpdateInterface(cBase* ui, int32_t ticks) {
    if (gcUI* target = gcUI::Cast(ui)) static_cast<void>(target->Update(ticks));
}

void DrawInterface(cBase* ui, eCamera* camera) {
    if (gcUI* target = gcUI::Cast(ui)) target->Draw(camera);
}

void ResetFades(cBase* ui) {
    if (gcUI* target = gcUI::Cast(ui)) target->ResetFades();
}

// The entry names no pool or mask: only what already points nowhere is dropped.
void ClearReferences(cBase* ui) {
    if (gcUI* target = gcUI::Cast(ui)) target->ClearReferences(nullptr, 0);
}

void CopyInterface(cBase* ui, const cBase* from) {
    if (ui != nullptr) ui->CopyFrom(from);
}

void SaveState(cBase* ui, gcSyncContext& context) {
    if (gcUI* target = gcUI::Cast(ui)) target->SaveState(context);
}

void WriteStateBits(const cBase* ui, cBitStream& stream) {
    if (const gcUI* target = gcUI::Cast(ui)) target->WriteStateBits(stream);
}

bool ReadStateBits(cBase* ui, cBitStream& stream) {
    gcUI* target = gcUI::Cast(ui);
    // Without an interface no bits are read and the result is success, so a caller must have
    // written nothing for it either, which WriteStateBits above ensures.
    return target == nullptr || target->ReadStateBits(stream);
}

cBase* TopInputDialog(cBase* ui, uint32_t* flags) {
    const gcUI* target = gcUI::Cast(ui);
    gcUIDialog* dialog = target != nullptr ? target->GetTopInputDialog() : nullptr;
    // The flags are written even when no dialog is found, as 0, so the caller need not clear them
    // first.
    if (flags != nullptr) *flags = dialog != nullptr ? dialog->flags : 0;
    return dialog;
}

void HideDialogOn(cBase* ui, cObjectHandle dialog) {
    if (gcUI* target = gcUI::Cast(ui)) target->HideDialog(gcUIDialog::Cast(dialog.Get()), nullptr, nullptr);
}

// A cinematic's text widget: its dialog shown on the interface (with the
// owner as its first object) unless already on its stack.
cBase* ShowTextWidget(cBase* ui, const cEntryRef& widget, cObject* owner) {
    gcUI* target = gcUI::Cast(ui);
    gcUIDialog* dialog = gcUIDialog::Cast(widget.container.Get());
    if (target == nullptr || dialog == nullptr) return nullptr;
    // A template is not itself on the stack, its instances are, so a template goes through
    // ShowDialog. The widget is then looked up in the dialog that was really shown, because an
    // instance has widgets of its own.
    gcUIDialog* shown = target->IsDialogOnStack(dialog)
                            ? dialog
                            : target->ShowDialog(dialog, nullptr, owner != nullptr ? owner->GetHandle() : cObjectHandle{},
                                                 {}, nullptr);
    return shown != nullptr ? shown->FindWidget(widget.key) : nullptr;
}

// The dialog's own hide, which runs its closing transition when it has one.
void CloseTextWidgetDialog(cBase* widget, bool) {
    const gcUIWidget* control = gcUIWidget::Cast(widget);
    gcUIDialog* dialog = control != nullptr ? gcUIWidget::FindDialog(control) : nullptr;
    // Hidden through the interface the dialog is open on, which need not be the one it was first
    // shown on; a dialog that is closed has none and is left alone.
    if (dialog != nullptr && dialog->ui != nullptr) dialog->ui->HideDialog(dialog, nullptr, nullptr);
}

// The text control's main text becomes the reference's string, or the
// string after it for the second text; anything else is left alone.
void SetTextFromStringRef(cBase* widget, const cEntryRef& text, bool second) {
    gcUITextControl* control = gcUITextControl::Cast(widget);
    if (control != nullptr) control->SetTextFromStringRef(text, second ? 1 : 0, -1);
}

// The top input dialog of the interface scripts run on, or of the full screen.
gcUIDialog* CurrentTopInputDialog() {
    const gcUI* ui = CurrentUI != nullptr ? CurrentUI : &FullScreenUI();
    return ui->GetTopInputDialog();
}

// The dialog whose handler runs, else the top input dialog scripts see.
int32_t TopDialogController() {
    // The running handler's dialog wins even when another dialog is on top, so a script sees the
    // controller of its own dialog. -1 means that there is no dialog to ask.
    const gcUIDialog* dialog = CurrentDialog != nullptr ? CurrentDialog : CurrentTopInputDialog();
    return dialog != nullptr ? dialog->controllerIndex : -1;
}

cBase* WidgetDialog(cBase* widget) {
    const gcUIWidget* control = gcUIWidget::Cast(widget);
    return control != nullptr ? gcUIWidget::FindDialog(control) : nullptr;
}

// Sets the fade directly instead of through gcUIFade::Start, so length is used as given, without
// two frames taken off. The level is not touched: the fade goes on from where the last one left
// it, which lets a falling fade start from the full cover of a rising one.
void StartTransitionFade(bool rising, int32_t ticks, int32_t length, cObjectHandle texture) {
    gcUIFade& fade = FullScreenUI().transitionFade;
    fade.active = 1;
    fade.rising = rising ? 1 : 0;
    // A falling fade spends its first update on clearing hold: with 60 ticks and steps of 10 the
    // cover stays whole for one update and then fades over six.
    fade.hold = rising ? 0 : 1;
    // Stops the dialogs' updates and makes the interface busy until the fade ends.
    fade.pause = 1;
    fade.texture = texture;
    fade.barHeight = 0.0f;
    // Drops a list left by an earlier fade, which would otherwise run when this one ends.
    fade.completion = nullptr;
    fade.completionInitiator = {};
    fade.completionArgument = 0.0f;
    fade.remaining = ticks;
    fade.length = length;
}

bool UpdateTransitionFade(int32_t ticks) {
    return FullScreenUI().transitionFade.Update(ticks);
}

}  // namespace

void UpdateAllUIs(int32_t ticks) {
    if (IsFreeCameraActive(0)) return;
    for (int32_t i = 0; i < kViewportCount; ++i) {
        // InterfaceOf counts viewports from 1, hence i + 1. The owner is checked as well, because
        // the active flag belongs to the viewport and not to its interface.
        gcUI* ui = InterfaceOf(i + 1);
        const gcViewport* viewport = ui != nullptr ? gcViewport::Cast(ui->owner) : nullptr;
        if (viewport != nullptr && viewport->active != 0) static_cast<void>(ui->Update(ticks));
    }
    static_cast<void>(FullScreenUI().Update(ticks));
}

// Binds each entry to its function above; the table holds plain function pointers and is returned
// by value.
gcInterfaceFlowServices InterfaceServiceEntries() {
    gcInterfaceFlowServices table;
    table.showDialog = ShowDialog;
    table.hideDialog = HideDialog;
    table.drawDialogStandalone = DrawDialogStandalone;
    table.updateDialog = UpdateDialog;
    table.updateAllInterfaces = UpdateAllUIs;
    table.fullScreenTopInputDialog = FullScreenTopInputDialog;
    table.fullScreenModalCount = FullScreenModalCount;
    table.isInterfaceBusy = IsInterfaceBusy;
    table.createInterface = CreateInterface;
    table.destroyInterface = DestroyInterface;
    table.fullScreenInterface = FullScreenInterface;
    table.updateInterface = UpdateInterface;
    table.drawInterface = DrawInterface;
    table.resetFades = ResetFades;
    table.clearReferences = ClearReferences;
    table.copyInterface = CopyInterface;
    table.saveState = SaveState;
    table.writeStateBits = WriteStateBits;
    table.readStateBits = ReadStateBits;
    table.topInputDialog = TopInputDialog;
    table.hideDialogOn = HideDialogOn;
    table.showTextWidget = ShowTextWidget;
    table.closeTextWidgetDialog = CloseTextWidgetDialog;
    table.setTextFromStringRef = SetTextFromStringRef;
    table.topDialogController = TopDialogController;
    table.widgetDialog = WidgetDialog;
    table.startTransitionFade = StartTransitionFade;
    table.updateTransitionFade = UpdateTransitionFade;
    return table;
}

namespace {

gcUIDialog* DialogOf(cBase* dialog) {
    return gcUIDialog::Cast(dialog);
}

}  // namespace

gcInterfaceServices InterfaceDataEntries() {
    gcInterfaceServices table;
    table.findOpenDialog = [](cBase* dialog) -> cBase* {
        gcUIDialog* resource = DialogOf(dialog);
        // An argument that is not a dialog is handed back unchanged, as is a dialog without an
        // open instance.
        return resource != nullptr ? FindOpenDialog(resource) : dialog;
    };
    table.openDialogWidget = [](cBase* dialog, uint32_t key) -> cBase* {
        gcUIDialog* resource = DialogOf(dialog);
        const gcUIDialog* open = resource != nullptr ? FindOpenDialog(resource) : nullptr;
        // The low 16 bits of a key are the widget's index in the table: key 0x00050003 looks at
        // slot 3. The whole key is compared afterwards, so a key whose slot now holds another
        // widget gives null.
        const int32_t slot = static_cast<int32_t>(key & 0xFFFFu);
        gcUIWidget* widget = open != nullptr && slot < open->widgetCount ? open->widgets[slot] : nullptr;
        return widget != nullptr && widget->key == key ? widget : nullptr;
    };
    table.widgetDialog = [](cBase* widget) -> cBase* {
        const gcUIWidget* target = gcUIWidget::Cast(widget);
        // Reads the widget's stored dialog, where the flow table's entry of the same name asks
        // FindDialog.
        return target != nullptr ? target->dialog : nullptr;
    };
    table.focusedControl = []() -> cBase* {
        const gcUIDialog* top = CurrentTopInputDialog();
        // The dialog keeps its focus as a key, so the widget is looked up each time.
        return top != nullptr ? top->FindWidget(top->focused) : nullptr;
    };
    table.mouseOverControl = []() -> cBase* {
        const gcUIDialog* top = CurrentTopInputDialog();
        return top != nullptr ? top->pointers[0].hovered : nullptr;
    };
    table.hideAllDialogs = [] {
        // Unlike the update, this does not ask whether a viewport is active: dialogs of inactive
        // viewports are closed too.
        for (int32_t i = 0; i < kViewportCount; ++i) {
            const gcCameraState* state = GetViewportCameraState(i);
            if (gcUI* ui = state != nullptr ? gcUI::Cast(state->interface) : nullptr) ui->HideAllDialogs();
        }
        FullScreenUI().HideAllDialogs();
    };
    return table;
}
