#pragma once
// "Fight": the menu's "Fight" and "Watch" buttons set the game's mode
// variable (1 and 0) and load the arena; in the arena, with the mode at 1,
// red runs its player's controller seated for player 1, and a timer that
// runs as long as the round reads player 1's controls every frame and
// steers red by them: forward walks red towards blue (its walk plays on,
// its speed the control's reach), the strike button starts its strike. The
// controller itself reads no input; these scripts do.
#include "tools/demodata/DemoData.h"

#include <cstdint>

class gcGame;
class gcMap;
class gcUIButton;

namespace demodata {

// Player 1 (player record 0) and the controls the arena reads: forward is
// the left stick's upward axis, the pad's up or the Up arrow key; the strike
// is the pad's X (SDL's game-controller X: the third face button) or Space.
inline constexpr int32_t kFightPlayer = 0;
inline constexpr int32_t kForwardStickControl = 2;
inline constexpr int32_t kForwardPadControl = 6;
inline constexpr int32_t kStrikePadControl = 16;
inline constexpr int32_t kForwardKey = 84;
inline constexpr int32_t kStrikeKey = 72;
// The heading red faces and steers to: along +x, towards blue.
inline constexpr float kTowardsBlueYaw = -90.0f;
inline constexpr Slot kFightControlsTimer = Slot(kFightSlots + 0);
// The names of red's player controller's sets: its animations (in
// kAnimationNames' order) and its one attack, "demo_strike".
inline constexpr Slot kFightMoveNames = Slot(kFightSlots + 1);
inline constexpr Slot kFightAttackNames = Slot(kFightSlots + 2);
inline constexpr Slot kFightWalkTimer = Slot(kFightSlots + 3);

// The game's globals while the set is written, when no configuration made
// them: the buttons' handlers name their message in its built-in "Events".
// Made when there are none, each time in a new pool of their own (the last
// one's is released); made before the unique words are seeded, so equal
// runs in one process write equal bytes. False when there is no room.
[[nodiscard]] bool MakeWriterGlobals();
// Accept handlers on the two buttons: each sets "demo_fight" of the current
// game (1 for fight, 0 for watch) and loads the arena. False when a handler
// has no room or the game lacks the variable or its events.
[[nodiscard]] bool WireModeButtons(gcUIButton& fight, gcUIButton& watch);
// The arena's fight mode: names for the sets of red's player controller
// (its template saved again), what "OnMapStarted" runs when "demo_fight" is
// 1, and the timer that steers red by player 1's controls. False when the
// map has no room or red lacks its player controller.
[[nodiscard]] bool WriteFightMode(gcGame& game, gcMap& arena);

}  // namespace demodata
