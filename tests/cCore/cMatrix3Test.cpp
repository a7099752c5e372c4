/*
 * Tests 3x3 rotation matrices whose rows are right, forward and up, with heading turning forward
 * towards -x. Builders from angles, directions, axes and quaternions are checked against exact
 * matrices or by converting there and back. Exact comparisons cover cases such as the identity and
 * the poles, while general rotations get small tolerances. Products, orthonormalising and the
 * reading of heading and pitch from the forward row follow.
 */
#include "cCore/cMatrix3.h"

#include "cCore/cQuaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

bool BitsEqual(const cMatrix3& a, const cMatrix3& b) {
    // Compares every byte, so the fourth float of each row counts too, and -0 differs from 0.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void ExpectNear(const cMatrix3& a, const cMatrix3& b, float tolerance) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // Looks at the nine rotation elements only; the rows' fourth floats are left out.
            EXPECT_NEAR(a.Get(r, c), b.Get(r, c), tolerance) << r << "," << c;
        }
    }
}

cMatrix3 Rows(cVector3 r0, cVector3 r1, cVector3 r2) {
    return {r0, r1, r2};
}

}  // namespace

TEST(cMatrix3, ExactBuilders) {
    const cMatrix3 identity = Matrix3Identity();
    cMatrix3 m;
    // The fill pattern makes any element that the builder fails to write show up in the byte
    // comparison.
    std::memset(&m, 0xCD, sizeof m);
    m.SetFromEuler(0, 0, 0);
    EXPECT_TRUE(BitsEqual(m, identity));
    std::memset(&m, 0xCD, sizeof m);
    m.SetFromHeadingPitch(0, 0);
    EXPECT_TRUE(BitsEqual(m, identity));
    std::memset(&m, 0xCD, sizeof m);
    m.SetFromHeading(0);
    EXPECT_TRUE(BitsEqual(m, identity));

    m.SetFromHeading(360.0f);  // cos and sin of 2*pi, rounded
    EXPECT_FALSE(m.Equals(identity));
    EXPECT_NEAR(m.row0.y, 0.0f, 1e-6f);

    m.SetFromHeading(90.0f);
    EXPECT_NEAR(m.row1.x, -1.0f, 1e-7f);  // forward turns towards -x
    EXPECT_FLOAT_EQ(m.GetHeading(), 90.0f);

    m = Rows({-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0});
    EXPECT_EQ(m.GetHeading(), 180.0f);

    // Pole: forward exactly (0, 0, 1): heading 0, pitch 90, roll from rows 0 and 2.
    m = Rows({0.8f, 0.6f, 0, 0}, {0, 0, 1, 0}, {0.6f, -0.8f, 0, 0});
    float h, p, r;
    m.GetEuler(h, p, r);
    EXPECT_EQ(h, 0.0f);
    EXPECT_EQ(p, 90.0f);
    // At the pole heading and roll turn about the same axis, so heading is fixed at 0 and roll
    // takes all of it: atan2(0.6, 0.8) is about 36.87 degrees.
    EXPECT_EQ(r, Atan2Degrees(0.6f, 0.8f));
    m.row1 = {0, 0, -1, 0};
    m.GetEuler(h, p, r);
    EXPECT_EQ(p, -90.0f);
    EXPECT_EQ(h, 0.0f);

    // Direction builders: the up hint at the pole, the identity straight ahead.
    m.SetFromDirection({0, 0, 1, 0});
    // The direction becomes row 1. Looking straight up, the right row stays on x and the up row
    // turns to -y.
    EXPECT_TRUE(m.Equals(Rows({1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0})));
    m.SetFromDirection({0, 1, 0, 0});
    EXPECT_TRUE(m.Equals(identity));

    cVector3 axis;
    float angle;
    // No rotation has no axis of its own; z with angle 0 is the defined answer.
    identity.GetAxisAngle(axis, angle);
    EXPECT_EQ(axis.x, 0.0f);
    EXPECT_EQ(axis.y, 0.0f);
    EXPECT_EQ(axis.z, 1.0f);
    EXPECT_EQ(angle, 0.0f);
}

TEST(cMatrix3, EulerRoundTripOverGrid) {
    // The grid stops short of pitch 90, where heading and roll cannot be told apart, and of 180,
    // where rounding could flip the sign of an angle.
    for (float heading = -175.0f; heading < 180.0f; heading += 25.0f) {
        for (float pitch = -85.0f; pitch <= 85.0f; pitch += 17.0f) {
            for (float roll = -170.0f; roll < 180.0f; roll += 34.0f) {
                cMatrix3 m;
                m.SetFromEuler(heading, pitch, roll);
                float h, p, r;
                m.GetEuler(h, p, r);
                EXPECT_NEAR(h, heading, 1e-3f);
                EXPECT_NEAR(p, pitch, 1e-3f);
                EXPECT_NEAR(r, roll, 1e-3f);
                cVector3 forward;
                forward.SetFromHeadingPitch(heading, pitch);
                // The vector and matrix builders must agree on forward with a tolerance of 0.
                EXPECT_TRUE(forward.IsNearlyEqual(m.row1, 0.0f));
            }
        }
    }
}

