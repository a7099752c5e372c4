#pragma once
// The scene record of a map and its walk for one camera: the three dynamic
// lists, the rooms through their portals (or every room tree), the free
// geometry and the camera's effects, each visible geometry submitting once per
// walk. Main thread only. Geometry is reached through engine/geometry/eGeom.h.
#include "cCore/cFrustum.h"
#include "cCore/cSphere.h"
#include "engine/geometry/eGeom.h"

#include <cstdint>

class eCamera;
class eRenderQueue;
class eRoom;
class eRoomSet;

// The walk stamp shared with placement and collision queries.
extern uint32_t SceneVisitStamp;
// Feature bits; bit 13 lets every geometry pass. Bits 13-15 are clear at start.
extern uint32_t RenderFeatureMask;
inline constexpr uint32_t kFeatureEveryGeometry = 0x2000;

class eScene {
public:
    eGeom* freeGeometry = nullptr;
    eGeom* dynamicLists[3] = {};
    void* roomRing = nullptr;
    eRoomSet* roomSets = nullptr;
    void* freeVolumeRing = nullptr;
    void* freeVolumes = nullptr;
    uint32_t defaultEnvironment = 0;
    int32_t renderDepth = 0;

    void AddGeom(eGeom* geom, const cSphere& sphere);
    void RemoveGeom(eGeom* geom);
    // Out of list 0-2, or of the free list for index 3, whatever the render depth.
    static void UnlinkGeom(eScene* scene, eGeom* geom, int32_t listIndex);
    // Out of whichever list of the scene holds it, whatever the render depth; a
    // geometry in a ring without a head of this scene leaves that ring.
    static void UnlinkGeom(eScene* scene, eGeom* geom);
    // The index (0-2, or 3 for the free list) of the list whose ring holds the geometry; -1 for none.
    static int32_t FindGeomList(const eScene* scene, const eGeom* geom);
    static void PlaceGeom(eScene* scene, eGeom* geom);
    eRoom* FindRoomAtPoint(eRoom* hint, const cVector3& point);
    void Render(eCamera* camera, const cFrustum& frustum, const cVector3& eye, eRenderQueue* queue, int32_t overrideCount,
                void* const* overrides, float argument);
};

inline constexpr int32_t kFreeGeometryList = 3;

