#include "game/ui/gcUI.h"

#include "cCore/cBitStream.h"
#include "cCore/cLogChannel.h"
#include "cCore/cObject.h"
#include "cCore/cTypeTable.h"
#include "engine/audio_input/eInputState.h"
#include "game/flow/gcSyncContext.h"
#include "game/script/gcScriptGlobals.h"

BRZ_IMPLEMENT_CLASS(gcUI, cBase, TypeId::gcUI);

gcUI* CurrentUI = nullptr;

namespace {

bool logged = false;

// Dialogs, widgets and the fade statement do not exist yet.
void NotBuilt() {
    if (logged) return;
    logged = true;
    CoreLog("dialogs are not built yet (ui-1)");
}

// This interface is current for one operation; the previous one comes back.
class CurrentFor {
public:
    explicit CurrentFor(gcUI* ui) : previous(CurrentUI) { CurrentUI = ui; }
    ~CurrentFor() { CurrentUI = previous; }
    CurrentFor(const CurrentFor&) = delete;
    CurrentFor& operator=(const CurrentFor&) = delete;

private:
    gcUI* previous;
};

// Scripts are held for one operation.
class ScriptsHeld {
public:
    ScriptsHeld() { --ScriptEnableCount; }
    ~ScriptsHeld() { ++ScriptEnableCount; }
    ScriptsHeld(const ScriptsHeld&) = delete;
    ScriptsHeld& operator=(const ScriptsHeld&) = delete;
};

}  // namespace

void gcUIFade::Reset() {
    *this = gcUIFade{};
}

bool gcUIFade::Update(int32_t ticks) {
    if (active == 0) return false;
    if (hold != 0) {
        hold = 0;
        return true;
    }
    remaining -= ticks;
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
    if (completion != nullptr) {
        completion = nullptr;
        NotBuilt();  // the fade statement's completion list
    }
    return false;
}

gcUI::gcUI(cBase* owner, uint32_t flags) : cBase(owner), flags(flags) {}

void gcUI::ClearReferences(cMemPool* pool, uint32_t mask) {
    ScriptsHeld held;
    for (gcUIFade* fade : {&scriptFade, &transitionFade}) {
        if (fade->completion != nullptr && pool != nullptr && cMemPool::FindOwner(fade->completion) == pool) {
            fade->completion = nullptr;
        }
    }
    bool closes = false;
    for (int32_t i = 0; i <= topIndex && i < kStackSize; ++i) {
        cBase* dialog = dialogStack[i];
        if (dialog == nullptr) continue;
        if (IsReferenceReleased(dialog, pool, mask)) {
            closes = true;
        } else {
            dialog->ClearReferences(pool, mask);
        }
    }
    if (closes) NotBuilt();  // closing a released dialog
    DeleteClosedDialogs();
}

void gcUI::CopyFrom(const cBase* other) {
    const gcUI* from = Cast(other);
    if (from == nullptr) return;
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
}

cBase* gcUI::ShowDialog(cObjectHandle) {
    NotBuilt();
    return nullptr;
}

void gcUI::HideDialog(cBase* dialog) {
    if (dialog != nullptr) NotBuilt();
}

void gcUI::HideAllDialogs() {
    if (topIndex >= 0) NotBuilt();  // closing the open dialogs, scripts held
}

void gcUI::DeleteClosedDialogs() {
    for (int32_t i = 0; i < closingCount && i < kStackSize; ++i) {
        delete closingList[i];
        closingList[i] = nullptr;
    }
    closingCount = 0;
}

cBase* gcUI::GetTopInputDialog() const {
    if (topIndex >= 0) NotBuilt();  // a dialog's input flags
    return nullptr;
}

bool gcUI::IsBusy() const {
    return modalCount > 0 || scriptFade.pause != 0 || transitionFade.pause != 0;
}

void gcUI::ResetFades() {
    scriptFade.Reset();
    transitionFade.Reset();
}

bool gcUI::Update(int32_t ticks) {
    CurrentFor current(this);
    static_cast<void>(scriptFade.Update(ticks));
    const bool covering = transitionFade.Update(ticks);
    if (scriptFade.pause == 0 && transitionFade.pause == 0) {
        // TODO: the players' virtual cursors also make the pointer active once the interface reads them.
        const bool mouse = GetInputRecords().mouse.present != 0;
        flags = mouse ? flags | kPointerActive : flags & ~kPointerActive;
        if (topIndex >= 0) NotBuilt();  // updating the open dialogs
        DeleteClosedDialogs();
    }
    return covering;
}

void gcUI::Draw(eCamera*) {
    if (topIndex < 0 && scriptFade.active == 0 && transitionFade.active == 0) return;
    NotBuilt();  // drawing dialogs and fades
}

void gcUI::SaveState(gcSyncContext& context) {
    if (context.IsWriting()) {
        if (topIndex >= 0) NotBuilt();  // the open template instances
        if (context.writer != nullptr) context.writer->WriteBit(false);
        return;
    }
    if (!context.IsReading() || context.reader == nullptr) return;
    ScriptsHeld held;
    HideAllDialogs();
    DeleteClosedDialogs();
    uint8_t more = 0;
    // An instance in the stream cannot be made: the rest of the stream is left unread.
    if (context.reader->ReadBit(&more) && more != 0) NotBuilt();
}

void gcUI::WriteStateBits(cBitStream& stream) const {
    if (topIndex >= 0) NotBuilt();  // the open dialogs' state bits
    stream.WriteBit(false);
}

bool gcUI::ReadStateBits(cBitStream& stream) {
    ScriptsHeld held;
    uint8_t more = 0;
    while (stream.ReadBit(&more) && more != 0) {
        cObjectHandle dialog;
        if (!dialog.ReadBits(stream)) return false;
        if (dialog.Get() == nullptr) continue;  // a dialog this machine does not hold
        NotBuilt();                             // its state bits follow, and only the dialog can read them
        return false;
    }
    return stream.overflow == 0;
}

gcUI& FullScreenUI() {
    static gcUI ui;
    return ui;
}

void ResetUISeams() {
    logged = false;
}
