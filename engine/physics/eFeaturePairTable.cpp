/*
 * Turns two support features into contact points for a contact set. AddFeatureContacts looks up
 * the pair of kinds in FeaturePairTable, lets the function found there fill a local buffer, then
 * appends the records with a shared normal and depth. InitFeaturePairTable has to run first,
 * because an empty table yields no contacts. Polygons are handled by clipping one against the
 * sides of the other, and discs by intersecting lines with their rim. The pair functions write
 * through Put, which ignores records beyond the buffer's capacity.
 */
#include "engine/physics/eFeaturePairTable.h"

#include "cCore/cTriangle.h"
#include "engine/physics/eContactSet.h"

#include <cmath>

// Indexed by first kind * kFeatureKindCount + second kind. As a static it starts out all null, and
// a null entry means that order of the pair is not handled.
FeaturePairFunction FeaturePairTable[kFeatureKindCount * kFeatureKindCount];

namespace {

constexpr int32_t kClipCapacity = 32;  // points per clipping stage
// Size of the local buffer in AddFeatureContacts, passed to the pair functions as their capacity.
constexpr int32_t kDispatchCapacity = 31;

// normal . p - offset is the signed height of p over the plane, a true distance only when normal
// is of unit length.
struct alignas(16) Plane {
    cVector3 normal;
    float offset;  // normal . (a point of the plane)
};

// The plane of a triangle or polygon feature from its first three indexed vertices.
Plane FacePlane(const eSupportFeature& f) {
    Plane plane;
    // The feature needs at least three indices, and the first three vertices must not be in line.
    // Further vertices are taken to lie in the same plane.
    plane.normal.SetTriangleNormal(f.Vertex(0), f.Vertex(1), f.Vertex(2));
    plane.offset = plane.normal.Dot(f.Vertex(0));
    return plane;
}

Plane DiscPlane(const eSupportFeature& disc) {
    Plane plane;
    // The disc axis may point into the body rather than out of it. Project gives the same result
    // for either sign, so that does not matter here.
    plane.normal = disc.discFrame.rotation.row2;
    plane.offset = plane.normal.Dot(disc.discFrame.translation);
    return plane;
}

cVector3 Project(const cVector3& p, const Plane& plane) {
    cVector3 out;
    // Moves p back by its height over the plane: with normal (0, 0, 1) and offset 2, a point at z
    // = 5 moves by -3 to z = 2. normal must be of unit length.
    out.SetAddScaled(p, plane.normal, -(plane.normal.Dot(p) - plane.offset));
    return out;
}

cVector3 ClosestOnSegment(const eSupportFeature& s, const cVector3& p) {
    cVector3 out;
    ClosestPointOnSegment(s.Vertex(0), s.Vertex(1), p, out);
    return out;
}

// Edges from 32 on count as enabled; testing them first also avoids a shift by 32 or more, which
// is undefined.
bool EdgeEnabled(uint32_t mask, int32_t edge) { return edge >= 32 || (mask & (1u << edge)) != 0; }

// Only triangles carry edge flags that matter here; for other faces each edge takes part.
uint32_t FaceMask(const eSupportFeature& f) { return f.kind == kFeatureTriangle ? f.edgeFlags : 0xFFFFFFFF; }

// Writes one record when there is room; the count written so far.
int32_t Put(eFeatureContact* buffer, int32_t capacity, int32_t n, const cVector3& a, const cVector3& b,
            uint16_t codeA, uint16_t codeB) {
    // A full buffer returns n unchanged, so callers can chain calls without checking, and the
    // surplus points are dropped.
    if (n >= capacity) return n;
    eFeatureContact& c = buffer[n];
    c.pointA = a;
    c.pointB = b;
    // Reset first, so that the identity fields not set below hold their defaults and nothing from
    // an earlier use of the buffer.
    c.id = eContactIdentity{};
    c.id.featureA = codeA;
    c.id.featureB = codeB;
    c.scratch[0] = 0;
    return n + 1;
}

uint16_t PointCode(const eSupportFeature& f) { return MakeFeatureCode(kFeaturePoint, f.indices[0], 0); }
uint16_t SegmentCode(const eSupportFeature& f, uint32_t kind) {
    return MakeFeatureCode(kind, f.indices[0], f.indices[1]);
}

// Only the points change places. The codes stay in the order the clipper wrote them, reference
// first.
void SwapPoints(eFeatureContact* buffer, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const cVector3 p = buffer[i].pointA;
        buffer[i].pointA = buffer[i].pointB;
        buffer[i].pointB = p;
    }
}

