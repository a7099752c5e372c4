#pragma once
// Overlap of two convex shapes through their support points: GJK on the
// Minkowski difference A - B, the generic convex pair it leads to (with the
// penetration depth of the expanding polytope), and the separating direction
// it finds for routines that only need one.
#include "cCore/cTransform.h"

#include <cstdint>

class eShape;
struct eContactSet;

// A direction perpendicular to v (not normalised): v crossed with the world
// axis it leans on least.
cVector3 PerpendicularTo(const cVector3& v);

// The simplex GJK ends with, oldest point first.
struct alignas(16) eGjkSimplex {
    cVector3 points[4];
    int32_t count = 0;
};

// A's support point along the normalised direction minus B's along its negation.
cVector3 MinkowskiSupport(const cVector3& direction, const eShape& a, const eShape& b, const cTransform& ta,
                          const cTransform& tb);
// True when the shapes overlap (the simplex then holds four points). Apart:
// the simplex without the last support point and the search direction (not
// normalised). Reaching the iteration limit counts as apart with a zero
// direction.
bool GjkIntersect(const eShape& a, const eShape& b, const cTransform& ta, const cTransform& tb,
                  const cVector3& initialDirection, int32_t iterationLimit, eGjkSimplex* outSimplex,
                  cVector3* outDirection);
// The pair routine of convex kinds without a dedicated one: apart stores the
// separating direction (none at the iteration limit); overlapping gives the
// contacts of both features along the penetration normal.
bool CollideConvexGeneric(const eShape* a, const eShape* b, const cTransform& ta, const cTransform& tb,
                          eContactSet* result);
// True when GJK finds the shapes apart with a non-zero direction, written as found.
bool GjkFindSeparatingAxis(const eShape* a, const eShape* b, const cTransform& ta, const cTransform& tb,
                           cVector3* outAxis);
