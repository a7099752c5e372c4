/*
 * Two script statements start map and region-set changes, and one script value reports on loading.
 * The statements evaluate their operands into ids or indices and hand them to gcGame or gcMap; the
 * value reads the state of the game, the map and the background loader and changes none of it.
 * Both statements ask for activation authority first and return 0.0 without it. Each Write and its
 * Read share one field order inside a versioned chunk, so a new field has to go into both, and
 * into CopyFrom, together.
 */
#include "game/flow/gcMapLoadStatements.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cTypeTable.h"
#include "game/flow/gcActivationStatements.h"
#include "game/flow/gcBackgroundLoader.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcMapLoading.h"
#include "game/flow/gcRegionSet.h"
#include "game/flow/gcServices.h"
#include "game/script/gcScriptGlobals.h"
#include "game/script/gcValNumber.h"

#include <cstdio>

BRZ_IMPLEMENT_CLASS(gcDoLoadMap, gcAction, TypeId::gcDoLoadMap);
BRZ_IMPLEMENT_CLASS(gcDoLoadRegionSet, gcAction, TypeId::gcDoLoadRegionSet);
BRZ_IMPLEMENT_CLASS(gcValMapLoading, gcValue, TypeId::gcValMapLoading);

namespace {

// Without a running session this is false, so a local game takes the same path as a host.
bool IsClient() {
    return (NetworkSessionFlags & NetworkSessionRunning) != 0 && (NetworkSessionFlags & NetworkSessionHost) == 0;
}

// The entry of list at the operand's truncated value, or the stored id
// without the index (or without a game); false for an index outside the list.
bool ResolveId(bool byIndex, const gcOperand& index, const cArray<cGUID>* list, const cGUID& stored, cGUID& out) {
    if (!byIndex || list == nullptr) {
        out = stored;
        return true;
    }
    const int32_t at = FloatToInt32(index.Evaluate());
    // With three entries the indices 0 to 2 pass, while 3 and -1 return false and leave out
    // untouched.
    if (at < 0 || at >= list->GetCount()) return false;
    out = (*list)[at];
    return true;
}

// The -1 keeps an operand that was left out apart from one that evaluates to 0, the first index.
int32_t IndexOrNone(const gcOperand& operand) {
    return operand.IsSet() ? FloatToInt32(operand.Evaluate()) : -1;
}

// The end is only flagged here, and without a current map there is nothing to flag.
void EndCurrentMap() {
    if (gcMap* map = GetCurrentMap()) map->SetFlags(gcMap::kEndRequested, true);
}

void AppendId(const cGUID& id, std::string& text) {
    // Two words of eight hex digits and the terminator take 17 of the 24 bytes.
    char buffer[24];
    std::snprintf(buffer, sizeof(buffer), "%08X%08X", id.word0, id.word1);
    text += buffer;
}

}  // namespace

// ---- gcDoLoadMap ----

void gcDoLoadMap::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    // The base part goes inside the chunk, ahead of the statement's own fields, which is where
    // Read looks for it.
    gcAction::Write(stream);
    chunk.WriteUInt8(mapByIndex);
    mapIndex.WriteInChunk(chunk);
    mapId.Write(chunk);
    chunk.WriteUInt8(loadingScreenByIndex);
    loadingScreenIndex.WriteInChunk(chunk);
    loadingScreenId.Write(chunk);
    chunk.WriteUInt32(operation);
    regionSetGroup.WriteInChunk(chunk);
    regionSet.WriteInChunk(chunk);
    chunk.End();
}

bool gcDoLoadMap::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    // The base is read only once the chunk has opened; a failure of either abandons the chunk
    // before a field is changed here.
    if (!chunk.Open(stream, kOldestVersion, kVersion) || !gcAction::Read(stream, pool)) return chunk.Abandon();
    mapByIndex = chunk.ReadUInt8();
    // After one operand fails, ok keeps the later operands from being read, and the whole read
    // ends as false.
    bool ok = mapIndex.ReadInChunk(chunk);
    mapId.Read(chunk);
    loadingScreenByIndex = chunk.ReadUInt8();
    ok = ok && loadingScreenIndex.ReadInChunk(chunk);
    loadingScreenId.Read(chunk);
    operation = chunk.ReadUInt32();
    if (chunk.version >= 7) ok = ok && regionSetGroup.ReadInChunk(chunk);
    if (chunk.version >= 8) ok = ok && regionSet.ReadInChunk(chunk);
    // A version 7 chunk has a group operand of its own. It is read above to keep the stream in
    // step, then replaced here by the zero.
    if (ok && chunk.version < kVersion) {
        // Older chunks start the new map in group 0.
        if (auto* zero = static_cast<gcValNumber*>(gcValNumber::GetStaticType()->factory(pool, this))) {
            regionSetGroup.Clear();
            regionSetGroup.SetChild(zero);
        }
    }
    // End comes first in the condition so that the chunk is closed even when an operand failed.
    return chunk.End() && ok;
}

