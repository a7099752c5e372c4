/*
 * Lets a group of placed child shapes act as one shape. Queries and collisions name one child by
 * part number: the input is moved into that child's space or the child is placed in the world, the
 * child's own method does the work, and the result is moved back or tagged with the part. Bounds,
 * volume, inertia and submerged volume run over all children instead. The local box stands in for
 * the whole group in projections and separating axes, so DeriveBounds has to run again after
 * children change or move.
 */
#include "engine/physics/eCompoundShape.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"
#include "engine/physics/eBoxShape.h"
#include "engine/physics/eCollisionHandler.h"
#include "engine/physics/eContactSet.h"
#include "engine/physics/eGjk.h"
#include "engine/physics/eHeightmapShape.h"
#include "engine/physics/eMeshShape.h"
#include "engine/physics/ePhysicsLog.h"

#include <cmath>

BRZ_IMPLEMENT_CLASS(eCompoundShape, eShape, TypeId::eCompoundShape);

namespace {

// The child's world transform: its own placement, then the compound's.
cTransform ChildWorld(const eShape& child, const cTransform& compound) {
    cTransform world;
    // The order matters: the child's placement applies first. With no rotation, a child at (1, 0,
    // 0) in a compound at (10, 0, 0) lies at (11, 0, 0).
    world.SetProduct(child.localTransform, compound);
    return world;
}

// Appends the scratch contacts, tagged, to the result.
void AppendTagged(eContactSet& scratch, uint8_t a, uint8_t b, eContactSet* result) {
    // Tagging happens in the scratch set, before the copy, so contacts already in the result from
    // other pairs keep their own part bytes.
    scratch.SetPartBytesA(a, b);
    for (int32_t i = 0; i < scratch.count; ++i) result->Append(scratch.contacts[i]);
}

// No contact: the GJK axis between a and the compound's box when it finds one.
void SeparateFromBox(const eShape* a, const cTransform& ta, const eCompoundShape* b, const cTransform& tb,
                     eContactSet* result) {
    eBoxShape box;
    cTransform placement;
    b->GetBoxShape(tb, &box, &placement);
    cVector3 axis;
    // The box encloses the children, so an axis that parts a from the box parts it from each of
    // them. When a reaches into the box but touches no child, there may be no such axis, and the
    // result is left as it was.
    if (GjkFindSeparatingAxis(a, &box, ta, placement, &axis)) result->SetSeparated(axis);
}

}  // namespace

const eShape* eCompoundShape::Child(int32_t index) const {
    // Testing both ends lets callers pass a raw query word: 0xFFFFFFFF arrives here as -1 and
    // gives null.
    if (index < 0 || static_cast<uint32_t>(index) >= children.GetCount()) return nullptr;
    const cBase* child = children.GetElement(static_cast<uint32_t>(index));
    // The array holds plain cBase objects, so the kind is checked before the cast; an entry that
    // is no shape reads as null, and callers skip it.
    return child != nullptr && child->IsKindOf(eShape::GetStaticType()) ? static_cast<const eShape*>(child) : nullptr;
}

void eCompoundShape::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kBaseVersion);
    // Base first, then children: Read takes them back in this order. The local box is not written
    // here, since Read derives it again.
    WriteBase(chunk);
    children.Write(chunk);
    chunk.End();
}

bool eCompoundShape::Read(cObjectStream& stream, cMemPool*) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kBaseVersion, 0)) {
        PhysicsLog("eCompoundShape: chunk damaged, not read");
        return false;
    }
    // From here on each failure skips the chunk before returning, which a failed Begin above does
    // not do.
    if (chunk.version != kBaseVersion || !ReadBase(chunk)) {
        PhysicsLog("eCompoundShape: chunk version %u or base chunk unreadable, skipped", chunk.version);
        chunk.Skip();
        return false;
    }
    if (!children.Read(chunk, eShape::GetStaticType())) {
        PhysicsLog("eCompoundShape: children unreadable");
        chunk.Skip();
        return false;
    }
    for (uint32_t i = 0; i < children.GetCount(); ++i) {
        if (eShape* child = GetPart(static_cast<int32_t>(i))) child->flagByte = 1;
    }
    // Has to follow the reading of the children, as radius and box are worked out from their
    // placements and sizes.
    DeriveBounds();
    return chunk.End();
}

