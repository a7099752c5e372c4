/*
 * Finds a fluid for one part of a controller and lets it act. SearchFluids collects the model's
 * rooms and binds controller, part, gravity and body into one PartInFluid, which offers each
 * candidate volume to the part. A candidate counts only when a surface is found and ApplyFluid
 * reports that it acted, so a part gets forces from at most one fluid per call.
 */
#include "engine/physics/eFluidSearch.h"

#include "engine/geometry/eDynamicModel.h"
#include "engine/physics/eCollisionBody.h"
#include "engine/physics/eSimulatedController.h"
#include "engine/video/eScene.h"
#include "engine/world/eDynamicFluid.h"
#include "engine/world/eFluidVolume.h"
#include "engine/world/eLinkManager.h"
#include "engine/world/eRoom.h"

namespace {

constexpr int32_t kFluidCapacity = 64;
constexpr int32_t kRoomCapacity = eRoom::kGeomRoomLimit;

struct PartInFluid {
    eSimulatedController& controller;
    int32_t part;
    const cVector3& gravity;
    const eCollisionBody& body;

    // Moves on to the next candidate when there is no volume, no surface, or ApplyFluid declines,
    // for instance because nothing is submerged.
    bool Try(const eFluidVolume* volume, const cTransform& transform) const {
        if (volume == nullptr) return false;
        eFluidSurface surface;
        if (volume->FindSurface(transform, *body.shape, body.transform, &surface.plane) == 0) return false;
        surface.densityFactor = volume->densityFactor;
        surface.extraDrag = volume->extraDrag;
        return controller.ApplyFluid(part, surface, gravity);
    }

    // Gathered first: refreshing a fluid's transform re-places it.
    bool TryAll(eDynamicFluid* const* fluids, int32_t count) const {
        for (int32_t i = 0; i < count; ++i) {
            if (Try(fluids[i]->GetFluid(), fluids[i]->GetWorldMatrix())) return true;
        }
        return false;
    }

    bool TryRoom(const eRoom& room) const {
        for (uint32_t i = 0; i < room.fluidVolumes.GetCount(); ++i) {
            // A room's own volumes are tried with the identity transform, while dynamic fluids
            // bring their world matrix.
            if (Try(eFluidVolume::Cast(room.fluidVolumes.GetElement(i)), TransformIdentity())) return true;
        }
        eDynamicFluid* fluids[kFluidCapacity];
        return TryAll(fluids, GatherRoomFluids(room, fluids, kFluidCapacity));
    }
};

}  // namespace

bool SearchFluids(eSimulatedController& controller, int32_t part, const cVector3& gravity) {
    const eSimulatedControllerPart* live = controller.GetLivePart(part);
    eDynamicModel* model = controller.model;
    // The shape must be checked before the search is built, since Try dereferences it for each
    // volume.
    if (live == nullptr || live->body->shape == nullptr || model == nullptr) return false;
    const PartInFluid search{controller, part, gravity, *live->body};
    // The model's rooms in its ring order, at most as many as a geometry reaches.
    eRoom* rooms[kRoomCapacity];
    int32_t roomCount = 0;
    // The walk ends at a null link, on returning to the first link, or when the array is full.
    // Links without a room are passed over and take no slot.
    for (const eSceneLink* link = model->roomLinks; link != nullptr && roomCount < kRoomCapacity;) {
        if (link->room != nullptr) rooms[roomCount++] = static_cast<eRoom*>(link->room);
        link = link->itemNext;
        if (link == model->roomLinks) break;
    }
    // A model whose links yield no room falls back to the single room it records.
    if (roomCount == 0 && model->room != nullptr) rooms[roomCount++] = model->room;
    for (int32_t i = 0; i < roomCount; ++i) {
        if (search.TryRoom(*rooms[i])) return true;
    }
    if (model->scene == nullptr) return false;
    eDynamicFluid* fluids[kFluidCapacity];
    return search.TryAll(fluids, GatherFreeFluids(*model->scene, fluids, kFluidCapacity));
}
