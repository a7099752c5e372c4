#include "engine/world/eWorld.h"

#include "engine/video/eScene.h"
#include "engine/world/eBspTree.h"
#include "engine/world/eConfigBase.h"
#include "engine/world/eFluidVolume.h"
#include "engine/world/eRoomEnvironment.h"
#include "engine/world/eSurface.h"
#include "engine/world/eSurfacePropertyTable.h"
#include "engine/world/eSurfaceSet.h"

void eWorld::PlaceGeom(eScene*, eGeom*) {}

eRoom* eWorld::FindRoomAtPoint(eScene* scene, eRoom* hint, const cVector3& point) {
    if (hint != nullptr) {
        if (eRoom* room = eRoom::Cast(hint->FindRoomAtPoint(point).Get())) return room;
    }
    if (scene == nullptr || scene->roomSets == nullptr) return nullptr;
    const eRoomSet* set = scene->roomSets;
    do {
        if (eRoom* room = eRoom::Cast(set->tree.FindRoomAtPoint(point).Get())) return room;
        set = set->next;
    } while (set != nullptr && set != scene->roomSets);
    return nullptr;
}

uint32_t eWorld::RoomFindRoomAtPoint(eRoom* room, const cVector3& point) {
    return room != nullptr ? room->FindRoomAtPoint(point).value : 0;
}

eRoom* eWorld::ResolveRoom(uint32_t handle) {
    return eRoom::Cast(cObjectHandle{handle}.Get());
}

void eWorld::RenderRoom(eRoom*, uint32_t, eCamera*, const cFrustum&, eRenderQueue*, int32_t, void* const*, float) {}

void eWorld::RenderThroughPortals(eRoom*, uint32_t, eCamera*, eRenderQueue*, const cFrustum&, const cVector3&, ePortal*,
                                  int32_t, int32_t, void* const*, float) {}

eWorld& GetWorld() {
    static eWorld world;
    return world;
}

void RegisterWorldClasses() {
    eConfigBase::GetStaticType();
    eSurfaceProperty::GetStaticType();
    eSurfacePropertyTable::GetStaticType();
    eSurface::GetStaticType();
    eSurfaceSet::GetStaticType();
    eBspTree::GetStaticType();
    eFluidVolume::GetStaticType();
    eRoom::GetStaticType();
    eRoomSet::GetStaticType();
    eRoomEnvironment::GetStaticType();
}
