#pragma once
// Map and region fixtures on the classes' own writers: a map chunk of any
// version (the newest through gcMap::Write, older ones composed of the
// parts' own chunks as the older versions lay them out), maps of kind 0 and
// 1 with their region sets, region files and data roots for the loader.
#include "cCore/cGUID.h"
#include "cCore/cObjectHandle.h"

#include <cstdint>
#include <string>
#include <vector>

class cObjectStream;
class gcMap;
class gcRegion;

#include "game/flow/gcRegionBase.h"

namespace kit {

// A region base with the groups a test gives it.
class GroupRegion final : public gcRegionBase {
public:
    std::vector<cGroup*> groups;

    explicit GroupRegion(cBase* owner = nullptr) : gcRegionBase(owner) {}
    BRZ_DECLARE_CLASS(GroupRegion);
    void CopyFrom(const cBase*) override {}
    cGroup** GetGroups(uint32_t* count) override {
        if (count != nullptr) *count = static_cast<uint32_t>(groups.size());
        return groups.data();
    }
};

// A region base whose stored state is `bytes` bytes of `fill`; reading
// records how many bytes its block held and what they were.
class StateRegion final : public gcRegionBase {
public:
    int32_t bytes = 4;
    uint8_t fill = 0xAA;
    std::vector<uint8_t> restored;

    explicit StateRegion(cBase* owner = nullptr) : gcRegionBase(owner) {}
    BRZ_DECLARE_CLASS(StateRegion);
    void CopyFrom(const cBase*) override {}
    int32_t SyncStateForStore(gcSyncContext& context) override;
};

// The map's chunk as version `version` lays it out; 16 is gcMap::Write.
std::vector<uint8_t> MapChunk(const gcMap& map, uint32_t version);
// The region's chunk: 4 is gcRegion::Write, 3 leaves out "OnRegionUnloading".
std::vector<uint8_t> RegionChunk(const gcRegion& region, uint32_t version);
// A region base chunk of version 3 to 6 for the object's own factory part.
void WriteRegionBaseChunk(cObjectStream& stream, const gcRegion& region, uint32_t version);

// The ids the kind-1 map writer uses.
inline constexpr cGUID kKindOneMap{0x4D000001u, 1};
inline constexpr cGUID kKindZeroMap{0x4D000000u, 2};
inline constexpr cGUID kRegionA{0x52000001u, 0xA};
inline constexpr cGUID kRegionB{0x52000001u, 0xB};
inline constexpr cGUID kRegionC{0x52000001u, 0xC};

// Writes under the data root (SetDataFolder is the caller's): a kind-1 map
// whose catalogue holds a set of regions A and B and a set of C alone
// (default key: the first set), and the three region files; without
// writeRegion the region of that id is left out. A game must be current.
bool WriteKindOneMap(const std::vector<cGUID>& regionsToWrite = {kRegionA, kRegionB, kRegionC});
// A kind-0 map without regions.
bool WriteKindZeroMap();

// A factory's localisation file: the object file's magic and version, then
// one chunk of groups, each introduced by the
// byte 1 and ended by 0, each a chunk of the handles given, each introduced
// by 1 and ended by 0.
std::vector<uint8_t> LocalisationFile(const std::vector<std::vector<cObjectHandle>>& groups);

}  // namespace kit