// A point of a clipping loop with the codes it carries.
struct alignas(16) ClipPoint {
    cVector3 point;
    uint16_t referenceCode;
    uint16_t incidentCode;
    // Set on points cut by a disabled edge. They stay in the loop so that later sides clip the
    // right outline, but give no contact.
    uint8_t excluded;
};

}  // namespace

int32_t CollidePointPoint(const eSupportFeature& a, const eSupportFeature& b, eFeatureContact* buffer,
                          int32_t capacity) {
    return Put(buffer, capacity, 0, a.Vertex(0), b.Vertex(0), PointCode(a), PointCode(b));
}

int32_t CollidePointSegment(const eSupportFeature& a, const eSupportFeature& b, eFeatureContact* buffer,
                            int32_t capacity) {
    // A segment whose flags are all clear produces no contacts.
    if (b.edgeFlags == 0) return 0;
    return Put(buffer, capacity, 0, a.Vertex(0), ClosestOnSegment(b, a.Vertex(0)), PointCode(a),
               SegmentCode(b, kFeatureSegment));
}

// There is no test that the point lies within the face: it is dropped onto the face's plane even
// when it falls beyond an edge.
int32_t CollidePointFace(const eSupportFeature& a, const eSupportFeature& b, eFeatureContact* buffer,
                         int32_t capacity) {
    return Put(buffer, capacity, 0, a.Vertex(0), Project(a.Vertex(0), FacePlane(b)), PointCode(a),
               MakeFeatureCode(uint32_t(b.kind), uint32_t(b.faceIndex), 0));
}

// As with faces, the point is projected onto the plane without a test against the rim.
int32_t CollidePointDisc(const eSupportFeature& a, const eSupportFeature& b, eFeatureContact* buffer,
                         int32_t capacity) {
    return Put(buffer, capacity, 0, a.Vertex(0), Project(a.Vertex(0), DiscPlane(b)), PointCode(a),
               MakeFeatureCode(kFeatureDisc, uint32_t(b.faceIndex), 0));
}

