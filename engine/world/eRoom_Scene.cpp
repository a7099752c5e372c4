// Rooms in a scene: joining and leaving it with their room set, the walks
// that link geometry and volumes into the rooms their spheres touch, and the
// volume queries over rooms and room trees.
#include "engine/world/eRoom.h"

#include "engine/geometry/eGeom.h"
#include "engine/video/eScene.h"
#include "engine/world/eLinkManager.h"
#include "engine/world/ePortal.h"
#include "engine/world/eRing.h"
#include "engine/world/eRoomSet.h"
#include "engine/world/eVolume.h"

namespace {

using RoomRing = eRing<eRoom, &eRoom::next, &eRoom::previous>;
using RoomSetRing = eRing<eRoomSet, &eRoomSet::next, &eRoomSet::previous>;

}  // namespace

// One placement walk: what is linked, through which pool and rings, and how far.
struct eRoom::LinkSpread {
    eLinkManager& links;
    cBase* item;
    // One ring head for the whole walk, whereas roomRing is a member pointer that picks the ring
    // of each room visited.
    eSceneLink*& itemRing;
    eRoomRing roomRing;
    const cSphere& sphere;
    uint32_t stamp;
    int32_t limit;
    bool fromCentreSide;  // geometry passes a portal only from the side its centre is on
    // Refers to the caller's counter, which LinkToRooms compares with the limit once the walk is
    // over.
    int32_t& count;
};

// Links the item into this room, then recurses depth first through each portal the sphere touches.
void eRoom::SpreadLinks(LinkSpread& spread, const eRoom* fromRoom) {
    if (visitStamp == spread.stamp || spread.count >= spread.limit) return;
    // Stamped before the recursion, so that portals leading round in a circle back to this room
    // end at the check above.
    visitStamp = spread.stamp;
    if (spread.links.Link(spread.item, this, spread.itemRing, spread.roomRing) == nullptr) {
        spread.count = spread.limit;  // an empty pool ends the walk as the limit does
        return;
    }
    // Reaching the limit counts as failure: with a limit of 4, the fourth link stops the walk and
    // LinkToRooms takes all four out again. An item therefore stays in at most limit - 1 rooms.
    if (++spread.count >= spread.limit) return;
    const cVector3 centre = spread.sphere.Centre();
    for (int32_t i = 0; i < portals.GetCount(); ++i) {
        const bool reversed = IsOnBackSide(i);
        const ePortal* portal = GetPortal(i);
        if (portal == nullptr) continue;
        if (spread.fromCentreSide && !portal->IsPointInFront(centre, reversed)) continue;
        if (!portal->SphereTouches(spread.sphere)) continue;
        if (eRoom* next = StepThrough(*portal, reversed, fromRoom)) next->SpreadLinks(spread, FromRoomLeaving(fromRoom));
    }
}

void eRoom::LinkGeomWalk(uint32_t stamp, eGeom* geom, const cSphere& sphere, const eRoom* fromRoom, int32_t& count) {
    // The values follow the field order of LinkSpread, so a field moved there must move here and
    // in LinkVolumeWalk.
    LinkSpread spread{GetGeomLinkManager(), geom, geom->roomLinks, &eRoom::geomLinks, sphere, stamp,
                      kGeomRoomLimit, true, count};
    SpreadLinks(spread, fromRoom);
}

void eRoom::LinkVolumeWalk(uint32_t stamp, eVolume* volume, const cSphere& sphere, const eRoom* fromRoom,
                           int32_t& count) {
    LinkSpread spread{GetVolumeLinkManager(), volume, volume->roomLinks, &eRoom::volumeLinks, sphere, stamp,
                      kVolumeRoomLimit, false, count};
    SpreadLinks(spread, fromRoom);
}

void eRoom::AddToScene(eScene* into, eRoomSet* set) {
    if (scene != nullptr || into == nullptr) return;  // never twice in a ring; a room among its own children ends here
    for (int32_t i = 0; i < portals.GetCount(); ++i) {
        ePortal* portal = GetPortal(i);
        if (portal == nullptr) continue;
        cObjectHandle& slot = IsOnBackSide(i) ? portal->backRoom : portal->frontRoom;
        // Claims this room's side of the portal only when no live room holds it; a stale or empty
        // handle is replaced.
        if (eRoom::Cast(slot.Get()) == nullptr) slot = GetHandle();
    }
    RoomRing::Append(into->roomRing, this);
    roomSet = set;
    // Set before the children are added, since the check at the top relies on it to end a
    // recursion that comes back here.
    scene = into;
    if ((flags & kHoldsChildRooms) == 0) return;
    for (int32_t i = 0; i < childRooms.rooms.GetCount(); ++i) {
        if (eRoom* child = eRoom::Cast(childRooms.rooms[i].Get())) child->AddToScene(into, set);
    }
}

