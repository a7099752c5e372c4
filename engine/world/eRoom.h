#pragma once
// One closed cell of a map's static world: its bounds and BSP tree say which
// points are inside, its portals lead out, its own room tree holds the child
// rooms nested in it, its fluid volumes mark where there is fluid, its static
// geometry draws it, and two rings hold the geometry and volumes touching it.
// The portal flags hold one word per portal, in portal order. Main thread only.
#include "cCore/cArray.h"
#include "cCore/cBox.h"
#include "cCore/cObject.h"
#include "cCore/cObjectArray.h"
#include "cCore/cObjectHandle.h"
#include "cCore/cOwnedPtr.h"
#include "cCore/cTransform.h"
#include "engine/world/eLinkManager.h"
#include "engine/world/eRoomTree.h"

#include <cstdint>

class eBspTree;
class eGeom;
class ePortal;
class eRoomEnvironment;
class eRoomSet;
class eScene;
class eVolume;
class gcRoomInstance;
struct eSceneLink;
struct eSubmitArgs;
struct eVolumeQuery;

// The room's rings of link records, geomLinks and volumeLinks, are its eRoomLinkRings.
class eRoom final : public cObject, public eRoomLinkRings {
public:
    static constexpr uint32_t kVersion = 4;
    // Flag bits.
    static constexpr uint32_t kHoldsChildRooms = 0x1;  // lookups descend into the child rooms
    static constexpr uint32_t kNoStepBack = 0x2;       // a walk leaving it skips the room it came from
    // Portal flag bits.
    static constexpr uint16_t kOnBackSide = 0x8000;    // the room is the portal's second (back) room
    static constexpr uint16_t kPassMask = 0x7FFF;      // portals the walk may pass after entering here
    // Reaching this many rooms places an item in none of them.
    static constexpr int32_t kGeomRoomLimit = 8;
    static constexpr int32_t kVolumeRoomLimit = 4;

    cTransform transform;            // given to the static geometry
    uint32_t flags = 0;
    cBox bounds;                     // empty at creation
    cOwnedPtr bsp{this};             // eBspTree: exact containment
    cArray<cObjectHandle> portals;   // ePortal
    cArray<uint16_t> portalFlags;
    cObjectHandle reference;         // stored, copied and visited
    eRoomTree childRooms;
    cObjectArray fluidVolumes{this}; // eFluidVolume
    cArray<cObjectHandle> firstHandles;   // stored, copied and visited
    cArray<cObjectHandle> secondHandles;
    cObjectHandle environment;       // eRoomEnvironment; written by the map's room instance, never stored
    cObjectHandle geometryTemplate;  // eGeomTemplate of the static geometry
    uint32_t visitStamp = 0;
    uint32_t inWalk = 0;
    // Where the portal walk keeps what this room still holds undrawn: entries
    // start to start + count of the walk's list, while its epoch is the walk's.
    struct WalkList {
        uint32_t epoch = 0;
        uint32_t start = 0;
        uint32_t count = 0;
    };
    WalkList walkList;
    eRoomSet* roomSet = nullptr;     // while in a scene
    gcRoomInstance* roomInstance = nullptr;
    eScene* scene = nullptr;
    cOwnedPtr extraObject{this};     // eLightGrid: the room's light
    eRoom* next = nullptr;           // the scene's room ring
    eRoom* previous = nullptr;
    eGeom* staticGeometry = nullptr;   // owned; an instance of the geometry template

    explicit eRoom(cBase* owner = nullptr);

    // Every virtual is defined in this header and forwards to the world's
    // code: the class then has no key function, its run-time type information
    // is emitted wherever the sanitizer's checks of the scene walk name it,
    // and code that only reads rooms through the seam links no world code.
    BRZ_DECLARE_CLASS(eRoom);
    void Write(cObjectStream& stream) const override { WriteRoom(stream); }  // 4
    // Versions 1 to 4. A portal flag count that differs from the portal
    // count, or any damaged part, fails with the portals cleared. Then
    // Initialise (pool, 0).
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override { return ReadRoom(stream, pool); }  // 5
    // Makes the static geometry an instance of the geometry template (kept
    // and refreshed when it is one already) and places it at the transform,
    // scaled 1.0 on every axis.
    void Initialise(cMemPool* pool, uint32_t flag) override { InitialiseGeometry(pool, flag); }  // 6
    // The static geometry, extra object and BSP tree first, then the lists.
    ~eRoom() override { DeleteOwned(); }  // 9
    // The object part, then the live handles: portals, child rooms,
    // reference, both handle lists, environment, geometry template.
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override {
        VisitRoomReferences(mask, parent, callback, context, context2);
    }  // 11
    // Everything stored, the environment and the room instance, with trees,
    // extra object and fluid volumes cloned; no static geometry (Initialise
    // makes its own) and no scene links.
    void CopyFrom(const cBase* other) override { CopyRoom(other); }  // 12

