/*
 * Tests a sphere against points, spheres, capsules, boxes and triangles, both at rest and moving
 * along a sweep. The static tests find the other shape's closest point and compare its distance
 * with the radius. The box and triangle sweeps try the faces first, since a face hit by the
 * sphere's leading point is the first touch, and then keep the nearest edge or corner in a shared
 * best distance. Results go into the caller's contact, which may be partly written even when a
 * method returns false, so read it only after true.
 */
#include "cCore/cSphere.h"

#include "cCore/cRay.h"

#include <cmath>

namespace {

// Face f of a box (x min, x max, y min, y max, z min, z max): its outward
// normal and its plane distance.
void BoxFace(const cBox& box, int f, cVector3& n, float& d) {
    // Even f is the min side and odd f the max side: f = 3 gives axis 1 and the max side, so the
    // normal is +y and d is max.y.
    int axis = f / 2;
    bool isMax = (f & 1) != 0;
    n = {0.0f, 0.0f, 0.0f, 0.0f};
    n.Set(axis, isMax ? 1.0f : -1.0f);
    // The min side negates the distance along with the normal, so n.Dot(p) - d is positive outside
    // on both sides: with min.x = 2, a point at x = 0 gives 0 + 2 = 2.
    d = isMax ? box.max.Get(axis) : -box.min.Get(axis);
}

// Clamping each axis on its own yields the closest point of the box. For a point already projected
// onto a face plane, that is the closest point of the face.
void ClampIntoBox(const cBox& box, cVector3& p) {
    for (int axis = 0; axis < 3; ++axis) {
        p.Set(axis, ClampToRange(p.Get(axis), box.min.Get(axis), box.max.Get(axis)));
    }
}

// The argument order sets the direction: callers pass the other shape's point first and the
// sphere's centre second, which keeps normals pointing towards this sphere.
void SetNormalBetween(cShapeContact& contact, const cVector3& from, const cVector3& to) {
    contact.normal.SetSubtract(to, from);
    contact.normal.Normalise();
}

// A closest point that is the centre's own projection lies in the face's
// closure: a corner shared with coplanar neighbours (clear, so no triangle
// there would answer) is then touched by the face.
uint32_t OnFaceWhenAtProjection(uint32_t code, const cVector3& closest, const cVector3& projection) {
    if (code == kFeatureDegenerate || code == 0 || code == kFeatureFace) return code;
    // The limit is on the squared distance, so the two points may lie 1e-6 apart.
    return closest.DistanceSquared(projection) <= 1e-12f ? uint32_t(kFeatureFace) : code;
}

enum class CornerCast { Miss, Inside, Nearer };

// Casts corner back along the sweep onto the sphere at its start. Inside: the
// corner lies in the sphere, contact is the touch at the start. Nearer: the
// cast hits before best, which becomes the hit distance, and contact the hit.
CornerCast CastCornerBack(const cSphere& sphere, const cSweep& m, const cVector3& corner, float& best,
                          cShapeContact& contact) {
    // A sphere moving onto a fixed corner meets it after the same distance as the corner moving
    // the opposite way onto the resting sphere, so one ray against the sphere answers the sweep.
    const cVector3 c = sphere.Centre();
    cRay back;
    back.origin = corner;
    back.direction.SetNegated(m.direction);
    back.length = m.length;
    cRayHit hit;
    uint8_t inside = 0;
    bool hitSphere = back.IntersectSphere(sphere, hit, inside);
    if (inside) {
        contact.startedOverlapping = 0;
        contact.point0 = c;
        contact.point1 = corner;
        contact.depth = 0.0f;
        SetNormalBetween(contact, corner, c);
        return CornerCast::Inside;
    }
    // The strict comparison keeps the earlier candidate on a tie, so a corner reached at the same
    // distance as an edge does not replace it.
    if (!(hitSphere && hit.distance < best)) {
        return CornerCast::Miss;
    }
    best = hit.distance;
    contact.startedOverlapping = 0;
    // The hit was found with the corner moving; the sphere's real centre at the touch is its start
    // moved forward by the same distance.
    contact.point0.SetAddScaled(c, m.direction, hit.distance);
    contact.point1 = corner;
    contact.depth = hit.distance;
    SetNormalBetween(contact, corner, contact.point0);
    return CornerCast::Nearer;
}

}  // namespace

