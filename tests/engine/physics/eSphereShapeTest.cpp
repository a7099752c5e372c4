/*
 * Checks a single sphere shape and a shape made of a row of spheres against closed-form values for
 * mass, bounds, support, buoyancy, rays, sweeps and contacts. Shapes come from the kit and get
 * their pose from kit::Placed; the collision tests clear an eContactSet before each call that
 * writes to it. The shared fixture fills the feature pair table first, and the parameterised
 * sphere pairs derive from it to get the same setup. The spacing tests call
 * BuildSpheresAlongSegment directly and use a plain parameterised class. The last test joins both
 * sides, as each box contact must name the sphere that made it.
 */
#include "engine/physics/eSphereShape.h"

#include "engine/physics/eBuoyancy.h"
#include "engine/physics/eContactSet.h"
#include "engine/physics/eFeaturePairTable.h"
#include "engine/physics/eMultiSphereShape.h"
#include "engine/physics/eRoundShapes.h"
#include "engine/physics/eSpherePairs.h"
#include "engine/physics/eSupportFeature.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitShapes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Absolute tolerance for values that pass through rounding; checks that pass 0.0f or use EXPECT_EQ
// demand the exact float instead.
constexpr float kTolerance = 1e-5f;

class SphereTest : public testing::Test {
protected:
    // Runs before each test, so no collision test depends on another having filled the table.
    void SetUp() override { InitFeaturePairTable(); }
};

TEST_F(SphereTest, RadiusOneAnswersItsMassBoundsAndSupport) {
    auto sphere = kit::MakeSphere(1.0f);
    EXPECT_NEAR(sphere->GetVolume(), 4.18879f, kTolerance);
    float inertia[3];
    // The call returns the caller's own array. A solid sphere has 0.4 * mass * radius squared
    // about each axis, here 0.4 * 2 * 1 = 0.8.
    EXPECT_EQ(sphere->GetInertia(2.0f, inertia), inertia);
    for (float i : inertia) EXPECT_NEAR(i, 0.8f, kTolerance);
    EXPECT_NEAR(sphere->clearance, 0.98f, kTolerance);
    const cTransform t = kit::Placed(1.0f, 2.0f, 3.0f, 40.0f);
    cBox box;
    sphere->GetBoundingBox(&box, t);
    // The box is the centre plus or minus the radius, so the rotation of 40 in the pose must not
    // widen it.
    EXPECT_TRUE(box.min.IsNearlyEqual({0.0f, 1.0f, 2.0f, 0.0f}, 0.0f));
    EXPECT_TRUE(box.max.IsNearlyEqual({2.0f, 3.0f, 4.0f, 0.0f}, 0.0f));
    float radius = 0.0f;
    EXPECT_TRUE(sphere->GetRadius(&radius));
    EXPECT_EQ(radius, 1.0f);
    EXPECT_TRUE(sphere->HasSphereHandlers());
    const cVector3 up = {0.0f, 0.0f, 1.0f, 0.0f};
    cVector3 point;
    sphere->GetSupportPoint(up, t, &point);
    EXPECT_TRUE(point.IsNearlyEqual({1.0f, 2.0f, 4.0f, 0.0f}, 0.0f));
    eSupportFeature feature;
    feature.Reset();
    sphere->GetSupportFeature(up, t, &feature);
    EXPECT_EQ(feature.kind, kFeaturePoint);
    ASSERT_EQ(feature.indexCount, 1);
    // The feature lies on the side facing against the direction: for up its vertex is at z = 3 - 1
    // = 2, while GetSupportPoint above gives 3 + 1 = 4. Code that mixes the two calls has to allow
    // for this.
    EXPECT_TRUE(feature.Vertex(0).IsNearlyEqual({1.0f, 2.0f, 2.0f, 0.0f}, 0.0f));
}

