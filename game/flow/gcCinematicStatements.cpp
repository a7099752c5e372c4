/*
 * Implements a script action that starts or stops cinematics and a script value that reports on
 * them. Both find streamed cinematics through the same lookup: a scope picks the configuration
 * list of the game, the map or an owning region, a group index picks a group in it, and an entry
 * index picks the configuration. The indices are operand expressions, evaluated anew at each use.
 * The action hands the id it finds to PlayStreamedCinematic, while other cinematics go through
 * gcCinematic::Start and the instances' Stop. Write and Read of each class must keep the same
 * field order, with later fields gated by the chunk version.
 */
#include "game/flow/gcCinematicStatements.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cFactory.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cObject.h"
#include "cCore/cTypeTable.h"
#include "game/data/gcDesiredObject.h"
#include "game/flow/gcActivationStatements.h"
#include "game/flow/gcCinematic.h"
#include "game/flow/gcCinematicInstance.h"
#include "game/flow/gcCinematicSeams.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcRegion.h"
#include "game/flow/gcRegionSet.h"
#include "game/flow/gcStreamedCinematic.h"
#include "game/flow/gcStreamedCinematicConfig.h"

#include <cstdio>

BRZ_IMPLEMENT_CLASS(gcDoPlayCinematic, gcAction, TypeId::gcDoPlayCinematic);
BRZ_IMPLEMENT_CLASS(gcValCinematicInfo, gcValue, TypeId::gcValCinematicInfo);

namespace {

// Two words of eight hex digits and the terminator take 17 bytes, so the buffer of 24 holds them.
// The zero padding keeps both words at a fixed width, so 0x1 and 0x2 give 0000000100000002.
void AppendId(const cGUID& id, std::string& text) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%08X%08X", id.word0, id.word1);
    text += buffer;
}

// Null for a negative index, one past the end, or an element that is not a group. The sign is
// tested before the conversion, since -1 would become 4294967295 as unsigned.
const gcStreamedCinematicConfigGroup* GroupAt(const cObjectArray& list, int32_t group) {
    if (group < 0 || uint32_t(group) >= list.GetCount()) return nullptr;
    return gcStreamedCinematicConfigGroup::Cast(list.GetElement(uint32_t(group)));
}

}  // namespace

int32_t TruncatedOperand(const cOwnedPtr& operand) {
    return FloatToInt32(EvaluateFloat(operand));
}

// The game and map scopes ignore the node. The owner scope climbs from the node's owner to the
// nearest factory and takes the list of whichever it is: game, current map or one of the map's
// regions. Null means there is no such list, and callers must test for it.
cObjectArray* GetStreamedCinematicList(int32_t scope, const cBase* node) {
    gcGame* game = GetCurrentGame();
    gcMap* map = GetCurrentMap();
    if (scope == kGameList) return game != nullptr ? &game->streamedCinematicConfigs : nullptr;
    if (scope == kMapList) return map != nullptr ? &map->streamedCinematicConfigs : nullptr;
    if (scope != kOwnerList || node == nullptr) return nullptr;
    const cBase* owner = node->owner;
    // The walk starts above the node itself and is bounded by kMaxListOwnerWalk, so a very long or
    // circular owner chain still ends, with null.
    for (int32_t walked = 0; owner != nullptr && walked < kMaxListOwnerWalk; ++walked, owner = owner->owner) {
        if (cFactory::Cast(owner) == nullptr) continue;
        if (game != nullptr && owner == game) return &game->streamedCinematicConfigs;
        // The game was tested first, so its list is found even with no map. What remains to
        // compare, the map and its regions, needs one.
        if (map == nullptr) return nullptr;
        if (owner == map) return &map->streamedCinematicConfigs;
        for (gcRegion* region : map->regionSlots) {
            if (region != nullptr && owner == region) return &region->streamedCinematicConfigs;
        }
        // The first factory met decides. One that is neither game, map nor a region in a slot ends
        // the search, even if the map stands further up the chain.
        return nullptr;
    }
    return nullptr;
}

