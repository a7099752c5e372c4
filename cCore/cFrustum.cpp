#include "cCore/cFrustum.h"

#include <cmath>

namespace {

void SetPlane(cPlane& p, float x, float y, float z, float d) {
    p.x = x;
    p.y = y;
    p.z = z;
    p.d = d;
}

}  // namespace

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
    width = std::fabs(-planes[kFrustumRight].d - planes[kFrustumLeft].d);
    height = std::fabs(-planes[kFrustumTop].d - planes[kFrustumBottom].d);
}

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
    left = -l.y * nearDistance / l.x;
    right = -r.y * nearDistance / r.x;
    top = -t.y * nearDistance / t.z;
    bottom = -b.y * nearDistance / b.z;
}

void cFrustum::GetCorners(cVector3 out[8]) const {
    for (int farSide = 0; farSide < 2; ++farSide) {
        const cPlane& depth = planes[farSide ? kFrustumFar : kFrustumNear];
        cVector3* o = out + 4 * farSide;
        IntersectThreePlanes(depth, planes[kFrustumBottom], planes[kFrustumLeft], o[0]);
        IntersectThreePlanes(depth, planes[kFrustumBottom], planes[kFrustumRight], o[1]);
        IntersectThreePlanes(depth, planes[kFrustumTop], planes[kFrustumLeft], o[2]);
        IntersectThreePlanes(depth, planes[kFrustumTop], planes[kFrustumRight], o[3]);
    }
}

uint32_t cFrustum::TestSphere(const cSphere& sphere, uint32_t mask) const {
    for (int i = 0; i < 6; ++i) {
        uint32_t bit = 1u << i;
        if (mask & bit) {
            continue;
        }
        const cPlane& p = planes[i];
        float s = (p.x * sphere.x + p.y * sphere.y) + p.z * sphere.z;
        if (p.d > s + sphere.radius) {
            return 0;
        }
        if (p.d <= s - sphere.radius) {
            mask |= bit;
        }
    }
    return mask;
}

uint32_t cFrustum::TestBox(const cBox& box, uint32_t mask) const {
    for (int i = 0; i < 6; ++i) {
        uint32_t bit = 1u << i;
        if (mask & bit) {
            continue;
        }
        const cPlane& p = planes[i];
        // The corner least inside the plane, and the one most inside it.
        float nx = p.x >= 0.0f ? box.min.x : box.max.x;
        float ny = p.y >= 0.0f ? box.min.y : box.max.y;
        float nz = p.z >= 0.0f ? box.min.z : box.max.z;
        float fx = p.x >= 0.0f ? box.max.x : box.min.x;
        float fy = p.y >= 0.0f ? box.max.y : box.min.y;
        float fz = p.z >= 0.0f ? box.max.z : box.min.z;
        if (p.d <= (p.x * nx + p.y * ny) + p.z * nz) {
            mask |= bit;
        } else if (p.d > (p.x * fx + p.y * fy) + p.z * fz) {
            return 0;
        }
    }
    return mask;
}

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
