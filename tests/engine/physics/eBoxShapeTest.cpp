/*
 * Checks the box shape against hand-worked numbers: mass and bounds, support features, submerged
 * volume, ray and sphere queries, then contacts with another box and with a sphere. Two tables
 * drive the parameterised suites, whose fixtures derive from BoxTest and so also start with the
 * feature pair table initialised. A collision test hands an eContactSet to the routine and reads
 * back either contacts, whose normals point from the first shape toward the second, or the
 * separating axis. The set is cleared ahead of each call so that results of an earlier one cannot
 * be mistaken for new ones.
 */
#include "engine/physics/eBoxShape.h"

#include "engine/physics/eBuoyancy.h"
#include "engine/physics/eContactSet.h"
#include "engine/physics/eFeaturePairTable.h"
#include "engine/physics/eSupportFeature.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitShapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr float kTolerance = 1e-5f;

class BoxTest : public testing::Test {
protected:
    void SetUp() override { InitFeaturePairTable(); }
};

TEST_F(BoxTest, HalfExtentsGiveMassBoundsAndClearance) {
    auto box = kit::MakeBox(1.0f, 2.0f, 3.0f);
    // The clearance lies just inside the smallest half extent, 1; the bounding radius is the
    // distance to a corner, sqrt(1 + 4 + 9).
    EXPECT_NEAR(box->clearance, 0.98f, kTolerance);
    EXPECT_NEAR(box->boundingRadius, std::sqrt(14.0f), kTolerance);
    EXPECT_EQ(box->GetVolume(), 48.0f);
    float inertia[3];
    // A solid box about its centre: mass / 3 is 1 here, so x gets 4 + 9 = 13, y gets 1 + 9 = 10
    // and z gets 1 + 4 = 5.
    box->GetInertia(3.0f, inertia);
    EXPECT_NEAR(inertia[0], 13.0f, kTolerance);
    EXPECT_NEAR(inertia[1], 10.0f, kTolerance);
    EXPECT_NEAR(inertia[2], 5.0f, kTolerance);
    // Starts at 1 so that the 0 written by the refusing call can be told from a variable left
    // untouched.
    float radius = 1.0f;
    EXPECT_FALSE(box->GetRadius(&radius));
    EXPECT_EQ(radius, 0.0f);
    EXPECT_FALSE(box->HasSphereHandlers());
    // Turned a quarter about z: x and y extents swap.
    const cTransform t = kit::Placed(5.0f, 0.0f, 0.0f, 90.0f);
    cBox bounds;
    box->GetBoundingBox(&bounds, t);
    EXPECT_TRUE(bounds.min.IsNearlyEqual({3.0f, -1.0f, -3.0f, 0.0f}, 1e-5f));
    EXPECT_TRUE(bounds.max.IsNearlyEqual({7.0f, 1.0f, 3.0f, 0.0f}, 1e-5f));
}

struct FeatureCase {
    const char* name;
    cVector3 direction;
    int32_t kind;
    // Compared element by element, so the winding of a face and the direction of an edge count,
    // not just which corners take part.
    std::vector<uint32_t> indices;
    // Compared for polygon rows alone; segment and point rows leave it at 0.
    int32_t face = 0;
};
// Box (1, 2, 3) unrotated: vertex k sits at -(signs of k) x h, 0 = (+, +, +).
const FeatureCase kFeatures[] = {
    {"AlongXGivesTheMinusXFace", {1.0f, 0.0f, 0.0f, 0.0f}, kFeaturePolygon, {1, 5, 6, 2}, 1},
    {"AgainstYGivesThePlusYFace", {0.0f, -1.0f, 0.0f, 0.0f}, kFeaturePolygon, {0, 1, 2, 3}, 2},
    {"WithinTheFaceBand", {1.0f - 4e-5f, 0.0f, 0.0f, 0.0f}, kFeaturePolygon, {1, 5, 6, 2}, 1},
    {"FaceTestRunsBeforeEdges", {0.0f, 0.0f, 1.0f, 0.0f}, kFeaturePolygon, {6, 7, 3, 2}, 5},
    {"BeyondTheFaceBandAnEdge", {1.0f - 6e-5f, 0.0f, 0.0f, 0.0f}, kFeatureSegment, {6, 2}},
    {"EdgeOfTheAxisAtZero", {0.9998f, 0.02f, 0.0f, 0.0f}, kFeatureSegment, {6, 5}},
    {"EdgeBoundIsInclusive", {0.01f, 0.7f, 0.7f, 0.0f}, kFeatureSegment, {6, 7}},
    {"LowestAxisWinsTheEdge", {0.0f, 0.0f, 0.5f, 0.0f}, kFeatureSegment, {6, 7}},
    {"BeyondTheEdgeBandAVertex", {0.0101f, 0.7f, 0.7f, 0.0f}, kFeaturePoint, {6}},
    {"Vertex", {0.5f, -0.5f, 0.7f, 0.0f}, kFeaturePoint, {2}},
};
class BoxFeature : public BoxTest, public testing::WithParamInterface<FeatureCase> {};

