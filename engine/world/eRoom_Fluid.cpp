// Whether a point is in fluid: the room's fluid volumes, then the dynamic
// fluids linked into it.
#include "engine/video/eScene.h"
#include "engine/world/eDynamicFluid.h"
#include "engine/world/eFluidVolume.h"
#include "engine/world/eRoom.h"

namespace {
constexpr int32_t kFluidCapacity = 64;
}  // namespace

bool eRoom::IsPointInFluid(const cVector3& point) const {
    for (uint32_t i = 0; i < fluidVolumes.GetCount(); ++i) {
        const eFluidVolume* volume = eFluidVolume::Cast(fluidVolumes.GetElement(i));
        if (volume != nullptr && volume->HoldsPoint(point)) return true;
    }
    eDynamicFluid* fluids[kFluidCapacity];
    const int32_t count = GatherRoomFluids(*this, fluids, kFluidCapacity);
    for (int32_t i = 0; i < count; ++i) {
        if (fluids[i]->HoldsPoint(point)) return true;
    }
    return false;
}

bool eScene::IsPointInFluid(eRoom* hint, const cVector3& point) {
    const eRoom* room = FindRoomAtPoint(hint, point);
    return room != nullptr && room->IsPointInFluid(point);
}
