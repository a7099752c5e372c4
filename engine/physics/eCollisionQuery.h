#pragma once
// The ray query record callers fill on their stack, and the head it shares
// with the swept-sphere query: mask, exclusions, skip-sensors flag and the
// hit record. The room walk that answers a cast is installed as a hook by the
// collision-query layer; without it no cast hits anything. Main thread only.
#include "cCore/cVector3.h"

#include <cstdint>

class cBase;
class eRoom;
class eScene;

// What a cast hit: nearest (or first) along the query. Cleared, it reads as
// "nothing hit".
struct eQueryHit {
    static constexpr float kNoHitDistance = 3.4028235e38f;

    float distance;
    cVector3 point;
    cVector3 normal;
    int32_t primitiveIndex;
    int32_t bodyPartIndex;
    cBase* geom;
    uint32_t surfaceHandle;

    eQueryHit() { Clear(); }
    // Distance 3.4028235e38, point 0, normal (0, 0, 1), indices -1, no geom,
    // surface handle 0.
    void Clear();
};

// The part every query kind begins with.
struct eQueryHead {
    static constexpr int32_t kMaxExclusions = 4;

    uint32_t mask = 0;
    int32_t exclusionCount = 0;
    cBase* exclusions[kMaxExclusions] = {};
    uint8_t skipSensors = 0;  // sensor surfaces are not hit
    uint8_t secondByte = 0;
    eQueryHit hit;

    // Appends; ignored when four are already held.
    void AddExclusion(cBase* object);
    bool IsExcluded(const cBase* object) const;
    // Mask stored, no exclusions, skip-sensors set, second byte cleared, hit cleared.
    void InitHead(uint32_t queryMask);
};

// The room walk's flags a cast passes on.
namespace roomqueryflags {
inline constexpr uint32_t SkipStatic = 0x1, SkipDynamic = 0x2, SkipSensors = 0x4, FirstHit = 0x8, HitFound = 0x10;
}

class eCollisionQuery : public eQueryHead {
public:
    cVector3 start;
    cVector3 direction;  // unit
    float length = 0.0f;
    uint8_t firstHit = 0;  // end at the first hit found rather than the nearest

    eCollisionQuery() {
        start = {0.0f, 0.0f, 0.0f, 0.0f};
        direction = {0.0f, 0.0f, 0.0f, 0.0f};
    }

    // Head as InitHead; direction = unit(end - start), length = |end - start|.
    void InitRay(const cVector3& rayStart, const cVector3& rayEnd, uint32_t queryMask, bool stopAtFirstHit);
    // False at once for length 0; otherwise the installed walk's answer with
    // flags SkipSensors and FirstHit from the two bytes; false without one.
    // On a hit the record holds it.
    [[nodiscard]] bool CastRay(eScene* scene, eRoom* startRoom);
};

// The walk that answers a ray cast from the start room hint; true when
// anything was hit, the hit left in the query's record.
using eRayCastHook = bool (*)(eCollisionQuery& query, eScene* scene, eRoom* startRoom, uint32_t flags);
void SetRayCastHook(eRayCastHook hook);  // null: casts hit nothing
