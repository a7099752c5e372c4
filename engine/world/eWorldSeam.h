#pragma once
// What geometry and the scene walk use of the world: rooms, room sets with
// their room trees, and the placement and room queries, forwarded to the one
// services object the world installs (tests install a recording fake).
#include "cCore/cBox.h"
#include "cCore/cTransform.h"

#include <cstdint>

class eCamera;
class eGeom;
class eRenderQueue;
class eScene;
class ePortal;
struct cFrustum;

struct eRoomTreeNode {
    uint16_t firstRoom = 0;
    uint16_t count = 0;  // top bit: inner node, the low 15 bits its first of two children
    cBox box;
};

class eRoom;
struct eRoomTree {
    eRoomTreeNode* nodes = nullptr;
    int32_t nodeCount = 0;
    eRoom** rooms = nullptr;  // resolved room handles
    int32_t roomCount = 0;

    // Depth first from node 0 (the scene walk's unit holds its body).
    void Render(uint32_t stamp, eCamera* camera, const cFrustum& frustum, eRenderQueue* queue, int32_t overrideCount,
                void* const* overrides, float argument) const;
};

struct eRoomSet {
    eRoomSet* next = nullptr;  // ring of the scene's room sets
    eRoomTree tree;
};

struct eSceneLink;
class eRoom {
public:
    cBox box;
    cTransform transform;
    void* lightGrid = nullptr;
    eSceneLink* geomLinks = nullptr;  // head of the room's ring of geometry link records

    // The handle of the innermost room containing the point, or 0.
    uint32_t FindRoomAtPoint(uint32_t* outHandle, const cVector3& point);
    void Render(uint32_t stamp, eCamera* camera, const cFrustum& frustum, eRenderQueue* queue, int32_t overrideCount,
                void* const* overrides, float argument);
    void RenderThroughPortals(uint32_t stamp, eCamera* camera, eRenderQueue* queue, const cFrustum& frustum,
                              const cVector3& eye, ePortal* entry, int32_t depth, int32_t overrideCount,
                              void* const* overrides, float argument);
};

class eWorldServices {
public:
    virtual ~eWorldServices() = default;
    virtual void PlaceGeom(eScene* scene, eGeom* geom) = 0;
    virtual eRoom* FindRoomAtPoint(eScene* scene, eRoom* hint, const cVector3& point) = 0;
    virtual uint32_t RoomFindRoomAtPoint(eRoom* room, const cVector3& point) = 0;
    virtual eRoom* ResolveRoom(uint32_t handle) = 0;
    virtual void RenderRoom(eRoom* room, uint32_t stamp, eCamera* camera, const cFrustum& frustum, eRenderQueue* queue,
                            int32_t overrideCount, void* const* overrides, float argument) = 0;
    virtual void RenderThroughPortals(eRoom* room, uint32_t stamp, eCamera* camera, eRenderQueue* queue,
                                      const cFrustum& frustum, const cVector3& eye, ePortal* entry, int32_t depth,
                                      int32_t overrideCount, void* const* overrides, float argument) = 0;
};
void SetWorldServices(eWorldServices* services);  // null: rooms take nothing
eWorldServices* GetWorldServices();
