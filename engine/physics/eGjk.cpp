/*
 * Decides whether two convex shapes overlap by searching their Minkowski difference for the
 * origin, using nothing of a shape but its support points. GjkIntersect adds one support point per
 * round; the line, triangle and tetrahedron steps then reduce the simplex and choose the next
 * direction. Points are stored with the newest last, and the steps rely on that order and its
 * winding. On overlap the final simplex goes on to the penetration search and contact creation; on
 * separation the last direction serves as the separating axis.
 */
#include "engine/physics/eGjk.h"

#include "engine/physics/eContactSet.h"
#include "engine/physics/ePenetration.h"
#include "engine/physics/eSeparatingAxis.h"
#include "engine/physics/eShape.h"

#include <cmath>

namespace {

constexpr int32_t kIterationLimit = 100;
constexpr int32_t kExpansionLimit = 100;

cVector3 Negated(const cVector3& v) {
    cVector3 out;
    out.SetNegated(v);
    return out;
}

cVector3 Subtract(const cVector3& a, const cVector3& b) {
    cVector3 out;
    out.SetSubtract(a, b);
    return out;
}

cVector3 Cross(const cVector3& a, const cVector3& b) {
    cVector3 out;
    out.SetCross(a, b);
    return out;
}

// (e x ao) x e: the direction from the line of e toward the origin.
cVector3 TowardOrigin(const cVector3& e, const cVector3& ao) { return Cross(Cross(e, ao), e); }

// The Keep overloads overwrite the points in place, so the steps copy the simplex's points into
// locals before calling them.
void Keep(eGjkSimplex& s, const cVector3& p0) {
    s.points[0] = p0;
    s.count = 1;
}
void Keep(eGjkSimplex& s, const cVector3& p0, const cVector3& p1) {
    s.points[0] = p0;
    s.points[1] = p1;
    s.count = 2;
}
void Keep(eGjkSimplex& s, const cVector3& p0, const cVector3& p1, const cVector3& p2) {
    s.points[0] = p0;
    s.points[1] = p1;
    s.points[2] = p2;
    s.count = 3;
}

// The point of triangle (a, b, c) nearest the origin.
cVector3 ClosestToOriginOnTriangle(const cVector3& a, const cVector3& b, const cVector3& c) {
    // The signs of these dot products tell which corner, edge or interior region the origin
    // projects into; corners and edges return early.
    const cVector3 ab = Subtract(b, a), ac = Subtract(c, a), ap = Negated(a);
    const float d1 = ab.Dot(ap), d2 = ac.Dot(ap);
    if (d1 <= 0.0f && d2 <= 0.0f) return a;
    const cVector3 bp = Negated(b);
    const float d3 = ab.Dot(bp), d4 = ac.Dot(bp);
    if (d3 >= 0.0f && d4 <= d3) return b;
    cVector3 out;
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) {
        // For a = (-1, 1, 0), b = (3, 1, 0) and c = (0, 5, 0), d1 is 4 and d3 is -12, so the
        // fraction is 4 / 16 and the result (0, 1, 0).
        out.SetAddScaled(a, ab, d1 / (d1 - d3));
        return out;
    }
    const cVector3 cp = Negated(c);
    const float d5 = ab.Dot(cp), d6 = ac.Dot(cp);
    if (d6 >= 0.0f && d5 <= d6) return c;
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) {
        out.SetAddScaled(a, ac, d2 / (d2 - d6));
        return out;
    }
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f) {
        out.SetLerp(b, c, (d4 - d3) / ((d4 - d3) + (d5 - d6)));
        return out;
    }
    // In the interior, the three areas divided by their sum are the weights of the corners.
    const float scale = 1.0f / (va + vb + vc);
    out.SetWeightedSum(ab, vb * scale, ac, vc * scale);
    out.Add(a);
    return out;
}

void LineStep(eGjkSimplex& s, cVector3& direction) {
    // The newer point is a. With b = (2, 1, 0) and a = (-1, 1, 0) the origin lies on b's side of
    // a, so both stay and the direction becomes (0, -9, 0), straight toward the origin.
    const cVector3 b = s.points[0], a = s.points[1];
    const cVector3 ab = Subtract(b, a), ao = Negated(a);
    if (ab.Dot(ao) > 0.0f) {
        direction = TowardOrigin(ab, ao);
        // The origin on the segment's line leaves no way toward it: turn aside
        // so the next point spans a triangle.
        if (direction.LengthSquared() == 0.0f) direction = PerpendicularTo(ab);
    } else {
        Keep(s, a);
        direction = ao;
    }
}

