/*
 * Implements the map object: how it is built in the map pools, stored in a versioned chunk, put
 * into the scene and exchanged through sync contexts. FindOrLoadMap takes the kind from the file,
 * CreateMap deletes the previous map and sizes the pools, and the load fills the new object; a
 * successful Read ends in Initialise. The region ids collected from the region set groups form a
 * catalogue whose size sets the number of region-state offsets. One map is current at a time, held
 * by an atomic pointer that the constructor sets and the destructor clears.
 */
#include "game/flow/gcMap.h"

#include "cCore/cBitStream.h"
#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cCrc32.h"
#include "cCore/cFileStream.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eDecalSystem.h"
#include "engine/geometry/eWeatherSystem.h"
#include "engine/video/eScene.h"
#include "game/data/gcConfig.h"
#include "game/data/gcGameGlobals.h"
#include "game/flow/gcBackgroundLoader.h"
#include "game/flow/gcEngineCalls.h"
#include "game/flow/gcFlowLog.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcGroupSlots.h"
#include "game/flow/gcPlayer.h"
#include "game/flow/gcRegion.h"
#include "game/flow/gcRegionSet.h"
#include "game/flow/gcServices.h"
#include "game/flow/gcStreamedCinematic.h"
#include "game/flow/gcViewport.h"
#include "game/script/gcScriptGlobals.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Made current by its constructor on the loader thread, read on the main thread.
std::atomic<gcMap*> current{nullptr};

// The order the stored events come in: "OnPlayerLeft" before "onPlayerJoined".
constexpr uint32_t kStoredEvents[gcMap::EventCount] = {
    gcMap::OnMapStarted,    gcMap::OnMapEnded,    gcMap::OnObjectLoaded, gcMap::OnPlayerAssigned,
    gcMap::OnPlayerJoining, gcMap::OnPlayerLeft,  gcMap::OnPlayerJoined,
};
// Older files hold six events without OnObjectLoaded, and Read passes over that entry of
// kStoredEvents for them.
constexpr uint32_t kObjectLoadedSince = 14;

// Configuration fields: the region pool size and the region-state buffer size.
constexpr uint32_t kRegionPoolField = 24;
constexpr uint32_t kRegionStateField = 27;
// The first field of each map allocator's row of four sizes by kind.
constexpr uint32_t kMapRowField = 10;
constexpr uint32_t kMapVideoRowField = 14;
constexpr uint32_t kMapAudioRowField = 20;
// The weather's chunk version written when the map has no weather system:
// no reader takes it, so such a map fails to read back.
constexpr uint32_t kAbsentWeatherVersion = 0;

uint32_t ConfigField(uint32_t field, uint32_t fallback) {
    const gcConfig* config = GetGameConfig();
    // Without a configuration the fallback is used, so sizes can be asked for before one is
    // loaded.
    return config != nullptr ? config->GetField(field) : fallback;
}

uint32_t ScaledField(uint32_t field, uint32_t fallback) {
    // Multiplied in 64 bits so that the product cannot wrap, then held at the 32-bit limit:
    // 3000000000 at a scale of 2 would be 6000000000 and becomes 4294967295.
    const uint64_t bytes = uint64_t(ConfigField(field, fallback)) * kMemoryScale;
    return static_cast<uint32_t>(std::min<uint64_t>(bytes, UINT32_MAX));
}

void NamePool(cMemPool& pool, int32_t number) {
    char name[sizeof pool.name] = {};
    const int length = std::snprintf(name, sizeof name, "Region %i", number);
    std::memcpy(pool.name, name, sizeof name);
    // The checksum covers the characters of the name, 8 for "Region 1", and not the zeros behind
    // them, although the whole buffer is copied.
    pool.nameChecksum = Crc32(pool.name, static_cast<size_t>(length), 0xFFFFFFFFu);
}

// Passes an owned object on as cObject::VisitReferences does.
void VisitOwned(cBase* object, uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                void* context2) {
    if (object == nullptr) return;
    const cObject* asObject = cObject::Cast(object);
    // An object with a reference mark that is also in the mask is reported to the callback and not
    // entered. Other objects are not reported here; the visit goes on into what they refer to.
    if (asObject != nullptr && (asObject->flags & mask & cObject::kReferenceMarks) != 0) {
        if (callback != nullptr) callback(parent, object, context);
        return;
    }
    object->VisitReferences(mask, parent, callback, context, context2);
}

bool LiesIn(cMemPool* pool, const void* address) {
    return pool != nullptr && address != nullptr && cMemPool::FindOwner(address) == pool;
}

void RebuildBroadPhase() {
    Engine().rebuildBroadPhase();
}

}  // namespace

