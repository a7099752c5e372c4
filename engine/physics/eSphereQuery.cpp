#include "engine/physics/eSphereQuery.h"

namespace {
eSphereCastHook castHook = nullptr;
}  // namespace

void SetSphereCastHook(eSphereCastHook hook) { castHook = hook; }

bool eSphereQuery::Cast(eScene* scene, eRoom* startRoom) {
    return castHook != nullptr && castHook(*this, scene, startRoom);
}

void eSphereCast(eSphereQuery& query, const cVector3& start, const cVector3& end, float radius, uint32_t mask,
                 uint32_t flags) {
    query.InitHead(mask);
    query.flags = flags;
    query.start = start;
    query.end = end;
    query.radius = radius;
    query.direction.SetSubtract(end, start);
    query.direction.w = 0.0f;
    query.length = query.direction.Normalise();
}
