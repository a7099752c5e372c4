#pragma once
// The network match's part of the demo data set: a seat for the player who
// joins a hosted game. The game lists a guest template (local role: the
// guest carries no replicated state, so a join or a loss leaves the host's
// replicated state as it was); each map holds an inactive guest entity of it
// and gives that entity to the joining player in its "onPlayerJoining" event
// (Player[Param1].SetEntity), so the host keeps the join.
#include "tools/demodata/DemoData.h"

#include <cstdint>
#include <string>

class gcGame;
class gcMap;

namespace demodata {

inline constexpr Slot kGuestTemplate = Slot(kNetworkSlots + 0);
// The start map's guest, then the arena's.
inline constexpr Slot kMenuGuest = Slot(kNetworkSlots + 1);
inline constexpr Slot kArenaGuest = Slot(kNetworkSlots + 2);
inline constexpr const char* kGuestName = "demo_guest";
// The host's clock of the "netdemo" set: two timers of the start map that
// start with it and hide the cube, then show it again (20 ticks a frame:
// frames 300 and 360); the attract timer does not start there.
inline constexpr Slot kHideTimer = Slot(kNetworkSlots + 3);
inline constexpr Slot kShowTimer = Slot(kNetworkSlots + 4);
inline constexpr int32_t kHideTicks = 6000;
inline constexpr int32_t kShowTicks = 7200;

// Lists the guest template in the game and writes its file.
[[nodiscard]] bool WriteGuestTemplate(gcGame& game, std::string* error);
// The map's guest entity (slot) of the game's guest template and the join
// event that hands it to the joining player.
[[nodiscard]] bool WriteGuestSeat(gcGame& game, gcMap& map, Slot slot, std::string* error);

// The "netdemo" set's start map: the attract timer stays off and the host's
// clock hides and shows the cube (its entity activation acts only where the
// cube is controlled: on the host).
[[nodiscard]] bool WriteHostClock(gcMap& map, std::string* error);

// Rewrites the configuration of the set under root so that its network
// record asks for another protocol version: a program on that set is
// refused by hosts of the plain set.
[[nodiscard]] bool WriteNetworkVersion(const char* root, uint32_t version, std::string* error);

}  // namespace demodata
