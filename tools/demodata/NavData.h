#pragma once
// The arena's navigation mesh: the stage's top as the walkable area, a grid
// of square cells of two triangles each (the pillars stand off the stage, so
// it has no holes). Registered while the arena is active, it is what the
// computer's fighters steer over.
#include "tools/demodata/DemoData.h"

#include <cstdint>
#include <string>

class gcMap;
class eNavMesh;

namespace demodata {

inline constexpr Slot kNavMesh = Slot(kNavSlots + 0);
inline constexpr const char* kNavMeshName = "demo_stage_nav";
// Cells along each side of the stage: seven, so that no edge runs along the
// fighters' line (y = 6), where a point exactly on a shared edge would lie
// over neither triangle.
inline constexpr int32_t kNavCells = 7;
// How far the mesh lies below the stage's top: a fighter standing a little
// low on the stage is still over it.
inline constexpr float kNavBelow = 0.05f;

// Builds the mesh and lists it in the map, whose file holds it. False, with
// the reason, when the builder refuses it or the map has no room.
[[nodiscard]] bool WriteNavMesh(gcMap& map, std::string* error);

// The loaded arena's mesh: "; navigation demo_stage_nav (98 triangles)".
// False, with the reason, when it is missing or empty.
[[nodiscard]] bool DescribeNavMesh(gcMap& map, std::string* details, std::string* error);

}  // namespace demodata
