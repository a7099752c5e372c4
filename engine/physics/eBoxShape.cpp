/*
 * Gives the box shape its stored form, its ray and sphere queries, its support data, its volume
 * below a plane and its tests against other shapes. The box is centred on its transform and
 * described by halfExtents alone; the ray and sphere queries work in its own frame. The box,
 * sphere and capsule tests here project both shapes onto candidate axes, stop at the first that
 * separates them, and otherwise pass the depth and normal carried through those tests to
 * AddShapeFeatureContacts. The remaining pairs are forwarded to shared routines.
 */
#include "engine/physics/eBoxShape.h"

#include "cCore/cMath.h"
#include "cCore/cTypeTable.h"
#include "engine/physics/eBoxTriangleCollision.h"
#include "engine/physics/eBuoyancy.h"
#include "engine/physics/eCapsuleShape.h"
#include "engine/physics/eCollisionHandler.h"
#include "engine/physics/eCompoundShape.h"
#include "engine/physics/eContactSet.h"
#include "engine/physics/eGjk.h"
#include "engine/physics/eConvexHullShape.h"
#include "engine/physics/eHeightmapShape.h"
#include "engine/physics/eMeshShape.h"
#include "engine/physics/eSeparatingAxis.h"
#include "engine/physics/eSpherePairs.h"
#include "engine/physics/eSupportFeature.h"

#include <cmath>
#include <xmmintrin.h>

BRZ_IMPLEMENT_CLASS(eBoxShape, eShape, TypeId::eBoxShape);

namespace {

// Feature vertex k lies at -(kVertexSigns[k] x h); vertex 0 is the (+, +, +) corner.
alignas(16) constexpr cVector3 kVertexSigns[8] = {{-1, -1, -1, 0}, {1, -1, -1, 0}, {1, -1, 1, 0}, {-1, -1, 1, 0},
                                                  {-1, 1, -1, 0},  {1, 1, -1, 0},  {1, 1, 1, 0},  {-1, 1, 1, 0}};
// Feature faces +X, -X, +Y, -Y, +Z, -Z over those vertices.
constexpr uint8_t kFeatureFaces[6][4] = {{4, 0, 3, 7}, {1, 5, 6, 2}, {0, 1, 2, 3},
                                         {7, 6, 5, 4}, {5, 1, 0, 4}, {6, 7, 3, 2}};
// The submerged polyhedron's faces over the corners in cBox::GetCorners order,
// counter-clockwise seen from outside: -Y, +Y, -X, +X, +Z, -Z.
constexpr uint8_t kCornerFaces[24] = {5, 1, 0, 4, 3, 7, 6, 2, 1, 3, 2, 0, 7, 5, 4, 6, 7, 3, 1, 5, 2, 6, 4, 0};
// Each face takes four entries of kCornerFaces, 24 in all.
constexpr uint8_t kCornerFaceSizes[6] = {4, 4, 4, 4, 4, 4};

// Allowed gap between |cosine| and 1 for a direction to count as a face normal; 1 - cos(0.01) is
// 5e-5, so this is about 0.01 radian.
constexpr float kFaceTolerance = 5e-5f;
// Largest |cosine| at which a direction still counts as perpendicular to a box axis, again about
// 0.01 radian.
constexpr float kEdgeTolerance = 0.01f;

// Returns the k whose table row equals signs, which is the corner at -(signs x h), the one
// opposite to the signs given. The exact comparison works because the table holds only 1 and -1; a
// sign of 0 would match no row and give vertex 0.
int32_t FindVertex(const float signs[3]) {
    for (int32_t k = 0; k < 8; ++k) {
        if (kVertexSigns[k].x == signs[0] && kVertexSigns[k].y == signs[1] && kVertexSigns[k].z == signs[2]) {
            return k;
        }
    }
    return 0;
}


// The cast is unchecked, so the caller must already know that the shape is a box.
const eBoxShape& AsBox(const eShape* shape) { return *static_cast<const eBoxShape*>(shape); }

// The interval of the box along the axis: centre a.P, radius |a.Y| hy + |a.X| hx, then + |a.Z| hz.
inline void BoxInterval(const cVector3& half, const cVector3& axis, const cTransform& t, float* outMin,
                        float* outMax) {
    const cMatrix3& r = t.rotation;
    const float c = axis.Dot(t.translation);
    // The absolute values pick the corner that reaches furthest along the axis. Half extents (1,
    // 2, 3), unrotated at x = 5, give on the x axis centre 5 and extent 1, so 4 to 6.
    const float extent =
        (std::fabs(axis.Dot(r.row1)) * half.y + std::fabs(axis.Dot(r.row0)) * half.x) + std::fabs(axis.Dot(r.row2)) * half.z;
    *outMin = c - extent;
    *outMax = c + extent;
}

// A placed box for many projections: the rows and the translation turned into
// lanes, so that one pass gives an axis's dot products with all four, in the
// order and with the bits of cVector3::Dot.
struct BoxFrame {
    // Lanes 0 to 2 belong to the rotation rows and lane 3 to the translation; x holds the x
    // components of all four, and y and z likewise.
    __m128 x, y, z;
    // A reference, so the half extents must outlive the frame.
    const cVector3& half;