void gcDoLoadMap::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                  void* context2) {
    gcAction::VisitReferences(mask, parent, callback, context, context2);
    // An operand missing from this list would stay hidden from visitors, and so would the objects
    // it refers to.
    for (const gcOperand* operand : {&mapIndex, &loadingScreenIndex, &regionSetGroup, &regionSet}) {
        VisitOperand(operand->Get(), mask, this, callback, context, context2);
    }
}

void gcDoLoadMap::CopyFrom(const cBase* other) {
    const gcDoLoadMap* from = Cast(other);
    // An object of another class, or the statement itself, leaves everything as it is.
    if (from == nullptr || from == this) return;
    CopyActionFlags(*from);
    operation = from->operation;
    mapByIndex = from->mapByIndex;
    mapIndex.Assign(from->mapIndex);
    mapId = from->mapId;
    loadingScreenByIndex = from->loadingScreenByIndex;
    loadingScreenIndex.Assign(from->loadingScreenIndex);
    loadingScreenId = from->loadingScreenId;
    regionSetGroup.Assign(from->regionSetGroup);
    regionSet.Assign(from->regionSet);
}

float gcDoLoadMap::Evaluate() {
    if (!HasActivationAuthority()) return 0.0f;
    gcGame* game = GetCurrentGame();
    cGUID map;
    // Just these two operations name a map. For the others the map id stays at its default and its
    // operand is not evaluated, so a bad map index cannot refuse them.
    if ((operation == kLoadAndEnd || operation == kSetNext) &&
        !ResolveId(mapByIndex != 0, mapIndex, game != nullptr ? &game->maps : nullptr, mapId, map)) {
        return 0.0f;
    }
    cGUID screen;
    if (operation != kEndMap && !ResolveId(loadingScreenByIndex != 0, loadingScreenIndex,
                                           game != nullptr ? &game->mapLoadingScreens : nullptr, loadingScreenId,
                                           screen)) {
        return 0.0f;
    }
    const int32_t group = IndexOrNone(regionSetGroup);
    const int32_t set = IndexOrNone(regionSet);
    // The wanted map is kept in the game, so without a game ending the current map is the one
    // operation that can still act.
    if (game == nullptr) {
        if (operation == kEndMap) EndCurrentMap();
        return 1.0f;
    }
    const bool same = game->wantedMap == map;
    switch (operation) {
    case kLoadAndEnd:
        // A map that is wanted already is not requested again, and the current map is not ended
        // either. Restarting the running map takes kReload, which skips this comparison.
        if (same) return 1.0f;
        // The request precedes the end flag, so the next map is already recorded when the current
        // one is told to end.
        game->RequestMap(map, screen, group, set);
        EndCurrentMap();
        break;
    case kSetNext:
        // The current map keeps running; only what follows it changes.
        if (!same) game->RequestMap(map, screen, group, set);
        break;
    case kReload: {
        const gcMap* current = GetCurrentMap();
        if (current == nullptr) return 0.0f;
        // By index but without an operand means the screen the game already wants, which replaces
        // whatever ResolveId chose above.
        if (loadingScreenByIndex != 0 && !loadingScreenIndex.IsSet()) screen = game->wantedLoadingScreen;
        game->RequestMap(current->id, screen, group, set);
        EndCurrentMap();
        break;
    }
    case kEndMap: EndCurrentMap(); break;
    case kLoadInitial: {
        // The start map is set directly with a region count of 0, so the group and set operands
        // have no effect on this operation.
        const cGUID noRegions[2] = {};
        game->SetWantedMap(game->startMap, screen, noRegions, 0);
        EndCurrentMap();
        break;
    }
    default: break;
    }
    return 1.0f;
}