    // The innermost room containing the point: a child room's handle when
    // the child rooms are searched and one answers, else this room's own
    // when the bounds (faces included) and the BSP tree hold it, else 0.
    cObjectHandle FindRoomAtPoint(const cVector3& point) const;
    // The same within a lookup, which asks each room once: a room it asked
    // before answers 0.
    cObjectHandle FindRoomAtPoint(const cVector3& point, eRoomLookup& lookup) const;
    // The room's own environment; with fall back, else its room set's, else its scene's.
    eRoomEnvironment* GetEnvironment(bool fallBack) const;
    eBspTree* GetTree() const;

    // The rules every walk from room to room shares (the render walk,
    // placement and the collision queries).
    // Portal index of the list, null when its handle is stale or names no portal.
    ePortal* GetPortal(int32_t index) const;
    // The portal's flag word (0 past the flags).
    uint16_t GetPortalFlags(int32_t index) const {
        return index < portalFlags.GetCount() ? portalFlags[index] : uint16_t(0);
    }
    // Bit 15: the room lies on the portal's back side.
    bool IsOnBackSide(int32_t index) const { return (GetPortalFlags(index) & kOnBackSide) != 0; }
    // The room beyond the portal (the back room from the front side, the
    // front room from the back); null when it does not resolve, or when it is
    // the room the walk came from and this room never steps back.
    eRoom* StepThrough(const ePortal& portal, bool reversed, const eRoom* fromRoom) const;
    // The room a walk leaving this room came from: this room when it holds child rooms.
    const eRoom* FromRoomLeaving(const eRoom* fromRoom) const {
        return (flags & kHoldsChildRooms) != 0 ? this : fromRoom;
    }

    // The portal walk: draws the contents, then walks on through each active
    // portal the entry portal's flag word allows (0x7FFF without one), seen
    // from the eye's side, with the frustum narrowed to it, into every room
    // not already in the walk.
    void RenderThroughPortals(const eSubmitArgs& args, const cVector3& eye, const ePortal* entry,
                              const eRoom* fromRoom);
    // Every linked geometry not drawn this frame (stamp), sharing a pass bit
    // and touching the frustum, then the static geometry untested; binds the
    // environment once per stamp.
    void DrawContents(const eSubmitArgs& args);
    // The light grid of extraObject sampled at the point (white where the
    // sample falls outside it); false, the sample untouched, without a grid.
    bool SampleLight(const cVector3& point, uint8_t sample[4]) const;

    // Joining a scene: claims the empty portal slots of its side, joins the
    // room ring, takes its child rooms along. Nothing for a room in a scene.
    void AddToScene(eScene* scene, eRoomSet* set);
    // Leaving it: evicts the contents, lets the static geometry leave, takes
    // the child rooms along, leaves the ring and clears the slots it holds.
    void RemoveFromScene(eScene* scene);
    // Every linked geometry and volume leaves all its rooms for the scene's free rings.
    void EvictContents(eScene* scene);
    // The placement walks: link the item into this room, then spread through
    // the portals the sphere touches (geometry: from the side the centre is
    // on) until count reaches 8 (volumes 4), the limit; an empty link pool
    // sets count to the limit.
    void LinkGeomWalk(uint32_t stamp, eGeom* geom, const cSphere& sphere, const eRoom* fromRoom, int32_t& count);
    void LinkVolumeWalk(uint32_t stamp, eVolume* volume, const cSphere& sphere, const eRoom* fromRoom,
                        int32_t& count);
    // Tests the volumes linked into this room and, when it holds child rooms,
    // into those the query sphere touches; once per walk (stamp).
    void QueryVolumes(eScene& scene, eVolumeQuery& query, const cBase* owner, uint32_t stamp);
    // The point is in one of the room's fluid volumes, or in a dynamic fluid
    // linked into the room (its transform refreshed first when dirty).
    bool IsPointInFluid(const cVector3& point) const;

private:
    // The linked geometry of DrawContents, once round the ring; with keepList
    // it lists what stays undrawn as this room's walk list.
    void DrawLinked(const eSubmitArgs& args, bool keepList);
    // DrawLinked for the portal walk: from the room's walk list when it has
    // one, else from the ring, making the list.
    void DrawWalked(const eSubmitArgs& args);
    void DrawListed(const eSubmitArgs& args);
    // The rest of DrawContents: the static geometry and the environment.
    void DrawStaticAndBind(const eSubmitArgs& args);

    struct LinkSpread;
    void SpreadLinks(LinkSpread& spread, const eRoom* fromRoom);

    void WriteRoom(cObjectStream& stream) const;
    bool ReadRoom(cObjectStream& stream, cMemPool* pool);
    void InitialiseGeometry(cMemPool* pool, uint32_t flag);
    void DeleteOwned();
    void VisitRoomReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context, void* context2);
    void CopyRoom(const cBase* other);
    const char* ReadFields(cChunkReader& chunk, cMemPool* pool);
    bool ReadOldFluidVolumes(cChunkReader& chunk);
    bool ReadStaticGeometry(cChunkReader& chunk, cMemPool* pool);
    // Gives the static geometry the room's transform unless it holds it already.
    void PlaceStaticGeometry();
};
