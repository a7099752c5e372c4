/*
 * Forwards ray, sphere-sweep and overlap queries to the shape held by a query record, casting the
 * untyped pointers to the types the shape takes. The two single-result queries unpack an eGeomHit
 * into separate point, normal and distance outputs and never touch its first vector. The two batch
 * queries pass the whole record and a collector on, so results reach the caller through the
 * collector as well as the returned flag.
 */
#include "engine/geometry/eGeomShapeQuery.h"

#include "cCore/cRay.h"
#include "cCore/cSphere.h"
#include "engine/physics/eShape.h"

namespace {
const eShape* ShapeOf(const eShapePrimitiveRef* record) { return record != nullptr ? record->shape : nullptr; }
}  // namespace

bool GeomShapeIntersectRay(eShapePrimitiveRef* record, const void* ray, void* hit) {
    const eShape* shape = ShapeOf(record);
    // Tested before the casts below, since each pointer is dereferenced or written through.
    if (shape == nullptr || ray == nullptr || hit == nullptr) return false;
    auto* out = static_cast<eGeomHit*>(hit);
    return shape->IntersectRay(*static_cast<const cRay*>(ray), record->primitiveIndex, &out->point, &out->normal,
                               &out->distance);
}

bool GeomShapeSweepSphere(eShapePrimitiveRef* record, const void* segment, float sphereRadius, void* hit) {
    const eShape* shape = ShapeOf(record);
    if (shape == nullptr || segment == nullptr || hit == nullptr) return false;
    const auto& path = *static_cast<const eGeomSegment*>(segment);
    const cSphere sphere{path.start.x, path.start.y, path.start.z, sphereRadius};
    eSweepRecord sweep;
    sweep.start = path.start;
    // The shape wants both end points as well as direction and length: start (1, 0, 0), direction
    // (0, 0, -1) and length 5 give end (1, 0, -5).
    sweep.end.SetScaled(path.direction, path.length);
    sweep.end.Add(path.start);
    sweep.direction = path.direction;
    sweep.length = path.length;
    auto* out = static_cast<eGeomHit*>(hit);
    return shape->SweepSphere(sphere, sweep, record->primitiveIndex, &out->point, &out->normal, &out->distance);
}

bool GeomShapeSweepSpheres(eShapePrimitiveRef* record, int32_t count, const void* first, const void* second,
                           void* collector) {
    const eShape* shape = ShapeOf(record);
    if (shape == nullptr) return false;
    // The arrays go on as given: both must hold count entries, sphere i belonging to sweep i.
    return shape->SweepSpheres(count, static_cast<const cSphere*>(first), static_cast<const eSweepRecord*>(second),
                               *record, static_cast<eCollisionHandler*>(collector));
}

bool GeomShapeOverlapSpheres(eShapePrimitiveRef* record, int32_t count, const void* list, void* collector) {
    const eShape* shape = ShapeOf(record);
    if (shape == nullptr) return false;
    return shape->OverlapSpheres(count, static_cast<const cSphere*>(list), *record,
                                 static_cast<eCollisionHandler*>(collector));
}