// Position i describes groups[i], and stored groups are searched forward in this order, so a new
// class cannot be put at a random place. gcVariableGroup stands at index 9, and
// kVariableGroupSlot, through which the variables are synchronised and logged, must agree with
// that.
const uint32_t gcMap::kGroupTypes[kGroupCount] = {
    TypeId::eTextureGroup,         TypeId::eMaterialGroup,        TypeId::eMaterialSetGroup,
    TypeId::eSoundDataGroup,       TypeId::ePathGroup,            TypeId::eMeshGroup,
    TypeId::eGeomTemplateGroup,    TypeId::gcStaticInstanceGroup, TypeId::eSpriteGroup,
    TypeId::gcVariableGroup,       TypeId::gcConstantGroup,       TypeId::gcEnumerationGroup,
    TypeId::gcUIDialogGroup,       TypeId::ePointGroup,           TypeId::gcTriggerGroup,
    TypeId::gcEntityTemplateGroup, TypeId::gcEntityGroup,         TypeId::eStaticLightGroup,
    TypeId::gcStateMachineGroup,   TypeId::eSkinGroup,            TypeId::eAnimationGroup,
    TypeId::eNavMeshGroup,         TypeId::gcTimerGroup,          TypeId::eSurfaceGroup,
    TypeId::eSurfaceSetGroup,      TypeId::gcTableTemplateGroup,  TypeId::gcFunctionGroup,
    TypeId::gcStringTableGroup,    TypeId::eFontGroup,            TypeId::gcCinematicGroup,
    TypeId::gcEntityCustomAnimationGroup, TypeId::eLensFlareGroup, TypeId::eCameraEffectGroup,
    TypeId::eSkyGroup,             TypeId::eRoomGroup,            TypeId::ePortalGroup,
    TypeId::gcRoomInstanceGroup,   TypeId::eRoomSetGroup,         TypeId::eRoomEnvironmentGroup,
    TypeId::gcExternalCinematicGroup, TypeId::gcEntityCustomAttackGroup, TypeId::eSurfacePropertyTableGroup,
};

BRZ_IMPLEMENT_CLASS(gcMap, gcRegionBase, TypeId::gcMap);

gcMap::gcMap(cBase* mapOwner, int32_t mapKind)
    : gcRegionBase(mapOwner), kind(mapKind), regionPools{{"Region 1", 0, 0}, {"Region 2", 0, 0}} {
    // Set before anything else, so code called during the rest of the construction already gets
    // this map from GetCurrentMap, while its scene, weather, decals and groups do not exist yet.
    current = this;
    cMemPool* own = cMemPool::FindOwner(this);
    SetMapSubPools(own);
    for (int32_t slot = 0; slot < kSlotCount; ++slot) {
        cStaticMemPool& pool = regionPools[slot];
        NamePool(pool, slot + 1);
        // Kind 1 reserves memory of its own for both region pools, and the allocators of other
        // kinds are marked discarded. A failed reservation is logged and construction continues.
        if (kind == 1) {
            if (!pool.fastAllocator.Reserve(ScaledField(kRegionPoolField, 393216), nullptr, 0)) {
                FlowLog("gcMap: region pool %i could not be reserved", slot + 1);
            }
        } else {
            pool.fastAllocator.flags |= kAllocatorDiscarded;
        }
        pool.ownerFactory = nullptr;
    }
    // The scene stays null when the pool has no room. The constructor cannot report this, which is
    // why later methods test scene, weather and decals before using them.
    if (void* memory = PoolAllocAligned(sizeof(eScene), alignof(eScene), own)) scene = ::new (memory) eScene();
    weather = static_cast<eWeatherSystem*>(CreateInPool<eWeatherSystem>(own, this));
    decals = static_cast<eDecalSystem*>(CreateInPool<eDecalSystem>(own, this));
    CreateGroupsByClass(kGroupTypes, groups, kGroupCount, own, this);
}

// The order follows who depends on whom: regions go first, while the map's groups and the region
// pools still exist, then the groups, the weather and decals, and the scene. The region pools are
// released after all of these.
gcMap::~gcMap() {
    DestroyRegions();
    DeleteGroups();
    delete weather;
    weather = nullptr;
    delete decals;
    decals = nullptr;
    if (scene != nullptr) {
        // The scene was made by placement new in pool memory, so its destructor is called by hand
        // and the memory is given back separately.
        scene->~eScene();
        MemFree(scene);
        scene = nullptr;
    }
    gcMap* self = this;
    // Exchanged only if this map is still the current one, so destroying an older map cannot clear
    // a newer one.
    current.compare_exchange_strong(self, nullptr);
    regionSetGroups.Clear();
    for (cStaticMemPool& pool : regionPools) pool.fastAllocator.Release();
    regionStateBuffer.Clear();
    regionStateOffsets.Clear();
    for (gcEvent& event : events) event.list.Clear();
}