// Segments at an angle give one contact at their closest approach; nearly parallel ones give two,
// at the ends of their shared stretch.
int32_t CollideSegmentSegment(const eSupportFeature& a, const eSupportFeature& b, eFeatureContact* buffer,
                              int32_t capacity) {
    if (a.edgeFlags == 0 || b.edgeFlags == 0) return 0;
    const cVector3& a0 = a.Vertex(0);
    const cVector3& b0 = b.Vertex(0);
    cVector3 d, e;
    d.SetSubtract(a.Vertex(1), a0);
    e.SetSubtract(b.Vertex(1), b0);
    // A segment of no length has no direction to meet the other along.
    if (d.LengthSquared() == 0.0f || e.LengthSquared() == 0.0f) return 0;
    const uint16_t codeA = SegmentCode(a, kFeatureSegment);
    const uint16_t codeB = SegmentCode(b, kFeatureSegment);
    cVector3 cross;
    cross.SetCross(d, e);
    // The squared cross product grows with both lengths as well as the angle. For two segments of
    // length 1 the limit is a sine of 0.1, about 5.7 degrees; longer ones count as crossing at
    // smaller angles.
    if (cross.LengthSquared() > 0.01f) {
        cVector3 m;
        // m is the normal of a plane holding b's line and the common perpendicular, so a's line
        // pierces it at the closest approach. m . d is minus the squared length of cross, hence
        // not zero here. With a0 = (0, 0, 0), d = (2, 0, 0), b0 = (1, -1, 1), e = (0, 2, 0), m is
        // (-8, 0, 0) and t = -8 / -16 = 0.5.
        m.SetCross(cross, e);
        const float t = ClampToRange((m.Dot(b0) - m.Dot(a0)) / m.Dot(d), 0.0f, 1.0f);
        cVector3 p;
        p.SetAddScaled(a0, d, t);
        return Put(buffer, capacity, 0, p, ClosestOnSegment(b, p), codeA, codeB);
    }
    cVector3 u = d;
    const float length = u.Normalise();
    cVector3 r0, r1;
    r0.SetSubtract(b0, a0);
    r1.SetSubtract(b.Vertex(1), a0);
    float s0 = r0.Dot(u), s1 = r1.Dot(u);
    // b may run against a, so its two positions along a are put in ascending order.
    if (s1 < s0) {
        const float t = s0;
        s0 = s1;
        s1 = t;
    }
    // The shared stretch, measured from a0. If a is 4 long and b covers 3 to 7, lo is 3 and hi is
    // 4. When they meet in a single position, lo equals hi and two records are written at the same
    // place.
    const float lo = s0 > 0.0f ? s0 : 0.0f;
    const float hi = s1 < length ? s1 : length;
    if (lo > hi) return 0;
    cVector3 p, q;
    p.SetAddScaled(a0, u, lo);
    q.SetAddScaled(a0, u, hi);
    int32_t n = Put(buffer, capacity, 0, p, ClosestOnSegment(b, p), codeA, codeB);
    return Put(buffer, capacity, n, q, ClosestOnSegment(b, q), codeA, codeB);
}

namespace {

int32_t SegmentAgainstFace(const eSupportFeature& a, const eSupportFeature& b, eFeatureContact* buffer,
                           int32_t capacity) {
    if (a.edgeFlags == 0) return 0;
    // The face is the reference and the segment the loop being clipped, so pointA comes back on
    // the face and is swapped over to the segment. A two-index segment is walked there and back: a
    // side that cuts it adds the cut point on both passes.
    const int32_t n = ClipPolygonAgainstFace(b, a, buffer, capacity, FaceMask(b));
    SwapPoints(buffer, n);
    return n;
}

}  // namespace

int32_t CollideSegmentTriangle(const eSupportFeature& a, const eSupportFeature& b, eFeatureContact* buffer,
                               int32_t capacity) {
    return SegmentAgainstFace(a, b, buffer, capacity);
}

int32_t CollideSegmentPolygon(const eSupportFeature& a, const eSupportFeature& b, eFeatureContact* buffer,
                              int32_t capacity) {
    return SegmentAgainstFace(a, b, buffer, capacity);
}

// Intersects the segment's line with the rim to get the stretch t0 to t1 over the disc, then
// chooses a contact for each end of it.
int32_t CollideSegmentDisc(const eSupportFeature& a, const eSupportFeature& b, eFeatureContact* buffer,
                           int32_t capacity) {
    if (a.edgeFlags == 0) return 0;
    const cVector3& a0 = a.Vertex(0);
    const cVector3& a1 = a.Vertex(1);
    cVector3 u;
    u.SetSubtract(a1, a0);
    // u is of unit length, so t0 and t1 are distances along the segment and can be compared with
    // length.
    const float length = u.Normalise();
    float t0, t1;
    if (!IntersectLineDisc(b.discFrame.rotation.row2, b.discFrame.translation, b.discRadius, a0, u, &t0, &t1)) {
        return 0;
    }
    const Plane plane = DiscPlane(b);
    const uint16_t codeA = MakeFeatureCode(kFeaturePoint, a.indices[0], a.indices[1]);
    const uint16_t endCode = MakeFeatureCode(kFeatureDisc, uint32_t(b.faceIndex), 0);
    cVector3 p;
    // The line only touches the rim, so one contact is enough.
    if (t0 == t1 && t0 >= 0.0f && t0 <= length) {
        p.SetAddScaled(a0, u, t0);
        return Put(buffer, capacity, 0, p, Project(p, plane), codeA, endCode);
    }
    int32_t n;
    // Where the stretch reaches past an end of the segment, that end is the contact; otherwise it
    // is the rim crossing. For length 4, t0 = -1 and t1 = 3, the contacts are a0 and the point 3
    // along. The last part of a crossing's code is 0 for entry and 1 for exit, which keeps the two
    // apart.
    if (t0 <= 0.0f) {
        n = Put(buffer, capacity, 0, a0, Project(a0, plane), codeA, endCode);
    } else {
        p.SetAddScaled(a0, u, t0);
        n = Put(buffer, capacity, 0, p, Project(p, plane), codeA,
                MakeFeatureCode(kFeatureSegment, uint32_t(b.faceIndex), 0));
    }
    if (t1 >= length) return Put(buffer, capacity, n, a1, Project(a1, plane), codeA, endCode);
    p.SetAddScaled(a0, u, t1);
    return Put(buffer, capacity, n, p, Project(p, plane), codeA,
               MakeFeatureCode(kFeatureSegment, uint32_t(b.faceIndex), 1));
}

