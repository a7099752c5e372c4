#pragma once
// A recording fake of the world services with fake rooms, and a recording
// geometry whose submits are logged (and may run a hook).
#include "engine/geometry/eDynamicGeom.h"
#include "engine/video/eScene.h"
#include "engine/world/eWorldSeam.h"

#include <functional>
#include <string>
#include <vector>

namespace kit {

class RecordingGeom : public eDynamicGeom {
public:
    std::vector<std::string>* log = nullptr;
    std::string name;
    std::function<void()> onSubmit;
    std::vector<uint32_t> planeMasks;
    explicit RecordingGeom(cBase* owner = nullptr) : eDynamicGeom(owner) {}
    void Submit(const eSubmitArgs& args) override;
};

// Rooms hold geometry in plain lists; rendering a room submits its geometry
// not yet stamped.
class FakeWorld final : public eWorldServices {
public:
    struct Room {
        eRoom room;
        std::vector<eGeom*> geometry;
    };
    std::vector<Room*> rooms;
    std::vector<std::string> calls;
    eRoom* roomAtPoint = nullptr;

    FakeWorld() { SetWorldServices(this); }
    ~FakeWorld() override;
    eRoom* AddRoom();
    void PlaceGeom(eScene* scene, eGeom* geom) override;
    eRoom* FindRoomAtPoint(eScene* scene, eRoom* hint, const cVector3& point) override;
    uint32_t RoomFindRoomAtPoint(eRoom* room, const cVector3& point) override;
    eRoom* ResolveRoom(uint32_t handle) override;
    void RenderRoom(eRoom* room, uint32_t stamp, eCamera* camera, const cFrustum& frustum, eRenderQueue* queue,
                    int32_t overrideCount, void* const* overrides, float argument) override;
    void RenderThroughPortals(eRoom* room, uint32_t stamp, eCamera* camera, eRenderQueue* queue, const cFrustum& frustum,
                              const cVector3& eye, ePortal* entry, int32_t depth, int32_t overrideCount,
                              void* const* overrides, float argument) override;
    void UnlinkFromRooms(eGeom* geom) override;
};

}  // namespace kit
