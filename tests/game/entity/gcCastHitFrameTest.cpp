/*
 * Checks the frame that CastHitFrame builds around a surface normal. Each sample normal must come
 * back unchanged as row 1, with three unit rows at right angles and a fixed handedness, and three
 * axis-aligned normals then pin which way row 0 points.
 */
#include "game/entity/gcCastHitFrame.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(CastHitFrame, IsOrthonormalWithRowOneTheNormal) {
    const float s = 1.0f / std::sqrt(3.0f);
    // The last normal leans only 0.001 off +y, so its cross product with (0, -1, 0) is about 0.001
    // long before normalising.
    const cVector3 normals[] = {
        {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f},
        {s, s, s, 0.0f},          {1.0f, 0.0f, 0.0f, 0.0f},  {0.0f, 0.9999995f, 0.001f, 0.0f},
    };
    for (const cVector3& n : normals) {
        const cMatrix3 m = CastHitFrame(n);
        EXPECT_EQ(m.row1.x, n.x);
        EXPECT_EQ(m.row1.y, n.y);
        EXPECT_EQ(m.row1.z, n.z);
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR(m.Row(a).Length(), 1.0f, 1e-3f) << n.x << " " << n.y << " " << n.z << " row " << a;
            for (int b = a + 1; b < 3; ++b) {
                EXPECT_NEAR(m.Row(a).Dot(m.Row(b)), 0.0f, 1e-3f) << n.x << " " << n.y << " " << n.z;
            }
        }
        cVector3 cross;
        cross.SetCross(m.row1, m.row0);
        EXPECT_NEAR(cross.Dot(m.row2), 1.0f, 1e-3f) << "row 2 is n x row 0";
    }
    // The reference axes: (0, 0, -1) about +y, (0, 0, 1) about -y, else (0, -1, 0).
    EXPECT_NEAR(CastHitFrame({0.0f, 1.0f, 0.0f, 0.0f}).row0.x, -1.0f, 1e-6f);
    EXPECT_NEAR(CastHitFrame({0.0f, -1.0f, 0.0f, 0.0f}).row0.x, -1.0f, 1e-6f);
    EXPECT_NEAR(CastHitFrame({0.0f, 0.0f, 1.0f, 0.0f}).row0.x, 1.0f, 1e-6f);
}

}  // namespace