void gcMap::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcRegionBase::Write(stream);
    chunk.WriteUInt32(defaultRegionSetKey);
    regionSetGroups.Write(chunk);
    // The events go out in the order of kStoredEvents, the same table that Read walks; changing it
    // needs a new version.
    for (uint32_t index : kStoredEvents) events[index].Write(stream);
    lighting.Write(stream);
    // The weather's own chunk in place, without a class id.
    if (weather != nullptr) {
        weather->Write(stream);
    } else {
        cChunkWriter absent;
        absent.Begin(stream, kAbsentWeatherVersion);
        absent.End();
    }
    sunGlare.Write(chunk);
    for (float component : gravity) chunk.WriteFloat(component);
    mapEntity.Write(chunk);
    chunk.End();
}

// Reads the parts in the order Write stores them, with branches for older versions. After a
// failure in one of the larger parts the following ones are not tried, because the position in the
// stream can no longer be relied on. Initialise runs only when the whole chunk was read.
bool gcMap::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) return false;
    const uint32_t version = chunk.version;
    if (version < kOldestVersion || version > kVersion) return chunk.SkipUnknownVersion("gcMap");
    if (!gcRegionBase::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    // Loaded regions belong to the old catalogue, so they are destroyed before the region sets are
    // replaced.
    DestroyRegions();
    defaultRegionSetKey = chunk.ReadUInt32();
    bool ok = true;
    if (version >= 15) {
        ok = regionSetGroups.Read(chunk, gcRegionSetGroup::GetStaticType());
    } else {
        // One array of sets: read into one group "Main", the whole catalogue.
        regionSetGroups.Clear();
        auto* main = regionSetGroups.Resize(1)
                         ? static_cast<gcRegionSetGroup*>(CreateInPool<gcRegionSetGroup>(pool, this))
                         : nullptr;
        // The group is placed in the array before its elements are read, so the map already owns
        // it if that read fails.
        if (main != nullptr) {
            regionSetGroups.SetElement(0, main);
            main->SetName("Main");
            ok = main->elements.Read(chunk, gcRegionSet::GetStaticType());
        } else {
            ok = false;
        }
    }
    for (uint32_t index : kStoredEvents) {
        if (index == OnObjectLoaded && version < kObjectLoadedSince) continue;
        ok = ok && events[index].Read(stream, pool);
    }
    ok = ok && lighting.Read(stream, pool);
    // Version 12 alone stores one more handle here. It is read and dropped so that the weather
    // chunk after it starts at the right place.
    if (ok && version == 12) {
        cObjectHandle dropped;
        ok = dropped.Read(chunk, pool);
    }
    if (ok) {
        if (weather != nullptr) {
            ok = weather->Read(stream, pool);
        } else {
            // A map whose weather could not be made still has to move past the stored weather
            // chunk to reach the sun glare.
            cChunkReader skipped;
            ok = skipped.SkipNestedChunk(stream);
        }
    }
    if (ok) {
        sunGlare = {};
        ok = sunGlare.Read(chunk, pool);
        for (float& component : gravity) component = chunk.ReadFloat();
        // Reset first, so a file older than version 16 leaves the map without an entity.
        mapEntity = {};
        if (version >= 16) ok = mapEntity.Read(chunk, pool) && ok;
    }
    ok = chunk.End() && ok && !stream.IsFailed();
    if (ok) Initialise(pool, 0);
    return ok;
}

// Prepares the region-state storage after a read. The buffer is resized when its size differs from
// the configured one but zeroed in either case, and the offsets get one entry per collected region
// id, so a catalogue of 12 ids gives 12 offsets. The states are cleared last, once both arrays
// have their size.
void gcMap::Initialise(cMemPool*, uint32_t) {
    const uint32_t capacity = ConfigField(kRegionStateField, kDefaultRegionStateBytes);
    if (static_cast<uint32_t>(regionStateBuffer.GetCount()) != capacity) {
        static_cast<void>(regionStateBuffer.Resize(static_cast<int32_t>(capacity)));
    }
    if (regionStateBuffer.data != nullptr) std::memset(regionStateBuffer.data, 0, regionStateBuffer.GetCount());
    cGUID ids[kMaxRegionIds];
    const int32_t count = CollectRegionIds(ids, kMaxRegionIds);
    static_cast<void>(regionStateOffsets.Resize(count));
    ClearRegionStates();
}

