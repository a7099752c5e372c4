#include "engine/physics/eSphereQuery.h"

namespace {
eSphereCastHook castHook = nullptr;
eSphereCullHook cullHook = nullptr;
}  // namespace

void SetSphereCullHook(eSphereCullHook hook) { cullHook = hook; }

void CullSphere(eScene* scene, eRoom* startRoom, const cSphere& sphere, uint32_t mask, uint32_t flags,
                const eQueryHead* exclusions, eContactCollector* out) {
    if (cullHook != nullptr && out != nullptr) cullHook(scene, startRoom, sphere, mask, flags, exclusions, out);
}

void SetSphereCastHook(eSphereCastHook hook) { castHook = hook; }

bool eSphereQuery::Cast(eScene* scene, eRoom* startRoom) {
    if (radius == 0.0f || length == 0.0f) return false;
    return castHook != nullptr && castHook(*this, scene, startRoom);
}

void eSphereCast(eSphereQuery& query, const cVector3& start, const cVector3& end, float radius, uint32_t mask,
                 uint32_t mode) {
    query.InitHead(mask);
    query.mode = mode;
    query.start = start;
    query.end = end;
    query.radius = radius;
    query.startSphere = {start.x, start.y, start.z, radius};
    query.direction.SetSubtract(end, start);
    query.direction.w = 0.0f;
    query.length = query.direction.Normalise();
}
