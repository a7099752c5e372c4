#pragma once
// World fixtures written with the project's writers and the chunk builder:
// configuration chunks of every stored version, box rooms with their inward
// BSP chains, a factory whose pool references resolve in, chunks of the old
// room, room set and surface versions, a four-kind surface property table, a
// test surface and a recording sky draw.
#include "cCore/cArray.h"
#include "cCore/cBox.h"
#include "cCore/cFactory.h"
#include "cCore/cFrustum.h"
#include "cCore/cGroup.h"
#include "cCore/cMemPool.h"
#include "cCore/cMemoryStream.h"
#include "cCore/cObjectHandle.h"
#include "engine/video/eScene.h"
#include "engine/world/eConfigBase.h"
#include "engine/world/eLinkManager.h"
#include "engine/world/eRoom.h"
#include "engine/world/eRoomSet.h"
#include "engine/world/eSurface.h"
#include "engine/world/eSurfacePropertyTable.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class eBspTree;
class eCamera;
class ePortal;
class eRenderQueue;
struct cFrustum;

class eSky;

namespace kit {

// What an object's Write gives.
template <class T>
std::vector<uint8_t> Written(const T& object) {
    cMemoryStream out;
    object.Write(out);
    return out.Bytes();
}

// The world's report lines while it lives.
class WorldLogLines {
public:
    WorldLogLines();
    ~WorldLogLines();
    std::vector<std::string> lines;
};

// A configuration chunk of the given version (1 to 11, or any other number
// with the newest layout) holding the fields of values that version stores;
// before version 11 the 2-D size is stored as resolutionIndex2D.
std::vector<uint8_t> ConfigChunk(uint32_t version, const eConfigValues& values, uint32_t resolutionIndex2D = 0);

cBox Box(float minX, float minY, float minZ, float maxX, float maxY, float maxZ);

// The box's six faces as planes facing inwards, chained so that the walk ends
// inside (254) exactly for points on or inside all six: node i is (plane i,
// back 255, front i + 1), the last front 254.
void SetInwardBoxTree(eBspTree& tree, const cBox& box);
// The same six planes facing outwards, chained the fluid way: node i is
// (plane i, back i + 1, front 254), the last back 255, so the walk ends at
// 255 only strictly inside the box.
void SetOutwardBoxTree(eBspTree& tree, const cBox& box);

class RoomGroup final : public cGroupOf<eRoom> {
public:
    explicit RoomGroup(cBase* owner = nullptr) : cGroupOf(owner) {}
    BRZ_DECLARE_CLASS(RoomGroup);
};

// A factory holding rooms and standalone objects.
class WorldFactory final : public cFactory {
public:
    cGroup* groups[2] = {};

    explicit WorldFactory(cBase* owner = nullptr);
    ~WorldFactory() override;
    BRZ_DECLARE_CLASS(WorldFactory);
    void CopyFrom(const cBase* other) override { cFactory::CopyFrom(other); }
    cGroup** GetGroups(uint32_t* count) override;
};

// Objects that references read in its pool resolve to, and objects to read
// into that live in that pool.
class WorldObjects {
public:
    WorldObjects();
    ~WorldObjects();
    WorldObjects(const WorldObjects&) = delete;
    WorldObjects& operator=(const WorldObjects&) = delete;

    cMemPool* Pool() { return &pool; }
    // A registered standalone object of the factory: a stand-in for skies,
    // property tables or any other object a reference names.
    cObject* AddObject();
    // A registered portal of the factory, with no corners.
    ePortal* AddPortal();
    // A registered box room of the factory: the bounds, the inward BSP chain
    // of the bounds, the portals (flags 0) and, when there are any, the child
    // rooms under one leaf with the room's flag bit 0 set.
    eRoom* AddRoom(const cBox& bounds, const std::vector<cObject*>& portals = {},
                   const std::vector<eRoom*>& children = {});
    // An object of class T in the pool, in no group, owned by the factory;
    // the caller deletes it.
    template <class T>
    T* Make() {
        return static_cast<T*>(CreateInPool<T>(&pool, factory));
    }

private:
    cDynamicMemPool pool;
    WorldFactory* factory = nullptr;
    uint32_t nextId = 1;
};

// Both link managers hold the given numbers of records, from pools of their
// own, while the object lives; records the managers held before are given
// back first, and none are left after.
class LinkPools {
public:
    explicit LinkPools(uint32_t geomCount = kGeomLinkCount, uint32_t volumeCount = kVolumeLinkCount);
    ~LinkPools();
    LinkPools(const LinkPools&) = delete;
    LinkPools& operator=(const LinkPools&) = delete;

private:
    cStaticMemPool geomPool;
    cStaticMemPool volumePool;
};

// A 90-degree frustum at eye looking along the horizontal direction (x, y),
// near 0.1, far 200.
cFrustum ViewFrustum(const cVector3& eye, float x, float y);
// The point on the inside of all six planes (faces included).
bool IsInside(const cFrustum& frustum, const cVector3& point);

// A scene with the world's services installed (the camera's room lookup
// included), link pools of its own and the objects to build rooms from, while
// it lives. Room sets added to the scene must leave it, and linked items be
// gone, before it ends: the link pools check that every record came back.
class WorldScene {
public:
    explicit WorldScene(uint32_t geomLinks = kGeomLinkCount, uint32_t volumeLinks = kVolumeLinkCount);
    ~WorldScene();