    BoxFrame(const cVector3& half, const cTransform& t) : half(half) {
        __m128 r0 = t.rotation.row0.Load(), r1 = t.rotation.row1.Load(), r2 = t.rotation.row2.Load();
        __m128 r3 = t.translation.Load();
        // After the transpose r3 holds only the w components, which no projection needs.
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        x = r0;
        y = r1;
        z = r2;
    }
    // The same interval as BoxInterval.
    void Interval(const cVector3& axis, float* outMin, float* outMax) const {
        const __m128 d = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(axis.x), x), _mm_mul_ps(_mm_set1_ps(axis.y), y)),
                                    _mm_mul_ps(_mm_set1_ps(axis.z), z));
        // dots[0] to dots[2] are the products with the rows, dots[3] is the projected centre.
        alignas(16) float dots[4];
        _mm_store_ps(dots, d);
        // Summed y, x, z as in BoxInterval; another order could round differently and the two
        // would no longer agree.
        const float extent =
            (std::fabs(dots[1]) * half.y + std::fabs(dots[0]) * half.x) + std::fabs(dots[2]) * half.z;
        *outMin = dots[3] - extent;
        *outMax = dots[3] + extent;
    }
};

// The corners come out in the order that kCornerFaces indexes.
void LocalCorners(const cVector3& half, cVector3 out[8]) {
    cBox box;
    box.min.SetNegated(half);
    box.max = half;
    box.GetCorners(out);
}

}  // namespace

void eBoxShape::Write(cObjectStream& stream) const {
    // Only the half extents are handed over; Read works out the bounding radius again from them.
    const float sizes[3] = {halfExtents.x, halfExtents.y, halfExtents.z};
    WriteWithSizes(stream, sizes, 3);
}

bool eBoxShape::Read(cObjectStream& stream, cMemPool*) {
    float sizes[3] = {};
    if (!ReadWithSizes(stream, sizes, 3, "eBoxShape")) return false;
    halfExtents = {sizes[0], sizes[1], sizes[2], 0.0f};
    // The distance from the centre to a corner: half extents (1, 2, 2) give 3. It has to be
    // recomputed whenever the extents change.
    boundingRadius = halfExtents.Length();
    UpdateClearance();
    return true;
}

void eBoxShape::CopyFrom(const cBase* other) {
    const eBoxShape* source = Cast(other);
    if (source == nullptr) return;
    CopyBase(*source);
    halfExtents = source->halfExtents;
}

// No transform is passed, so the ray must already be in the box's frame. The outputs are written
// only on a hit, and whether the ray started inside is not passed on.
bool eBoxShape::IntersectRay(const cRay& ray, uint32_t, cVector3* outPoint, cVector3* outNormal,
                             float* outDistance) const {
    cBox box;
    box.min.SetNegated(halfExtents);
    box.max = halfExtents;
    cRayHit hit;
    uint8_t startedInside = 0;
    if (!ray.IntersectBox(box, hit, startedInside)) return false;
    *outPoint = hit.point;
    *outNormal = hit.normal;
    *outDistance = hit.distance;
    return true;
}

