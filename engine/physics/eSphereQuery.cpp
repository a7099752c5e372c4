/*
 * Answers swept-sphere queries, either through an installed cast hook or by sliding a handler
 * through culled geometry. eSphereCast has to fill the query first, as Cast relies on its mode,
 * direction and length. Both hooks are shared by the whole program and start out null, which makes
 * casts miss and culls gather nothing.
 */
#include "engine/physics/eSphereQuery.h"

#include "engine/physics/eCollisionHandler.h"
#include "engine/physics/eContactCollector.h"
#include "engine/world/eSurface.h"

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
    if (mode == kModeCast) return castHook != nullptr && castHook(*this, scene, startRoom);
    // Slide: what a sphere about the start reaching the end holds, then the
    // swept sphere sliding through it.
    eContactCollector collector;
    // A sphere about the start that reaches the far side of the swept sphere at its end: length 3
    // and radius 0.5 give 3.5.
    const cSphere reach{start.x, start.y, start.z, length + radius};
    CullSphere(scene, startRoom, reach, mask, skipSensors != 0 ? roomqueryflags::SkipSensors : 0u, this, &collector);
    eSweptSphereCollisionHandler handler;
    handler.Load(start, radius);
    handler.Prepare(eCollisionHandler::kSliding, &collector, &eSphereQuery::OnContacts, this);
    cVector3 to;
    to.SetAddScaled(start, direction, length);
    handler.SetSegment(start, to);
    const uint8_t result = handler.Run();
    // OnContacts also writes hit.point, so this assignment has to come after Run to leave the
    // handler's position there.
    hit.point = handler.start;
    return result != 0;
}

void eSphereQuery::OnContacts(eContactBlock*, void* context, eHandlerContact* contacts, int32_t count) {
    // An empty batch keeps the earlier record, while any other batch overwrites it, so the last
    // one reported stays.
    if (count <= 0) return;
    eQueryHit& record = static_cast<eSphereQuery*>(context)->hit;
    const eHandlerContact& first = contacts[0];
    record.point = first.point;
    record.normal = first.normal;
    record.distance = first.value;
    record.primitiveIndex = 0;
    record.bodyPartIndex = first.partIndex;
    record.geom = first.geom;
    record.surfaceHandle = first.surface != nullptr ? first.surface->GetHandle().value : 0u;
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
    // Normalise returns the length it divided out, so equal start and end give 0, which Cast
    // rejects.
    query.length = query.direction.Normalise();
}