// The rows pin the limits from both sides. A component of 1 - 4e-5 still selects a face, while 1 -
// 6e-5 falls through to the edge test. There a component of 0.01 still counts as perpendicular and
// gives an edge, but 0.0101 gives a vertex. With (0, 0, 0.5) both x and y are perpendicular, and
// the edge along x is taken.
TEST_P(BoxFeature, FacesAwayFromTheDirection) {
    const FeatureCase& c = GetParam();
    auto box = kit::MakeBox(1.0f, 2.0f, 3.0f);
    const cTransform t = kit::Placed(1.0f, 1.0f, 1.0f);
    eSupportFeature feature;
    feature.Reset();
    // The direction goes in as the table has it, not normalised: scaling 1 - 6e-5 up to 1 would
    // turn that edge row into a face row.
    box->GetSupportFeature(c.direction, t, &feature);
    EXPECT_EQ(feature.kind, c.kind);
    ASSERT_EQ(feature.indexCount, int32_t(c.indices.size()));
    for (size_t i = 0; i < c.indices.size(); ++i) EXPECT_EQ(feature.indices[i], c.indices[i]) << i;
    if (c.kind == kFeaturePolygon) {
        EXPECT_EQ(feature.faceIndex, c.face);
    }
    // All eight corners are stored in world space whatever the kind; the indices pick the feature
    // out of them. Corner 0 is (1, 1, 1) + (1, 2, 3), and corner 6 is its opposite.
    ASSERT_EQ(feature.vertexCount, 8);
    EXPECT_TRUE(feature.vertices[0].IsNearlyEqual({2.0f, 3.0f, 4.0f, 0.0f}, 0.0f));
    EXPECT_TRUE(feature.vertices[6].IsNearlyEqual({0.0f, -1.0f, -2.0f, 0.0f}, 0.0f));
    // Every point of the feature lies at the box's least extent along the direction.
    cVector3 d = c.direction;
    d.Normalise();
    float low, high;
    box->ProjectOntoAxis(d, t, &low, &high);
    // The tolerance is wide because the edge band accepts a slight tilt: for (0.01, 0.7, 0.7) the
    // two ends of the x edge differ by about 0.02 along d.
    for (int32_t i = 0; i < feature.indexCount; ++i) EXPECT_NEAR(feature.Vertex(i).Dot(d), low, 0.05f) << i;
}
INSTANTIATE_TEST_SUITE_P(eBoxShape, BoxFeature, testing::ValuesIn(kFeatures), kit::CaseName());

TEST_F(BoxTest, SupportPointTakesThePositiveSideOfAPerpendicularAxis) {
    auto box = kit::MakeBox(1.0f, 2.0f, 3.0f);
    cVector3 point;
    // Unlike GetSupportFeature, this goes along the direction, to y = -2. The direction has no x
    // or z part, so both take the positive side: 10 + 1 and 0 + 3.
    box->GetSupportPoint({0.0f, -1.0f, 0.0f, 0.0f}, kit::Placed(10.0f, 0.0f, 0.0f), &point);
    EXPECT_TRUE(point.IsNearlyEqual({11.0f, -2.0f, 3.0f, 0.0f}, 0.0f));
}

TEST_F(BoxTest, SubmergedVolumeFromLowestToHighestPoint) {
    auto box = kit::MakeBox(1.0f, 2.0f, 3.0f);
    const cTransform t = kit::Placed(4.0f, 5.0f, 6.0f, 0.0f, 90.0f);  // pitched: local y becomes world z
    // Starts at -1 so that the 0 written for a dry box is visible.
    float volume = -1.0f;
    cVector3 centre;
    eBuoyancyAccumulator accumulator;
    // Local y has half extent 2, so the box spans z = 4 to 8. A surface exactly at the lowest
    // point counts as dry, and the centre falls back to the box's position.
    box->GetSubmergedVolume(&accumulator, cPlane{0.0f, 0.0f, 1.0f, 4.0f}, t, &volume, &centre);
    EXPECT_EQ(volume, 0.0f);
    EXPECT_TRUE(centre.IsNearlyEqual(t.translation, 0.0f));
    EXPECT_EQ(accumulator.triangleCount, 0);
    // At the highest point the box is wholly under: the full 48, and two triangles for each of the
    // six faces.
    box->GetSubmergedVolume(&accumulator, cPlane{0.0f, 0.0f, 1.0f, 8.0f}, t, &volume, &centre);
    EXPECT_EQ(volume, 48.0f);
    EXPECT_TRUE(centre.IsNearlyEqual(t.translation, 0.0f));
    EXPECT_EQ(accumulator.triangleCount, 12);
    // Triangles add up across calls, so the count is emptied to show what the partial case
    // contributes.
    accumulator = eBuoyancyAccumulator{};
    // One unit of the four in height is under: 48 / 4 = 12, with its centre halfway between z = 4
    // and z = 5.
    box->GetSubmergedVolume(&accumulator, cPlane{0.0f, 0.0f, 1.0f, 5.0f}, t, &volume, &centre);
    EXPECT_NEAR(volume, 12.0f, 1e-4f);
    EXPECT_TRUE(centre.IsNearlyEqual({4.0f, 5.0f, 4.5f, 0.0f}, 1e-4f));
    EXPECT_GT(accumulator.triangleCount, 0);
}