bool eBoxShape::SweepSphere(const cSphere& sphere, const eSweepRecord& sweep, uint32_t, cVector3* outCentre,
                            cVector3* outNormal, float* outDistance) const {
    cBox box;
    box.min.SetNegated(halfExtents);
    box.max = halfExtents;
    // The same motion in the form SweepBox takes; sphere and sweep are both in the box's frame.
    const cSweep motion{sweep.start, sweep.end, sweep.direction, sweep.length};
    cShapeContact contact;
    if (!sphere.SweepBox(motion, box, contact)) return false;
    *outCentre = contact.point0;
    *outNormal = contact.normal;
    *outDistance = contact.depth;
    return true;
}

// The box reports at most one hit per call: the first list sphere that touches.
bool eBoxShape::SweepSpheres(int32_t count, const cSphere* spheres, const eSweepRecord* sweeps,
                             const eShapePrimitiveRef& reference, eCollisionHandler* handler) const {
    cBox box;
    box.min.SetNegated(halfExtents);
    box.max = halfExtents;
    // List order decides, not distance: if spheres 1 and 3 both hit, sphere 1 is reported even
    // when 3 would touch sooner.
    for (int32_t i = 0; i < count; ++i) {
        cShapeContact contact;
        if (!spheres[i].SweepBox(SweepOf(sweeps[i]), box, contact)) continue;
        // Built only after a hit, so a list that misses never involves the handler.
        eSphereListReport report(handler, reference, 0);
        report.Hit(contact.point1, contact.normal, contact.depth);
        return true;
    }
    return false;
}

bool eBoxShape::OverlapSpheres(int32_t count, const cSphere* spheres, const eShapePrimitiveRef& reference,
                               eCollisionHandler* handler) const {
    cBox box;
    box.min.SetNegated(halfExtents);
    box.max = halfExtents;
    // The same first-in-the-list rule as SweepSpheres, but for spheres at rest.
    for (int32_t i = 0; i < count; ++i) {
        cShapeContact contact;
        if (!spheres[i].CollideBox(box, contact)) continue;
        eSphereListReport report(handler, reference, 1);
        report.Hit(contact.point1, contact.normal, contact.depth);
        return true;
    }
    return false;
}

void eBoxShape::GetBoundingBox(cBox* outBox, const cTransform& transform) const {
    GetProjectedBounds(outBox, transform);
}

bool eBoxShape::CollideHeightmap(const eShape* other, int32_t, int32_t otherPart, const cTransform& transform,
                                 const cTransform& otherTransform, eContactSet* result) const {
    // The box is a single piece, so only the other shape's part index is passed on. The unchecked
    // cast relies on the caller having chosen this method by the other shape's type.
    return CollideBoxHeightmapPatch(this, static_cast<const eHeightmapShape*>(other), otherPart, transform,
                                    otherTransform, result);
}

bool eBoxShape::CollideMesh(const eShape* other, int32_t, int32_t otherPart, const cTransform& transform,
                            const cTransform& otherTransform, eContactSet* result) const {
    return CollideBoxMeshCluster(this, static_cast<const eMeshShape*>(other), otherPart, transform, otherTransform,
                                 result);
}

bool eBoxShape::CollideMultiSphere(const eShape* other, int32_t, int32_t, const cTransform& transform,
                                   const cTransform& otherTransform, eContactSet* result) const {
    return CollideShapeMultiSphere(this, other, transform, otherTransform, result);
}

bool eBoxShape::CollideCapsule(const eShape* other, int32_t, int32_t, const cTransform& transform,
                               const cTransform& otherTransform, eContactSet* result) const {
    return CollideBoxCapsule(this, other, transform, otherTransform, result);
}

bool eBoxShape::CollideSphere(const eShape* other, int32_t, int32_t, const cTransform& transform,
                              const cTransform& otherTransform, eContactSet* result) const {
    return CollideBoxSphere(this, other, transform, otherTransform, result);
}

