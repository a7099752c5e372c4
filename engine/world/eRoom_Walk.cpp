// The portal walk of the renderer and the drawing of one room's contents,
// with the step rules the other room walks share.
#include "engine/world/eRoom.h"

#include "engine/geometry/eGeom.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/eScene.h"
#include "engine/world/eLinkManager.h"
#include "engine/world/ePortal.h"
#include "engine/world/eRoomEnvironment.h"

namespace {

// The walk tests portals by index against a 16-bit mask.
constexpr int32_t kWalkablePortals = 16;

int32_t CountLinks(const eSceneLink* head) {
    int32_t count = 0;
    if (const eSceneLink* link = head) {
        do {
            ++count;
            link = link->roomNext;
        } while (link != nullptr && link != head);
    }
    return count;
}

bool Passes(const eGeom* geom, uint32_t passMask) {
    return (geom->materialFlags & passMask) != 0 || (RenderFeatureMask & kFeatureEveryGeometry) != 0;
}

}  // namespace

ePortal* eRoom::GetPortal(int32_t index) const {
    return ePortal::Cast(portals[index].Get());
}

eRoom* eRoom::StepThrough(const ePortal& portal, bool reversed, const eRoom* fromRoom) const {
    eRoom* next = portal.GetNextRoom(reversed);
    if (next == nullptr) return nullptr;
    if ((flags & kNoStepBack) != 0 && next == fromRoom) return nullptr;
    return next;
}

void eRoom::RenderThroughPortals(const eSubmitArgs& args, const cVector3& eye, const ePortal* entry,
                                 const eRoom* fromRoom) {
    DrawContents(args);
    inWalk = 1;
    uint32_t mask = kPassMask;
    if (entry != nullptr) {
        const cObjectHandle entryHandle = entry->GetHandle();
        for (int32_t i = 0; i < portals.GetCount(); ++i) {
            if (portals[i] == entryHandle) {
                mask = GetPortalFlags(i);
                break;
            }
        }
    }
    const int32_t count = portals.GetCount() < kWalkablePortals ? portals.GetCount() : kWalkablePortals;
    for (int32_t i = 0; i < count; ++i) {
        if (((1u << i) & mask) == 0) continue;
        const bool reversed = IsOnBackSide(i);
        const ePortal* portal = GetPortal(i);
        if (portal == nullptr || portal->active == 0 || !portal->IsPointInFront(eye, reversed)) continue;
        cFrustum narrowed;
        if (!portal->ClipFrustum(eye, *args.frustum, reversed, &narrowed)) continue;
        eRoom* next = StepThrough(*portal, reversed, fromRoom);
        if (next == nullptr || next->inWalk != 0) continue;
        eSubmitArgs through = args;
        through.frustum = &narrowed;
        next->RenderThroughPortals(through, eye, portal, FromRoomLeaving(fromRoom));
    }
    inWalk = 0;
}

void eRoom::DrawContents(const eSubmitArgs& args) {
    const uint32_t passMask = args.queue != nullptr ? args.queue->passMask : 0;
    // A submit may destroy geometry and so return link records: the successor
    // is taken first, and the walk starts again from the head (where what was
    // drawn is passed over by its stamp) when the successor has left the room.
    // The count bounds it either way.
    int32_t left = CountLinks(geomLinks);
    for (eSceneLink* link = geomLinks; link != nullptr && left > 0; --left) {
        eSceneLink* next = link->roomNext;
        auto* geom = static_cast<eGeom*>(link->item);
        if (geom->visitStamp != args.stamp && Passes(geom, passMask)) {
            if (geom->IsDirty()) geom->UpdateTransform();
            const cVector3& centre = geom->worldMatrix.translation;
            const cSphere sphere{centre.x, centre.y, centre.z, geom->scale * geom->radius};
            const uint32_t planeMask = args.frustum->TestSphere(sphere, kFrustumRootMask);
            if (planeMask != 0) {
                eSubmitArgs visible = args;
                visible.planeMask = planeMask;
                geom->Submit(visible);
            }
        }
        link = next != nullptr && next->room == this ? next : geomLinks;
    }
    if (staticGeometry != nullptr && staticGeometry->visitStamp != args.stamp && Passes(staticGeometry, passMask)) {
        eSubmitArgs untested = args;
        untested.planeMask = kFrustumRootMask;
        staticGeometry->Submit(untested);
    }
    if (visitStamp != args.stamp) {
        visitStamp = args.stamp;
        if (eRoomEnvironment* environment = GetEnvironment(scene != nullptr)) {
            environment->Bind(args.stamp, args.camera, *args.frustum, args.queue);
        }
    }
}