void eCompoundShape::DeriveBounds() {
    float radius = 0.0f;
    for (uint32_t i = 0; i < children.GetCount(); ++i) {
        const eShape* child = Child(static_cast<int32_t>(i));
        if (child == nullptr) continue;
        // The radius is that of a sphere about the compound's origin, not about the box centre: a
        // child 3 away with radius 2 needs 5.
        radius = std::fmax(radius, child->localTransform.translation.Length() + child->boundingRadius);
    }
    boundingRadius = radius;
    cBox box;
    // Under the identity transform the box comes out in the compound's own space, which is what
    // GetBoxShape later places in the world.
    GetBoundingBox(&box, TransformIdentity());
    // A box that took in no child fails this test, and the local box becomes a point at the
    // origin. Otherwise x from -1 to 3 gives centre 1 and half extent 2.
    if (box.min.x <= box.max.x) {
        boxCentre = {(box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f, (box.min.z + box.max.z) * 0.5f, 0};
        boxHalfExtents = {(box.max.x - box.min.x) * 0.5f, (box.max.y - box.min.y) * 0.5f,
                          (box.max.z - box.min.z) * 0.5f, 0};
    } else {
        boxCentre = boxHalfExtents = {0.0f, 0.0f, 0.0f, 0.0f};
    }
    UpdateClearance();
}

void eCompoundShape::CopyFrom(const cBase* other) {
    const eCompoundShape* source = Cast(other);
    // An object of another kind, or the compound itself, leaves everything unchanged.
    if (source == nullptr || source == this) return;
    CopyBase(*source);
    children.CopyFrom(source->children);
    // The box is taken over as it stands rather than derived again, because it describes the same
    // children.
    boxCentre = source->boxCentre;
    boxHalfExtents = source->boxHalfExtents;
}

// Counts array entries, including those for which Child gives null, so a loop over the parts must
// allow for a null part.
int32_t eCompoundShape::GetPartCount() const { return static_cast<int32_t>(children.GetCount()); }

eShape* eCompoundShape::GetPart(int32_t index) { return const_cast<eShape*>(Child(index)); }

bool eCompoundShape::IntersectRay(const cRay& ray, uint32_t word, cVector3* outPoint, cVector3* outNormal,
                                  float* outDistance) const {
    const eShape* child = Child(static_cast<int32_t>(word));
    if (child == nullptr) return false;
    const cTransform& t = child->localTransform;
    cRay local = ray;
    // The ray goes into the child's space by the inverse placement, and point and normal come back
    // by the forward one. The distance is passed on unchanged, since turning and shifting keep
    // lengths.
    local.origin.SetInverseTransformed(ray.origin, t);
    local.direction.SetInverseRotated(ray.direction, t);
    cVector3 point, normal;
    // On a miss outPoint and outNormal are not written; outDistance is handed straight to the
    // child. The child is asked for its part 0, as word has already been used up to choose it.
    if (!child->IntersectRay(local, 0, &point, &normal, outDistance)) return false;
    outPoint->SetTransformed(point, t);
    outNormal->SetRotated(normal, t);
    return true;
}

namespace {

cSphere SphereToLocal(const cSphere& sphere, const cTransform& t) {
    // The copy keeps the radius; only the centre has to move.
    cSphere local = sphere;
    cVector3 centre;
    centre.SetInverseTransformed(sphere.Centre(), t);
    local.SetCentre(centre);
    return local;
}

eSweepRecord SweepToLocal(const eSweepRecord& sweep, const cTransform& t) {
    // Starting from a copy carries over whatever else the record holds. Start and end are
    // positions and take the full inverse, while the direction is only rotated.
    eSweepRecord local = sweep;
    local.start.SetInverseTransformed(sweep.start, t);
    local.end.SetInverseTransformed(sweep.end, t);
    local.direction.SetInverseRotated(sweep.direction, t);
    return local;
}

// Runs a sphere-list slot of the child the reference's part names on the
// lists moved into the child's space, the handler's frame moved onto the
// child meanwhile so that its reports land where the child lies.
template <class Call>
bool OnChildLists(const eCompoundShape& compound, const eShapePrimitiveRef& reference, eCollisionHandler* handler,
                  int32_t count, const cSphere* spheres, Call call) {
    const eShape* child = compound.Child(reference.partIndex);
    if (child == nullptr || count < 1) return false;
    // The lists are cut to what the local buffer holds, and the calls below rely on this limit
    // too.
    if (count > eCollisionHandler::kMaxSpheres) count = eCollisionHandler::kMaxSpheres;
    const cTransform& t = child->localTransform;
    cSphere local[eCollisionHandler::kMaxSpheres];
    for (int32_t i = 0; i < count; ++i) local[i] = SphereToLocal(spheres[i], t);
    // Only the shape is replaced. The part index still names the child within this compound, so
    // what the child reports can be traced back to its part.
    eShapePrimitiveRef childReference = reference;
    childReference.shape = const_cast<eShape*>(child);
    // The handler is shared, so its frame is saved, changed for this one call and put back.
    // Without the restore, the next shape tested would report its contacts in this child's frame.
    // The handler must not be null.
    const cTransform frame = handler->block.frame;
    handler->block.frame.SetProduct(t, frame);
    const bool any = call(*child, count, local, childReference);
    handler->block.frame = frame;
    return any;
}

}  // namespace

bool eCompoundShape::SweepSphere(const cSphere& sphere, const eSweepRecord& sweep, uint32_t word, cVector3* outCentre,
                                 cVector3* outNormal, float* outDistance) const {
    const eShape* child = Child(static_cast<int32_t>(word));
    if (child == nullptr) return false;
    const cTransform& t = child->localTransform;
    cVector3 centre, normal;
    // Sphere and sweep are moved by the same placement, so they still belong together in the
    // child's space.
    if (!child->SweepSphere(SphereToLocal(sphere, t), SweepToLocal(sweep, t), 0, &centre, &normal, outDistance)) {
        return false;
    }
    outCentre->SetTransformed(centre, t);
    outNormal->SetRotated(normal, t);
    return true;
}

bool eCompoundShape::SweepSpheres(int32_t count, const cSphere* spheres, const eSweepRecord* sweeps,
                                  const eShapePrimitiveRef& reference, eCollisionHandler* handler) const {
    return OnChildLists(*this, reference, handler, count, spheres,
                        [&](const eShape& child, int32_t n, const cSphere* local, const eShapePrimitiveRef& ref) {
                            // Large enough because OnChildLists has already limited n to
                            // kMaxSpheres. The sweeps are moved here and not there, as the overlap
                            // test has none.
                            eSweepRecord localSweeps[eCollisionHandler::kMaxSpheres];
                            for (int32_t i = 0; i < n; ++i) {
                                localSweeps[i] = SweepToLocal(sweeps[i], child.localTransform);
                            }
                            return child.SweepSpheres(n, local, localSweeps, ref, handler);
                        });
}

bool eCompoundShape::OverlapSpheres(int32_t count, const cSphere* spheres, const eShapePrimitiveRef& reference,
                                    eCollisionHandler* handler) const {
    return OnChildLists(*this, reference, handler, count, spheres,
                        [&](const eShape& child, int32_t n, const cSphere* local, const eShapePrimitiveRef& ref) {
                            return child.OverlapSpheres(n, local, ref, handler);
                        });
}

void eCompoundShape::GetBoundingBox(cBox* outBox, const cTransform& transform) const {
    outBox->Reset();
    for (uint32_t i = 0; i < children.GetCount(); ++i) {
        const eShape* child = Child(static_cast<int32_t>(i));
        if (child == nullptr) continue;
        cBox box;
        // Each child is boxed under its full world transform and the boxes are joined. With no
        // children the result stays as Reset left it.
        child->GetBoundingBox(&box, ChildWorld(*child, transform));
        outBox->AddBox(box);
    }
}

void eCompoundShape::GetBoxShape(const cTransform& transform, eBoxShape* outBox, cTransform* outPlacement) const {
    outBox->halfExtents = boxHalfExtents;
    *outPlacement = transform;
    // The box keeps the compound's rotation and only its origin moves: with no rotation, a box
    // centre of (1, 0, 0) in a compound at (5, 0, 0) is placed at (6, 0, 0).
    outPlacement->translation.SetTransformed(boxCentre, transform);
}

void eCompoundShape::ProjectOntoAxis(const cVector3& axis, const cTransform& transform, float* outMin,
                                     float* outMax) const {
    eBoxShape box;
    cTransform placement;
    GetBoxShape(transform, &box, &placement);
    // The interval is that of the box, so it also covers gaps between children; overlap on an axis
    // does not prove that a child is reached.
    box.ProjectOntoAxis(axis, placement, outMin, outMax);
}

float eCompoundShape::GetVolume() const {
    float volume = 0.0f;
    for (uint32_t i = 0; i < children.GetCount(); ++i) {
        // Volumes are simply added, so space shared by overlapping children counts once for each
        // of them.
        if (const eShape* child = Child(static_cast<int32_t>(i))) volume += child->GetVolume();
    }
    return volume;
}

// Each child's share of the mass by volume, its own inertia and the
// parallel-axis term about each axis, m (y² + z²) about x and so on.
float* eCompoundShape::GetInertia(float mass, float* outInertia) const {
    outInertia[0] = outInertia[1] = outInertia[2] = 0.0f;
    const float volume = GetVolume();
    // Written as a negation so that a NaN volume is caught too; this guards the division below. An
    // empty compound gives zeros without a log line.
    if (!(volume > 0.0f)) {
        if (children.GetCount() > 0) PhysicsLog("eCompoundShape: no volume, inertia 0");
        return outInertia;
    }
    for (uint32_t i = 0; i < children.GetCount(); ++i) {
        const eShape* child = Child(static_cast<int32_t>(i));
        if (child == nullptr) continue;
        // With mass 10 and child volumes 1 and 3, the shares are 2.5 and 7.5, which add up to the
        // mass again.
        const float share = mass * child->GetVolume() / volume;
        float own[4] = {};
        child->GetInertia(share, own);
        const cVector3& p = child->localTransform.translation;
        const float x2 = p.x * p.x, y2 = p.y * p.y, z2 = p.z * p.z;
        // Distances are taken from the compound's origin. A share of 2.5 at (0, 2, 0) adds 10
        // about x and about z, and nothing about y.
        outInertia[0] += own[0] + share * (y2 + z2);
        outInertia[1] += own[1] + share * (x2 + z2);
        outInertia[2] += own[2] + share * (x2 + y2);
    }
    return outInertia;
}

void eCompoundShape::GetSubmergedVolume(eBuoyancyAccumulator* accumulator, const cPlane& plane,
                                        const cTransform& transform, float* outVolume, cVector3* outCentre) const {
    float total = 0.0f;
    cVector3 weighted = {0.0f, 0.0f, 0.0f, 0.0f};
    for (uint32_t i = 0; i < children.GetCount(); ++i) {
        const eShape* child = Child(static_cast<int32_t>(i));
        if (child == nullptr) continue;
        float volume = 0.0f;
        cVector3 centre;
        child->GetSubmergedVolume(accumulator, plane, ChildWorld(*child, transform), &volume, &centre);
        total += volume;
        // Centres are weighted by submerged volume: 1 at x = 0 and 3 at x = 4 sum to 12, and
        // dividing by the total of 4 gives x = 3.
        weighted.SetAddScaled(weighted, centre, volume);
    }
    *outVolume = total;
    // With nothing under the plane there is no centre to average, so the compound's own position
    // is given and the division by 0 avoided.
    if (total > 0.0f) {
        outCentre->SetScaled(weighted, 1.0f / total);
    } else {
        *outCentre = transform.translation;
    }
}

// Leaves the feature untouched. The GJK calls in this code are given the compound's box shape, not
// the compound, so they do not depend on this or on the support point below.
void eCompoundShape::GetSupportFeature(const cVector3&, const cTransform&, eSupportFeature*) const {}

void eCompoundShape::GetSupportPoint(const cVector3&, const cTransform&, cVector3* outPoint) const {
    *outPoint = {0.0f, 0.0f, 0.0f, 0.0f};
}

bool CollideConvexCompound(const eShape* a, const eCompoundShape* b, int32_t part, const cTransform& ta,
                           const cTransform& tb, eContactSet* result) {
    const eShape* child = b->Child(part);
    if (child == nullptr) return false;
    eContactSet scratch;
    scratch.Clear();
    // A true answer with no contacts counts as no touch, so the separating axis is still looked
    // for.
    if (a->Collide(child, 0, 0, ta, ChildWorld(*child, tb), &scratch) && scratch.count > 0) {
        AppendTagged(scratch, 0, uint8_t(part), result);
        return true;
    }
    // The axis is sought against the whole box, not just this child, so one that is found holds
    // for the other parts as well.
    SeparateFromBox(a, ta, b, tb, result);
    return false;
}

bool CollideCompoundCompound(const eCompoundShape* a, int32_t partA, const eCompoundShape* b, int32_t partB,
                             const cTransform& ta, const cTransform& tb, eContactSet* result) {
    const eShape* childA = a->Child(partA);
    const eShape* childB = b->Child(partB);
    if (childA == nullptr || childB == nullptr) return false;
    eContactSet scratch;
    scratch.Clear();
    if (childA->Collide(childB, 0, 0, ChildWorld(*childA, ta), ChildWorld(*childB, tb), &scratch) &&
        scratch.count > 0) {
        AppendTagged(scratch, uint8_t(partA), uint8_t(partB), result);
        return true;
    }
    eBoxShape boxA, boxB;
    cTransform placeA, placeB;
    a->GetBoxShape(ta, &boxA, &placeA);
    b->GetBoxShape(tb, &boxB, &placeB);
    cVector3 axis;
    // Both compounds are represented by their boxes here, so an axis found between them rules out
    // every pair of children, not only this one.
    if (GjkFindSeparatingAxis(&boxA, &boxB, placeA, placeB, &axis)) result->SetSeparated(axis);
    return false;
}

// The child's own slot gives normals from the child toward the triangles.
bool CollideCompoundHeightmap(const eCompoundShape* a, int32_t part, const eHeightmapShape* heightmap,
                              int32_t patch, const cTransform& ta, const cTransform& tb, eContactSet* result) {
    const eShape* child = a->Child(part);
    if (child == nullptr) return false;
    eContactSet scratch;
    scratch.Clear();
    // The child is asked as part 0 while patch goes through unchanged. Unlike the convex pairs, a
    // miss records no separating axis.
    if (!child->CollideHeightmap(heightmap, 0, patch, ChildWorld(*child, ta), tb, &scratch) || scratch.count == 0) {
        return false;
    }
    AppendTagged(scratch, uint8_t(part), 0, result);
    return true;
}

bool CollideCompoundMeshLeaf(const eCompoundShape* a, int32_t part, const eMeshShape* mesh, int32_t cluster,
                             const cTransform& ta, const cTransform& tb, eContactSet* result) {
    const eShape* child = a->Child(part);
    if (child == nullptr) return false;
    eContactSet scratch;
    scratch.Clear();
    // Same scheme as for the heightmap: the mesh stays under its own transform, and only the
    // child's is combined with the compound's.
    if (!child->CollideMesh(mesh, 0, cluster, ChildWorld(*child, ta), tb, &scratch) || scratch.count == 0) {
        return false;
    }
    AppendTagged(scratch, uint8_t(part), 0, result);
    return true;
}

bool eCompoundShape::CollideHeightmap(const eShape* other, int32_t part, int32_t otherPart,
                                      const cTransform& transform, const cTransform& otherTransform,
                                      eContactSet* result) const {
    // The cast is unchecked, so this slot may only be called with a heightmap as the other shape.
    // This compound is already first, so nothing needs turning.
    return CollideCompoundHeightmap(this, part, static_cast<const eHeightmapShape*>(other), otherPart, transform,
                                    otherTransform, result);
}

bool eCompoundShape::CollideMesh(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                                 const cTransform& otherTransform, eContactSet* result) const {
    return CollideCompoundMeshLeaf(this, part, static_cast<const eMeshShape*>(other), otherPart, transform,
                                   otherTransform, result);
}

bool eCompoundShape::CollideCompound(const eShape* other, int32_t part, int32_t otherPart,
                                     const cTransform& transform, const cTransform& otherTransform,
                                     eContactSet* result) const {
    // The count before the call marks where this pair's contacts begin, so those that earlier
    // pairs left in the result are not turned with them.
    const int32_t first = result->count;
    return FlipIfProduced(first,
                          CollideCompoundCompound(static_cast<const eCompoundShape*>(other), otherPart, this, part,
                                                  otherTransform, transform, result),
                          result);
}

// The convex kinds: the convex routine with the other shape first, turned.
#define BRZ_COMPOUND_CONVEX(Name)                                                                             \
    bool eCompoundShape::Name(const eShape* other, int32_t part, int32_t, const cTransform& transform,        \
                              const cTransform& otherTransform, eContactSet* result) const {                  \
        const int32_t first = result->count;                                                                  \
        return FlipIfProduced(first, CollideConvexCompound(other, this, part, otherTransform, transform, result), \
                              result);                                                                        \
    }
// The five kinds differ only in the slot they fill. The other shape's part number is left unnamed
// because the convex routine has no use for it.
BRZ_COMPOUND_CONVEX(CollideConvexHull)
BRZ_COMPOUND_CONVEX(CollideCylinder)
BRZ_COMPOUND_CONVEX(CollideCapsule)
BRZ_COMPOUND_CONVEX(CollideSphere)
BRZ_COMPOUND_CONVEX(CollideBox)
#undef BRZ_COMPOUND_CONVEX

bool eCompoundShape::CollideMultiSphere(const eShape* other, int32_t part, int32_t, const cTransform& transform,
                                        const cTransform& otherTransform, eContactSet* result) const {
    // Written out because it calls a different routine, which tags the sphere's number as well as
    // the part and gives no separating axis.
    const int32_t first = result->count;
    return FlipIfProduced(first, CollideMultiSphereCompound(other, this, part, otherTransform, transform, result),
                          result);
}

bool eCompoundShape::Collide(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                             const cTransform& otherTransform, eContactSet* result) const {
    // CollideCompound takes a compound as its argument, so naming that slot lets this shape be the
    // argument while the other shape's type picks the routine.
    return CollideThrough(&eShape::CollideCompound, other, part, otherPart, transform, otherTransform, result);
}