// Each stage may fail to null: no list for the scope, no such group, entry out of range, or an
// element of another type. The result points into the list and is not a copy.
gcStreamedCinematicConfig* GetStreamedCinematicEntry(int32_t group, int32_t entry, int32_t scope, const cBase* node) {
    const cObjectArray* list = GetStreamedCinematicList(scope, node);
    const gcStreamedCinematicConfigGroup* configs = list != nullptr ? GroupAt(*list, group) : nullptr;
    if (configs == nullptr || entry < 0 || uint32_t(entry) >= configs->GetCount()) return nullptr;
    return gcStreamedCinematicConfig::Cast(configs->elements.GetElement(uint32_t(entry)));
}

// ---- gcDoPlayCinematic ----

gcDoPlayCinematic::gcDoPlayCinematic(cBase* owner) : gcAction(owner) {
    (void)parameter.Resize(1);
}

// Writes every field at the current version, whatever version the object was read from. The order
// here is the one Read follows.
void gcDoPlayCinematic::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    chunk.WriteUInt32(operation);
    cinematic.Write(chunk);
    externalCinematic.Write(chunk);
    streamedCinematic.Write(chunk);
    target.Write(chunk);
    parameter.Write(chunk);
    group.WriteInChunk(chunk);
    entry.WriteInChunk(chunk);
    chunk.End();
}

// Fields appear by version: a version 3 chunk has the external cinematic but neither index,
// version 4 adds the entry, and version 5 puts the group before it. A field the chunk lacks keeps
// the value it had before the call.
bool gcDoPlayCinematic::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kOldestVersion, kVersion) || !gcAction::Read(stream, pool)) return chunk.Abandon();
    operation = chunk.ReadUInt32();
    cinematic = {};
    bool ok = cinematic.Read(chunk, pool);
    // The read stands to the left of && ok here and below, so it runs even after an earlier
    // failure and the following fields are still read from their own positions.
    if (chunk.version >= 3) ok = externalCinematic.Read(chunk, pool) && ok;
    streamedCinematic.Read(chunk);
    ok = target.Read(chunk, gcDesiredObject::GetStaticType()) && ok;
    // The stored array may hold any number of children: the first is kept,
    // the rest are read and deleted, a missing one leaves the slot empty.
    ok = parameter.Read(chunk, gcExpression::GetStaticType()) && ok;
    if (parameter.GetCount() != 1) ok = parameter.Resize(1) && ok;
    if (chunk.version >= 5) ok = group.ReadInChunk(chunk) && ok;
    if (chunk.version >= 4) ok = entry.ReadInChunk(chunk) && ok;
    return chunk.End() && ok;
}

// The base gets the caller's parent, while the handles and operands held here are reported with
// this statement as their parent. The streamed cinematic is held as an id, so it has no reference
// to visit.
void gcDoPlayCinematic::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                        void* context2) {
    gcAction::VisitReferences(mask, parent, callback, context, context2);
    VisitHandle(cinematic, mask, this, callback, context, context2);
    VisitHandle(externalCinematic, mask, this, callback, context, context2);
    VisitOperand(target.Get(), mask, this, callback, context, context2);
    VisitOperand(GetChild(0), mask, this, callback, context, context2);
    VisitOperand(group.Get(), mask, this, callback, context, context2);
    VisitOperand(entry.Get(), mask, this, callback, context, context2);
}

void gcDoPlayCinematic::CopyFrom(const cBase* other) {
    const gcDoPlayCinematic* from = Cast(other);
    // A source of another type, or the statement itself, leaves everything as it is.
    if (from == nullptr || from == this) return;
    CopyActionFlags(*from);
    operation = from->operation;
    cinematic = from->cinematic;
    externalCinematic = from->externalCinematic;
    streamedCinematic = from->streamedCinematic;
    target.Assign(from->target);
    parameter.CopyFrom(from->parameter);
    // SetChild works only while the array has exactly one slot, so the count is restored after the
    // copy.
    if (parameter.GetCount() != 1) (void)parameter.Resize(1);
    group.Assign(from->group);
    entry.Assign(from->entry);
}

void gcDoPlayCinematic::SetChild(uint32_t index, gcExpression* child) {
    if (index == 0 && parameter.GetCount() == 1) SetArrayChild(parameter, 0, child);
}

gcExpression* gcDoPlayCinematic::GetChild(uint32_t index) const {
    return index == 0 ? ExpressionAt(parameter, 0) : nullptr;
}

