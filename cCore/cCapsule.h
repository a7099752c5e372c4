#pragma once
// Capsules: the segment a-b swept by a sphere of the radius.
#include "cCore/cSweep.h"
#include "cCore/cTriangle.h"

struct cSphere;

struct alignas(16) cCapsule {
    cVector3 a, b;
    float radius;

    // The sphere moving along m against this capsule: the earliest contact,
    // or an overlap at the start (startedOverlapping 1, distance 0).
    bool SweepSphere(const cSweep& m, const cSphere& sphere, cShapeContact& contact) const;
};

static_assert(std::is_trivially_copyable_v<cCapsule> && alignof(cCapsule) == 16);
