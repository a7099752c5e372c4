/*
 * Finds the volume, centroid and inertia of a closed triangle surface, and cuts a polyhedron at a
 * plane to measure the part below it. The clipper cuts one face after another, sends the pieces to
 * the mass sums and the optional accumulator, and chains the cut edges into a cap that closes the
 * solid. The mass sums are raw until Finish divides them, so every triangle must be added before
 * that call. The accumulator keeps its triangles, from which the area facing a direction is later
 * summed.
 */
#include "engine/physics/eBuoyancy.h"

#include <cmath>

namespace {

// Sizes the clipper's stack arrays. A byte index cannot address more than 256 vertices anyway.
constexpr int32_t kClipLimit = 256;
// Serves both for matching segment ends and for comparing the cap's normal with the plane's.
constexpr float kLoopTolerance = 1e-5f;

// The subexpressions of one coordinate over a triangle's three values.
struct Subexpressions {
    float f1, f2, f3;
};

// f1, f2 and f3 are the sums of all products of degree 1, 2 and 3 of the three values. For 1, 2, 3
// they are 6, 25 and 90. The order of the values does not matter; winding enters through the cross
// product alone.
Subexpressions Compute(float w0, float w1, float w2) {
    const float t0 = w0 + w1;
    const float f1 = t0 + w2;
    const float t1 = w0 * w0;
    const float t2 = t1 + w1 * t0;
    const float f2 = t2 + w2 * f1;
    const float f3 = (w0 * t1 + w1 * t2) + w2 * f2;
    return {f1, f2, f3};
}

// Keeps the polygon's winding: five points give (0,1,2), (0,2,3) and (0,3,4). Fewer than three
// points add nothing.
void Fan(ePolyhedronMass* mass, const cVector3* points, int32_t count) {
    for (int32_t k = 1; k + 1 < count; ++k) mass->AddTriangle(points[0], points[k], points[k + 1]);
}

}  // namespace

void eBuoyancyAccumulator::AddTriangle(const cVector3& a, const cVector3& b, const cVector3& c) {
    // A full accumulator drops further triangles silently, which lowers the facing area but leaves
    // the mass sums alone.
    if (triangleCount >= kCapacity) return;
    cVector3* t = triangles[triangleCount++];
    t[0] = a;
    t[1] = b;
    t[2] = c;
}

void eBuoyancyAccumulator::AddFaces(const cVector3* vertices, int32_t vertexCount, const uint8_t* indices,
                                    const uint8_t* faceSizes, int32_t faceCount) {
    const uint8_t* face = indices;
    for (int32_t f = 0; f < faceCount; ++f) {
        for (int32_t k = 0; k + 2 < faceSizes[f]; ++k) {
            if (face[k] >= vertexCount || face[k + 1] >= vertexCount || face[k + 2] >= vertexCount) continue;
            AddTriangle(vertices[face[k]], vertices[face[k + 1]], vertices[face[k + 2]]);
        }
        face += faceSizes[f];
    }
}

void eBuoyancyAccumulator::AddPolygon(const cVector3* points, int32_t count) {
    for (int32_t k = 1; k + 1 < count; ++k) AddTriangle(points[0], points[k], points[k + 1]);
}

// Turns the volume integrals into surface sums, so faces must wind counterclockwise seen from
// outside. For the tetrahedron of the origin and the three unit points, only the sloped face adds
// to volumeSum: d.x is 1 and f1 is 1, which Finish turns into 1/6.
void ePolyhedronMass::AddTriangle(const cVector3& a, const cVector3& b, const cVector3& c) {
    cVector3 ab, ac, d;
    ab.SetSubtract(b, a);
    ac.SetSubtract(c, a);
    d.SetCross(ab, ac);
    const Subexpressions x = Compute(a.x, b.x, c.x);
    const Subexpressions y = Compute(a.y, b.y, c.y);
    const Subexpressions z = Compute(a.z, b.z, c.z);
    volumeSum += d.x * x.f1;
    firstMoment[0] += d.x * x.f2;
    firstMoment[1] += d.y * y.f2;
    firstMoment[2] += d.z * z.f2;
    secondMoment[0] += d.x * x.f3;
    secondMoment[1] += d.y * y.f3;
    secondMoment[2] += d.z * z.f3;
}

void ePolyhedronMass::Finish(float mass) {
    const float v = volumeSum / 6.0f;
    // Written as a negation so that NaN also ends here, as does the negative volume of an
    // inward-wound surface.
    if (!(v > 0.0f)) {
        // Nothing enclosed (a plane through a face): no centroid to divide out.
        volume = 0.0f;
        centroid = {0.0f, 0.0f, 0.0f, 0.0f};
        inertia[0] = inertia[1] = inertia[2] = 0.0f;
        return;
    }
    float first[3], second[3];
    for (int i = 0; i < 3; ++i) {
        first[i] = firstMoment[i] / 24.0f;
        second[i] = secondMoment[i] / 60.0f;
    }
    volume = v;
    centroid = {first[0] / v, first[1] / v, first[2] / v, 0.0f};
    const float scale = mass / v;
    // These moments are about the origin of the vertices' frame, not about the centroid; nothing
    // shifts them.
    inertia[0] = scale * (second[1] + second[2]);
    inertia[1] = scale * (second[2] + second[0]);
    inertia[2] = scale * (second[0] + second[1]);
}