TEST_F(SphereTest, SubmergedVolumeCoversNoneAHalfAndAll) {
    auto sphere = kit::MakeSphere(1.0f);
    const cTransform t = kit::Placed(0.0f, 0.0f, 0.0f);
    struct Case {
        float waterLevel, volume, centreZ, area;
    };
    const float pi = 3.14159274f;
    // With the unit sphere at the origin, level -1 only touches the bottom, 0 cuts it in half and
    // 1 just covers it. The half below the water has its centroid 3/8 of a radius under the
    // centre, hence -0.375. The expected area grows with the submerged share of the volume: half
    // of pi at the middle, pi when covered.
    for (const Case& c : {Case{-1.0f, 0.0f, 0.0f, 0.0f}, Case{0.0f, 2.0944f, -0.375f, pi / 2.0f},
                          Case{1.0f, 4.18879f, 0.0f, pi}}) {
        eBuoyancyAccumulator accumulator;
        // Starts at an impossible value, so the dry case proves that 0 was written.
        float volume = -1.0f;
        cVector3 centre;
        sphere->GetSubmergedVolume(&accumulator, cPlane{0.0f, 0.0f, 1.0f, c.waterLevel}, t, &volume, &centre);
        EXPECT_NEAR(volume, c.volume, 1e-4f) << c.waterLevel;
        EXPECT_NEAR(centre.z, c.centreZ, kTolerance) << c.waterLevel;
        EXPECT_NEAR(accumulator.crossSectionArea, c.area, 1e-5f) << c.waterLevel;
        // The sphere is solved by formula, so no triangles are counted, unlike the multi-sphere
        // further down.
        EXPECT_EQ(accumulator.triangleCount, 0);
    }
}

