/*
 * Checks a cylinder standing along z, which the kit builds from a radius and a half height. Mass,
 * projection and support queries must follow the exact round shape, while the hull the cylinder
 * owns is a ten-sided prism with its own counts and a smaller volume. Read has to replace that
 * hull and CopyFrom to make another one. The resting test needs the feature pair table, which the
 * fixture fills first.
 */
#include "engine/physics/eCylinderShape.h"

#include "cCore/cMemoryStream.h"
#include "engine/physics/eContactSet.h"
#include "engine/physics/eConvexHullShape.h"
#include "engine/physics/eFeaturePairTable.h"
#include "engine/physics/eGjk.h"
#include "engine/physics/eSupportFeature.h"
#include "tests/kit/kitShapes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class CylinderTest : public testing::Test {
protected:
    void SetUp() override { InitFeaturePairTable(); }
};

TEST_F(CylinderTest, MassAndBoundingRadius) {
    auto c = kit::MakeCylinder(1.0f, 2.0f);
    // With height 4 the volume is pi * 4 = 12.566; the inertia across the axis is (3 + 16) / 12 =
    // 1.5833 and along it 1 / 2. The expected radius is above sqrt(1 + 4) = 2.23607 by more than
    // the tolerance.
    EXPECT_NEAR(c->GetVolume(), 12.566f, 1e-3f);
    float inertia[4];
    c->GetInertia(1.0f, inertia);
    EXPECT_NEAR(inertia[0], 1.5833f, 1e-4f);
    EXPECT_NEAR(inertia[1], 1.5833f, 1e-4f);
    EXPECT_NEAR(inertia[2], 0.5f, 1e-6f);
    EXPECT_NEAR(c->boundingRadius, 2.23612f, 1e-5f);
}

TEST_F(CylinderTest, ExactProjectionAndSupportPoint) {
    auto c = kit::MakeCylinder(1.0f, 2.0f);
    const cTransform at = kit::Placed(0, 0, 0);
    struct Case {
        cVector3 axis;
        float expected;
    };
    // The reach along an axis is the radius times its sideways part plus the half height times its
    // z part; on the diagonal that is 0.7071 * 1 + 0.7071 * 2.
    const Case cases[] = {{{1, 0, 0, 0}, 1.0f}, {{0, 0, 1, 0}, 2.0f}, {{0.7071f, 0, 0.7071f, 0}, 0.7071f * 3.0f}};
    for (const Case& k : cases) {
        float lo, hi;
        c->ProjectOntoAxis(k.axis, at, &lo, &hi);
        EXPECT_NEAR(lo, -k.expected, 1e-4f);
        EXPECT_NEAR(hi, k.expected, 1e-4f);
    }
    cVector3 p;
    c->GetSupportPoint({0, 0, 1, 0}, at, &p);
    EXPECT_FLOAT_EQ(p.x, 1.0f);
    EXPECT_FLOAT_EQ(p.z, 2.0f);
    c->GetSupportPoint({0, 0, 0, 0}, at, &p);  // no direction: the upper cap's centre
    EXPECT_FLOAT_EQ(p.x, 0.0f);
    EXPECT_FLOAT_EQ(p.z, 2.0f);
}

TEST_F(CylinderTest, SupportFeatureDiscSegmentOrPoint) {
    auto c = kit::MakeCylinder(1.0f, 2.0f);
    const cTransform at = kit::Placed(0, 0, 0);
    eSupportFeature f;
    f.Reset();
    // The feature lies against the direction: +Z gives the lower cap, face 1, and -Z the upper
    // one, face 0.
    c->GetSupportFeature({0, 0, 1, 0}, at, &f);
    EXPECT_EQ(f.kind, kFeatureDisc);
    EXPECT_EQ(f.faceIndex, 1);
    EXPECT_FLOAT_EQ(f.discFrame.translation.z, -2.0f);
    f.Reset();
    c->GetSupportFeature({0, 0, -1, 0}, at, &f);
    EXPECT_EQ(f.kind, kFeatureDisc);
    EXPECT_EQ(f.faceIndex, 0);
    EXPECT_FLOAT_EQ(f.discFrame.translation.z, 2.0f);
    f.Reset();
    c->GetSupportFeature({1, 0, 0, 0}, at, &f);
    ASSERT_EQ(f.kind, kFeatureSegment);
    EXPECT_FLOAT_EQ(f.vertices[0].x, -1.0f);
    EXPECT_FLOAT_EQ(f.vertices[1].x, -1.0f);
    // Both thresholds inclusive: |s| = 0.01 is side-on, just past it a point.
    const float t = 0.01f;
    f.Reset();
    c->GetSupportFeature({std::sqrt(1 - t * t), 0, t, 0}, at, &f);
    EXPECT_EQ(f.kind, kFeatureSegment);
    f.Reset();
    c->GetSupportFeature({std::sqrt(1 - 0.0102f * 0.0102f), 0, 0.0102f, 0}, at, &f);
    EXPECT_EQ(f.kind, kFeaturePoint);
    EXPECT_FLOAT_EQ(f.vertices[0].z, -2.0f);
}