    LinkPools links;
    WorldObjects objects;
    eScene scene;
};

// Box rooms of one size in an nx × ny × nz grid from the origin, with a
// portal on every shared face: the lower room lies on its front side (the
// portal's plane faces it, flag bit 15 clear), the higher room on its back
// side (bit 15 set); with an inset the portal is the face shrunk by it on
// every side. A room entered through one of its portals may pass all its
// others. One room set holds every room under one leaf; a 2 × 2 grid is a
// loop of four rooms.
class RoomGrid {
public:
    RoomGrid(WorldObjects& objects, int32_t nx, int32_t ny, int32_t nz, const cVector3& roomSize,
             float inset = 0.0f);
    ~RoomGrid();
    RoomGrid(const RoomGrid&) = delete;
    RoomGrid& operator=(const RoomGrid&) = delete;

    eRoom* At(int32_t x, int32_t y, int32_t z = 0) const;
    // The portal on the face two rooms share, or null.
    ePortal* Between(const eRoom* a, const eRoom* b) const;
    // Index of the portal in the room's list, or -1.
    static int32_t IndexIn(const eRoom* room, const ePortal* portal);

    int32_t nx, ny, nz;
    std::vector<eRoom*> rooms;  // x fastest, then y, then z
    std::vector<ePortal*> portals;
    eRoomSet* set = nullptr;

private:
    struct Face {
        const eRoom* lower;
        const eRoom* higher;
        ePortal* portal;
    };
    std::vector<Face> faces;
};

// The portal of the face at coordinate at on axis (0 x, 1 y, 2 z) over the
// rectangle from, to on the two other axes: the plane faces the lower side
// (its front), the width lies along row 0 of the frame (z, x, y for the
// three axes), the height along row 2 (y, z, x), row 1 is the plane's normal,
// and the corners run from the frame's origin along the width first.
void SetFacePortal(ePortal& portal, int32_t axis, float at, const cVector3& from, const cVector3& to);

// The surface of the tests: the game's surface class stands in here.
class TestSurface final : public eSurface {
public:
    explicit TestSurface(cBase* owner = nullptr) : eSurface(owner) {}
};

// A table of kinds "k0" to "k3" whose record (a, b) has restitution 10a + b.
std::unique_ptr<eSurfacePropertyTable> FourKindTable();

// A surface chunk of an old version (6 to 13), each field as that version stores it.
std::vector<uint8_t> SurfaceChunk(uint32_t version, const eSurface& surface, bool relativeHeading);

// A room chunk of version 1, 2 or 3: the tree's bare payload, the fluid
// volumes as an object array (1) or in the old form with nested chunks of
// fluidVersion (2, 3), the extra object from 3.
std::vector<uint8_t> OldRoomChunk(uint32_t version, const eRoom& room, uint32_t fluidVersion = 3);

// A room set chunk of version 1: no portal list.
std::vector<uint8_t> OldRoomSetChunk(const eRoomSet& set);

// A sky chunk of version 3 or 4: the object chunk, the scale, the background
// templates, then (4) a handle array or (3) the background instances.
std::vector<uint8_t> OldSkyChunk(uint32_t version, const eSky& sky, float scale, const cArray<cObjectHandle>& background,
                                 const cArray<cObjectHandle>& pieceTemplates, const std::vector<cBase*>& instances);

// Records every sky draw while installed.
class SkyRecorder {
public:
    struct Draw {
        cObject* sky;
        uint32_t stamp;
        eCamera* camera;
        const cFrustum* frustum;
        eRenderQueue* queue;
    };
    std::vector<Draw> draws;

    SkyRecorder();
    ~SkyRecorder();
};

}  // namespace kit
