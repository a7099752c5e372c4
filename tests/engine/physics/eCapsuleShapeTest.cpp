/*
 * Checks the capsule shape, a core segment along its local z axis with a radius around it, first
 * alone and then in collision. Simple cases use numbers worked by hand; random poses are compared
 * with an independent segment distance in double and with the generic convex routine. The later
 * tests cover mesh clusters, a single triangle and a heightmap patch, where a capsule whose centre
 * is behind the surface gets no contact. Normals run from the first shape of a call toward the
 * second, so several tests swap the order and expect the sign to follow.
 */
#include "engine/physics/eCapsuleShape.h"

#include "cCore/cMemoryStream.h"
#include "engine/physics/eBuoyancy.h"
#include "engine/physics/eContactSet.h"
#include "engine/physics/eFeaturePairTable.h"
#include "engine/physics/eGjk.h"
#include "engine/physics/eHeightmapShape.h"
#include "engine/physics/eMeshShape.h"
#include "engine/physics/eSeparatingAxis.h"
#include "engine/physics/eSpherePairs.h"
#include "engine/physics/eSupportFeature.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitClasses.h"
#include "tests/kit/kitShapes.h"
#include "tools/meshbuild/CollisionMeshBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace {

constexpr float kTolerance = 1e-5f;

class CapsuleTest : public testing::Test {
protected:
    void SetUp() override { InitFeaturePairTable(); }
};

float DeepestContact(const eContactSet& set) {
    // An empty set gives -kFloatMax, which fails any comparison with a real depth instead of
    // passing as 0.
    float depth = -kFloatMax;
    for (int32_t i = 0; i < set.count; ++i) depth = std::max(depth, set.contacts[i].depth);
    return depth;
}

// The distance of two segments p0-p1 and q0-q1 by the clamped closed form,
// in double.
double SegmentDistance(const cVector3& p0, const cVector3& p1, const cVector3& q0, const cVector3& q1) {
    const double d1[3] = {p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
    const double d2[3] = {q1.x - q0.x, q1.y - q0.y, q1.z - q0.z};
    const double r[3] = {p0.x - q0.x, p0.y - q0.y, p0.z - q0.z};
    auto dot = [](const double* u, const double* v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; };
    // With points p0 + s d1 and q0 + t d2, these products are what setting the derivatives of the
    // squared distance to zero needs. The later division by e means q0-q1 must have a length.
    const double a = dot(d1, d1), e = dot(d2, d2), f = dot(d2, r), c = dot(d1, r), b = dot(d1, d2);
    const double denominator = a * e - b * b;
    // Closest parameter on the first line, clamped to the segment. Parallel segments make the
    // denominator vanish; s = 0 then serves as well as any start, since t is solved from it.
    double s = denominator > 1e-12 ? std::clamp((b * f - c * e) / denominator, 0.0, 1.0) : 0.0;
    // Best t for that s. If it falls outside 0..1 it is clamped, and s must be solved again for
    // the end chosen, or the pair would no longer be the closest. For (0,0,0)-(2,0,0) and
    // (3,1,0)-(3,3,0), s is 1, t comes out as -0.5 and becomes 0, s stays 1, and the distance is
    // sqrt(2).
    double t = (b * s + f) / e;
    if (t < 0.0) {
        t = 0.0;
        s = std::clamp(-c / a, 0.0, 1.0);
    } else if (t > 1.0) {
        t = 1.0;
        s = std::clamp((b - c) / a, 0.0, 1.0);
    }
    double gap = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double g = r[i] + d1[i] * s - d2[i] * t;
        gap += g * g;
    }
    return std::sqrt(gap);
}