int cSphere::TestPoint(const cVector3& p) const {
    return Centre().DistanceSquared(p) <= radius * radius ? 2 : 0;
}

int cSphere::TestSphere(const cSphere& s) const {
    // A sphere without a radius counts as apart, even when its centre lies inside this one.
    if (s.radius <= 0.0f) return 0;
    float d2 = Centre().DistanceSquared(s.Centre());
    float reach = radius + s.radius;
    if (d2 > reach * reach) return 0;
    // The room is how far the centres may be apart with s still inside. Radii 5 and 2 give room 3
    // and reach 7: distance 3 returns 2, distance 4 returns 1 and distance 8 returns 0.
    float room = radius - s.radius;
    // This must come before the squared comparison: radii 2 and 5 give room -3, whose square 9
    // would pass for containment.
    if (room <= 0.0f) return 1;
    return d2 <= room * room ? 2 : 1;
}

bool cSphere::CollideSphere(const cSphere& s, cShapeContact& contact) const {
    float reach = radius + s.radius;
    cVector3 c = Centre();
    cVector3 sc = s.Centre();
    cVector3 d;
    d.SetSubtract(c, sc);
    // Spheres that only touch, at a distance of exactly the two radii, give no contact.
    if (reach * reach <= d.LengthSquared()) {
        return false;
    }
    // The value Normalise returns serves as the centre distance: radii 3 and 2 at distance 4 give
    // depth 1.
    float dist = d.Normalise();
    contact.startedOverlapping = 1;
    contact.point0 = c;
    contact.normal = d;
    contact.point1.SetAddScaled(sc, d, s.radius);
    contact.depth = reach - dist;
    return true;
}

bool cSphere::CollideCapsule(const cCapsule& capsule, cShapeContact& contact) const {
    float reach = capsule.radius + radius;
    cVector3 c = Centre();
    cVector3 k;
    // From here the capsule acts as a sphere of its own radius centred on the point of its core
    // segment nearest to c.
    ClosestPointOnSegment(capsule.a, capsule.b, c, k);
    cVector3 d;
    d.SetSubtract(c, k);
    float dist = d.Length();
    if (dist >= reach) {
        return false;
    }
    d.Normalise();
    contact.startedOverlapping = 1;
    contact.point0 = c;
    contact.normal = d;
    contact.depth = reach - dist;
    contact.point1.SetAddScaled(c, d, -radius);
    return true;
}

bool cSphere::CollideBox(const cBox& box, cShapeContact& contact) const {
    contact.startedOverlapping = 0;
    cVector3 c = Centre();
    for (int f = 0; f < 6; ++f) {
        cVector3 n;
        float d;
        BoxFace(box, f, n, d);
        float s = n.Dot(c) - d;
        // s is the centre's height above the face plane. A centre inside the box has a negative s
        // for all six faces, which is why it gets no contact.
        if (!(s >= 0.0f && s < radius)) {
            continue;
        }
        cVector3 k;
        // The first face that passes is enough near an edge or corner too, because clamping its
        // projection gives the closest point of the whole box. For a box from 0 to 1 and centre
        // (1.3, 1.4, 0.5), the x max face gives (1, 1, 0.5) at distance 0.5.
        k.SetAddScaled(c, n, -s);
        ClampIntoBox(box, k);
        float dist = c.Distance(k);
        if (dist < radius) {
            contact.startedOverlapping = 1;
            contact.point0 = c;
            contact.depth = radius - dist;
            contact.point1 = k;
            SetNormalBetween(contact, k, c);
            return true;
        }
    }
    return false;
}