TEST_F(SphereTest, RayAndSweepUseTheLocalSphere) {
    auto sphere = kit::MakeSphere(1.0f);
    cRay ray{{-5.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, 10.0f};
    cVector3 point, normal;
    float distance = 0.0f;
    ASSERT_TRUE(sphere->IntersectRay(ray, 0, &point, &normal, &distance));
    // The ray starts 5 from the centre and meets the surface at x = -1, so it travels 4.
    EXPECT_NEAR(distance, 4.0f, kTolerance);
    EXPECT_TRUE(normal.IsNearlyEqual({-1.0f, 0.0f, 0.0f, 0.0f}, kTolerance));
    ray.origin = {0.5f, 0.0f, 0.0f, 0.0f};  // inside: no hit, the inside mark is not an answer
    EXPECT_FALSE(sphere->IntersectRay(ray, 0, &point, &normal, &distance));

    const cSphere moving{-5.0f, 0.0f, 0.0f, 0.5f};
    eSweepRecord sweep;
    sweep.start = {-5.0f, 0.0f, 0.0f, 0.0f};
    sweep.end = {5.0f, 0.0f, 0.0f, 0.0f};
    sweep.direction = {1.0f, 0.0f, 0.0f, 0.0f};
    sweep.length = 10.0f;
    ASSERT_TRUE(sphere->SweepSphere(moving, sweep, 0, &point, &normal, &distance));
    // The answer is where the moving centre stops, not the touching point: the radii add to 1.5,
    // so it stops at x = -1.5 after 5 - 1.5 = 3.5.
    EXPECT_NEAR(point.x, -1.5f, kTolerance);
    EXPECT_NEAR(distance, 3.5f, kTolerance);
}

// One spacing case: a segment length and radius, the most spheres allowed, and the number
// expected. The limit must not exceed 4, the size of the array the test passes in.
struct RowCase {
    const char* name;
    float radius, length;
    int32_t limit, count;
};
// At radius 1 a length of 2 gives three spheres but 1.6 gives only two. Zero length and zero
// radius still give two, so a row has both of its ends even when they coincide.
const RowCase kRows[] = {
    {"JustUnderFiveClampsToTheLimit", 0.5f, 2.0f, 4, 4},
    {"ThreePointThree", 1.0f, 2.0f, 4, 3},
    {"WidenedSpacingGivesTwo", 1.0f, 1.6f, 4, 2},
    {"NoLengthGivesTwoOnTheStart", 1.0f, 0.0f, 4, 2},
    {"ZeroRadiusGivesTwo", 0.0f, 2.0f, 4, 2},
    {"LowLimit", 0.1f, 2.0f, 3, 3},
};
class SphereRow : public testing::TestWithParam<RowCase> {};

TEST_P(SphereRow, SpacesTheSpheresEvenlyFromEndToEnd) {
    const RowCase& c = GetParam();
    const cVector3 a = {1.0f, 2.0f, 3.0f, 0.0f};
    const cVector3 b = {1.0f, 2.0f + c.length, 3.0f, 0.0f};
    cSphere spheres[4];
    ASSERT_EQ(BuildSpheresAlongSegment(a, b, c.radius, spheres, c.limit), c.count);
    for (int32_t i = 0; i < c.count; ++i) {
        EXPECT_EQ(spheres[i].radius, c.radius);
        // The first and last spheres sit on the segment's ends: length 2 with three spheres gives
        // y = 2, 3 and 4. The division relies on each expected count being at least 2.
        EXPECT_NEAR(spheres[i].y, 2.0f + c.length * float(i) / float(c.count - 1), kTolerance) << i;
        EXPECT_EQ(spheres[i].x, 1.0f);
    }
}
INSTANTIATE_TEST_SUITE_P(eMultiSphereShape, SphereRow, testing::ValuesIn(kRows), kit::CaseName());

TEST_F(SphereTest, MultiSphereReadsItsRowAndAnswersAsTheCapsule) {
    auto multi = kit::MakeMultiSphere(0.5f, 1.0f);
    ASSERT_EQ(multi->sphereCount, 4);
    const float z[4] = {-1.0f, -1.0f / 3.0f, 1.0f / 3.0f, 1.0f};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(multi->spheres[i].z, z[i], kTolerance);
    // The farthest point is an end sphere's centre plus its radius, 1 + 0.5.
    EXPECT_EQ(multi->boundingRadius, 1.5f);
    // This is the capsule's volume, not the sum of four overlapping spheres: a cylinder of 1.5708
    // plus end caps of 0.5236.
    EXPECT_NEAR(multi->GetVolume(), 2.0944f, 1e-4f);
    float inertia[3];
    multi->GetInertia(1.0f, inertia);
    EXPECT_NEAR(inertia[0], 0.321875f, 1e-5f);
    EXPECT_NEAR(inertia[1], 0.321875f, 1e-5f);
    // By volume the cylinder holds 3/4 of the mass and the caps 1/4, so the long axis gets 0.5 *
    // 0.75 * 0.25 + 0.4 * 0.25 * 0.25 = 0.11875.
    EXPECT_NEAR(inertia[2], 0.11875f, 1e-5f);
    cBox box;
    multi->GetBoundingBox(&box, kit::Placed(0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(box.min.IsNearlyEqual({-0.5f, -0.5f, -1.5f, 0.0f}, 0.0f));
    EXPECT_TRUE(box.max.IsNearlyEqual({0.5f, 0.5f, 1.5f, 0.0f}, 0.0f));
    EXPECT_NEAR(multi->clearance, 0.98f * 0.5f, kTolerance);
    // Preset to 1 to show that a refused GetRadius still writes 0 to its output.
    float radius = 1.0f;
    EXPECT_FALSE(multi->GetRadius(&radius));
    EXPECT_EQ(radius, 0.0f);

    auto stubby = kit::MakeMultiSphere(1.0f, 0.0f);
    ASSERT_EQ(stubby->sphereCount, 2);
    EXPECT_EQ(stubby->spheres[0].z, 0.0f);
    EXPECT_EQ(stubby->spheres[1].z, 0.0f);
}

TEST_F(SphereTest, MultiSphereRayKeepsTheFirstOfEqualHits) {
    auto multi = kit::MakeMultiSphere(0.5f, 1.0f);  // spheres at z = -1/3 and 1/3 meet the ray at z = 0 alike
    const cRay ray{{-5.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, 10.0f};
    cVector3 point, normal;
    float distance = 0.0f;
    ASSERT_TRUE(multi->IntersectRay(ray, 0, &point, &normal, &distance));
    EXPECT_GT(normal.z, 0.0f);  // from the centre at -1/3
    const cRay miss{{-5.0f, 3.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, 10.0f};
    EXPECT_FALSE(multi->IntersectRay(miss, 0, &point, &normal, &distance));
}

TEST_F(SphereTest, MultiSphereSubmergesTheCapsuleVolumeThroughItsBox) {
    auto multi = kit::MakeMultiSphere(0.5f, 1.0f);
    const cTransform t = kit::Placed(2.0f, 0.0f, 0.0f);
    eBuoyancyAccumulator accumulator;
    float volume = 0.0f;
    cVector3 centre;
    multi->GetSubmergedVolume(&accumulator, cPlane{0.0f, 0.0f, 1.0f, 5.0f}, t, &volume, &centre);
    // Water at 5 is above the whole shape, so the full volume comes back exactly.
    EXPECT_EQ(volume, multi->GetVolume());
    // The twelve triangles are those of a box, two for each of its six faces.
    EXPECT_EQ(accumulator.triangleCount, 12);
    // The accumulator keeps adding between calls, so it is emptied before the next measurement.
    accumulator = eBuoyancyAccumulator{};
    multi->GetSubmergedVolume(&accumulator, cPlane{0.0f, 0.0f, 1.0f, 0.0f}, t, &volume, &centre);
    EXPECT_NEAR(volume, multi->GetVolume() * 0.5f, 1e-5f);
    // The wet half of the box runs from z = -1.5 to 0, so its centre is at -0.75; x = 2 shows that
    // the result is in world space.
    EXPECT_TRUE(centre.IsNearlyEqual({2.0f, 0.0f, -0.75f, 0.0f}, kTolerance));
    multi->GetSubmergedVolume(&accumulator, cPlane{0.0f, 0.0f, 1.0f, -1.5f}, t, &volume, &centre);
    EXPECT_EQ(volume, 0.0f);
}

struct SpherePair {
    const char* name;
    float radiusA, radiusB;
    cVector3 centreB;
    bool touching;
    cVector3 normal;  // of A's Collide with B, or the stored axis when apart
    float depth;
};
const SpherePair kSpherePairs[] = {
    {"Overlapping", 0.6f, 0.6f, {1.0f, 0.0f, 0.0f, 0.0f}, true, {1.0f, 0.0f, 0.0f, 0.0f}, 0.2f},
    {"UnitOneAndAHalfApart", 1.0f, 1.0f, {0.0f, 1.5f, 0.0f, 0.0f}, true, {0.0f, 1.0f, 0.0f, 0.0f}, 0.5f},
    {"ApartStoresTheCentreAxis", 1.0f, 1.0f, {2.5f, 0.0f, 0.0f, 0.0f}, false, {1.0f, 0.0f, 0.0f, 0.0f}, 0.0f},
    {"TouchingHasDepthZero", 1.0f, 1.0f, {0.0f, 0.0f, 2.0f, 0.0f}, true, {0.0f, 0.0f, 1.0f, 0.0f}, 0.0f},
    {"SameCentrePushesUp", 1.0f, 0.5f, {0.0f, 0.0f, 0.0f, 0.0f}, true, {0.0f, 0.0f, 1.0f, 0.0f}, 1.5f},
};
class SpherePairs : public SphereTest, public testing::WithParamInterface<SpherePair> {};

TEST_P(SpherePairs, NormalPointsFromTheCallerAndReversesWithIt) {
    const SpherePair& c = GetParam();
    auto a = kit::MakeSphere(c.radiusA);
    auto b = kit::MakeSphere(c.radiusB);
    const cTransform ta = kit::Placed(0.0f, 0.0f, 0.0f);
    const cTransform tb = kit::Placed(c.centreB.x, c.centreB.y, c.centreB.z);
    eContactSet set;
    set.Clear();
    // Touching with depth 0 counts as a contact, so only the row with a real gap takes the branch
    // below.
    ASSERT_EQ(a->Collide(b.get(), 0, 0, ta, tb, &set), c.touching);
    if (!c.touching) {
        EXPECT_EQ(set.separated, 1u);
        EXPECT_EQ(set.count, 0);
        EXPECT_TRUE(set.separatingAxis.IsNearlyEqual(c.normal, kTolerance));
        return;
    }
    ASSERT_EQ(set.count, 1);
    const eContact& contact = set.contacts[0];
    EXPECT_TRUE(contact.normal.IsNearlyEqual(c.normal, kTolerance));
    EXPECT_NEAR(contact.depth, c.depth, kTolerance);
    cVector3 onA, onB;
    onA.SetScaled(c.normal, c.radiusA);
    // A sits at the origin, so its point is the normal times its radius, and B's is stepped back
    // from B's centre. For the overlapping row these are x = 0.6 and x = 0.4, which differ by the
    // depth of 0.2.
    onB.SetAddScaled(c.centreB, c.normal, -c.radiusB);
    EXPECT_TRUE(contact.pointA.IsNearlyEqual(onA, kTolerance));
    EXPECT_TRUE(contact.pointB.IsNearlyEqual(onB, kTolerance));
    // The depth alone picks out the coincident row, so a new row of depth 1.5 would skip the
    // reversed check too.
    if (c.depth == 1.5f) return;  // coincident centres have no reverse direction
    set.Clear();
    ASSERT_TRUE(b->Collide(a.get(), 0, 0, tb, ta, &set));
    cVector3 reversed;
    reversed.SetNegated(c.normal);
    EXPECT_TRUE(set.contacts[0].normal.IsNearlyEqual(reversed, kTolerance));
}
INSTANTIATE_TEST_SUITE_P(eSphereShape, SpherePairs, testing::ValuesIn(kSpherePairs), kit::CaseName());

TEST_F(SphereTest, BoxAgainstAMultiSphereTagsTheContactsOfTheSpheresItTouches) {
    auto multi = kit::MakeMultiSphere(1.0f, 1.0f);  // three spheres, along world x once turned
    ASSERT_EQ(multi->sphereCount, 3);
    auto box = kit::MakeBox(0.85f, 2.0f, 0.5f);
    const cTransform tm = kit::Placed(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 90.0f);  // roll: local z along world x
    ASSERT_NEAR(std::fabs(tm.rotation.row2.x), 1.0f, 1e-6f);
    // Sphere 0 is at local z = -1, so its world side is opposite to the sign of the turned axis.
    // Working it out here frees the test from the kit's turning sense.
    const float first = tm.rotation.row2.x > 0.0f ? -1.0f : 1.0f;  // world x of sphere 0
    // Measured towards sphere 0, the box spans x from -0.1 to 1.6 and its top is at z = -0.7. It
    // reaches the spheres at 1 and 0, but the one at -1 is 0.9 across and 0.7 up from the nearest
    // edge, about 1.14 away and beyond its radius.
    const cTransform tb = kit::Placed(first * 0.75f, 0.0f, -1.2f);  // under spheres 0 and 1
    // The shape's own Collide and the direct function must give the same contacts.
    for (bool fromBox : {true, false}) {
        eContactSet set;
        set.Clear();
        const bool touched = fromBox ? box->Collide(multi.get(), 0, 0, tb, tm, &set)
                                     : CollideShapeMultiSphere(box.get(), multi.get(), tb, tm, &set);
        ASSERT_TRUE(touched);
        ASSERT_EQ(set.count, 2);
        for (int32_t i = 0; i < 2; ++i) {
            EXPECT_EQ(set.contacts[i].id.partBytes[0], 0);
            // The second part byte is the sphere's index, which keeps the two contacts distinct;
            // the box side stays 0.
            EXPECT_EQ(set.contacts[i].id.partBytes[1], i);
            EXPECT_NEAR(set.contacts[i].depth, 0.3f, 1e-5f);
            EXPECT_TRUE(set.contacts[i].normal.IsNearlyEqual({0.0f, 0.0f, 1.0f, 0.0f}, kTolerance));
        }
    }
    eContactSet set;
    set.Clear();
    EXPECT_FALSE(CollideShapeMultiSphere(box.get(), multi.get(), kit::Placed(0.0f, 0.0f, -5.0f), tm, &set));
    // Unlike a pair of single spheres, a miss here reports no separating axis.
    EXPECT_EQ(set.separated, 0u);
}

}  // namespace
