/*
 * Script values that read an entity's slots and sound offsets as floats and, for the assignable
 * ones, write them back. Evaluate finds its entity through TargetEntity and Assign through
 * LocalTargetEntity; without one, Evaluate returns a fallback number and Assign does nothing. The
 * shared bases hold the operands and do the stream, visit, copy and text work, so the classes
 * built on them add little beyond the call on the entity. Write and Read must handle the same
 * fields in the same order, and a new operand has to reach VisitReferences and the copy as well.
 */
#include "game/entity/gcEntitySlotValues.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cObject.h"
#include "cCore/cTypeTable.h"
#include "engine/audio_input/eSound.h"
#include "game/data/gcEnumeration.h"
#include "game/script/gcTicks.h"

#include <cmath>

BRZ_IMPLEMENT_CLASS(gcValEntityVariable, gcLValue, TypeId::gcValEntityVariable);
BRZ_IMPLEMENT_CLASS(gcValEntityConstant, gcValue, TypeId::gcValEntityConstant);
BRZ_IMPLEMENT_CLASS(gcValEntityTimeSince, gcLValue, TypeId::gcValEntityTimeSince);
BRZ_IMPLEMENT_CLASS(gcValEntityHasTimeSince, gcValue, TypeId::gcValEntityHasTimeSince);
BRZ_IMPLEMENT_CLASS(gcValEntityHasVariables, gcValue, TypeId::gcValEntityHasVariables);
BRZ_IMPLEMENT_CLASS(gcValEntityHasConstants, gcValue, TypeId::gcValEntityHasConstants);
BRZ_IMPLEMENT_CLASS(gcValEntitySoundFrequency, gcLValue, TypeId::gcValEntitySoundFrequency);

// ---- The entry values ----

template <class Base>
void gcEntityEntryValueOf<Base>::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    Base::Write(stream);
    this->target.Write(stream);
    entry.Write(stream);
    chunk.End();
}

template <class Base>
bool gcEntityEntryValueOf<Base>::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    // A failure up to here leaves at once through Abandon; later ones gather in ok, and End still
    // runs.
    if (!chunk.Open(stream, kVersion) || !Base::Read(stream, pool)) return chunk.Abandon();
    bool ok = this->target.Read(stream, pool);
    // The call stands left of && so that the entry is read even when the target has failed.
    ok = entry.Read(stream, pool) && ok;
    return chunk.End() && ok;
}

template <class Base>
void gcEntityEntryValueOf<Base>::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback,
                                                 void* context, void* context2) {
    Base::VisitReferences(mask, parent, callback, context, context2);
    // The base is visited under the caller's parent, while the operands name this value as theirs.
    this->target.VisitReferences(mask, this, callback, context, context2);
    entry.VisitReferences(mask, this, callback, context, context2);
}

template <class Base>
void gcEntityEntryValueOf<Base>::CopyEntryFrom(const gcEntityEntryValueOf& other) {
    this->target.CopyFrom(&other.target);
    entry.CopyFrom(&other.entry);
}

template <class Base>
void gcEntityEntryValueOf<Base>::AppendEntryText(std::string& text, const char* prefix, bool allowAny) const {
    this->target.AppendTargetText(text);
    // The prefix brings its own opening bracket: ".Variable[" gives the target, ".Variable[", the
    // entry's text and the "]" added below.
    text += prefix;
    entry.AppendTextWithIndex(text, allowAny);
    text += ']';
}

// The member bodies live in this source file, so both bases in use are instantiated here; a class
// built on another base needs its own line or fails to link.
template class gcEntityEntryValueOf<gcValue>;
template class gcEntityEntryValueOf<gcLValue>;

void gcValEntityVariable::CopyFrom(const cBase* other) {
    const gcValEntityVariable* from = Cast(other);
    // A null from Cast, or a copy onto itself, leaves this value unchanged.
    if (from != nullptr && from != this) CopyEntryFrom(*from);
}

float gcValEntityVariable::Evaluate() {
    const gcEntity* entity = TargetEntity(1);
    // A missing entity reads as 0.0, which a script cannot tell from a variable holding 0.0.
    return entity != nullptr ? entity->GetVariable(entry.GetEntry()) : 0.0f;
}

void gcValEntityVariable::Assign(float value) {
    // Without a locally controlled entity the value is dropped silently.
    if (gcEntity* entity = LocalTargetEntity(1)) entity->SetVariable(entry.GetEntry(), value);
}

void gcValEntityVariable::ToScriptText(std::string& text) const { AppendEntryText(text, ".Variable[", false); }