bool cSphere::IntersectTriangle(const cTriangle& triangle, cShapeContact& contact, uint32_t& feature) const {
    cVector3 c = Centre();
    cVector3 n = triangle.plane.Normal();
    float s = n.Dot(c) - triangle.plane.d;
    // Triangles are one-sided: a centre behind the plane gives no contact, however near it is.
    if (s < 0.0f) {
        return false;
    }
    contact.startedOverlapping = 0;
    if (radius <= s) {
        return false;
    }
    cVector3 q;
    q.SetAddScaled(c, n, -s);
    cVector3 k;
    uint8_t degenerate = 0;
    // feature is written before the remaining checks, so it can change although the method returns
    // false.
    feature = OnFaceWhenAtProjection(triangle.ClosestPoint(c, q, k, degenerate), k, q);
    if (degenerate || !triangle.AllowsFeature(feature)) {
        return false;
    }
    float dist = c.Distance(k);
    if (!(dist < radius)) {
        return false;
    }
    contact.startedOverlapping = 1;
    contact.point0 = c;
    contact.point1 = k;
    contact.depth = radius - dist;
    SetNormalBetween(contact, k, c);
    return true;
}

bool cSphere::SweepSphere(const cSweep& m, const cSphere& s, cShapeContact& contact) const {
    cVector3 c = Centre();
    cVector3 sc = s.Centre();
    // w runs from the other centre to this one and v is the whole motion. t is a fraction of v
    // while depth scales m.length by it, so the two agree only when the sweep starts at this
    // sphere's centre.
    cVector3 w, v;
    w.SetSubtract(c, sc);
    v.SetSubtract(m.end, c);
    float vw = v.Dot(w);
    // This also drops a sweep without motion and spheres that overlap but move apart, so an
    // overlap is reported only while they approach.
    if (vw >= 0.0f) {
        return false;  // not approaching
    }
    float reach = radius + s.radius;
    float w2 = w.LengthSquared();
    if (w2 <= reach * reach) {
        contact.startedOverlapping = 1;
        contact.point0 = c;
        SetNormalBetween(contact, sc, c);
        contact.depth = 0.0f;
        contact.point1.SetAddScaled(sc, contact.normal, s.radius);
        return true;
    }
    float t = 0.0f;
    // Solves |w + t v| = reach for t. With centres at x = 0 and 8, a motion to x = 10 and both
    // radii 1, the equation 100t² - 160t + 60 = 0 has roots 0.6 and 1; the smaller gives a depth
    // of 6.
    if (!SmallestNonNegativeRoot(v.LengthSquared(), 2.0f * vw, w2 - reach * reach, t) || t > 1.0f) {
        return false;
    }
    contact.startedOverlapping = 0;
    contact.point0.SetAddScaled(c, v, t);
    SetNormalBetween(contact, sc, contact.point0);
    contact.point1.SetAddScaled(sc, contact.normal, s.radius);
    contact.depth = m.length * t;
    return true;
}

bool cSphere::SweepSegment(const cSweep& m, const cVector3& p1, const cVector3& p0,
                           cShapeContact& contact) const {
    cVector3 c = Centre();
    cVector3 e, v, w;
    e.SetSubtract(p1, p0);
    float ee = e.LengthSquared();
    // An edge without length has no direction and would divide by zero below.
    if (ee == 0.0f) {
        return false;
    }
    v.SetSubtract(m.end, c);
    w.SetSubtract(c, p0);
    float ve = v.Dot(e);
    float we = w.Dot(e);
    cVector3 vp, wp;
    // Taking out the parts along the edge leaves the motion across it, which turns the test into a
    // point moving against a circle of the sphere's radius around the edge's line.
    vp.SetAddScaled(v, e, -(ve / ee));
    wp.SetAddScaled(w, e, -(we / ee));
    float t = 0.0f;
    if (!SmallestNonNegativeRoot(vp.LengthSquared(), 2.0f * wp.Dot(vp), wp.LengthSquared() - radius * radius,
                                 t) ||
        t > 1.0f) {
        return false;
    }
    // f is the touch's place along the edge, 0 at p0 and 1 at p1. Outside that range the infinite
    // line was hit and not the edge; the box and triangle sweeps cast the corners separately.
    float f = (we + t * ve) / ee;
    if (!(f >= 0.0f && f <= 1.0f)) {
        return false;
    }
    contact.startedOverlapping = 0;
    contact.point0.SetAddScaled(c, v, t);
    contact.depth = contact.point0.Distance(c);
    contact.point1.SetAddScaled(p0, e, f);
    SetNormalBetween(contact, contact.point1, contact.point0);
    return true;
}

