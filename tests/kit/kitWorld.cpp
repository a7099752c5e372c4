/*
 * Provides geometry that records how it is submitted and a world that answers the engine's service
 * calls from plain lists. The world installs itself as the services on construction and withdraws
 * on destruction; rooms are added first, then geometry is linked into them. Drawing walks a room's
 * link records and submits geometry whose visit stamp differs from the current one. A recording
 * submit sets that stamp, so such geometry reached through several rooms is submitted once per
 * stamp.
 */
#include "tests/kit/kitWorld.h"

#include "cCore/cMemPool.h"
#include "engine/world/eLinkManager.h"
#include "tests/kit/kitClasses.h"

#include <gtest/gtest.h>

namespace kit {

void RecordingGeom::Submit(const eSubmitArgs& args) {
    visitStamp = args.stamp;
    planeMasks.push_back(args.planeMask);
    // Copied by value; a submit without a frustum adds no entry, so this list can be shorter than
    // stamps.
    if (args.frustum != nullptr) frusta.push_back(*args.frustum);
    stamps.push_back(args.stamp);
    if (log != nullptr) log->push_back(name);
    // The hook runs last, when the stamp and lists already hold this submit, so it can inspect
    // them or unlink the geometry.
    if (onSubmit) onSubmit();
}

void RecordingGeom::PlaceAt(eScene* into, const cVector3& point, float r, uint8_t passByte) {
    // Scene, radius and flags are set before UpdateTransform because that call leads to placement,
    // where PlaceGeom reads the radius.
    scene = into;
    radius = r;
    materialFlags = passByte;
    cTransform at = TransformIdentity();
    at.translation = point;
    SetTransform(at);
    SetFlags(geomflags::Active, 0);
    UpdateTransform();
}

void RecordingGeom::MoveTo(const cVector3& point) {
    cTransform at = TransformIdentity();
    at.translation = point;
    SetTransform(at);
    UpdateTransform();
}

KIT_IMPLEMENT_CLASS(TemplateGeom, eDynamicGeom, nullptr, nullptr, 0);

void TemplateGeom::Initialise(cMemPool* pool, uint32_t flag) {
    ++initialised;
    lastPool = pool;
    lastFlag = flag;
}

KIT_IMPLEMENT_CLASS(FakeGeomTemplate, eDynamicGeomTemplate, nullptr, nullptr, 0);

FakeWorld::FakeWorld() {
    SetWorldServices(this);
    // The pool is static because the link manager is shared and outlives this object: records made
    // for one FakeWorld serve later ones, and Create is skipped while the manager has capacity.
    static cStaticMemPool pool("GeomLinkManager", LinkPoolBytes(kGeomLinkCount), 5);
    if (GetGeomLinkManager().GetCapacity() == 0) (void)GetGeomLinkManager().Create(&pool, kGeomLinkCount);
}

FakeWorld::~FakeWorld() {
    SetWorldServices(nullptr);
}

eRoom* FakeWorld::AddRoom() {
    rooms.push_back(std::make_unique<eRoom>());
    eRoom* room = rooms.back().get();
    room->bounds.min = {-10, -10, -10, 0};
    room->bounds.max = {10, 10, 10, 0};
    EXPECT_TRUE(room->RegisterHandle());
    return room;
}

bool FakeWorld::Link(eRoom* room, eGeom* geom) {
    // The geometry's room changes only once a record was obtained, so a failed link leaves it as
    // it was.
    if (GetGeomLinkManager().Link(geom, room, geom->roomLinks, &eRoom::geomLinks) == nullptr) return false;
    geom->room = room;
    return true;
}

void FakeWorld::PlaceGeom(eScene*, eGeom* geom) { calls.push_back("PlaceGeom " + std::to_string(geom->radius)); }
eRoom* FakeWorld::FindRoomAtPoint(eScene*, eRoom*, const cVector3&) { return roomAtPoint; }
uint32_t FakeWorld::RoomFindRoomAtPoint(eRoom*, const cVector3&) { return 0; }
eRoom* FakeWorld::ResolveRoom(uint32_t handle) {
    return eRoom::Cast(cObjectHandle{handle}.Get());
}

void FakeWorld::DrawContents(eRoom* room, uint32_t stamp, eCamera* camera, const cFrustum& frustum, eRenderQueue* queue,
                             int32_t overrideCount, void* const* overrides, float argument) {
    calls.push_back("DrawContents");
    std::vector<eGeom*> linked;  // gathered first: a submit may unlink geometry
    if (eSceneLink* first = room->geomLinks) {
        // The chain may close on its first link or end in null; either stops the walk.
        eSceneLink* link = first;
        do {
            linked.push_back(static_cast<eGeom*>(link->item));
            link = link->roomNext;
        } while (link != nullptr && link != first);
    }
    for (eGeom* g : linked) {
        if (g->visitStamp != stamp) g->Submit({stamp, camera, &frustum, queue, 64, overrideCount, overrides, argument});
    }
}

void FakeWorld::RenderThroughPortals(eRoom* room, uint32_t stamp, eCamera* camera, eRenderQueue* queue,
                                     const cFrustum& frustum, const cVector3&, int32_t overrideCount,
                                     void* const* overrides, float argument) {
    calls.push_back("RenderThroughPortals");
    // No portal is followed and the given room plays no part: the rooms are drawn in the order
    // they were added.
    for (const std::unique_ptr<eRoom>& r : rooms) {
        DrawContents(r.get(), stamp, camera, frustum, queue, overrideCount, overrides, argument);
    }
    (void)room;
}

void FakeWorld::RenderRoomSets(eScene* scene, uint32_t stamp, eCamera* camera, const cFrustum& frustum,
                               eRenderQueue* queue, int32_t overrideCount, void* const* overrides, float argument) {
    scene->roomSets->RenderRing(stamp, camera, frustum, queue, overrideCount, overrides, argument);
}

bool FakeWorld::SampleRoomLight(const eRoom* room, const cVector3& point, uint8_t sample[4]) {
    return room->SampleLight(point, sample);
}

void SetLeafTree(eRoomTree& tree, const cBox& box, const std::vector<eRoom*>& rooms) {
    ASSERT_TRUE(tree.nodes.Resize(1));
    ASSERT_TRUE(tree.rooms.Resize(int32_t(rooms.size())));
    tree.nodes[0].count = uint16_t(rooms.size());
    tree.nodes[0].box = box;
    for (size_t i = 0; i < rooms.size(); ++i) tree.rooms[int32_t(i)] = rooms[i]->GetHandle();
}

}  // namespace kit
