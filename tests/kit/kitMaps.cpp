/*
 * Produces map, region and localisation data for loader tests, as bytes in memory or as files
 * under the data folder. The chunk functions hand the newest version to the class's own Write and
 * compose older ones part by part, so the order of the calls is the layout of the bytes. The two
 * map writers instead build real objects in the current game, save them through SaveToFile and
 * delete the map again. They need a current game and a data folder set beforehand. StateRegion
 * adds a region whose stored state is a countable run of equal bytes.
 */
#include "tests/kit/kitMaps.h"

#include "cCore/cApplication.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cFileStream.h"
#include "cCore/cMemoryStream.h"
#include "cCore/cObjectArray.h"
#include "engine/geometry/eWeatherSystem.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcRegion.h"
#include "game/flow/gcRegionSet.h"
#include "cCore/cBitStream.h"
#include "game/flow/gcSyncContext.h"
#include "tests/kit/kitClasses.h"

#include <algorithm>
#include <filesystem>

namespace kit {

KIT_IMPLEMENT_CLASS(StateRegion, gcRegionBase, nullptr, nullptr, 0);
KIT_IMPLEMENT_CLASS(GroupRegion, gcRegionBase, nullptr, nullptr, 0);

// Writing and reading are told apart by the context, and a context with neither a writer nor a
// reader does nothing. With bytes 4 and fill 0xAA, writing emits four 8-bit values, and reading
// such a block back leaves four 0xAA entries in restored.
int32_t StateRegion::SyncStateForStore(gcSyncContext& context) {
    if (context.IsWriting() && context.writer != nullptr) {
        for (int32_t i = 0; i < bytes; ++i) context.writer->WriteInt(fill, 8, false);
    } else if (context.IsReading() && context.reader != nullptr) {
        restored.clear();
        int32_t value = 0;
        // The length is not stored, so the loop reads until the block runs out. The overflow test
        // comes after the read and before the push, so a value read past the end is not recorded.
        while (context.reader->ReadInt(&value, 8, false) && context.reader->overflow == 0) {
            restored.push_back(static_cast<uint8_t>(value));
        }
    }
    return 0;
}

namespace {

// The order in which the map chunk stores its events, which MapChunk follows when it composes
// older versions. The array is sized by EventCount, so an event added there without an entry here
// would leave a trailing 0 and write event 0 in its place.
constexpr uint32_t kStoredEvents[gcMap::EventCount] = {
    gcMap::OnMapStarted,    gcMap::OnMapEnded,   gcMap::OnObjectLoaded, gcMap::OnPlayerAssigned,
    gcMap::OnPlayerJoining, gcMap::OnPlayerLeft, gcMap::OnPlayerJoined,
};

}  // namespace

void WriteRegionBaseChunk(cObjectStream& stream, const gcRegion& region, uint32_t version) {
    gcRegion& self = const_cast<gcRegion&>(region);
    cChunkWriter chunk;
    chunk.Begin(stream, version);
    // The qualified call writes just the factory part; a virtual call would reach the region's own
    // Write and put a whole region chunk inside this one.
    region.cFactory::Write(stream);
    self.WriteGroups(stream);
    if (version == 3) {
        chunk.WriteUInt32(1);
        chunk.WriteObject(nullptr);  // one listed object of the old form: none
    } else {
        region.roomSet.Write(chunk);
        if (version >= 5) region.worldReference.Write(chunk);
    }
    if (version >= 6) {
        region.streamedCinematicConfigs.Write(chunk);
    } else {
        chunk.WriteUInt32(0);  // the configurations' single array, empty
    }
    chunk.End();
}

// Older versions vary only the outer chunk: the nested base part is whatever gcRegionBase::Write
// produces today. Use WriteRegionBaseChunk to vary the base part itself.
std::vector<uint8_t> RegionChunk(const gcRegion& region, uint32_t version) {
    cMemoryStream stream;
    if (version == gcRegion::kVersion) {
        region.Write(stream);
        return stream.Bytes();
    }
    cChunkWriter chunk;
    chunk.Begin(stream, version);
    region.gcRegionBase::Write(stream);
    region.onRegionLoaded.Write(stream);
    if (version >= 4) region.onRegionUnloading.Write(stream);
    chunk.End();
    return stream.Bytes();
}

std::vector<uint8_t> MapChunk(const gcMap& map, uint32_t version) {
    cMemoryStream stream;
    if (version == gcMap::kVersion) {
        map.Write(stream);
        return stream.Bytes();
    }
    cChunkWriter chunk;
    chunk.Begin(stream, version);
    map.gcRegionBase::Write(stream);
    chunk.WriteUInt32(map.defaultRegionSetKey);
    if (version >= 15) {
        map.regionSetGroups.Write(chunk);
    } else {
        // One array of every set of every group.
        uint32_t total = 0;
        // The count has to precede the objects, so the groups are walked twice. Groups of two and
        // one sets give a count of 3, then the sets in group order; the grouping itself is not
        // stored in this form.
        for (uint32_t g = 0; g < map.regionSetGroups.GetCount(); ++g) {
            total += static_cast<const gcRegionSetGroup*>(map.regionSetGroups.GetElement(g))->GetCount();
        }
        chunk.WriteUInt32(total);
        for (uint32_t g = 0; g < map.regionSetGroups.GetCount(); ++g) {
            const auto* group = static_cast<const gcRegionSetGroup*>(map.regionSetGroups.GetElement(g));
            for (uint32_t s = 0; s < group->GetCount(); ++s) chunk.WriteObject(group->elements.GetElement(s));
        }
    }
    for (uint32_t index : kStoredEvents) {
        if (index == gcMap::OnObjectLoaded && version < 14) continue;
        map.events[index].Write(stream);
    }
    map.lighting.Write(stream);
    // Version 12 therefore holds the sun glare reference twice, once before the weather and once
    // after it.
    if (version == 12) map.sunGlare.Write(chunk);  // the extra reference
    map.weather->Write(stream);
    map.sunGlare.Write(chunk);
    for (float component : map.gravity) chunk.WriteFloat(component);
    if (version >= 16) map.mapEntity.Write(chunk);
    chunk.End();
    return stream.Bytes();
}

namespace {

// Appends a set to the group by growing the array by one, and returns null if that fails. The set
// is made in the pool that owns the group, with the group as its owner.
gcRegionSet* AddSet(gcRegionSetGroup& group, const cGUID& first, const cGUID& second) {
    const uint32_t index = group.elements.GetCount();
    if (!group.elements.Resize(index + 1)) return nullptr;
    auto* set = static_cast<gcRegionSet*>(CreateInPool<gcRegionSet>(cMemPool::FindOwner(&group), &group));
    set->regionIds[0] = first;
    set->regionIds[1] = second;
    group.elements.SetElement(index, set);
    return set;
}

bool MakeFolders() {
    // With an error_code given, create_directories reports a file system failure there instead of
    // throwing, and a folder that already exists does not count as one.
    std::error_code error;
    for (const char* folder : {"Maps", "Regions"}) {
        std::filesystem::create_directories(std::string(DataFolder()) + "/" + folder, error);
    }
    return true;
}

}  // namespace

// The catalogue lists regions A, B and C whatever regionsToWrite holds, so leaving an id out gives
// a map that names a region with no file.
bool WriteKindOneMap(const std::vector<cGUID>& regionsToWrite) {
    MakeFolders();
    gcGame* game = GetCurrentGame();
    if (game == nullptr) return false;
    gcMap* map = game->CreateMap(kKindOneMap, 1);
    if (map == nullptr) return false;
    bool ok = map->regionSetGroups.Resize(1);
    auto* group = static_cast<gcRegionSetGroup*>(CreateInPool<gcRegionSetGroup>(cMemPool::FindOwner(map), map));
    map->regionSetGroups.SetElement(0, group);
    group->SetName("Main");
    const gcRegionSet* first = AddSet(*group, kRegionA, kRegionB);
    // AddSet stands first so that it runs even if ok is already false. The empty second id makes
    // this a set of region C alone.
    ok = AddSet(*group, kRegionC, {}) != nullptr && first != nullptr && ok;
    map->defaultRegionSetKey = first != nullptr ? first->key : 0;
    map->SetName("Kind one");
    // SaveToFile comes before ok for the same reason: an earlier failure must not skip the save.
    // The region saves below follow the same pattern.
    ok = map->SaveToFile() && ok;
    for (const cGUID& id : regionsToWrite) {
        gcRegion* region = map->CreateRegion(id, 0, true);
        if (region == nullptr) return false;
        region->SetName(id == kRegionA ? "Region A" : id == kRegionB ? "Region B" : "Region C");
        ok = region->SaveToFile() && ok;
        // The region is destroyed once saved, so the next pass starts without it.
        map->DestroyRegion(0);
    }
    delete map;
    return ok;
}

std::vector<uint8_t> LocalisationFile(const std::vector<std::vector<cObjectHandle>>& groups) {
    cMemoryStream stream;
    // Writes straight to the stream with no Begin, so the two words stand outside any chunk.
    cChunkWriter header(stream);  // the object file's words, as a file stream writes them
    header.WriteUInt32(kObjectFileMagic);
    header.WriteUInt32(kObjectFileVersion);
    cChunkWriter outer;
    outer.Begin(stream, 1);
    for (const std::vector<cObjectHandle>& handles : groups) {
        outer.WriteUInt8(1);
        cChunkWriter group;
        // The group's chunk nests inside the outer one on the same stream, so it must be ended
        // before the outer writer writes again. An empty list of groups leaves an outer chunk
        // holding just the closing 0.
        group.Begin(stream, 1);
        for (const cObjectHandle& handle : handles) {
            group.WriteUInt8(1);
            handle.Write(group);
        }
        group.WriteUInt8(0);
        group.End();
    }
    outer.WriteUInt8(0);
    outer.End();
    return stream.Bytes();
}

bool WriteKindZeroMap() {
    MakeFolders();
    gcGame* game = GetCurrentGame();
    if (game == nullptr) return false;
    gcMap* map = game->CreateMap(kKindZeroMap, 0);
    if (map == nullptr) return false;
    map->SetName("Kind zero");
    const bool ok = map->SaveToFile();
    delete map;
    return ok;
}

}  // namespace kit
