// The portal walk of the renderer and the drawing of one room's contents,
// with the step rules the other room walks share.
#include "engine/world/eRoom.h"

#include "engine/geometry/eGeom.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/eScene.h"
#include "engine/world/eLinkManager.h"
#include "engine/world/ePortal.h"
#include "engine/world/eRoomEnvironment.h"

#include <vector>
#include <xmmintrin.h>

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

// Submits the geometry when it is not drawn yet this stamp, shares a pass bit
// and touches the frustum.
void DrawGeom(eGeom* geom, const eSubmitArgs& args, const cFrustumSphereTest& frustum, uint32_t passMask) {
    if (geom->visitStamp == args.stamp || !Passes(geom, passMask)) return;
    if (geom->IsDirty()) geom->UpdateTransform();
    const cVector3& centre = geom->worldMatrix.translation;
    const cSphere sphere{centre.x, centre.y, centre.z, geom->scale * geom->radius};
    const uint32_t planeMask = frustum.TestSphere(sphere, kFrustumRootMask);
    if (planeMask != 0) {
        eSubmitArgs visible = args;
        visible.planeMask = planeMask;
        geom->Submit(visible);
    }
}

// Asks for the fields DrawGeom reads ahead of their use.
void Prefetch(const eGeom* geom) {
    _mm_prefetch(reinterpret_cast<const char*>(&geom->scale), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(&geom->flags), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(&geom->worldMatrix.translation), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(&geom->visitStamp), _MM_HINT_T0);
}

uint32_t PassMaskOf(const eSubmitArgs& args) {
    return args.queue != nullptr ? args.queue->passMask : 0;
}

// What the rooms of a portal walk still hold undrawn, each room's entries in
// ring order from its first drawing in the walk on: a room drawn again through
// another path passes over neither its ring nor what was drawn meanwhile. The
// lists serve one stamp while the link records stand as they were (a submit
// may destroy geometry) and no other walk took a stamp (it may have drawn
// with its own); otherwise they start afresh, under a new epoch. A walk
// within a submit, while a list is in use, draws from the rings.
struct WalkLists {
    std::vector<eGeom*> geoms;
    uint32_t stamp = 0;
    uint32_t sceneStamp = 0;
    uint32_t linkChanges = 0;
    uint32_t epoch = 0;
    bool busy = false;
};

WalkLists walkLists;

bool ListsStand(const eLinkManager& links) {
    return walkLists.sceneStamp == SceneVisitStamp && walkLists.linkChanges == links.GetChangeCount();
}

void ServeStamp(uint32_t stamp) {
    if (walkLists.epoch != 0 && walkLists.stamp == stamp && ListsStand(GetGeomLinkManager())) return;
    walkLists.geoms.clear();
    walkLists.stamp = stamp;
    walkLists.sceneStamp = SceneVisitStamp;
    walkLists.linkChanges = GetGeomLinkManager().GetChangeCount();
    if (++walkLists.epoch == 0) walkLists.epoch = 1;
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
    DrawWalked(args);
    DrawStaticAndBind(args);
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
        eRoom* next = StepThrough(*portal, reversed, fromRoom);
        if (next == nullptr || next->inWalk != 0) continue;
        cFrustum narrowed;
        if (!portal->ClipFrustum(eye, *args.frustum, reversed, &narrowed)) continue;
        eSubmitArgs through = args;
        through.frustum = &narrowed;
        next->RenderThroughPortals(through, eye, portal, FromRoomLeaving(fromRoom));
    }
    inWalk = 0;
}

void eRoom::DrawContents(const eSubmitArgs& args) {
    DrawLinked(args, false);
    DrawStaticAndBind(args);
}

void eRoom::DrawLinked(const eSubmitArgs& args, bool keepList) {
    const uint32_t passMask = PassMaskOf(args);
    const cFrustumSphereTest frustum(*args.frustum);
    const eLinkManager& links = GetGeomLinkManager();
    const uint32_t changes = links.GetChangeCount();
    const size_t listStart = walkLists.geoms.size();
    // Once round the ring from its head. A submit may destroy geometry and so
    // return link records: from the first change on, the ring as it then
    // stands bounds the walk by its count, and the walk starts again from the
    // head (where what was drawn is passed over by its stamp) whenever the
    // successor has left the room.
    int32_t left = -1;
    for (eSceneLink* link = geomLinks; link != nullptr && left != 0;) {
        eSceneLink* next = link->roomNext;
        if (next != nullptr && next->item != nullptr) Prefetch(static_cast<const eGeom*>(next->item));
        auto* geom = static_cast<eGeom*>(link->item);
        DrawGeom(geom, args, frustum, passMask);
        if (left < 0 && links.GetChangeCount() != changes) {
            left = CountLinks(geomLinks);
        } else if (left > 0) {
            --left;
        }
        keepList = keepList && ListsStand(links);
        if (left < 0) {
            if (keepList && geom->visitStamp != args.stamp) walkLists.geoms.push_back(geom);
            if (next == geomLinks) break;
            link = next;
        } else {
            link = next != nullptr && next->room == this ? next : geomLinks;
        }
    }
    if (keepList) {
        walkList = {walkLists.epoch, uint32_t(listStart), uint32_t(walkLists.geoms.size() - listStart)};
    }
}

void eRoom::DrawWalked(const eSubmitArgs& args) {
    if (walkLists.busy) {
        DrawLinked(args, false);
        return;
    }
    ServeStamp(args.stamp);
    walkLists.busy = true;
    if (walkList.epoch == walkLists.epoch) {
        DrawListed(args);
    } else {
        DrawLinked(args, true);
    }
    walkLists.busy = false;
}

void eRoom::DrawListed(const eSubmitArgs& args) {
    const uint32_t passMask = PassMaskOf(args);
    const cFrustumSphereTest frustum(*args.frustum);
    const eLinkManager& links = GetGeomLinkManager();
    eGeom** entries = walkLists.geoms.data() + walkList.start;
    uint32_t kept = 0;
    constexpr uint32_t kAhead = 4;
    for (uint32_t i = 0; i < walkList.count && i < kAhead; ++i) Prefetch(entries[i]);
    for (uint32_t i = 0; i < walkList.count; ++i) {
        if (i + kAhead < walkList.count) Prefetch(entries[i + kAhead]);
        eGeom* geom = entries[i];
        DrawGeom(geom, args, frustum, passMask);
        if (!ListsStand(links)) {
            // The entries may name destroyed geometry now: the ring decides.
            walkList.epoch = 0;
            DrawLinked(args, false);
            return;
        }
        if (geom->visitStamp != args.stamp) entries[kept++] = geom;
    }
    walkList.count = kept;
}

void eRoom::DrawStaticAndBind(const eSubmitArgs& args) {
    const uint32_t passMask = PassMaskOf(args);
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