// Drops what points into a pool, so that its contents can go away. The map clears its own pointers
// and passes the request on to the regions, the active entities and the viewports; sounds from the
// pool are stopped as well.
void gcMap::ClearReferences(cMemPool* pool, uint32_t mask) {
    if (currentStreamedCinematic != nullptr && LiesIn(pool, currentStreamedCinematic)) {
        // The flags go together with the pointer; left set, they would announce a streamed
        // cinematic that has no configuration any more.
        mapFlags &= ~(kStreamedCinematicWanted | kStreamedCinematicStartPending | kStreamedCinematicRuns);
        currentStreamedCinematic = nullptr;
    }
    gcRegionBase::ClearReferences(pool, mask);
    // The loop runs over the addresses of the four members, so that each one can be set to null in
    // place.
    for (gcEvent** event : {&preLoadEvent, &postLoadEvent, &queuedPreLoadEvent, &queuedPostLoadEvent}) {
        if (*event != nullptr && LiesIn(pool, *event)) *event = nullptr;
    }
    for (gcRegion* region : regionSlots) {
        if (region != nullptr) region->ClearReferences(pool, mask);
    }
    const gcServiceTables& services = FlowServices();
    cObject* active[200];
    const int32_t count = Call(services.entities.activeEntities, 0, active, 200);
    for (int32_t i = 0; i < count; ++i) Call(services.entities.clearReferences, active[i], pool, mask);
    ClearViewportReferences(pool);
    Engine().stopSoundsInPool(pool);
}

void gcMap::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                            void* context2) {
    gcRegionBase::VisitReferences(mask, parent, callback, context, context2);
    for (gcEvent& event : events) event.VisitReferences(mask, this, callback, context, context2);
    VisitOwned(weather, mask, this, callback, context, context2);
    VisitOwned(decals, mask, this, callback, context, context2);
    VisitHandle(sunGlare, mask, this, callback, context, context2);
    VisitHandle(mapEntity, mask, this, callback, context, context2);
    for (uint32_t i = 0; i < regionSetGroups.GetCount(); ++i) {
        VisitOwned(regionSetGroups.GetElement(i), mask, this, callback, context, context2);
    }
}

void gcMap::CopyFrom(const cBase*) {}

uint32_t gcMap::GetInfoTag() const {
    // The kind is stored as the file's info tag, from which ReadMapKind learns it before a map
    // object exists.
    return static_cast<uint32_t>(kind);
}

cGroup** gcMap::GetGroups(uint32_t* count) {
    if (count != nullptr) *count = kGroupCount;
    return groups;
}

cFactory** gcMap::GetChildFactories(uint32_t* count) {
    if (count != nullptr) *count = kSlotCount;
    static_assert(sizeof(gcRegion*) == sizeof(cFactory*));
    // Both slots are returned, empty ones as null. The cast treats a gcRegion pointer as a
    // cFactory pointer without adjusting it, so cFactory must stay at the start of gcRegion.
    return reinterpret_cast<cFactory**>(regionSlots);
}

bool gcMap::Activate() {
    // The viewports get the scene, and the scene its default environment, before the base class
    // activates the map's contents.
    SetViewportScenes(scene);
    if (scene != nullptr) scene->defaultEnvironment = worldReference;
    if (!gcRegionBase::Activate()) return false;
    if (weather != nullptr) weather->AttachToScene(scene);
    // The decal system is linked only when it is not yet in this scene, so a repeated activation
    // does not add it twice.
    if (decals != nullptr && decals->scene != scene) {
        decals->scene = scene;
        decals->SetFlags(geomflags::TransformDirty, 0);
        decals->LinkPendingTransform();
        decals->OnAddedToScene();  // the decal system's own list of the scene
    }
    for (gcRegion* region : regionSlots) {
        if (region != nullptr) static_cast<void>(region->Activate());
    }
    // Rebuilt once at the end, after the map and its regions have been activated, and not per
    // region.
    RebuildBroadPhase();
    return true;
}

bool gcMap::Deactivate() {
    // An inactive map is left alone, so a second call has no effect. Otherwise weather and decals
    // leave the scene first, then the flagged entities are destroyed while the regions are still
    // active, and the map's own contents go last.
    if (!IsActive()) return false;
    if (weather != nullptr) weather->DetachFromScene();
    if (decals != nullptr) {
        decals->OnRemovedFromScene();
        decals->scene = nullptr;
    }
    Call(FlowServices().network.destroyFlaggedEntities);
    for (gcRegion* region : regionSlots) {
        if (region != nullptr) static_cast<void>(region->Deactivate());
    }
    return gcRegionBase::Deactivate();
}

void gcMap::UpdateWeather(int32_t ticks) {
    if (weather != nullptr) weather->Update(ticks);
}

void gcMap::UpdateDecals(int32_t ticks) {
    if (decals != nullptr) decals->Update(ticks);
}

