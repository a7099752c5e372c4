#pragma once
// The separating-axis step every dedicated pair routine is built from, and
// the contacts it ends in: once no candidate axis separates two shapes, the
// axis of least overlap gives the normal (from the first shape toward the
// second) and the depth, and the features the shapes turn toward each other
// along it give the points.
#include "cCore/cTransform.h"
#include "engine/physics/eContactSet.h"

#include <cstdint>

class eShape;

// The depth a pass starts from: any overlap replaces it.
constexpr float kNoDepth = 3.4028235e38f;

// False when [minB, maxB] lies wholly above or below [minA, maxA] on the
// axis: the axis, normalised, and the separated flag go to the result.
// Touching and NaN count as overlap. Otherwise the smaller of the two push
// depths (equal ones push along -axis) replaces the best when strictly
// smaller, with the signed axis, or alternative as passed when useAxis is 0.
inline bool TestSeparatingAxis(float minA, float maxA, float minB, float maxB, const cVector3& axis,
                               float* bestDepth, cVector3* bestNormal, eContactSet* result, uint8_t useAxis,
                               const cVector3& alternative);
// Both shapes projected on the axis, each with its own transform, then the test.
bool TestShapesOnAxis(const eShape& a, const eShape& b, const cTransform& ta, const cTransform& tb,
                      const cVector3& axis, float* bestDepth, cVector3* bestNormal, eContactSet* result);
// A's feature along -normal, B's along normal, and their contacts in world space.
void AddShapeFeatureContacts(const eShape& a, const eShape& b, const cTransform& ta, const cTransform& tb,
                             const cVector3& normal, float depth, eContactSet* result);

inline bool TestSeparatingAxis(float minA, float maxA, float minB, float maxB, const cVector3& axis,
                               float* bestDepth, cVector3* bestNormal, eContactSet* result, uint8_t useAxis,
                               const cVector3& alternative) {
    const float half = (maxA - minA) * 0.5f;
    const float centre = (minA + maxA) * 0.5f;
    if ((minB - half) - centre > 0.0f || (maxB + half) - centre < 0.0f) {
        result->SetSeparated(axis);
        return false;
    }
    const float up = maxA - minB;    // B pushed out along +axis
    const float down = maxB - minA;  // along -axis
    if (up < down) {
        if (*bestDepth > up) {
            *bestDepth = up;
            *bestNormal = useAxis != 0 ? axis : alternative;
        }
    } else if (*bestDepth > down) {
        *bestDepth = down;
        if (useAxis != 0) {
            bestNormal->SetNegated(axis);
        } else {
            *bestNormal = alternative;
        }
    }
    return true;
}
