/*
 * Runs a script statement that starts a sound, stops it or stops a sound category, choosing by op.
 * Evaluate works out the fade first, then resolves the sound reference anew and passes the sound
 * data's handle to the sound system, so no playing sound is remembered here between runs. Write
 * and Read must keep the same field order, since values are read back by position. ToScriptText
 * builds the readable form from the same operands without running them.
 */
#include "game/data/gcDoPlay2dSound.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"
#include "engine/audio_input/eSoundData.h"
#include "engine/audio_input/eSoundSystem.h"
#include "game/script/gcTicks.h"

#include <algorithm>
#include <cmath>

BRZ_IMPLEMENT_CLASS(gcDoPlay2dSound, gcAction, TypeId::gcDoPlay2dSound);

// ---- Stored form ----

void gcDoPlay2dSound::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    chunk.WriteInt32(op);
    sound.Write(stream);
    fadeSeconds.WriteInChunk(chunk);
    chunk.WriteUInt32(category);
    pitch.WriteInChunk(chunk);
    chunk.End();
}

bool gcDoPlay2dSound::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kOldestVersion, kVersion) || !gcAction::Read(stream, pool)) {
        return chunk.Abandon();
    }
    op = chunk.ReadInt32();
    bool ok = sound.Read(stream, pool);
    // The operand is read on the left of && so that it is consumed even after the sound failed.
    // With the two swapped, the category would be read from the fade's bytes.
    ok = fadeSeconds.ReadInChunk(chunk) && ok;
    category = chunk.ReadUInt32();
    if (chunk.version >= 9) {
        ok = pitch.ReadInChunk(chunk) && ok;
    } else {
        // Clearing matters when this object already held a pitch: version 8 data must not inherit
        // it.
        pitch.Clear();
    }
    return chunk.End() && ok;
}

void gcDoPlay2dSound::VisitReferences(uint32_t mask, cBase* owner, cVisitCallback callback, void* context,
                                      void* context2) {
    gcAction::VisitReferences(mask, owner, callback, context, context2);
    // The members are reported with this statement as their parent, while the base call above
    // passes on the statement's own owner.
    sound.VisitReferences(mask, this, callback, context, context2);
    VisitOperand(fadeSeconds.Get(), mask, this, callback, context, context2);
    VisitOperand(pitch.Get(), mask, this, callback, context, context2);
}

void gcDoPlay2dSound::CopyFrom(const cBase* other) {
    const gcDoPlay2dSound* from = Cast(other);
    if (from == nullptr || from == this) return;
    CopyActionFlags(*from);
    op = from->op;
    category = from->category;
    sound.CopyFrom(&from->sound);
    fadeSeconds.Assign(from->fadeSeconds);
    pitch.Assign(from->pitch);
}

// ---- Running ----

float gcDoPlay2dSound::PitchRatio(float semitones) {
    // The constant is the ratio of one semitone, so 0 gives 1, 12 gives about 2 and -12 about 0.5.
    return float(std::pow(1.0594631433486938, double(semitones)));
}

float gcDoPlay2dSound::Evaluate() {
    // The fade is evaluated before the switch, so its expression runs even when the sound is not
    // found.
    const int32_t fadeTicks = fadeSeconds.IsSet() ? SecondsToTicks(fadeSeconds.Evaluate()) : 0;
    // A negative fade (also from a fade that is not a number) fades nothing.
    const int32_t fade = std::max(fadeTicks, 0);
    switch (op) {
        case kPlay: {
            const eSoundData* data = eSoundData::Cast(sound.FindTarget(1));
            if (data == nullptr) return 0.0f;
            const float ratio = PitchRatio(pitch.Evaluate());
            static_cast<void>(PlaySoundData(data->GetHandle(), nullptr, fade, 0, false, ratio, -1));
            // The ratio is passed on because a changed pitch changes the running time. A missing
            // sound answers 0 above, which leaves a waiting script nothing to wait for.
            return data->GetSeconds(ratio);
        }
        case kStop:
            if (const eSoundData* data = eSoundData::Cast(sound.FindTarget(1))) StopSoundData(data->GetHandle(), fade);
            return 0.0f;
        case kStopCategory:
            // Outside 0..3 the sound system finds no category and stops nothing.
            StopSoundCategory(category <= 3u ? int32_t(category) : -1, fadeTicks);
            return 0.0f;
        default: return 0.0f;
    }
}

// ---- Text ----

void gcDoPlay2dSound::ToScriptText(std::string& text) const {
    switch (op) {
        case kPlay:
            text += "PlaySound( ";
            sound.AppendTargetText(text);
            break;
        case kStop:
            text += "StopSound( ";
            sound.AppendTargetText(text);
            break;
        case kStopCategory: text += "StopGroup( ???"; break;
        default: break;
    }
    if (const gcExpression* fade = fadeSeconds.Get()) {
        text += ", over ";
        fade->AppendText(text);
        text += " seconds";
    }
    text += " )";
}