void gcDoLoadMap::ToScriptText(std::string& text) const {
    // The escapes keep the question marks and the parenthesis from forming a trigraph, which older
    // C++ standards turn into a square bracket.
    text += "\?\?\?( ";
    const auto appendTarget = [&](bool byIndex, const gcOperand& index, const cGUID& id) {
        if (byIndex) {
            gcExpression::AppendOptionalText(index, text);
        } else {
            AppendId(id, text);
        }
    };
    const bool namesMap = operation == kLoadAndEnd || operation == kSetNext;
    if (namesMap) appendTarget(mapByIndex != 0, mapIndex, mapId);
    if (operation != kEndMap) {
        if (namesMap) text += ", ";
        appendTarget(loadingScreenByIndex != 0, loadingScreenIndex, loadingScreenId);
    }
    bool any = false;
    for (const gcOperand* operand : {&regionSetGroup, &regionSet}) {
        if (!operand->IsSet()) continue;
        any = true;
        if (operation != kEndMap) text += ", ";
        gcExpression::AppendOptionalText(*operand, text);
    }
    // The opening already ends in a blank, so a kEndMap without operands closes with the bare
    // parenthesis and reads "( )" with one blank.
    text += operation == kEndMap && !any ? ")" : " )";
}

// ---- gcDoLoadRegionSet ----

void gcDoLoadRegionSet::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    chunk.WriteUInt32(setNumber);
    group.WriteInChunk(chunk);
    set.WriteInChunk(chunk);
    // Both events write straight to the stream while the chunk is open, so they must stay between
    // the operands and the force byte, where Read expects them.
    preLoad.Write(stream);
    postLoad.Write(stream);
    chunk.WriteUInt8(forceLoadingState);
    chunk.WriteUInt8(byExpression);
    chunk.End();
}

bool gcDoLoadRegionSet::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kOldestVersion, kVersion) || !gcAction::Read(stream, pool)) return chunk.Abandon();
    setNumber = chunk.ReadUInt32();
    bool ok = true;
    if (chunk.version >= 4) ok = group.ReadInChunk(chunk) && set.ReadInChunk(chunk);
    ok = ok && preLoad.Read(stream, pool) && postLoad.Read(stream, pool);
    forceLoadingState = chunk.ReadUInt8();
    // Versions 3 and 4 leave byExpression alone. In a new statement it is 0, so Evaluate finds the
    // set by setNumber.
    if (chunk.version >= 5) byExpression = chunk.ReadUInt8();
    return chunk.End() && ok;
}

void gcDoLoadRegionSet::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                        void* context2) {
    gcAction::VisitReferences(mask, parent, callback, context, context2);
    preLoad.VisitReferences(mask, this, callback, context, context2);
    postLoad.VisitReferences(mask, this, callback, context, context2);
    VisitOperand(group.Get(), mask, this, callback, context, context2);
    VisitOperand(set.Get(), mask, this, callback, context, context2);
}

void gcDoLoadRegionSet::CopyFrom(const cBase* other) {
    const gcDoLoadRegionSet* from = Cast(other);
    if (from == nullptr || from == this) return;
    CopyActionFlags(*from);
    setNumber = from->setNumber;
    group.Assign(from->group);
    set.Assign(from->set);
    preLoad.CopyFrom(&from->preLoad);
    postLoad.CopyFrom(&from->postLoad);
    forceLoadingState = from->forceLoadingState;
    byExpression = from->byExpression;
}

