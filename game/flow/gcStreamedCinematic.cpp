/*
 * Builds a cinematic together with its asset groups inside a memory pool, stores and reads both,
 * and moves the object between the background loader and the two cinematic slots. A load passes
 * through PrepareStreamedCinematicLoad, LoadStreamedCinematicJob and CollectStreamedCinematicLoad
 * in that order, with the loader's prepared and loaded pointers carrying the object between them.
 * The slot to fill is derived from CurrentCinematicSlot during construction, so that index must be
 * right before an object is made. SyncState and SyncCinematicSlotId carry the playing state and
 * the slot ids through a sync context.
 */
#include "game/flow/gcStreamedCinematic.h"

#include "cCore/cBitStream.h"
#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cGroup.h"
#include "cCore/cMemPool.h"
#include "cCore/cTypeTable.h"
#include "game/flow/gcBackgroundLoader.h"
#include "game/flow/gcCinematicInstance.h"
#include "game/flow/gcFlowLog.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcGroupSlots.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcServices.h"
#include "game/flow/gcStreamedCinematicConfig.h"
#include "game/flow/gcSyncContext.h"
#include "game/script/gcScriptGlobals.h"

BRZ_IMPLEMENT_CLASS(gcStreamedCinematic, cFactory, TypeId::gcStreamedCinematic);

// The order fixes each group's index in groups, and kEntityGroupSlot relies on it: gcEntityGroup
// is entry 24, counted from 0. A type inserted before it would make SyncState walk another group
// unless the constant moves too.
const uint32_t gcStreamedCinematic::kGroupTypes[kGroupCount] = {
    TypeId::gcStringTableGroup,    TypeId::eSoundDataGroup,          TypeId::eAnimationGroup,
    TypeId::gcEntityCustomAnimationGroup, TypeId::eTextureGroup,     TypeId::eMaterialGroup,
    TypeId::eMaterialSetGroup,     TypeId::eMeshGroup,               TypeId::eSpriteGroup,
    TypeId::eFontGroup,            TypeId::eSurfaceGroup,            TypeId::eSurfaceSetGroup,
    TypeId::eSkinGroup,            TypeId::gcConstantGroup,          TypeId::gcEnumerationGroup,
    TypeId::gcFunctionGroup,       TypeId::gcUIDialogGroup,          TypeId::gcStateMachineGroup,
    TypeId::eGeomTemplateGroup,    TypeId::gcEntityTemplateGroup,    TypeId::eCameraEffectGroup,
    TypeId::eLensFlareGroup,       TypeId::ePathGroup,               TypeId::ePointGroup,
    TypeId::gcEntityGroup,         TypeId::gcExternalCinematicGroup, TypeId::gcEntityCustomAttackGroup,
};

gcStreamedCinematic::gcStreamedCinematic(cBase* owner, bool usesCinematicPools, bool takeSlot)
    : cFactory(owner), usesCinematicPools(usesCinematicPools) {
    // Only the low bit of the current index counts and the flip gives the other slot: current 0
    // gives 1, current 1 gives 0. It is recorded even when the slot is not taken, because
    // CollectStreamedCinematicLoad uses it later.
    slotIndex = (CurrentCinematicSlot & 1) ^ 1;
    if (takeSlot) CinematicSlots[slotIndex] = this;
    // The groups go into the pool found from this object's own address, so the object must already
    // be constructed in that pool's memory.
    CreateGroupsByClass(kGroupTypes, groups, kGroupCount, cMemPool::FindOwner(this), this);
}

gcStreamedCinematic::~gcStreamedCinematic() {
    DeleteCinematicInstances(cinematic);
    DeleteGroups();
    // An object that never took its slot, or whose slot was given to another since, must not empty
    // an entry that names a different object.
    if (CinematicSlots[slotIndex & 1] == this) CinematicSlots[slotIndex & 1] = nullptr;
    // A loaded one waiting for its hand-over is no longer there to hand over.
    if (gcBackgroundLoader* loader = gcBackgroundLoader::FindInstance();
        loader != nullptr && loader->loadedStreamedCinematic == this) {
        loader->loadedStreamedCinematic = nullptr;
    }
}

void gcStreamedCinematic::Write(cObjectStream& stream) const {
    gcStreamedCinematic& self = const_cast<gcStreamedCinematic&>(*this);  // the groups through the factory's slot
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    cFactory::Write(stream);
    self.WriteGroups(stream);
    cinematic.Write(stream);
    chunk.End();
}

// Takes the parts in the order Write stores them. An unknown version or a failed base part skips
// the rest of the chunk, while later failures are only remembered in the result.
bool gcStreamedCinematic::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) return false;
    if (chunk.version < kOldestVersion || chunk.version > kVersion) {
        return chunk.SkipUnknownVersion("gcStreamedCinematic");
    }
    if (!cFactory::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    bool ok = true;
    if (chunk.version >= 2) ok = ReadGroupsByClass(kGroupTypes, groups, kGroupCount, stream, pool, "gcStreamedCinematic");
    // The read stands left of the && so that it runs even after failed groups; chunk.End() below
    // is placed first for the same reason.
    ok = cinematic.Read(stream, pool) && ok;
    return chunk.End() && ok;
}

