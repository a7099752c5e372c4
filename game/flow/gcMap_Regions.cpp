// The map's region slots (making, loading and destroying the regions in the
// slot pools) and the buffer that keeps the state of unloaded regions: one
// block per region index, packed without gaps in the order stored.
#include "cCore/cBitStream.h"
#include "cCore/cCrc32.h"
#include "cCore/cFileStream.h"
#include "cCore/cMemPool.h"
#include "cCore/cTypeTable.h"
#include "game/flow/gcFlowLog.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcGameSession.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcRegion.h"
#include "game/flow/gcRegionSet.h"
#include "game/flow/gcServices.h"
#include "game/script/gcScriptGlobals.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

extern gcBatchEntry PendingBatch[];
extern int32_t PendingBatchCount;

namespace {

// The store stream of one region state (main thread only).
uint8_t storeScratch[gcMap::kStoreStreamBytes];

// The name is copied whole from a zeroed buffer, so nothing of an older, longer name stays behind
// the text. The checksum leaves out the terminator: "Region 2" gives 8 bytes.
void RenamePool(cMemPool& pool, int32_t number) {
    char name[sizeof pool.name] = {};
    const int length = std::snprintf(name, sizeof name, "Region %i", number);
    std::memcpy(pool.name, name, sizeof name);
    pool.nameChecksum = Crc32(pool.name, static_cast<size_t>(length), 0xFFFFFFFFu);
}

}  // namespace

// At most one pair of regions is asked for, in this order: start-up ids, start-up set, default
// set. Only the map's own file decides the result, so true can come back with empty slots.
bool gcMap::Load(bool loadRegions) {
    // A file of another class fails like a missing one.
    char path[kObjectPathSize];
    cObjectInfo info;
    if (!GetObjectFilePath(path) || !LoadObjectFile(path, &info) || info.classId != TypeId::gcMap) {
        FlowLog("gcMap: no map file %08X%08X", id.word0, id.word1);
        return false;
    }
    if (!LoadFromFile()) return false;
    if (PendingBatchCount > 0) static_cast<void>(BatchLoadObjects(PendingBatchCount, PendingBatch));
    if (!loadRegions) return true;
    if (!StartUpRegionIds[0].IsNull() || !StartUpRegionIds[1].IsNull()) {
        // Copied out and cleared before the load, so the request serves a single load.
        const cGUID first = StartUpRegionIds[0], second = StartUpRegionIds[1];
        StartUpRegionIds[0] = StartUpRegionIds[1] = {};
        LoadRegionPair(first, second);
    } else if (StartUpRegionSetGroup >= 0 && StartUpRegionSet >= 0) {
        const gcRegionSet* set = GetRegionSetEntry(StartUpRegionSetGroup, StartUpRegionSet);
        StartUpRegionSetGroup = StartUpRegionSet = -1;
        if (set != nullptr) LoadRegionPair(set->regionIds[0], set->regionIds[1]);
    } else if (defaultRegionSetKey != 0) {
        int32_t group = -1, set = -1;
        if (FindRegionSetByKey(defaultRegionSetKey, &group, &set)) {
            const gcRegionSet* found = GetRegionSetEntry(group, set);
            LoadRegionPair(found->regionIds[0], found->regionIds[1]);
        }
    }
    return true;
}

// Both slots are emptied first, so even a region of the old pair is read afresh. One load failing
// doesn't stop the other. With two equal ids the second call finds the region in slot 0, and slot
// 1 stays empty.
void gcMap::LoadRegionPair(const cGUID& first, const cGUID& second) {
    DestroyRegions();
    static_cast<void>(LoadRegion(first, 0, true));
    static_cast<void>(LoadRegion(second, 1, true));
}

// A region already in any slot is returned as it is, neither read again nor moved to the asked
// slot. Otherwise the caller gets a fully read region or null.
gcRegion* gcMap::LoadRegion(const cGUID& regionId, int32_t slot, bool store) {
    bool held = false;
    gcRegion* region = BeginRegionLoad(regionId, slot, store, &held);
    if (region == nullptr || held) return region;
    if (!ReadRegion(region)) {
        DiscardRegion(region, slot);
        return nullptr;
    }
    return region;
}

gcRegion* gcMap::BeginRegionLoad(const cGUID& regionId, int32_t slot, bool store, bool* held) {
    *held = false;
    if (regionId.IsNull() || slot < 0 || slot >= kSlotCount) return nullptr;
    for (gcRegion* region : regionSlots) {
        if (region != nullptr && region->id == regionId) {
            *held = true;
            return region;
        }
    }
    if (!IsRegionInAnySet(regionId)) {
        FlowLog("gcMap: region %08X%08X is in no region set of the map", regionId.word0, regionId.word1);
        return nullptr;
    }
    return CreateRegion(regionId, slot, store);
}