bool cSphere::SweepBox(const cSweep& m, const cBox& box, cShapeContact& contact) const {
    contact.startedOverlapping = 0;
    cVector3 c = Centre();
    // Faces: a touch at the start, or the leading point cast onto the face.
    for (int f = 0; f < 6; ++f) {
        cVector3 n;
        float d;
        BoxFace(box, f, n, d);
        float s = n.Dot(c) - d;
        // Skips faces the centre is behind and faces too far away to be reached within the sweep.
        if (!(s >= 0.0f && s - radius <= m.length)) {
            continue;
        }
        // The 1e-5 margin makes a sphere resting on the face count as touching at the start,
        // despite rounding.
        if (s <= radius + 1e-5f) {
            cVector3 k;
            k.SetAddScaled(c, n, -s);
            ClampIntoBox(box, k);
            if (c.Distance(k) <= radius + 1e-5f) {
                contact.startedOverlapping = 1;
                contact.point0 = c;
                contact.point1 = k;
                contact.depth = 0.0f;
                SetNormalBetween(contact, k, c);
                return true;
            }
        } else if (m.direction.Dot(n) <= 0.0001f) {
            cRay ray;
            // The ray starts at the sphere's point nearest the face plane, the first to reach it,
            // so the hit distance is the distance the sphere travels. The box lies wholly behind
            // that plane, so no edge or corner can be touched earlier and the hit can be returned
            // at once.
            ray.origin.SetAddScaled(c, n, -radius);
            ray.direction = m.direction;
            ray.length = m.length;
            cPlane plane = {n.x, n.y, n.z, d};
            cRayHit hit;
            if (ray.IntersectPlane(plane, hit, false, false)) {
                // Growing the box keeps hits on the face itself or right at its border from being
                // lost to rounding.
                cBox grown = box;
                grown.min.AddScaled({1.0f, 1.0f, 1.0f, 0.0f}, -1e-5f);
                grown.max.AddScaled({1.0f, 1.0f, 1.0f, 0.0f}, 1e-5f);
                if (grown.Contains(hit.point)) {
                    contact.depth = hit.distance;
                    contact.point0.SetAddScaled(hit.point, n, radius);
                    contact.point1.SetAddScaled(contact.point0, n, -radius);
                    SetNormalBetween(contact, contact.point1, contact.point0);
                    return true;
                }
            }
        }
    }
    cVector3 corners[8];
    box.GetCorners(corners);
    bool found = false;
    // Starting at the sweep's length with strict comparisons means an edge or corner reached
    // exactly at the end does not count.
    float best = m.length;
    for (const auto& edge : kBoxEdges) {
        cShapeContact edgeContact;
        // Each edge fills its own contact, so a later edge that is farther away cannot overwrite
        // the best one.
        if (SweepSegment(m, corners[edge[1]], corners[edge[0]], edgeContact) && edgeContact.depth < best) {
            best = edgeContact.depth;
            contact = edgeContact;
            found = true;
        }
    }
    for (const cVector3& corner : corners) {
        const CornerCast cast = CastCornerBack(*this, m, corner, best, contact);
        // A corner inside the sphere at the start beats any edge found so far, as nothing can be
        // touched earlier.
        if (cast == CornerCast::Inside) {
            return true;
        }
        found = found || cast == CornerCast::Nearer;
    }
    if (found) {
        SetNormalBetween(contact, contact.point1, contact.point0);
    }
    return found;
}

