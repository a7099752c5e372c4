/*
 * A script action that gathers everything one full-screen movie needs and hands it to PlayMovie,
 * which blocks until the movie is over. Evaluate works in stages: tell the peers, check authority,
 * resolve the target, pick the accompanying cinematic by mode, then evaluate name, fade and
 * parameter just before playing. The remaining methods save, load, copy, visit and print the same
 * set of fields, so a new field has to be added to each of them, and to Write and Read at the same
 * position.
 */
#include "game/flow/gcMovieStatement.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cObject.h"
#include "cCore/cTypeTable.h"
#include "game/data/gcDesiredObject.h"
#include "game/flow/gcActivationStatements.h"
#include "game/flow/gcCinematic.h"
#include "game/flow/gcCinematicStatements.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcMoviePlayback.h"
#include "game/flow/gcServices.h"
#include "game/flow/gcStreamedCinematicConfig.h"
#include "game/script/gcScriptGlobals.h"
#include "game/script/gcStringValue.h"

#include <cstdio>

BRZ_IMPLEMENT_CLASS(gcDoPlayMovie, gcAction, TypeId::gcDoPlayMovie);

// The chunk has no field tags, so this order is the format and Read must follow it exactly. A new
// field also needs a higher kVersion and a matching version test in Read.
void gcDoPlayMovie::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    movieName.Write(chunk);
    chunk.WriteUInt8(skippable ? 1 : 0);
    chunk.WriteUInt32(mode);
    cinematic.Write(chunk);
    externalCinematic.Write(chunk);
    streamedCinematic.Write(chunk);
    target.Write(chunk);
    parameter.WriteInChunk(chunk);
    group.WriteInChunk(chunk);
    entry.WriteInChunk(chunk);
    nameValue.Write(chunk);
    fade.WriteInChunk(chunk);
    fadeObject.Write(chunk);
    chunk.End();
}

// Fields missing from an older chunk keep the value they had before the call. On a freshly built
// object that is the default, so a version 1 chunk yields mode kNoCinematic and the movie plays
// alone.
bool gcDoPlayMovie::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kOldestVersion, kVersion) || !gcAction::Read(stream, pool)) return chunk.Abandon();
    movieName.Read(chunk);
    skippable = chunk.ReadUInt8() != 0;
    bool ok = true;
    if (chunk.version >= 2) {
        mode = chunk.ReadUInt32();
        ok = cinematic.Read(chunk, pool);
        // The read stands left of && so that it runs even after an earlier failure; the later
        // fields are then still taken from their own positions, and the failure is reported at the
        // end.
        ok = externalCinematic.Read(chunk, pool) && ok;
        streamedCinematic.Read(chunk);
        ok = target.Read(chunk, gcDesiredObject::GetStaticType()) && ok;
        ok = parameter.ReadInChunk(chunk) && ok;
    }
    // The version tests follow the stream order, not the version numbers: the group was inserted
    // between parameter and entry. A version 3 chunk goes from the parameter straight to the
    // entry.
    if (chunk.version >= 4) ok = group.ReadInChunk(chunk) && ok;
    if (chunk.version >= 3) {
        ok = entry.ReadInChunk(chunk) && ok;
        ok = nameValue.Read(chunk, gcStringValue::GetStaticType()) && ok;
    }
    if (chunk.version >= 5) {
        ok = fade.ReadInChunk(chunk) && ok;
        ok = fadeObject.Read(chunk, pool) && ok;
    }
    return chunk.End() && ok;
}

void gcDoPlayMovie::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                    void* context2) {
    // The base gets the caller's parent, while this statement's own references are reported with
    // the statement itself as parent. The streamed cinematic is a plain id, not a handle, so it is
    // not visited.
    gcAction::VisitReferences(mask, parent, callback, context, context2);
    VisitOperand(nameValue.Get(), mask, this, callback, context, context2);
    VisitHandle(cinematic, mask, this, callback, context, context2);
    VisitHandle(externalCinematic, mask, this, callback, context, context2);
    VisitOperand(target.Get(), mask, this, callback, context, context2);
    for (const gcOperand* operand : {&parameter, &group, &entry, &fade}) {
        VisitOperand(operand->Get(), mask, this, callback, context, context2);
    }
    VisitHandle(fadeObject, mask, this, callback, context, context2);
}

void gcDoPlayMovie::CopyFrom(const cBase* other) {
    const gcDoPlayMovie* from = Cast(other);
    // Stops for an object of another class and for a copy onto itself, leaving the fields
    // untouched.
    if (from == nullptr || from == this) return;
    CopyActionFlags(*from);
    movieName = from->movieName;
    nameValue.Assign(from->nameValue);
    skippable = from->skippable;
    mode = from->mode;
    cinematic = from->cinematic;
    externalCinematic = from->externalCinematic;
    streamedCinematic = from->streamedCinematic;
    target.Assign(from->target);
    parameter.Assign(from->parameter);
    group.Assign(from->group);
    entry.Assign(from->entry);
    fade.Assign(from->fade);
    fadeObject = from->fadeObject;
}