// The class is checked before LoadFromFile, so a file of another class never fills the region. A
// failed region is left standing for the caller to hand to DiscardRegion.
bool gcMap::ReadRegion(gcRegion* region) {
    char path[kObjectPathSize];
    cObjectInfo info;
    const bool isRegionFile = region->GetObjectFilePath(path) && LoadObjectFile(path, &info) &&
                              info.classId == TypeId::gcRegion;
    if (isRegionFile && region->LoadFromFile()) return true;
    FlowLog("gcMap: region %08X%08X failed to load", region->id.word0, region->id.word1);
    return false;
}

// A region in its slot goes the full way through DestroyRegion; one created with store false has
// only its object and pool to give back. The slot must be the one the region was created in.
void gcMap::DiscardRegion(gcRegion* region, int32_t slot) {
    if (regionSlots[slot] == region) {
        DestroyRegion(slot);
        return;
    }
    delete region;
    regionPools[slot].fastAllocator.Reset();
}

// The slot's old region goes first, even with store false, because the new one is built in the
// same pool. If that pool has no room, the slot stays empty.
gcRegion* gcMap::CreateRegion(const cGUID& regionId, int32_t slot, bool store) {
    if (slot < 0 || slot >= kSlotCount) return nullptr;
    DestroyRegion(slot);
    cMemPool* pool = &regionPools[slot];
    void* memory = PoolAllocAligned(sizeof(gcRegion), alignof(gcRegion), pool);
    if (memory == nullptr) {
        FlowLog("gcMap: no room for a region in \"%s\"", pool->name);
        return nullptr;
    }
    auto* region = ::new (memory) gcRegion(this);
    region->id = regionId;
    static_cast<void>(region->RegisterHandle());  // found by id and network id; unregistered by its destructor
    region->scene = scene;
    region->referenceMask = GetRegionReferenceBit(slot);
    if (store) regionSlots[slot] = region;
    return region;
}

void gcMap::DestroyRegion(int32_t slot) {
    if (slot < 0 || slot >= kSlotCount || regionSlots[slot] == nullptr) return;
    gcRegion* region = regionSlots[slot];
    // Copied out because the purge below needs the bit after the region is deleted.
    const uint32_t regionBit = region->referenceMask;
    const int32_t index = FindLoadedObjectIndex(region->id);
    // The bit is one above the index: index 0 gives 2, index 3 gives 16.
    if (index >= 0) Call(FlowServices().network.setConnectionFilterBits, 0u, 2u << index);
    static_cast<void>(region->Deactivate());
    regionSlots[slot] = nullptr;
    delete region;
    regionPools[slot].fastAllocator.Reset();
    if (kind != 1) regionPools[slot].fastAllocator.flags |= kAllocatorDiscarded;
    RenamePool(regionPools[slot], slot + 1);
    regionPools[slot].ownerFactory = nullptr;
    // During the initial load a general collection runs; after LoadWantedMap has cleared the flag,
    // the purge is limited to this region's bit.
    if ((mapFlags & kInitialLoad) != 0) {
        CollectGarbage(false);
    } else {
        static_cast<void>(PurgeUnreferenced(regionBit, false));
    }
    Call(FlowServices().network.destroyReleasedEntities);
}

void gcMap::DestroyRegions() {
    DestroyRegion(0);
    DestroyRegion(1);
}

// Completes a CreateRegion with store false, which has already emptied the slot; nothing is
// destroyed here.
void gcMap::InstallRegion(gcRegion* region, int32_t slot) {
    if (region == nullptr || slot < 0 || slot >= kSlotCount) return;
    regionSlots[slot] = region;
    static_cast<void>(region->Activate());
}

