/*
 * Shows a dialog on a chosen interface, hides one, or hides all dialogs of one or several
 * interfaces, as the flags say. Evaluate settles hide-all first, then resolves the dialog, then
 * hides it or gathers two participants and three parameter values and opens it. The opened dialog
 * can be kept in an object slot of the running script's parameter block for later statements.
 * Reading accepts older stored versions and fills in what they lack.
 */
#include "game/ui/gcDoUIShowDialog.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cObject.h"
#include "cCore/cString.h"
#include "cCore/cTypeTable.h"
#include "game/data/gcDesiredObject.h"
#include "game/flow/gcCameraState.h"
#include "game/flow/gcViewport.h"
#include "game/script/gcEvaluateNode.h"
#include "game/script/gcScriptFrame.h"
#include "game/ui/gcUI.h"
#include "game/ui/gcUIDialog.h"


BRZ_IMPLEMENT_CLASS(gcDoUIShowDialog, gcAction, TypeId::gcDoUIShowDialog);

namespace {

// Stands where a type id would be and says that no object follows.
constexpr uint32_t kNoObject = 0xFFFFFFFFu;

// An embedded event as an object: written only when it holds statements.
void WriteEventObject(cChunkWriter& chunk, const gcEvent& event) {
    chunk.WriteObject(event.list.IsEmpty() ? nullptr : &event);
}

bool ReadEventObject(cChunkReader& chunk, cObjectStream& stream, cMemPool* pool, gcEvent& event) {
    const uint32_t id = chunk.ReadUInt32();
    if (id == kNoObject) {
        // An empty event was stored as no object, so the list is cleared; otherwise a statement
        // read into twice would keep its old event.
        event.list.Clear();
        return chunk.IsOk();
    }
    // Only a gcEvent id is accepted. For another id the event body is not read and the whole read
    // reports failure.
    return id == gcEvent::GetStaticType()->id && event.Read(stream, pool);
}

void AppendExpression(std::string& text, const cBase* expression) {
    if (const gcExpression* e = gcExpression::Cast(expression)) e->AppendText(text);
}

}  // namespace

// Null when the camera gives no viewport or the viewport's interface is not a gcUI;
// ChooseInterface then falls back to the full-screen interface.
gcUI* CameraInterface(gcDesiredCamera& camera) {
    const gcViewport* viewport = gcViewport::Cast(camera.GetCameraState(1));
    return viewport != nullptr ? gcUI::Cast(viewport->cameraState.interface) : nullptr;
}

// ---- Stored form ----

void gcDoUIShowDialog::Write(cObjectStream& stream) const {
    // Read takes the fields in this same order. A field added here needs a higher kVersion and a
    // version test in Read, as the second participant has.
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    camera.Write(stream);
    dialog.Write(stream);
    chunk.WriteUInt32(flags);
    chunk.WriteUInt32(transitionKind);
    transitionTime.WriteInChunk(chunk);
    fade.Write(chunk);
    for (const float* pair : {slideStart, slideEnd}) {
        chunk.WriteFloat(pair[0]);
        chunk.WriteFloat(pair[1]);
    }
    for (const gcOperand& param : params) param.WriteInChunk(chunk);
    WriteEventObject(chunk, onShown);
    WriteEventObject(chunk, onHidden);
    for (const cOwnedPtr& participant : participants) participant.Write(chunk);
    chunk.WriteBool(storeDialog);
    chunk.WriteInt32(objectSlot);
    chunk.End();
}

bool gcDoUIShowDialog::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kOldestVersion, kVersion) || !gcAction::Read(stream, pool)) {
        return chunk.Abandon();
    }
    const uint32_t version = chunk.version;
    bool ok = camera.Read(stream, pool);
    ok = dialog.Read(stream, pool) && ok;
    flags = chunk.ReadUInt32();
    transitionKind = chunk.ReadUInt32();
    // Streams up to version 10 marked a transition of their own only by a kind other than 0, so
    // the flag is derived from it. Version 10 with kind 2 gets kOwnTransition; version 11 keeps
    // its flags as stored.
    if (version <= 10 && transitionKind != 0) flags |= kOwnTransition;
    ok = transitionTime.ReadInChunk(chunk) && ok;
    ok = fade.Read(chunk, pool) && ok;
    for (float* pair : {slideStart, slideEnd}) {
        pair[0] = chunk.ReadFloat();
        pair[1] = chunk.ReadFloat();
    }
    for (gcOperand& param : params) ok = param.ReadInChunk(chunk) && ok;
    ok = ReadEventObject(chunk, stream, pool, onShown) && ok;
    ok = ReadEventObject(chunk, stream, pool, onHidden) && ok;
    const cType* kind = gcDesiredObject::GetStaticType();
    ok = participants[0].Read(chunk, kind) && ok;
    // Only version 12 and later hold a second participant. Clearing it for older ones keeps a
    // value from before the read from surviving.
    if (version >= 12) {
        ok = participants[1].Read(chunk, kind) && ok;
    } else {
        participants[1].Clear();
    }
    // These defaults stand for streams before version 10. A version 11 stream has both fields but
    // only one participant.
    storeDialog = false;
    objectSlot = 0;
    if (version >= 10) {
        storeDialog = chunk.ReadBool();
        objectSlot = chunk.ReadInt32();
    }
    return chunk.End() && ok;
}

