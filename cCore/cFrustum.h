#pragma once
// View frustums: six planes (near, far, left, right, top, bottom) whose inside
// is their positive side; the view looks along +y. Culling takes a plane mask
// (plane i is bit 1 << i): planes already set were passed wholly by the
// parent and are skipped. Callers seed the mask with kFrustumRootMask so that
// a visible object never yields 0.
#include "cCore/cBox.h"
#include "cCore/cSphere.h"

enum : uint32_t {
    kFrustumNear = 0,
    kFrustumFar = 1,
    kFrustumLeft = 2,
    kFrustumRight = 3,
    kFrustumTop = 4,
    kFrustumBottom = 5,
    kFrustumRootMask = 0x40,
    kFrustumAllPlanes = 0x3F,
};

struct alignas(16) cFrustum {
    cPlane planes[6];

    void SetOrthographic(float nearDistance, float farDistance, float left, float right, float top,
                         float bottom);
    // The six arguments of SetOrthographic.
    void GetOrthographic(float& nearDistance, float& farDistance, float& left, float& right, float& top,
                         float& bottom) const;
    void GetOrthographicSize(float& width, float& height) const;
    // Fields of view in degrees.
    void SetPerspective(float horizontalFov, float verticalFov, float nearDistance, float farDistance);
    void GetFieldOfView(float& horizontalFov, float& verticalFov) const;
    // The side extents on the near plane.
    void GetProjectionExtents(float& nearDistance, float& farDistance, float& left, float& right, float& top,
                              float& bottom) const;
    // Near bottom-left, bottom-right, top-left, top-right, then the same on the far plane.
    void GetCorners(cVector3 out[8]) const;

    // 0 when outside; else the mask with the planes passed wholly added.
    uint32_t TestSphere(const cSphere& sphere, uint32_t mask) const;
    uint32_t TestBox(const cBox& box, uint32_t mask) const;

    void SetTransformed(const cFrustum& f, const cTransform& x);
    void SetInverseTransformed(const cFrustum& f, const cTransform& x);
};

// Four planes side by side: x, y, z and d of each in one lane.
struct cPlaneBlock {
    __m128 nx, ny, nz, d;
};

// A frustum's planes packed once for testing many spheres against it, with
// the results of cFrustum::TestSphere.
class cFrustumSphereTest {
public:
    explicit cFrustumSphereTest(const cFrustum& frustum);
    uint32_t TestSphere(const cSphere& sphere, uint32_t mask) const;

private:
    cPlaneBlock low;   // planes 0 to 3
    cPlaneBlock high;  // planes 4 and 5, then plane 5 twice more (ignored)
};

static_assert(sizeof(cFrustum) == 96 && alignof(cFrustum) == 16);
static_assert(std::is_trivially_copyable_v<cFrustum>);
