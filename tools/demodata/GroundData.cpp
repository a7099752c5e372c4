/*
 * Gives the arena's floor, stage and pillars one shared surface. The floor's patches take the
 * surface's handle directly, while the two models reach it through a one-entry set. The three
 * templates must be listed in the map beforehand, as they are looked up and not made here.
 */
#include "tools/demodata/GroundData.h"

#include "engine/geometry/eHeightmapTemplate.h"
#include "engine/geometry/eStaticModel.h"
#include "engine/world/eSurfaceSet.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcSurface.h"
#include "tools/demodata/DemoWriters.h"

namespace demodata {

bool WriteGround(gcMap& map, std::string* error) {
    auto* stone = ListedObject<gcSurface>(map, kGroundSurface, "demo_ground");
    auto* set = ListedObject<eSurfaceSet>(map, kGroundSurfaces, "demo_ground_surfaces");
    auto* floor = ListedMember<eHeightmapTemplate>(map, kArenaFloor);
    auto* stage = ListedMember<eStaticModelTemplate>(map, kStageModel);
    auto* pillar = ListedMember<eStaticModelTemplate>(map, kPillarModel);
    if (stone == nullptr || set == nullptr || floor == nullptr || stage == nullptr || pillar == nullptr ||
        !set->surfaces.Resize(1)) {
        *error = "the arena has no room for its ground";
        return false;
    }
    // The collision meshes' triangles are all of surface index 0.
    set->surfaces[0] = stone->GetHandle();
    for (int32_t i = 0; i < floor->patches.GetCount(); ++i) floor->patches[i].surface = stone->GetHandle();
    stage->surfaceSet = set->GetHandle();
    pillar->surfaceSet = set->GetHandle();
    // Saved last, so that the templates' files hold the handles set above; the first save that
    // fails stops the rest.
    if (!stone->SaveToFile() || !set->SaveToFile() || !floor->SaveToFile() || !stage->SaveToFile() ||
        !pillar->SaveToFile()) {
        *error = "writing the arena's ground failed";
        return false;
    }
    return true;
}

}  // namespace demodata
