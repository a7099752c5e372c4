/*
 * Lets a script string stand for a text inside a user interface widget. The reading and writing
 * calls go through FindControl, which resolves the target on the spot, and then act on the main
 * text or on one parameter, as textKind and index select. No control pointer is kept between
 * calls, so a target that fails to resolve yields an empty text or reference and turns an
 * assignment into a no-op.
 */
#include "game/ui/gcUIControlString.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cNameKey.h"
#include "cCore/cString.h"
#include "cCore/cTypeTable.h"
#include "game/ui/gcUITextControl.h"

#include <cstdio>

BRZ_IMPLEMENT_CLASS(gcUIControlString, gcStringLValue, TypeId::gcUIControlString);

void gcUIControlString::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    // The base part and the target each get a nested chunk with a version of its own. Both must be
    // closed before textKind and index go into the outer chunk, the order Read expects.
    cChunkWriter bases;
    bases.Begin(stream, 1);
    gcStringLValue::Write(stream);
    bases.End();
    cChunkWriter widget;
    widget.Begin(stream, kWidgetVersion);
    widget.WriteUInt32(target.widgetKind);
    target.dialog.Write(widget);
    widget.WriteUInt32(target.widgetKey);
    widget.End();
    chunk.WriteInt32(textKind);
    chunk.WriteInt32(index);
    chunk.End();
}

bool gcUIControlString::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, kVersion, "gcUIControlString")) return false;
    cChunkReader bases;
    bool ok = bases.BeginVersion(stream, 1, "gcStringLValue") && gcStringLValue::Read(stream, pool);
    ok = bases.End() && ok;
    cChunkReader widget;
    uint32_t kind = 0, key = 0;
    cObjectHandle dialog;
    // The target's chunk is opened only if the base part read, since otherwise the stream position
    // could not be relied on.
    if (ok && widget.BeginVersion(stream, kWidgetVersion, "gcDesiredUIWidget")) {
        kind = widget.ReadUInt32();
        ok = dialog.Read(widget, pool);
        key = widget.ReadUInt32();
        ok = widget.End() && ok;
    } else {
        ok = false;
    }
    // Read even after a failure so that chunk.End() closes the outer chunk on either path. The
    // values reach the fields only once everything has succeeded.
    const int32_t readKind = chunk.ReadInt32();
    const int32_t readIndex = chunk.ReadInt32();
    ok = chunk.End() && ok;
    if (!ok) return false;
    target.widgetKind = kind;
    target.dialog = dialog;
    target.widgetKey = key;
    textKind = readKind;
    index = readIndex;
    return true;
}

void gcUIControlString::ToScriptText(std::string& text) const {
    std::string widget;
    target.AppendTargetText(widget);
    text += widget;
    text += ".Text";
    if (textKind != kParameterText) return;
    // Sixteen characters hold the longest case: "[-2147483648]" takes 13 and the terminator one
    // more.
    char parameter[16];
    std::snprintf(parameter, sizeof parameter, "[%i]", index);
    text += parameter;
}

void gcUIControlString::GetDisplayName(char* buffer) const {
    std::string text;
    ToScriptText(text);
    // The buffer must have room for kTextSize characters; a longer script text is cut to fit.
    StrCopyN(buffer, text.c_str(), cNameKey::kTextSize);
}

void gcUIControlString::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                        void* context2) {
    // The value reports itself under its parent first, then the target's references with itself as
    // their parent.
    if (callback != nullptr) callback(parent, this, context);
    target.VisitReferences(mask, this, callback, context, context2);
}

void gcUIControlString::CopyFrom(const cBase* other) {
    const gcUIControlString* source = Cast(other);
    if (source == nullptr || source == this) return;
    target.CopyFrom(&source->target);
    textKind = source->textKind;
    index = source->index;
}

gcUITextControl* gcUIControlString::FindControl() const {
    // The cast is needed because this method is const and FindWidget is called on a non-const
    // target.
    return gcUITextControl::Cast(
        const_cast<gcDesiredUIWidget&>(target).FindWidget(gcUITextControl::GetStaticType(), 0));
}

void gcUIControlString::GetStringRef(cEntryRef& out) const {
    const gcUITextControl* control = FindControl();
    out = control != nullptr ? control->GetValidStringRef() : cEntryRef{};
}

void gcUIControlString::GetText(char16_t* buffer, uint32_t size) {
    if (size == 0) return;
    // Terminated before anything can fail, so an unresolved control or a null parameter leaves an
    // empty string. A size of 0 has no room even for that and returns earlier.
    buffer[0] = u'\0';
    gcUITextControl* control = FindControl();
    if (control == nullptr) return;
    if (textKind == kParameterText) {
        int32_t capacity = 0;
        const char16_t* parameter = control->GetParameter(index, &capacity);
        if (parameter != nullptr) WStrCopyN(buffer, parameter, size);
        return;
    }
    WStrCopyN(buffer, control->GetText(), size);
}

void gcUIControlString::AssignFrom(gcStringValue& other) {
    // TextIndex() picks the destination: textKind 1 with index 3 gives 3, while other kinds give
    // -1 for the main text, whatever index holds.
    if (gcUITextControl* control = FindControl()) control->AssignFromString(&other, TextIndex());
}

void gcUIControlString::SetText(const char16_t* text) {
    if (gcUITextControl* control = FindControl()) control->SetText(text, TextIndex());
}