// Null when the target operand is no gcDesiredObject or what it finds is no cObject. Start and
// StopAll are then called with that null.
cObject* gcDoPlayCinematic::FindTargetObject() {
    gcDesiredObject* reference = gcDesiredObject::Cast(target.Get());
    return reference != nullptr ? cObject::Cast(reference->FindTarget(1)) : nullptr;
}

// Stops the instances of one cinematic for one target, looking up the next after each stop. With
// three instances running, two of them matching, passes one and two stop them and pass three finds
// none and returns. The target is kept as a handle across the Stop calls.
void gcDoPlayCinematic::StopAll(bool external, cObject* targetObject) {
    const cObjectHandle targetHandle = cObjectHandle::FromObject(targetObject);
    // An instance whose end chains the same cinematic again is found on every
    // pass: the passes stop at the count that ran when the statement began.
    const int32_t passes = CountRunningCinematicInstances();
    for (int32_t pass = 0; pass < passes; ++pass) {
        // Looked up again on each pass, because the Stop of the pass before may have changed what
        // the handle leads to.
        gcCinematic* playing = external ? ResolveCinematic(externalCinematic) : gcCinematic::Cast(cinematic.Get());
        if (external && gcExternalCinematic::Cast(externalCinematic.Get()) == nullptr) playing = nullptr;
        if (playing == nullptr) return;
        gcCinematicInstance* instance = gcCinematic::FindInstance(playing, targetHandle);
        if (instance == nullptr) return;
        (void)instance->Stop(false);
    }
}

// The result is 0 on every path; the work is the side effect. Without activation authority nothing
// happens, and an unknown operation does nothing either.
float gcDoPlayCinematic::Evaluate() {
    if (!HasActivationAuthority()) return 0.0f;
    gcMap* map = GetCurrentMap();
    switch (operation) {
    case kPlay:
    case kPlayExternal: {
        gcCinematic* playing = nullptr;
        if (operation == kPlay) {
            playing = gcCinematic::Cast(cinematic.Get());
        } else if (gcExternalCinematic::Cast(externalCinematic.Get()) != nullptr) {
            playing = ResolveCinematic(externalCinematic);
        }
        if (playing == nullptr) break;
        gcExpression* child = GetChild(0);
        // The parameter is evaluated only once a cinematic has been found, so its expression has
        // no effect when there is nothing to play. An empty slot counts as 0.
        const float value = child != nullptr ? child->Evaluate() : 0.0f;
        (void)gcCinematic::Start(playing, FindTargetObject(), value, 0);
        break;
    }
    case kPlayStreamed:
        if (!streamedCinematic.IsNull() && map != nullptr) PlayStreamedCinematic(map, streamedCinematic);
        break;
    case kStopCurrent: {
        const auto* streamed = gcStreamedCinematic::Cast(CinematicSlots[CurrentCinematicSlot]);
        gcCinematicInstance* instance = streamed != nullptr ? streamed->instance : nullptr;
        if (instance != nullptr && streamed->releaseMemory == 0) (void)instance->Stop(false);  // not marked to go
        break;
    }
    case kPlayFromOwnerList:
    case kPlayFromMapList:
    case kPlayFromGameList: {
        if (map == nullptr) break;
        const int32_t scope = operation == kPlayFromOwnerList ? kOwnerList
                              : operation == kPlayFromMapList ? kMapList
                                                              : kGameList;
        const int32_t groupIndex = TruncatedOperand(group);
        const int32_t entryIndex = TruncatedOperand(entry);
        // The statement passes itself as the node, so the owner scope searches from its own owner
        // upwards.
        if (const gcStreamedCinematicConfig* config = GetStreamedCinematicEntry(groupIndex, entryIndex, scope, this)) {
            PlayStreamedCinematic(map, config->cinematicId);
        }
        break;
    }
    case kStop:
        if (gcCinematic::Cast(cinematic.Get()) != nullptr) StopAll(false, FindTargetObject());
        break;
    case kStopExternal:
        if (gcExternalCinematic::Cast(externalCinematic.Get()) != nullptr) StopAll(true, FindTargetObject());
        break;
    default:
        break;
    }
    return 0.0f;
}

