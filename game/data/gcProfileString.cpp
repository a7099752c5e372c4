/*
 * Gives scripts one text of a profile or of a profile-slot record, to read or to assign. The field
 * number picks the text and the index operand picks the profile or slot. Nothing is cached: each
 * access looks up the current settings again, so a value stays usable when the game or the current
 * profile changes. Slot names take a path of their own past SelectProfile and can only be read.
 */
#include "game/data/gcProfileString.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cString.h"
#include "cCore/cTypeTable.h"
#include "game/data/gcDataServices.h"
#include "game/data/gcGameSettings.h"
#include "game/script/gcScriptGlobals.h"

#include <string>

BRZ_IMPLEMENT_CLASS(gcProfileString, gcStringLValue, TypeId::gcProfileString);

namespace {

constexpr int32_t kNameField = 0;
constexpr int32_t kSettingField = 1;
constexpr int32_t kSlotField = 2;
constexpr int32_t kNewNameField = 3;
constexpr int32_t kDisplayNameField = 4;  // 4 and 5

// At most eight narrowed characters of the text into the 9-byte name.
void NarrowName(const char16_t* text, char (&out)[gcProfile::kNewNameSize]) {
    WStrToStr(out, text);
}

}  // namespace

// The order is base, index, field, entry, and Read takes them back in the same order, so a change
// here needs the same change there.
void gcProfileString::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcStringLValue::Write(stream);
    index.WriteInChunk(chunk);
    chunk.WriteInt32(field);
    entry.Write(stream);
    chunk.End();
}

bool gcProfileString::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    // When the chunk or the base fails, the read ends before the index, field or entry are
    // touched.
    if (!chunk.Open(stream, kVersion) || !gcStringLValue::Read(stream, pool)) return chunk.Abandon();
    bool ok = index.ReadInChunk(chunk);
    field = chunk.ReadInt32();
    ok = ok && entry.Read(stream, pool);
    // End is called first, so the chunk is closed even when the index or the entry failed.
    return chunk.End() && ok;
}

void gcProfileString::GetDisplayName(char* buffer) const {
    std::string text = "Profile[";
    gcExpression::AppendOptionalText(index, text);
    // The backslashes keep the question marks from being taken as part of a trigraph; the text
    // holds three plain ones.
    text += "].\?\?\?";
    if (field == kSettingField) {
        text += ".String[";
        entry.AppendTextWithIndex(text, false);
        text += "]";
    }
    CopyDisplayName(text, buffer);
}

void gcProfileString::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                      void* context2) {
    gcStringLValue::VisitReferences(mask, parent, callback, context, context2);
    // The operand and the entry belong to this object, so they are visited with it as parent,
    // while the base gets the caller's parent.
    VisitOperand(index.Get(), mask, this, callback, context, context2);
    entry.VisitReferences(mask, this, callback, context, context2);
}

void gcProfileString::CopyFrom(const cBase* other) {
    const gcProfileString* from = Cast(other);
    if (from == nullptr || from == this) return;
    index.Assign(from->index);
    field = from->field;
    entry.CopyFrom(&from->entry);
}

int32_t gcProfileString::IndexValue() {
    // For example 2.9 gives 2 and -0.9 gives 0, so only values of -1.0 and below become negative.
    return index.IsSet() ? FloatToInt32(index.Evaluate()) : 0;
}

// The session test comes before IndexValue, so a running session ignores the index expression
// without evaluating it.
gcProfile* gcProfileString::SelectProfile() {
    const gcGameSettings* settings = gcFlowServices::CurrentSettings();
    if (settings == nullptr) return nullptr;
    // In a session every machine's player is its current profile.
    if (!index.IsSet() || (NetworkSessionFlags & NetworkSessionRunning) != 0) return settings->GetCurrentProfile();
    return settings->GetProfile(IndexValue());
}

void gcProfileString::GetText(char16_t* buffer, uint32_t size) {
    // The returns below write nothing more and rely on BeginText for the empty result.
    if (!BeginText(buffer, size)) return;
    // Slot records belong to the settings and not to a profile, so the index counts here even in a
    // network session.
    if (field == kSlotField) {
        const gcGameSettings* settings = gcFlowServices::CurrentSettings();
        const int32_t slot = IndexValue();
        if (settings == nullptr || slot < 0 || slot >= settings->profileSlots.GetCount()) return;
        // The name follows the record's first byte; the record's end bounds it.
        const auto& bytes = settings->profileSlots[slot].bytes;
        char name[sizeof(bytes)] = {};
        StrCopyN(name, reinterpret_cast<const char*>(bytes + 1), sizeof(bytes) - 1);
        StrToWStrN(buffer, name, size);
        return;
    }
    const gcProfile* profile = SelectProfile();
    if (profile == nullptr) return;
    switch (field) {
    case kNameField: StrToWStrN(buffer, profile->name.text, size); break;
    case kSettingField:
        if (const gcProfileText* text =
                gcFlowServices::CurrentSettings()->FindSetText(*const_cast<gcProfile*>(profile), entry.GetEntry())) {
            WStrCopyN(buffer, text->text, size);
        }
        break;
    case kNewNameField: StrToWStrN(buffer, profile->newName, size); break;
    case kDisplayNameField:
    // Field 4 gives display name 0 and field 5 display name 1.
    case kDisplayNameField + 1: WStrCopyN(buffer, profile->displayNames[field - kDisplayNameField], size); break;
    default: break;
    }
}

void gcProfileString::SetText(const char16_t* text) {
    if (field == kSlotField) return;
    gcProfile* profile = SelectProfile();
    if (profile == nullptr) return;
    // Null is taken as the empty text, so assigning it clears the field.
    if (text == nullptr) text = u"";
    switch (field) {
    case kNameField: {
        char name[gcProfile::kNewNameSize] = {};
        NarrowName(text, name);
        profile->SetName(name);
        break;
    }
    case kSettingField:
        // An entry that finds no text in this profile gives null, and the assignment is dropped.
        if (gcProfileText* place = gcFlowServices::CurrentSettings()->FindSetText(*profile, entry.GetEntry())) {
            WStrCopy(place->text, text);
        }
        break;
    case kNewNameField: NarrowName(text, profile->newName); break;
    case kDisplayNameField:
    case kDisplayNameField + 1: WStrCopy(profile->displayNames[field - kDisplayNameField], text); break;
    default: break;
    }
}
