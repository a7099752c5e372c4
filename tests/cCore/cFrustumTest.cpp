/*
 * Builds perspective and orthographic frustums, reads their dimensions back and culls spheres and
 * boxes against them. The view looks along +y with x to the right and z up. Tests take a mask and
 * return it with a bit added for each plane the volume is wholly inside, or 0 once it is outside a
 * plane, so a result can serve as the mask for whatever the volume encloses.
 */
#include "cCore/cFrustum.h"

#include <gtest/gtest.h>

namespace {

// At near distance 1 the half extents are tan 45 = 1 and tan 30 = 0.577; at far distance 100 they
// are a hundred times larger.
cFrustum View() {
    cFrustum f;
    f.SetPerspective(90, 60, 1, 100);
    return f;
}

}  // namespace

TEST(cFrustum, BuildersAndReadBacks) {
    cFrustum f = View();
    float h, v;
    f.GetFieldOfView(h, v);
    EXPECT_NEAR(h, 90.0f, 1e-4f);
    EXPECT_NEAR(v, 60.0f, 1e-4f);

    float n, fa, l, r, t, b;
    f.GetProjectionExtents(n, fa, l, r, t, b);
    EXPECT_EQ(n, 1.0f);
    EXPECT_EQ(fa, 100.0f);
    EXPECT_NEAR(l, -1.0f, 1e-6f);
    EXPECT_NEAR(r, 1.0f, 1e-6f);
    EXPECT_NEAR(t, 0.57735027f, 1e-6f);
    EXPECT_NEAR(b, -0.57735027f, 1e-6f);

    cVector3 corners[8];
    f.GetCorners(corners);
    EXPECT_TRUE(corners[0].IsNearlyEqual({-1, 1, -0.57735027f, 0}, 1e-5f));    // near bottom-left
    EXPECT_TRUE(corners[3].IsNearlyEqual({1, 1, 0.57735027f, 0}, 1e-5f));      // near top-right
    EXPECT_TRUE(corners[5].IsNearlyEqual({100, 100, -57.735027f, 0}, 1e-3f));  // far bottom-right

    cFrustum o;
    o.SetOrthographic(0.5f, 300, -7.25f, 8.5f, 3.75f, -2.125f);
    o.GetOrthographic(n, fa, l, r, t, b);
    EXPECT_EQ(n, 0.5f);
    EXPECT_EQ(fa, 300.0f);
    EXPECT_EQ(l, -7.25f);
    EXPECT_EQ(r, 8.5f);
    EXPECT_EQ(t, 3.75f);
    EXPECT_EQ(b, -2.125f);
    float width, height;
    o.GetOrthographicSize(width, height);
    EXPECT_EQ(width, 15.75f);
    EXPECT_EQ(height, 5.875f);
    EXPECT_EQ(o.TestSphere({0, 1, 0, 0.1f}, kFrustumRootMask), 0x7Fu);
    // The centre lies 0.1 beyond the right side at 8.5, more than the radius of 0.05, so the
    // sphere is culled.
    EXPECT_EQ(o.TestSphere({8.6f, 1, 0, 0.05f}, kFrustumRootMask), 0u);
}

// 0x40 alone means no plane has been passed yet. In 0x42 the far plane's bit is set, so that plane
// is skipped and a sphere at 200 survives. Straddling near, the box reaches 0.5 up at y 0.5, where
// the view is 0.29 high, so it also lacks bits 4 and 5.
TEST(cFrustum, MaskedCulling) {
    const cFrustum f = View();
    // Each sphere also as its bounding box, which straddles more planes.
    struct Case {
        const char* name;
        cSphere s;
        uint32_t mask;
        uint32_t sphere;
        uint32_t box;
    };
    const Case cases[] = {
        {"straddles all six", {0, 50, 0, 1000}, 0x40, 0x40, 0x40},
        {"wholly inside", {0, 50, 0, 1}, 0x40, 0x7F, 0x7F},
        {"beyond far", {0, 200, 0, 1}, 0x40, 0, 0},
        {"far plane already passed", {0, 200, 0, 1}, 0x42, 0x7F, 0x7F},
        {"straddles near", {0, 1, 0, 0.5f}, 0x40, 0x7E, 0x4E},
        {"all planes passed", {0, -500, 0, 1}, 0x7F, 0x7F, 0x7F},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(f.TestSphere(c.s, c.mask), c.sphere) << c.name;
        cBox box = {{c.s.x - c.s.radius, c.s.y - c.s.radius, c.s.z - c.s.radius, 0},
                    {c.s.x + c.s.radius, c.s.y + c.s.radius, c.s.z + c.s.radius, 0}};
        EXPECT_EQ(f.TestBox(box, c.mask), c.box) << c.name;
    }
    // An inverted box: each plane finds its nearest corner inside before it
    // looks at the farthest, so no plane culls it.
    EXPECT_EQ(f.TestBox({{1, 2, 1, 0}, {-1, 0.5f, -1, 0}}, kFrustumRootMask), 0x7Fu);
}

// The far plane lands at x = 5 - 100 = -95. A sphere at -20 is 25 ahead of the viewpoint and one
// at 30 is 25 behind it. The inverse transform brings back the first view's far distance.
TEST(cFrustum, TransformedPlanesFollowTheView) {
    cTransform x;
    x.rotation.SetFromHeading(90);  // looks along -x
    x.translation = {5, 0, 0, 0};
    cFrustum world, local;
    world.SetTransformed(View(), x);
    EXPECT_EQ(world.TestSphere({-20, 0, 0, 1}, kFrustumRootMask), 0x7Fu);
    EXPECT_EQ(world.TestSphere({30, 0, 0, 1}, kFrustumRootMask), 0u);
    local.SetInverseTransformed(world, x);
    EXPECT_EQ(local.TestSphere({0, 50, 0, 1}, kFrustumRootMask), 0x7Fu);
    EXPECT_NEAR(local.planes[kFrustumFar].d, -100.0f, 1e-4f);
}
