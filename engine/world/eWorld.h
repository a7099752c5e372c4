#pragma once
// The world's services object, which the scene walk and geometry ask through
// eWorldSeam.h, its installation with the camera's room lookup, and the
// registration of the world's classes. Main thread only.
#include "engine/world/eWorldSeam.h"

class eWorld final : public eWorldServices {
public:
    // eScene::PlaceGeom: nothing while the scene is locked; geometry of the
    // third list goes to that list's end; otherwise, unless it stays within
    // its margin inside its home room, the rooms its sphere grown by the
    // margin reaches from the room holding its centre, else the free ring.
    void PlaceGeom(eScene* scene, eGeom* geom) override;
    // The hint's answer when it is a live room, else the first answer of the
    // room trees of the scene's room sets, from the ring's head.
    eRoom* FindRoomAtPoint(eScene* scene, eRoom* hint, const cVector3& point) override;
    uint32_t RoomFindRoomAtPoint(eRoom* room, const cVector3& point) override;
    eRoom* ResolveRoom(uint32_t handle) override;
    void DrawContents(eRoom* room, uint32_t stamp, eCamera* camera, const cFrustum& frustum, eRenderQueue* queue,
                      int32_t overrideCount, void* const* overrides, float argument) override;
    void RenderThroughPortals(eRoom* room, uint32_t stamp, eCamera* camera, eRenderQueue* queue,
                              const cFrustum& frustum, const cVector3& eye, int32_t overrideCount,
                              void* const* overrides, float argument) override;
    void RenderRoomSets(eScene* scene, uint32_t stamp, eCamera* camera, const cFrustum& frustum, eRenderQueue* queue,
                        int32_t overrideCount, void* const* overrides, float argument) override;
    bool SampleRoomLight(const eRoom* room, const cVector3& point, uint8_t sample[4]) override;
};

// The one services object of the program.
eWorld& GetWorld();

// Installs the world's services and the camera's room lookup (after the link
// managers exist); the removal takes both away.
void InstallWorldServices();
void RemoveWorldServices();

// The type records of the configuration, surfaces and world classes.
void RegisterWorldClasses();
