/*
 * Checks the convex collision routines: an intersection search that yields either a separating
 * direction or a tetrahedron, and an expansion that turns the tetrahedron into a contact normal
 * and depth. The expansion needs the simplex of a successful intersection, so each test runs the
 * two in that order. Small cases with known answers come first, then iteration limits and reuse of
 * the work area. The last two tests compare thousands of random poses with sphere distances and
 * with box separating axes.
 */
#include "engine/physics/eGjk.h"

#include "engine/physics/eBoxShape.h"
#include "engine/physics/eContactSet.h"
#include "engine/physics/eFeaturePairTable.h"
#include "engine/physics/ePenetration.h"
#include "engine/physics/eSphereShape.h"
#include "tests/kit/kitShapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

// The starting direction handed to each GjkIntersect call here; it need not point toward the other
// shape.
const cVector3 kAlongX = {1.0f, 0.0f, 0.0f, 0.0f};

class Gjk : public testing::Test {
protected:
    void SetUp() override { InitFeaturePairTable(); }
};

// Whether the shapes' projections on the direction are disjoint with A below B.
bool ApartAlong(const eShape& a, const eShape& b, const cTransform& ta, const cTransform& tb, cVector3 d) {
    // A zero vector stands for having no direction and must not pass as a separation. The
    // direction is taken by value, so normalising it leaves the caller's copy alone.
    if (d.Normalise() == 0.0f) return false;
    float minA, maxA, minB, maxB;
    a.ProjectOntoAxis(d, ta, &minA, &maxA);
    b.ProjectOntoAxis(d, tb, &minB, &maxB);
    // One-sided and strict: a direction pointing from B to A fails, and so do projections that
    // merely touch.
    return maxA < minB;
}

TEST_F(Gjk, SpheresApartGiveADirectionFromAToBAndOverlappingOnesATetrahedron) {
    auto a = kit::MakeSphere(1.0f);
    auto b = kit::MakeSphere(1.0f);
    const cTransform ta = kit::Placed(0.0f, 0.0f, 0.0f);
    eGjkSimplex simplex;
    cVector3 direction;
    EXPECT_FALSE(GjkIntersect(*a, *b, ta, kit::Placed(3.0f, 0.0f, 0.0f), kAlongX, 100, &simplex, &direction));
    EXPECT_GT(direction.x, 0.0f);
    EXPECT_TRUE(ApartAlong(*a, *b, ta, kit::Placed(3.0f, 0.0f, 0.0f), direction));
    EXPECT_TRUE(GjkIntersect(*a, *b, ta, kit::Placed(1.5f, 0.2f, -0.1f), kAlongX, 100, &simplex, &direction));
    // The expansion starts from a closed solid around the origin, so an overlap has to end with
    // all four points.
    EXPECT_EQ(simplex.count, 4);

    cVector3 axis;
    EXPECT_TRUE(GjkFindSeparatingAxis(a.get(), b.get(), ta, kit::Placed(0.0f, 3.0f, 0.0f), &axis));
    EXPECT_GT(axis.y, 0.0f);
    EXPECT_FALSE(GjkFindSeparatingAxis(a.get(), b.get(), ta, kit::Placed(0.0f, 1.0f, 0.0f), &axis));
}

TEST_F(Gjk, ReachingTheIterationLimitCountsAsApartWithoutADirection) {
    auto a = kit::MakeSphere(1.0f);
    auto b = kit::MakeSphere(1.0f);
    eGjkSimplex simplex;
    // Starts out non-zero so that the check for zero proves the call wrote it. The spheres do
    // overlap; with no iterations allowed the search cannot find that out.
    cVector3 direction = kAlongX;
    EXPECT_FALSE(GjkIntersect(*a, *b, kit::Placed(0.0f, 0.0f, 0.0f), kit::Placed(0.5f, 0.3f, 0.2f), kAlongX, 0,
                              &simplex, &direction));
    EXPECT_EQ(direction.LengthSquared(), 0.0f);
}

