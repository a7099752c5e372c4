/*
 * Casts rays and segments against planes, spheres, boxes, triangles and capsules. Distances are
 * measured along the unit direction, so a hit point is origin + direction * t. The Test methods
 * only answer yes or no, while the Intersect methods fill a cRayHit. The sphere, box and capsule
 * casts return false for an origin inside the shape and report that through startedInside, so a
 * caller has to look at both results. Helpers shared between casts hold the sphere entry, the slab
 * test and the triangle search.
 */
#include "cCore/cRay.h"

#include <cassert>
#include <cmath>

namespace {

// Where a ray from outside a sphere enters it: false when the ray points away
// from the centre or passes by. toCentre runs from the origin to the centre,
// c2 is its squared length, r2 the squared radius.
bool EntryDistance(const cVector3& direction, const cVector3& toCentre, float c2, float r2, float& t) {
    // p is the distance along the ray to the point nearest the centre. With toCentre (5, 0, 3),
    // direction +x and radius 5, p = 5, miss2 = 34 - 25 = 9 and t = 5 - sqrt(25 - 9) = 1.
    // Rejecting a negative p is right only because the callers deal with an origin inside the
    // sphere first.
    float p = direction.Dot(toCentre);
    if (p < 0.0f) {
        return false;
    }
    float miss2 = c2 - p * p;
    if (miss2 > r2) {
        return false;
    }
    t = p - std::sqrt(r2 - miss2);
    return true;
}

}  // namespace

void cRay::SetFromPoints(const cVector3& from, const cVector3& to) {
    cVector3 d;
    d.SetSubtract(to, from);
    origin = from;
    length = d.Normalise();
    direction = d;
}

void cRay::SetInverseTransformed(const cRay& ray, const cTransform& x) {
    cVector3 o;
    cVector3 d;
    o.SetInverseTransformed(ray.origin, x);
    d.SetInverseRotated(ray.direction, x);
    origin = o;
    direction = d;
    // The length is copied unscaled, so distances carry over between the spaces only when the
    // transform has no scale.
    length = ray.length;
}

bool cRay::IntersectPlane(const cPlane& plane, cRayHit& hit, bool storeNormal, bool acceptBehind) const {
    float den = plane.Dot(direction);
    if (den == 0.0f) {
        return false;
    }
    // From y = 4 straight down onto the plane y = 0, den is -1 and t = (0 - 4) / -1 = 4.
    float t = (plane.d - plane.Dot(origin)) / den;
    // The distance is written before the range checks, so a plane behind the origin or beyond the
    // length changes hit.distance even though the result is false.
    hit.distance = t;
    if (t < 0.0f && !acceptBehind) {
        return false;
    }
    if (length < t) {
        return false;
    }
    if (storeNormal) {
        hit.normal = plane.Normal();
    }
    hit.point.SetAddScaled(origin, direction, t);
    return true;
}

bool cRay::TestSphere(const cSphere& s) const {
    if (length == 0.0f) {
        return false;
    }
    cVector3 toCentre;
    toCentre.SetSubtract(s.Centre(), origin);
    float c2 = toCentre.LengthSquared();
    float r2 = s.radius * s.radius;
    if (c2 <= r2) {
        return true;
    }
    float t;
    // Only a positive length bounds this test; a negative one has no limit here, not even 1e6.
    return EntryDistance(direction, toCentre, c2, r2, t) && !(length > 0.0f && length < t);
}

bool cRay::IntersectSphere(const cSphere& s, cRayHit& hit, uint8_t& startedInside) const {
    startedInside = 0;
    float limit = Limit();
    // Set up front, so a miss or a start inside leaves the limit as the distance.
    hit.distance = limit;
    cVector3 centre = s.Centre();
    cVector3 toCentre;
    toCentre.SetSubtract(centre, origin);
    float c2 = toCentre.LengthSquared();
    float r2 = s.radius * s.radius;
    if (c2 <= r2) {
        startedInside = 1;
        return false;
    }
    if (length == 0.0f) {
        return false;
    }
    float t;
    if (!EntryDistance(direction, toCentre, c2, r2, t) || t > limit) {
        return false;
    }
    hit.distance = t;
    hit.point.SetAddScaled(origin, direction, t);
    hit.normal.SetSubtract(hit.point, centre);
    hit.normal.Normalise();
    return true;
}