float gcDoPlayMovie::Evaluate() {
    const bool client =
        (NetworkSessionFlags & NetworkSessionRunning) != 0 && (NetworkSessionFlags & NetworkSessionHost) == 0;
    // Sent before the local playback because PlayMovie returns only when the movie is over; sent
    // later, the peers would start after this machine had finished.
    if (!client) Call(FlowServices().network.broadcastPlayMovie, movieName.text, skippable);
    if (!HasActivationAuthority()) return 0.0f;
    gcDesiredObject* reference = gcDesiredObject::Cast(target.Get());
    // The subject the cinematic is started on. PlayMovie uses it and the parameter only for a
    // gcCinematic; with a streamed cinematic both are ignored.
    const cObjectHandle targetHandle =
        cObjectHandle::FromObject(cObject::Cast(reference != nullptr ? reference->FindTarget(1) : nullptr));

    gcCinematic* accompanying = nullptr;
    cGUID streamedId;
    gcMap* map = GetCurrentMap();
    // At most one of accompanying and streamedId is set here. A mode whose cinematic can't be
    // found returns before PlayMovie, so the movie isn't shown without it; kNoCinematic and
    // unknown modes fall through and play the movie alone.
    switch (mode) {
    case kCinematic:
        accompanying = gcCinematic::Cast(cinematic.Get());
        if (accompanying == nullptr) return 0.0f;
        break;
    case kExternalCinematic:
        if (gcExternalCinematic::Cast(externalCinematic.Get()) == nullptr) return 0.0f;
        accompanying = ResolveCinematic(externalCinematic);
        break;
    case kStreamedCinematic:
        if (streamedCinematic.IsNull() || map == nullptr) return 0.0f;
        streamedId = streamedCinematic;
        break;
    case kFromOwnerList:
    case kFromMapList:
    case kFromGameList: {
        if (map == nullptr) return 0.0f;
        const int32_t scope = mode == kFromOwnerList ? kOwnerList : mode == kFromMapList ? kMapList : kGameList;
        const int32_t groupIndex = TruncatedOperand(group);
        const int32_t entryIndex = TruncatedOperand(entry);
        const gcStreamedCinematicConfig* config = GetStreamedCinematicEntry(groupIndex, entryIndex, scope, this);
        if (config == nullptr) return 0.0f;
        // A zero id in the entry isn't rejected: PlayMovie takes it as no streamed cinematic.
        streamedId = config->cinematicId;
        break;
    }
    default:
        break;
    }

    char name[kNameValueChars + 1];
    if (auto* value = gcStringValue::Cast(nameValue.Get())) {
        value->GetNarrowText(name, sizeof name);
    } else {
        // A name longer than 255 characters is cut to fit. Passing it through "%s" keeps a percent
        // sign in the name from being read as a format.
        std::snprintf(name, sizeof name, "%s", movieName.text);
    }
    // Seconds to ticks at 600 per second, so 0.5 gives 300. A result below 1 makes RunBlockingFade
    // return at once, as does a fadeObject that isn't a texture.
    const int32_t fadeTicks = FloatToInt32(double(EvaluateFloat(fade)) * 600.0);
    const float value = EvaluateFloat(parameter);
    (void)PlayMovie(GetCurrentGame(), name, skippable, accompanying, streamedId, targetHandle, value, fadeTicks,
                    fadeObject);
    // PlayMovie's result is dropped, so the script can't tell a movie that ran to its end from one
    // that was skipped, refused or not opened.
    return 0.0f;
}

void gcDoPlayMovie::ToScriptText(std::string& text) const {
    text += "PlayMovie( ";
    // The name value takes precedence over the stored name, as in Evaluate.
    if (nameValue.Get() != nullptr) {
        gcStringValue::AppendValueText(nameValue, text);
    } else {
        text += movieName.text;
    }
    if (fade.Get() != nullptr) {
        text += ", Fade = ";
        AppendOptionalText(fade, text);
        text += " sec";
    }
    // Room for the 16 hex digits of the two id words and the terminator.
    char id[24];
    switch (mode) {
    case kCinematic:
        text += ", Cinematic=";
        text += cinematic.GetName();
        break;
    case kExternalCinematic:
        text += ", ExternalCinematic=";
        text += externalCinematic.GetName();
        break;
    case kStreamedCinematic:
        std::snprintf(id, sizeof id, "%08X%08X", streamedCinematic.word0, streamedCinematic.word1);
        text += ", StreamedCinematic=";
        text += id;
        break;
    case kFromOwnerList:
    case kFromMapList:
    case kFromGameList:
        text += ", StreamedCinematic=";
        AppendOptionalText(group, text);
        text += ", ";
        AppendOptionalText(entry, text);
        break;
    default:
        break;
    }
    text += " )";
}
