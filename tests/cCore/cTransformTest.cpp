/*
 * Checks building, inverting, combining, comparing and storing transforms made of a 3x3 rotation
 * and a translation. Inverses are tested by multiplying them with their source and expecting the
 * identity within a small tolerance. Storage is tested byte for byte against a hand-built buffer
 * and then by a round trip. The fourth component, w, is given odd values in places to show where
 * it is ignored.
 */
#include "cCore/cTransform.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemoryStream.h"
#include "tests/kit/kit.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

void ExpectNear(const cMatrix3& a, const cMatrix3& b, float tolerance) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(a.Get(r, c), b.Get(r, c), tolerance) << r << "," << c;
        }
    }
}

cTransform Placement(float h, float p, float r, cVector3 t) {
    cTransform x;
    x.rotation.SetFromEuler(h, p, r);
    x.translation = t;
    return x;
}

}  // namespace

TEST(cTransform, InverseOfScaledRotations) {
    cTransform x = Placement(30, 20, 10, {1, 2, 3, 0});
    cTransform tiny;
    tiny.SetScaled(x, 0.001f, 0.001f, 0.001f);  // determinant 1e-9: singular
    cTransform inv;
    // With a determinant this small SetInverse does not divide by it: the rotation becomes the
    // identity and the translation is just negated. The result is -1, -2, -3 because SetScaled
    // leaves the translation unscaled.
    inv.SetInverse(tiny);
    EXPECT_TRUE(inv.rotation.Equals(Matrix3Identity()));
    EXPECT_EQ(inv.translation.x, -1.0f);
    EXPECT_EQ(inv.translation.y, -2.0f);
    EXPECT_EQ(inv.translation.z, -3.0f);

    cTransform doubled;
    doubled.SetScaled(x, 2, 2, 2);
    inv.SetInverse(doubled);
    cMatrix3 expected;
    // The inverse of a rotation scaled by 2 is its transpose scaled by one half, so the expected
    // matrix needs no general inversion.
    expected.SetTranspose(x.rotation);
    expected.row0.Scale(0.5f);
    expected.row1.Scale(0.5f);
    expected.row2.Scale(0.5f);
    ExpectNear(inv.rotation, expected, 1e-6f);
    cTransform both;
    both.SetProduct(doubled, inv);
    ExpectNear(both.rotation, Matrix3Identity(), 1e-6f);
    EXPECT_TRUE(both.translation.IsNearlyEqual({0, 0, 0, 0}, 1e-5f));
}

TEST(cTransform, RigidInverseAndProductOrder) {
    cTransform x = Placement(-70, 35, 120, {4, -5, 6, 0});
    cTransform inv, both;
    TransformSetRigidInverse(inv, x);
    EXPECT_EQ(inv.rotation.row0.w, 0.0f);
    both.SetProduct(x, inv);
    ExpectNear(both.rotation, Matrix3Identity(), 1e-6f);
    EXPECT_TRUE(both.translation.IsNearlyEqual({0, 0, 0, 0}, 1e-6f));

    // SetProduct(a, b) is a then b.
    cTransform a = Placement(90, 0, 0, {1, 0, 0, 0});
    cTransform b = Placement(0, 0, 0, {0, 0, 5, 0});
    cTransform ab;
    ab.SetProduct(a, b);
    cVector3 p = {0, 1, 0, 1}, viaA, viaBoth, direct;
    // Turning by 90 takes (0, 1, 0) to (-1, 0, 0), and the translation of a brings it to the
    // origin. Then b lifts it to (0, 0, 5), which the combined transform must reach in one step.
    a.TransformPoint(p, viaA);
    b.TransformPoint(viaA, viaBoth);
    ab.TransformPoint(p, direct);
    EXPECT_TRUE(direct.IsNearlyEqual(viaBoth, 1e-6f));
    EXPECT_TRUE(direct.IsNearlyEqual({0, 0, 5, 0}, 1e-6f));

    EXPECT_FALSE(TransformDiffers(ab, ab));
    cTransform moved = ab;
    moved.translation.w = 99.0f;  // w is not compared
    EXPECT_FALSE(TransformDiffers(ab, moved));
    moved.translation.z += 1e-3f;
    EXPECT_TRUE(TransformDiffers(ab, moved));
    moved = ab;
    // A rotation entry this small must still count as a difference, although the matrix checks
    // above would accept it within their 1e-6.
    moved.rotation.row2.x = 1e-7f;
    EXPECT_TRUE(TransformDiffers(ab, moved));
}

TEST(cTransform, EulerScaleTranslationAndIdentity) {
    cTransform x;
    // The arguments are angles, scale and translation, in that order. With zero angles the scale
    // appears unchanged on the diagonal.
    x.SetFromEulerScaleTranslation({0, 0, 0, 0}, {2, 3, 4, 0}, {7, 8, 9, 0});
    EXPECT_EQ(x.rotation.row0.x, 2.0f);
    EXPECT_EQ(x.rotation.row1.y, 3.0f);
    EXPECT_EQ(x.rotation.row2.z, 4.0f);
    EXPECT_EQ(x.translation.y, 8.0f);
    cTransform id = TransformIdentity();
    EXPECT_TRUE(id.rotation.Equals(Matrix3Identity()));
    EXPECT_EQ(id.translation.x, 0.0f);
}

TEST(cTransform, StoresTranslationThenRowsWithoutW) {
    cTransform x;
    // The 100 in each w must not reach the stream; if one did, the byte comparison below would
    // fail.
    x.rotation.row0 = {1.0f, 2.0f, 3.0f, 100.0f};
    x.rotation.row1 = {4.0f, 5.0f, 6.0f, 100.0f};
    x.rotation.row2 = {7.0f, 8.0f, 9.0f, 100.0f};
    x.translation = {10.0f, 11.0f, 12.0f, 100.0f};
    cMemoryStream stream;
    cChunkWriter writer(stream);
    x.Write(writer);
    kit::Bytes expected;
    for (float f : {10.0f, 11.0f, 12.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f}) {
        uint32_t bits;
        // Copying the bits makes the comparison exact, with no float tolerance or conversion.
        std::memcpy(&bits, &f, 4);
        expected.U32(bits);
    }
    EXPECT_TRUE(kit::SameBytes(expected.Get(), stream.Bytes()));

    cTransform back = TransformIdentity();
    back.rotation.row1.w = -3.0f;
    // Writing left the position at the end, so it has to go back to the start before reading.
    stream.Seek(0);
    cChunkReader reader(stream);
    back.Read(reader);
    // Twelve floats of 4 bytes make 48: three for the translation and nine for the rows.
    EXPECT_EQ(stream.GetPosition(), 48u);
    EXPECT_EQ(back.translation.z, 12.0f);
    EXPECT_EQ(back.rotation.row0.x, 1.0f);
    EXPECT_EQ(back.rotation.row2.y, 8.0f);
    EXPECT_EQ(back.rotation.row1.w, -3.0f);  // w lanes untouched
    cMemoryStream again;
    cChunkWriter rewriter(again);
    back.Write(rewriter);
    EXPECT_TRUE(kit::SameBytes(stream.Bytes(), again.Bytes()));
}
