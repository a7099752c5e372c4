/*
 * Collides spheres with spheres, capsules and multi-spheres. The first two test candidate axes
 * with one shared depth and normal, stop at the first failed test, and then build contacts from
 * the features along the final normal. The multi-sphere routine instead runs the first shape's own
 * CollideSphere slot for each stored sphere and merges the results.
 */
#include "engine/physics/eSpherePairs.h"

#include "engine/physics/eCapsuleShape.h"
#include "engine/physics/eContactSet.h"
#include "engine/physics/eMultiSphereShape.h"
#include "engine/physics/eSeparatingAxis.h"
#include "engine/physics/eSphereShape.h"

bool CollideSphereSphere(const eShape* a, const eShape* b, const cTransform& ta, const cTransform& tb,
                         eContactSet* result) {
    cVector3 axis;
    axis.SetSubtract(tb.translation, ta.translation);
    if (axis.Normalise() == 0.0f) {
        // Equal push depths take the negated axis: down here, so B is pushed up.
        axis = cVector3{0.0f, 0.0f, -1.0f, 0.0f};
    }
    float depth = kNoDepth;
    cVector3 normal = axis;
    if (!TestShapesOnAxis(*a, *b, ta, tb, axis, &depth, &normal, result)) return false;
    AddShapeFeatureContacts(*a, *b, ta, tb, normal, depth, result);
    return true;
}

bool CollideSphereCapsule(const eShape* a, const eShape* b, const cTransform& ta, const cTransform& tb,
                          eContactSet* result) {
    const eCapsuleShape* capsule = eCapsuleShape::Cast(b);
    if (capsule == nullptr) return false;
    cVector3 p0, p1, u, nearest, axis;
    capsule->GetSegment(tb, &p0, &p1);
    u.SetSubtract(p1, p0);
    const float length = u.Normalise();
    nearest.SetSubtract(ta.translation, p0);
    // t is the distance along the unit direction u at which the sphere's centre projects onto the
    // segment, clamped to its ends: with length 2, a projection of 3 gives 2 and one of -1 gives
    // 0.
    float t = nearest.Dot(u);
    if (t <= 0.0f) t = 0.0f;
    if (t >= length) t = length;
    nearest.SetAddScaled(p0, u, t);
    axis.SetSubtract(nearest, ta.translation);
    if (axis.Normalise() == 0.0f) axis = tb.rotation.row0;
    float depth = kNoDepth;
    cVector3 normal = axis;
    if (!TestShapesOnAxis(*a, *b, ta, tb, axis, &depth, &normal, result)) return false;
    // This test receives the depth and normal left by the first, so the feature step works from
    // one outcome for both axes.
    if (!TestShapesOnAxis(*a, *b, ta, tb, tb.rotation.row2, &depth, &normal, result)) return false;
    AddShapeFeatureContacts(*a, *b, ta, tb, normal, depth, result);
    return true;
}

bool CollideShapeMultiSphere(const eShape* a, const eShape* b, const cTransform& ta, const cTransform& tb,
                             eContactSet* result) {
    const eMultiSphereShape* multi = eMultiSphereShape::Cast(b);
    if (multi == nullptr) return false;
    bool produced = false;
    eSphereShape sphere;
    cTransform placed = tb;
    eContactSet scratch;
    for (int32_t k = 0; k < multi->sphereCount; ++k) {
        const cSphere& s = multi->spheres[k];
        sphere.boundingRadius = s.radius;
        // Only z is read from the stored centre, so the spheres lie along the placed shape's row
        // 2.
        placed.translation.SetAddScaled(tb.translation, tb.rotation.row2, s.z);
        // Emptied for each sphere, so that the part bytes set below mark this sphere's contacts
        // alone.
        scratch.Clear();
        if (!a->CollideSphere(&sphere, 0, 0, ta, placed, &scratch)) continue;
        produced = produced || scratch.count > 0;
        scratch.SetPartBytesA(0, uint8_t(k));
        for (int32_t i = 0; i < scratch.count; ++i) result->Append(scratch.contacts[i]);
    }
    return produced;
}
