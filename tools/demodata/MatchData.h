#pragma once
// The arena's match, in script data only: each fighter's computer controller
// runs a state machine (idle, approach, strike, hit, down) that steps it
// towards the other (blue along the heading the arena's navigation mesh
// gives, while both stand on it) and strikes in reach; the strike's hit lowers the other's
// health and sends it the "hit" message; at no health it goes down and the
// striker wins. The round's timer ends a match still running (more health
// wins); a fighter without a controller (its template missing) loses by
// walkover. A while after either end the menu is loaded again. The
// map's variables keep what the run's summary prints: health, hits landed,
// the winner and the map tick of the first hit.
#include "tools/demodata/DemoData.h"

#include <cstdint>
#include <functional>
#include <string>

class gcMap;
class gcStatementList;

namespace demodata {

inline constexpr Slot kAttackNames = Slot(kMatchSlots + 0);     // "demo_attacks": the attack set's entries
inline constexpr Slot kMatchMessages = Slot(kMatchSlots + 1);   // "demo_messages": "hit"
inline constexpr Slot kFighterMachine = Slot(kMatchSlots + 2);  // + fighter
inline constexpr Slot kHitsVariable = Slot(kMatchSlots + 4);    // + fighter: hits it landed
inline constexpr Slot kWinnerVariable = Slot(kMatchSlots + 6);
inline constexpr Slot kFirstHitVariable = Slot(kMatchSlots + 7);
inline constexpr Slot kMatchTicksVariable = Slot(kMatchSlots + 8);
inline constexpr Slot kEndTickVariable = Slot(kMatchSlots + 9);
inline constexpr Slot kBodySurface = Slot(kMatchSlots + 10);   // the fighters' capsules'
inline constexpr Slot kBodySurfaces = Slot(kMatchSlots + 11);  // their skins' part set
inline constexpr Slot kStruckSkin = Slot(kMatchSlots + 12);    // + fighter: the skin it wears in the arena
inline constexpr const char* kStruckSkinNames[2] = {"demo_fighter_red_body", "demo_fighter_blue_body"};

inline constexpr const char* kHitsNames[2] = {"demo_hits_red", "demo_hits_blue"};
inline constexpr const char* kWinnerName = "demo_winner";  // 0 none, 1 red, 2 blue
inline constexpr const char* kFirstHitName = "demo_first_hit_tick";  // 0 until a hit lands
inline constexpr const char* kMatchTicksName = "demo_match_ticks";    // ticks since the round began
inline constexpr const char* kEndTickName = "demo_end_tick";  // the round's end; 0 while it runs

// A landed strike takes this much health.
inline constexpr float kStrikeDamage = 20.0f;
// The match's time limit, and the ticks after the round's end before the
// menu returns (the arena's timer runs past both: kRoundTicks).
inline constexpr int32_t kMatchTicks = 6000;
inline constexpr int32_t kEndTicks = 600;
// The approach: a fighter steps at most kStepLength a frame, and never more
// than half of what lies between it and kStandOff from the other (so two
// stepping at once never pass), and strikes from within its strike distance
// (planar, between the fighters' origins: red reaches further).
inline constexpr float kStepLength[2] = {0.05f, 0.04f};  // red, blue
inline constexpr float kStandOff = 0.9f;
inline constexpr float kStrikeDistance[2] = {1.0f, 0.95f};
// How long a fighter waits in idle after a strike (red, blue), the
// strike state lasts, a hit staggers, and how far a hit pushes back.
inline constexpr float kIdleSeconds[2] = {0.3f, 0.5f};
inline constexpr float kStrikeSeconds = 0.5f;
inline constexpr float kHitSeconds = 0.4f;
inline constexpr float kKnockBack = 0.25f;

// The match of the written arena (its fighters and health variables made):
// its enumerations, each fighter's machine on its computer controller (the
// fighters' templates saved again with it), the strike's hit script, the
// variables and the round timer, which starts with the map and runs the
// match's time, its end and the menu's return. False, with the reason, when the map has no room or
// a fighter's template lacks its computer controller.
// Where the rest of the demo adds to the match: statements appended to a
// landed hit of fighter striker (run after its hits and the other's health
// are counted, the event's initiator the striker) and to the round's end
// (run once, on the frame the end is noted; demo_winner names the winner).
struct MatchHooks {
    std::function<void(gcStatementList& landed, int32_t striker)> landedHit;
    std::function<void(gcStatementList& ended)> roundEnd;
};
[[nodiscard]] bool WriteMatch(gcMap& map, std::string* error, const MatchHooks& hooks = {});

// The loaded arena's match: "; demo_fighter_red runs demo_match_red (5
// states), strikes by demo_attacks" a clause per fighter. False, with the
// reason, when a fighter's machine or its strike's names did not load.
[[nodiscard]] bool DescribeMatch(gcMap& map, std::string* details, std::string* error);

}  // namespace demodata