void gcValEntityConstant::CopyFrom(const cBase* other) {
    const gcValEntityConstant* from = Cast(other);
    if (from != nullptr && from != this) CopyEntryFrom(*from);
}

float gcValEntityConstant::Evaluate() {
    const gcEntity* entity = TargetEntity(1);
    return entity != nullptr ? entity->GetConstant(entry.GetEntry()) : 0.0f;
}

void gcValEntityConstant::ToScriptText(std::string& text) const { AppendEntryText(text, ".Constant[", false); }

void gcValEntityTimeSince::CopyFrom(const cBase* other) {
    const gcValEntityTimeSince* from = Cast(other);
    if (from != nullptr && from != this) CopyEntryFrom(*from);
}

float gcValEntityTimeSince::Evaluate() {
    const gcEntity* entity = TargetEntity(1);
    // The entity counts in ticks while scripts work in seconds, hence this conversion and its
    // reverse in Assign.
    return entity != nullptr ? TicksToSeconds(entity->GetTimeSince(entry.GetEntry())) : 0.0f;
}

void gcValEntityTimeSince::Assign(float value) {
    if (gcEntity* entity = LocalTargetEntity(1)) entity->SetTimeSince(entry.GetEntry(), SecondsToTicks(value));
}

void gcValEntityTimeSince::ToScriptText(std::string& text) const { AppendEntryText(text, ".TimeSince[", false); }

void gcValEntityHasTimeSince::CopyFrom(const cBase* other) {
    const gcValEntityHasTimeSince* from = Cast(other);
    if (from != nullptr && from != this) CopyEntryFrom(*from);
}

float gcValEntityHasTimeSince::Evaluate() {
    const gcEntity* entity = TargetEntity(1);
    // The container alone decides, so two entries of the same enumeration give the same answer.
    return entity != nullptr && entity->HasTimeSince(entry.GetEntry().container) ? 1.0f : 0.0f;
}

void gcValEntityHasTimeSince::ToScriptText(std::string& text) const {
    // allowAny is true here and false for the other entry values, in keeping with Evaluate, which
    // ignores the entry chosen within the enumeration.
    AppendEntryText(text, ".HasTimeSince[", true);
}

// ---- The slot declarations ----

void gcValEntityHasSlots::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcValue::Write(stream);
    target.Write(stream);
    enumeration.Write(chunk);
    chunk.End();
}

bool gcValEntityHasSlots::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcValue::Read(stream, pool)) return chunk.Abandon();
    bool ok = target.Read(stream, pool);
    ok = enumeration.Read(chunk, pool) && ok;
    return chunk.End() && ok;
}

void gcValEntityHasSlots::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                          void* context2) {
    gcValue::VisitReferences(mask, parent, callback, context, context2);
    target.VisitReferences(mask, this, callback, context, context2);
    VisitHandle(enumeration, mask, this, callback, context, context2);
}

void gcValEntityHasSlots::CopySlotsFrom(const gcValEntityHasSlots& other) {
    target.CopyFrom(&other.target);
    enumeration = other.enumeration;
}

void gcValEntityHasSlots::AppendSlotsText(std::string& text, const char* prefix) const {
    target.AppendTargetText(text);
    text += prefix;
    const gcEnumeration* named = gcEnumeration::Cast(enumeration.Get());
    // The raw handle value is tested first, so that an empty handle stays apart from a set one
    // that no longer leads to an enumeration.
    if (enumeration.value == 0) {
        text += "<none>";
    } else if (named == nullptr) {
        text += "[???]";
    } else if (named->name.length == 0) {
        text += "( Unnamed )";
    } else {
        text.append(named->name.text, named->name.length);
    }
    text += ']';
}

void gcValEntityHasVariables::CopyFrom(const cBase* other) {
    const gcValEntityHasVariables* from = Cast(other);
    if (from != nullptr && from != this) CopySlotsFrom(*from);
}

float gcValEntityHasVariables::Evaluate() {
    const gcEntity* entity = TargetEntity(1);
    // A missing entity counts as declaring nothing.
    return entity != nullptr && entity->HasVariables(enumeration) ? 1.0f : 0.0f;
}

void gcValEntityHasVariables::ToScriptText(std::string& text) const { AppendSlotsText(text, ".HasVariables["); }

void gcValEntityHasConstants::CopyFrom(const cBase* other) {
    const gcValEntityHasConstants* from = Cast(other);
    if (from != nullptr && from != this) CopySlotsFrom(*from);
}

float gcValEntityHasConstants::Evaluate() {
    const gcEntity* entity = TargetEntity(1);
    return entity != nullptr && entity->HasConstants(enumeration) ? 1.0f : 0.0f;
}

