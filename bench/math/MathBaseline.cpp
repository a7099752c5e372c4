/*
 * Moves points, culls spheres and boxes and casts a ray with scalar loops that share no state. The
 * two culling tests return 0 for a shape outside a plane, otherwise the seed with bit i set for
 * each plane i the shape lies wholly inside. Sums are bracketed because regrouping float additions
 * can change the last bits.
 */
#include "bench/math/MathBaseline.h"

void BaselineTransformPoints(const float* in, float* out, int count, const float rows[4][4]) {
    for (int i = 0; i < count; ++i) {
        const float* v = in + 4 * i;
        float* o = out + 4 * i;
        for (int lane = 0; lane < 4; ++lane) {
            // v[3] is not read: the point counts as having w = 1. out must not overlap in, since
            // lane 1 reads v[0] after lane 0 is written.
            o[lane] = ((v[0] * rows[0][lane] + v[1] * rows[1][lane]) + v[2] * rows[2][lane]) + rows[3][lane];
        }
    }
}

uint32_t BaselineTestSphere(const float planes[6][4], const float sphere[4], uint32_t seed) {
    uint32_t mask = seed;
    for (int i = 0; i < 6; ++i) {
        const float* p = planes[i];
        float s = (p[0] * sphere[0] + p[1] * sphere[1]) + p[2] * sphere[2];
        // With p[3] = 1 and radius 2: s = -2 is outside (1 > 0), s = 0 straddles and sets no bit,
        // s = 3 sets it (1 <= 1).
        if (p[3] > s + sphere[3]) return 0;
        if (p[3] <= s - sphere[3]) mask |= 1u << i;
    }
    return mask;
}

uint32_t BaselineTestBox(const float planes[6][4], const float boxMin[4], const float boxMax[4],
                         uint32_t seed) {
    uint32_t mask = seed;
    for (int i = 0; i < 6; ++i) {
        const float* p = planes[i];
        float nearDot = 0.0f;
        float farDot = 0.0f;
        float nearP[3], farP[3];
        for (int a = 0; a < 3; ++a) {
            // The normal's signs pick the corners with the least and greatest dot product, so two
            // corners decide for all eight.
            nearP[a] = p[a] >= 0.0f ? boxMin[a] : boxMax[a];
            farP[a] = p[a] >= 0.0f ? boxMax[a] : boxMin[a];
        }
        nearDot = (p[0] * nearP[0] + p[1] * nearP[1]) + p[2] * nearP[2];
        farDot = (p[0] * farP[0] + p[1] * farP[1]) + p[2] * farP[2];
        if (p[3] <= nearDot) {
            mask |= 1u << i;
        } else if (p[3] > farDot) {
            return 0;
        }
    }
    return mask;
}

namespace {

void Sub(const float* a, const float* b, float* out) {
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
    out[2] = a[2] - b[2];
}

void Cross(const float* a, const float* b, float* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

float Dot(const float* a, const float* b) {
    return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2];
}

}  // namespace

bool BaselineIntersectTriangles(const float origin[4], const float direction[4], float limit,
                                const float (*vertices)[4], const uint16_t* indices, int triangleCount,
                                float& distance, int32_t& triangle) {
    bool found = false;
    float best = limit;
    for (int i = 0; i < triangleCount; ++i) {
        const float* p0 = vertices[indices[3 * i]];
        const float* p1 = vertices[indices[3 * i + 1]];
        const float* p2 = vertices[indices[3 * i + 2]];
        float e1[3], e2[3], q[3], s[3], r[3];
        Sub(p1, p0, e1);
        Sub(p2, p0, e2);
        Cross(direction, e2, q);
        float det = Dot(e1, q);
        Sub(origin, p0, s);
        Cross(s, e1, r);
        float a = Dot(s, q);
        float b = Dot(direction, r);
        float t = Dot(e2, r) / det;
        // The det test drops back faces and also the t of a division by zero. a and b are still
        // scaled by det, hence the comparison with det. On equal t the later triangle wins.
        if (det > 1e-5f && a >= 0.0f && a <= det && b >= 0.0f && a + b <= det && t >= 0.0f && t <= best) {
            best = t;
            // The offset of the triangle's first index, 12 for i = 4; on a miss it stays as the
            // caller left it.
            triangle = 3 * i;
            found = true;
        }
    }
    distance = best;
    return found;
}