int32_t CollideTriangleTriangle(const eSupportFeature&, const eSupportFeature&, eFeatureContact*, int32_t) {
    return 0;
}

int32_t CollideTrianglePolygon(const eSupportFeature& a, const eSupportFeature& b, eFeatureContact* buffer,
                               int32_t capacity) {
    // The first feature is the reference: pointA lies on its plane, pointB is the clipped point of
    // the other polygon, and only the reference's edge flags count.
    return ClipPolygonAgainstFace(a, b, buffer, capacity, FaceMask(a));
}

int32_t CollidePolygonPolygon(const eSupportFeature& a, const eSupportFeature& b, eFeatureContact* buffer,
                              int32_t capacity) {
    return ClipPolygonAgainstFace(a, b, buffer, capacity, FaceMask(a));
}

int32_t CollideTriangleDisc(const eSupportFeature& a, const eSupportFeature& b, eFeatureContact* buffer,
                            int32_t capacity) {
    return CollideFaceDisc(a, b, buffer, capacity, FaceMask(a));
}

int32_t CollidePolygonDisc(const eSupportFeature& a, const eSupportFeature& b, eFeatureContact* buffer,
                           int32_t capacity) {
    return CollideFaceDisc(a, b, buffer, capacity, FaceMask(a));
}

// A disc wholly inside the other is represented by four of its rim points, partly overlapping
// discs by four points around the shared lens, and discs too far apart give nothing.
int32_t CollideDiscDisc(const eSupportFeature& a, const eSupportFeature& b, eFeatureContact* buffer,
                        int32_t capacity) {
    const cVector3& ca = a.discFrame.translation;
    const cVector3& cb = b.discFrame.translation;
    const float ra = a.discRadius, rb = b.discRadius;
    cVector3 u;
    u.SetSubtract(cb, ca);
    const float distance = u.Normalise();
    const Plane planeA = DiscPlane(a);
    const Plane planeB = DiscPlane(b);
    // The rim points of one disc, paired with their projections onto the other's plane.
    auto rim = [&](const eSupportFeature& inner, const Plane& other, bool innerIsA) {
        const cVector3& c = inner.discFrame.translation;
        const cVector3* rows[2] = {&inner.discFrame.rotation.row1, &inner.discFrame.rotation.row0};
        int32_t n = 0;
        // k = 0 and 1 are plus and minus row1, 2 and 3 plus and minus row0; k also goes into the
        // codes so the four contacts differ.
        for (uint32_t k = 0; k < 4; ++k) {
            cVector3 p;
            p.SetAddScaled(c, *rows[k / 2], (k % 2 == 0 ? 1.0f : -1.0f) * inner.discRadius);
            const cVector3 q = Project(p, other);
            const uint16_t codeA = MakeFeatureCode(kFeatureDisc, uint32_t(a.faceIndex), k);
            const uint16_t codeB = MakeFeatureCode(kFeatureDisc, uint32_t(b.faceIndex), k);
            // A's point goes first whichever disc is the inner one.
            n = innerIsA ? Put(buffer, capacity, n, p, q, codeA, codeB) : Put(buffer, capacity, n, q, p, codeA, codeB);
        }
        return n;
    };
    // With ra = 1, rb = 3 and distance 1, 2 < 3 holds and A is inside. Discs touching from within
    // fail this strict test and go on to the lens case.
    if (distance + ra < rb) return rim(a, planeB, true);
    if (distance + rb < ra) return rim(b, planeA, false);
    // Concentric discs of equal radius have no crossing chord: A's rim stands for the overlap.
    if (distance == 0.0f) return rim(a, planeB, true);
    // Written as a negated range so that a NaN distance also ends here.
    if (!(std::fabs(ra - rb) <= distance && distance <= ra + rb)) return 0;
    // Distance from A's centre to the chord through the two rim crossings, with h as half the
    // chord. For ra = rb = 5 and distance 6, along is 3 and h is 4.
    const float along = (distance * distance + ra * ra - rb * rb) / (2.0f * distance);
    // For discs that barely touch, rounding can push the difference just below zero, and the
    // square root would then be NaN.
    const float h = std::sqrt(ClampToMinimum(ra * ra - along * along, 0.0f));
    cVector3 m, w;
    m.SetAddScaled(ca, u, along);
    w.SetCross(a.discFrame.rotation.row2, u);
    cVector3 points[4];
    // A's rim point towards B, B's rim point towards A, then the two ends of the chord.
    points[0].SetAddScaled(ca, u, ra);
    points[1].SetAddScaled(cb, u, -rb);
    points[2].SetAddScaled(m, w, h);
    points[3].SetAddScaled(m, w, -h);
    int32_t n = 0;
    for (uint32_t k = 0; k < 4; ++k) {
        n = Put(buffer, capacity, n, points[k], Project(points[k], planeB),
                MakeFeatureCode(kFeatureSegment, uint32_t(a.faceIndex), k),
                MakeFeatureCode(kFeatureSegment, uint32_t(b.faceIndex), k));
    }
    return n;
}

