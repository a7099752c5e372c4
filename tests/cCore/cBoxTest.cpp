/*
 * Checks how a box grows, maps into a local frame, classifies spheres and boxes, and passes
 * through a stream. Box() builds the fixed boxes with w at 0, and boxes that must start out empty
 * go through Reset() first. Expected numbers are small enough to work out by hand.
 */
#include "cCore/cBox.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemoryStream.h"
#include "cCore/cSphere.h"
#include "tests/kit/kit.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

cBox Box(float x0, float y0, float z0, float x1, float y1, float z1) {
    return {{x0, y0, z0, 0}, {x1, y1, z1, 0}};
}

}  // namespace

TEST(cBox, EmptyBoxesAndAdding) {
    cBox box;
    box.Reset();
    EXPECT_TRUE(box.IsEmpty());
    EXPECT_FALSE(Box(1, 1, 1, 1, 1, 1).IsEmpty());
    EXPECT_FALSE(Box(0, 0, 0, -1, -1, 1).IsEmpty());  // empty only when all three axes are

    box.AddPoint({1, 2, 3, 0});
    EXPECT_FALSE(box.IsEmpty());
    EXPECT_EQ(box.min.x, 1.0f);
    EXPECT_EQ(box.max.z, 3.0f);

    const float packed[2][3] = {{-1, 5, 0}, {2, 0, 7}};
    // The stride is the 12 bytes of one packed row, since these points carry no w. Joined with the
    // point (1, 2, 3), x spans -1 to 2, y 0 to 5 and z 0 to 7.
    box.AddPoints(2, packed, sizeof packed[0]);
    EXPECT_TRUE(box.min.IsNearlyEqual({-1, 0, 0, 0}, 0.0f));
    EXPECT_TRUE(box.max.IsNearlyEqual({2, 5, 7, 0}, 0.0f));

    cBox before = box, empty;
    empty.Reset();
    // Empty is neutral on either side of AddBox, and memcmp holds that to the exact bytes, w
    // included.
    box.AddBox(empty);
    EXPECT_EQ(std::memcmp(&box, &before, sizeof box), 0);
    empty.AddBox(before);
    EXPECT_EQ(std::memcmp(&empty, &before, sizeof box), 0);

    cVector3 corners[8];
    for (cVector3& c : corners) c = {-7, -7, -7, -7};
    Box(0, 0, 0, 1, 2, 3).GetCorners(corners);
    // In the corner index, 4 takes x from max, 2 takes y and 1 takes z.
    EXPECT_TRUE(corners[4].IsNearlyEqual({1, 0, 0, 0}, 0.0f));
    EXPECT_TRUE(corners[2].IsNearlyEqual({0, 2, 0, 0}, 0.0f));
    EXPECT_TRUE(corners[1].IsNearlyEqual({0, 0, 3, 0}, 0.0f));
    EXPECT_EQ(corners[3].w, -7.0f);  // only corners 0 and 7 copy w
    // Half the diagonal: sqrt(4 + 9 + 36) / 2 = 3.5.
    EXPECT_FLOAT_EQ(Box(0, 0, 0, 2, 3, 6).GetRadius(), 3.5f);
}

TEST(cBox, InverseTransformedBox) {
    cTransform x;
    x.rotation.SetFromHeading(90);
    x.translation = {10, 0, 0, 0};
    cBox local;
    // Taking off the translation leaves x 0 to 1 and y 0 to 2. Undoing the 90 degree turn maps (x,
    // y) to (y, -x), which gives x 0 to 2 and y -1 to 0.
    local.SetInverseTransformed(Box(10, 0, 0, 11, 2, 1), x);
    EXPECT_TRUE(local.min.IsNearlyEqual({0, -1, 0, 0}, 1e-6f));
    EXPECT_TRUE(local.max.IsNearlyEqual({2, 0, 1, 0}, 1e-6f));
    cBox empty;
    empty.Reset();
    local.SetInverseTransformed(empty, x);
    EXPECT_TRUE(local.IsEmpty());
}

TEST(cBox, SphereAndBoxTests) {
    const cBox unit = Box(0, 0, 0, 1, 1, 1);
    struct Case {
        cSphere s;
        int box;
        int sphereIntersects;
    };
    // TestSphere gives 2 once the centre is in the box, whatever the radius; SphereIntersectsBox
    // gives 2 when the sphere holds the box. In the last case the box is sqrt(0.72), about 0.85,
    // away, beyond the radius of 0.7, but the gap on each single axis is only 0.6.
    const Case cases[] = {
        {{1, 0.5f, 0.5f, 0}, 2, 1},                                       // centre on a face, radius 0
        {{0.5f, 0.5f, 0.5f, 0.1f}, 2, 1}, {{0.5f, 0.5f, 0.5f, 2}, 2, 2},  // the sphere holds the whole box
        {{1.5f, 0.5f, 0.5f, 0.6f}, 1, 1}, {{1.5f, 0.5f, 0.5f, 0.4f}, 0, 0},
        {{1.6f, 1.6f, 0.5f, 0.7f}, 0, 1},  // near a corner: only one axis can separate
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unit.TestSphere(c.s), c.box) << c.s.x << " " << c.s.radius;
        EXPECT_EQ(SphereIntersectsBox(c.s, unit), c.sphereIntersects) << c.s.x << " " << c.s.radius;
    }
    EXPECT_EQ(unit.TestBox(Box(2, 0, 0, 3, 1, 1)), 0);
    // An equal box counts as fully inside, so shared faces do not lower the result to 1.
    EXPECT_EQ(unit.TestBox(Box(0, 0, 0, 1, 1, 1)), 2);
    EXPECT_EQ(unit.TestBox(Box(0.5f, 0.5f, 0.5f, 2, 2, 2)), 1);
}

TEST(cBox, StoresMinThenMax) {
    cBox box = Box(-1.0f, -2.0f, -3.0f, 1.0f, 2.0f, 0.5f);
    cMemoryStream stream;
    cChunkWriter writer(stream);
    box.Write(writer);
    EXPECT_TRUE(kit::SameBytes(
        kit::Bytes().U32(0xBF800000).U32(0xC0000000).U32(0xC0400000).U32(0x3F800000).U32(0x40000000).U32(0x3F000000).Get(),
        stream.Bytes()));
    cBox back = Box(0, 0, 0, 0, 0, 0);
    stream.Seek(0);
    cChunkReader reader(stream);
    back.Read(reader);
    // Six floats of 4 bytes each: w is not stored.
    EXPECT_EQ(stream.GetPosition(), 24u);
    EXPECT_EQ(back.min.z, -3.0f);
    EXPECT_EQ(back.max.z, 0.5f);
}