TEST_F(BoxTest, RayAndSweepUseTheLocalBox) {
    auto box = kit::MakeBox(1.0f, 2.0f, 3.0f);
    const cRay ray{{-5.0f, 0.5f, 0.5f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, 10.0f};
    cVector3 point, normal;
    float distance = 0.0f;
    // No transform is passed, so the ray is in the box's own space; it meets the face x = -1 after
    // travelling 4 from x = -5.
    ASSERT_TRUE(box->IntersectRay(ray, 0, &point, &normal, &distance));
    EXPECT_NEAR(distance, 4.0f, kTolerance);
    EXPECT_TRUE(normal.IsNearlyEqual({-1.0f, 0.0f, 0.0f, 0.0f}, 0.0f));
    eSweepRecord sweep;
    sweep.start = {0.0f, 0.0f, 10.0f, 0.0f};
    sweep.end = {0.0f, 0.0f, 0.0f, 0.0f};
    sweep.direction = {0.0f, 0.0f, -1.0f, 0.0f};
    sweep.length = 10.0f;
    ASSERT_TRUE(box->SweepSphere(cSphere{0.0f, 0.0f, 10.0f, 1.0f}, sweep, 0, &point, &normal, &distance));
    // The reported point is the sphere's centre at impact, not the touching point: top face 3 plus
    // radius 1 gives 4, reached after 6.
    EXPECT_NEAR(point.z, 4.0f, kTolerance);
    EXPECT_NEAR(distance, 6.0f, kTolerance);
}

TEST_F(BoxTest, ParallelBoxesTakeTheEarliestOfEqualAxesAndMeetFaceToFace) {
    auto a = kit::MakeBox(0.5f, 0.5f, 0.5f);
    auto b = kit::MakeBox(0.5f, 0.5f, 0.5f);
    const cTransform ta = kit::Placed(0.0f, 0.0f, 0.0f);
    eContactSet set;
    set.Clear();
    ASSERT_TRUE(CollideBoxBox(a.get(), b.get(), ta, kit::Placed(0.9f, 0.9f, 0.0f), &set));  // 0.1 on x and y
    // Overlap on x and y is the same 0.5 + 0.5 - 0.9, so the tie goes to x, and the two faces give
    // four contacts. Point B lies on the second box's near face, at 0.9 - 0.5 = 0.4.
    ASSERT_EQ(set.count, 4);
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(set.contacts[i].normal.IsNearlyEqual({1.0f, 0.0f, 0.0f, 0.0f}, 0.0f));
        EXPECT_NEAR(set.contacts[i].depth, 0.1f, 1e-6f);
        EXPECT_NEAR(set.contacts[i].pointA.x, 0.5f, kTolerance);
        EXPECT_NEAR(set.contacts[i].pointB.x, 0.4f, kTolerance);
    }
    set.Clear();
    // Exact touching is still a hit, with depth 0; separation needs a real gap, such as the 0.01
    // tested next.
    ASSERT_TRUE(CollideBoxBox(a.get(), b.get(), ta, kit::Placed(0.0f, 0.0f, 1.0f), &set));  // touching
    ASSERT_GT(set.count, 0);
    EXPECT_EQ(set.contacts[0].depth, 0.0f);
    set.Clear();
    EXPECT_FALSE(CollideBoxBox(a.get(), b.get(), ta, kit::Placed(0.0f, 0.0f, 1.01f), &set));
    EXPECT_EQ(set.separated, 1u);
    EXPECT_TRUE(set.separatingAxis.IsNearlyEqual({0.0f, 0.0f, 1.0f, 0.0f}, 0.0f));
    EXPECT_EQ(set.count, 0);
}

