/*
 * Turns the sweep of a sphere against a capsule into a ray cast: the capsule grows by the sphere's
 * radius and the centre travels as a point.
 */
#include "cCore/cCapsule.h"

#include "cCore/cRay.h"
#include "cCore/cSphere.h"

bool cCapsule::SweepSphere(const cSweep& m, const cSphere& sphere, cShapeContact& contact) const {
    float r = sphere.radius;
    cCapsule grown = *this;
    grown.radius = radius + r;
    cRay ray;
    ray.origin = m.start;
    ray.direction = m.direction;
    ray.length = m.length;
    cRayHit hit;
    uint8_t startedInside = 0;
    cVector3 closest;
    if (ray.IntersectCapsule(grown, hit, startedInside, closest, false)) {
        contact.depth = hit.distance;
        contact.point0 = hit.point;
        contact.startedOverlapping = 0;
        // The hit point is the sphere's centre at contact; r back along the hit normal lies the
        // touching point on its surface.
        contact.point1.SetAddScaled(hit.point, hit.normal, -r);
        contact.normal.SetSubtract(contact.point0, contact.point1);
        contact.normal.Normalise();
        return true;
    }
    cVector3 c = sphere.Centre();
    // With radius 2 and r = 1, a start 2.5 from closest counts as an overlap, one 1.5 away as no
    // contact.
    if (startedInside && m.start.Distance(closest) >= radius) {
        contact.startedOverlapping = 1;
        contact.point0 = c;
        contact.normal.SetSubtract(c, closest);
        contact.normal.Normalise();
        contact.depth = 0.0f;
        contact.point1.SetAddScaled(c, contact.normal, -r);
        return true;
    }
    return false;
}
