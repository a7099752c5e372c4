#pragma once
// Penetration depth of two overlapping convex shapes: the GJK tetrahedron is
// grown toward the boundary of A - B until its face nearest the origin lies
// on it. The polytope lives in one work area of the physics layer, emptied on
// every call: main thread only, not re-entrant, nothing allocated.
#include "cCore/cTransform.h"

#include <cstdint>

class eShape;
struct eGjkSimplex;

// The unit normal (from A toward B, the face distance in its fourth float)
// and the depth. True when a face converged; false when the expansion limit,
// an empty queue or a full work area ended it with the nearest support point
// found, normalised, and its length.
bool ComputePenetration(const eShape& a, const eShape& b, const cTransform& ta, const cTransform& tb,
                        const eGjkSimplex& simplex, cVector3* outNormal, float* outDepth, int32_t iterationLimit);
