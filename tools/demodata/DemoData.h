#pragma once
// The demo data set: a small data root written by the project's own writers
// (the mesh builder, the classes' Write and the object file framing) so the
// main job has objects to pack and load on a fresh machine. Ids and file
// stamps are fixed: equal runs give equal bytes.
#include "cCore/cGUID.h"

#include <cstdint>
#include <string>
#include <vector>

namespace demodata {

// Word 0 of every demo id; word 1 numbers the objects (Slot).
inline constexpr uint32_t kIdWord = 0x0000DE30u;
enum Slot : uint32_t {
    kTexture = 1, kMaterial, kMaterialSet, kSkin, kTwoBoneMesh, kTwoBoneTemplate, kBoxMesh, kHill,
    // The red cube the game draws: texture up to its model template.
    kCubeTexture, kCubeMaterial, kCubeMaterialSet, kCubeSkin, kCubeMesh, kCubeTemplate,
    // The entity's template (its geometry the cube), the start map, and the
    // entity the map holds inline (no file of its own).
    kEntityTemplate, kMap, kEntity,
    // The arena map and what it lists (ArenaData.h).
    kArenaMap, kArenaFloor, kFloorInstance,
    kPillarTexture, kPillarMaterial, kPillarMaterialSet, kPillarMesh, kPillarModel, kPillarInstance,
    kSkyTexture = kPillarInstance + 4, kSkyMaterial, kSkyMaterialSet, kSkyMesh, kSkyModel, kSky,
    kSunLight, kLampLight,
    kFighterMesh, kIdleAnimation, kWalkAnimation, kStrikeAnimation, kHitAnimation,
    // Per fighter (red, then blue, kFighterSlots apart): texture up to the
    // model template, the entity template and the entity.
    kFighterTexture, kFighterMaterial, kFighterMaterialSet, kFighterSkin, kFighterModel, kFighterTemplate,
    kFighter,
};
inline constexpr uint32_t kFighterSlots = kFighter - kFighterTexture + 1;
// The front end's dialogs, in the start map (FrontEndData.h).
inline constexpr Slot kMenuDialog = Slot(kFighter + kFighterSlots + 1);
inline constexpr Slot kOptionsDialog = Slot(kMenuDialog + 1);
inline constexpr Slot kFrontEndStrings = Slot(kMenuDialog + 2);
inline constexpr Slot kAttractTimer = Slot(kMenuDialog + 3);
// The arena's stage (ArenaData.h).
inline constexpr Slot kStageMesh = Slot(kMenuDialog + 4);
inline constexpr Slot kStageModel = Slot(kMenuDialog + 5);
inline constexpr Slot kStageInstance = Slot(kMenuDialog + 6);
inline constexpr Slot kRoundTimer = Slot(kMenuDialog + 7);
inline constexpr uint32_t kPillarCount = 4;
// The script variables the demo's parts share: in the game, the mode the
// menu starts the arena in (kFightMode: 1 "Fight", player 1 drives red; 0
// "Watch", both fighters the computer's); in the arena map, each fighter's
// health (red, then blue), kStartHealth when the round starts.
inline constexpr Slot kFightModeVariable = Slot(kMenuDialog + 8);
inline constexpr const char* kFightModeName = "demo_fight";
inline constexpr Slot kHealthVariable = Slot(kMenuDialog + 9);
inline constexpr const char* kHealthNames[2] = {"demo_health_red", "demo_health_blue"};
inline constexpr float kStartHealth = 100.0f;
// Slot ranges of the rest of the set, 64 each: the match's script (fighters'
// state machines, hits, the winner), player 1's controls, the health display
// and sounds, the arena's scenery (rooms, lights, weather, second region),
// the front end, the network match, the arena's navigation, the ground.
inline constexpr uint32_t kRangeSlots = 64;
inline constexpr Slot kMatchSlots = Slot(kMenuDialog + 16);
inline constexpr Slot kFightSlots = Slot(kMatchSlots + kRangeSlots);
inline constexpr Slot kHudSlots = Slot(kFightSlots + kRangeSlots);
inline constexpr Slot kScenerySlots = Slot(kHudSlots + kRangeSlots);
inline constexpr Slot kFrontEndSlots = Slot(kScenerySlots + kRangeSlots);
inline constexpr Slot kNetworkSlots = Slot(kFrontEndSlots + kRangeSlots);
inline constexpr Slot kNavSlots = Slot(kNetworkSlots + kRangeSlots);
inline constexpr Slot kGroundSlots = Slot(kNavSlots + kRangeSlots);
inline constexpr Slot FighterSlot(Slot slot, int32_t fighter) { return Slot(slot + fighter * kFighterSlots); }
inline constexpr cGUID IdOf(Slot slot) { return cGUID{kIdWord, slot}; }
// The configuration keeps a new configuration's id, the game its constructor's.
inline constexpr cGUID kConfigurationId{0, 0};
inline constexpr cGUID kGameId{1, 1};
// Side of the cube and the colour of every texel of its texture (A8R8G8B8).
inline constexpr float kCubeSide = 1.0f;
inline constexpr uint32_t kCubeTexel = 0xFFFF0000u;
// The map's entity: its name, spawn value (also its group mask) and position.
inline constexpr const char* kEntityName = "demo_entity";
inline constexpr uint32_t kEntitySpawnValue = 1;
inline constexpr float kEntityPosition[3] = {0.0f, 4.0f, 0.0f};

struct DemoObject {
    uint32_t classId = 0;
    cGUID id;
    const char* name = "";
};

// The class's name in the type table; "?" for an unknown id.
const char* ClassName(uint32_t classId);

// Every object of the set that has a file of its own: the ones --check loads
// alone first, then configuration, game and start map.
const std::vector<DemoObject>& DemoObjects();

// The raw height file's path below the root and its side (samples per row).
inline constexpr const char* kHillRawPath = "Heightmaps/demo_hill.raw";
inline constexpr int32_t kHillSide = 65;

// Writes every object's file and the raw height file under root (created as
// needed). netDemo writes the "netdemo" set instead: its start map runs the
// host's clock (NetworkData.h) in place of the attract round.
[[nodiscard]] bool WriteDemoData(const char* root, std::string* error, bool netDemo = false);

// One object loaded back: what its class's reader made of it.
struct LoadedObject {
    DemoObject object;
    uint64_t bytes = 0;    // size of its object file
    std::string details;   // a few fields, "bones 2 vertices 3"
};

// Opens root's "data.pak" and loads each object of the set through its
// class's LoadFromFile (from the pack when it holds the file). Raw height
// files are read loose from root, as beside the program. Then configuration,
// game and start map load as the game loads them; the map's details name its
// entity and the chain it is drawn with down to the texture. False, with the
// reason, at the first object or link that does not load.
[[nodiscard]] bool CheckDemoData(const char* root, std::vector<LoadedObject>* outObjects, std::string* error);

}  // namespace demodata
