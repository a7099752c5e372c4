/*
 * Works out the geometry and mass of capsules and tests rows of spheres against each other. A
 * capsule is a core segment of twice halfLength with a radius around it; BuildSpheresAlongSegment
 * can replace it with spheres for the two row tests, which pass each contact to a handler through
 * a report object.
 */
#include "engine/physics/eRoundShapes.h"

#include "cCore/cFloatConvert.h"
#include "engine/physics/eCollisionHandler.h"

int32_t BuildSpheresAlongSegment(const cVector3& a, const cVector3& b, float radius, cSphere* outSpheres,
                                 int32_t limit) {
    cVector3 d;
    d.SetSubtract(b, a);
    const float length = d.Normalise();
    // A radius of 0 divides by zero; the helper turns the infinity (or NaN) into its fixed result.
    int32_t n = FloatToInt32(double(length + 2.0f * radius) / (double(2.0f * radius) * double(kSphereSpacing)));
    // Length 0.2 with radius 1 gives 2.2 / 1.2, about 1.8, and so two spheres; length 100 with a
    // limit of 8 gives eight. The lower bound wins even over a smaller limit, so outSpheres needs
    // room for two, and n - 1 below is never zero.
    if (n <= 2) {
        n = 2;
    } else if (n >= limit) {
        n = limit;
    }
    const float step = length / float(n - 1);
    for (int32_t i = 0; i < n; ++i) {
        cVector3 centre;
        centre.SetAddScaled(a, d, float(i) * step);
        outSpheres[i] = cSphere{centre.x, centre.y, centre.z, radius};
    }
    return n;
}

float CapsuleVolume(float radius, float halfLength) {
    return TimesWidened(kShapePi, radius * radius * (2.0f * halfLength)) +
           TimesWidened(kFourThirdsPi, radius * radius * radius);
}

float* CapsuleInertia(float mass, float radius, float halfLength, float* outInertia) {
    const float caps = TimesWidened(kFourThirdsPi, radius * radius * radius);
    const float cylinder = TimesWidened(kShapePi, radius * radius * (2.0f * halfLength));
    const float volume = caps + cylinder;
    // Written as a negation so that a NaN volume also takes this branch instead of reaching the
    // divisions.
    if (!(volume > 0.0f)) {
        outInertia[0] = outInertia[1] = outInertia[2] = 0.0f;
        return outInertia;
    }
    // Mass is shared out by volume. For mass 10, radius 1 and halfLength 1 the cylinder gets 6 and
    // the caps 4, giving about 5.1 across the core and 4.6 along it.
    const float cylinderMass = mass * cylinder / volume;
    const float capMass = mass * caps / volume;
    const float length = 2.0f * halfLength;
    const float r2 = radius * radius;
    const float capTerm = 0.4f * capMass * r2;
    outInertia[0] = outInertia[1] = cylinderMass * (length * length + 3.0f * r2) * 0.0833333358f + capTerm;
    outInertia[2] = capTerm + 0.5f * cylinderMass * r2;
    return outInertia;
}

void CapsuleProjectOntoAxis(float radius, float halfLength, const cVector3& axis, const cTransform& transform,
                            float* outMin, float* outMax) {
    cVector3 top, bottom;
    top.SetAddScaled(transform.translation, transform.rotation.row2, halfLength);
    bottom.SetAddScaled(transform.translation, transform.rotation.row2, -halfLength);
    // Projects the two core ends, then widens by the radius, which needs a unit axis. Centred at 0
    // with halfLength 2 and radius 0.5, an axis along the core gives -2.5 to 2.5.
    const float e1 = axis.Dot(top), e2 = axis.Dot(bottom);
    *outMin = e1 - radius < e2 - radius ? e1 - radius : e2 - radius;
    *outMax = e1 + radius > e2 + radius ? e1 + radius : e2 + radius;
}

bool SweepSpheresAgainstRow(int32_t count, const cSphere* spheres, const eSweepRecord* sweeps, const cSphere* row,
                            int32_t rowCount, const eShapePrimitiveRef& reference, eCollisionHandler* handler) {
    eSphereListReport report(handler, reference, 0);
    for (int32_t i = 0; i < count; ++i) {
        // Sweeps pair with spheres by index, so there must be count of them.
        const cSweep motion = SweepOf(sweeps[i]);
        for (int32_t j = 0; j < rowCount; ++j) {
            cShapeContact contact;
            if (spheres[i].SweepSphere(motion, row[j], contact)) report.Hit(contact.point1, contact.normal, contact.depth);
        }
    }
    return report.Any();
}

bool OverlapSpheresAgainstRow(int32_t count, const cSphere* spheres, const cSphere* row, int32_t rowCount,
                              const eShapePrimitiveRef& reference, eCollisionHandler* handler) {
    eSphereListReport report(handler, reference, 1);
    for (int32_t i = 0; i < count; ++i) {
        for (int32_t j = 0; j < rowCount; ++j) {
            cShapeContact contact;
            if (spheres[i].CollideSphere(row[j], contact)) report.Hit(contact.point1, contact.normal, contact.depth);
        }
    }
    return report.Any();
}
