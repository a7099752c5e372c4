/*
 * Fills a player profile from the game settings' sets, turns it into a bit record and back, and
 * runs the game's profile event for it. The settings own the profile and supply its defaults, its
 * player index and the group tables, so code that needs them goes through GetSettings and copes
 * with null. Volumes and vibration are not held in the profile: writing samples the live engine
 * state and reading sets it. Group A travels with the names and volumes, group B in a record of
 * its own, and each reader must take the fields in exactly its writer's order.
 */
#include "game/data/gcProfile.h"

#include "cCore/cBitStream.h"
#include "cCore/cCrc32.h"
#include "cCore/cFile.h"
#include "cCore/cObjectArray.h"
#include "cCore/cString.h"
#include "cCore/cTypeTable.h"
#include "engine/audio_input/eInput.h"
#include "engine/audio_input/eInputState.h"
#include "engine/audio_input/eSoundSystem.h"
#include "engine/video/eMoviePlayer.h"
#include "game/data/gcConfig.h"
#include "game/data/gcDataServices.h"
#include "game/data/gcGameSettings.h"
#include "game/data/gcNamedSet.h"
#include "game/data/gcStringTable.h"
#include "game/script/gcScriptFrame.h"
#include "game/script/gcStatementList.h"

#include <vector>

namespace {

constexpr uint32_t kProfileDataField = 28;
// The sound categories whose first fader a profile keeps, in record order.
constexpr int32_t kProfileCategories[] = {0, 2, 3, 1};

void CopyFloats(const cObjectArray& sets, cArray<cArray<float>>& out) {
    out.Clear();
    if (!out.Resize(static_cast<int32_t>(sets.GetCount()))) return;
    for (uint32_t i = 0; i < sets.GetCount(); ++i) {
        // An element that is not a float set keeps its place as an empty list, so the indices
        // after it still match the settings' sets.
        if (const gcFloatSet* set = gcFloatSet::Cast(sets.GetElement(i))) out[static_cast<int32_t>(i)] = set->values;
    }
}

void CopyTexts(const cObjectArray& sets, cArray<cArray<gcProfileText>>& out) {
    out.Clear();
    if (!out.Resize(static_cast<int32_t>(sets.GetCount()))) return;
    for (uint32_t i = 0; i < sets.GetCount(); ++i) {
        const gcStringSet* set = gcStringSet::Cast(sets.GetElement(i));
        cArray<gcProfileText>& texts = out[static_cast<int32_t>(i)];
        // A wrong type or a failed resize gives up only this set; the loop goes on with the next
        // one.
        if (set == nullptr || !texts.Resize(set->values.GetCount())) continue;
        for (int32_t k = 0; k < set->values.GetCount(); ++k) {
            // An unresolved string leaves the entry empty.
            if (const gcString* string = gcString::Cast(set->values[k].ResolveString(0))) {
                WStrCopy(texts[k].text, string->GetText());
            }
        }
    }
}

// The pad of the profile's player, or -1.
int32_t PlayerPad(const gcProfile& profile) {
    const int32_t pad = profile.GetInputDevice();
    // GetInputDevice can return a controller number that has no gamepad record, so the upper bound
    // is tested before callers use the result as an index into the records.
    return pad >= 0 && pad < kGamepadCount ? pad : -1;
}

void SetProgressWord(uint32_t value) {
    // The index is fixed at 0, so the word written does not depend on which profile is being
    // reset. Without a word nothing happens.
    if (uint32_t* word = gcFlowServices::PlayerSavedWord(0)) *word = value;
}

void WriteFloatLists(const cArray<cArray<float>>& lists, cBitStream& stream) {
    // The counts make the record self-describing: the lists {1.5, 2.0} and {} are written as 2,
    // then 2, 1.5, 2.0, then 0. ReadFloatLists needs them to step over lists it has no room for.
    WriteCompactUInt32(stream, static_cast<uint32_t>(lists.GetCount()));
    for (int32_t i = 0; i < lists.GetCount(); ++i) {
        WriteCompactUInt32(stream, static_cast<uint32_t>(lists[i].GetCount()));
        for (int32_t k = 0; k < lists[i].GetCount(); ++k) stream.WriteFloat(lists[i][k], true);
    }
}

void WriteTextLists(const cArray<cArray<gcProfileText>>& lists, cBitStream& stream) {
    WriteCompactUInt32(stream, static_cast<uint32_t>(lists.GetCount()));
    for (int32_t i = 0; i < lists.GetCount(); ++i) {
        WriteCompactUInt32(stream, static_cast<uint32_t>(lists[i].GetCount()));
        for (int32_t k = 0; k < lists[i].GetCount(); ++k) stream.WriteWideString(lists[i][k].text);
    }
}

// Counts beyond what the profile holds are read and dropped; a stream that
// runs out ends the read (each read past the end fails), so a huge count
// costs no more than the stream's bits.
bool ReadFloatLists(cArray<cArray<float>>& lists, cBitStream& stream) {
    uint32_t count = 0;
    if (!ReadCompactUInt32(stream, &count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t elements = 0;
        if (!ReadCompactUInt32(stream, &elements)) return false;
        // A null list means the value is read but has nowhere to go. Reading never resizes: two
        // floats in the stream for a list of three overwrite elements 0 and 1 and leave element 2
        // as it was, so the lists must have their size from the settings beforehand.
        cArray<float>* list = i < static_cast<uint32_t>(lists.GetCount()) ? &lists[static_cast<int32_t>(i)] : nullptr;
        for (uint32_t k = 0; k < elements; ++k) {
            float value = 0.0f;
            if (!stream.ReadFloat(&value, true)) return false;
            if (list != nullptr && k < static_cast<uint32_t>(list->GetCount())) (*list)[static_cast<int32_t>(k)] = value;
        }
    }
    return true;
}

bool ReadTextLists(cArray<cArray<gcProfileText>>& lists, cBitStream& stream) {
    uint32_t count = 0;
    if (!ReadCompactUInt32(stream, &count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entries = 0;
        if (!ReadCompactUInt32(stream, &entries)) return false;
        cArray<gcProfileText>* list =
            i < static_cast<uint32_t>(lists.GetCount()) ? &lists[static_cast<int32_t>(i)] : nullptr;
        for (uint32_t k = 0; k < entries; ++k) {
            // Each string is read into a fresh entry and stored only after a good read, so a
            // failing read leaves the profile's own entry untouched.
            gcProfileText text;
            if (!stream.ReadWideString(text.text, gcProfileText::kSize)) return false;
            if (list != nullptr && k < static_cast<uint32_t>(list->GetCount())) (*list)[static_cast<int32_t>(k)] = text;
        }
    }
    return true;
}

}  // namespace

BRZ_IMPLEMENT_CLASS(gcProfile, cNamed, TypeId::gcProfile);

uint32_t ProfileDataBytes() {
    const gcConfig* config = GetGameConfig();
    const uint32_t bytes = config != nullptr ? config->GetField(kProfileDataField) : 0;
    // A field of 0 or above 0x100000 (1048576 bytes) falls back to 4096, which bounds the block
    // that ComputeChecksum allocates.
    return bytes != 0 && bytes <= 0x100000u ? bytes : gcProfile::kDataBytes;
}

void gcProfile::CopyFrom(const cBase* other) {
    const gcProfile* source = Cast(other);
    if (source == nullptr || source == this) return;
    cNamed::CopyFrom(other);
    for (int i = 0; i < 2; ++i) WStrCopy(displayNames[i], source->displayNames[i]);
    floatsA = source->floatsA;
    textsA = source->textsA;
    floatsB = source->floatsB;
    textsB = source->textsB;
    StrCopy(newName, source->newName);
    // The checksum goes along with the contents, so the copy carries the value of the source's
    // last save or load and does not compute one of its own.
    checksum = source->checksum;
}

gcGameSettings* gcProfile::GetSettings() const {
    return gcGameSettings::Cast(owner);
}

int32_t gcProfile::GetPlayerIndex() const {
    const gcGameSettings* settings = GetSettings();
    return settings != nullptr ? settings->FindProfile(this) : -1;
}

int32_t gcProfile::GetInputDevice() const {
    constexpr int32_t kLastPlayer = 7;
    const int32_t player = GetPlayerIndex();
    // The range is tested before the look-up, so PlayerController is asked only for players 0 to
    // 7.
    return player >= 0 && player <= kLastPlayer ? gcFlowServices::PlayerController(player) : -1;
}

void gcProfile::Reset(bool apply) {
    // The sound, movie and pad defaults are the main thread's state: a game
    // read by a background round leaves them (its profiles are applied when
    // the main thread loads them).
    if (IsMainThread()) {
        for (int32_t category : kProfileCategories) SetSoundCategoryVolume(category, 0, 1.0f, 0);
        MovieVolume = 1.0f;
        if (const int32_t pad = PlayerPad(*this); pad >= 0) GetInputRecords().gamepads[pad].rumbleEnabled = 1;
    }
    SetProgressWord(0);
    // Without settings there is nothing to copy from, and both groups keep what they held.
    if (const gcGameSettings* settings = GetSettings()) {
        CopyFloats(settings->floatSetsA, floatsA);
        CopyTexts(settings->stringSetsA, textsA);
        CopyFloats(settings->floatSetsB, floatsB);
        CopyTexts(settings->stringSetsB, textsB);
    }
    // The groups are filled before the event runs, so its script sees the defaults. The checksum
    // is cleared after it, whatever the event did.
    if (apply) Apply(0.0f);
    checksum = 0;
}

// Names, group A, volumes, vibration and checksum stay as they are. The event's 1.0 lets a script
// tell this partial reset from the 0.0 of Reset.
void gcProfile::ResetGroupB(bool apply) {
    SetProgressWord(0);
    if (const gcGameSettings* settings = GetSettings()) {
        CopyFloats(settings->floatSetsB, floatsB);
        CopyTexts(settings->stringSetsB, textsB);
    }
    if (apply) Apply(1.0f);
}

void gcProfile::Apply(float value) {
    gcEvent* event = gcFlowServices::ProfileEvent();
    if (event == nullptr) return;  // no current game
    const gcGameSettings* settings = GetSettings();
    // Only the current profile clears the region states; applying another one leaves the map
    // alone. This comes before the event, so states that its script sets are not wiped again.
    if (settings != nullptr && settings->GetCurrentProfile() == this) gcFlowServices::ClearMapRegionStates();
    gcEventParams params;
    params.param[0] = value;
    gcEventContext context;
    gcStatementList::RunWithArgs(event, &context, &params);
}

// The sum covers the whole block, zero fill included, so it depends on ProfileDataBytes as well as
// on the record. WriteProfileBits samples the live faders and the pad, so moving a volume changes
// the result although no member of the profile did. Group B is not part of it.
uint32_t gcProfile::ComputeChecksum() const {
    std::vector<uint8_t> block(ProfileDataBytes(), 0);
    cBitStream stream(block.data(), static_cast<int32_t>(block.size()));
    WriteProfileBits(*this, stream);
    return Crc32(block.data(), block.size(), 0xFFFFFFFFu);
}

void WriteProfileBits(const gcProfile& profile, cBitStream& stream) {
    for (const char16_t* name : profile.displayNames) stream.WriteWideString(name);
    // The array's order 0, 2, 3, 1 is part of the record. ReadProfileBits walks the same array, so
    // reordering it would put the volumes of existing records on the wrong categories.
    for (int32_t category : kProfileCategories) stream.WriteFloat(GetSoundCategoryVolume(category, 0), true);
    stream.WriteFloat(MovieVolume, true);
    const int32_t pad = PlayerPad(profile);
    // The bit is written as 0 when the player has no pad, so the fields after it keep their place.
    stream.WriteBit(pad >= 0 && GetInputRecords().gamepads[pad].rumbleEnabled != 0);
    WriteFloatLists(profile.floatsA, stream);
    WriteTextLists(profile.textsA, stream);
    const gcGameSettings* settings = profile.GetSettings();
    // Without settings an empty list goes through the same call, as it does in ReadProfileBits, so
    // both sides take the same path.
    gcGameSettings::WriteSetBits(stream, settings != nullptr ? settings->tablesA : cArray<cObjectHandle>{});
}

// Values take effect as they are read and nothing is rolled back: when the stream ends after the
// second volume, the names and two faders have already changed although the result is false. A
// caller that needs the old state must keep it itself.
bool ReadProfileBits(gcProfile& profile, cBitStream& stream) {
    for (char16_t* name : profile.displayNames) {
        if (!stream.ReadWideString(name, gcProfile::kDisplayNameSize)) return false;
    }
    for (int32_t category : kProfileCategories) {
        float volume = 1.0f;
        if (!stream.ReadFloat(&volume, true)) return false;
        SetSoundCategoryVolume(category, 0, volume, 0);
    }
    if (!stream.ReadFloat(&MovieVolume, true)) return false;
    uint8_t vibration = 0;
    if (!stream.ReadBit(&vibration)) return false;
    // The bit has been consumed by now whether or not there is a pad to apply it to.
    if (const int32_t pad = PlayerPad(profile); pad >= 0) eInput::SetRumbleEnabled(pad, vibration != 0);
    if (!ReadFloatLists(profile.floatsA, stream) || !ReadTextLists(profile.textsA, stream)) return false;
    const gcGameSettings* settings = profile.GetSettings();
    return gcGameSettings::ReadSetBits(stream, settings != nullptr ? settings->tablesA : cArray<cObjectHandle>{});
}

void WriteProfileTables(const gcProfile& profile, cBitStream& stream) {
    WriteFloatLists(profile.floatsB, stream);
    WriteTextLists(profile.textsB, stream);
    const gcGameSettings* settings = profile.GetSettings();
    gcGameSettings::WriteSetBits(stream, settings != nullptr ? settings->tablesB : cArray<cObjectHandle>{});
}

bool ReadProfileTables(gcProfile& profile, cBitStream& stream) {
    // The texts begin where the floats end, so a failed float read must stop here and not try the
    // texts.
    if (!ReadFloatLists(profile.floatsB, stream) || !ReadTextLists(profile.textsB, stream)) return false;
    const gcGameSettings* settings = profile.GetSettings();
    return gcGameSettings::ReadSetBits(stream, settings != nullptr ? settings->tablesB : cArray<cObjectHandle>{});
}