// The plane must be in the vertices' frame. False means a limit was exceeded and leaves mass
// unfinished, while a solid wholly above the plane returns true with volume 0.
bool ClipPolyhedronBelowPlane(const cPlane& plane, const cVector3* vertices, int32_t vertexCount,
                              const uint8_t* indices, const uint8_t* faceSizes, int32_t faceCount,
                              ePolyhedronMass* mass, eBuoyancyAccumulator* accumulator) {
    mass->Clear();
    if (vertexCount > kClipLimit) return false;
    float distance[kClipLimit];
    for (int32_t i = 0; i < vertexCount; ++i) distance[i] = plane.Dot(vertices[i]) - plane.d;

    struct alignas(16) Segment {
        cVector3 ends[2];
    };
    static_assert(sizeof(Segment) == 32);
    Segment segments[kClipLimit];
    int32_t segmentCount = 0;
    cVector3 polygon[kClipLimit];
    const uint8_t* face = indices;
    for (int32_t f = 0; f < faceCount; ++f) {
        const int32_t size = faceSizes[f];
        int32_t points = 0, crossings = 0;
        cVector3 crossing[2];
        // The modulo closes the outline: a face of four visits the edges 0-1, 1-2, 2-3 and 3-0.
        for (int32_t k = 1; k <= size; ++k) {
            const uint8_t ia = face[k - 1], ib = face[k % size];
            if (ia >= vertexCount || ib >= vertexCount) continue;
            const float sa = distance[ia], sb = distance[ib];
            if (sa > 0.0f && sb > 0.0f) continue;
            // A vertex exactly on the plane counts as below, so an edge lying in the plane makes
            // no crossing.
            if (sa <= 0.0f) {
                if (points >= kClipLimit) return false;
                polygon[points++] = vertices[ia];
            }
            if (!(sa <= 0.0f && sb <= 0.0f)) {
                if (points >= kClipLimit) return false;
                cVector3& p = polygon[points++];
                // Exactly one end is above, so the divisor is never zero. With sa = -1 and sb = 3
                // the factor is 0.25, a quarter of the way from ia.
                p.SetLerp(vertices[ia], vertices[ib], sa / (sa - sb));
                if (crossings < 2) crossing[crossings] = p;
                // Counts past two although only two are stored, so a face crossed more often fails
                // the test below and gives no segment.
                ++crossings;
            }
        }
        face += size;
        if (crossings == 2) {
            if (segmentCount >= kClipLimit) return false;
            segments[segmentCount++] = Segment{{crossing[0], crossing[1]}};
        }
        if (points > 2) {
            Fan(mass, polygon, points);
            if (accumulator != nullptr) accumulator->AddPolygon(polygon, points);
        }
    }

    // Fewer than three segments enclose no area. A wholly submerged solid has none, as its own
    // faces already close it.
    if (segmentCount >= 3) {
        bool taken[kClipLimit] = {};
        cVector3 loop[kClipLimit + 1];
        int32_t loopCount = 0;
        loop[loopCount++] = segments[0].ends[0];
        cVector3 end = segments[0].ends[1];
        taken[0] = true;
        for (;;) {
            int32_t found = -1, side = 0;
            for (int32_t s = 0; s < segmentCount && found < 0; ++s) {
                if (taken[s]) continue;
                for (int32_t e = 0; e < 2; ++e) {
                    // Neighbouring faces work out the crossing on their shared edge separately,
                    // often from opposite ends, so rounding may keep the two points from being
                    // identical.
                    if (segments[s].ends[e].IsNearlyEqual(end, kLoopTolerance)) {
                        found = s;
                        side = e;
                        break;
                    }
                }
            }
            if (found < 0) break;
            taken[found] = true;
            // Only the near end is stored, since the far end comes in with the next segment. The
            // start is therefore not repeated when the loop closes.
            loop[loopCount++] = segments[found].ends[side];
            end = segments[found].ends[1 - side];
        }
        if (loopCount > 2) {
            cVector3 normal;
            normal.SetTriangleNormal(loop[0], loop[1], loop[2]);
            // The cap must face out of the submerged part, along the plane's normal. An opposite
            // winding gives a dot product of -1 and is reversed, or its terms would enter the sums
            // with the wrong sign.
            if (std::fabs(normal.Dot(plane.Normal()) - 1.0f) > kLoopTolerance) {
                for (int32_t i = 0, j = loopCount - 1; i < j; ++i, --j) {
                    const cVector3 t = loop[i];
                    loop[i] = loop[j];
                    loop[j] = t;
                }
            }
            // The cap goes to the mass only; the accumulator receives just the pieces of the
            // solid's own faces.
            Fan(mass, loop, loopCount);
        }
    }
    mass->Finish(1.0f);
    return true;
}

float eBuoyancyAccumulator::GetFacingArea(const cVector3& direction) const {
    cVector3 local;
    // The stored triangles are in local space, so the direction is brought to them instead of
    // rotating each triangle.
    local.SetInverseRotated(direction, transform);
    float sum = 0.0f;
    for (int32_t i = 0; i < triangleCount; ++i) {
        const cVector3* p = triangles[i];
        cVector3 e0, e1, n;
        e0.SetSubtract(p[1], p[0]);
        e1.SetSubtract(p[2], p[1]);
        n.SetCross(e0, e1);
        const float length = n.Length();
        if (!(length > 0.0f)) continue;
        const float facing = n.Dot(local) / length;
        // The cross product's length is twice the area. Length 6 with facing 0.5 adds 1.5, the
        // triangle's area of 3 as seen along a unit direction.
        if (facing > 0.0f) sum += 0.5f * length * facing;
    }
    return crossSectionArea + sum;
}
