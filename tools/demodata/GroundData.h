#pragma once
// What the arena's ground is made of: one stone surface, given to the floor's
// patches and, through a surface set, to the stage's and the pillars'
// collision meshes, so queries and the fighters' bodies meet them.
#include "tools/demodata/DemoData.h"

#include <string>

class gcMap;

namespace demodata {

inline constexpr Slot kGroundSurface = Slot(kGroundSlots + 0);
inline constexpr Slot kGroundSurfaces = Slot(kGroundSlots + 1);

// After the stage is written: the surface and its set listed in map, the
// floor and the stone templates saved again with them.
bool WriteGround(gcMap& map, std::string* error);

}  // namespace demodata