void gcDoUIShowDialog::GetDisplayName(char* buffer) const {
    std::string text;
    dialog.AppendTargetText(text);
    // The limit passed is kReferenceDisplaySize, so the caller's buffer must have at least that
    // much room.
    StrCopyN(buffer, text.c_str(), kReferenceDisplaySize);
}

void gcDoUIShowDialog::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                       void* context2) {
    gcAction::VisitReferences(mask, parent, callback, context, context2);
    camera.VisitReferences(mask, this, callback, context, context2);
    dialog.VisitReferences(mask, this, callback, context, context2);
    VisitHandle(fade, mask, this, callback, context, context2);
    VisitOperand(transitionTime.Get(), mask, this, callback, context, context2);
    for (gcOperand& param : params) VisitOperand(param.Get(), mask, this, callback, context, context2);
    for (cOwnedPtr& participant : participants) VisitOperand(participant.Get(), mask, this, callback, context, context2);
    onShown.VisitReferences(mask, this, callback, context, context2);
    onHidden.VisitReferences(mask, this, callback, context, context2);
}

void gcDoUIShowDialog::CopyFrom(const cBase* other) {
    const gcDoUIShowDialog* source = Cast(other);
    if (source == nullptr || source == this) return;
    CopyActionFlags(*source);
    camera.CopyFrom(&source->camera);
    dialog.CopyFrom(&source->dialog);
    flags = source->flags;
    transitionKind = source->transitionKind;
    transitionTime.Assign(source->transitionTime);
    fade = source->fade;
    for (int32_t i = 0; i < 2; ++i) {
        slideStart[i] = source->slideStart[i];
        slideEnd[i] = source->slideEnd[i];
        participants[i].Assign(source->participants[i]);
    }
    for (int32_t i = 0; i < 3; ++i) params[i].Assign(source->params[i]);
    storeDialog = source->storeDialog;
    objectSlot = source->objectSlot;
    onShown.CopyFrom(&source->onShown);
    onHidden.CopyFrom(&source->onHidden);
}

// ---- Text ----

void gcDoUIShowDialog::ToScriptText(std::string& text) const {
    std::string ui;
    if ((flags & kFullScreen) != 0) {
        ui = "FullscreenUI";
    } else if ((flags & kCurrentInterface) != 0) {
        ui = "CurrentUI";
    } else {
        camera.AppendText(ui);
    }
    if ((flags & kHideAll) != 0) {
        text += ui;
        text += ".HideAll(";
    } else {
        const bool show = (flags & kShow) != 0;
        if (storeDialog) text += "??? = ";
        if (show) {
            text += ui;
            text += ".Show( ";
        } else {
            // Hide is written without an interface, because Evaluate takes the interface from the
            // dialog and not from the camera or the flags.
            text += "Hide( ";
        }
        dialog.AppendTargetText(text);
        if ((flags & kOwnTransition) != 0) text += ", Trans=???";
        for (const cOwnedPtr& participant : participants) {
            if (const gcDesiredObject* reference = gcDesiredObject::Cast(participant.Get())) {
                text += ", ";
                reference->AppendTargetText(text);
            }
        }
        static constexpr const char* kParamLabels[3] = {", Param1=", ", Param2=", ", Param3="};
        for (int32_t i = 0; i < 3; ++i) {
            if (params[i].Get() == nullptr) continue;
            // When hiding, the first parameter is the value handed to HideDialog, hence the label
            // "Return". Parameters that are not set are left out.
            text += i == 0 && !show ? ", Return=" : kParamLabels[i];
            AppendExpression(text, params[i].Get());
        }
    }
    if (!onShown.list.IsEmpty()) text += ", onShown";
    if (!onHidden.list.IsEmpty()) text += ", onHidden";
    text += " )";
}

// ---- Running ----