float gcDoLoadRegionSet::Evaluate() {
    if (!HasActivationAuthority()) return 0.0f;
    gcMap* map = GetCurrentMap();
    int32_t groupIndex = -1;
    int32_t setIndex = -1;
    // The set comes either from two evaluated indices or from the key in setNumber; with a key and
    // no map both indices stay -1.
    if (byExpression != 0) {
        groupIndex = FloatToInt32(group.Evaluate());
        setIndex = FloatToInt32(set.Evaluate());
    } else if (map != nullptr) {
        static_cast<void>(map->FindRegionSetByKey(setNumber, &groupIndex, &setIndex));
    }
    // This comes before the check for a map, so a host without one still sends the call, with zero
    // ids.
    if (!IsClient()) {
        // The peers load the set's regions too; zero ids for a set the map lacks.
        cGUID ids[2] = {};
        if (const gcRegionSet* entry = map != nullptr ? map->GetRegionSetEntry(groupIndex, setIndex) : nullptr) {
            ids[0] = entry->regionIds[0];
            ids[1] = entry->regionIds[1];
        }
        Call(FlowServices().network.broadcastLoadRegions, ids[0], ids[1], false);
    }
    if (map == nullptr) return 0.0f;
    // The map keeps the addresses of both events until they run, so this statement has to outlive
    // the load. The result is 1.0 also when the set is only queued behind another load, and 0.0
    // when both its regions are held already, because then nothing is left to load.
    return map->LoadRegionSet(groupIndex, setIndex, &preLoad, &postLoad, forceLoadingState != 0, false) ? 1.0f
                                                                                                       : 0.0f;
}

void gcDoLoadRegionSet::ToScriptText(std::string& text) const {
    const gcMap* map = GetCurrentMap();
    // The set's name comes from the map, so the text depends on which map is current when it is
    // made.
    if (map == nullptr) {
        text += "LoadRegionSet( [\?\?\?] ) // no loaded map";
        return;
    }
    if (byExpression != 0) {
        text += "LoadRegionSet( ";
        gcExpression::AppendOptionalText(group, text);
        text += ", ";
        gcExpression::AppendOptionalText(set, text);
        text += " )";
        return;
    }
    char name[256];
    map->GetRegionSetText(setNumber, name);
    text += "LoadRegionSet( [";
    text += name;
    text += "] )";
}

// ---- gcValMapLoading ----

void gcValMapLoading::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcValue::Write(stream);
    chunk.WriteUInt32(query);
    chunk.WriteUInt8(initial);
    chunk.End();
}

bool gcValMapLoading::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcValue::Read(stream, pool)) return chunk.Abandon();
    query = chunk.ReadUInt32();
    initial = chunk.ReadUInt8();
    return chunk.End();
}

void gcValMapLoading::CopyFrom(const cBase* other) {
    const gcValMapLoading* from = Cast(other);
    if (from == nullptr || from == this) return;
    query = from->query;
    initial = from->initial;
}

float gcValMapLoading::Evaluate() {
    const gcGame* game = GetCurrentGame();
    const gcMap* map = GetCurrentMap();
    const gcBackgroundLoader* loader = gcBackgroundLoader::FindInstance();
    // The loader may not exist yet; the cases below test busy before they touch it.
    const bool busy = loader != nullptr && loader->IsBusy();
    const auto isInitial = [&](const cGUID& id) { return game != nullptr && id == game->startMap; };
    bool fact = false;
    switch (query) {
    // A loader at work with a null map id is doing some other job, such as regions or a batch.
    case kLoadingMap: fact = busy && !loader->mapId.IsNull() && (initial == 0 || isInitial(loader->mapId)); break;
    // A ready map implies a current one, so map->id is read only after that test has passed.
    case kMapReady: fact = IsCurrentMapReady(false) && (initial == 0 || isInitial(map->id)); break;
    // This query returns a number instead of a yes or no, with -1 when there is no game.
    case kMapIndex:
        if (game == nullptr) return -1.0f;
        return static_cast<float>(game->FindMapIndex(initial != 0 ? game->startMap : game->wantedMap));
    // A queued set counts as well, since its regions enter the pending list only after the present
    // load; queuedSetGroup is -1 when nothing waits.
    case kRegionsQueued: fact = map != nullptr && (map->pendingLoadCount > 0 || map->queuedSetGroup >= 0); break;
    // Requests move from the pending table to the loader when a batch starts, so both places are
    // checked.
    case kObjectsPending: fact = GetPendingBatchCount() > 0 || (busy && loader->batchCount > 0); break;
    case kLoadingGame: fact = busy && loader->reloadGame != 0; break;
    case kGameLoaded: fact = game != nullptr && (game->flags & cObject::kLoaded) != 0; break;
    default: break;
    }
    return fact ? 1.0f : 0.0f;
}

void gcValMapLoading::ToScriptText(std::string& text) const {
    text += "\?\?\?";
    if (initial != 0) text += "Initial";
}