TEST_F(Gjk, PenetrationOfSpheresAndCubes) {
    eGjkSimplex simplex;
    cVector3 direction, normal;
    float depth = 0.0f;
    auto sphere = kit::MakeSphere(1.0f);
    const cTransform origin = kit::Placed(0.0f, 0.0f, 0.0f);
    const cTransform apart = kit::Placed(1.5f, 0.0f, 0.0f);
    ASSERT_TRUE(GjkIntersect(*sphere, *sphere, origin, apart, kAlongX, 100, &simplex, &direction));
    ComputePenetration(*sphere, *sphere, origin, apart, simplex, &normal, &depth, 100);
    EXPECT_GT(normal.x, 0.999f);
    EXPECT_NEAR(depth, 0.5f, 1e-3f);

    auto cube = kit::MakeBox(0.5f, 0.5f, 0.5f);
    // The unit cubes overlap by 0.9 in x, 0.8 in y and 0.25 in z. The least of these gives the
    // depth, and its axis, from the first cube toward the second, gives the normal.
    const cTransform above = kit::Placed(0.1f, -0.2f, 0.75f);
    ASSERT_TRUE(GjkIntersect(*cube, *cube, origin, above, kAlongX, 100, &simplex, &direction));
    EXPECT_TRUE(ComputePenetration(*cube, *cube, origin, above, simplex, &normal, &depth, 100));
    EXPECT_TRUE(normal.IsNearlyEqual({0.0f, 0.0f, 1.0f, 0.0f}, 1e-5f));
    EXPECT_NEAR(depth, 0.25f, 1e-5f);
    EXPECT_NEAR(normal.w, depth, 0.0f);
}

TEST_F(Gjk, ExpansionLimitReturnsTheNearestSupportPointNormalised) {
    auto cube = kit::MakeBox(0.5f, 0.5f, 0.5f);
    const cTransform origin = kit::Placed(0.0f, 0.0f, 0.0f);
    const cTransform tb = kit::Placed(0.3f, 0.2f, 0.1f, 20.0f, 10.0f);
    eGjkSimplex simplex;
    cVector3 direction, normal;
    float depth = 0.0f;
    ASSERT_TRUE(GjkIntersect(*cube, *cube, origin, tb, kAlongX, 100, &simplex, &direction));
    cVector3 nearest = simplex.points[0];
    for (const cVector3& p : simplex.points) {
        if (p.LengthSquared() < nearest.LengthSquared()) nearest = p;
    }
    // With no expansion steps the result is false, yet normal and depth are still filled in from
    // the simplex point nearest the origin, so a caller can use them as a rough answer.
    EXPECT_FALSE(ComputePenetration(*cube, *cube, origin, tb, simplex, &normal, &depth, 0));
    EXPECT_NEAR(depth, nearest.Length(), 1e-6f);
    nearest.Normalise();
    EXPECT_TRUE(normal.IsNearlyEqual(nearest, 1e-6f));
}

TEST_F(Gjk, EachCallStartsFromAnEmptyWorkArea) {
    auto cube = kit::MakeBox(0.5f, 0.7f, 0.4f);
    auto sphere = kit::MakeSphere(0.8f);
    const cTransform ta = kit::Placed(0.0f, 0.0f, 0.0f, 10.0f, 20.0f, 30.0f);
    const cTransform tb = kit::Placed(0.6f, 0.4f, 0.2f, -40.0f, 5.0f);
    auto run = [&](const eShape& a, const eShape& b, cVector3* normal, float* depth) {
        eGjkSimplex simplex;
        cVector3 direction;
        EXPECT_TRUE(GjkIntersect(a, b, ta, tb, kAlongX, 100, &simplex, &direction));
        ComputePenetration(a, b, ta, tb, simplex, normal, depth, 100);
    };
    cVector3 first, second, again;
    float firstDepth, secondDepth, againDepth;
    run(*cube, *sphere, &first, &firstDepth);
    // A different pair in between leaves other data in the work area. If any of it carried over,
    // the third run would differ from the first, and the comparison allows no tolerance.
    run(*sphere, *sphere, &second, &secondDepth);
    run(*cube, *sphere, &again, &againDepth);
    EXPECT_TRUE(first.IsNearlyEqual(again, 0.0f));
    EXPECT_EQ(firstDepth, againDepth);
}