bool eBoxShape::CollideBox(const eShape* other, int32_t, int32_t, const cTransform& transform,
                           const cTransform& otherTransform, eContactSet* result) const {
    return CollideBoxBox(this, other, transform, otherTransform, result);
}

bool eBoxShape::Collide(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                        const cTransform& otherTransform, eContactSet* result) const {
    // The member pointer names the method by which a shape meets a box, so the other shape's type
    // need not be tested here.
    return CollideThrough(&eShape::CollideBox, other, part, otherPart, transform, otherTransform, result);
}

float* eBoxShape::GetInertia(float mass, float* outInertia) const {
    const float x2 = halfExtents.x * halfExtents.x;
    const float y2 = halfExtents.y * halfExtents.y;
    const float z2 = halfExtents.z * halfExtents.z;
    // A solid box has mass / 12 times the sum of two squared full sizes, which is mass / 3 with
    // half sizes. Mass 3 and half extents (1, 2, 3) give 13, 10 and 5, about the centre and along
    // the box's own axes.
    const float third = mass / 3.0f;
    outInertia[0] = third * (y2 + z2);
    outInertia[1] = third * (x2 + z2);
    outInertia[2] = third * (x2 + y2);
    return outInertia;
}

float eBoxShape::GetVolume() const {
    return ((2.0f * halfExtents.y) * (2.0f * halfExtents.x)) * (2.0f * halfExtents.z);
}

void eBoxShape::GetSubmergedVolume(eBuoyancyAccumulator* accumulator, const cPlane& plane,
                                   const cTransform& transform, float* outVolume, cVector3* outCentre) const {
    float low, high;
    // The box's extent along the plane normal lets SubmergedBoxVolume settle a fully dry or fully
    // submerged box without clipping.
    ProjectOntoAxis(plane.Normal(), transform, &low, &high);
    // A divisor of 0 asks for the clipped volume unscaled.
    SubmergedBoxVolume(halfExtents, low, high, GetVolume(), 0.0f, accumulator, plane, transform, outVolume, outCentre);
}

void eBoxShape::ProjectOntoAxis(const cVector3& axis, const cTransform& transform, float* outMin,
                                float* outMax) const {
    BoxInterval(halfExtents, axis, transform, outMin, outMax);
}

// Writes the eight world corners, then picks a face, an edge or a corner by the direction's
// cosines with the box axes. The feature lies on the side facing against direction, unlike
// GetSupportPoint, which goes along it. The direction must have unit length, since the cosines are
// compared with 1.
void eBoxShape::GetSupportFeature(const cVector3& direction, const cTransform& transform,
                                  eSupportFeature* outFeature) const {
    for (int32_t k = 0; k < 8; ++k) {
        cVector3 local;
        local.Store(_mm_mul_ps(kVertexSigns[k].Load(), halfExtents.Load()));
        local.SetNegated(local);
        outFeature->vertices[k].SetTransformed(local, transform);
    }
    outFeature->vertexCount = 8;
    const float l[3] = {direction.Dot(transform.rotation.row0), direction.Dot(transform.rotation.row1),
                        direction.Dot(transform.rotation.row2)};
    // Faces are tried before edges: a direction along one axis is also perpendicular to the other
    // two and would otherwise be taken for an edge.
    for (int32_t i = 0; i < 3; ++i) {
        if (std::fabs(std::fabs(l[i]) - 1.0f) <= kFaceTolerance) {
            // A direction along +X gives l[0] = 1 and face 1, which is -X.
            const int32_t face = l[i] >= 0.0f ? 2 * i + 1 : 2 * i;
            outFeature->SetPolygon(face, kFeatureFaces[face], 4);
            return;
        }
    }
    for (int32_t i = 0; i < 3; ++i) {
        if (std::fabs(l[i]) <= kEdgeTolerance) {
            // The edge runs along axis i, so its two ends differ only in that sign. For l = (0,
            // 0.7, 0.7) a is (1, 1, 1) and b is (-1, 1, 1), which are vertices 6 and 7 on the edge
            // at -y, -z.
            float a[3], b[3];
            a[i] = 1.0f;
            a[(i + 1) % 3] = Sign(l[(i + 1) % 3]);
            a[(i + 2) % 3] = Sign(l[(i + 2) % 3]);
            b[0] = a[0], b[1] = a[1], b[2] = a[2];
            b[i] = -1.0f;
            outFeature->kind = kFeatureSegment;
            outFeature->indices[0] = uint32_t(FindVertex(a));
            outFeature->indices[1] = uint32_t(FindVertex(b));
            outFeature->indexCount = 2;
            outFeature->edgeFlags = 0xFFFFFFFF;
            return;
        }
    }
    // No face or edge is near enough, so a single corner remains: three positive cosines give
    // vertex 6, the (-, -, -) corner.
    const float signs[3] = {Sign(l[0]), Sign(l[1]), Sign(l[2])};
    outFeature->kind = kFeaturePoint;
    outFeature->indices[0] = uint32_t(FindVertex(signs));
    outFeature->indexCount = 1;
}

