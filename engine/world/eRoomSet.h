#pragma once
// The rooms of one region of a map, indexed by a room tree, and every portal
// of those rooms once. While its region is active the set stands in its
// scene's ring of room sets. Main thread only.
#include "cCore/cArray.h"
#include "cCore/cObject.h"
#include "cCore/cObjectHandle.h"
#include "engine/world/eRoomTree.h"

#include <cstdint>

class eScene;

class eRoomSet final : public cObject {
public:
    static constexpr uint32_t kVersion = 2;
    // What a version-1 file's portal list is rebuilt into at most.
    static constexpr int32_t kMostRebuiltPortals = 1024;

    eRoomTree tree;
    cArray<cObjectHandle> portals;  // ePortal, each once
    eRoomSet* next = nullptr;       // the scene's ring of room sets
    eRoomSet* previous = nullptr;
    // The default eRoomEnvironment of its rooms: the region's second world
    // reference, handed over at run time; never stored.
    cObjectHandle environment;

    explicit eRoomSet(cBase* owner = nullptr) : cObject(owner) {}

    // Renders the room tree of each set of the ring, from this one on: the
    // scene walk when the camera is in no room.
    void RenderRing(uint32_t stamp, eCamera* camera, const cFrustum& frustum, eRenderQueue* queue,
                    int32_t overrideCount, void* const* overrides, float argument);

    // Every virtual is defined in this header and forwards to the world's
    // code, as eRoom's are: the scene walk reads room sets without linking
    // world code.
    BRZ_DECLARE_CLASS(eRoomSet);
    void Write(cObjectStream& stream) const override { WriteSet(stream); }  // 4
    // Versions 1 and 2. A version-1 file lists no portals: they are gathered
    // from the rooms in order, each once.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override { return ReadSet(stream, pool); }  // 5
    // The object part, then the live room handles, then the live portal handles.
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override {
        VisitSetReferences(mask, parent, callback, context, context2);
    }  // 11
    // The tree, the portals and the environment; never the scene ring.
    void CopyFrom(const cBase* other) override { CopySet(other); }  // 12

    // Joins the scene's ring of room sets with every room of the tree, then
    // re-places the scene's free geometry and volumes. Nothing for a set in a ring.
    void AddToScene(eScene* scene);
    // Every room of the tree leaves the scene, then the set leaves the ring.
    void RemoveFromScene(eScene* scene);

private:
    void WriteSet(cObjectStream& stream) const;
    bool ReadSet(cObjectStream& stream, cMemPool* pool);
    void VisitSetReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context, void* context2);
    void CopySet(const cBase* other);
    bool GatherPortals();
};