TEST(cMatrix3, AxisAngleAndQuaternionRoundTrips) {
    const float angles[][3] = {{30, 20, 10}, {-120, 45, 170}, {179, -80, -30}, {0, 0, 90}, {10, 0, 0}};
    for (const auto& a : angles) {
        cMatrix3 m;
        m.SetFromEuler(a[0], a[1], a[2]);
        cVector3 axis;
        float angle;
        m.GetAxisAngle(axis, angle);
        cMatrix3 back;
        back.SetFromAxisAngle(axis, angle);
        // Compared as matrices, since different numbers can describe one rotation: a quaternion
        // and its negative, for example.
        ExpectNear(back, m, 1e-5f);

        cQuaternion q;
        q.SetFromMatrix(m);
        back.SetFromQuaternion(q);
        ExpectNear(back, m, 1e-5f);
    }
}

TEST(cMatrix3, ProductsDeterminantAndOrthonormalise) {
    cMatrix3 a, b, ab, check;
    a.SetFromEuler(30, 0, 0);
    b.SetFromEuler(0, 40, 0);
    // The first factor is applied first, which the two separate rotations below confirm.
    ab.SetProduct(a, b);
    cVector3 v = {1, 2, 3, 0}, viaA, viaBoth, direct;
    viaA.SetRotated(v, a);
    viaBoth.SetRotated(viaA, b);  // a then b
    direct.SetRotated(v, ab);
    EXPECT_TRUE(direct.IsNearlyEqual(viaBoth, 1e-5f));
    // A rotation times its own transpose is the identity.
    check.SetProductTransposed(ab, ab);
    ExpectNear(check, Matrix3Identity(), 1e-6f);
    EXPECT_NEAR(ab.GetDeterminant(), 1.0f, 1e-6f);
    // The output may be one of the inputs here, so the product must not overwrite elements it
    // still has to read.
    a.SetProduct(a, b);  // output aliasing an input
    EXPECT_TRUE(a.Equals(ab));

    // A skewed left-handed basis: row 2 keeps its direction, handedness survives.
    cMatrix3 m = Rows({2, 0.3f, 0.1f, 0}, {0.2f, 1.5f, -0.2f, 0}, {0.1f, 0.1f, -3, 0});
    // About -8.8; the negative sign marks the basis as left-handed.
    float det = m.GetDeterminant();
    // Copied before the call, because Orthonormalise rewrites the rows.
    cVector3 up = m.row2;
    up.Normalise();
    m.Orthonormalise();
    EXPECT_TRUE(m.row2.IsNearlyEqual(up, 1e-6f));
    EXPECT_FALSE(m.HasNonUnitRows(1e-3f));
    EXPECT_NEAR(m.row0.Dot(m.row1), 0.0f, 1e-6f);
    EXPECT_NEAR(m.row0.Dot(m.row2), 0.0f, 1e-6f);
    // A positive product means that both determinants have the same sign, so the basis was not
    // mirrored.
    EXPECT_GT(det * m.GetDeterminant(), 0.0f);
    EXPECT_NEAR(std::fabs(m.GetDeterminant()), 1.0f, 1e-5f);

    // The other rows still have unit length, so row 0 alone decides. Squared lengths are compared
    // with the squared tolerance.
    m.row0.Scale(1.1f);
    EXPECT_TRUE(m.HasNonUnitRows(0.4f));   // |1.21 - 1| > 0.16
    EXPECT_FALSE(m.HasNonUnitRows(0.5f));  // 0.21 <= 0.25
}

namespace {

TEST(cMatrix3, HeadingPitchOfTheForwardRow) {
    struct Case {
        cVector3 forward;
        float heading, pitch;
    };
    const Case cases[] = {
        {{0.0f, 1.0f, 0.0f, 0.0f}, 0.0f, 0.0f},
        {{-1.0f, 0.0f, 0.0f, 0.0f}, 90.0f, 0.0f},
        {{1.0f, 0.0f, 0.0f, 0.0f}, -90.0f, 0.0f},
        {{0.0f, -1.0f, 0.0f, 0.0f}, 180.0f, 0.0f},    // atan2 gives -180: moved to 180
        {{-0.0f, -1.0f, 0.0f, 0.0f}, 180.0f, 0.0f},   // and +180 stays
        {{0.0f, 0.6f, 0.8f, 0.0f}, 0.0f, 53.130102f},
        {{0.0f, 0.0f, 1.5f, 0.0f}, 0.0f, 90.0f},      // beyond 1: clamped
        {{0.0f, 0.0f, -1.5f, 0.0f}, 0.0f, -90.0f},
    };
    for (const Case& c : cases) {
        // Rows 0 and 2 are zero, so the angles can come from the forward row alone.
        cMatrix3 m{};
        m.row1 = c.forward;
        // Starting at 7 exposes an output that was never written.
        float h = 7.0f, p = 7.0f;
        m.GetHeadingPitch(h, p);
        EXPECT_NEAR(h, c.heading, 1e-4f) << c.forward.x << " " << c.forward.y << " " << c.forward.z;
        // Heading lies above -180 and up to 180, so straight back has a single value.
        EXPECT_GT(h, -180.0f);
        EXPECT_NEAR(p, c.pitch, 1e-4f) << c.forward.z;
    }
    // A general heading and pitch must survive the way through the matrix.
    cMatrix3 m;
    m.SetFromHeadingPitch(-135.0f, 20.0f);
    float h = 0.0f, p = 0.0f;
    m.GetHeadingPitch(h, p);
    EXPECT_NEAR(h, -135.0f, 1e-3f);
    EXPECT_NEAR(p, 20.0f, 1e-3f);
}

}  // namespace
