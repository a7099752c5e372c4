#pragma once
// The arena's scenery: the room set (an open yard holding the whole arena
// and a hut on the stage's far edge whose open front is a portal into it),
// the room environment that draws the sky for the rooms, and a second region
// of stone blocks that streams in when a fighter walks into the trigger
// volume about the stage's middle, where the fighters meet; and a light rain.
#include "tools/demodata/DemoData.h"

#include <cstdint>
#include <string>

class eStaticModelTemplate;
class gcMap;

namespace demodata {

inline constexpr Slot kSceneryEnvironment = Slot(kScenerySlots + 0);
inline constexpr Slot kYardRoom = Slot(kScenerySlots + 1);
inline constexpr Slot kHutRoom = Slot(kScenerySlots + 2);
inline constexpr Slot kHutDoor = Slot(kScenerySlots + 3);
inline constexpr Slot kArenaRoomSet = Slot(kScenerySlots + 4);
inline constexpr Slot kHutTexture = Slot(kScenerySlots + 5);  // and its material and set
inline constexpr Slot kHutMesh = Slot(kScenerySlots + 8);
inline constexpr Slot kHutModel = Slot(kScenerySlots + 9);
inline constexpr Slot kMeetingTrigger = Slot(kScenerySlots + 10);
// The first region, loaded with the map, and the second, streamed in.
inline constexpr Slot kNearRegion = Slot(kScenerySlots + 11);
inline constexpr Slot kFarRegion = Slot(kScenerySlots + 12);
inline constexpr Slot kBlockTexture = Slot(kScenerySlots + 13);  // and its material and set
inline constexpr Slot kBlockMesh = Slot(kScenerySlots + 16);
inline constexpr Slot kBlockModel = Slot(kScenerySlots + 17);
inline constexpr Slot kBlockInstance = Slot(kScenerySlots + 18);  // kBlockCount of them
inline constexpr uint32_t kBlockCount = 3;
inline constexpr Slot kRainMaterial = Slot(kScenerySlots + 21);
inline constexpr Slot kRainTemplate = Slot(kScenerySlots + 22);

// The yard: every point of the arena and the camera at the origin.
inline constexpr float kYardMin[3] = {-24.0f, -24.0f, -12.0f};
inline constexpr float kYardMax[3] = {24.0f, 24.0f, 24.0f};
// The hut: a cube of side kHutSide from kHutMin, drawn from inside (its
// inner walls); its whole front face (the plane y = kHutMin[1]) is the door.
inline constexpr float kHutMin[3] = {4.0f, 13.0f, 0.0f};
inline constexpr float kHutSide = 3.0f;
inline constexpr uint32_t kHutTexel = 0xFFA06830u;
// The trigger: a box about the middle of the stage between the fighters'
// starts (half sizes), which both fighters reach as they approach.
inline constexpr float kMeetingCentre[3] = {0.0f, 6.0f, 1.0f};
inline constexpr float kMeetingHalf[3] = {0.8f, 1.0f, 1.0f};
// The stone blocks of the second region: cubes of half kBlockHalf standing
// on the stage in a row behind the fighters, left of the hut.
inline constexpr float kBlockHalf = 0.6f;
inline constexpr float kBlockRow[kBlockCount][2] = {{-7.8f, 12.0f}, {-6.0f, 12.0f}, {-4.2f, 12.0f}};
inline constexpr uint32_t kBlockTexel = 0xFF40A060u;
// The map's weather: a light rain of kRainDrops square drops of edge
// kRainDropSize in kRainTexel, falling straight down in a calm wind, drawn
// from kRainNear to kRainDepth along the view (behind the fighters, so none
// covers them), unfaded.
inline constexpr uint32_t kRainDrops = 400;
inline constexpr float kRainDropSize = 0.05f;
inline constexpr float kRainNear = 8.0f;
inline constexpr float kRainDepth = 20.0f;
inline constexpr float kRainFallSpeed = 6.0f;
inline constexpr uint32_t kRainTexel = 0xFFC0D0E8u;
// The region sets' keys in the map's one group: the near region alone (the
// map's default), then near and far.
inline constexpr uint32_t kNearSetKey = 0x5CE1u;
inline constexpr uint32_t kStreamedSetKey = 0x5CE3u;

// A static model of a box of half-size half (inside out for the hut's walls)
// in its own colour, its material drawn in the passes of passMask: its
// surface (at surfaceSlot), mesh and model files; null when any fails.
eStaticModelTemplate* WriteBoxModel(gcMap& map, Slot surfaceSlot, Slot meshSlot, Slot modelSlot, const char* name,
                                    float half, bool inside, uint32_t texel, uint8_t passMask = 1);

// Writes the scenery's object files and both regions, and lists them in the
// arena map (the map is saved by the caller); the rooms' environment draws
// the map's sky (kSky), which the stage writes first.
[[nodiscard]] bool WriteScenery(gcMap& map, std::string* error);

// ", 1 room set with 1 portal (hut), sky through the rooms, region 2 streamed
// by a trigger (3 blocks), weather (rain)", then the shadows (ShadowData.h),
// for the loaded map; false, with the reason, at the first part that does not
// resolve.
[[nodiscard]] bool DescribeScenery(gcMap& map, std::string* details, std::string* error);

}  // namespace demodata