void gcValEntityHasConstants::ToScriptText(std::string& text) const { AppendSlotsText(text, ".HasConstants["); }

// ---- gcValEntitySoundFrequency ----

namespace {
// 1 / ln(1.0594631), the step of one semitone, computed once in float.
const float kInverseLogSemitone = 1.0f / std::log(1.0594631f);
}  // namespace

void gcValEntitySoundFrequency::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcLValue::Write(stream);
    target.Write(stream);
    soundIndex.WriteInChunk(chunk);
    chunk.WriteBool(volumeForm);
    chunk.WriteBool(semitoneForm);
    chunk.WriteBool(markAsSet);
    chunk.End();
}

bool gcValEntitySoundFrequency::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    // Chunks from kOldestVersion up to kVersion are accepted; the other values here name a single
    // version.
    if (!chunk.Open(stream, kOldestVersion, kVersion) || !gcLValue::Read(stream, pool)) return chunk.Abandon();
    bool ok = target.Read(stream, pool);
    ok = soundIndex.ReadInChunk(chunk) && ok;
    // What an older chunk lacks takes the defaults.
    volumeForm = chunk.version >= 2 && chunk.ReadBool();
    // The short circuit matters: an older chunk holds no such flag, so ReadBool must not run. A
    // version 2 chunk supplies volumeForm and leaves the other two flags true; a version 1 chunk
    // supplies none and gets false, true, true.
    semitoneForm = chunk.version < 3 || chunk.ReadBool();
    markAsSet = chunk.version < 3 || chunk.ReadBool();
    return chunk.End() && ok;
}

void gcValEntitySoundFrequency::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback,
                                                void* context, void* context2) {
    gcLValue::VisitReferences(mask, parent, callback, context, context2);
    target.VisitReferences(mask, this, callback, context, context2);
    VisitOperand(soundIndex.Get(), mask, this, callback, context, context2);
}

void gcValEntitySoundFrequency::CopyFrom(const cBase* other) {
    const gcValEntitySoundFrequency* from = Cast(other);
    if (from == nullptr || from == this) return;
    target.CopyFrom(&from->target);
    soundIndex.Assign(from->soundIndex);
    volumeForm = from->volumeForm;
    semitoneForm = from->semitoneForm;
    markAsSet = from->markAsSet;
}

gcEntity* gcValEntitySoundFrequency::FindSound(gcEntity* entity, int32_t& index) {
    // index is left alone when there is no entity, so the callers start it at 0.
    if (entity == nullptr) return nullptr;
    // NaN and values out of range name no sound.
    index = soundIndex.IsSet() ? FloatToInt32(soundIndex.Evaluate()) : 0;
    // This lookup is the range check for the index: callers may use it on soundRatios only after
    // an entity has come back.
    return entity->GetRateSound(index) != nullptr ? entity : nullptr;
}

float gcValEntitySoundFrequency::Evaluate() {
    int32_t index = 0;
    gcEntity* entity = FindSound(TargetEntity(1), index);
    // volumeForm wins over semitoneForm, here as in Assign and ToScriptText.
    if (volumeForm) return entity != nullptr ? entity->GetSoundVolumeOffset(index) : 0.0f;
    const float multiplier = entity != nullptr ? entity->soundRatios[index] : 0.0f;
    // Semitones are ln(multiplier) / ln(1.0594631): a multiplier of 2.0 gives 0.6931 * 17.312,
    // about 12, while 0.5 gives about -12 and 1.0 gives 0. A missing sound has the multiplier 0.0,
    // whose logarithm is the -inf.
    return semitoneForm ? std::log(multiplier) * kInverseLogSemitone : multiplier;
}

void gcValEntitySoundFrequency::Assign(float value) {
    int32_t index = 0;
    gcEntity* entity = FindSound(LocalTargetEntity(1), index);
    if (entity == nullptr) return;
    if (volumeForm) {
        entity->SetSoundVolumeOffset(index, value, markAsSet);
    } else {
        // The inverse of the reading: 12 semitones become 1.0594631^12, about 2.0, and -12 about
        // 0.5. In the plain form the value is the ratio itself.
        entity->SetSoundFrequencyRatio(index, semitoneForm ? std::pow(1.0594631f, value) : value, markAsSet);
    }
}

void gcValEntitySoundFrequency::ToScriptText(std::string& text) const {
    target.AppendTargetText(text);
    text += volumeForm ? ".SoundVolumeOffset[" : semitoneForm ? ".SoundPitchOffset[" : ".SoundFrequencyOffset[";
    AppendOptionalText(soundIndex, text);
    text += ']';
}
