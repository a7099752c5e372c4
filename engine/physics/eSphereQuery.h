#pragma once
// The swept-sphere query callers fill on their stack: mask, up to four
// excluded objects, the skip-sensors flag, the query flags, the nearest hit,
// and the sweep from start to end with its radius. The room walk that answers
// a cast is installed as a hook by the collision-query layer; without it no
// cast hits anything. Main thread only.
// TODO: the mask, exclusions, skip-sensors flag and hit record move onto the
// head the ray query shares once it exists.
#include "cCore/cVector3.h"

#include <cstdint>

class cBase;
class eRoom;
class eScene;

struct eSphereQueryHit {
    static constexpr float kNoHitDistance = 3.4028235e38f;

    float distance = kNoHitDistance;
    cVector3 point = {0, 0, 0, 0};
    cVector3 normal = {0, 0, 1, 0};
};

class eSphereQuery {
public:
    static constexpr int32_t kMaxExclusions = 4;
    // Query flags of a sweep.
    static constexpr uint32_t kFlagSlide = 3;

    uint32_t mask = 0;
    int32_t exclusionCount = 0;
    cBase* exclusions[kMaxExclusions] = {};
    uint8_t skipSensors = 0;
    uint32_t flags = 0;
    eSphereQueryHit hit;
    cVector3 start = {0, 0, 0, 0};
    cVector3 end = {0, 0, 0, 0};
    float radius = 0.0f;
    cVector3 direction = {0, 0, 0, 0};  // unit
    float length = 0.0f;

    // Appends; a fifth is ignored.
    void AddExclusion(cBase* object);
    bool IsExcluded(const cBase* object) const;
    // The installed walk's answer from the start room; false without one. On
    // a hit the record holds it.
    [[nodiscard]] bool Cast(eScene* scene, eRoom* startRoom);
};

// Initialises the query for a sweep: the mask, no exclusions, skip-sensors
// set, the flags, no hit, the sweep and its direction and length.
void eSphereCast(eSphereQuery& query, const cVector3& start, const cVector3& end, float radius, uint32_t mask,
                 uint32_t flags);

using eSphereCastHook = bool (*)(eSphereQuery& query, eScene* scene, eRoom* startRoom);
void SetSphereCastHook(eSphereCastHook hook);  // null: casts hit nothing