void eBoxShape::GetSupportPoint(const cVector3& direction, const cTransform& transform, cVector3* outPoint) const {
    const cMatrix3& r = transform.rotation;
    // Only the signs count, so the direction may have any length. A cosine of exactly 0 takes the
    // positive side, which keeps the choice definite when several corners reach equally far.
    const cVector3 local = {direction.Dot(r.row0) >= 0.0f ? halfExtents.x : -halfExtents.x,
                            direction.Dot(r.row1) >= 0.0f ? halfExtents.y : -halfExtents.y,
                            direction.Dot(r.row2) >= 0.0f ? halfExtents.z : -halfExtents.z, 0.0f};
    outPoint->SetTransformed(local, transform);
}

// Below means n . p <= d, and low and high must be the box's interval along that same normal. A
// non-zero scaleDivisor turns the clipped volume into a share of whole: with whole 40, divisor 48
// and 24 clipped the result is 20.
void SubmergedBoxVolume(const cVector3& half, float low, float high, float whole, float scaleDivisor,
                        eBuoyancyAccumulator* accumulator, const cPlane& plane, const cTransform& transform,
                        float* outVolume, cVector3* outCentre) {
    *outCentre = transform.translation;
    *outVolume = 0.0f;
    // With low 2 and high 4, a plane at d = 1 leaves the box dry, d = 5 covers it and d = 3 cuts
    // it. A dry box returns the volume 0 and the centre set above.
    if (plane.d <= low) return;
    cVector3 corners[8];
    LocalCorners(half, corners);
    if (high <= plane.d) {
        *outVolume = whole;
        // The centre of a fully covered box is the box's own, already set; the accumulator still
        // gets all six faces, in the box's frame.
        accumulator->AddFaces(corners, 8, kCornerFaces, kCornerFaceSizes, 6);
        return;
    }
    cPlane local;
    // The corners are in the box's frame, so the plane is brought there instead of moving eight
    // points.
    local.SetInverseTransformed(plane, transform);
    ePolyhedronMass mass;
    // A failed clip or a volume that is not positive, NaN included, keeps the dry result set at
    // the start.
    if (!ClipPolyhedronBelowPlane(local, corners, 8, kCornerFaces, kCornerFaceSizes, 6, &mass, accumulator) ||
        !(mass.volume > 0.0f)) {
        return;
    }
    *outVolume = scaleDivisor != 0.0f ? whole * mass.volume / scaleDivisor : mass.volume;
    outCentre->SetTransformed(mass.centroid, transform);
}