// Views the line along the disc's axis and intersects it with the circle, so height over the disc
// plays no part. With axis Z, centre at the origin, radius 5, p = (-10, 3, 0) and u = (1, 0, 0),
// the line passes 3 from the centre, the middle is 10 and half is 4, giving 6 and 14. The outputs
// are written only on success. axis must be of unit length.
bool IntersectLineDisc(const cVector3& axis, const cVector3& centre, float radius, const cVector3& p, const cVector3& u,
                       float* outT0, float* outT1) {
    cVector3 m;
    m.SetCross(u, axis);
    const float l = m.Normalise();
    if (l == 0.0f) return false;  // along the axis: the line meets the disc plane in one point at most
    cVector3 w;
    w.SetSubtract(p, centre);
    const float s = m.Dot(w);
    // Equality passes, which gives a touching line t0 == t1, the case CollideSegmentDisc looks
    // for. It also keeps the square root below from going negative.
    if (std::fabs(s) > radius) return false;
    cVector3 inPlane;
    inPlane.SetAddScaled(u, axis, -u.Dot(axis));
    // inPlane has length l, not 1, so the projection is divided by l squared to give a parameter
    // along u itself.
    const float middle = -w.Dot(inPlane) / (l * l);
    const float half = std::sqrt(radius * radius - s * s) / l;
    *outT0 = middle - half;
    *outT1 = middle + half;
    return true;
}

