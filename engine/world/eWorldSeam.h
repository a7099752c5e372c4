#pragma once
// What geometry and the scene walk ask of the world: the placement, room
// lookups, room draws and the light of a room, asked of the one services
// object the world installs (tests install a recording fake). The rooms stay
// opaque here: code that includes only this header neither reads a room's
// fields nor links world code.
#include "cCore/cVector3.h"

#include <cstdint>

class eCamera;
class eGeom;
class eRenderQueue;
class eRoom;
class eScene;
struct cFrustum;

class eWorldServices {
public:
    virtual ~eWorldServices() = default;
    virtual void PlaceGeom(eScene* scene, eGeom* geom) = 0;
    // The room of the scene containing the point, the hint first; null when none.
    virtual eRoom* FindRoomAtPoint(eScene* scene, eRoom* hint, const cVector3& point) = 0;
    // eRoom::FindRoomAtPoint: the handle of the innermost room containing the point, or 0.
    virtual uint32_t RoomFindRoomAtPoint(eRoom* room, const cVector3& point) = 0;
    // The live room a handle names, or null.
    virtual eRoom* ResolveRoom(uint32_t handle) = 0;
    // eRoom::DrawContents: the room's geometry and static geometry, its environment bound.
    virtual void DrawContents(eRoom* room, uint32_t stamp, eCamera* camera, const cFrustum& frustum,
                              eRenderQueue* queue, int32_t overrideCount, void* const* overrides, float argument) = 0;
    // eRoom::RenderThroughPortals from the camera's room, entered through no portal.
    virtual void RenderThroughPortals(eRoom* room, uint32_t stamp, eCamera* camera, eRenderQueue* queue,
                                      const cFrustum& frustum, const cVector3& eye, int32_t overrideCount,
                                      void* const* overrides, float argument) = 0;
    // The room trees of the scene's room sets (it has some), ring order from its head.
    virtual void RenderRoomSets(eScene* scene, uint32_t stamp, eCamera* camera, const cFrustum& frustum,
                                eRenderQueue* queue, int32_t overrideCount, void* const* overrides, float argument) = 0;
    // The room's light grid (its extra object) sampled at the point into red, green, blue, alpha;
    // false, the sample untouched, when the room has no grid.
    virtual bool SampleRoomLight(const eRoom* room, const cVector3& point, uint8_t sample[4]) = 0;
};
void SetWorldServices(eWorldServices* services);  // null: rooms take nothing
eWorldServices* GetWorldServices();
