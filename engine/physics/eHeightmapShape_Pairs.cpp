// The heightmap's pair slots: each runs its kind's patch routine with the
// other shape first and turns the normals, where the routine gives them the
// other way, so that they point from the heightmap toward the other shape.
#include "engine/physics/eHeightmapShape.h"

#include "engine/physics/eBoxShape.h"
#include "engine/physics/eBoxTriangleCollision.h"
#include "engine/physics/eCapsuleShape.h"
#include "engine/physics/eCompoundShape.h"
#include "engine/physics/eContactSet.h"
#include "engine/physics/eConvexHullShape.h"
#include "engine/physics/eSpherePairCollision.h"
#include "engine/physics/eTriangleShape.h"

// The hull routine gives hull-first normals on both of its routes, so a single turn here is right.
// Its axis route answers true whenever result holds a contact, even one from before the call, so
// the turn must start at first.
bool eHeightmapShape::CollideConvexHull(const eShape* other, int32_t part, int32_t, const cTransform& transform,
                                        const cTransform& otherTransform, eContactSet* result) const {
    // Read before the call because the routine appends to result and C++ leaves the order of
    // evaluating arguments open: result->count written straight into FlipIfProduced could already
    // include the new contacts. With 3 contacts on entry, first is 3.
    const int32_t first = result->count;
    return FlipIfProduced(first,
                          CollideHullHeightmap(static_cast<const eConvexHullShape*>(other), this, part, otherTransform,
                                               transform, result),
                          result);
}

bool eHeightmapShape::CollideCylinder(const eShape* other, int32_t part, int32_t, const cTransform& transform,
                                      const cTransform& otherTransform, eContactSet* result) const {
    // No turn: this generic patch route already puts the heightmap first. The part is the patch
    // index, and the transforms change places because the other shape leads in the call.
    return CollideConvexHeightmapPatch(other, this, part, otherTransform, transform, result);
}

bool eHeightmapShape::CollideCapsule(const eShape* other, int32_t part, int32_t, const cTransform& transform,
                                     const cTransform& otherTransform, eContactSet* result) const {
    const int32_t first = result->count;
    // The cast is unchecked, so this slot must only be reached with a capsule.
    return FlipIfProduced(first,
                     CollideCapsuleHeightmapPatch(static_cast<const eCapsuleShape*>(other), this, part, otherTransform,
                                                  transform, result),
                     result);
}

bool eHeightmapShape::CollideMultiSphere(const eShape* other, int32_t part, int32_t, const cTransform& transform,
                                         const cTransform& otherTransform, eContactSet* result) const {
    // These normals already point away from the heightmap; wrapping the call in FlipIfProduced
    // would reverse them.
    return CollideMultiSphereHeightmapPatch(other, this, part, otherTransform, transform, result);
}

bool eHeightmapShape::CollideSphere(const eShape* other, int32_t part, int32_t, const cTransform& transform,
                                    const cTransform& otherTransform, eContactSet* result) const {
    const int32_t first = result->count;
    return FlipIfProduced(first, CollideSphereHeightmapPatch(other, this, part, otherTransform, transform, result), result);
}

bool eHeightmapShape::CollideBox(const eShape* other, int32_t part, int32_t, const cTransform& transform,
                                 const cTransform& otherTransform, eContactSet* result) const {
    const int32_t first = result->count;
    // As with the capsule, the kind of the other shape is taken on faith from the slot that was
    // called.
    return FlipIfProduced(first,
                     CollideBoxHeightmapPatch(static_cast<const eBoxShape*>(other), this, part, otherTransform,
                                              transform, result),
                     result);
}

bool eHeightmapShape::CollideCompound(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                          const cTransform& otherTransform, eContactSet* result) const {
    const int32_t first = result->count;
    // The one slot here that uses otherPart: it selects the compound's part while part remains the
    // patch. The routine takes each index beside its own shape, so the two must not be exchanged.
    return FlipIfProduced(first,
                          CollideCompoundHeightmap(static_cast<const eCompoundShape*>(other), otherPart, this, part,
                                                   otherTransform, transform, result),
                          result);
}
