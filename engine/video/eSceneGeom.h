#pragma once
// A geometry instance as the scene walk and the render queue see it: the
// scene and pending-transform rings, the placement sphere, the flags, the
// sort serial and the virtual slots. The geometry layer's eGeom is the one
// class that derives from it and defines the slots; the video layer reaches
// geometry only through this header.
#include "cCore/cBase.h"
#include "cCore/cFrustum.h"
#include "cCore/cVector3.h"

#include <cstdint>

struct cTransform;
class eCamera;
class eRenderQueue;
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

class eSceneGeom : public cBase {
public:
    float placementCentre[3] = {};
    eSceneGeom* scenePrev = nullptr;
    eSceneGeom* sceneNext = nullptr;
    float radius = -1.0f;
    float scale = 1.0f;
    eSceneGeom* pendingPrev = nullptr;
    eSceneGeom* pendingNext = nullptr;
    uint8_t flags = geomflags::ScaleAxes;
    uint8_t materialFlags = 0;
    uint32_t serial;  // creation serial: the render queue's stable sort number

    // The slots, in eGeom's order, which defines them all.
    virtual void SetFlags(uint8_t set, uint8_t clear) = 0;                                  // 13
    virtual bool IntersectRay(eShapePrimitiveRef* record, const void* ray, void* hit) = 0;  // 14
    virtual bool SweepSphere(eShapePrimitiveRef* record, const void* segment, float sphereRadius, void* hit) = 0;  // 15
    virtual bool SweepSpheres(eShapePrimitiveRef* record, int32_t count, const void* first, const void* second,
                              void* collector) = 0;                                         // 16
    virtual bool OverlapSpheres(eShapePrimitiveRef* record, int32_t count, const void* list, void* collector) = 0;  // 17
    virtual void Submit(const eSubmitArgs& args) = 0;                                       // 18
    virtual void Draw(const void* item) = 0;                                                // 19
    virtual void GetSurface(uint32_t* outHandle, uint32_t index) = 0;                       // 20
    virtual void SetTransform(const cTransform& matrix) = 0;                                // 21
    virtual void UpdateTransform() = 0;                                                     // 22
    virtual void OnAddedToScene() = 0;                                                      // 23
    virtual void OnRemovedFromScene() = 0;                                                  // 24

    bool IsActive() const { return (flags & geomflags::Active) != 0; }
    bool IsDirty() const { return (flags & geomflags::TransformDirty) != 0; }
    bool IsPending() const { return pendingNext != nullptr; }
    void UnlinkPendingTransform();
    // x, y, z each the scale where the axis bit is set, else 1 (the model draw reads it).
    void GetScaleVector(cVector3& out) const {
        out.x = (flags & geomflags::ScaleX) != 0 ? scale : 1.0f;
        out.y = (flags & geomflags::ScaleY) != 0 ? scale : 1.0f;
        out.z = (flags & geomflags::ScaleZ) != 0 ? scale : 1.0f;
        out.w = 0.0f;
    }

protected:
    explicit eSceneGeom(cBase* owner) : cBase(owner), serial(nextSerial++) {}

private:
    static inline uint32_t nextSerial = 1;
};

// Head of the one pending-transform ring (kept by the scene walk's unit).
eSceneGeom*& PendingTransformHead();
// Refreshes the head's transform until the ring is empty.
void DrainPendingTransforms();

inline void eSceneGeom::UnlinkPendingTransform() {
    if (pendingNext == nullptr) return;
    eSceneGeom*& head = PendingTransformHead();
    if (pendingNext == this) {
        head = nullptr;
    } else {
        if (head == this) head = pendingNext;
        pendingPrev->pendingNext = pendingNext;
        pendingNext->pendingPrev = pendingPrev;
    }
    pendingPrev = pendingNext = nullptr;
}