bool cSphere::SweepTriangle(const cSweep& m, const cTriangle& triangle, cShapeContact& contact,
                            uint32_t& feature) const {
    cVector3 n = triangle.plane.Normal();
    if (!(m.direction.Dot(n) < -0.0001f)) {
        return false;  // only motion into the front face
    }
    cVector3 c = Centre();
    float s = n.Dot(c) - triangle.plane.d;
    if (s < 0.0f || s - radius > m.length) {
        return false;
    }
    contact.startedOverlapping = 0;
    // Clear of the plane, the leading point is cast at the triangle; a miss goes on to the edges
    // and corners. Otherwise the closest point at the start decides first.
    if (s > radius + 1e-5f) {
        cRay ray;
        ray.origin.SetAddScaled(c, n, -radius);
        ray.direction = m.direction;
        ray.length = m.length;
        cRayHit hit;
        if (ray.IntersectTriangleRecords(&triangle, 1, false, hit)) {
            contact.depth = hit.distance;
            contact.point0.SetAddScaled(c, m.direction, hit.distance);
            contact.point1.SetAddScaled(contact.point0, n, -radius);
            SetNormalBetween(contact, contact.point1, contact.point0);
            feature = kFeatureFace;
            return true;
        }
    } else {
        cVector3 q;
        q.SetAddScaled(c, n, -s);
        cVector3 k;
        uint8_t degenerate = 0;
        uint32_t code = OnFaceWhenAtProjection(triangle.ClosestPoint(m.start, q, k, degenerate), k, q);
        if (degenerate || code == 0 || !triangle.AllowsFeature(code)) {
            return false;
        }
        // A face code needs no distance check: k then lies at the projection, whose distance s
        // this branch has already bounded.
        if (c.Distance(k) <= radius + 1e-5f || code == kFeatureFace) {
            contact.startedOverlapping = 1;
            contact.depth = 0.0f;
            contact.point0 = c;
            contact.point1 = k;
            SetNormalBetween(contact, k, c);
            feature = code;
            return true;
        }
    }
    // The earliest of the allowed edges and corners: an edge reached later
    // than a corner must not hide the corner.
    const cVector3* corners[3] = {&triangle.a, &triangle.b, &triangle.c};
    // Bits 0 to 2 allow the edges ab, bc and ca, bits 3 to 5 the corners a, b and c. The reported
    // feature is the bit doubled: flags 0x0A allow edge bc, reported as 4, and corner a, reported
    // as 16.
    uint32_t flags = triangle.featureFlags;
    float best = m.length;
    bool found = false;
    if (flags & 7u) {
        for (int i = 0; i < 3; ++i) {
            uint32_t bit = 1u << i;
            cShapeContact edgeContact;
            if ((flags & bit) && SweepSegment(m, *corners[(i + 1) % 3], *corners[i], edgeContact) &&
                edgeContact.depth < best) {
                best = edgeContact.depth;
                contact = edgeContact;
                feature = bit * 2u;
                found = true;
            }
        }
    }
    if (flags & 0x38u) {
        for (int i = 0; i < 3; ++i) {
            uint32_t bit = 8u << i;
            if (!(flags & bit)) {
                continue;
            }
            const CornerCast cast = CastCornerBack(*this, m, *corners[i], best, contact);
            // CastCornerBack has replaced the contact in both cases, so feature must change with
            // it.
            if (cast != CornerCast::Miss) {
                feature = bit * 2u;
            }
            if (cast == CornerCast::Inside) {
                return true;
            }
            found = found || cast == CornerCast::Nearer;
        }
    }
    return found;
}

int SphereIntersectsBox(const cSphere& sphere, const cBox& box) {
    float centre[3] = {sphere.x, sphere.y, sphere.z};
    float r2 = sphere.radius * sphere.radius;
    float sum = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        float a = box.min.Get(axis) - centre[axis];
        float b = centre[axis] - box.max.Get(axis);
        // One axis with a gap wider than the radius is enough to separate them; the squares are
        // compared only on the side where the centre is outside.
        if ((a > 0.0f && a * a > r2) || (b > 0.0f && b * b > r2)) {
            return 0;
        }
        // Adds the squared distance to the farther side, so sum ends as that to the box's farthest
        // corner. With the centre at 0 and the box from 1 to 3, a = 1 and b = -3, and 9 is added.
        if (a > 0.0f) {
            sum += b * b;
        } else if (b > 0.0f) {
            sum += a * a;
        } else {
            sum += a * a > b * b ? a * a : b * b;
        }
    }
    return sum <= r2 ? 2 : 1;
}