void gcStreamedCinematic::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                          void* context2) {
    cFactory::VisitReferences(mask, parent, callback, context, context2);
    cinematic.VisitReferences(mask, this, callback, context, context2);
}

void gcStreamedCinematic::CopyFrom(const cBase* other) {
    const gcStreamedCinematic* source = Cast(other);
    if (source == nullptr || source == this) return;
    // Calls cObject's copy directly, past cFactory's, and takes the two factory fields by hand,
    // which leaves this object's groups alone.
    cObject::CopyFrom(source);
    factoryFlags = source->factoryFlags;
    referenceMask = source->referenceMask;
    cinematic.CopyFrom(&source->cinematic);
    usesCinematicPools = source->usesCinematicPools;
    purgeEntities = source->purgeEntities;
    releaseMemory = source->releaseMemory;
}

cGroup** gcStreamedCinematic::GetGroups(uint32_t* count) {
    *count = kGroupCount;
    return groups;
}

// One bit tells whether an instance plays, and the instance's own bits follow only when it is 1.
// Both directions must keep that layout, or whatever follows in the stream is read from the wrong
// position.
int32_t gcStreamedCinematic::SyncState(gcSyncContext& context) {
    if (context.IsWriting() && context.writer != nullptr) {
        const bool playing = instance != nullptr && !instance->stopping;
        context.writer->WriteBit(playing);
        if (playing) instance->WriteBits(*context.writer);
    } else if (context.IsReading() && context.reader != nullptr) {
        uint8_t playing = 0;
        // The count stays one lower while an instance is started, read or deleted. No path may
        // leave this branch before the matching increment below.
        --ScriptEnableCount;
        // A failed read is handled like a 0 bit: the instance is deleted.
        if (context.reader->ReadBit(&playing) && playing != 0) {
            if (instance == nullptr) {
                if (gcCinematicInstance* made = CreateCinematicInstance(&cinematic)) made->Start(nullptr, 0.0f);
            }
            // Asked again because creating the instance can fail; the bits must be consumed in
            // either case.
            if (instance != nullptr) {
                static_cast<void>(instance->ReadBits(*context.reader));
            } else {
                gcCinematicInstance dropped;  // the bits are read into a record that plays nothing
                static_cast<void>(dropped.ReadBits(*context.reader));
            }
        } else {
            delete instance;
        }
        ++ScriptEnableCount;
    }
    // On a network walk the entities are left out here; other walks go on to them.
    if (context.IsNetworkWalk()) return 0;
    const cGroup* entities = groups[kEntityGroupSlot];
    if (entities == nullptr || entities->firstMember == nullptr) return 0;
    cObject* entity = entities->firstMember;
    // The members form a ring, so the walk ends when it is back at the first one, and a ring of
    // one entity gets exactly one call.
    do {
        Call(FlowServices().entities.syncState, 0, entity, context);
        entity = entity->groupNext;
    } while (entity != nullptr && entity != entities->firstMember);
    return 0;
}

bool IsStreamedCinematicOwner(const cBase* object) {
    return object != nullptr && gcStreamedCinematic::Cast(object->owner) != nullptr;
}

void ReleaseStreamedCinematicSlot(const gcCinematicInstance* instance) {
    if (instance == nullptr || instance->cinematic == nullptr) return;
    gcStreamedCinematic* streamed = gcStreamedCinematic::Cast(instance->cinematic->owner);
    // An instance that is not the recorded one must not clear the record of the one that is.
    if (streamed == nullptr || streamed->instance != instance) return;
    streamed->instance = nullptr;
    // With releaseMemory set, SyncCinematicSlotId writes the zero id for this object although its
    // slot still holds it.
    streamed->purgeEntities = streamed->releaseMemory = 1;
}

gcStreamedCinematic* CreateStreamedCinematic(gcStreamedCinematicConfig* config, bool takeSlot) {
    gcGame* game = GetCurrentGame();
    if (config == nullptr || config->cinematicId.IsNull() || game == nullptr) return nullptr;
    // Getting the pool can delete existing streamed cinematics, so the checks that need no pool
    // come first. A pointer to a slot object taken before this call may be dangling after it.
    cMemPool* pool = config->usesCinematicPools ? game->GetNextCinematicPool() : game->ReleaseLoadingPools();
    void* memory = PoolAllocAligned(sizeof(gcStreamedCinematic), alignof(gcStreamedCinematic), pool);
    if (memory == nullptr) {
        FlowLog("streamed cinematic %08X%08X: no room in its pool", config->cinematicId.word0,
                config->cinematicId.word1);
        return nullptr;
    }
    auto* streamed = ::new (memory) gcStreamedCinematic(config, config->usesCinematicPools, takeSlot);
    streamed->id = config->cinematicId;
    return streamed;
}

