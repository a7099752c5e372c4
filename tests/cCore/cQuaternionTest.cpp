/*
 * Checks conversion from matrices, interpolation, normalising, products and Euler angles of
 * cQuaternion, partly against cMatrix3 as an independent reference.
 */
#include "cCore/cQuaternion.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Compares bits, so even a rounding difference or a -0 in place of 0 counts as unequal.
bool BitsEqual(const cQuaternion& a, const cQuaternion& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

TEST(cQuaternion, SetFromMatrixDiagonalBranch) {
    // The trace is -1, so w is 0 and cannot serve as divisor; the result must come from the
    // largest diagonal element, here z.
    cMatrix3 m = {{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}};
    cQuaternion q;
    q.SetFromMatrix(m);
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.y, 0.0f);
    EXPECT_EQ(q.z, 1.0f);
    EXPECT_EQ(q.w, 0.0f);

    // Half turn about (1, 1, 0): trace -1 and a tie on the diagonal.
    cMatrix3 halfTurn = {{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, -1, 0}};
    q.SetFromMatrix(halfTurn);
    EXPECT_NEAR(q.x, 0.70710678f, 1e-6f);
    EXPECT_NEAR(q.y, 0.70710678f, 1e-6f);
    EXPECT_EQ(q.z, 0.0f);
    EXPECT_EQ(q.w, 0.0f);
}

TEST(cQuaternion, SlerpEqualAndOppositeInputs) {
    cQuaternion q = {0.1f, 0.2f, 0.3f, 0.927362f};
    cQuaternion r;
    // Equal inputs must return q bit for bit at any t tried, even at 7, outside 0 to 1.
    for (float t : {0.0f, 0.3f, 1.0f, 7.0f}) {
        r.Slerp(q, q, t);
        EXPECT_TRUE(BitsEqual(r, q)) << t;
    }
    // The negated quaternion is the same rotation. Blending the components plainly at 0.5 would
    // cancel to zero.
    cQuaternion negated = {-q.x, -q.y, -q.z, -q.w};
    r.Slerp(q, negated, 0.5f);
    EXPECT_TRUE(BitsEqual(r, q));

    // Quarter turns about z: the half-way point is the eighth turn.
    cQuaternion a = {0, 0, 0, 1};
    cQuaternion b = {0, 0, 0.70710678f, 0.70710678f};
    r.Slerp(a, b, 0.5f);
    EXPECT_NEAR(r.z, 0.38268343f, 1e-6f);
    EXPECT_NEAR(r.w, 0.92387953f, 1e-6f);
}

TEST(cQuaternion, NormaliseProductAndEuler) {
    cQuaternion q = {0, 3, 0, 4};
    // The return value is the former length: sqrt(3 * 3 + 4 * 4) = 5.
    EXPECT_EQ(q.Normalise(), 5.0f);
    EXPECT_NEAR(q.y, 0.6f, 1e-7f);
    EXPECT_NEAR(q.w, 0.8f, 1e-7f);
    cQuaternion zero = {0, 0, 0, 0};
    // A zero quaternion reports 0 and stays zero instead of being divided by its length.
    EXPECT_EQ(zero.Normalise(), 0.0f);
    EXPECT_EQ(zero.w, 0.0f);

    // SetProduct(a, b) is the rotation of the matrix product b * a (b applied first).
    cMatrix3 ma, mb, mab, fromQ;
    ma.SetFromEuler(30, 10, 0);
    mb.SetFromEuler(-50, 0, 20);
    // The matrix operands stand in the opposite order to those of qab below.
    mab.SetProduct(mb, ma);
    cQuaternion qa, qb, qab;
    qa.SetFromMatrix(ma);
    qb.SetFromMatrix(mb);
    qab.SetProduct(qa, qb);
    fromQ.SetFromQuaternion(qab);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(fromQ.Get(r, c), mab.Get(r, c), 1e-5f);
        }
    }
    cVector3 angles;
    qa.GetEuler(angles);
    EXPECT_NEAR(angles.x, 30.0f, 1e-3f);
    EXPECT_NEAR(angles.y, 10.0f, 1e-3f);
    EXPECT_NEAR(angles.z, 0.0f, 1e-3f);
}