TEST_F(BoxTest, TurnedBoxRestsOnAnEdge) {
    auto a = kit::MakeBox(2.0f, 2.0f, 0.5f);
    auto b = kit::MakeBox(0.5f, 0.5f, 0.5f);
    // Rolled 45 degrees: its lowest edge lies flat, 0.1 into A's top face.
    const cTransform tb = kit::Placed(0.0f, 0.0f, 0.5f + 0.70710678f - 0.1f, 0.0f, 0.0f, 45.0f);
    eContactSet set;
    set.Clear();
    ASSERT_TRUE(CollideBoxBox(a.get(), b.get(), kit::Placed(0.0f, 0.0f, 0.0f), tb, &set));
    // One contact for each end of the edge. The normal still runs from A to B although the points
    // have changed places.
    ASSERT_EQ(set.count, 2);
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(set.contacts[i].normal.IsNearlyEqual({0.0f, 0.0f, 1.0f, 0.0f}, 1e-5f));
        EXPECT_NEAR(set.contacts[i].depth, 0.1f, 1e-4f);
        // (face, segment) runs as (segment, face): the points on B's edge come first.
        EXPECT_NEAR(set.contacts[i].pointA.z, 0.4f, 1e-4f);
        EXPECT_NEAR(set.contacts[i].pointB.z, 0.5f, 1e-4f);
    }
    // The full length of B's edge, 2 x 0.5, since A's top face reaches beyond both ends and clips
    // nothing.
    EXPECT_NEAR(set.contacts[0].pointB.Distance(set.contacts[1].pointB), 1.0f, 1e-4f);
}

struct SphereRegion {
    const char* name;
    cVector3 centre;  // box (1, 1, 1) at the origin
    cVector3 normal;
    float depth;
    bool sphereFirst;  // the box's face or edge pairs run with the sphere's point first
};
const float kHalfRoot2 = 0.70710678f, kThirdRoot3 = 0.57735027f;
const SphereRegion kRegions[] = {
    {"InsideTestsZOnly", {0.8f, 0.0f, 0.2f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, 1.8f, true},
    {"OnAFacePlaneIsTheFaceRegion", {1.0f, 1.5f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, 0.5f, true},
    {"Face", {-1.6f, 0.0f, 0.3f, 0.0f}, {-1.0f, 0.0f, 0.0f, 0.0f}, 0.4f, true},
    {"Edge", {1.5f, 1.5f, 0.0f, 0.0f}, {kHalfRoot2, kHalfRoot2, 0.0f, 0.0f}, 1.0f - 0.5f * 1.41421356f, true},
    {"Corner", {1.4f, -1.4f, 1.4f, 0.0f}, {kThirdRoot3, -kThirdRoot3, kThirdRoot3, 0.0f},
     1.0f - 0.4f * 1.7320508f, false},
};
class BoxSphere : public BoxTest, public testing::WithParamInterface<SphereRegion> {};

TEST_P(BoxSphere, RegionOfTheCentreChoosesTheAxis) {
    const SphereRegion& c = GetParam();
    auto box = kit::MakeBox(1.0f, 1.0f, 1.0f);
    auto sphere = kit::MakeSphere(1.0f);
    eContactSet set;
    set.Clear();
    ASSERT_TRUE(CollideBoxSphere(box.get(), sphere.get(), kit::Placed(0.0f, 0.0f, 0.0f),
                                 kit::Placed(c.centre.x, c.centre.y, c.centre.z), &set));
    ASSERT_EQ(set.count, 1);
    EXPECT_TRUE(set.contacts[0].normal.IsNearlyEqual(c.normal, 1e-5f));
    EXPECT_NEAR(set.contacts[0].depth, c.depth, 1e-5f);
    cVector3 onSphere;
    // The sphere's deepest point: from its centre, one radius back against the normal, toward the
    // box.
    onSphere.SetAddScaled(c.centre, c.normal, -1.0f);
    const eContact& contact = set.contacts[0];
    EXPECT_TRUE((c.sphereFirst ? contact.pointA : contact.pointB).IsNearlyEqual(onSphere, 1e-5f));
}
INSTANTIATE_TEST_SUITE_P(eBoxShape, BoxSphere, testing::ValuesIn(kRegions), kit::CaseName());

// On x or y alone the gap is 0.8, less than the radius, so neither face axis separates. The
// diagonal does: 0.8 x 1.4142 = 1.13 is more than 1.
TEST_F(BoxTest, SphereBeyondAnEdgeIsApart) {
    auto box = kit::MakeBox(1.0f, 1.0f, 1.0f);
    auto sphere = kit::MakeSphere(1.0f);
    eContactSet set;
    set.Clear();
    EXPECT_FALSE(CollideBoxSphere(box.get(), sphere.get(), kit::Placed(0.0f, 0.0f, 0.0f),
                                  kit::Placed(1.8f, 1.8f, 0.0f), &set));
    EXPECT_EQ(set.separated, 1u);
    EXPECT_TRUE(set.separatingAxis.IsNearlyEqual({kHalfRoot2, kHalfRoot2, 0.0f, 0.0f}, 1e-5f));
}

}  // namespace