// Cuts the incident polygon down to the part over the reference face, one reference edge at a
// time, and projects what is left onto the face. Height is not tested, so points on either side of
// the face plane are kept.
int32_t ClipPolygonAgainstFace(const eSupportFeature& reference, const eSupportFeature& incident,
                               eFeatureContact* buffer, int32_t capacity, uint32_t edgeMask) {
    // Each stage reads one loop and writes the other, then they trade places.
    ClipPoint loops[2][kClipCapacity];
    ClipPoint* current = loops[0];
    ClipPoint* next = loops[1];
    const uint16_t referenceFaceCode = MakeFeatureCode(uint32_t(reference.kind), uint32_t(reference.faceIndex), 0);
    int32_t count = incident.indexCount < kClipCapacity ? incident.indexCount : kClipCapacity;
    for (int32_t i = 0; i < count; ++i) {
        // An uncut vertex is identified by the reference face and its own index; a cut point gets
        // the two edges that made it instead.
        current[i] = ClipPoint{incident.Vertex(i), referenceFaceCode,
                               MakeFeatureCode(kFeaturePoint, incident.indices[i], 0), 0};
    }
    const Plane face = FacePlane(reference);
    const int32_t edges = reference.indexCount;
    for (int32_t i = 0; i < edges && count > 0; ++i) {
        const cVector3& v0 = reference.Vertex(i);
        const cVector3& v1 = reference.Vertex(i + 1 < edges ? i + 1 : 0);
        cVector3 edge, side;
        // Taken from v1 to v0, so with vertices counter-clockwise about the normal, side points
        // into the face. For v0 = (0, 0, 0), v1 = (2, 0, 0) and normal +Z, side is (0, 2, 0). Its
        // length is left as it is, because only signs and ratios are used.
        edge.SetSubtract(v0, v1);
        side.SetCross(edge, face.normal);
        const float offset = side.Dot(v0);
        const uint16_t referenceEdgeCode = MakeFeatureCode(kFeatureSegment, reference.indices[i],
                                                           reference.indices[i + 1 < edges ? i + 1 : 0]);
        const uint8_t excluded = EdgeEnabled(edgeMask, i) ? 0 : 1;
        int32_t kept = 0;
        for (int32_t k = 0; k < count; ++k) {
            const ClipPoint& p = current[k];
            const ClipPoint& q = current[k + 1 < count ? k + 1 : 0];
            const float dp = side.Dot(p.point) - offset;
            const float dq = side.Dot(q.point) - offset;
            // Points exactly on the side are kept here, and the crossing test below is strict, so
            // such a point is not added a second time as a crossing.
            if (dp >= 0.0f && kept < kClipCapacity) next[kept++] = p;
            if (((dp > 0.0f && dq < 0.0f) || (dp < 0.0f && dq > 0.0f)) && kept < kClipCapacity) {
                // Positions past the incident's own list wrap onto it, so every code stays defined.
                const int32_t n = incident.indexCount;
                ClipPoint& x = next[kept++];
                // dp and dq have opposite signs, so the divisor is never zero. With dp = 3 and dq
                // = -1 the cut is 0.75 of the way from p to q.
                x.point.SetLerp(p.point, q.point, dp / (dp - dq));
                x.referenceCode = referenceEdgeCode;
                x.incidentCode = MakeFeatureCode(kFeatureSegment, incident.indices[k % n],
                                                 incident.indices[(k + 1 < count ? k + 1 : 0) % n]);
                x.excluded = excluded;
            }
        }
        count = kept;
        ClipPoint* t = current;
        current = next;
        next = t;
    }
    int32_t n = 0;
    for (int32_t k = 0; k < count; ++k) {
        const ClipPoint& p = current[k];
        if (p.excluded) continue;
        const cVector3 projected = Project(p.point, face);
        uint16_t codeA = p.referenceCode, codeB = p.incidentCode;
        for (int32_t v = 0; v < edges; ++v) {
            // A point on a corner of the reference is renamed after that corner, so its identity
            // does not depend on which of the adjoining edges cut it.
            if (projected.IsNearlyEqual(reference.Vertex(v), 0.0001f)) {
                codeA = MakeFeatureCode(kFeaturePoint, reference.indices[v], 0);
                codeB = MakeFeatureCode(kFeaturePolygon, uint32_t(incident.faceIndex), 0);
                break;
            }
        }
        n = Put(buffer, capacity, n, projected, p.point, codeA, codeB);
    }
    return n;
}

