#pragma once
// Spheres (radius in the w lane) and their tests: containment, static contacts
// against spheres, capsules, boxes and triangles, and sweeps that give the
// earliest contact of this sphere moving along a cSweep. Contact normals point
// from the other shape towards this sphere.
#include "cCore/cBox.h"
#include "cCore/cCapsule.h"
#include "cCore/cSweep.h"
#include "cCore/cTriangle.h"

struct alignas(16) cSphere {
    float x, y, z, radius;

    cVector3 Centre() const { return {x, y, z, 0.0f}; }
    void SetCentre(const cVector3& c) {
        x = c.x;
        y = c.y;
        z = c.z;
    }

    // 2 when p lies in or on the sphere, else 0.
    int TestPoint(const cVector3& p) const;
    // 0 apart (or s has no radius), 2 when s lies inside, else 1.
    int TestSphere(const cSphere& s) const;

    // Static contacts: true with the contact filled when the shapes overlap.
    bool CollideSphere(const cSphere& s, cShapeContact& contact) const;
    // point1 lies on this sphere's surface.
    bool CollideCapsule(const cCapsule& capsule, cShapeContact& contact) const;
    // A centre inside the box gives no contact.
    bool CollideBox(const cBox& box, cShapeContact& contact) const;
    bool IntersectTriangle(const cTriangle& triangle, cShapeContact& contact, uint32_t& feature) const;

    // Sweeps of this sphere along m; depth holds the distance travelled.
    bool SweepSphere(const cSweep& m, const cSphere& s, cShapeContact& contact) const;
    // Against the edge from p0 to p1.
    bool SweepSegment(const cSweep& m, const cVector3& p1, const cVector3& p0, cShapeContact& contact) const;
    bool SweepBox(const cSweep& m, const cBox& box, cShapeContact& contact) const;
    bool SweepTriangle(const cSweep& m, const cTriangle& triangle, cShapeContact& contact,
                       uint32_t& feature) const;
};

static_assert(sizeof(cSphere) == 16 && alignof(cSphere) == 16);
static_assert(std::is_trivially_copyable_v<cSphere>);

// 0 when one axis separates them, 2 when the box lies wholly inside, else 1
// (a sphere near a box corner may give 1 without touching it).
int SphereIntersectsBox(const cSphere& sphere, const cBox& box);