TEST_F(Gjk, DeepAndLongExpansionsStayInsideTheWorkArea) {
    auto sphere = kit::MakeSphere(1.0f);
    auto box = kit::MakeBox(0.9f, 0.1f, 1.3f);
    const cTransform origin = kit::Placed(0.0f, 0.0f, 0.0f);
    std::mt19937 random(7);
    int exhausted = 0;
    for (int i = 0; i < 50; ++i) {
        const cTransform tb = kit::RandomPose(random, 0.3f);
        for (const eShape* b : {static_cast<const eShape*>(sphere.get()), static_cast<const eShape*>(box.get())}) {
            eGjkSimplex simplex;
            cVector3 direction, normal;
            float depth = 0.0f;
            if (!GjkIntersect(*sphere, *b, origin, tb, kAlongX, 100, &simplex, &direction)) continue;
            // The limit of 100 can end the expansion by itself. The limit of 100000 is far beyond
            // what the face storage allows, so a false result there means that the faces ran out.
            for (int32_t limit : {100, 100000}) {
                if (!ComputePenetration(*sphere, *b, origin, tb, simplex, &normal, &depth, limit) && limit > 100) {
                    ++exhausted;  // 200 faces used up before the curved boundary converged
                }
                ASSERT_TRUE(std::isfinite(depth) && std::isfinite(normal.x) && std::isfinite(normal.y) &&
                            std::isfinite(normal.z));
                EXPECT_NEAR(normal.Length(), 1.0f, 1e-4f);
                EXPECT_GT(depth, 0.0f);
            }
        }
    }
    // Guards the test itself: without at least one exhausted run, the full work area would never
    // have been exercised.
    EXPECT_GT(exhausted, 0);
}

TEST_F(Gjk, GenericPairAddsContactsOrStoresTheAxis) {
    auto a = kit::MakeBox(0.5f, 0.5f, 0.5f);
    auto b = kit::MakeSphere(0.5f);
    eContactSet set;
    set.Clear();
    EXPECT_FALSE(CollideConvexGeneric(a.get(), b.get(), kit::Placed(0, 0, 0), kit::Placed(0, 0, 2.0f), &set));
    EXPECT_EQ(set.separated, 1u);
    EXPECT_NEAR(set.separatingAxis.Length(), 1.0f, 1e-6f);
    EXPECT_GT(set.separatingAxis.z, 0.0f);
    set.Clear();
    // The sphere's lowest point is at z = 0.8 - 0.5 = 0.3 and the box's top at 0.5, so the depth
    // is 0.2. The shift of 0.1 in x keeps that point over the top face, and the normal stays
    // upright.
    ASSERT_TRUE(CollideConvexGeneric(a.get(), b.get(), kit::Placed(0, 0, 0), kit::Placed(0.1f, 0, 0.8f), &set));
    ASSERT_EQ(set.count, 1);
    EXPECT_TRUE(set.contacts[0].normal.IsNearlyEqual({0.0f, 0.0f, 1.0f, 0.0f}, 1e-4f));
    EXPECT_NEAR(set.contacts[0].depth, 0.2f, 1e-3f);
}

constexpr int kPoses = 3000;
// Poses this close to touching are skipped, since rounding alone could decide them either way.
constexpr float kBand = 1e-4f;

