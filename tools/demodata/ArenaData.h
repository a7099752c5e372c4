#pragma once
// The arena map of the demo data set: a heightmap floor, a stone stage and
// stone pillars with collision meshes, a sky, a sun and a lamp, and two
// fighters made from entity templates: skinned two-part models (body on
// "root", head on "tip") in their own colours, idle, walk, strike and hit
// animations, a capsule on a biped physics controller, biped entity
// controllers (red: the player's, then the computer's; blue: the computer's)
// with an animation set and an attack set of one strike. In the arena both
// fighters run the computer's controller: the match plays itself ("Watch").
#include "tools/demodata/DemoData.h"

#include <cstdint>
#include <string>

class gcGame;
class gcMap;

namespace demodata {

// Fighter 0 is red, fighter 1 blue; they stand on the floor facing each
// other along x, ahead of a camera at the origin looking along +y.
inline constexpr int32_t kFighterCount = 2;
inline constexpr const char* kFighterNames[kFighterCount] = {"demo_fighter_red", "demo_fighter_blue"};
inline constexpr uint32_t kFighterTexels[kFighterCount] = {0xFFE03020u, 0xFF2040E0u};
inline constexpr float kFighterStart[kFighterCount][3] = {{-1.5f, 6.0f, 0.0f}, {1.5f, 6.0f, 0.0f}};
// Body box (on "root") and head box (on "tip", one unit up): half sizes and
// centres' heights over the feet.
inline constexpr float kBodyHalf = 0.3f, kBodyCentre = 0.5f;
inline constexpr float kHeadHalf = 0.2f, kHeadCentre = 1.25f;
// The round: the arena's timer, started with the map, ends a match still
// running after these ticks (MatchData.h).
inline constexpr int32_t kRoundTicks = 7200;
// The capsule: radius and half length of its straight part, its centre over the feet.
inline constexpr float kCapsuleRadius = 0.35f;
inline constexpr float kCapsuleHalfLength = 0.45f;
inline constexpr float kCapsuleCentre = 0.8f;
inline constexpr float kFighterMass = 80.0f;
// The animations in the set's order (the animation set's entries), their
// lengths in ticks (600 a second) and the ticks between keys.
inline constexpr int32_t kAnimationCount = 4;
inline constexpr const char* kAnimationNames[kAnimationCount] = {"demo_idle", "demo_walk", "demo_strike",
                                                                 "demo_hit"};
inline constexpr int32_t kAnimationLengths[kAnimationCount] = {600, 480, 300, 240};
inline constexpr int32_t kKeyInterval = 60;
// How far one loop of the walk carries its root forward (+y).
inline constexpr float kWalkStride = 1.2f;
// The strike: the ticks of its animation within which hits count, and the
// radius of the hit sphere on the head.
inline constexpr int32_t kStrikeWindow[2] = {120, 210};
inline constexpr float kStrikeReach = 0.3f;
// How far forward (+y) the strike thrusts the tip at its middle.
inline constexpr double kStrikeThrust = 0.6;
// The floor's raw height file (side samples a row, cellSize units apart).
inline constexpr const char* kArenaRawPath = "Heightmaps/demo_arena.raw";
inline constexpr int32_t kArenaSide = 33;
inline constexpr float kArenaCell = 1.0f;
// Pillars: half-size and their centres' distance from the middle on x and y.
inline constexpr float kPillarHalf = 0.75f;
inline constexpr float kPillarOffset = 9.0f;
// The sky's colour, on every pixel where nothing else is drawn.
inline constexpr uint32_t kSkyTexel = 0xFF6090D0u;
// The stage: a box of this half-size whose top is the plane z = 0 about the origin.
inline constexpr float kStageHalf = 8.0f;

// Writes the arena's object files, the raw height file under root and the
// map itself (an id the game lists; the game object is current).
[[nodiscard]] bool WriteArena(gcGame& game, const char* root, std::string* error);

// The loaded arena map's content, each link resolved and loaded: "floor
// demo_arena (33 samples), 4 pillars with collision, sky, 2 lights; fighter
// demo_fighter_red ..." one clause per fighter, then the display and sounds
// (HudData.h). False, with the reason, at
// the first object that is missing or a placeholder.
[[nodiscard]] bool DescribeArena(gcMap& map, std::string* details, std::string* error);

}  // namespace demodata
