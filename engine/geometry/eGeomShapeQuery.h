#pragma once
// The collision queries of geometry slots 14-17 for static models,
// heightmaps and dynamic models: each passes the query to the shape named in
// the query record and returns the shape's answer; the geometry itself is not
// looked at. A record without a shape answers false.
#include "cCore/cVector3.h"

#include <cstdint>

struct eShapePrimitiveRef;

// The hit record: a first vector, then what the shape fills.
struct alignas(16) eGeomHit {
    cVector3 first;
    cVector3 point;
    cVector3 normal;
    float distance = 0.0f;
};

// A swept sphere's path as geometry queries give it.
struct alignas(16) eGeomSegment {
    cVector3 start;
    cVector3 direction;
    float length = 0.0f;
};

// Slot 14: ray is a cRay, hit an eGeomHit.
bool GeomShapeIntersectRay(eShapePrimitiveRef* record, const void* ray, void* hit);
// Slot 15: segment is an eGeomSegment, hit an eGeomHit.
bool GeomShapeSweepSphere(eShapePrimitiveRef* record, const void* segment, float sphereRadius, void* hit);
// Slot 16: first is count cSphere, second count eSweepRecord, collector an eCollisionHandler.
bool GeomShapeSweepSpheres(eShapePrimitiveRef* record, int32_t count, const void* first, const void* second,
                           void* collector);
// Slot 17: list is count cSphere, collector an eCollisionHandler.
bool GeomShapeOverlapSpheres(eShapePrimitiveRef* record, int32_t count, const void* list, void* collector);