void TriangleStep(eGjkSimplex& s, cVector3& direction) {
    const cVector3 c = s.points[0], b = s.points[1], a = s.points[2];
    const cVector3 ab = Subtract(b, a), ac = Subtract(c, a), ao = Negated(a);
    const cVector3 n = Cross(ab, ac);
    if (n.LengthSquared() == 0.0f) {
        // Three points on a line span no triangle: go on from the edge to the farther one.
        Keep(s, ab.LengthSquared() >= ac.LengthSquared() ? b : c, a);
        LineStep(s, direction);
        return;
    }
    // Toward the origin from edge AB, or A alone.
    auto edgeAbOrA = [&] {
        if (ab.Dot(ao) > 0.0f) {
            Keep(s, b, a);
            direction = TowardOrigin(ab, ao);
        } else {
            Keep(s, a);
            direction = ao;
        }
    };
    // The cross product lies in the triangle's plane and points outward across edge AC, so a
    // positive dot puts the origin beyond that edge.
    if (Cross(n, ac).Dot(ao) > 0.0f) {
        if (ac.Dot(ao) > 0.0f) {
            Keep(s, c, a);
            direction = TowardOrigin(ac, ao);
        } else {
            edgeAbOrA();
        }
    } else if (Cross(ab, n).Dot(ao) > 0.0f) {
        edgeAbOrA();
    } else if (n.Dot(ao) > 0.0f) {
        direction = n;
    } else {
        // Swapping b and c reverses the winding, so the stored order's normal again points the way
        // the search goes. TetrahedronStep needs this for its face normals to point outward.
        Keep(s, b, c, a);
        direction = Negated(n);
    }
}

// True when the tetrahedron encloses the origin.
bool TetrahedronStep(eGjkSimplex& s, cVector3& direction) {
    // Picks the corner, edge or face at the newest point that is nearest the origin. The face
    // opposite a is not tested, because the search moved from it toward the origin.
    const cVector3 d = s.points[0], c = s.points[1], b = s.points[2], a = s.points[3];
    const cVector3 ao = Negated(a);
    eGjkSimplex candidate;
    Keep(candidate, a);
    float best = a.LengthSquared();
    cVector3 bestDirection = ao;
    for (const cVector3* x : {&b, &c, &d}) {
        cVector3 e = Subtract(*x, a);
        const float ee = e.LengthSquared();
        // A repeated support point gives an edge of no length, which would divide by zero below.
        if (ee == 0.0f) continue;
        cVector3 q;
        q.SetAddScaled(a, e, ClampToRange(ao.Dot(e) / ee, 0.0f, 1.0f));
        const float qq = q.LengthSquared();
        // The strict comparison keeps the smaller feature on a tie: corner before edge, edge
        // before face.
        if (qq < best) {
            best = qq;
            Keep(candidate, *x, a);
            e.Normalise();
            bestDirection = TowardOrigin(e, ao);
        }
    }
    struct Face {
        const cVector3 *p, *q;  // the two points besides A, in the order kept
        cVector3 normal;
    };
    const Face faces[3] = {{&d, &c, Cross(Subtract(c, a), Subtract(d, a))},
                           {&b, &d, Cross(Subtract(d, a), Subtract(b, a))},
                           {&c, &b, Cross(Subtract(b, a), Subtract(c, a))}};
    bool outward = false;
    for (const Face& f : faces) {
        // An origin lying exactly on a face does not count as outside it.
        if (!(f.normal.Dot(ao) > 0.0f)) continue;
        outward = true;
        const float qq = ClosestToOriginOnTriangle(a, *f.p, *f.q).LengthSquared();
        if (qq < best) {
            best = qq;
            Keep(candidate, *f.p, *f.q, a);
            bestDirection = f.normal;
        }
    }
    if (!outward) return true;
    s = candidate;
    direction = bestDirection;
    // The face is checked once more as a triangle, which may reduce it to an edge or a corner and
    // sets the matching direction.
    if (s.count == 3) TriangleStep(s, direction);
    return false;
}

}  // namespace

