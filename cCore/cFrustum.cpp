/*
 * Builds view frustums from orthographic or perspective settings, reads those settings back, and
 * culls spheres and boxes against the six planes. The tests pack the planes into two SIMD blocks,
 * work out one outside bit and one inside bit per plane, and let Combine turn these into the new
 * mask. A caller hands that mask on to the children of the tested volume, so planes the parent
 * passed wholly cannot reject them. The order of the planes array fixes the mask bits and the SIMD
 * lanes alike.
 */
#include "cCore/cFrustum.h"

#include <cmath>

namespace {

// A point lies on the inner side when its dot product with (x, y, z) is at least d; the setters
// and tests here rely on this sign.
void SetPlane(cPlane& p, float x, float y, float z, float d) {
    p.x = x;
    p.y = y;
    p.z = z;
    p.d = d;
}

}  // namespace

// Upper limits are stored with both normal and distance negated, so that all planes test the same
// way. A far distance of 100 gives normal (0, -1, 0) and d -100: a point at y 30 scores -30, which
// is at least -100 and so inside.
void cFrustum::SetOrthographic(float nearDistance, float farDistance, float left, float right, float top,
                               float bottom) {
    SetPlane(planes[kFrustumNear], 0.0f, 1.0f, 0.0f, nearDistance);
    SetPlane(planes[kFrustumFar], 0.0f, -1.0f, 0.0f, -farDistance);
    SetPlane(planes[kFrustumLeft], 1.0f, 0.0f, 0.0f, left);
    SetPlane(planes[kFrustumRight], -1.0f, 0.0f, 0.0f, -right);
    SetPlane(planes[kFrustumTop], 0.0f, 0.0f, -1.0f, -top);
    SetPlane(planes[kFrustumBottom], 0.0f, 0.0f, 1.0f, bottom);
}

void cFrustum::GetOrthographic(float& nearDistance, float& farDistance, float& left, float& right, float& top,
                               float& bottom) const {
    nearDistance = planes[kFrustumNear].d;
    farDistance = -planes[kFrustumFar].d;
    left = planes[kFrustumLeft].d;
    right = -planes[kFrustumRight].d;
    top = -planes[kFrustumTop].d;
    bottom = planes[kFrustumBottom].d;
}

void cFrustum::GetOrthographicSize(float& width, float& height) const {
    // The right plane holds -right, so this is right minus left: for -2 and 3 the distances are -2
    // and -3, and the width is 3 + 2 = 5. The absolute value covers swapped sides.
    width = std::fabs(-planes[kFrustumRight].d - planes[kFrustumLeft].d);
    height = std::fabs(-planes[kFrustumTop].d - planes[kFrustumBottom].d);
}

// The four side planes pass through the origin, hence their d of 0, and each is turned by half the
// field of view. At 90 degrees horizontally the left normal is about (0.707, 0.707, 0), so a point
// is inside it when x >= -y.
void cFrustum::SetPerspective(float horizontalFov, float verticalFov, float nearDistance, float farDistance) {
    float a = horizontalFov / 2.0f;
    float b = verticalFov / 2.0f;
    float ca = CosDegrees(a);
    float sa = SinDegrees(a);
    float cb = CosDegrees(b);
    float sb = SinDegrees(b);
    SetPlane(planes[kFrustumNear], 0.0f, 1.0f, 0.0f, nearDistance);
    SetPlane(planes[kFrustumFar], 0.0f, -1.0f, 0.0f, -farDistance);
    SetPlane(planes[kFrustumLeft], ca, sa, 0.0f, 0.0f);
    SetPlane(planes[kFrustumRight], -ca, sa, 0.0f, 0.0f);
    SetPlane(planes[kFrustumTop], 0.0f, sb, -cb, 0.0f);
    SetPlane(planes[kFrustumBottom], 0.0f, sb, cb, 0.0f);
}

// The y of a side normal is the sine of half the angle, so the arcsine undoes SetPerspective. Only
// the left and top planes are read, which assumes a symmetric view; an orthographic frustum has y
// 0 there and gives 0.
void cFrustum::GetFieldOfView(float& horizontalFov, float& verticalFov) const {
    horizontalFov = 2.0f * AsinDegrees(planes[kFrustumLeft].y);
    verticalFov = 2.0f * AsinDegrees(planes[kFrustumTop].y);
}