TEST_F(Gjk, AgreesWithTheClosedFormForSpheres) {
    std::mt19937 random(1);
    std::uniform_real_distribution<float> radius(0.2f, 2.0f);
    int decided = 0, overlapping = 0;
    float worst = 0.0f;
    for (int i = 0; i < kPoses; ++i) {
        auto a = kit::MakeSphere(radius(random));
        auto b = kit::MakeSphere(radius(random));
        const cTransform ta = kit::RandomPose(random, 2.0f), tb = kit::RandomPose(random, 2.0f);
        const float distance = ta.translation.Distance(tb.translation);
        // For spheres the bounding radius is the radius, so they overlap exactly when the centres
        // are closer than the sum. With radii 1.2 and 0.8 and centres 1.5 apart, the depth is 0.5.
        const float reach = a->boundingRadius + b->boundingRadius;
        if (std::fabs(distance - reach) < kBand) continue;
        ++decided;
        eGjkSimplex simplex;
        cVector3 direction;
        const bool overlap = GjkIntersect(*a, *b, ta, tb, kAlongX, 100, &simplex, &direction);
        ASSERT_EQ(overlap, distance < reach) << i;
        if (!overlap) {
            EXPECT_TRUE(ApartAlong(*a, *b, ta, tb, direction)) << i;
            continue;
        }
        ++overlapping;
        cVector3 normal;
        float depth = 0.0f;
        ComputePenetration(*a, *b, ta, tb, simplex, &normal, &depth, 100);
        worst = std::max(worst, std::fabs(depth - (reach - distance)));
    }
    // Both outcomes must be well represented, or the agreement would prove little: of 3000 decided
    // poses, between 601 and 2399 have to overlap.
    EXPECT_GT(overlapping, decided / 5);
    EXPECT_LT(overlapping, decided * 4 / 5);
    // Curved boundaries converge more slowly than faces: 200 faces leave about 1e-3 on deep overlaps.
    EXPECT_LT(worst, 2e-3f);
}

TEST_F(Gjk, AgreesWithTheSeparatingAxesForBoxes) {
    std::mt19937 random(2);
    std::uniform_real_distribution<float> half(0.2f, 1.5f);
    int decided = 0, overlapping = 0, compared = 0;
    for (int i = 0; i < kPoses; ++i) {
        auto a = kit::MakeBox(half(random), half(random), half(random));
        auto b = kit::MakeBox(half(random), half(random), half(random));
        const cTransform ta = kit::RandomPose(random, 1.5f), tb = kit::RandomPose(random, 1.5f);
        // A negative gap means overlap. The least value is the depth along the shallowest axis and
        // the second that of the runner-up, which tells whether the normal is clear-cut.
        const kit::BoxAxes axes = kit::MeasureBoxes(*a, *b, ta, tb);
        if (std::fabs(axes.gap) < kBand) continue;
        ++decided;
        eGjkSimplex simplex;
        cVector3 direction;
        const bool overlap = GjkIntersect(*a, *b, ta, tb, kAlongX, 100, &simplex, &direction);
        ASSERT_EQ(overlap, axes.gap < 0.0f) << i;
        eContactSet sat;
        sat.Clear();
        ASSERT_EQ(CollideBoxBox(a.get(), b.get(), ta, tb, &sat), overlap) << i;
        if (!overlap) {
            EXPECT_TRUE(ApartAlong(*a, *b, ta, tb, direction)) << i;
            continue;
        }
        ++overlapping;
        eContactSet generic;
        generic.Clear();
        ASSERT_TRUE(CollideConvexGeneric(a.get(), b.get(), ta, tb, &generic)) << i;
        ASSERT_GT(sat.count, 0) << i;
        ASSERT_GT(generic.count, 0) << i;
        // The expansion approaches the depth step by step and is allowed 1e-3, while the box
        // routine must match the measured axis to 1e-6.
        EXPECT_NEAR(generic.contacts[0].depth, axes.least, 1e-3f) << i;
        EXPECT_NEAR(sat.contacts[0].depth, axes.least, 1e-6f) << i;
        if (axes.second - axes.least < 1e-3f) continue;  // two axes about as shallow: either normal holds
        ++compared;
        // For unit normals 0.99 allows about 8 degrees between them, and opposite signs fail.
        EXPECT_GT(generic.contacts[0].normal.Dot(sat.contacts[0].normal), 0.99f) << i;
    }
    EXPECT_GT(overlapping, decided / 5);
    EXPECT_LT(overlapping, decided * 4 / 5);
    EXPECT_GT(compared, overlapping / 2);
}

}  // namespace
