#pragma once
// The room walks that answer collision queries: ray casts, sphere casts,
// sphere culls and box culls. A walk finds the room holding the query's
// reference point, follows portals the query reaches (or visits every room
// set's room tree when no room holds the point), visits each room's
// geometry once per walk stamp, then the scene's free geometry. Casts test
// the primitives they reach at once and keep the nearest hit; culls collect
// them. Queries are records on the caller's stack. Main thread only.
#include "cCore/cBox.h"
#include "cCore/cRay.h"
#include "cCore/cSphere.h"
#include "engine/physics/eCollisionQuery.h"
#include "engine/physics/eContactCollector.h"
#include "engine/physics/eExclusion.h"
#include "engine/physics/eShape.h"

#include <cstdint>

class eGeom;
class eRoom;
class eScene;

using eRoomQueryExclusion = eExclusion;

struct eRoomQuery {
    static constexpr int32_t kMaxExclusions = 4;

    eScene* scene = nullptr;
    eRoomQueryExclusion exclusions[kMaxExclusions];
    int32_t exclusionCount = 0;
    eRoom* startRoom = nullptr;
    uint32_t mask = 0;
    uint32_t flags = 0;  // roomqueryflags
    eContactCollector* collector = nullptr;
    const char* tag = "";
    uint8_t hitFlag = 0;
    eQueryHit* hit = nullptr;

    // Appends; a fifth is ignored.
    void AddExclusion(const cBase* object, int32_t part, uint8_t descendants);
    // True when the model (or, with the descendants flag, an ancestor) is
    // excluded whole; an entry naming a part sets outPart instead.
    bool IsExcluded(const cBase* model, int32_t* outPart) const {
        return IsExcludedByList(exclusions, exclusionCount, model, outPart);
    }
    bool Stopped() const {
        return (flags & (roomqueryflags::FirstHit | roomqueryflags::HitFound)) ==
               (roomqueryflags::FirstHit | roomqueryflags::HitFound);
    }
    // The head's exclusions, each whole with its descendants.
    void TakeExclusions(const eQueryHead& head);
};

// A ray cast: the length shrinks to the nearest hit so far.
struct eRayCastQuery : eRoomQuery {
    cRay ray;
    cRay local;  // in the frame of the shape under test
    cTransform frame;

    void Init(eScene* in, eRoom* room, uint32_t queryMask, uint32_t queryFlags, const cVector3& start,
              const cVector3& direction, float length, eQueryHit* record);
    // True when anything was hit.
    bool Run();
};

// A swept sphere: the ray of its centre and its radius.
struct eSphereCastQuery : eRayCastQuery {
    float radius = 0.0f;

    void Init(eScene* in, eRoom* room, uint32_t queryMask, uint32_t queryFlags, const cVector3& start,
              const cVector3& direction, float length, float sphereRadius, eQueryHit* record);
    bool Run();
};

struct eSphereCullQuery : eRoomQuery {
    cSphere sphere;
    cSphere local;

    void Init(eScene* in, eRoom* room, uint32_t queryMask, uint32_t queryFlags, const cSphere& volume,
              eContactCollector* into);
    void Run();
};

struct eBoxCullQuery : eRoomQuery {
    cBox box;
    cBox local;

    void Init(eScene* in, eRoom* room, uint32_t queryMask, uint32_t queryFlags, const cBox& volume,
              eContactCollector* into);
    void Run();
};
