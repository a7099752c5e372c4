#pragma once
// What the rounded shapes share: the widened float constants of their mass
// formulas, the row of spheres that stands in for a capsule, and the
// capsule's volume, inertia and projection (its bounds follow from the
// projection), with which the multi-sphere answers as well. A product with a
// widened constant is computed in double and rounded to float once.
#include "cCore/cBox.h"
#include "cCore/cSphere.h"

#include <cstdint>

inline constexpr float kShapePi = 3.14159274f;           // 3.1415927410125732 widened
inline constexpr float kFourThirdsPi = 4.18879032f;      // 4.188790321350098 widened
inline constexpr float kSphereSpacing = 0.6f;            // 0.6000000238418579 widened

// constant x value in double, rounded once.
inline float TimesWidened(float constant, float value) { return float(double(constant) * double(value)); }

// Two to limit spheres of radius r from a to b, the first on a and the last
// on b; their count.
int32_t BuildSpheresAlongSegment(const cVector3& a, const cVector3& b, float radius, cSphere* outSpheres,
                                 int32_t limit);

float CapsuleVolume(float radius, float halfLength);
// The diagonal about the local axes for the mass: the cylinder part and the
// two caps as one sphere about the centre. Zero for a capsule of no volume.
float* CapsuleInertia(float mass, float radius, float halfLength, float* outInertia);
// The interval along the axis of the capsule whose core runs along the
// transform's Z row through its position.
void CapsuleProjectOntoAxis(float radius, float halfLength, const cVector3& axis, const cTransform& transform,
                            float* outMin, float* outMax);

class eCollisionHandler;
struct eShapePrimitiveRef;
struct eSweepRecord;
// The sphere-list slots of the sphere and the multi-sphere: every list sphere
// (outer loop) against every sphere of the row (inner loop), every hit
// reported to the handler; true when any was.
bool SweepSpheresAgainstRow(int32_t count, const cSphere* spheres, const eSweepRecord* sweeps, const cSphere* row,
                            int32_t rowCount, const eShapePrimitiveRef& reference, eCollisionHandler* handler);
bool OverlapSpheresAgainstRow(int32_t count, const cSphere* spheres, const cSphere* row, int32_t rowCount,
                              const eShapePrimitiveRef& reference, eCollisionHandler* handler);