TEST_F(CylinderTest, HullOfTenSides) {
    auto c = kit::MakeCylinder(1.0f, 2.0f);
    const eConvexHullShape& h = *c->hull;
    // Ten sides give 2 * 10 vertices, 10 + 2 faces and 3 * 10 edges. Opposite faces share a normal
    // through flip, which leaves 5 + 1 normals.
    EXPECT_EQ(h.vertices.GetCount(), 20);
    EXPECT_EQ(h.edgeDirections.GetCount(), 6);
    EXPECT_EQ(h.normals.GetCount(), 6);
    EXPECT_EQ(h.faces.GetCount(), 12);
    EXPECT_EQ(h.edges.GetCount(), 30);
    EXPECT_EQ(h.faces[5].normal, h.faces[0].normal);
    EXPECT_EQ(h.faces[5].flip, 1);
    EXPECT_EQ(h.faces[11].normal, h.faces[10].normal);
    EXPECT_EQ(h.faces[11].flip, 1);
    EXPECT_NEAR(h.FaceNormal(10).z, 1.0f, 1e-6f);  // the top cap faces up
    // The hull's volume is the decagon prism's, a little under the cylinder's.
    EXPECT_GT(h.GetVolume(), 0.9f * c->GetVolume());
    // A decagon inscribed in the unit circle has area 5 * sin(36 degrees) = 2.94 against 3.14,
    // about 94 per cent.
    EXPECT_LT(h.GetVolume(), c->GetVolume());
}

TEST_F(CylinderTest, ReadReplacesTheHullAndCopiesOwnOne) {
    auto c = kit::MakeCylinder(1.0f, 2.0f);
    const std::vector<uint8_t> bytes = kit::ShapeBytes(*kit::MakeCylinder(0.5f, 1.0f));
    cMemoryStream stream(bytes);
    ASSERT_TRUE(c->Read(stream, nullptr));  // ASan: the first hull is freed, the second kept
    EXPECT_NEAR(c->hull->boundingRadius, c->boundingRadius, 0.0f);
    float lo, hi;
    // The top must be at the 1 read from the stream, not at the first hull's 2.
    c->hull->ProjectOntoAxis({0, 0, 1, 0}, kit::Placed(0, 0, 0), &lo, &hi);
    EXPECT_FLOAT_EQ(hi, 1.0f);
    eCylinderShape copy;
    copy.CopyFrom(c.get());
    ASSERT_NE(copy.hull, nullptr);
    EXPECT_NE(copy.hull, c->hull);
    EXPECT_EQ(copy.hull->vertices.GetCount(), 20);
}

TEST_F(CylinderTest, RestingOnABoxOnItsCapAndItsSide) {
    auto c = kit::MakeCylinder(0.5f, 1.0f);
    auto ground = kit::MakeBox(3.0f, 3.0f, 0.5f);
    struct Case {
        cTransform pose;
        float depth;
    };
    // Standing, the cap is at 1.45 - 1 = 0.45; lying, the side is at 0.95 - 0.5 = 0.45. Both are
    // 0.05 under the box's top at 0.5.
    const Case cases[] = {{kit::Placed(0, 0, 1.45f), 0.05f}, {kit::Placed(0, 0, 0.95f, 0, 90, 0), 0.05f}};
    for (const Case& k : cases) {
        eContactSet set;
        set.Clear();
        ASSERT_TRUE(c->Collide(ground.get(), 0, 0, k.pose, kit::Placed(0, 0, 0), &set));
        ASSERT_GE(set.count, 2);
        for (int32_t i = 0; i < set.count; ++i) {
            EXPECT_NEAR(set.contacts[i].normal.z, -1.0f, 1e-3f);
            EXPECT_NEAR(set.contacts[i].depth, k.depth, 1e-3f);
        }
    }
}

}  // namespace
