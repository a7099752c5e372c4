/*
 * Connects the world to the rooms, room sets and cameras that use it. Most eWorld methods here
 * unpack a call into the room or room set that does the work. InstallWorldServices publishes the
 * single world object and a room lookup for scenes, RemoveWorldServices withdraws both, and
 * RegisterWorldClasses touches the static type of each listed world class.
 */
#include "engine/world/eWorld.h"

#include "engine/geometry/eGeom.h"
#include "engine/video/eCamera.h"
#include "engine/video/eScene.h"
#include "engine/world/eAssetGroups.h"
#include "engine/world/eBspTree.h"
#include "engine/world/eConfigBase.h"
#include "engine/world/eDynamicFluid.h"
#include "engine/world/eFluidVolume.h"
#include "engine/world/ePortal.h"
#include "engine/world/eRoom.h"
#include "engine/world/eRoomEnvironment.h"
#include "engine/world/eRoomSet.h"
#include "engine/world/eSurface.h"
#include "engine/world/eSurfacePropertyTable.h"
#include "engine/world/eSurfaceSet.h"
#include "engine/world/eVolume.h"

uint32_t eWorld::RoomFindRoomAtPoint(eRoom* room, const cVector3& point) {
    // Without a starting room the answer is handle value 0, so callers may pass null here; the
    // drawing methods below use their room unchecked.
    return room != nullptr ? room->FindRoomAtPoint(point).value : 0;
}

eRoom* eWorld::ResolveRoom(uint32_t handle) {
    // The cast gives null for an object that is not a room, so callers have to test the result.
    return eRoom::Cast(cObjectHandle{handle}.Get());
}

void eWorld::DrawContents(eRoom* room, uint32_t stamp, eCamera* camera, const cFrustum& frustum, eRenderQueue* queue,
                          int32_t overrideCount, void* const* overrides, float argument) {
    // The request holds the address of the caller's frustum, which therefore has to outlive the
    // call.
    room->DrawContents({stamp, camera, &frustum, queue, kFrustumRootMask, overrideCount, overrides, argument});
}

void eWorld::RenderThroughPortals(eRoom* room, uint32_t stamp, eCamera* camera, eRenderQueue* queue,
                                  const cFrustum& frustum, const cVector3& eye, int32_t overrideCount,
                                  void* const* overrides, float argument) {
    room->RenderThroughPortals({stamp, camera, &frustum, queue, kFrustumRootMask, overrideCount, overrides, argument},
                               eye, nullptr, nullptr);
}

void eWorld::RenderRoomSets(eScene* scene, uint32_t stamp, eCamera* camera, const cFrustum& frustum,
                            eRenderQueue* queue, int32_t overrideCount, void* const* overrides, float argument) {
    // The walk starts at the head of the scene's ring, so the scene must have at least one room
    // set.
    scene->roomSets->RenderRing(stamp, camera, frustum, queue, overrideCount, overrides, argument);
}

bool eWorld::SampleRoomLight(const eRoom* room, const cVector3& point, uint8_t sample[4]) {
    return room->SampleLight(point, sample);
}

eWorld& GetWorld() {
    // Built on the first call and kept until the program ends, so the address given to the
    // services stays valid.
    static eWorld world;
    return world;
}

namespace {

cObject* CameraRoomAtPoint(eScene* scene, cObject* hint, const cVector3& point) {
    // The hint arrives as a plain object; if it is not a room the cast passes null as the starting
    // room.
    return GetWorld().FindRoomAtPoint(scene, eRoom::Cast(hint), point);
}

}  // namespace

void InstallWorldServices() {
    SetWorldServices(&GetWorld());
    SetSceneServices({&CameraRoomAtPoint});
}

void RemoveWorldServices() {
    // Only the registrations are cleared; the world object itself lives on, and
    // InstallWorldServices can publish it again.
    SetWorldServices(nullptr);
    SetSceneServices({});
}

// The returned types are ignored, as the calls are made for their effect alone. A new world class
// needs its own line here.
void RegisterWorldClasses() {
    eConfigBase::GetStaticType();
    eSurfaceProperty::GetStaticType();
    eSurfacePropertyTable::GetStaticType();
    eSurface::GetStaticType();
    eSurfaceSet::GetStaticType();
    eBspTree::GetStaticType();
    eFluidVolume::GetStaticType();
    eDynamicFluid::GetStaticType();
    eRoom::GetStaticType();
    eRoomSet::GetStaticType();
    eRoomEnvironment::GetStaticType();
    ePortal::GetStaticType();
    eVolume::GetStaticType();
    RegisterAssetGroups();
}