int32_t gcDoUIShowDialog::GetTransitionTicks() const {
    return TransitionTicks(EvaluateFloat(transitionTime));
}

int32_t TransitionTicks(float seconds) {
    // There are 600 ticks to a second: 0.5 seconds gives 300. A negative time such as -1.0 gives
    // -600 and is raised to 0 below.
    const int32_t ticks = FloatToInt32(600.0 * static_cast<double>(seconds));
    return ticks > 0 ? ticks : 0;
}

// The result is never null: the current interface wins over the full-screen flag, and a missing
// current or camera interface falls back to the full-screen one. Evaluate relies on this and calls
// it without a test.
gcUI* gcDoUIShowDialog::ChooseInterface() {
    if ((flags & kCurrentInterface) != 0) return CurrentUI != nullptr ? CurrentUI : &FullScreenUI();
    if ((flags & kFullScreen) != 0) return &FullScreenUI();
    gcUI* ui = CameraInterface(camera);
    return ui != nullptr ? ui : &FullScreenUI();
}

cBase** gcDoUIShowDialog::FindObjectSlot() const {
    gcEventParams* block = gcScriptFrame::GetParams();
    // The unsigned comparison also rejects negative slots.
    if (block == nullptr || static_cast<uint32_t>(objectSlot) >= static_cast<uint32_t>(kObjectSlotCount)) {
        return nullptr;
    }
    // Slot 0 is the iterator and the temporary objects follow from 1, so slot 3 is tempObject[2].
    return objectSlot == 0 ? &block->iterator : &block->tempObject[objectSlot - 1];
}

float gcDoUIShowDialog::Evaluate() {
    if ((flags & kHideAll) != 0) {
        if ((flags & kFullScreen) != 0) {
            // Hide-all with the full-screen flag reaches further than that one interface: it
            // clears the interface of each active viewport and then the full-screen one.
            for (int32_t i = 0; i < kViewportCount; ++i) {
                if (Viewports == nullptr || Viewports[i].active == 0) continue;
                const gcCameraState* state = GetViewportCameraState(i);
                if (gcUI* ui = state != nullptr ? gcUI::Cast(state->interface) : nullptr) ui->HideAllDialogs();
            }
            FullScreenUI().HideAllDialogs();
        } else {
            ChooseInterface()->HideAllDialogs();
        }
        return 1.0f;
    }
    gcUIDialog* target = gcUIDialog::Cast(dialog.FindDialog(1));
    const bool show = (flags & kShow) != 0;
    // A missing dialog, or a fade transition without a fade, fails before anything is shown or
    // hidden.
    if (target == nullptr || (transitionKind == kFadeTransition && fade.Get() == nullptr)) {
        if (storeDialog && show) {
            // A failed show empties the slot, so that later statements don't find the dialog of an
            // earlier show in it.
            if (cBase** slot = FindObjectSlot()) *slot = nullptr;
        }
        return 0.0f;
    }
    if (!show) {
        // A template takes the current interface, another dialog the one it belongs to. If that is
        // null, nothing is hidden and the result is still 1.0.
        gcUI* ui = target->IsTemplate() ? CurrentUI : target->ui;
        if (ui != nullptr) {
            float value = 0.0f;
            const bool hasValue = params[0].Get() != nullptr;
            if (hasValue) value = params[0].Evaluate();
            // The pointer tells "no return value" (null) from a return value of 0.0, which value
            // alone could not.
            ui->HideDialog(target, this, hasValue ? &value : nullptr);
        }
        return 1.0f;
    }
    gcUI* ui = ChooseInterface();
    cObjectHandle handles[2];
    for (int32_t i = 0; i < 2; ++i) {
        gcDesiredObject* reference = gcDesiredObject::Cast(participants[i].Get());
        // A participant that is not set, not found or not a cObject goes through as a null object
        // and does not stop the show.
        handles[i] = cObjectHandle::FromObject(cObject::Cast(reference != nullptr ? reference->FindTarget(1) : nullptr));
    }
    float values[3];
    // Parameters are evaluated from the third to the first, which matters when their expressions
    // have side effects.
    for (int32_t i = 2; i >= 0; --i) values[i] = params[i].Evaluate();
    gcUIDialog* opened = ui->ShowDialog(target, this, handles[0], handles[1], values);
    if (storeDialog) {
        // The slot takes what ShowDialog returned, not target. Without a parameter block or with a
        // slot out of range the dialog is still shown, just not stored.
        if (cBase** slot = FindObjectSlot()) *slot = opened;
    }
    return 1.0f;
}