// The result only says whether a round has to run, not whether an object was made. Without a
// configuration or without room it is still true, and the job then finds nothing prepared and
// reports failure.
bool PrepareStreamedCinematicLoad(gcBackgroundLoader& loader) {
    auto* config = gcStreamedCinematicConfig::Cast(FindStreamedCinematicConfig(loader.streamedCinematicId));
    if (config == nullptr || config->cinematicId.IsNull()) return true;  // the round fails
    gcStreamedCinematic* current = gcStreamedCinematic::Cast(CinematicSlots[CurrentCinematicSlot & 1]);
    if (current != nullptr && current->id == config->cinematicId) {
        loader.loadedStreamedCinematic = current;
        return false;
    }
    loader.preparedStreamedCinematic = CreateStreamedCinematic(config, false);
    return true;
}

// The loaded pointer is set only after a complete read, since CollectStreamedCinematicLoad
// recognises success by both pointers naming the same object.
bool LoadStreamedCinematicJob(gcBackgroundLoader& loader) {
    gcStreamedCinematic* streamed = gcStreamedCinematic::Cast(loader.preparedStreamedCinematic);
    if (streamed == nullptr || !streamed->LoadFromFile()) return false;
    loader.loadedStreamedCinematic = streamed;
    return true;
}

void CollectStreamedCinematicLoad(gcBackgroundLoader& loader) {
    auto* prepared = gcStreamedCinematic::Cast(loader.preparedStreamedCinematic);
    if (prepared == nullptr) return;
    // Cleared before the object is deleted or placed, so the loader does not keep a pointer to it
    // and a second call does nothing.
    loader.preparedStreamedCinematic = nullptr;
    if (prepared != loader.loadedStreamedCinematic) {
        delete prepared;
        return;
    }
    // The slot recorded at construction is used, not one derived from the current index now, which
    // may have changed while the file was read.
    CinematicSlots[prepared->slotIndex & 1] = prepared;
}

bool UsesLoadingPools(cObject* object) {
    const gcStreamedCinematic* streamed = gcStreamedCinematic::Cast(object);
    return streamed != nullptr && !streamed->usesCinematicPools;
}

void SyncCinematicSlotId(gcSyncContext& context, int32_t slot) {
    slot &= 1;
    const gcStreamedCinematic* held = gcStreamedCinematic::Cast(CinematicSlots[slot]);
    if (context.IsWriting() && context.writer != nullptr) {
        const bool counts = held != nullptr && held->releaseMemory == 0;
        (counts ? held->id : cGUID{}).WriteBits(*context.writer);
        return;
    }
    if (!context.IsReading() || context.reader == nullptr) return;
    cGUID id;
    // A zero id or a failed read leaves the slot as it is; it does not empty it.
    if (!id.ReadBits(*context.reader) || id.IsNull()) return;
    if (held != nullptr && held->id == id) return;
    gcBackgroundLoader& loader = gcBackgroundLoader::GetInstance();
    // An earlier round must be over before the current index is changed and a new load started,
    // and the second wait below is needed before the result may be collected.
    loader.WaitUntilIdle();
    const int32_t previous = CurrentCinematicSlot;
    // For slot 0 the index becomes 1, and the constructor's flip of 1 gives slotIndex 0.
    CurrentCinematicSlot = slot ^ 1;  // the new object takes this slot
    loader.StartStreamedCinematicLoad(id);
    loader.WaitUntilIdle();
    CollectStreamedCinematicLoad(loader);
    if (loader.loadedStreamedCinematic == nullptr) {
        FlowLog("streamed cinematic %08X%08X of slot %d could not be loaded", id.word0, id.word1, slot);
        CurrentCinematicSlot = previous;
    }
    // The object now belongs to its slot, so the result and the round's counters are cleared
    // before another load uses them.
    loader.loadedStreamedCinematic = nullptr;
    loader.stepCounter = 0;
    loader.cinematicByte = 0;
    loader.failed = 0;
}

void DeleteCurrentStreamedCinematic(gcMap* map, bool clearReferences) {
    gcStreamedCinematic* current = gcStreamedCinematic::Cast(CinematicSlots[CurrentCinematicSlot & 1]);
    if (current == nullptr) return;
    // The pool is looked up while the object exists, because its address is what identifies the
    // pool. Entities and references go next, then the instance, and the object itself last.
    cMemPool* pool = cMemPool::FindOwner(current);
    if (map != nullptr) {
        map->DestroyEntities(pool);
        if (clearReferences) map->ClearReferences(pool, 0);
    }
    // With delete: a finished instance would outlive the cinematic it names.
    if (current->instance != nullptr) current->instance->Stop(true);
    delete current;  // empties its slot
}
