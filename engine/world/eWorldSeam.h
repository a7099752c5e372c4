#pragma once
// What geometry and the scene walk use of the world: the rooms and room sets
// themselves (their fields, through their headers) and the placement, room
// lookups and room draws, asked of the one services object the world
// installs (tests install a recording fake). Code that includes only this
// header links no world code.
#include "cCore/cVector3.h"
#include "engine/world/eRoom.h"
#include "engine/world/eRoomSet.h"

#include <cstdint>

class eCamera;
class eGeom;
class eRenderQueue;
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
};
void SetWorldServices(eWorldServices* services);  // null: rooms take nothing
eWorldServices* GetWorldServices();
