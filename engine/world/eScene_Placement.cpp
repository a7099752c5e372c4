// Where each geometry and volume of a scene lives: in the rooms its bounding
// sphere touches, spread from the room holding its centre through the portals
// the sphere touches, or in the scene's free ring when it is in no room or
// touches too many. Placement is incremental: a geometry that stays inside
// its home room within its margin is left where it is.
#include "engine/video/eScene.h"

#include "engine/geometry/eGeom.h"
#include "engine/world/eRoom.h"
#include "engine/world/eRoomSet.h"
#include "engine/world/eVolume.h"
#include "engine/world/eWorld.h"

#include <cmath>
#include <vector>

namespace {

// How far a geometry may move before it is placed again.
constexpr float kPlacementMargin = 2.0f;

bool IsFinite(const cVector3& point) {
    return std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z);
}

bool IsFinite(const cSphere& sphere) {
    return IsFinite(sphere.Centre()) && std::isfinite(sphere.radius);
}

// Whether the home room (when there is one) still holds the point itself.
bool HomeHolds(eRoom* home, const cVector3& point) {
    return home != nullptr && IsFinite(point) && home->FindRoomAtPoint(point).Get() == home;
}

}  // namespace

eRoom* eWorld::FindRoomAtPoint(eScene* scene, eRoom* hint, const cVector3& point) {
    if (!IsFinite(point)) return nullptr;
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

void eWorld::PlaceGeom(eScene* scene, eGeom* geom) {
    if (scene == nullptr || geom == nullptr || scene->renderDepth != 0) return;
    if ((geom->flags & geomflags::ThirdList) != 0) {
        eScene::UnlinkGeom(scene, geom, 2);
        scene->AddGeomToList(geom, 2);
        return;
    }
    // An inactive geometry is linked nowhere: it keeps no placement sphere,
    // so that its first placement once active is not taken as done.
    if (!geom->IsActive()) return;
    if (geom->IsDirty()) geom->UpdateTransform();
    const cVector3 centre = geom->worldMatrix.translation;
    const float radius = geom->scale * geom->radius;
    if (!(radius > 0.0f)) return;
    const cSphere current{centre.x, centre.y, centre.z, radius};
    eRoom* home = geom->room;
    const bool inHome = HomeHolds(home, centre);
    const cSphere placed{geom->placementCentre[0], geom->placementCentre[1], geom->placementCentre[2],
                         geom->placementRadius};
    if (geom->placementRadius > 0.0f && placed.TestSphere(current) == 2 && (home == nullptr || inHome)) return;
    geom->placementCentre[0] = centre.x;
    geom->placementCentre[1] = centre.y;
    geom->placementCentre[2] = centre.z;
    geom->placementRadius = radius + kPlacementMargin;
    const cSphere placement{centre.x, centre.y, centre.z, geom->placementRadius};
    if (inHome) {
        if (scene->LinkGeomToRooms(home, geom, placement)) return;
        geom->RemoveFromRooms();
        scene->AddGeom(geom, current);
        return;
    }
    if (home != nullptr) {
        geom->RemoveFromRooms();
    } else {
        scene->RemoveGeom(geom);
    }
    eRoom* room = IsFinite(placement) ? scene->FindRoomAtPoint(home, centre) : nullptr;
    if (room == nullptr || !scene->LinkGeomToRooms(room, geom, placement)) scene->AddGeom(geom, current);
}

namespace {

// One linking of an item into the rooms from room: the item's links go
// first; the walk counts the rooms it links; reaching the limit (or a sphere
// that is not finite) leaves the item in no room and without a home.
template <class Unlink, class Walk>
bool LinkToRooms(eRoom* room, const cSphere& sphere, eRoom*& home, int32_t limit, Unlink unlink, Walk walk) {
    unlink();
    if (room == nullptr || !IsFinite(sphere)) {
        home = nullptr;
        return false;
    }
    const uint32_t stamp = SceneVisitStamp++;
    int32_t count = 0;
    walk(stamp, count);
    if (count >= limit) {
        unlink();
        home = nullptr;
        return false;
    }
    home = room;
    return true;
}

}  // namespace

bool eScene::LinkGeomToRooms(eRoom* room, eGeom* geom, const cSphere& sphere) {
    if (!geom->IsActive() || sphere.radius < 0.0f) return true;
    return LinkToRooms(
        room, sphere, geom->room, eRoom::kGeomRoomLimit, [geom] { geom->UnlinkFromRooms(); },
        [&](uint32_t stamp, int32_t& count) { room->LinkGeomWalk(stamp, geom, sphere, nullptr, count); });
}

bool eScene::LinkVolumeToRooms(eRoom* room, eVolume* volume, const cSphere& sphere) {
    if ((volume->flags & eVolume::kActive) == 0 || sphere.radius < 0.0f) return true;
    return LinkToRooms(
        room, sphere, volume->homeRoom, eRoom::kVolumeRoomLimit, [volume] { volume->UnlinkFromRooms(); },
        [&](uint32_t stamp, int32_t& count) { room->LinkVolumeWalk(stamp, volume, sphere, nullptr, count); });
}

void eScene::PlaceVolume(eVolume* volume) {
    const cSphere sphere = volume->GetBoundingSphere();
    const cVector3& centre = volume->GetPosition();
    eRoom* home = volume->homeRoom;
    bool homeHolds = false;
    if (home != nullptr) {
        homeHolds = HomeHolds(home, centre);
        if (homeHolds && LinkVolumeToRooms(home, volume, sphere)) return;
        volume->UnlinkFromRooms();
        volume->homeRoom = nullptr;
    }
    if (!homeHolds) {
        if (home == nullptr) UnlinkVolume(volume);
        eRoom* room = IsFinite(sphere) ? FindRoomAtPoint(home, centre) : nullptr;
        if (room != nullptr && LinkVolumeToRooms(room, volume, sphere)) return;
    }
    if ((volume->flags & eVolume::kActive) != 0 && volume->radius >= 0.0f) AddFreeVolume(volume);
}

void eScene::ReplaceAll() {
    // Everything present now is placed once: members placed back into the
    // ring go to its tail and must not be met again.
    std::vector<eGeom*> geoms;
    if (eSceneGeom* first = freeGeometry) {
        eSceneGeom* geom = first;
        do {
            geoms.push_back(static_cast<eGeom*>(geom));
            geom = geom->sceneNext;
        } while (geom != nullptr && geom != first);
    }
    for (eGeom* geom : geoms) {
        geom->placementRadius = -1.0f;
        GetWorld().PlaceGeom(this, geom);
    }
    std::vector<eVolume*> volumes;
    if (eVolume* first = freeVolumes) {
        eVolume* volume = first;
        do {
            volumes.push_back(volume);
            volume = volume->freeNext;
        } while (volume != nullptr && volume != first);
    }
    for (eVolume* volume : volumes) PlaceVolume(volume);
}