int32_t gcMap::SyncState(gcSyncContext& context) {
    gcRegionBase::SyncState(context);
    // The region states are exchanged outside the network modes alone, while the variables below
    // are synchronised in all modes.
    if ((context.mode & gcSyncContext::kNetworkModes) == 0) {
        gcSyncRecord unrecorded;  // the region-state block keeps no record
        const int32_t offsetCount = regionStateOffsets.GetCount();
        if (context.IsWriting()) {
            // The buffer is brought up to date from the active regions before its length and
            // offsets are written.
            StoreActiveRegionStates();
            if (cBitStream* out = context.BeginWriteBlock(unrecorded, 1)) {
                WriteCompactUInt32(*out, static_cast<uint32_t>(regionStateLength));
                for (int32_t i = 0; i < offsetCount; ++i) {
                    // Shifted by one because the compact form is unsigned: -1, for a region
                    // without a state, is written as 0, and offset 40 as 41.
                    WriteCompactUInt32(*out, static_cast<uint32_t>(regionStateOffsets[i] + 1));
                }
                out->WriteBytes(regionStateLength, regionStateBuffer.data);
                context.EndWriteBlock();
            }
        } else if (context.IsReading()) {
            if (cBitStream* in = context.BeginReadBlock(unrecorded)) {
                // The whole block is checked before the buffer or an offset changes.
                int32_t length = 0;
                bool valid = ReadCompactInt32(*in, &length) && length >= 0 &&
                             static_cast<uint32_t>(length) <= GetRegionStateCapacity();
                int32_t offsets[kMaxRegionIds];
                for (int32_t i = 0; i < offsetCount && valid; ++i) {
                    int32_t stored = 0;
                    valid = ReadCompactInt32(*in, &stored);
                    offsets[i] = stored - 1;
                    // An offset must be -1 or lie inside the block: with a length of 100, stored
                    // values 0 to 100 pass and become -1 to 99.
                    valid = valid && (offsets[i] == -1 || (offsets[i] >= 0 && offsets[i] < length));
                }
                // The position counts bits and the bytes start at the next whole byte: at bit 13
                // that is (13 + 7) / 8 = 2, so 2 + length must not exceed the size. The sum is
                // made in 64 bits so that it cannot overflow.
                const int64_t byteStart = (int64_t(in->position) + 7) / 8;
                valid = valid && byteStart + length <= in->size;
                if (valid) {
                    valid = in->ReadBytes(length, regionStateBuffer.data);
                    regionStateLength = length;
                    std::copy(offsets, offsets + offsetCount, regionStateOffsets.data);
                    // Comes after the buffer, the length and the offsets are in place, since the
                    // active regions take their states from them.
                    RestoreActiveRegionStates();
                } else {
                    FlowLog("gcMap: a region-state block that does not fit was refused");
                    in->overflow = 1;  // the message is dropped
                }
                // The record is a local variable, so the context must not go on pointing at it.
                context.record = nullptr;
            }
        }
    }
    SyncVariables(context, mapSyncRecords[0], groups[kVariableGroupSlot]);
    return 0;
}

void gcMap::SyncFlags(gcSyncContext& context) {
    // The order of this table is the order of the bits in the stream, for the writer and the
    // reader alike; a new flag has to be added on both sides at once.
    static constexpr uint32_t kReplicated[] = {kStreamedCinematicRuns, kStreamedCinematicState,
                                               kLocalCinematicStarted, kCinematicLocal,
                                               kQueuedCinematicLocal,  kStreamedCinematicWanted,
                                               kStreamedCinematicStartPending};
    if (context.IsWriting() && context.writer != nullptr) {
        cBitStream& out = *context.writer;
        // TODO: the slots' playing state comes with the streamed cinematics; their presence only.
        for (cObject* slot : CinematicSlots) out.WriteBit(slot != nullptr);
        WriteCompactUInt32(out, static_cast<uint32_t>(CurrentCinematicSlot));
        for (uint32_t bit : kReplicated) out.WriteBit((mapFlags & bit) != 0);
        const cObject* config = cObject::Cast(currentStreamedCinematic);
        out.WriteBit(config != nullptr);
        if (config != nullptr) config->id.WriteBits(out);
        queuedStreamedCinematic.WriteBits(out);
    } else if (context.IsReading() && context.reader != nullptr) {
        cBitStream& in = *context.reader;
        uint8_t present[2] = {};
        // The presence bits are read to move past them; nothing below uses their values.
        for (uint8_t& bit : present) static_cast<void>(in.ReadBit(&bit));
        uint32_t slot = 0;
        static_cast<void>(ReadCompactUInt32(in, &slot));
        uint8_t bits[std::size(kReplicated)] = {};
        for (uint8_t& bit : bits) static_cast<void>(in.ReadBit(&bit));
        uint8_t hasCurrent = 0;
        static_cast<void>(in.ReadBit(&hasCurrent));
        cGUID currentId;
        if (hasCurrent != 0) static_cast<void>(currentId.ReadBits(in));
        cGUID queued;
        static_cast<void>(queued.ReadBits(in));
        // All values were read into locals, so this one test keeps a message that was too short
        // from changing part of the map.
        if (in.overflow != 0) return;
        // There are two slots, so only the lowest bit is kept: a received 3 becomes 1.
        CurrentCinematicSlot = static_cast<int32_t>(slot & 1u);
        for (size_t i = 0; i < std::size(kReplicated); ++i) SetFlags(kReplicated[i], bits[i] != 0);
        mapFlags &= ~kCinematicChange;
        currentStreamedCinematic = hasCurrent != 0 ? FindStreamedCinematicConfig(currentId) : nullptr;
        queuedStreamedCinematic = queued;
    }
}