void cFrustum::GetProjectionExtents(float& nearDistance, float& farDistance, float& left, float& right,
                                    float& top, float& bottom) const {
    nearDistance = planes[kFrustumNear].d;
    farDistance = -planes[kFrustumFar].d;
    const cPlane& l = planes[kFrustumLeft];
    const cPlane& r = planes[kFrustumRight];
    const cPlane& t = planes[kFrustumTop];
    const cPlane& b = planes[kFrustumBottom];
    // Solves the side plane's equation for x at y = nearDistance, leaving out d, so it holds only
    // for side planes through the origin. With a 90 degree view and a near distance of 1 this
    // gives left -1 and right 1. An orthographic frustum would give 0 here.
    left = -l.y * nearDistance / l.x;
    right = -r.y * nearDistance / r.x;
    top = -t.y * nearDistance / t.z;
    bottom = -b.y * nearDistance / b.z;
}

void cFrustum::GetCorners(cVector3 out[8]) const {
    for (int farSide = 0; farSide < 2; ++farSide) {
        const cPlane& depth = planes[farSide ? kFrustumFar : kFrustumNear];
        // Far corners land in slots 4 to 7 in the near order, so out[i] and out[i + 4] are the two
        // ends of one side edge.
        cVector3* o = out + 4 * farSide;
        IntersectThreePlanes(depth, planes[kFrustumBottom], planes[kFrustumLeft], o[0]);
        IntersectThreePlanes(depth, planes[kFrustumBottom], planes[kFrustumRight], o[1]);
        IntersectThreePlanes(depth, planes[kFrustumTop], planes[kFrustumLeft], o[2]);
        IntersectThreePlanes(depth, planes[kFrustumTop], planes[kFrustumRight], o[3]);
    }
}

namespace {

// Planes 4 and 5 fill the second block, whose last two lanes repeat plane 5
// and are ignored.
using PlaneBlock = cPlaneBlock;

// Turns four planes stored as x, y, z, d into one register per component. The aligned loads need
// each plane on a 16-byte boundary, which the alignment of cFrustum and its 16-byte planes
// provide.
PlaneBlock Block(const cPlane& p0, const cPlane& p1, const cPlane& p2, const cPlane& p3) {
    PlaneBlock b = {_mm_load_ps(&p0.x), _mm_load_ps(&p1.x), _mm_load_ps(&p2.x), _mm_load_ps(&p3.x)};
    _MM_TRANSPOSE4_PS(b.nx, b.ny, b.nz, b.d);
    return b;
}

// Dot products of the block's normals with a point, in the engine's order.
__m128 BlockDot(const PlaneBlock& b, __m128 x, __m128 y, __m128 z) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(b.nx, x), _mm_mul_ps(b.ny, y)), _mm_mul_ps(b.nz, z));
}

// The low block gives bits 0 to 3. The & 3 drops the two repeated lanes of the high block before
// its bits move to 4 and 5, so all lanes set gives 0x3F.
uint32_t PlaneBits(__m128 low, __m128 high) {
    return static_cast<uint32_t>(_mm_movemask_ps(low)) | (static_cast<uint32_t>(_mm_movemask_ps(high)) & 3u)
                                                             << 4;
}

// The result of testing plane by plane: any plane outside that the mask does
// not skip gives 0; otherwise the planes passed wholly join the mask. Planes
// already in the mask keep their bits, so they need no skipping here.
uint32_t Combine(uint32_t mask, uint32_t outside, uint32_t inside) {
    // With mask 0x41, being outside plane 0 is ignored because that bit is already set. With mask
    // 0x40, inside bits 0x05 and nothing outside, the result is 0x45; without the 0x40 seed, a
    // volume crossing all planes would return 0 and look culled.
    if (outside & ~mask & kFrustumAllPlanes) {
        return 0;
    }
    return mask | inside;
}

}  // namespace

uint32_t cFrustum::TestSphere(const cSphere& sphere, uint32_t mask) const {
    // With all six planes passed there is nothing left to test, and returning here also saves
    // packing the planes. To test many spheres against one frustum, keep a cFrustumSphereTest
    // instead, since the call below packs them anew each time.
    if ((mask & kFrustumAllPlanes) == kFrustumAllPlanes) {
        return mask;
    }
    return cFrustumSphereTest(*this).TestSphere(sphere, mask);
}

cFrustumSphereTest::cFrustumSphereTest(const cFrustum& frustum)
    : low(Block(frustum.planes[0], frustum.planes[1], frustum.planes[2], frustum.planes[3])),
      high(Block(frustum.planes[4], frustum.planes[5], frustum.planes[5], frustum.planes[5])) {}