void eRoom::RemoveFromScene(eScene* from) {
    // A room that is in another scene, or in none, is left alone. Clearing scene before the
    // children are visited makes this check end loops among child rooms as well.
    if (scene != from || from == nullptr) return;
    EvictContents(from);
    if (staticGeometry != nullptr) staticGeometry->OnRemovedFromScene();
    roomSet = nullptr;
    scene = nullptr;
    if ((flags & kHoldsChildRooms) != 0) {
        for (int32_t i = 0; i < childRooms.rooms.GetCount(); ++i) {
            if (eRoom* child = eRoom::Cast(childRooms.rooms[i].Get())) child->RemoveFromScene(from);
        }
    }
    RoomRing::Remove(from->roomRing, this);
    const cObjectHandle own = GetHandle();
    for (int32_t i = 0; i < portals.GetCount(); ++i) {
        ePortal* portal = GetPortal(i);
        if (portal == nullptr) continue;
        cObjectHandle& slot = IsOnBackSide(i) ? portal->backRoom : portal->frontRoom;
        // Only a slot naming this room is emptied, so a side that another room holds keeps its
        // handle.
        if (slot == own) slot = cObjectHandle{};
    }
}

// Empties both link rings of the room and hands the items to the scene as free ones, even those
// that touch other rooms too.
void eRoom::EvictContents(eScene* into) {
    eLinkManager& geomPool = GetGeomLinkManager();
    // The head is read anew each turn, because the link just handled has gone back to the pool and
    // its successor may have gone with it.
    while (eSceneLink* link = geomLinks) {
        auto* geom = static_cast<eGeom*>(link->item);
        geomPool.Unlink(link, geom->roomLinks, &eRoom::geomLinks);
        // Drops the links the geometry still has in other rooms, so that it is not both free and
        // in a room.
        geom->RemoveFromRooms();
        const cVector3& centre = geom->worldMatrix.translation;
        // The sphere is in world units: scale 2 and radius 3 give 6.
        into->AddGeom(geom, {centre.x, centre.y, centre.z, geom->scale * geom->radius});
    }
    eLinkManager& volumePool = GetVolumeLinkManager();
    while (eSceneLink* link = volumeLinks) {
        auto* volume = static_cast<eVolume*>(link->item);
        volumePool.Unlink(link, volume->roomLinks, &eRoom::volumeLinks);
        volume->UnlinkFromRooms();
        volume->homeRoom = nullptr;
        // An inactive volume, or one with a negative radius, ends up linked nowhere; a radius of 0
        // still counts. PlaceVolume applies the same test.
        if ((volume->flags & eVolume::kActive) != 0 && volume->radius >= 0.0f) into->AddFreeVolume(volume);
    }
}

void eRoom::QueryVolumes(eScene& in, eVolumeQuery& query, const cBase* owner, uint32_t stamp) {
    if (visitStamp == stamp) return;  // also ends a room that lists itself among its children
    visitStamp = stamp;
    if (const eSceneLink* first = volumeLinks) {
        const eSceneLink* link = first;
        do {
            in.TestVolume(static_cast<eVolume*>(link->item), query, owner, stamp);
            // The ring normally closes on its first link, but a null successor ends the loop as
            // well.
            link = link->roomNext;
        } while (link != nullptr && link != first);
    }
    if ((flags & kHoldsChildRooms) != 0) childRooms.QueryVolumes(in, query, owner, stamp);
}

void eRoomTree::QueryVolumes(eScene& scene, eVolumeQuery& query, const cBase* owner, uint32_t stamp) const {
    VisitRooms([&](const cBox& box) { return box.TestSphere(query.sphere) != 0; },
               [&](const cObjectHandle& handle) {
                   if (eRoom* room = eRoom::Cast(handle.Get())) room->QueryVolumes(scene, query, owner, stamp);
                   // Never true, so VisitRooms goes on through all leaves the sphere touches
                   // instead of stopping at the first room, as the point lookup does.
                   return false;
               });
}

void eRoomSet::AddToScene(eScene* scene) {
    // A set already in a ring is refused, which also keeps its rooms from being walked again.
    if (scene == nullptr || RoomSetRing::IsLinked(this)) return;
    RoomSetRing::Append(scene->roomSets, this);
    for (int32_t i = 0; i < tree.rooms.GetCount(); ++i) {
        if (eRoom* room = eRoom::Cast(tree.rooms[i].Get())) room->AddToScene(scene, this);
    }
    // Comes last, because placing looks rooms up through the scene's ring of sets: free geometry
    // and volumes can now move into the rooms just added.
    scene->ReplaceAll();
}

void eRoomSet::RemoveFromScene(eScene* scene) {
    if (scene == nullptr) return;
    for (int32_t i = 0; i < tree.rooms.GetCount(); ++i) {
        // Each room evicts its contents into the scene here. They are not placed anew by this
        // method and stay free until something places them.
        if (eRoom* room = eRoom::Cast(tree.rooms[i].Get())) room->RemoveFromScene(scene);
    }
    RoomSetRing::Remove(scene->roomSets, this);
}
