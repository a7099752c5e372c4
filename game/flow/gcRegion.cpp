/*
 * Builds, saves, announces and tears down one region on top of gcRegionBase. The constructor
 * creates the asset groups in the pool that contains the region, and the base's Read then fills
 * them after asking for them through GetGroups. Both events are stored in the region's chunk, but
 * only the unloading one is raised here, at the start of Deactivate. BroadcastStateUpdate stands
 * apart as a static call that tells connections about a region, under a filter bit taken from the
 * region's place in the current map.
 */
#include "game/flow/gcRegion.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemPool.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "game/flow/gcFlowEvents.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcGroupSlots.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcServices.h"
#include "game/script/gcScriptGlobals.h"

BRZ_IMPLEMENT_CLASS(gcRegion, gcRegionBase, TypeId::gcRegion);

// Entry i is the class created for groups[i], so both arrays must keep the same order and length.
const uint32_t gcRegion::kGroupTypes[kGroupCount] = {
    TypeId::ePointGroup,        TypeId::ePathGroup,      TypeId::eNavMeshGroup,        TypeId::eStaticLightGroup,
    TypeId::gcTriggerGroup,     TypeId::gcTimerGroup,    TypeId::gcStaticInstanceGroup, TypeId::gcEntityGroup,
    TypeId::gcCinematicGroup,   TypeId::eSkyGroup,       TypeId::gcRoomInstanceGroup,  TypeId::eRoomEnvironmentGroup,
};

void SetMapSubPools(cMemPool* pool) {
    gcGame* game = GetCurrentGame();
    if (pool == nullptr || game == nullptr) return;
    static_cast<void>(pool->SetProperty(kRenderDataPoolProperty, reinterpret_cast<uintptr_t>(&game->mapVideoPool)));
    static_cast<void>(pool->SetProperty(kSoundDataPoolProperty, reinterpret_cast<uintptr_t>(&game->mapAudioPool)));
}

gcRegion::gcRegion(cBase* regionOwner) : gcRegionBase(regionOwner) {
    cMemPool* own = cMemPool::FindOwner(this);
    SetMapSubPools(own);
    CreateGroupsByClass(kGroupTypes, groups, kGroupCount, own, this);
}

gcRegion::~gcRegion() {
    if (gcMap* map = GetCurrentMap()) {
        // The slots are plain pointers; one that still named this region after its destruction
        // would dangle.
        for (gcRegion*& slot : map->regionSlots) {
            if (slot == this) slot = nullptr;
        }
    }
    DeleteGroups();
    onRegionLoaded.list.Clear();
    onRegionUnloading.list.Clear();
}

void gcRegion::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcRegionBase::Write(stream);
    onRegionLoaded.Write(stream);
    onRegionUnloading.Write(stream);
    chunk.End();
}

bool gcRegion::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) return false;
    const uint32_t version = chunk.version;
    if (version < kOldestVersion || version > kVersion) return chunk.SkipUnknownVersion("gcRegion");
    if (!gcRegionBase::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    bool ok = onRegionLoaded.Read(stream, pool);
    // A version 3 chunk has no unloading event. The read stands left of the && so that it still
    // runs when the first event failed.
    if (version >= 4) ok = onRegionUnloading.Read(stream, pool) && ok;
    return chunk.End() && ok && !stream.IsFailed();
}

void gcRegion::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                               void* context2) {
    gcRegionBase::VisitReferences(mask, parent, callback, context, context2);
    onRegionLoaded.VisitReferences(mask, this, callback, context, context2);
    onRegionUnloading.VisitReferences(mask, this, callback, context, context2);
}

void gcRegion::CopyFrom(const cBase* other) {
    const gcRegion* source = Cast(other);
    if (source == nullptr || source == this) return;
    for (uint32_t i = 0; i < kGroupCount; ++i) groups[i] = source->groups[i];
    onRegionLoaded.CopyFrom(&source->onRegionLoaded);
    onRegionUnloading.CopyFrom(&source->onRegionUnloading);
}

cGroup** gcRegion::GetGroups(uint32_t* count) {
    if (count != nullptr) *count = kGroupCount;
    return groups;
}

bool gcRegion::Deactivate() {
    // Raised before the base stores the state and destroys the entities, so the script still finds
    // the content in place. The test keeps a second call silent, for which the base returns false.
    if (IsActive()) RunFlowEvent(onRegionUnloading, this);
    return gcRegionBase::Deactivate();
}

uint32_t RegionFilterBit(int32_t regionIndex) {
    constexpr int32_t kMostFilteredRegion = 14;
    // Index 0 gives 2 and index 14 gives 0x8000; 15 would reach bit 16, so it gives 0, as does -1.
    return regionIndex >= 0 && regionIndex <= kMostFilteredRegion ? 2u << regionIndex : 0u;
}

void gcRegion::BroadcastStateUpdate(gcRegion* region, int32_t connectionCount, const uint32_t* connections,
                                    uint8_t value) {
    if (region == nullptr) return;
    // Turns away a running session without the host flag. With no session running the call goes
    // on, and the connection test below decides.
    if ((NetworkSessionFlags & NetworkSessionRunning) != 0 && (NetworkSessionFlags & NetworkSessionHost) == 0) return;
    const gcNetworkServices& network = FlowServices().network;
    gcMap* map = GetCurrentMap();
    // Without a current map the index is -1 and the filter 0, yet the update is still sent.
    const int32_t index = map != nullptr ? map->FindLoadedObjectIndex(region->id) : -1;
    const uint32_t filter = RegionFilterBit(index);
    for (int32_t i = 0; i < connectionCount; ++i) {
        if (!Call(network.connectionExists, false, connections[i])) continue;
        Call(network.sendRegionStateUpdate, connections[i], region->id, value, filter);
    }
}