// True also covers the cases with nothing to store, such as an inactive region or a network
// client. False means a due state was not kept; those exits come before the first change to the
// buffer, so an older block stays intact.
bool gcMap::StoreRegionState(gcRegionBase* region) {
    if (region == nullptr || !region->IsActive()) return true;
    if ((NetworkSessionFlags & NetworkSessionRunning) != 0 && (NetworkSessionFlags & NetworkSessionHost) == 0) {
        return true;
    }
    if ((mapFlags & kRunning) == 0) return true;
    if (const gcGameSettings* settings = GetGameSettings()) {
        if ((settings->requestWord & gcGameSettings::kRestoreRuns) != 0) return true;
    }
    const int32_t index = FindLoadedObjectIndex(region->id);
    if (index < 0 || index >= regionStateOffsets.GetCount() || regionStateBuffer.data == nullptr) return false;
    // Written to scratch first, since the size is only known afterwards and decides whether the
    // block fits.
    cBitStream stream(storeScratch, kStoreStreamBytes, false);
    gcSyncContext context(gcSyncContext::kFullWrite);
    context.BindWriter(&stream, 0, true, 0);
    context.slot = -1;
    region->SyncStateForStore(context);
    if (stream.overflow != 0) return false;
    // Bits round up to whole bytes: 17 bits take 3.
    const int32_t bytes = (stream.position + 7) / 8;
    const int32_t capacity = regionStateBuffer.GetCount();
    uint8_t* buffer = regionStateBuffer.data;
    const int32_t offset = regionStateOffsets[index];
    if (offset < 0) {
        // At least one byte stays free: with a capacity of 100 and 90 used, 9 bytes fit and 10
        // don't.
        if (regionStateLength + bytes >= capacity) return false;
        std::memcpy(buffer + regionStateLength, storeScratch, static_cast<size_t>(bytes));
        regionStateOffsets[index] = regionStateLength;
        regionStateLength += bytes;
        return true;
    }
    const int32_t size = GetRegionStateSize(index);
    const int32_t newLength = regionStateLength + (bytes - size);
    if (newLength >= capacity) return false;
    // The blocks behind this one move before its new bytes go in, as a larger state would
    // overwrite them. With blocks at 0, 10 and 30 and a length of 35, growing the middle one from
    // 20 to 26 bytes moves the last to 36 and makes the length 41.
    if (offset + size != regionStateLength) {
        std::memmove(buffer + offset + bytes, buffer + offset + size,
                     static_cast<size_t>(regionStateLength - (offset + size)));
        // Entries of -1 are never above offset, so regions without a state keep their mark.
        for (int32_t i = 0; i < regionStateOffsets.GetCount(); ++i) {
            if (regionStateOffsets[i] > offset) regionStateOffsets[i] += bytes - size;
        }
    }
    std::memcpy(buffer + offset, storeScratch, static_cast<size_t>(bytes));
    regionStateLength = newLength;
    return true;
}

// False when no state is kept. The block stays in the buffer, so it can be restored again.
bool gcMap::RestoreRegionState(gcRegionBase* region) {
    if (region == nullptr) return false;
    const int32_t index = FindLoadedObjectIndex(region->id);
    if (index < 0 || index >= regionStateOffsets.GetCount() || regionStateOffsets[index] < 0) return false;
    // Only the region's own block is read.
    const int32_t size = GetRegionStateSize(index);
    cBitStream stream(regionStateBuffer.data + regionStateOffsets[index], size, false);
    gcSyncContext context(gcSyncContext::kFullRead);
    context.BindReader(&stream, 0, true, 0);
    context.slot = -1;
    region->SyncStateForStore(context);
    return true;
}

// Closes the gap, so the blocks stay packed. With blocks at 0, 10 and 30 and a length of 35,
// dropping the middle one brings the last to 10 and the length to 15.
void gcMap::DropRegionState(const cGUID& regionId) {
    const int32_t index = FindLoadedObjectIndex(regionId);
    if (index < 0 || index >= regionStateOffsets.GetCount() || regionStateOffsets[index] < 0) return;
    const int32_t offset = regionStateOffsets[index];
    const int32_t size = GetRegionStateSize(index);
    uint8_t* buffer = regionStateBuffer.data;
    std::memmove(buffer + offset, buffer + offset + size, static_cast<size_t>(regionStateLength - offset - size));
    for (int32_t i = 0; i < regionStateOffsets.GetCount(); ++i) {
        if (regionStateOffsets[i] > offset) regionStateOffsets[i] -= size;
    }
    regionStateOffsets[index] = -1;
    regionStateLength -= size;
}

void gcMap::StoreActiveRegionStates() {
    for (gcRegion* region : regionSlots) {
        if (region != nullptr) static_cast<void>(StoreRegionState(region));
    }
}

void gcMap::RestoreActiveRegionStates() {
    for (gcRegion* region : regionSlots) {
        if (region != nullptr) static_cast<void>(RestoreRegionState(region));
    }
}

// An offset of -1 marks a region without state; the old bytes stay, but nothing points to them.
void gcMap::ClearRegionStates() {
    for (int32_t i = 0; i < regionStateOffsets.GetCount(); ++i) regionStateOffsets[i] = -1;
    regionStateLength = 0;
}

// No sizes are kept: a packed block ends at the next higher offset or at the used length. Offsets
// 0, 10 and 30 with length 35 give sizes 10, 20 and 5. Callers need the size before they change
// offsets or length; -1 means no state.
int32_t gcMap::GetRegionStateSize(int32_t index) const {
    if (index < 0 || index >= regionStateOffsets.GetCount() || regionStateOffsets[index] < 0) return -1;
    const int32_t offset = regionStateOffsets[index];
    int32_t end = regionStateLength;
    for (int32_t i = 0; i < regionStateOffsets.GetCount(); ++i) {
        if (regionStateOffsets[i] > offset && regionStateOffsets[i] < end) end = regionStateOffsets[i];
    }
    return end - offset;
}
