/*
 * Implements a script statement that either stops a channel of an entity or plays one randomly
 * drawn sound on it and answers its length. Evaluate settles the target, channel and stop case
 * first, then draws the sound, and after that works out volume, pitch and controller, leaving
 * early with 0.0 when there is nothing to play. Write and Read share one field order, with Read
 * also filling in what older versions lack. VisitReferences and CopyFrom have to cover the same
 * fields, so a new field touches all four.
 */
#include "game/entity/gcDoEntityPlaySound.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cMath.h"
#include "cCore/cRandom.h"
#include "cCore/cTypeTable.h"
#include "engine/audio_input/eSoundData.h"
#include "game/data/gcDesiredObjectKinds.h"
#include "game/entity/gcEntityStatementTargets.h"
#include "game/script/gcValRandomNumber.h"
#include "game/script/gcEvaluateNode.h"

#include <cmath>

BRZ_IMPLEMENT_CLASS(gcDoEntityPlaySound, gcAction, TypeId::gcDoEntityPlaySound);

namespace {

// first alone, or a draw between first and second when both are set (the
// bounds in ascending order; first stays the low one when either is NaN).
float FixedOrRandom(const gcOperand& first, const gcOperand& second, float unset) {
    // The first operand decides: without it the default is the answer even if the second is set.
    // With 0.8 and 0.4 the bounds are swapped to 0.4 and 0.8, and a RandomUnit of 0.5 gives 0.6.
    if (!first.IsSet()) return unset;
    float low = EvaluateOperand(first);
    if (!second.IsSet()) return low;
    float high = EvaluateOperand(second);
    if (high < low) std::swap(low, high);
    return low + RandomUnit() * (high - low);
}

void AppendFixedOrRandomText(const gcOperand& first, const gcOperand& second, const char* unset,
                             std::string& text) {
    // The second operand is tested first because its presence alone calls for the two-part form;
    // the default text appears when neither is set.
    if (second.IsSet()) {
        gcExpression::AppendOptionalText(first, text);
        text += ", ";
        gcExpression::AppendOptionalText(second, text);
    } else if (first.IsSet()) {
        gcExpression::AppendOptionalText(first, text);
    } else {
        text += unset;
    }
}

}  // namespace

// ---- Stored form ----

void gcDoEntityPlaySound::Write(cObjectStream& stream) const {
    // The order here is the stored format. Read takes the fields back in the same sequence, so a
    // field added or moved needs a new kVersion and a branch there.
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    channel.WriteInChunk(chunk);
    entity.Write(stream);
    sounds.Write(chunk);
    for (const gcOperand* operand : {&volume, &volumeMax, &pitch, &pitchMax}) operand->WriteInChunk(chunk);
    chunk.WriteUInt8(stop);
    chunk.WriteUInt8(useController);
    controller.WriteInChunk(chunk);
    chunk.End();
}

bool gcDoEntityPlaySound::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kOldestVersion, kVersion) || !gcAction::Read(stream, pool))
        return chunk.Abandon();
    // Here and below the read stands to the left of "&& ok", so it still runs after an earlier
    // failure and the following fields are taken from their proper place in the stream.
    bool ok = channel.ReadInChunk(chunk);
    ok = entity.Read(stream, pool) && ok;
    if (chunk.version >= 4) {
        ok = sounds.Read(chunk, gcDesiredSoundData::GetStaticType()) && ok;
        for (gcOperand* operand : {&volume, &volumeMax, &pitch, &pitchMax})
            ok = operand->ReadInChunk(chunk) && ok;
    } else {
        // One sound, read into a one-element list of this statement's own.
        for (gcOperand* operand : {&volume, &volumeMax, &pitch, &pitchMax}) operand->Clear();
        // If the list cannot grow to one element, no object is created and the null makes the
        // whole read fail. The object is given the address of the list's first slot, so that slot
        // has to exist beforehand.
        cBase* sound = sounds.Resize(1) ? chunk.CreateObjectOfClass(TypeId::gcDesiredSoundData, pool, this,
                                                                    &sounds.data[0])
                                        : nullptr;
        ok = sound != nullptr && sound->Read(stream, pool) && ok;
    }
    // Any non-zero byte becomes 1, so a stored 7 is written back as 1.
    stop = chunk.ReadUInt8() != 0 ? 1 : 0;
    if (chunk.version >= 5) {
        useController = chunk.ReadUInt8() != 0 ? 1 : 0;
        ok = controller.ReadInChunk(chunk) && ok;
    } else {
        // Fields that older data lacks are reset explicitly, since this object may hold values
        // from before the read.
        useController = 0;
        controller.Clear();
    }
    return chunk.End() && ok;
}

