#pragma once
// The geometry instance as the scene walk and the render queue see it: its
// fields, the flag values, the program-wide pending-transform ring and the
// virtual slots. Header only: the walk in the video layer reaches geometry
// through it, while the operations live in the geometry layer.
#include "cCore/cBase.h"
#include "cCore/cFrustum.h"
#include "cCore/cTransform.h"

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

namespace geomflags {
inline constexpr uint8_t Active = 1, Collidable = 2, TransformDirty = 4, OwnList = 8, ThirdList = 16;
inline constexpr uint8_t ScaleX = 32, ScaleY = 64, ScaleZ = 128, ScaleAxes = 0xE0;
}  // namespace geomflags

// The submit arguments every walk hands on.
struct eSubmitArgs {
    uint32_t stamp = 0;
    eCamera* camera = nullptr;
    const cFrustum* frustum = nullptr;
    eRenderQueue* queue = nullptr;
    uint32_t planeMask = kFrustumRootMask;
    int32_t overrideCount = 0;
    void* const* overrides = nullptr;
    float argument = 0.0f;
};

class eGeom : public cBase {
public:
    cTransform worldMatrix;
    float placementCentre[3] = {};
    float placementRadius = -1.0f;
    eGeomTemplate* geomTemplate = nullptr;
    eScene* scene = nullptr;
    eRoom* room = nullptr;
    eGeom* scenePrev = nullptr;
    eGeom* sceneNext = nullptr;
    float radius = -1.0f;
    float scale = 1.0f;
    eSceneLink* roomLinks = nullptr;  // ring of the geometry link records
    eGeom* pendingPrev = nullptr;
    eGeom* pendingNext = nullptr;
    uint32_t visitStamp = 0;
    uint8_t flags = geomflags::ScaleAxes;
    uint8_t materialFlags = 0;
    uint32_t serial;  // creation serial: the render queue's stable sort number

    explicit eGeom(cBase* owner = nullptr) : cBase(owner), serial(nextSerial++) { worldMatrix.SetIdentity(); }

    BRZ_DECLARE_CLASS(eGeom);
    void Write(cObjectStream& stream) const override;                                     // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;              // 5
    ~eGeom() override;                                                                    // 9
    void CopyFrom(const cBase* other) override;                                           // 12
    virtual void SetFlags(uint8_t set, uint8_t clear);                                    // 13
    virtual bool IntersectRay(eShapePrimitiveRef* record, const void* ray, void* hit);    // 14
    virtual bool SweepSphere(eShapePrimitiveRef* record, const void* segment, float sphereRadius, void* hit);  // 15
    virtual bool SweepSpheres(eShapePrimitiveRef* record, int32_t count, const void* first, const void* second,
                              void* collector);                                           // 16
    virtual bool OverlapSpheres(eShapePrimitiveRef* record, int32_t count, const void* list, void* collector);  // 17
    virtual void Submit(const eSubmitArgs& args);                                         // 18
    virtual void Draw(const void* item);                                                  // 19
    virtual void GetSurface(uint32_t* outHandle, uint32_t index);                         // 20
    virtual void SetTransform(const cTransform& matrix);                                  // 21
    virtual void UpdateTransform();                                                       // 22
    virtual void OnAddedToScene();                                                        // 23
    virtual void OnRemovedFromScene();                                                    // 24

    bool IsActive() const { return (flags & geomflags::Active) != 0; }
    bool IsDirty() const { return (flags & geomflags::TransformDirty) != 0; }
    bool IsPending() const { return pendingNext != nullptr; }
    // The link step of SetFlags: into the ring when it has a scene and is not in it.
    void LinkPendingTransform();
    void UnlinkPendingTransform();
    // The template the handle resolves to (null when stale) and, when asked,
    // Initialise with the pool that contains the geometry and 1.
    void SetTemplate(const cObjectHandle& handle, bool initialise);
    const cTransform& GetWorldMatrix();
    eRoom* GetRoom();
    // x, y, z each the scale where the axis bit is set, else 1. Inline, so the
    // video layer's model draw can read it through this header alone.
    void GetScaleVector(cVector3& out) const {
        out.x = (flags & geomflags::ScaleX) != 0 ? scale : 1.0f;
        out.y = (flags & geomflags::ScaleY) != 0 ? scale : 1.0f;
        out.z = (flags & geomflags::ScaleZ) != 0 ? scale : 1.0f;
        out.w = 0.0f;
    }
    void SetScale(float value, uint8_t axisBits);
    // Each link record leaves the geometry's ring and its room's ring and goes
    // back, cleared, to the geometry link manager; the room is left to the caller.
    void UnlinkFromRooms();
    // UnlinkFromRooms, then the room cleared.
    void RemoveFromRooms();

private:
    static inline uint32_t nextSerial = 1;
};

// Head of the one pending-transform ring (kept by the scene walk's unit).
eGeom*& PendingTransformHead();
// Refreshes the head's transform until the ring is empty.
void DrainPendingTransforms();

inline void eGeom::LinkPendingTransform() {
    if (scene == nullptr || pendingNext != nullptr) return;
    eGeom*& head = PendingTransformHead();
    if (head == nullptr) {
        head = pendingPrev = pendingNext = this;
        return;
    }
    pendingNext = head;
    pendingPrev = head->pendingPrev;
    head->pendingPrev->pendingNext = this;
    head->pendingPrev = this;
}

inline void eGeom::UnlinkPendingTransform() {
    if (pendingNext == nullptr) return;
    eGeom*& head = PendingTransformHead();
    if (pendingNext == this) {
        head = nullptr;
    } else {
        if (head == this) head = pendingNext;
        pendingPrev->pendingNext = pendingNext;
        pendingNext->pendingPrev = pendingPrev;
    }
    pendingPrev = pendingNext = nullptr;
}

