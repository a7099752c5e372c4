#pragma once
// The scene record of a map and its walk for one camera: the three dynamic
// lists, the rooms through their portals (or every room tree), the free
// geometry and the camera's effects, each visible geometry submitting once per
// walk. Main thread only. Geometry is reached through eSceneGeom.
// Placement into rooms, the volume queries and the room lookup are the
// world's: PlaceGeom and FindRoomAtPoint forward to its services; the other
// placement and volume members are defined in the world target, so only code
// that links it calls them.
#include "cCore/cFrustum.h"
#include "cCore/cObjectHandle.h"
#include "cCore/cSphere.h"
#include "engine/video/eSceneGeom.h"

#include <cstdint>

class eCamera;
class eGeom;
class eRenderQueue;
class eRoom;
class eRoomSet;
class eVolume;
struct eVolumeQuery;

// The walk stamp shared with placement and collision queries.
extern uint32_t SceneVisitStamp;
// Feature bits; bit 13 lets every geometry pass. Bits 13-15 are clear at start.
extern uint32_t RenderFeatureMask;
inline constexpr uint32_t kFeatureEveryGeometry = 0x2000;

class eScene {
public:
    eSceneGeom* freeGeometry = nullptr;
    eSceneGeom* dynamicLists[3] = {};
    eRoom* roomRing = nullptr;         // the rooms of the active room sets
    eRoomSet* roomSets = nullptr;      // the active room sets
    eVolume* freeVolumes = nullptr;    // volumes placed in no room
    // eRoomEnvironment of rooms whose own and whose set's do not resolve: the
    // map's second world reference, handed over when the map is activated.
    cObjectHandle defaultEnvironment;
    // The lock count: walks under way. While it is not 0 geometry is neither
    // placed, added nor removed (volumes still are).
    int32_t renderDepth = 0;

    void AddGeom(eSceneGeom* geom, const cSphere& sphere);
    void RemoveGeom(eSceneGeom* geom);
    // Out of list 0-2, or of the free list for index 3, whatever the render depth.
    static void UnlinkGeom(eScene* scene, eSceneGeom* geom, int32_t listIndex);
    // Out of whichever list of the scene holds it, whatever the render depth; a
    // geometry in a ring without a head of this scene leaves that ring.
    static void UnlinkGeom(eScene* scene, eSceneGeom* geom);
    // The index (0-2, or 3 for the free list) of the list whose ring holds the geometry; -1 for none.
    static int32_t FindGeomList(const eScene* scene, const eSceneGeom* geom);
    // Appends to dynamic list 0, 1 or 2, whatever the render depth.
    void AddGeomToList(eSceneGeom* geom, int32_t listIndex);
    // Re-places the geometry in the rooms its sphere touches, or in the free ring.
    static void PlaceGeom(eScene* scene, eGeom* geom);
    // The hint's innermost room at the point, else the first room of the room
    // sets' trees in ring order; null when none (or the point is not finite).
    eRoom* FindRoomAtPoint(eRoom* hint, const cVector3& point);

    // Defined in the world target.
    // Links the geometry into room and the rooms the sphere reaches through
    // portals; false (and no links) when 8 rooms are reached, the link pool
    // runs out or the sphere is not finite. Inactive geometry or a radius
    // below 0: true, nothing done.
    bool LinkGeomToRooms(eRoom* room, eGeom* geom, const cSphere& sphere);
    // The same for a volume, 4 rooms at most and no side test.
    bool LinkVolumeToRooms(eRoom* room, eVolume* volume, const cSphere& sphere);
    // Re-places a volume: its rooms, else the free volume ring (when active, radius 0 or more).
    void PlaceVolume(eVolume* volume);
    // Re-places every member of the free geometry ring, then of the free
    // volume ring, each once, however many there are.
    void ReplaceAll();
    // The free volume ring: in at the tail (once), out with the head moved on.
    void AddFreeVolume(eVolume* volume);
    void UnlinkVolume(eVolume* volume);
    // Tests one volume for the query unless this walk (stamp) tested it, its
    // mask shares no bit, its owner filter names another owner or the spheres
    // do not touch.
    void TestVolume(eVolume* volume, eVolumeQuery& query, const cBase* owner, uint32_t stamp);
    // One walk: the query's single volume, or the free volumes and those
    // linked into the rooms of every active room set the query sphere touches.
    void QueryVolumes(eVolumeQuery& query, const cBase* owner);
    // The fluid of the room at the point (FindRoomAtPoint from hint); false without a room.
    bool IsPointInFluid(eRoom* hint, const cVector3& point);
    void Render(eCamera* camera, const cFrustum& frustum, const cVector3& eye, eRenderQueue* queue, int32_t overrideCount,
                void* const* overrides, float argument);
};

inline constexpr int32_t kFreeGeometryList = 3;