void gcDoEntityPlaySound::VisitReferences(uint32_t mask, cBase* owner, cVisitCallback callback, void* context,
                                          void* context2) {
    // The base class is visited with the caller's owner, but the members with this statement as
    // their parent. Null list elements are skipped.
    gcAction::VisitReferences(mask, owner, callback, context, context2);
    VisitOperand(channel.Get(), mask, this, callback, context, context2);
    entity.VisitReferences(mask, this, callback, context, context2);
    for (uint32_t i = 0; i < sounds.GetCount(); ++i) {
        if (cBase* sound = sounds.GetElement(i))
            sound->VisitReferences(mask, this, callback, context, context2);
    }
    for (gcOperand* operand : {&volume, &volumeMax, &pitch, &pitchMax, &controller}) {
        VisitOperand(operand->Get(), mask, this, callback, context, context2);
    }
}

void gcDoEntityPlaySound::CopyFrom(const cBase* other) {
    // Cast gives null for an object of another class, and copying from itself is refused before
    // any field is assigned.
    const gcDoEntityPlaySound* source = Cast(other);
    if (source == nullptr || source == this) return;
    CopyActionFlags(*source);
    channel.Assign(source->channel);
    entity.CopyFrom(&source->entity);
    sounds.CopyFrom(source->sounds);
    volume.Assign(source->volume);
    volumeMax.Assign(source->volumeMax);
    pitch.Assign(source->pitch);
    pitchMax.Assign(source->pitchMax);
    stop = source->stop;
    useController = source->useController;
    controller.Assign(source->controller);
}

// ---- Running ----

float gcDoEntityPlaySound::Evaluate() {
    gcEntity* target = EntityOf(entity);
    if (target == nullptr) return 0.0f;
    const int32_t index = FloatToInt32(EvaluateOperand(channel));
    // On an entity another machine controls, a local-only channel is neither played nor stopped
    // here. The test therefore has to stay ahead of the stop branch.
    if (!target->IsLocallyControlled() && target->IsChannelLocalOnly(index)) return 0.0f;
    if (stop != 0) {
        target->StopSound(index);
        return 0.0f;
    }
    const uint32_t count = sounds.GetCount();
    if (count == 0) return 0.0f;
    // The empty list has already returned, so the upper bound is at least 0; three sounds give the
    // bounds 0 and 2.
    const int64_t chosen = ScriptRandomIntInRange(0, int64_t(count) - 1);
    gcDesiredSoundData* reference = gcDesiredSoundData::Cast(sounds.GetElement(uint32_t(chosen)));
    // An empty slot, an element of another class and a reference that finds no sound data all end
    // as null here, and the statement answers 0.0 without trying another sound.
    const eSoundData* data = reference != nullptr ? eSoundData::Cast(reference->FindTarget(0)) : nullptr;
    if (data == nullptr) return 0.0f;
    // A NaN volume, which the clamp keeps, plays silent.
    float level = ClampToRange(FixedOrRandom(volume, volumeMax, 1.0f), 0.0f, 1.0f);
    if (std::isnan(level)) level = 0.0f;
    const float semitones = FixedOrRandom(pitch, pitchMax, 0.0f);
    // Pitch is given in semitones and turned into a rate factor: 12 gives about 2.0, -12 about
    // 0.5, and the default 0 exactly 1.0.
    const float factor = float(std::pow(kSemitone, double(semitones)));
    // The controller operand is evaluated only when the flag is set; otherwise -1 is passed along
    // with a false flag.
    const int32_t pad = useController != 0 ? int16_t(FloatToInt32(EvaluateOperand(controller))) : -1;
    target->PlaySound(index, data->GetHandle(), level, factor, 0, useController != 0, pad);
    // The length is asked for with the same factor that was played, so a script waiting on the
    // answer follows the pitch that was drawn.
    return data->GetSeconds(factor);
}

// ---- Text ----

void gcDoEntityPlaySound::ToScriptText(std::string& text) const {
    entity.AppendTargetText(text);
    text += stop != 0 ? ".StopChannel( " : ".PlaySound( ";
    // Sounds, volume and pitch mean nothing to a stop, so its text goes straight to the channel,
    // as in "E.StopChannel( [ Channel = 2 ] )".
    if (stop == 0) {
        text += "[ ";
        for (uint32_t i = 0; i < sounds.GetCount(); ++i) {
            if (i != 0) text += ", ";
            const gcDesiredObject* sound = gcDesiredObject::Cast(sounds.GetElement(i));
            if (sound != nullptr) {
                sound->AppendTargetText(text);
            } else {
                text += "<none>";
            }
        }
        text += " ], [ Volume = ";
        AppendFixedOrRandomText(volume, volumeMax, "1.0", text);
        text += " ], [ Pitch = ";
        AppendFixedOrRandomText(pitch, pitchMax, "0.0", text);
        text += " ], ";
    }
    text += "[ Channel = ";
    gcExpression::AppendOptionalText(channel, text);
    text += " ]";
    if (useController != 0) {
        text += ", [ Controller = ";
        gcExpression::AppendOptionalText(controller, text);
        text += " ]";
    }
    text += " )";
}
