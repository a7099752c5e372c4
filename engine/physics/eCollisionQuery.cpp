/*
 * Sets up ray query records and passes each cast to the walk held in one file-wide hook. InitRay
 * comes first, then any exclusions, because InitHead empties that list, and last CastRay, which
 * turns the two flag bytes into walk flags.
 */
#include "engine/physics/eCollisionQuery.h"

namespace {
eRayCastHook rayCastHook = nullptr;
}

void SetRayCastHook(eRayCastHook hook) { rayCastHook = hook; }

void eQueryHit::Clear() {
    distance = kNoHitDistance;
    point = {0.0f, 0.0f, 0.0f, 0.0f};
    normal = {0.0f, 0.0f, 1.0f, 0.0f};
    primitiveIndex = -1;
    bodyPartIndex = -1;
    geom = nullptr;
    surfaceHandle = 0;
}

void eQueryHead::AddExclusion(cBase* object) {
    if (exclusionCount < 0 || exclusionCount >= kMaxExclusions) return;
    exclusions[exclusionCount++] = object;
}

bool eQueryHead::IsExcluded(const cBase* object) const {
    // The second bound keeps the loop inside the array even if the public count was set above
    // four.
    for (int32_t i = 0; i < exclusionCount && i < kMaxExclusions; ++i) {
        if (exclusions[i] == object) return true;
    }
    return false;
}

void eQueryHead::InitHead(uint32_t queryMask) {
    mask = queryMask;
    exclusionCount = 0;
    for (cBase*& exclusion : exclusions) exclusion = nullptr;
    skipSensors = 1;
    secondByte = 0;
    hit.Clear();
}

void eCollisionQuery::InitRay(const cVector3& rayStart, const cVector3& rayEnd, uint32_t queryMask,
                              bool stopAtFirstHit) {
    InitHead(queryMask);
    start = rayStart;
    direction.SetSubtract(rayEnd, rayStart);
    direction.w = 0.0f;
    // Normalise also gives the length before scaling: from the origin to (0, 3, 4) the direction
    // is (0, 0.6, 0.8) and the length 5.
    length = direction.Normalise();
    firstHit = stopAtFirstHit ? 1 : 0;
}

bool eCollisionQuery::CastRay(eScene* scene, eRoom* startRoom) {
    if (length == 0.0f || rayCastHook == nullptr) return false;
    uint32_t flags = 0;
    if (skipSensors != 0) flags |= roomqueryflags::SkipSensors;
    if (firstHit != 0) flags |= roomqueryflags::FirstHit;
    return rayCastHook(*this, scene, startRoom, flags);
}
