/*
 * Stores and resolves a reference to an interface widget or to its dialog. FindWidget and
 * FindDialog both branch on widgetKind: kind 7 uses the stored dialog and key without asking for
 * an event frame, while the other kinds except 0 go through SelectedObject, which needs one. Both
 * test the class of what they found, so an object of the wrong class gives null. Widget kinds have
 * their own numbering, which parts from the general one at 9, so SelectedObject translates them
 * before it calls SelectEventObject.
 */
#include "game/data/gcDesiredUIWidget.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemPool.h"
#include "cCore/cObject.h"
#include "cCore/cTypeTable.h"
#include "game/data/gcDataServices.h"
#include "game/script/gcScriptFrame.h"

namespace {

const cType* DialogType() {
    return cType::Find(TypeId::gcUIDialog);
}

// The open instance of a dialog resource, or the dialog itself when the
// interface knows none.
cBase* OpenDialog(cBase* dialog) {
    if (dialog == nullptr) {
        return nullptr;
    }
    cBase* open = gcInterfaceServices::FindOpenDialog(dialog);
    return open != nullptr ? open : dialog;
}

}  // namespace

BRZ_IMPLEMENT_CLASS(gcDesiredUIWidget, gcDesiredObject, TypeId::gcDesiredUIWidget);

void gcDesiredUIWidget::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    BeginReferenceChunk(chunk, stream, kVersion);
    // Begins a chunk of its own on the same stream while the outer one is open, so it lies inside
    // it.
    WriteSelector(stream);
    chunk.End();
}

void gcDesiredUIWidget::WriteSelector(cObjectStream& stream) const {
    cChunkWriter selectorChunk;
    selectorChunk.Begin(stream, kSelectorVersion);
    selectorChunk.WriteUInt32(widgetKind);
    dialog.Write(selectorChunk);
    selectorChunk.WriteUInt32(widgetKey);
    selectorChunk.End();
}

bool gcDesiredUIWidget::ReadSelector(cObjectStream& stream, cMemPool* pool) {
    cChunkReader selectorChunk;
    if (!selectorChunk.Begin(stream, kSelectorVersion, 0)) return false;
    widgetKind = selectorChunk.ReadUInt32();
    // Cleared first so that a failed read does not leave the earlier dialog in place.
    dialog = cObjectHandle{};
    const bool ok = dialog.Read(selectorChunk, pool);
    widgetKey = selectorChunk.ReadUInt32();
    // End stands first so that the chunk is closed even when the dialog failed to read.
    return selectorChunk.End() && ok;
}

bool gcDesiredUIWidget::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!OpenReferenceChunk(chunk, stream, kVersion)) {
        return false;
    }
    if (!ReadSelector(stream, pool)) {
        // The outer chunk is still open here and must be skipped, because the failed selector
        // leaves its end unread.
        chunk.Skip();
        return false;
    }
    return chunk.End();
}

void gcDesiredUIWidget::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                        void* context2) {
    gcDesiredObject::VisitReferences(mask, parent, callback, context, context2);
    VisitHandle(dialog, mask, this, callback, context, context2);
}

void gcDesiredUIWidget::CopyFrom(const cBase* other) {
    const gcDesiredUIWidget* source = Cast(other);
    if (source == nullptr || source == this) {
        return;
    }
    gcDesiredObject::CopyFrom(source);
    widgetKind = source->widgetKind;
    dialog = source->dialog;
    widgetKey = source->widgetKey;
}

const cType* gcDesiredUIWidget::GetTargetType() const {
    return cType::Find(TypeId::gcUIWidget);
}

const char* gcDesiredUIWidget::GetKindName(uint32_t kind) {
    static const char* const kNames[kKindCount] = {
        "<none>",      "<Initiator>",    "<Participant1>",    "<Participant2>", "<Participant3>",
        "<Iterator>",  "<TempObject1>",  nullptr,             "<TempObject2>",  "<FocusedControl>",
        "<TempObject3>", "<TempObject4>", "<TempObject5>",    "<MouseOverControl>",
    };
    return kind < kKindCount && kNames[kind] != nullptr ? kNames[kind] : "???";
}

cBase* gcDesiredUIWidget::SelectedObject() const {
    using General = gcDesiredObjectHelper::Kind;
    // Checked before the kind, so even the focused control and the control under the mouse are
    // null without an event context and parameters.
    if (gcScriptFrame::GetContext() == nullptr || gcScriptFrame::GetParams() == nullptr) {
        return nullptr;
    }
    switch (widgetKind) {
        case kFocusedControl: return gcInterfaceServices::FocusedControl();
        case kMouseOverControl: return gcInterfaceServices::MouseOverControl();
        case kTempObject3:
        case kTempObject3 + 1:
        // Widget kinds 10 to 12 are the general kinds 9 to 11: kind 11 gives 9 + (11 - 10) = 10,
        // the general kTempObject4.
        case kTempObject3 + 2: return SelectEventObject(General::kTempObject3 + (widgetKind - kTempObject3));
        case kNone:
        case kExplicit: return nullptr;
        // Kinds 1 to 6 and 8 mean the same in both numberings and pass unchanged; 14 and above
        // give null.
        default: return widgetKind < kFocusedControl ? SelectEventObject(widgetKind) : nullptr;
    }
}

cBase* gcDesiredUIWidget::ExplicitWidget() const {
    cBase* resource = dialog.Get();
    return resource != nullptr ? gcInterfaceServices::OpenDialogWidget(resource, widgetKey) : nullptr;
}

cBase* gcDesiredUIWidget::FindWidget(const cType* type, uint32_t) {
    cBase* widget = nullptr;
    if (widgetKind == kExplicit) {
        widget = ExplicitWidget();
    } else if (widgetKind != kNone) {
        widget = SelectedObject();
    }
    return IsOfType(widget, type) ? widget : nullptr;
}

cBase* gcDesiredUIWidget::FindTarget(uint32_t word) {
    return FindWidget(GetTargetType(), word);
}

cBase* gcDesiredUIWidget::FindDialog(uint32_t) {
    if (widgetKind == kNone) {
        return nullptr;
    }
    cBase* found = widgetKind == kExplicit ? dialog.Get() : SelectedObject();
    // An object that is no dialog is asked for one only when it is a widget. A missing object
    // fails both tests and stays null.
    if (widgetKind != kExplicit && !IsOfType(found, DialogType())) {
        found = IsOfType(found, GetTargetType()) ? gcInterfaceServices::WidgetDialog(found) : nullptr;
    }
    // The one class test for a stored dialog. What passes is exchanged for its open instance when
    // the interface knows one.
    return IsOfType(found, DialogType()) ? OpenDialog(found) : nullptr;
}

void gcDesiredUIWidget::AppendTargetText(std::string& text) const {
    if (widgetKind != kExplicit) {
        text += GetKindName(widgetKind);
        return;
    }
    text += dialog.GetName();
    // When no named widget is found, key 0 leaves the dialog's name alone, while any other key
    // marks the gap.
    if (const cNamed* widget = cNamed::Cast(ExplicitWidget())) {
        text += ".";
        text += widget->name.text;
    } else if (widgetKey != 0) {
        text += ".???";
    }
}
