/*
 * Connects shapes to the separating axis test and to contact building: TestShapesOnAxis compares
 * two shapes along one candidate axis, and AddShapeFeatureContacts turns a chosen normal and depth
 * into contacts.
 */
#include "engine/physics/eSeparatingAxis.h"

#include "engine/physics/eContactSet.h"
#include "engine/physics/eFeaturePairTable.h"
#include "engine/physics/eShape.h"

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
    // The shapes are queried in opposite directions to get the features that face each other: with
    // normal (0, 0, 1), a is asked along -Z and b along +Z.
    a.GetSupportFeature(reversed, ta, &featureA);
    b.GetSupportFeature(normal, tb, &featureB);
    AddFeatureContacts(featureA, featureB, result, normal, depth);
}