// Tests the separating axes of two boxes: three face normals of each and the nine cross products
// of their edges. One axis without overlap is enough to return false, and contacts are added only
// after the last has passed.
bool CollideBoxBox(const eShape* a, const eShape* b, const cTransform& ta, const cTransform& tb,
                   eContactSet* result) {
    const BoxFrame frameA(AsBox(a).halfExtents, ta);
    const BoxFrame frameB(AsBox(b).halfExtents, tb);
    float depth = kNoDepth;
    cVector3 normal = ta.rotation.row0;
    // depth and normal are captured by reference, so they carry over from one axis to the next.
    auto overlaps = [&](const cVector3& axis) {
        float minA, maxA, minB, maxB;
        frameA.Interval(axis, &minA, &maxA);
        frameB.Interval(axis, &minB, &maxB);
        return TestSeparatingAxis(minA, maxA, minB, maxB, axis, &depth, &normal, result, 1, axis);
    };
    for (const cTransform* t : {&ta, &tb}) {
        for (int32_t i = 0; i < 3; ++i) {
            if (!overlaps(t->rotation.Row(i))) return false;
        }
    }
    for (int32_t i = 0; i < 3; ++i) {
        for (int32_t j = 0; j < 3; ++j) {
            cVector3 axis;
            axis.SetCross(ta.rotation.Row(i), tb.rotation.Row(j));
            // Parallel edges have no cross product to normalise; the face normals already cover
            // that case.
            if (axis.Normalise() == 0.0f) continue;
            if (!overlaps(axis)) return false;
        }
    }
    AddShapeFeatureContacts(*a, *b, ta, tb, normal, depth, result);
    return true;
}

namespace {

// The axis the Voronoi region of the point about the box chooses: a face
// normal, the perpendicular from an edge, or the line from a corner.
cVector3 BoxRegionAxis(const cVector3& half, const cTransform& ta, const cVector3& point) {
    const cMatrix3& rows = ta.rotation;
    cVector3 offset;
    offset.SetSubtract(point, ta.translation);
    int32_t region[3];
    int32_t zeros = 0, zeroAxis = 0;
    for (int32_t i = 0; i < 3; ++i) {
        // The point's coordinate along box axis i. region is 0 between the two faces, boundaries
        // included, and otherwise tells the side it lies beyond.
        const float p = offset.Dot(rows.Row(i));
        const float h = half.Get(i);
        region[i] = p < -h ? -1 : p > h ? 1 : 0;
        if (region[i] == 0) {
            ++zeros;
            zeroAxis = i;
        }
    }
    cVector3 axis;
    // Two zeros mean the point is beyond a single face. With half extents (1, 1, 1) the point
    // (0.5, 0, 3) takes row2, and so does (0.5, 0, -3), as the side does not change the row. A
    // point inside has three zeros and takes row2 as well.
    if (region[0] == 0 && region[1] == 0) {
        axis = rows.row2;
    } else if (region[0] == 0 && region[2] == 0) {
        axis = rows.row1;
    } else if (region[1] == 0 && region[2] == 0) {
        axis = rows.row0;
    } else {
        // In an edge region the zero component puts this at the middle of the edge: regions (1, 1,
        // 0) with half extents (1, 1, 2) give (1, 1, 0), and the edge ends below become (1, 1, 2)
        // and (1, 1, -2).
        const cVector3 local = {float(region[0]) * half.x, float(region[1]) * half.y, float(region[2]) * half.z, 0.0f};
        cVector3 corner;
        corner.SetTransformed(local, ta);
        if (zeros == 1) {
            // The edge along zeroAxis through the corner: the axis lies in the
            // plane of the edge and the centre, perpendicular to the edge.
            cVector3 e1, e2, u, m;
            e1.SetAddScaled(corner, rows.Row(zeroAxis), half.Get(zeroAxis));
            e2.SetAddScaled(corner, rows.Row(zeroAxis), -half.Get(zeroAxis));
            u.SetSubtract(e2, e1);
            u.Normalise();
            // The normal of the triangle made by the point and the edge; crossing it with the edge
            // direction leads back into the triangle's plane, at right angles to the edge.
            m.SetTriangleNormal(point, e1, e2);
            axis.SetCross(m, u);
        } else {
            axis.SetSubtract(point, corner);
        }
        axis.Normalise();
    }
    return axis;
}

}  // namespace

