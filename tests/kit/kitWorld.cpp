#include "tests/kit/kitWorld.h"

#include <algorithm>

namespace kit {

void RecordingGeom::Submit(const eSubmitArgs& args) {
    visitStamp = args.stamp;
    planeMasks.push_back(args.planeMask);
    if (log != nullptr) log->push_back(name);
    if (onSubmit) onSubmit();
}

FakeWorld::~FakeWorld() {
    SetWorldServices(nullptr);
    for (Room* room : rooms) delete room;
}

eRoom* FakeWorld::AddRoom() {
    rooms.push_back(new Room);
    rooms.back()->room.box.min = {-10, -10, -10, 0};
    rooms.back()->room.box.max = {10, 10, 10, 0};
    return &rooms.back()->room;
}

void FakeWorld::PlaceGeom(eScene*, eGeom* geom) { calls.push_back("PlaceGeom " + std::to_string(geom->radius)); }
eRoom* FakeWorld::FindRoomAtPoint(eScene*, eRoom*, const cVector3&) { return roomAtPoint; }
uint32_t FakeWorld::RoomFindRoomAtPoint(eRoom*, const cVector3&) { return 0; }
eRoom* FakeWorld::ResolveRoom(uint32_t) { return nullptr; }

void FakeWorld::RenderRoom(eRoom* room, uint32_t stamp, eCamera* camera, const cFrustum& frustum, eRenderQueue* queue,
                           int32_t overrideCount, void* const* overrides, float argument) {
    calls.push_back("RenderRoom");
    for (Room* r : rooms) {
        if (&r->room != room) continue;
        for (eGeom* g : r->geometry) {
            if (g->visitStamp != stamp) g->Submit({stamp, camera, &frustum, queue, 64, overrideCount, overrides, argument});
        }
    }
}

void FakeWorld::RenderThroughPortals(eRoom* room, uint32_t stamp, eCamera* camera, eRenderQueue* queue,
                                     const cFrustum& frustum, const cVector3&, ePortal*, int32_t, int32_t overrideCount,
                                     void* const* overrides, float argument) {
    calls.push_back("RenderThroughPortals");
    for (Room* r : rooms) RenderRoom(&r->room, stamp, camera, frustum, queue, overrideCount, overrides, argument);
    (void)room;
}

void FakeWorld::UnlinkFromRooms(eGeom* geom) {
    for (Room* r : rooms) r->geometry.erase(std::remove(r->geometry.begin(), r->geometry.end(), geom), r->geometry.end());
}

}  // namespace kit