// Sends entities in two parts: a list of template and entity ids, each preceded by a 1 bit and
// ended by a 0 bit, then the state of each listed entity behind its id. The reader can therefore
// create the missing entities before it reads the first state.
void gcMap::SyncDynamicEntities(gcSyncContext& context) {
    const gcEntityFlowServices& entities = FlowServices().entities;
    const cType* templateType = cType::Find(TypeId::gcEntityTemplate);
    const cType* entityType = cType::Find(TypeId::gcEntity);
    if (context.IsWriting() && context.writer != nullptr) {
        cBitStream& out = *context.writer;
        cObject* active[200];
        const int32_t count = Call(entities.activeEntities, 0, active, 200);
        cObject* listed[200];
        int32_t listedCount = 0;
        for (int32_t i = 0; i < count; ++i) {
            cObject* entity = active[i];
            // Listed are entities with flag 0x80 for which isLocalPlayers answers true. The next
            // test leaves out those whose template cannot be resolved or has flag 0x2.
            if ((Call(entities.flags, 0u, entity) & 0x80u) == 0 || !Call(entities.isLocalPlayers, false, entity)) {
                continue;
            }
            const cObjectHandle entityTemplate = Call(entities.entityTemplate, cObjectHandle{}, entity);
            cObject* resolved = entityTemplate.Get();
            if (resolved == nullptr || (Call(entities.templateFlags, 0u, resolved) & 0x2u) != 0) continue;
            out.WriteBit(true);
            entityTemplate.WriteBits(out);
            WriteCompactUInt32(out, entity->id.NetId());
            listed[listedCount++] = entity;
        }
        out.WriteBit(false);
        for (int32_t i = 0; i < listedCount; ++i) {
            WriteCompactUInt32(out, listed[i]->id.NetId());
            static_cast<void>(Call(entities.syncState, 0, listed[i], context));
        }
    } else if (context.IsReading() && context.reader != nullptr) {
        cBitStream& in = *context.reader;
        // Held down while entities are created and given their state. The exits below leave just
        // the loops, so the count is raised again at the end in each case.
        --ScriptEnableCount;
        int32_t listedCount = 0;
        for (;;) {
            uint8_t more = 0;
            if (!in.ReadBit(&more) || more == 0) break;
            uint32_t templateId = 0, entityId = 0;
            if (!ReadCompactUInt32(in, &templateId) || !ReadCompactUInt32(in, &entityId)) break;
            // Counted before the template is checked, because the writer sends a second-part entry
            // for a listed entity even if it cannot be created here.
            ++listedCount;
            // Resolved by network id: only a template counts.
            cObject* entityTemplate = FindObjectByNetId(templateId);
            if (entityTemplate == nullptr || templateType == nullptr || !entityTemplate->IsKindOf(templateType)) {
                continue;
            }
            // An entity that already exists is kept and only receives its state; a new one gets
            // the sent network id as its first word and 0 as its second.
            if (FindObjectByNetId(entityId) == nullptr) {
                static_cast<void>(Call(entities.spawn, nullptr, entityTemplate, cGUID{entityId, 0}));
            }
        }
        for (int32_t i = 0; i < listedCount; ++i) {
            uint32_t entityId = 0;
            if (!ReadCompactUInt32(in, &entityId)) break;
            cObject* entity = FindObjectByNetId(entityId);
            if (entity == nullptr || entityType == nullptr || !entity->IsKindOf(entityType)) continue;
            static_cast<void>(Call(entities.syncState, 0, entity, context));
        }
        ++ScriptEnableCount;
    }
}

void gcMap::PrepareFullStateSync(gcSyncContext& context) {
    if (context.IsReading()) {
        // The loader must be finished before the cinematic is deleted and the loading pools are
        // released, as it may still be using them.
        WaitForLoading();
        DeleteCurrentStreamedCinematic(this, true);
        if (gcGame* game = GetCurrentGame()) game->ReleaseLoadingPools();
    }
    for (int32_t slot = 0; slot < 2; ++slot) SyncCinematicSlotId(context, slot);
}