// Gathers three sorts of contact: face vertices over the disc, face edges crossing the rim, and
// rim points over the face. The points are first stored in both fields; the last loop then derives
// pointA.
int32_t CollideFaceDisc(const eSupportFeature& face, const eSupportFeature& disc, eFeatureContact* buffer,
                        int32_t capacity, uint32_t edgeMask) {
    const Plane plane = FacePlane(face);
    const cVector3& axis = disc.discFrame.rotation.row2;
    const cVector3& centre = disc.discFrame.translation;
    const float r = disc.discRadius;
    const uint16_t discCode = MakeFeatureCode(kFeatureDisc, uint32_t(disc.faceIndex), 0);
    // Over the disc: closer to its axis line than the radius.
    auto over = [&](const cVector3& p) {
        cVector3 w;
        w.SetSubtract(p, centre);
        cVector3 radial;
        radial.SetAddScaled(w, axis, -w.Dot(axis));
        return radial.LengthSquared() < r * r;
    };
    // Holds one side plane per edge, so the face may not have more than kCapacity edges.
    Plane sides[eSupportFeature::kCapacity];
    const int32_t edges = face.indexCount;
    int32_t n = 0;
    for (int32_t i = 0; i < edges; ++i) {
        const int32_t j = i + 1 < edges ? i + 1 : 0;
        const cVector3& v0 = face.Vertex(i);
        const cVector3& v1 = face.Vertex(j);
        cVector3 edge;
        edge.SetSubtract(v1, v0);
        // Here the edge runs from v0 to v1, so the normal points out of the face, opposite to the
        // clipper's side. The rim test below relies on that sign.
        sides[i].normal.SetCross(edge, plane.normal);
        sides[i].normal.Normalise();
        sides[i].offset = sides[i].normal.Dot(v0);
        const bool startOver = over(v0);
        if (startOver) n = Put(buffer, capacity, n, v0, v0, discCode, MakeFeatureCode(kFeaturePoint, face.indices[i], 0));
        // The mask is tested only after the side plane and the vertex are done: the rim test needs
        // the plane of each edge, and a vertex counts even where its edge is disabled.
        if (!EdgeEnabled(edgeMask, i)) continue;
        cVector3 u = edge;
        const float length = u.Normalise();
        float t0, t1;
        if (!IntersectLineDisc(axis, centre, r, v0, u, &t0, &t1)) continue;
        const uint16_t edgeCode = MakeFeatureCode(kFeatureSegment, face.indices[i], face.indices[j]);
        const bool endOver = over(v1);
        cVector3 p;
        // With one end over the disc the edge crosses the rim once, at t1 when it starts over the
        // disc and at t0 when it starts outside.
        if (startOver != endOver) {
            p.SetAddScaled(v0, u, startOver ? t1 : t0);
            n = Put(buffer, capacity, n, p, p, discCode, edgeCode);
        } else if (!startOver && t0 >= 0.0f && t1 <= length) {
            p.SetAddScaled(v0, u, t0);
            n = Put(buffer, capacity, n, p, p, MakeFeatureCode(kFeatureSegment, uint32_t(disc.faceIndex), 0), edgeCode);
            p.SetAddScaled(v0, u, t1);
            n = Put(buffer, capacity, n, p, p, MakeFeatureCode(kFeatureSegment, uint32_t(disc.faceIndex), 1), edgeCode);
        }
    }
    const uint16_t faceCode = MakeFeatureCode(uint32_t(face.kind), uint32_t(face.faceIndex), 0);
    const cVector3* rows[2] = {&disc.discFrame.rotation.row1, &disc.discFrame.rotation.row0};
    for (uint32_t k = 0; k < 4; ++k) {
        cVector3 p;
        p.SetAddScaled(centre, *rows[k / 2], (k % 2 == 0 ? 1.0f : -1.0f) * r);
        bool inside = true;
        // Inside means on or behind each outward side plane; the loop stops at the first one that
        // fails.
        for (int32_t i = 0; i < edges && inside; ++i) inside = sides[i].normal.Dot(p) - sides[i].offset <= 0.0f;
        if (inside) {
            // k is merged in at bit 10 to tell the four rim points apart.
            n = Put(buffer, capacity, n, p, p, uint16_t(faceCode | (k << 10)), uint16_t(discCode | (k << 10)));
        }
    }
    // pointB keeps the gathered point, and pointA becomes its projection onto the face.
    for (int32_t i = 0; i < n; ++i) buffer[i].pointA = Project(buffer[i].pointB, plane);
    return n;
}

