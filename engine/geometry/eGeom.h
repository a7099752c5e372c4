#pragma once
// The geometry instance: the fields and operations of the geometry layer over
// what the scene walk and the render queue see of it (eSceneGeom).
#include "cCore/cBase.h"
#include "cCore/cFrustum.h"
#include "cCore/cTransform.h"
#include "engine/video/eSceneGeom.h"

#include <cstdint>

class cObjectHandle;
class eCamera;
class eGeomTemplate;
class eRenderQueue;
class eRoom;
class eScene;
class eSurface;
struct eSceneLink;
struct eShapePrimitiveRef;

class eGeom : public eSceneGeom {
public:
    cTransform worldMatrix;
    float placementRadius = -1.0f;
    eGeomTemplate* geomTemplate = nullptr;
    eScene* scene = nullptr;
    eRoom* room = nullptr;
    eSceneLink* roomLinks = nullptr;  // ring of the geometry link records
    uint32_t visitStamp = 0;

    explicit eGeom(cBase* owner = nullptr) : eSceneGeom(owner) { worldMatrix.SetIdentity(); }

    BRZ_DECLARE_CLASS(eGeom);
    void Write(cObjectStream& stream) const override;                                     // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;              // 5
    ~eGeom() override;                                                                    // 9
    void CopyFrom(const cBase* other) override;                                           // 12
    void SetFlags(uint8_t set, uint8_t clear) override;                                   // 13
    bool IntersectRay(eShapePrimitiveRef* record, const void* ray, void* hit) override;   // 14
    bool SweepSphere(eShapePrimitiveRef* record, const void* segment, float sphereRadius, void* hit) override;  // 15
    bool SweepSpheres(eShapePrimitiveRef* record, int32_t count, const void* first, const void* second,
                      void* collector) override;                                          // 16
    bool OverlapSpheres(eShapePrimitiveRef* record, int32_t count, const void* list, void* collector) override;  // 17
    void Submit(const eSubmitArgs& args) override;                                        // 18
    void Draw(const void* item) override;                                                 // 19
    void GetSurface(uint32_t* outHandle, uint32_t index) override;                        // 20
    void SetTransform(const cTransform& matrix) override;                                 // 21
    void UpdateTransform() override;                                                      // 22
    void OnAddedToScene() override;                                                       // 23
    void OnRemovedFromScene() override;                                                   // 24

    // The link step of SetFlags: into the ring when it has a scene and is not in it.
    void LinkPendingTransform();
    // The template the handle resolves to (null when stale) and, when asked,
    // Initialise with the pool that contains the geometry and 1.
    void SetTemplate(const cObjectHandle& handle, bool initialise);
    const cTransform& GetWorldMatrix();
    eRoom* GetRoom();
    void SetScale(float value, uint8_t axisBits);
    // When matrix differs from the geometry's own placement (a movable
    // geometry's local matrix, else the world matrix), copies it in and marks
    // the transform dirty; true when it changed.
    bool SetTransformIfChanged(const cTransform& matrix);
    // Each link record leaves the geometry's ring and its room's ring and goes
    // back, cleared, to the geometry link manager; the room is left to the caller.
    void UnlinkFromRooms();
    // UnlinkFromRooms, then the room cleared.
    void RemoveFromRooms();
};

inline void eGeom::LinkPendingTransform() {
    if (scene == nullptr || pendingNext != nullptr) return;
    eSceneGeom*& head = PendingTransformHead();
    if (head == nullptr) {
        head = pendingPrev = pendingNext = this;
        return;
    }
    pendingNext = head;
    pendingPrev = head->pendingPrev;
    head->pendingPrev->pendingNext = this;
    head->pendingPrev = this;
}