// These steps are also the order of the data in the stream, so the writing and the reading side
// must go through them alike. The reader clears its flagged entities first, so that the entity
// list is applied to a map without them.
int32_t gcMap::SyncFullState(gcSyncContext& context) {
    PrepareFullStateSync(context);
    if (context.IsReading()) Call(FlowServices().network.destroyFlaggedEntities);
    SyncDynamicEntities(context);
    SyncFlags(context);
    return SyncState(context);
}

void gcMap::SetFlags(uint32_t bits, bool on) {
    mapFlags = on ? (mapFlags | bits) : (mapFlags & ~bits);
}

bool gcMap::IsCinematicPlaying() const {
    // The first case needs both bits, so a streamed cinematic that runs without being local does
    // not count. A local queued one counts by itself.
    return (mapFlags & (kCinematicLocal | kStreamedCinematicRuns)) == (kCinematicLocal | kStreamedCinematicRuns) ||
           (mapFlags & kQueuedCinematicLocal) != 0;
}

gcRegionSetGroup* gcMap::GetRegionSetGroup(int32_t index) const {
    // The sign is tested before the conversion to unsigned, so an index of -1 gives null like one
    // past the end.
    if (index < 0 || static_cast<uint32_t>(index) >= regionSetGroups.GetCount()) return nullptr;
    return gcRegionSetGroup::Cast(regionSetGroups.GetElement(static_cast<uint32_t>(index)));
}

gcRegionSet* gcMap::GetRegionSetEntry(int32_t group, int32_t set) const {
    const gcRegionSetGroup* found = GetRegionSetGroup(group);
    return found != nullptr ? found->GetSet(set) : nullptr;
}

// Searches the groups in order and stops at the first set with the key, so of two sets with one
// key the earlier is found. Either output may be null, and both are left untouched when nothing
// matches.
bool gcMap::FindRegionSetByKey(uint32_t key, int32_t* outGroup, int32_t* outSet) const {
    for (uint32_t g = 0; g < regionSetGroups.GetCount(); ++g) {
        const gcRegionSetGroup* group = gcRegionSetGroup::Cast(regionSetGroups.GetElement(g));
        if (group == nullptr) continue;
        for (uint32_t s = 0; s < group->GetCount(); ++s) {
            const gcRegionSet* set = group->GetSet(static_cast<int32_t>(s));
            if (set != nullptr && set->key == key) {
                if (outGroup != nullptr) *outGroup = static_cast<int32_t>(g);
                if (outSet != nullptr) *outSet = static_cast<int32_t>(s);
                return true;
            }
        }
    }
    return false;
}

// The caller's buffer must hold 256 characters. The longest text is 19 + 2 + 233 = 254 characters
// and the closing zero, which fits.
void gcMap::GetRegionSetText(uint32_t key, char* out) const {
    int32_t group = -1, set = -1;
    if (!FindRegionSetByKey(key, &group, &set)) {
        std::snprintf(out, 256, "???");
        return;
    }
    char display[256];
    // The entry and its group need no null test here, since the search has just found both.
    GetRegionSetEntry(group, set)->GetDisplayName(display);
    // A name is at most 19 characters: the display name takes the rest of the 256.
    std::snprintf(out, 256, "%.19s: %.233s", GetRegionSetGroup(group)->name.text, display);
}

// The groups share one running count, so each appends behind the ids of the one before. Collecting
// stops at the limit, and the result is the number of ids written.
int32_t gcMap::CollectRegionIds(cGUID* list, int32_t limit) const {
    int32_t count = 0;
    for (uint32_t g = 0; g < regionSetGroups.GetCount() && count < limit; ++g) {
        if (const gcRegionSetGroup* group = gcRegionSetGroup::Cast(regionSetGroups.GetElement(g))) {
            group->CollectRegionIds(list, &count, limit);
        }
    }
    return count;
}

int32_t gcMap::FindLoadedObjectIndex(const cGUID& regionId) const {
    // A null id is refused at once; otherwise the result is the id's place in the collected
    // catalogue, or -1 when it is not there.
    if (regionId.IsNull()) return -1;
    cGUID ids[kMaxRegionIds];
    const int32_t count = CollectRegionIds(ids, kMaxRegionIds);
    for (int32_t i = 0; i < count; ++i) {
        if (ids[i] == regionId) return i;
    }
    return -1;
}

bool gcMap::IsRegionInAnySet(const cGUID& regionId) const {
    for (uint32_t g = 0; g < regionSetGroups.GetCount(); ++g) {
        const gcRegionSetGroup* group = gcRegionSetGroup::Cast(regionSetGroups.GetElement(g));
        for (uint32_t s = 0; group != nullptr && s < group->GetCount(); ++s) {
            if (ContainsRegion(static_cast<int32_t>(g), static_cast<int32_t>(s), regionId)) return true;
        }
    }
    return false;
}