uint32_t cFrustumSphereTest::TestSphere(const cSphere& sphere, uint32_t mask) const {
    // Repeated here because callers may use this class directly, without going through
    // cFrustum::TestSphere.
    if ((mask & kFrustumAllPlanes) == kFrustumAllPlanes) {
        return mask;
    }
    const __m128 x = _mm_set1_ps(sphere.x);
    const __m128 y = _mm_set1_ps(sphere.y);
    const __m128 z = _mm_set1_ps(sphere.z);
    const __m128 r = _mm_set1_ps(sphere.radius);
    const __m128 sLo = BlockDot(low, x, y, z);
    const __m128 sHi = BlockDot(high, x, y, z);
    // Outside when d > s + r; wholly inside when d <= s - r.
    uint32_t outside =
        PlaneBits(_mm_cmpgt_ps(low.d, _mm_add_ps(sLo, r)), _mm_cmpgt_ps(high.d, _mm_add_ps(sHi, r)));
    uint32_t inside =
        PlaneBits(_mm_cmple_ps(low.d, _mm_sub_ps(sLo, r)), _mm_cmple_ps(high.d, _mm_sub_ps(sHi, r)));
    return Combine(mask, outside, inside);
}

namespace {

// Per plane, the box corner least inside it (min where the normal component
// is >= 0, else max) and the one most inside it.
void BoxPlaneBits(const PlaneBlock& b, const cBox& box, __m128& inside, __m128& outside) {
    const __m128 zero = _mm_setzero_ps();
    __m128 nearAxis[3], farAxis[3];
    const __m128 normal[3] = {b.nx, b.ny, b.nz};
    const float mins[3] = {box.min.x, box.min.y, box.min.z};
    const float maxs[3] = {box.max.x, box.max.y, box.max.z};
    for (int a = 0; a < 3; ++a) {
        // Each lane becomes all ones or all zeros and serves as a selector below, so four planes
        // choose between min and max without a branch.
        __m128 positive = _mm_cmpge_ps(normal[a], zero);
        __m128 lo = _mm_set1_ps(mins[a]);
        __m128 hi = _mm_set1_ps(maxs[a]);
        nearAxis[a] = _mm_or_ps(_mm_and_ps(positive, lo), _mm_andnot_ps(positive, hi));
        farAxis[a] = _mm_or_ps(_mm_and_ps(positive, hi), _mm_andnot_ps(positive, lo));
    }
    __m128 nearDot = BlockDot(b, nearAxis[0], nearAxis[1], nearAxis[2]);
    __m128 farDot = BlockDot(b, farAxis[0], farAxis[1], farAxis[2]);
    // For normal (1, 0, 0) with d 3 and a box from x 2 to 5, the near dot is 2 and the far dot 5.
    // Neither test holds, so the box crosses the plane and sets no bit.
    inside = _mm_cmple_ps(b.d, nearDot);
    outside = _mm_cmpgt_ps(b.d, farDot);
}

}  // namespace

uint32_t cFrustum::TestBox(const cBox& box, uint32_t mask) const {
    if ((mask & kFrustumAllPlanes) == kFrustumAllPlanes) {
        return mask;
    }
    const PlaneBlock lo = Block(planes[0], planes[1], planes[2], planes[3]);
    const PlaneBlock hi = Block(planes[4], planes[5], planes[5], planes[5]);
    __m128 inLo, outLo, inHi, outHi;
    BoxPlaneBits(lo, box, inLo, outLo);
    BoxPlaneBits(hi, box, inHi, outHi);
    uint32_t inside = PlaneBits(inLo, inHi);
    // A plane passed wholly is never also outside (an inverted box can be both).
    uint32_t outside = PlaneBits(outLo, outHi) & ~inside;
    return Combine(mask, outside, inside);
}

// Planes are transformed one by one and keep their slots, so mask bits mean the same for the new
// frustum.
void cFrustum::SetTransformed(const cFrustum& f, const cTransform& x) {
    for (int i = 0; i < 6; ++i) {
        planes[i].SetTransformed(f.planes[i], x);
    }
}

void cFrustum::SetInverseTransformed(const cFrustum& f, const cTransform& x) {
    for (int i = 0; i < 6; ++i) {
        planes[i].SetInverseTransformed(f.planes[i], x);
    }
}