namespace {

// Slab test shared by the box casts. Returns false on a miss; enterAxis is the
// axis whose near time last raised tmin (-1 when none did).
bool SlabTest(const cRay& ray, const cBox& box, float& tmin, float& tmax, int& enterAxis) {
    cVector3 centre;
    centre.SetAdd(box.min, box.max);
    centre.Scale(0.5f);
    cVector3 half;
    half.SetSubtract(centre, box.min);
    cVector3 offset;
    offset.SetSubtract(centre, ray.origin);
    tmin = -kFloatMax;
    tmax = kFloatMax;
    enterAxis = -1;
    for (int axis = 0; axis < 3; ++axis) {
        float u = ray.direction.Get(axis);
        float o = ray.origin.Get(axis);
        if (std::fabs(u) <= 1e-5f) {
            if (o > box.max.Get(axis) || o < box.min.Get(axis)) {
                return false;
            }
            continue;
        }
        // These are the crossings of the max and min faces. For a box from 2 to 4 on x, origin 0
        // and direction +x, the centre is 3 and half is 1, so t1 = 4 and t2 = 2; the ray is within
        // the slab from 2 to 4. A negative direction swaps their order, hence the sorting below.
        float t1 = (offset.Get(axis) + half.Get(axis)) / u;
        float t2 = (offset.Get(axis) - half.Get(axis)) / u;
        float nearT = t1 < t2 ? t1 : t2;
        float farT = t1 < t2 ? t2 : t1;
        // The strict comparison keeps the lower axis when a ray enters through an edge or corner.
        if (nearT > tmin) {
            tmin = nearT;
            enterAxis = axis;
        }
        if (farT < tmax) {
            tmax = farT;
        }
        // The ray leaves one slab before entering another, or the whole box lies behind the
        // origin.
        if (tmin > tmax || tmax < 0.0f) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool cRay::TestBox(const cBox& box) const {
    if (box.Contains(origin)) {
        return true;
    }
    float tmin, tmax;
    int axis;
    if (!SlabTest(*this, box, tmin, tmax, axis)) {
        return false;
    }
    if (length > 0.0f && (tmin < 0.0f || length < tmin)) {
        return false;
    }
    return true;
}

bool cRay::IntersectBox(const cBox& box, cRayHit& hit, uint8_t& startedInside) const {
    startedInside = box.Contains(origin) ? 1 : 0;
    if (startedInside) {
        return false;
    }
    float limit = Limit();
    hit.distance = limit;
    float tmin, tmax;
    int axis;
    if (!SlabTest(*this, box, tmin, tmax, axis)) {
        return false;
    }
    // Both bounds are strict: a segment that ends exactly on the face misses here but passes
    // TestBox. Length 0 makes the limit 0 and so misses as well.
    if (!(tmin > 0.0f && tmin < limit) || axis < 0) {
        return false;
    }
    hit.distance = tmin;
    hit.point.SetAddScaled(origin, direction, tmin);
    hit.normal = {0.0f, 0.0f, 0.0f, 0.0f};
    // The entry face looks against the ray: moving along +x gives the normal (-1, 0, 0).
    hit.normal.Set(axis, direction.Get(axis) > 0.0f ? -1.0f : 1.0f);
    return true;
}

namespace {

// Keeps the nearest hit over a run of Test calls, then Finish writes it out. best must be set to
// the ray's limit before the first Test, since its default of 0 would reject whatever lies ahead.
// Point, normal and the u, v divisions are left to Finish, so they are worked out once, for the
// winner.
struct TriangleCast {
    const cRay& ray;
    bool twoSided;
    float best = 0;
    bool found = false;
    float hitA = 0, hitB = 0, hitDet = 1;
    cVector3 e1Hit = {0, 0, 0, 0};
    cVector3 e2Hit = {0, 0, 0, 0};
    int32_t hitTriangle = 0;

    // One triangle; the later of two equal distances wins.
    void Test(const cVector3& p0, const cVector3& p1, const cVector3& p2, int32_t triangle) {
        cVector3 e1, e2, q;
        e1.SetSubtract(p1, p0);
        e2.SetSubtract(p2, p0);
        q.SetCross(ray.direction, e2);
        // det is positive when the ray runs against e1 x e2, the side that counts as the front.
        // Values near 0 mean the ray is almost parallel to the triangle or the triangle has almost
        // no area.
        float det = e1.Dot(q);
        bool front = det > 1e-5f;
        if (!front && !(twoSided && det < -1e-5f)) {
            return;
        }
        cVector3 s;
        s.SetSubtract(ray.origin, p0);
        float a = s.Dot(q);
        // a and b are the barycentric weights times det, compared with det itself to put off the
        // division. With det = 2, a = 0.5 and b = 1 the sum 1.5 is within 2, giving u = 0.25 and v
        // = 0.5. For a back face det is negative, so each comparison is turned round.
        if (front ? (a < 0.0f || a > det) : (a > 0.0f || det > a)) {
            return;
        }
        cVector3 r;
        r.SetCross(s, e1);
        float b = ray.direction.Dot(r);
        if (front ? (b < 0.0f || a + b > det) : (b > 0.0f || det > a + b)) {
            return;
        }
        float t = e2.Dot(r) / det;
        // Written as a negated range so that a NaN distance is rejected too.
        if (!(t >= 0.0f && t <= best)) {
            return;
        }
        best = t;
        found = true;
        hitA = a;
        hitB = b;
        hitDet = det;
        e1Hit = e1;
        e2Hit = e2;
        hitTriangle = triangle;
    }

    bool Finish(cRayHit& hit) const {
        if (!found) {
            return false;
        }
        hit.distance = best;
        hit.point.SetAddScaled(ray.origin, ray.direction, best);
        // The normal follows the winding and is not turned towards the ray, so a back-face hit
        // gets one pointing along the ray.
        hit.normal.SetCross(e1Hit, e2Hit);
        hit.normal.Normalise();
        // u is the weight of the second corner and v that of the third; the first has 1 - u - v.
        hit.u = hitA / hitDet;
        hit.v = hitB / hitDet;
        hit.triangle = hitTriangle;
        return true;
    }
};

}  // namespace

bool cRay::IntersectTriangles(const cVector3* vertices, int vertexCount, const uint16_t* indices,
                              int triangleCount, bool twoSided, cRayHit& hit) const {
    (void)vertexCount;
    TriangleCast cast{*this, twoSided};
    cast.best = Limit();
    hit.distance = cast.best;
    for (int i = 0; i < triangleCount; ++i) {
        const uint16_t* tri = indices + 3 * i;
        assert(tri[0] < vertexCount && tri[1] < vertexCount && tri[2] < vertexCount && "index out of range");
        // The reported triangle is the offset of its first index, not its number: the third
        // triangle gives 6.
        cast.Test(vertices[tri[0]], vertices[tri[1]], vertices[tri[2]], 3 * i);
    }
    return cast.Finish(hit);
}

bool cRay::IntersectTriangleRecords(const cTriangle* triangles, int count, bool twoSided,
                                    cRayHit& hit) const {
    TriangleCast cast{*this, twoSided};
    cast.best = Limit();
    hit.distance = cast.best;
    for (int i = 0; i < count; ++i) {
        // Records have no index list, so hit.triangle is 0 whichever one is hit.
        cast.Test(triangles[i].a, triangles[i].b, triangles[i].c, 0);
    }
    return cast.Finish(hit);
}

bool cRay::IntersectCapsule(const cCapsule& capsule, cRayHit& hit, uint8_t& startedInside, cVector3& closest,
                            bool noCaps) const {
    startedInside = 0;
    float limit = length == -1.0f ? 1e6f : length;
    cVector3 axis;
    axis.SetSubtract(capsule.b, capsule.a);
    float height = axis.Normalise();
    cVector3 fromA;
    fromA.SetSubtract(origin, capsule.a);
    // The origin's position along the axis, clamped to the two ends. closest is set before the
    // first return, so it is valid on a miss too, whereas hit is then left untouched.
    float t0 = fromA.Dot(axis);
    if (t0 <= 0.0f) {
        closest = capsule.a;
    } else if (t0 < height) {
        closest.SetAddScaled(capsule.a, axis, t0);
    } else {
        closest = capsule.b;
    }
    float r = capsule.radius;
    if (origin.DistanceSquared(closest) < r * r) {
        startedInside = 1;
        return false;
    }
    if (length == 0.0f || height == 0.0f) {
        return false;
    }
    cVector3 m;
    m.SetCross(direction, axis);
    float mLength = m.Length();
    if (mLength != 0.0f) {
        cVector3 n;
        n.SetScaled(m, 1.0f / mLength);
        // The distance between the ray's line and the axis line; beyond the radius the wall cannot
        // be hit.
        float dist = std::fabs(fromA.Dot(n));
        if (dist <= r) {
            cVector3 c;
            c.SetCross(fromA, axis);
            // tc is where the two lines come closest, and the wall is entered half a chord
            // earlier. For an axis along y, radius 5 and a ray along +x from x = -10, z = 3, tc =
            // 10, dist = 3 and s = 4, so t = 6 and the point has x = -4, z = 3.
            float tc = -c.Dot(n) / mLength;
            float rest = r * r - dist * dist;
            float s = std::sqrt(rest > 0.0f ? rest : 0.0f);
            cVector3 across;
            across.SetCross(n, axis);
            across.Normalise();
            float t = tc - std::fabs(s / direction.Dot(across));
            if (t > 0.0f && t < limit) {
                cVector3 point;
                point.SetAddScaled(origin, direction, t);
                cVector3 rel;
                rel.SetSubtract(point, capsule.a);
                float h = rel.Dot(axis);
                // The wall formula treats the cylinder as endless, so a hit past either end is
                // dropped and left to the caps.
                if (h > 0.0f && h < height) {
                    cVector3 axisPoint;
                    axisPoint.SetAddScaled(capsule.a, axis, h);
                    hit.distance = t;
                    hit.point = point;
                    hit.normal.SetSubtract(point, axisPoint);
                    hit.normal.Normalise();
                    return true;
                }
            }
        }
    }
    if (noCaps) {
        return false;
    }
    cRay capRay = *this;
    capRay.length = limit;
    bool found = false;
    const cVector3* centres[2] = {&capsule.a, &capsule.b};
    for (const cVector3* centre : centres) {
        cSphere cap = {centre->x, centre->y, centre->z, r};
        cRayHit capHit;
        uint8_t inside = 0;
        // The comparison with limit matters for negative lengths other than -1: IntersectSphere
        // takes them as 1e6, while here they must miss.
        if (capRay.IntersectSphere(cap, capHit, inside) && capHit.distance < limit &&
            (!found || capHit.distance < hit.distance)) {
            hit.distance = capHit.distance;
            hit.point = capHit.point;
            hit.normal = capHit.normal;
            found = true;
        }
    }
    return found;
}
