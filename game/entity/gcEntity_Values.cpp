// The entity's script slots (variables, constants, time-since counters), the
// volume offsets of its sounds and the offsets from its bones.
#include "game/data/gcEnumeration.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/entity/gcEntityValueRecord.h"
#include "engine/audio_input/eSound.h"

namespace {

// The element of the list the position names at the entry's index, or null
// when the position is -1 or the index is -1 or past the array.
template <class T>
T* SlotAt(cArray<cArray<T>>& lists, int32_t position, const cEntryRef& entry) {
    // The position comes from a template lookup while the lists belong to the entity, so it is
    // checked against their real count as well as against -1.
    if (position < 0 || position >= lists.GetCount()) return nullptr;
    const int32_t index = gcEnumerationEntryRef(entry).GetIndex(0);
    cArray<T>& list = lists[position];
    return index >= 0 && index < list.GetCount() ? &list[index] : nullptr;
}

}  // namespace

bool gcEntity::HasVariables(const cObjectHandle& enumeration) const {
    const gcEntityTemplate* source = GetTemplate();
    // The handle must resolve to an enumeration before the template is searched, so an empty or
    // foreign handle answers false.
    return source != nullptr && gcEnumeration::Cast(enumeration.Get()) != nullptr &&
           source->FindVariable(enumeration) >= 0;
}

bool gcEntity::HasConstants(const cObjectHandle& enumeration) const {
    const gcEntityTemplate* source = GetTemplate();
    return source != nullptr && gcEnumeration::Cast(enumeration.Get()) != nullptr &&
           source->FindConstant(enumeration) >= 0;
}

float gcEntity::GetVariable(const cEntryRef& entry) const {
    const gcEntityTemplate* source = GetTemplate();
    if (source == nullptr) return 0.0f;
    // SlotAt takes lists it may hand out for writing, hence the cast; this method only reads
    // through the slot.
    auto& lists = const_cast<cArray<cArray<float>>&>(variables);
    const float* slot = SlotAt(lists, source->FindVariable(entry.container), entry);
    return slot != nullptr ? *slot : 0.0f;
}

void gcEntity::SetVariable(const cEntryRef& entry, float value) {
    const gcEntityTemplate* source = GetTemplate();
    if (source == nullptr) return;
    // A value for an entry without a slot is dropped silently, and no slot is created for it.
    if (float* slot = SlotAt(variables, source->FindVariable(entry.container), entry)) *slot = value;
}

float gcEntity::GetConstant(const cEntryRef& entry) const {
    const gcEntityTemplate* source = GetTemplate();
    if (source == nullptr) return 0.0f;
    const int32_t position = source->FindConstant(entry.container);
    // Constants are read from the template's records, not from arrays of the entity, so SlotAt
    // cannot serve here and the index is checked against the record's own values.
    gcEntityValueRecord* record =
        position >= 0 ? gcEntityValueRecord::Cast(source->constants.GetElement(uint32_t(position))) : nullptr;
    if (record == nullptr) return 0.0f;
    const int32_t index = gcEnumerationEntryRef(entry).GetIndex(0);
    return index >= 0 && index < record->values.GetCount() ? record->values[index] : 0.0f;
}

int32_t gcEntity::GetTimeSince(const cEntryRef& entry) const {
    const gcEntityTemplate* source = GetTemplate();
    if (source == nullptr) return 0;
    auto& lists = const_cast<cArray<cArray<uint32_t>>&>(timeSince);
    const uint32_t* slot = SlotAt(lists, source->FindTimeSince(entry.container), entry);
    // Counters are stored unsigned and handed out signed, so -1 passed to SetTimeSince comes back
    // as -1. A missing slot reads as 0, just like a counter that stands at 0.
    return slot != nullptr ? int32_t(*slot) : 0;
}

void gcEntity::SetTimeSince(const cEntryRef& entry, int32_t ticks) {
    const gcEntityTemplate* source = GetTemplate();
    if (source == nullptr) return;
    if (uint32_t* slot = SlotAt(timeSince, source->FindTimeSince(entry.container), entry)) *slot = uint32_t(ticks);
}

// ---- Sound volume offsets ----

float gcEntity::GetSoundVolumeOffset(int32_t index) const {
    // Gives the stored offset even while it is switched off; AppliedSoundVolumeOffset is the one
    // that heeds the switch.
    return index >= 0 && index < soundVolumeOffsets.GetCount() ? soundVolumeOffsets[index] : 0.0f;
}

float gcEntity::AppliedSoundVolumeOffset(int32_t index) const {
    // The switch array is empty until the first successful resize in SetSoundVolumeOffset, so an
    // index past its end counts as off.
    const bool on = index >= 0 && index < soundVolumeOffsetOn.GetCount() && soundVolumeOffsetOn[index] != 0;
    return on ? GetSoundVolumeOffset(index) : 0.0f;
}

void gcEntity::SetSoundVolumeOffset(int32_t index, float offset, bool enable) {
    eSound* sound = SoundForRate(index);
    // Both arrays are grown to the number of sounds before anything changes. If either resize
    // fails, the sound's volume scale is left as it was.
    if (sound == nullptr || !soundVolumeOffsets.Resize(sounds.GetCount(), 0.0f) ||
        !soundVolumeOffsetOn.Resize(sounds.GetCount(), uint8_t(0))) {
        return;
    }
    // The scale already contains the offset applied earlier, so that one is taken out before the
    // new one goes in. With a scale of 1.0 and 0.25 applied, setting 0.5 goes through 0.75 to
    // 1.25; setting it with enable false stops at 0.75 and only remembers the 0.5. The two stores
    // must stay between the subtraction and the addition, since both ask for the currently applied
    // offset.
    sound->volumeScale -= AppliedSoundVolumeOffset(index);
    soundVolumeOffsets[index] = offset;
    soundVolumeOffsetOn[index] = enable ? 1 : 0;
    sound->volumeScale += AppliedSoundVolumeOffset(index);
}

// ---- Offsets from bones ----

cTransform gcEntity::GetBoneFrame(const cNameKey& bone) {
    cTransform frame;
    (void)FindBoneMatrix(bone, false, frame);
    // The lookup's result is dropped, so callers cannot tell a missing bone from a found one.
    return frame;
}

cVector3 gcEntity::GetVectorToPoint(const cNameKey& bone, const cVector3& point) {
    cVector3 offset;
    // Points from the bone to the point: a bone at x 1 and a point at x 4 give x 3.
    offset.SetSubtract(point, GetBoneFrame(bone).translation);
    return offset;
}

cVector3 gcEntity::GetVectorToEntity(const cNameKey& bone, gcEntity& other, const cNameKey& otherBone) {
    // The other entity's bone position serves as the point, so the vector runs from this entity's
    // bone to the other's.
    return GetVectorToPoint(bone, other.GetBoneFrame(otherBone).translation);
}