bool gcMap::ContainsRegion(int32_t group, int32_t set, const cGUID& regionId) const {
    const gcRegionSet* found = GetRegionSetEntry(group, set);
    return found != nullptr && (found->regionIds[0] == regionId || found->regionIds[1] == regionId);
}

void gcMap::GetLoadedRegionIds(cGUID out[kSlotCount]) const {
    for (int32_t slot = 0; slot < kSlotCount; ++slot) {
        out[slot] = regionSlots[slot] != nullptr ? regionSlots[slot]->id : cGUID{};
    }
}

gcMap* GetCurrentMap() {
    return current;
}

void ResetObjectSyncRecords(cBase* object, int32_t player) {
    gcSyncContext context(gcSyncContext::kReset);
    // A player outside the slots turns into -1 for the context, while the entity service at the
    // end is given the number as it came.
    context.slot = player >= 0 && player < kSyncSlotCount ? player : -1;
    // The map is tested before gcRegionBase because it is one too, and the second test would catch
    // it.
    if (gcMap* map = gcMap::Cast(object)) {
        static_cast<void>(map->SyncState(context));
    } else if (gcRegionBase* region = gcRegionBase::Cast(object)) {
        static_cast<void>(region->SyncState(context));
    } else if (gcGame* game = gcGame::Cast(object)) {
        static_cast<void>(game->SyncState(context));
    }
    Call(FlowServices().entities.resetSyncRecords, player);
}

void ResetMapSyncRecords() {
    gcSyncContext context(gcSyncContext::kReset);
    if (gcGame* game = GetCurrentGame()) static_cast<void>(game->SyncState(context));
    ResetPlayersSyncState();
    if (gcMap* map = GetCurrentMap()) static_cast<void>(map->SyncState(context));
    Call(FlowServices().entities.resetSyncRecords, -1);
}

int32_t ReadMapKind(const cGUID& mapId) {
    char path[kObjectPathSize];
    cObjectInfo info;
    if (!BuildObjectFilePath(gcMap::GetStaticType(), &mapId, false, false, path) || !LoadObjectFile(path, &info)) {
        // An unreadable file gives kind 0, as does a file of another class. The caller goes on
        // with that, and the failure shows when the map itself is loaded.
        return 0;
    }
    return info.classId == TypeId::gcMap ? static_cast<int32_t>(info.infoTag) : 0;
}

gcMap* gcGame::CreateMap(const cGUID& mapId, int32_t mapKind) {
    // The old map lies in the pools released below, so it has to be destroyed while its memory is
    // still there.
    delete GetCurrentMap();
    // The row picks the sizes only: a kind outside 0 to 3 uses row 0, but the map is still
    // constructed with the kind it was given.
    const uint32_t row = mapKind >= 0 && mapKind <= 3 ? static_cast<uint32_t>(mapKind) : 0u;
    struct Budget {
        cMemPool* pool;
        uint32_t field;
    } budgets[] = {{&mapPool, kMapRowField}, {&mapVideoPool, kMapVideoRowField}, {&mapAudioPool, kMapAudioRowField}};
    for (const Budget& budget : budgets) {
        cMemAllocator& allocator = *budget.pool->allocator;
        allocator.Release();
        // Each pool has its own row of fields with one size per kind: kind 2 reads fields 12, 16
        // and 22. A size of 0 leaves the pool released, and a failed reservation is logged without
        // stopping here.
        const uint32_t bytes = ScaledField(budget.field + row, 0);
        if (bytes != 0 && !allocator.Reserve(bytes, nullptr, 0)) {
            FlowLog("CreateMap: \"%s\" cannot reserve %u bytes", budget.pool->name, bytes);
        }
    }
    void* memory = PoolAllocAligned(sizeof(gcMap), alignof(gcMap), &mapPool);
    gcMap* map = memory != nullptr ? ::new (memory) gcMap(this, mapKind) : nullptr;
    if (map == nullptr) {
        FlowLog("CreateMap: no room for the map in \"Map\"");
        return nullptr;
    }
    map->id = mapId;
    map->referenceMask = referenceMask * gcMap::kReferenceBitOfGame;
    return map;
}

// The current map is returned if it has the id, without a load and whatever loadRegions says.
// Otherwise it is deleted by CreateMap before the new one is read, so after a failed load there is
// no current map to return to.
gcMap* gcGame::FindOrLoadMap(const cGUID& mapId, bool loadRegions) {
    if (mapId.IsNull()) return nullptr;
    if (gcMap* map = GetCurrentMap(); map != nullptr && map->id == mapId) return map;
    gcMap* map = CreateMap(mapId, ReadMapKind(mapId));
    if (map == nullptr) return nullptr;
    if (!map->Load(loadRegions)) {
        delete map;
        return nullptr;
    }
    return map;
}
