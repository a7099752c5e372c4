#include "engine/physics/eSeparatingAxis.h"

#include "engine/physics/eContactSet.h"
#include "engine/physics/eFeaturePairTable.h"
#include "engine/physics/eShape.h"

bool TestSeparatingAxis(float minA, float maxA, float minB, float maxB, const cVector3& axis, float* bestDepth,
                        cVector3* bestNormal, eContactSet* result, uint8_t useAxis, const cVector3& alternative) {
    const float half = (maxA - minA) * 0.5f;
    const float centre = (minA + maxA) * 0.5f;
    if ((minB - half) - centre > 0.0f || (maxB + half) - centre < 0.0f) {
        result->SetSeparated(axis);
        return false;
    }
    const float up = maxA - minB;    // B pushed out along +axis
    const float down = maxB - minA;  // along -axis
    cVector3 signedAxis = axis;
    float depth = up;
    if (!(up < down)) {
        depth = down;
        signedAxis.SetNegated(axis);
    }
    if (*bestDepth > depth) {
        *bestDepth = depth;
        *bestNormal = useAxis != 0 ? signedAxis : alternative;
    }
    return true;
}

bool TestShapesOnAxis(const eShape& a, const eShape& b, const cTransform& ta, const cTransform& tb,
                      const cVector3& axis, float* bestDepth, cVector3* bestNormal, eContactSet* result) {
    float minA, maxA, minB, maxB;
    a.ProjectOntoAxis(axis, ta, &minA, &maxA);
    b.ProjectOntoAxis(axis, tb, &minB, &maxB);
    return TestSeparatingAxis(minA, maxA, minB, maxB, axis, bestDepth, bestNormal, result, 1, axis);
}

void AddShapeFeatureContacts(const eShape& a, const eShape& b, const cTransform& ta, const cTransform& tb,
                             const cVector3& normal, float depth, eContactSet* result) {
    eSupportFeature featureA, featureB;
    featureA.Reset();
    featureB.Reset();
    cVector3 reversed;
    reversed.SetNegated(normal);
    a.GetSupportFeature(reversed, ta, &featureA);
    b.GetSupportFeature(normal, tb, &featureB);
    AddFeatureContacts(featureA, featureB, result, normal, depth);
}