cVector3 PerpendicularTo(const cVector3& v) {
    const float ax = std::fabs(v.x), ay = std::fabs(v.y), az = std::fabs(v.z);
    cVector3 axis = {0.0f, 0.0f, 0.0f, 0.0f};
    // Crossing with the axis of the smallest component keeps the result from vanishing for a
    // non-zero vector: (3, 0, 4) takes the y axis and gives (-4, 0, 3).
    axis.Set(ax <= ay && ax <= az ? 0 : ay <= az ? 1 : 2, 1.0f);
    return Cross(v, axis);
}

// The farthest point of a minus b along a direction is a's farthest point that way less b's
// farthest point the opposite way. The direction may have any non-zero length.
cVector3 MinkowskiSupport(const cVector3& direction, const eShape& a, const eShape& b, const cTransform& ta,
                          const cTransform& tb) {
    cVector3 d = direction;
    d.Normalise();
    cVector3 pa, pb;
    a.GetSupportPoint(d, ta, &pa);
    b.GetSupportPoint(Negated(d), tb, &pb);
    return Subtract(pa, pb);
}

bool GjkIntersect(const eShape& a, const eShape& b, const cTransform& ta, const cTransform& tb,
                  const cVector3& initialDirection, int32_t iterationLimit, eGjkSimplex* outSimplex,
                  cVector3* outDirection) {
    *outDirection = cVector3{0.0f, 0.0f, 0.0f, 0.0f};
    eGjkSimplex s;
    Keep(s, MinkowskiSupport(initialDirection, a, b, ta, tb));
    cVector3 direction = Negated(s.points[0]);
    for (int32_t i = 0; i < iterationLimit; ++i) {
        const cVector3 p = MinkowskiSupport(direction, a, b, ta, tb);
        // If even the farthest point falls short of the origin, the whole difference does, and the
        // direction separates the shapes. A dot of exactly zero goes on.
        if (p.Dot(direction) < 0.0f) {
            *outSimplex = s;
            *outDirection = direction;
            return false;
        }
        // The steps leave at most three points when they continue, so this fills the fourth slot
        // at most.
        s.points[s.count++] = p;
        if (s.count == 2) {
            LineStep(s, direction);
        } else if (s.count == 3) {
            TriangleStep(s, direction);
        } else if (TetrahedronStep(s, direction)) {
            *outSimplex = s;
            return true;
        }
    }
    *outSimplex = s;
    // Running out of rounds leaves the output direction at zero, which tells callers that no
    // separating axis was proven.
    return false;
}

bool CollideConvexGeneric(const eShape* a, const eShape* b, const cTransform& ta, const cTransform& tb,
                          eContactSet* result) {
    eGjkSimplex simplex;
    cVector3 direction;
    if (!GjkIntersect(*a, *b, ta, tb, {1.0f, 0.0f, 0.0f, 0.0f}, kIterationLimit, &simplex, &direction)) {
        // Only a proven axis is recorded; a zero direction means the round limit was reached.
        if (direction.LengthSquared() > 0.0f) result->SetSeparated(direction);
        return false;
    }
    cVector3 normal;
    float depth = 0.0f;
    ComputePenetration(*a, *b, ta, tb, simplex, &normal, &depth, kExpansionLimit);
    // Shapes that touch in exactly one support point give no direction to push along.
    if (normal.LengthSquared() == 0.0f) return false;
    AddShapeFeatureContacts(*a, *b, ta, tb, normal, depth, result);
    return true;
}

bool GjkFindSeparatingAxis(const eShape* a, const eShape* b, const cTransform& ta, const cTransform& tb,
                           cVector3* outAxis) {
    eGjkSimplex simplex;
    cVector3 direction;
    // Overlap and an undecided search both return false and leave outAxis untouched.
    if (GjkIntersect(*a, *b, ta, tb, {1.0f, 0.0f, 0.0f, 0.0f}, kIterationLimit, &simplex, &direction) ||
        !(direction.LengthSquared() > 0.0f)) {
        return false;
    }
    *outAxis = direction;
    return true;
}