bool CollideBoxSphere(const eShape* a, const eShape* b, const cTransform& ta, const cTransform& tb,
                      eContactSet* result) {
    // For a sphere centre outside the box one axis settles the matter: the line from the nearest
    // face, edge or corner to the centre separates the two if any line does.
    const cVector3 axis = BoxRegionAxis(AsBox(a).halfExtents, ta, tb.translation);
    float depth = kNoDepth;
    cVector3 normal = axis;
    if (!TestShapesOnAxis(*a, *b, ta, tb, axis, &depth, &normal, result)) return false;
    AddShapeFeatureContacts(*a, *b, ta, tb, normal, depth, result);
    return true;
}

bool CollideBoxCapsule(const eShape* a, const eShape* b, const cTransform& ta, const cTransform& tb,
                       eContactSet* result) {
    const eCapsuleShape* capsule = eCapsuleShape::Cast(b);
    // Another kind of shape counts as no collision.
    if (capsule == nullptr) return false;
    float depth = kNoDepth;
    cVector3 normal = ta.rotation.row0;
    // Beyond the axes of the Voronoi regions of the ends, the box's faces and
    // the lines from its corners to the segment: without them a capsule lying
    // across a face or a corner, both ends beyond it, is pushed out along a
    // longer axis.
    for (int32_t i = 0; i < 3; ++i) {
        if (!TestShapesOnAxis(*a, *b, ta, tb, ta.rotation.Row(i), &depth, &normal, result)) return false;
    }
    for (int32_t i = 0; i < 3; ++i) {
        cVector3 axis;
        // Box edges against the direction of the capsule, taken as its row2. A box axis parallel
        // to it gives a zero vector and is skipped, as there is no direction to test.
        axis.SetCross(ta.rotation.Row(i), tb.rotation.row2);
        if (axis.Normalise() == 0.0f) continue;
        if (!TestShapesOnAxis(*a, *b, ta, tb, axis, &depth, &normal, result)) return false;
    }
    cVector3 ends[2];
    capsule->GetSegment(tb, &ends[0], &ends[1]);
    // Each end is treated like a sphere centre in CollideBoxSphere.
    for (const cVector3& end : ends) {
        const cVector3 axis = BoxRegionAxis(AsBox(a).halfExtents, ta, end);
        if (!TestShapesOnAxis(*a, *b, ta, tb, axis, &depth, &normal, result)) return false;
    }
    const cVector3& half = AsBox(a).halfExtents;
    for (int32_t k = 0; k < 8; ++k) {
        cVector3 local, corner, nearest, axis;
        // The signs are not negated here as they are in GetSupportFeature. The table holds every
        // sign combination, so the same eight corners come out, only in another order.
        local.Store(_mm_mul_ps(kVertexSigns[k].Load(), half.Load()));
        corner.SetTransformed(local, ta);
        ClosestPointOnSegment(ends[0], ends[1], corner, nearest);
        axis.SetSubtract(nearest, corner);
        // The corner lies on the segment, so there is no line between them to test.
        if (axis.Normalise() == 0.0f) continue;
        if (!TestShapesOnAxis(*a, *b, ta, tb, axis, &depth, &normal, result)) return false;
    }
    AddShapeFeatureContacts(*a, *b, ta, tb, normal, depth, result);
    return true;
}

bool eBoxShape::CollideConvexHull(const eShape* other, int32_t, int32_t, const cTransform& transform,
                             const cTransform& otherTransform, eContactSet* result) const {
    return CollideBoxHull(this, other, transform, otherTransform, result);
}

bool eBoxShape::CollideCylinder(const eShape* other, int32_t, int32_t, const cTransform& transform,
                           const cTransform& otherTransform, eContactSet* result) const {
    // No cylinder axes are listed here; the pair goes to the routine for two general convex
    // shapes.
    return CollideConvexGeneric(this, other, transform, otherTransform, result);
}

bool eBoxShape::CollideCompound(const eShape* other, int32_t, int32_t otherPart, const cTransform& transform,
                          const cTransform& otherTransform, eContactSet* result) const {
    // otherPart is passed on, as for heightmaps and meshes, while the box's own part index is
    // dropped.
    return CollideConvexCompound(this, static_cast<const eCompoundShape*>(other), otherPart, transform, otherTransform,
                                 result);
}
