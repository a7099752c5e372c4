/*
 * Checks 4x4 matrices built from a rotation and a translation: element layout, product, transpose
 * and the test for orthographic projections.
 */
#include "cCore/cMatrix4.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

cTransform Placement(float h, float p, float r, cVector3 t) {
    cTransform x;
    x.rotation.SetFromEuler(h, p, r);
    x.translation = t;
    return x;
}

}  // namespace

TEST(cMatrix4, FromTransformProductAndProjectionTest) {
    cTransform x = Placement(30, 20, 10, {1, 2, 3, 0});
    cMatrix4 m;
    m.SetFromTransform(x);
    EXPECT_EQ(m.m[0][3], 0.0f);
    EXPECT_EQ(m.m[3][3], 1.0f);
    // The translation fills row 3, so this is its y; transposing moves it to column 3.
    EXPECT_EQ(m.m[3][1], 2.0f);

    cMatrix4 identity = cMatrix4::GetIdentity();
    cMatrix4 product;
    product.SetProduct(m, identity);
    // Multiplying by the identity must not change a single bit.
    EXPECT_EQ(std::memcmp(&product, &m, sizeof m), 0);

    cMatrix4 t, tt;
    t.SetTranspose(m);
    EXPECT_EQ(t.m[1][3], 2.0f);
    tt.SetTranspose(t);
    EXPECT_EQ(std::memcmp(&tt, &m, sizeof m), 0);

    cMatrix4 ortho;
    ortho.SetIdentity();
    ortho.m[3][0] = 0;
    ortho.m[3][2] = -1;  // row2 . row3 = -1
    EXPECT_TRUE(ortho.IsOrthographicProjection());
    EXPECT_FALSE(identity.IsOrthographicProjection());
}

#ifndef NDEBUG
TEST(cMatrix4DeathTest, ProductIntoAnInputAsserts) {
    cMatrix4 m = cMatrix4::GetIdentity();
    // Needs active assertions, hence the guard around this test.
    EXPECT_DEATH(m.SetProduct(m, m), "third matrix");
}
#endif