// Clears the table before filling it, so it may be run again. One order of each pair is enough, as
// AddFeatureContacts also tries the reverse.
void InitFeaturePairTable() {
    for (FeaturePairFunction& entry : FeaturePairTable) entry = nullptr;
    auto set = [](int32_t a, int32_t b, FeaturePairFunction f) { FeaturePairTable[a * kFeatureKindCount + b] = f; };
    set(kFeaturePoint, kFeaturePoint, CollidePointPoint);
    set(kFeaturePoint, kFeatureSegment, CollidePointSegment);
    set(kFeaturePoint, kFeatureTriangle, CollidePointFace);
    set(kFeaturePoint, kFeaturePolygon, CollidePointFace);
    set(kFeaturePoint, kFeatureDisc, CollidePointDisc);
    set(kFeatureSegment, kFeatureSegment, CollideSegmentSegment);
    set(kFeatureSegment, kFeatureTriangle, CollideSegmentTriangle);
    set(kFeatureSegment, kFeaturePolygon, CollideSegmentPolygon);
    set(kFeatureSegment, kFeatureDisc, CollideSegmentDisc);
    set(kFeatureTriangle, kFeatureTriangle, CollideTriangleTriangle);
    set(kFeatureTriangle, kFeaturePolygon, CollideTrianglePolygon);
    set(kFeatureTriangle, kFeatureDisc, CollideTriangleDisc);
    set(kFeaturePolygon, kFeaturePolygon, CollidePolygonPolygon);
    set(kFeaturePolygon, kFeatureDisc, CollidePolygonDisc);
    set(kFeatureDisc, kFeatureDisc, CollideDiscDisc);
}

void AddFeatureContacts(const eSupportFeature& a, const eSupportFeature& b, eContactSet* result,
                        const cVector3& normal, float depth, const cTransform* transform) {
    // The kinds index the table, so values outside its range are turned away first.
    if (a.kind < 0 || a.kind >= kFeatureKindCount || b.kind < 0 || b.kind >= kFeatureKindCount) return;
    eFeatureContact buffer[kDispatchCapacity];
    int32_t n = 0;
    // The order given is tried first, then the reverse. For a disc against a segment the first
    // entry is null, so CollideSegmentDisc runs with the two exchanged.
    if (FeaturePairFunction f = FeaturePairTable[a.kind * kFeatureKindCount + b.kind]) {
        n = f(a, b, buffer, kDispatchCapacity);
    } else if (FeaturePairFunction g = FeaturePairTable[b.kind * kFeatureKindCount + a.kind]) {
        n = g(b, a, buffer, kDispatchCapacity);  // points as written: the first lies on b
    }
    eContact contact;
    contact.normal = normal;
    // The normal is a direction and is only rotated, while the points below take the full
    // transform. A null transform leaves both as they are.
    if (transform != nullptr) contact.normal.SetRotated(normal, *transform);
    // The one depth passed in is used for each contact of the pair.
    contact.depth = depth;
    // Stops once the set is full; the remaining contacts are dropped.
    for (int32_t i = 0; i < n && result->count < eContactSet::kCapacity; ++i) {
        contact.pointA = buffer[i].pointA;
        contact.pointB = buffer[i].pointB;
        if (transform != nullptr) {
            contact.pointA.SetTransformed(buffer[i].pointA, *transform);
            contact.pointB.SetTransformed(buffer[i].pointB, *transform);
        }
        contact.id = buffer[i].id;
        result->Append(contact);
    }
}