TEST_F(CapsuleTest, SizesGiveMassBoundsAndRadius) {
    auto capsule = kit::MakeCapsule(0.5f, 1.0f);
    // Cylinder plus the two half spheres: pi x 0.25 x 2 = 1.5708 and 4/3 x pi x 0.125 = 0.5236.
    EXPECT_NEAR(capsule->GetVolume(), 2.0944f, 1e-4f);
    EXPECT_EQ(capsule->boundingRadius, 1.5f);
    EXPECT_NEAR(capsule->clearance, 0.49f, kTolerance);
    cBox box;
    capsule->GetBoundingBox(&box, kit::Placed(0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(box.min.IsNearlyEqual({-0.5f, -0.5f, -1.5f, 0.0f}, kTolerance));
    EXPECT_TRUE(box.max.IsNearlyEqual({0.5f, 0.5f, 1.5f, 0.0f}, kTolerance));
    float inertia[3];
    // The call returns the array it was given, so it can be used inside an expression.
    EXPECT_EQ(capsule->GetInertia(1.0f, inertia), inertia);
    EXPECT_NEAR(inertia[0], 0.321875f, kTolerance);
    EXPECT_NEAR(inertia[1], 0.321875f, kTolerance);
    // About the long axis, by volume 0.75 of the mass is cylinder and 0.25 sphere: 0.75 x 0.125 +
    // 0.25 x 0.1 = 0.11875.
    EXPECT_NEAR(inertia[2], 0.11875f, kTolerance);
    float radius = 0.0f;
    EXPECT_TRUE(capsule->GetRadius(&radius));
    EXPECT_EQ(radius, 0.5f);

    eCapsuleShape copy;
    // Comparing the serialised bytes covers whatever fields the shape writes, without naming them
    // here.
    copy.CopyFrom(capsule.get());
    EXPECT_EQ(kit::ShapeBytes(copy), kit::ShapeBytes(*capsule));
}

TEST_F(CapsuleTest, ReadRefusesSizesThatAreNotFiniteOrAreNegative) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // NaN has its own row because each ordered comparison with it is false, so a test for less
    // than zero alone would let it through.
    for (const auto& [r, h] : {std::pair{-0.5f, 1.0f}, {0.5f, -1.0f}, {nan, 1.0f}, {0.5f, inf}}) {
        eCapsuleShape bad;
        // The fields are set directly, so the stream carries sizes that Read has to refuse.
        bad.radius = r;
        bad.halfLength = h;
        cMemoryStream stream(kit::ShapeBytes(bad));
        eCapsuleShape read;
        EXPECT_FALSE(read.Read(stream, nullptr)) << r << " " << h;
        // After a refusal the shape has radius and half length 1, not the values from the stream.
        EXPECT_EQ(read.radius, 1.0f);
        EXPECT_EQ(read.halfLength, 1.0f);
    }
}

TEST_F(CapsuleTest, SupportIsASegmentAcrossTheAxisAndAnEndAlongIt) {
    auto capsule = kit::MakeCapsule(0.5f, 1.0f);
    const cTransform t = kit::Placed(1.0f, 2.0f, 3.0f);
    eSupportFeature feature;
    feature.Reset();
    // The small z part is within the band that still counts as across the axis, so both ends are
    // reported, the upper one first. Each is moved by the radius against the direction: x = 1 -
    // 0.5, and z drops by 0.5 x 0.005 = 0.0025.
    capsule->GetSupportFeature({1.0f, 0.0f, 0.005f, 0.0f}, t, &feature);
    ASSERT_EQ(feature.kind, kFeatureSegment);
    EXPECT_TRUE(feature.Vertex(0).IsNearlyEqual({0.5f, 2.0f, 4.0f - 0.0025f, 0.0f}, kTolerance));
    EXPECT_TRUE(feature.Vertex(1).IsNearlyEqual({0.5f, 2.0f, 2.0f - 0.0025f, 0.0f}, kTolerance));
    feature.Reset();
    capsule->GetSupportFeature({0.0f, 0.0f, 1.0f, 0.0f}, t, &feature);
    ASSERT_EQ(feature.kind, kFeaturePoint);
    EXPECT_TRUE(feature.Vertex(0).IsNearlyEqual({1.0f, 2.0f, 1.5f, 0.0f}, kTolerance));  // P - hZ - rd
    cVector3 point;
    // Opposite direction, same point as above: GetSupportPoint goes along its direction while
    // GetSupportFeature goes against it.
    capsule->GetSupportPoint({0.0f, 0.0f, -1.0f, 0.0f}, t, &point);
    EXPECT_TRUE(point.IsNearlyEqual({1.0f, 2.0f, 1.5f, 0.0f}, kTolerance));
}

TEST_F(CapsuleTest, QueriesUseTheExactCapsule) {
    auto capsule = kit::MakeCapsule(0.5f, 1.0f);
    cVector3 point, normal;
    float distance = 0.0f;
    const cRay side{{5.0f, 0.0f, 0.5f, 0.0f}, {-1.0f, 0.0f, 0.0f, 0.0f}, 10.0f};
    ASSERT_TRUE(capsule->IntersectRay(side, 0, &point, &normal, &distance));
    // At z = 0.5 the ray meets the straight side, at x = 0.5. The second ray comes down the axis
    // and meets the round end at z = 1 + 0.5, after 3.5.
    EXPECT_NEAR(distance, 4.5f, kTolerance);
    EXPECT_TRUE(normal.IsNearlyEqual({1.0f, 0.0f, 0.0f, 0.0f}, kTolerance));
    const cRay end{{0.0f, 0.0f, 5.0f, 0.0f}, {0.0f, 0.0f, -1.0f, 0.0f}, 10.0f};
    ASSERT_TRUE(capsule->IntersectRay(end, 0, &point, &normal, &distance));
    EXPECT_NEAR(distance, 3.5f, kTolerance);

    eSweepRecord sweep;
    sweep.start = {0.0f, 0.0f, 5.0f, 0.0f};
    sweep.end = {0.0f, 0.0f, -5.0f, 0.0f};
    sweep.direction = {0.0f, 0.0f, -1.0f, 0.0f};
    sweep.length = 10.0f;
    ASSERT_TRUE(capsule->SweepSphere(cSphere{0.0f, 0.0f, 5.0f, 0.25f}, sweep, 0, &point, &normal, &distance));
    // As for the box, the point is the moving sphere's centre at impact: top of the capsule 1.5
    // plus radius 0.25.
    EXPECT_TRUE(point.IsNearlyEqual({0.0f, 0.0f, 1.75f, 0.0f}, 1e-4f));
    EXPECT_TRUE(normal.IsNearlyEqual({0.0f, 0.0f, 1.0f, 0.0f}, kTolerance));
}

TEST_F(CapsuleTest, SubmergedCapsuleReportsItsBox) {
    auto capsule = kit::MakeCapsule(0.5f, 1.0f);
    eBuoyancyAccumulator accumulator;
    float volume = 0.0f;
    cVector3 centre;
    // The surface at z = 5 is far above the capsule's top at 1.5, so this is the fully submerged
    // case.
    capsule->GetSubmergedVolume(&accumulator, cPlane{0.0f, 0.0f, 1.0f, 5.0f}, kit::Placed(2.0f, 0.0f, 0.0f), &volume,
                                &centre);
    EXPECT_NEAR(volume, 1.0f * 1.0f * 3.0f, kTolerance);  // 2r x 2r x 2(h + r)
    EXPECT_TRUE(centre.IsNearlyEqual({2.0f, 0.0f, 0.0f, 0.0f}, kTolerance));
    // Two triangles for each face of that box.
    EXPECT_EQ(accumulator.triangleCount, 12);
}

TEST_F(CapsuleTest, ParallelCapsulesSideBySideGiveTheSegmentPair) {
    auto a = kit::MakeCapsule(0.5f, 1.0f);
    auto b = kit::MakeCapsule(0.5f, 1.0f);
    eContactSet set;
    ASSERT_TRUE(CollideCapsuleCapsule(a.get(), b.get(), kit::Placed(0.0f, 0.0f, 0.0f), kit::Placed(0.8f, 0.0f, 0.0f),
                                      &set));
    // Parallel segments have no single closest pair, so one contact is made toward each end, both
    // 0.5 + 0.5 - 0.8 = 0.2 deep. A lone contact would leave the capsules free to rock.
    ASSERT_EQ(set.count, 2);
    for (int32_t i = 0; i < set.count; ++i) {
        EXPECT_TRUE(set.contacts[i].normal.IsNearlyEqual({1.0f, 0.0f, 0.0f, 0.0f}, kTolerance));
        EXPECT_NEAR(set.contacts[i].depth, 0.2f, kTolerance);
    }
    EXPECT_NE(set.contacts[0].pointA.z, set.contacts[1].pointA.z);
    set.Clear();
    // Now 1.2 apart on y against radii adding to 1. The check takes the axis without its sign.
    EXPECT_FALSE(CollideCapsuleCapsule(a.get(), b.get(), kit::Placed(0.0f, 0.0f, 0.0f),
                                       kit::Placed(0.0f, 1.2f, 0.0f), &set));
    EXPECT_EQ(set.separated, 1u);
    EXPECT_NEAR(std::fabs(set.separatingAxis.y), 1.0f, kTolerance);
}

// Segments that meet leave no closest-point direction: the X row of the
// (first) capsule stands in, so the contact still has a unit normal.
TEST_F(CapsuleTest, MeetingSegmentsTakeTheCapsulesXRow) {
    auto a = kit::MakeCapsule(0.5f, 1.0f);
    auto b = kit::MakeCapsule(0.3f, 0.5f);
    auto sphere = kit::MakeSphere(0.4f);
    // The turn of 30 degrees tells the capsule's own X row from the world's x axis, which would
    // give a dot product of only 0.866.
    const cTransform ta = kit::Placed(1.0f, 1.0f, 0.0f, 30.0f);
    const cTransform tb = kit::Placed(1.0f, 1.0f, 0.5f, 30.0f);
    eContactSet set;
    ASSERT_TRUE(CollideCapsuleCapsule(a.get(), b.get(), ta, tb, &set));
    ASSERT_GT(set.count, 0);
    EXPECT_NEAR(std::fabs(set.contacts[0].normal.Dot(ta.rotation.row0)), 1.0f, kTolerance);
    set.Clear();
    // The sphere's centre lies on the core segment, so the distance is 0 and the depth is both
    // radii together, 0.5 + 0.4.
    ASSERT_TRUE(CollideSphereCapsule(sphere.get(), a.get(), kit::Placed(1.0f, 1.0f, 0.25f), ta, &set));
    ASSERT_GT(set.count, 0);
    EXPECT_NEAR(std::fabs(set.contacts[0].normal.Dot(ta.rotation.row0)), 1.0f, kTolerance);
    EXPECT_NEAR(set.contacts[0].depth, 0.9f, kTolerance);
}

TEST_F(CapsuleTest, ApartSphereSeparatesOnTheSegmentLineOrTheCapsuleAxis) {
    auto capsule = kit::MakeCapsule(0.5f, 1.0f);
    auto sphere = kit::MakeSphere(0.5f);
    const cTransform tc = kit::Placed(0.0f, 0.0f, 0.0f, 0.0f, 40.0f);  // pitched: the axis leaves the world Z
    const cVector3 z = tc.rotation.row2;
    const cVector3 x = tc.rotation.row0;
    eContactSet set;
    cVector3 beside;
    // Two radii away would be 1, so 2 is clear. The shift of 0.3 stays within the half length of
    // 1, so the closest point is inside the segment and the direction is exactly along x.
    beside.SetAddScaled(tc.translation, x, 2.0f);
    beside.SetAddScaled(beside, z, 0.3f);
    EXPECT_FALSE(CollideSphereCapsule(sphere.get(), capsule.get(), kit::Placed(beside.x, beside.y, beside.z), tc, &set));
    // The sphere is the first shape, so the axis points from it back to the capsule.
    cVector3 toward;
    toward.SetNegated(x);
    EXPECT_TRUE(set.separatingAxis.IsNearlyEqual(toward, 1e-4f));
    set.Clear();
    cVector3 beyond;
    // Past the upper end by 3 - 1 - 0.5 - 0.5 = 1, where the line between the shapes is the
    // capsule's own axis.
    beyond.SetAddScaled(tc.translation, z, 3.0f);
    EXPECT_FALSE(CollideSphereCapsule(sphere.get(), capsule.get(), kit::Placed(beyond.x, beyond.y, beyond.z), tc, &set));
    EXPECT_NEAR(std::fabs(set.separatingAxis.Dot(z)), 1.0f, 1e-4f);
}

// Each kind's Collide with a capsule points its normals from itself toward
// the capsule, and the capsule's Collide the other way.
TEST_F(CapsuleTest, CollideDispatchesEveryCapsulePairWithTheCallersOrientation) {
    auto capsule = kit::MakeCapsule(0.5f, 1.0f);
    auto other = kit::MakeCapsule(0.4f, 0.6f);
    auto sphere = kit::MakeSphere(0.6f);
    auto box = kit::MakeBox(0.5f, 0.6f, 0.7f);
    const cTransform tc = kit::Placed(0.0f, 0.0f, 0.0f, 10.0f, 20.0f);
    const cTransform to = kit::Placed(0.8f, 0.2f, 0.1f, 50.0f, 70.0f);
    // The casts give the list's elements one common type, which a braced list in a range loop
    // needs.
    for (const eShape* shape : {static_cast<const eShape*>(other.get()), static_cast<const eShape*>(sphere.get()),
                                static_cast<const eShape*>(box.get())}) {
        for (bool capsuleFirst : {true, false}) {
            const eShape& first = capsuleFirst ? static_cast<const eShape&>(*capsule) : *shape;
            const eShape& second = capsuleFirst ? *shape : static_cast<const eShape&>(*capsule);
            // The poses change places together with the shapes; otherwise each shape would be
            // collided at the other's position.
            const cTransform& t1 = capsuleFirst ? tc : to;
            const cTransform& t2 = capsuleFirst ? to : tc;
            eContactSet set;
            ASSERT_TRUE(first.Collide(&second, 0, 0, t1, t2, &set)) << second.GetType()->id;
            ASSERT_GT(set.count, 0);
            cVector3 line;
            // From the first shape's centre to the second's. A normal with the wrong orientation
            // would have a negative dot product with it.
            line.SetSubtract(t2.translation, t1.translation);
            for (int32_t i = 0; i < set.count; ++i) EXPECT_GT(set.contacts[i].normal.Dot(line), 0.0f);
        }
    }
}

// The seed is fixed, so a failing trial number can be run again. A gap below 0 means overlap, and
// its size is the expected depth.
TEST_F(CapsuleTest, CapsulePairsAgreeWithTheSegmentDistance) {
    std::mt19937 random(554);
    std::uniform_real_distribution<float> size(0.1f, 1.0f);
    int touching = 0, apart = 0;
    for (int trial = 0; trial < 2000; ++trial) {
        auto a = kit::MakeCapsule(size(random), size(random));
        auto b = kit::MakeCapsule(size(random), size(random));
        auto sphere = kit::MakeSphere(size(random));
        const cTransform ta = kit::RandomPose(random, 1.5f);
        const cTransform tb = kit::RandomPose(random, 1.5f);
        cVector3 a1, a0, b1, b0;
        a->GetSegment(ta, &a1, &a0);
        b->GetSegment(tb, &b1, &b0);

        const double gap = SegmentDistance(a1, a0, b1, b0) - double(a->radius) - double(b->radius);
        eContactSet set;
        const bool hit = CollideCapsuleCapsule(a.get(), b.get(), ta, tb, &set);
        // Within 1e-4 of touching, rounding in float may decide either way, so such trials are not
        // compared.
        if (std::fabs(gap) > 1e-4) {
            EXPECT_EQ(hit, gap < 0.0) << trial;
            // Where the core segments nearly meet, the normal no longer comes from the closest
            // points, so the depth need not equal the overlap of the radii.
            if (hit && SegmentDistance(a1, a0, b1, b0) > 1e-3) {
                EXPECT_NEAR(DeepestContact(set), -gap, 1e-4) << trial;
            }
            // Counts capsule pairs alone. The limits after the loop make sure that neither outcome
            // is too rare for the comparison to mean anything.
            ++(gap < 0.0 ? touching : apart);
        }

        const cVector3& centre = tb.translation;
        const double sphereGap =
            SegmentDistance(centre, centre, a1, a0) - double(a->radius) - double(sphere->boundingRadius);
        // The capsule pair may have left contacts here, and they would spoil the deepest depth of
        // the sphere.
        set.Clear();
        const bool sphereHit = CollideSphereCapsule(sphere.get(), a.get(), tb, ta, &set);
        if (std::fabs(sphereGap) > 1e-4) {
            EXPECT_EQ(sphereHit, sphereGap < 0.0) << trial;
            if (sphereHit && SegmentDistance(centre, centre, a1, a0) > 1e-3) {
                EXPECT_NEAR(DeepestContact(set), -sphereGap, 1e-4) << trial;
            }
        }
    }
    EXPECT_GT(touching, 200);
    EXPECT_GT(apart, 200);
}

// The boxes stay closer to the origin than the capsules, which gives a mix of contacts on faces,
// edges and corners as well as misses.
TEST_F(CapsuleTest, BoxCapsuleAgreesWithTheGenericConvexRoutine) {
    std::mt19937 random(130);
    std::uniform_real_distribution<float> size(0.2f, 1.0f);
    int compared = 0;
    for (int trial = 0; trial < 2000; ++trial) {
        auto box = kit::MakeBox(size(random), size(random), size(random));
        auto capsule = kit::MakeCapsule(size(random), size(random));
        const cTransform tb = kit::RandomPose(random, 0.5f);
        const cTransform tc = kit::RandomPose(random, 1.5f);
        eContactSet ours, generic;
        const bool hit = CollideBoxCapsule(box.get(), capsule.get(), tb, tc, &ours);
        const bool genericHit = CollideConvexGeneric(box.get(), capsule.get(), tb, tc, &generic);
        // Compared while the core segment stays outside the box, where the
        // generic routine's depth is exact.
        if (!hit || !genericHit || generic.count == 0 || DeepestContact(generic) >= capsule->radius) continue;
        ASSERT_GT(ours.count, 0);
        // Normals are compared by angle and depths to 1e-3, looser than the closed-form test,
        // since two different routines are being set side by side.
        EXPECT_GT(ours.contacts[0].normal.Dot(generic.contacts[0].normal), 0.99f) << trial;
        EXPECT_NEAR(DeepestContact(ours), DeepestContact(generic), 1e-3f) << trial;
        ++compared;
    }
    // Guards the filter above: if it skipped nearly all the 2000 trials, the test would otherwise
    // pass without comparing anything.
    EXPECT_GT(compared, 300);
}

// Every cluster of the mesh through the capsule's slot (normals toward the
// mesh) or the mesh's (normals toward the capsule).
eContactSet CollideAllClusters(const eCapsuleShape& capsule, const eMeshShape& mesh, const cTransform& tc,
                               bool meshFirst) {
    eContactSet set;
    set.Clear();
    const cTransform tm = kit::Placed(0.0f, 0.0f, 0.0f);
    for (int32_t k = 0; k < mesh.clusters.GetCount(); ++k) {
        eContactSet one;  // a pair's normals are flipped as a whole set
        one.Clear();
        if (meshFirst) {
            // The two integers are the parts of the first and the second shape. The cluster number
            // therefore comes first here and second in the other call.
            mesh.Collide(&capsule, k, 0, tm, tc, &one);
        } else {
            capsule.Collide(&mesh, 0, k, tc, tm, &one);
        }
        // Gathered after the flip, so contacts from earlier clusters keep their sign.
        for (int32_t i = 0; i < one.count; ++i) set.Append(one.contacts[i]);
    }
    return set;
}

TEST_F(CapsuleTest, CapsuleLyingOnAMeshFloorTouchesAlongItsLength) {
    eMeshShape mesh;
    ASSERT_TRUE(meshbuild::MakeGridBuilder(4, 4, 1.0f, nullptr, 4).Build(&mesh));
    auto capsule = kit::MakeCapsule(0.5f, 1.0f);
    const cTransform lying = kit::Placed(0.3f, 0.2f, 0.4f, 20.0f, 90.0f);
    // Makes sure the pose really lays the axis flat; the expected depth of radius 0.5 less height
    // 0.4 depends on it.
    ASSERT_NEAR(lying.rotation.row2.z, 0.0f, kTolerance);
    for (bool meshFirst : {false, true}) {
        const eContactSet set = CollideAllClusters(*capsule, mesh, lying, meshFirst);
        ASSERT_GE(set.count, 2) << meshFirst;
        for (int32_t i = 0; i < set.count; ++i) {
            // The grid's inner edges are clear: every contact takes the face normal.
            EXPECT_GT(set.contacts[i].normal.z * (meshFirst ? 1.0f : -1.0f), 1.0f - 1e-5f);
            EXPECT_NEAR(set.contacts[i].depth, 0.1f, 1e-4f);
        }
    }
    // Upright on the floor: only the lower end touches.
    const eContactSet upright = CollideAllClusters(*capsule, mesh, kit::Placed(0.3f, 0.2f, 1.4f), false);
    // The lower end reaches 1.4 - 1 - 0.5 = -0.1, so it is 0.1 deep.
    ASSERT_GE(upright.count, 1);
    EXPECT_NEAR(DeepestContact(upright), 0.1f, 1e-4f);
    for (int32_t i = 0; i < upright.count; ++i) EXPECT_GT(-upright.contacts[i].normal.z, 1.0f - 1e-5f);
    // A centre behind the floor's plane takes no contact, however deep.
    EXPECT_EQ(CollideAllClusters(*capsule, mesh, kit::Placed(0.3f, 0.2f, -0.2f, 0.0f, 90.0f), false).count, 0);
    // On the front side but 0.6 up, more than the radius, so this one is simply clear.
    EXPECT_EQ(CollideAllClusters(*capsule, mesh, kit::Placed(0.3f, 0.2f, 0.6f, 0.0f, 90.0f), false).count, 0);
}

TEST_F(CapsuleTest, CapsuleAgainstATriangleEdgeTakesTheEdgeAxis) {
    // One triangle in the plane z = 0; the capsule lies along y beside its
    // edge x = 0, so the edge, not the face, pushes it.
    const cVector3 corners[3] = {{0.0f, -2.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f, 0.0f}, {-3.0f, 0.0f, 0.0f, 0.0f}};
    const cVector3 normal = {0.0f, 0.0f, 1.0f, 0.0f};
    auto capsule = kit::MakeCapsule(0.5f, 1.0f);
    const cTransform t = kit::Placed(0.3f, 0.0f, 0.2f, 0.0f, 90.0f);
    // Confirms that this pose turns the capsule's axis onto y, parallel to the edge.
    ASSERT_GT(std::fabs(t.rotation.row2.y), 1.0f - kTolerance);
    cVector3 upper, lower, edges[3], axis;
    capsule->GetSegment(t, &upper, &lower);
    // Put back to kNoDepth before each pass in this test, so a depth from the pass before has no
    // say.
    float depth = kNoDepth;
    eContactSet set;
    // Flags 0x3F leave edge 0 standing, so its axis may win.
    ASSERT_TRUE(CollideCapsuleTriangleAxes(corners, edges, 0x3F, normal, *capsule, t, upper, lower, &depth, &axis,
                                           &set));
    const float gap = std::sqrt(0.3f * 0.3f + 0.2f * 0.2f);
    // The gap to the edge is sqrt(0.13) = 0.3606, so the depth is 0.1394. The face would need 0.5
    // - 0.2 = 0.3, and the smaller push wins.
    EXPECT_NEAR(depth, 0.5f - gap, 1e-4f);
    EXPECT_NEAR(axis.Dot({-0.3f / gap, 0.0f, -0.2f / gap, 0.0f}), 1.0f, 1e-4f);  // from the capsule toward the edge
    // The edges are an output too, at unit length: edge 0 runs between the corners at y = 2 and y
    // = -2, pointing toward -y.
    EXPECT_TRUE(edges[0].IsNearlyEqual({0.0f, -1.0f, 0.0f, 0.0f}, kTolerance));
    // Raised clear of the plane, the face separates.
    capsule->GetSegment(kit::Placed(0.3f, 0.0f, 0.6f, 0.0f, 90.0f), &upper, &lower);
    depth = kNoDepth;
    // At 0.6 above the plane with radius 0.5, a gap of 0.1 is left along the face normal.
    EXPECT_FALSE(CollideCapsuleTriangleAxes(corners, edges, 0x3F, normal, *capsule,
                                            kit::Placed(0.3f, 0.0f, 0.6f, 0.0f, 90.0f), upper, lower, &depth, &axis,
                                            &set));
    // Beyond the edge by more than the radius, an edge axis separates.
    const cTransform beside = kit::Placed(1.7f, 0.0f, 0.0f);
    // This capsule stands upright and crosses the plane z = 0, so the face cannot separate it. Its
    // distance to the edge, 1.7 against a radius of 0.5, does.
    capsule->GetSegment(beside, &upper, &lower);
    depth = kNoDepth;
    EXPECT_FALSE(CollideCapsuleTriangleAxes(corners, edges, 0x3F, normal, *capsule, beside, upper, lower, &depth,
                                            &axis, &set));
}

// A 2 x 2 grid of flat patches (quad 1) whose template is any registered object.
class CapsuleHeightmap : public CapsuleTest {
protected:
    void SetUp() override {
        // Overriding SetUp replaces the base one, so it is called here; without it the feature
        // pair table would not be initialised.
        CapsuleTest::SetUp();
        // The owner must be registered before Attach is given its handle. A failed ASSERT here
        // also keeps the test body from running.
        ASSERT_TRUE(owner.RegisterHandle());
        // Four patches of 5 x 5 heights make 100, all 0 for flat ground.
        ASSERT_TRUE(heightmap.heights.Resize(100, 0.0f));
        heightmap.Attach(owner.GetHandle(), 2, 1.0f);
    }
    void TearDown() override { owner.UnregisterHandle(); }
    // Declared before the heightmap, so it is destroyed after it and outlives the shape that was
    // attached to it.
    kit::PlainObject owner;
    eHeightmapShape heightmap;
};

TEST_F(CapsuleHeightmap, PatchContactsPointFromTheCapsuleAndAreTagged) {
    auto capsule = kit::MakeCapsule(0.5f, 1.0f);
    eContactSet set;
    set.Clear();
    // Lying flat over the middle of patch 0, which spans -4 to 0 on x and y. The capsule reaches
    // at most 1.5 from its centre, so it stays inside that patch.
    ASSERT_TRUE(capsule->CollideHeightmap(&heightmap, 0, 0, kit::Placed(-2.0f, -2.0f, 0.4f, 30.0f, 90.0f),
                                          kit::Placed(0.0f, 0.0f, 0.0f), &set));
    ASSERT_GE(set.count, 2);
    // Heightmap edges all stand, so triangles the capsule's end only grazes
    // may push it out across their edges; the deepest contact is the face's.
    EXPECT_NEAR(DeepestContact(set), 0.1f, 1e-4f);
    for (int32_t i = 0; i < set.count; ++i) {
        EXPECT_LT(set.contacts[i].normal.z, 0.0f);
        // Only contacts at the full depth must be vertical; shallower ones may lean, but still
        // point downward.
        if (set.contacts[i].depth > 0.1f - 1e-4f) EXPECT_LT(set.contacts[i].normal.z, -1.0f + 1e-5f);
        // This byte carries the patch index, here 0.
        EXPECT_EQ(set.contacts[i].id.partBytes[3], 0);
    }
    set.Clear();
    // The centre is below the ground while the upper side still reaches z = 0.2, and as with the
    // mesh floor no contact is made.
    EXPECT_FALSE(capsule->CollideHeightmap(&heightmap, 0, 0, kit::Placed(-2.0f, -2.0f, -0.3f, 30.0f, 90.0f),
                                           kit::Placed(0.0f, 0.0f, 0.0f), &set));
}

}  // namespace
