/*
 * Supplies the shared parts of string values: the empty base chunk, and the transfer of text
 * between values through a wide buffer on the stack.
 */
#include "game/script/gcStringValue.h"

#include "cCore/cOwnedPtr.h"
#include "cCore/cString.h"
#include "cCore/cTypeTable.h"
#include "game/script/gcExpression.h"

BRZ_IMPLEMENT_CLASS(gcStringValue, cBase, TypeId::gcStringValue);
BRZ_IMPLEMENT_CLASS(gcStringLValue, gcStringValue, TypeId::gcStringLValue);

void gcStringValue::Write(cObjectStream& stream) const {
    gcExpression::WriteEmptyChunk(stream);
}

bool gcStringValue::Read(cObjectStream& stream, cMemPool*) {
    return gcExpression::ReadEmptyChunk(stream);
}

void gcStringValue::GetStringRef(cEntryRef& out) const {
    out = cEntryRef{};
}

void gcStringValue::GetNarrowText(char* buffer, uint32_t size) {
    char16_t text[kTextCapacity];
    // Terminated first, so the conversion below reads an empty text even if GetText writes
    // nothing.
    text[0] = u'\0';
    GetText(text, kTextCapacity);
    WStrToStrN(buffer, text, size);
}

void gcStringLValue::AssignFrom(gcStringValue& other) {
    char16_t text[kTextCapacity];
    text[0] = u'\0';
    other.GetText(text, kTextCapacity);
    // The text is complete in the local buffer before SetText runs, so a value can be assigned
    // from itself.
    SetText(text);
}

void gcStringValue::AppendValueText(const cOwnedPtr& value, std::string& text) {
    const gcStringValue* string = Cast(value.Get());
    if (string == nullptr) {
        text += "<none>";
        return;
    }
    char name[kDisplayNameSize] = {};
    string->GetDisplayName(name);
    // GetDisplayName is given no size; the forced terminator bounds the append to 255 characters.
    name[kDisplayNameSize - 1] = '\0';
    text += name;
}

void gcStringValue::CopyDisplayName(const std::string& text, char* buffer) {
    StrCopyN(buffer, text.c_str(), kDisplayNameSize);
}
