#pragma once
// The world's services object, which the scene walk and geometry ask through
// eWorldSeam.h, and the registration of the world's classes. Main thread only.
#include "engine/world/eWorldSeam.h"

class eWorld final : public eWorldServices {
public:
    // TODO: geometry placement, the room draw and the portal walk.
    void PlaceGeom(eScene* scene, eGeom* geom) override;
    // The hint's answer when it is a live room, else the first answer of the
    // room trees of the scene's room sets, from the ring's head.
    eRoom* FindRoomAtPoint(eScene* scene, eRoom* hint, const cVector3& point) override;
    uint32_t RoomFindRoomAtPoint(eRoom* room, const cVector3& point) override;
    eRoom* ResolveRoom(uint32_t handle) override;
    void RenderRoom(eRoom* room, uint32_t stamp, eCamera* camera, const cFrustum& frustum, eRenderQueue* queue,
                    int32_t overrideCount, void* const* overrides, float argument) override;
    void RenderThroughPortals(eRoom* room, uint32_t stamp, eCamera* camera, eRenderQueue* queue,
                              const cFrustum& frustum, const cVector3& eye, ePortal* entry, int32_t depth,
                              int32_t overrideCount, void* const* overrides, float argument) override;
};

// The one services object of the program.
eWorld& GetWorld();

// The type records of the configuration, surfaces and world classes.
void RegisterWorldClasses();