void gcDoPlayCinematic::ToScriptText(std::string& text) const {
    text += "\?\?\?Cinematic( ";
    std::string targetText;
    if (const gcDesiredObject* reference = gcDesiredObject::Cast(target.Get())) {
        reference->AppendTargetText(targetText);
    } else {
        targetText = "<none>";
    }
    switch (operation) {
    case kPlay:
    case kStop:
        text += cinematic.GetName();
        text += ", " + targetText;
        break;
    case kPlayStreamed:
        AppendId(streamedCinematic, text);
        text += ", " + targetText;
        break;
    case kStopCurrent:
        break;
    case kPlayExternal:
    case kStopExternal:
        text += externalCinematic.GetName();
        text += ", " + targetText;
        break;
    case kPlayFromOwnerList:
    case kPlayFromMapList:
    case kPlayFromGameList:
        AppendOptionalText(group, text);
        text += ", ";
        AppendOptionalText(entry, text);
        text += ", " + targetText;
        break;
    default:
        text += targetText;
        break;
    }
    text += GetChild(0) != nullptr ? ", " : " ";
}

// ---- gcValCinematicInfo ----

void gcValCinematicInfo::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcValue::Write(stream);
    chunk.WriteUInt32(query);
    group.WriteInChunk(chunk);
    entry.WriteInChunk(chunk);
    chunk.End();
}

// A version 1 chunk holds only the base value's data, so query and both operands stay as they
// were.
bool gcValCinematicInfo::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kOldestVersion, kVersion) || !gcValue::Read(stream, pool)) return chunk.Abandon();
    bool ok = true;
    if (chunk.version >= 2) {
        query = chunk.ReadUInt32();
        ok = group.ReadInChunk(chunk);
        ok = entry.ReadInChunk(chunk) && ok;
    }
    return chunk.End() && ok;
}

void gcValCinematicInfo::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                         void* context2) {
    gcValue::VisitReferences(mask, parent, callback, context, context2);
    VisitOperand(group.Get(), mask, this, callback, context, context2);
    VisitOperand(entry.Get(), mask, this, callback, context, context2);
}

void gcValCinematicInfo::CopyFrom(const cBase* other) {
    const gcValCinematicInfo* from = Cast(other);
    if (from == nullptr || from == this) return;
    query = from->query;
    group.Assign(from->group);
    entry.Assign(from->entry);
}

// Query 0 asks whether a cinematic plays. Queries 1 to 3 ask whether an entry has an id, 4 to 6
// count the list's elements, and 7 to 9 count the entries of a group. Anything that cannot be
// found gives 0, so a missing group reads the same as an empty one.
float gcValCinematicInfo::Evaluate() {
    if (query == 0) {
        const gcMap* map = GetCurrentMap();
        return map != nullptr && map->IsCinematicPlaying() ? 1.0f : 0.0f;
    }
    if (query > 9) return 0.0f;
    // Within each block of three the order is owner, map, game. Query 8 leaves remainder 2 and so
    // uses the map's list, and being above 6 it counts the entries of the group there.
    const int32_t scope = query % 3 == 2 ? kMapList : query % 3 == 0 ? kGameList : kOwnerList;
    if (query <= 3) {
        const gcStreamedCinematicConfig* config =
            GetStreamedCinematicEntry(TruncatedOperand(group), TruncatedOperand(entry), scope, this);
        return config != nullptr && !config->cinematicId.IsNull() ? 1.0f : 0.0f;
    }
    const cObjectArray* list = GetStreamedCinematicList(scope, this);
    if (list == nullptr) return 0.0f;
    if (query <= 6) return float(list->GetCount());
    const gcStreamedCinematicConfigGroup* configs = GroupAt(*list, TruncatedOperand(group));
    return configs != nullptr ? float(configs->GetCount()) : 0.0f;
}

void gcValCinematicInfo::ToScriptText(std::string& text) const {
    // The escaped question marks keep older compilers from reading the last two and the bracket as
    // a trigraph, which would turn them into a square bracket.
    text += "\?\?\?( ";
    // Only the operands that Evaluate uses for the query are shown: group and entry for 1 to 3,
    // the group alone for 7 to 9, none otherwise.
    if (query >= 1 && query <= 3) {
        AppendOptionalText(group, text);
        text += ", ";
        AppendOptionalText(entry, text);
        text += " ";
    } else if (query >= 7 && query <= 9) {
        AppendOptionalText(group, text);
        text += " ";
    }
    text += ")";
}
