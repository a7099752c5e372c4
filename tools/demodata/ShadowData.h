#pragma once
// The fighters' shadows: each fighter carries a shadow that renders its
// silhouette into a small target and lays it, along the light's direction
// (from above and in front of the fighters, slanting down and away from the
// camera), over a stone wall standing below and behind the stage's far edge,
// face on to the camera, where the view below the horizon is otherwise sky.
#include "tools/demodata/DemoData.h"

#include <cstdint>
#include <string>

class gcEntityTemplate;
class gcMap;

namespace demodata {

inline constexpr Slot kShadowTarget = Slot(kScenerySlots + 32);
inline constexpr Slot kShadowCasterTexture = Slot(kScenerySlots + 33);  // and its material and set
inline constexpr Slot kShadowReceiver = Slot(kScenerySlots + 36);
inline constexpr Slot kShadowTemplate = Slot(kScenerySlots + 37);
inline constexpr Slot kWallTexture = Slot(kScenerySlots + 38);  // and its material and set
inline constexpr Slot kWallMesh = Slot(kScenerySlots + 41);
inline constexpr Slot kWallModel = Slot(kScenerySlots + 42);
inline constexpr Slot kWallInstance = Slot(kScenerySlots + 43);

// The light's direction: straight ahead (+y), pitched down by kShadowPitch
// degrees; the shadow sits kShadowHeight over a fighter's feet, its box
// starting kShadowNear along the light (past both fighters, so neither
// shades itself or the other) and ending at kShadowFar.
inline constexpr float kShadowPitch = 45.0f;
inline constexpr float kShadowHeight = 0.8f;
inline constexpr float kShadowNear = 2.0f;
inline constexpr float kShadowFar = 10.0f;
inline constexpr int32_t kShadowTargetSide = 64;
inline constexpr uint32_t kShadowTexel = 0xFF283038u;
// The wall: a stone cube of half kWallHalf about kWallCentre, its face
// toward the camera the plane y = kWallCentre[1] - kWallHalf.
inline constexpr float kWallHalf = 2.5f;
inline constexpr float kWallCentre[3] = {0.0f, 12.5f, -3.0f};
inline constexpr uint32_t kWallTexel = 0xFFC8B898u;

// Writes the shadow's target, caster and receiver materials and template,
// and the wall, listed in the arena map; before the fighters.
[[nodiscard]] bool WriteShadows(gcMap& map, std::string* error);
// Gives a fighter's template the shadow (the map's, written first) on its root bone.
[[nodiscard]] bool AttachShadow(gcMap& map, gcEntityTemplate& fighter, std::string* error);

// ", shadow demo_shadow (target 64, caster demo_shade_mtl) on 2
// fighters onto demo_wall" for the loaded map; false, with the reason, when a
// fighter's shadow or its parts or the wall do not resolve.
[[nodiscard]] bool DescribeShadows(gcMap& map, std::string* details, std::string* error);

}  // namespace demodata
