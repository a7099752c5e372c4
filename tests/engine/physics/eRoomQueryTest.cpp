/*
 * Runs ray casts, sphere casts and volume culls against small scenes of static grid meshes and
 * checks the answers. The expected values are either worked out by hand from flat grids or found
 * by looping over the triangles that AddMesh records in world space as it places a mesh. A query
 * is filled in first, then run on the scene, and its hit record or collector is read afterwards.
 * The query hooks are shared by all the tests, so a test that removes them has to put them back.
 */
#include "engine/physics/eRoomQuery.h"

#include "engine/physics/eCollisionQuery.h"
#include "engine/physics/ePhysicsBroadPhase.h"
#include "engine/physics/eSphereQuery.h"
#include "engine/physics/eMeshShape.h"
#include "engine/physics/eCollisionQueries.h"
#include "tests/kit/kitQueries.h"
#include "tests/kit/kitShapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

using meshbuild::CollisionMeshBuilder;

float Bumps(float x, float y) { return 0.5f * std::sin(0.7f * x) * std::cos(0.9f * y); }

cVector3 P(float x, float y, float z) { return {x, y, z, 0.0f}; }

// The walk works in each mesh's frame, the brute force in the world's: rays
// agree to 1e-5 of the size of the coordinates involved. Sweeps are solved
// along the sweep's length, which the walk shortens hit by hit, and grazing
// contacts are ill-conditioned: 1e-4 there.
float Tolerance(const cVector3& start, float distance, float share = 1e-5f) {
    // The added 1 keeps the tolerance above zero near the origin. A start 100 from the origin with
    // a hit at 50 gives 1e-5 * 151, about 0.0015.
    return share * (start.Length() + distance + 1.0f);
}

class RoomQueries : public testing::Test {
protected:
    kit::QueryScene scene;

    // Every triangle of every static model in world space, with its model.
    struct WorldTriangle {
        cTriangle record;
        eStaticModel* model;
        int32_t cluster;
    };
    // Filled by AddMesh alone, with the pose already applied. A mesh moved afterwards no longer
    // matches this list, and bodies from scene.AddBody are not in it.
    std::vector<WorldTriangle> triangles;

    // Places the mesh, then reads the triangles back from the finished collision shape rather than
    // from the builder, so the brute force tests the same triangles as the queries. Hits report
    // the returned pointer as geom.
    eStaticModel* AddMesh(const CollisionMeshBuilder& builder, const cTransform& pose) {
        eStaticModel* model = scene.AddStaticMesh(builder, pose);
        const eMeshShape* mesh = eMeshShape::Cast(model->GetModelTemplate()->GetMesh()->GetCollisionShape());
        for (int32_t k = 0; k < mesh->clusters.GetCount(); ++k) {
            const eTriangleCluster& cluster = mesh->clusters[k];
            for (int32_t t = cluster.first; t < cluster.first + cluster.Count(); ++t) {
                cTriangle local;
                mesh->GetTriangleRecord(t, &local);
                cVector3 a, b, c;
                pose.TransformPoint(local.a, a);
                pose.TransformPoint(local.b, b);
                pose.TransformPoint(local.c, c);
                WorldTriangle w;
                w.record.SetCorners(a, b, c, local.featureFlags);
                w.model = model;
                w.cluster = k;
                triangles.push_back(w);
            }
        }
        return model;
    }

    // The nearest front-face hit over every triangle, or -1.
    float BruteRay(const cRay& ray) const {
        // Hit distances are not negative, so -1 can stand for no hit, and best < 0 lets the first
        // hit in whatever its distance.
        float best = -1.0f;
        for (const WorldTriangle& w : triangles) {
            cRayHit hit;
            if (ray.IntersectTriangleRecords(&w.record, 1, false, hit) && (best < 0.0f || hit.distance < best)) {
                best = hit.distance;
            }
        }
        return best;
    }
    float BruteSweep(const cVector3& start, const cVector3& direction, float length, float radius) const {
        cSweep sweep;
        cVector3 end;
        end.SetAddScaled(start, direction, length);
        sweep.Set(start, end);
        const cSphere sphere{start.x, start.y, start.z, radius};
        float best = -1.0f;
        for (const WorldTriangle& w : triangles) {
            cShapeContact contact;
            uint32_t feature = 0;
            // Here depth is the distance travelled until contact. With a length of 200, a contact
            // at 200.5 is a miss.
            if (sphere.SweepTriangle(sweep, w.record, contact, feature) && contact.depth <= length &&
                (best < 0.0f || contact.depth < best)) {
                best = contact.depth;
            }
        }
        return best;
    }
};

TEST_F(RoomQueries, RaysHitTheNearestSurfaceInsideAndOutsideEveryRoom) {
    // Grids are centred on their pose, so the floor spans -4 to 4 and the high one -1 to 1. A ray
    // down at x = 0.3 meets the high grid at z = 5 first, while one at x = 3.3 passes beside it
    // and reaches the floor.
    eStaticModel* floor = AddMesh(meshbuild::MakeGridBuilder(8, 8, 1.0f, nullptr, 8), kit::Placed(0, 0, 0));
    eStaticModel* high = AddMesh(meshbuild::MakeGridBuilder(2, 2, 1.0f, nullptr, 8), kit::Placed(0, 0, 5));
    struct Case {
        cVector3 start;
        float length;
        bool firstHit;
        const eStaticModel* expected;
        float distance;
    };
    const Case cases[] = {
        {P(0.3f, 0.2f, 50), 100.0f, false, high, 45.0f},
        {P(3.3f, 0.2f, 50), 100.0f, false, floor, 50.0f},
        {P(0.3f, 0.2f, 150), 200.0f, false, high, 145.0f},  // starts outside every room
        {P(3.3f, 0.2f, 50), -1.0f, false, floor, 50.0f},    // no limit
        {P(3.3f, 0.2f, 50), 49.0f, false, nullptr, 0.0f},   // stops short
    };
    for (const Case& c : cases) {
        eCollisionQuery query;
        // The end point one unit below the start only gives the direction. The length has to be
        // set after InitRay, or the ray would end at that point.
        query.InitRay(c.start, P(c.start.x, c.start.y, c.start.z - 1.0f), 0xFFFFFFFF, c.firstHit);
        query.length = c.length;
        const bool hit = query.CastRay(scene.Scene(), nullptr);
        EXPECT_EQ(hit, c.expected != nullptr) << c.start.z << " " << c.length;
        if (!hit) continue;
        EXPECT_EQ(query.hit.geom, c.expected);
        EXPECT_NEAR(query.hit.distance, c.distance, 1e-4f);
        EXPECT_NEAR(query.hit.normal.z, 1.0f, 1e-6f);
        EXPECT_EQ(query.hit.surfaceHandle, scene.surfaces[0]->GetHandle().value);
        EXPECT_GE(query.hit.primitiveIndex, 0);
    }
}

// Each case spoils one value and keeps the rest usable, so the miss can only come from that value:
// the ray from z = 5 to z = -5 would otherwise hit the floor. The start is overwritten after
// InitRay for the same reason.
TEST_F(RoomQueries, BadRaysWalkNothingAndLeaveTheRecord) {
    AddMesh(meshbuild::MakeGridBuilder(8, 8, 1.0f, nullptr, 8), kit::Placed(0, 0, 0));
    const float nan = std::nanf("");
    for (const cVector3& start : {P(nan, 0, 5), P(0, 0, INFINITY)}) {
        eCollisionQuery query;
        query.InitRay(P(0, 0, 5), P(0, 0, -5), 0xFFFFFFFF, false);
        query.start = start;
        EXPECT_FALSE(query.CastRay(scene.Scene(), nullptr));
        EXPECT_EQ(query.hit.distance, eQueryHit::kNoHitDistance);
    }
    eCollisionQuery zero;
    zero.InitRay(P(0, 0, 5), P(0, 0, -5), 0xFFFFFFFF, false);
    zero.direction = P(0, 0, 0);
    EXPECT_FALSE(zero.CastRay(scene.Scene(), nullptr));
    eSphereQuery sphere;
    // NaN compares false with every number, so a plain test such as radius < 0 would let it
    // through.
    eSphereCast(sphere, P(0.3f, 0.2f, 5), P(0.3f, 0.2f, -5), nan, 0xFFFFFFFF, eSphereQuery::kModeCast);
    EXPECT_FALSE(sphere.Cast(scene.Scene(), nullptr));
    EXPECT_EQ(sphere.hit.geom, nullptr);
}

TEST_F(RoomQueries, MasksSensorsAndExclusionsFilterWhatIsHit) {
    eStaticModel* floor = AddMesh(meshbuild::MakeGridBuilder(8, 8, 1.0f, nullptr, 8), kit::Placed(0, 0, 0));
    // The box reaches from z = 1.5 to 2.5, so the ray down from z = 10 meets it first and finds
    // the floor only when the box is left out.
    eDynamicModel* box = scene.AddBody(kit::MakeBox(0.5f, 0.5f, 0.5f), kit::Placed(1.5f, 1.5f, 2));
    auto cast = [&](uint32_t mask, cBase* excluded) {
        eCollisionQuery query;
        query.InitRay(P(1.5f, 1.5f, 10), P(1.5f, 1.5f, -10), mask, false);
        if (excluded != nullptr) query.AddExclusion(excluded);
        return query.CastRay(scene.Scene(), nullptr) ? query.hit.geom : nullptr;
    };
    EXPECT_EQ(cast(0xFFFFFFFF, nullptr), box);
    EXPECT_EQ(cast(0xFFFFFFFF, box), floor);
    EXPECT_EQ(cast(0, nullptr), nullptr);  // the surfaces' mask is 1
    // The box and the floor share this surface, so the flag hides both and the ray finds nothing
    // at all.
    scene.surfaces[0]->flags |= eSurface::kSensor;
    EXPECT_EQ(cast(0xFFFFFFFF, nullptr), nullptr);  // InitRay skips sensors
    scene.surfaces[0]->flags &= ~eSurface::kSensor;

    // An entry naming a part skips only that part; a later entry still excludes.
    eRoomQuery q;
    q.AddExclusion(floor, -1, 0);
    q.AddExclusion(box, 3, 1);
    int32_t part = 0;
    // An entry for part 3 does not exclude the box as a whole. The call returns false and hands
    // the part number to the caller, who has to skip that part.
    EXPECT_FALSE(q.IsExcluded(box, &part));
    EXPECT_EQ(part, 3);
    // With nowhere to report the part, the same entry excludes the whole box.
    EXPECT_TRUE(q.IsExcluded(box, nullptr));
    eRoomQuery whole;
    // A null entry does not end the search, and part -1 stands for the whole geometry.
    whole.AddExclusion(nullptr, -1, 0);
    whole.AddExclusion(box, -1, 0);
    EXPECT_TRUE(whole.IsExcluded(box, &part));
}

// A geometry moved by less than its placement margin keeps its placement
// sphere; queries still find it where it now is, and not where it was.
TEST_F(RoomQueries, AGeometryMovedWithinItsPlacementIsHitWhereItIs) {
    eStaticModel* tile = AddMesh(meshbuild::MakeGridBuilder(1, 1, 1.0f, nullptr, 8), kit::Placed(0, 0, 0));
    auto hitAt = [&](float x) {
        eCollisionQuery query;
        query.InitRay(P(x, 0.2f, 10), P(x, 0.2f, -10), 0xFFFFFFFF, false);
        return query.CastRay(scene.Scene(), nullptr) ? query.hit.geom : nullptr;
    };
    ASSERT_EQ(hitAt(0.2f), tile);  // the tile spans -0.5 to 0.5
    const float shift = 1.9f;      // under the margin of 2
    // The tile now spans 1.4 to 2.4, so x = 2.1 must hit and x = 0.2 must miss.
    tile->SetTransform(kit::Placed(shift, 0, 0));
    tile->UpdateTransform();
    // Without this the test would prove nothing, as a tile that was placed again would be found
    // through its new placement sphere.
    ASSERT_EQ(tile->placementCentre[0], 0.0f);  // not placed again
    EXPECT_EQ(hitAt(0.2f + shift), tile);
    EXPECT_EQ(hitAt(0.2f), nullptr);
}

TEST_F(RoomQueries, FirstHitEndsTheWalkAndTheLockCountComesBack) {
    AddMesh(meshbuild::MakeGridBuilder(8, 8, 1.0f, nullptr, 8), kit::Placed(0, 0, 0));
    AddMesh(meshbuild::MakeGridBuilder(8, 8, 1.0f, nullptr, 8), kit::Placed(0, 0, 3));
    eQueryHit record;
    eRayCastQuery walk;
    walk.Init(scene.Scene(), nullptr, 0xFFFFFFFF, roomqueryflags::FirstHit, P(0.3f, 0.2f, 10), P(0, 0, -1), 20.0f,
              &record);
    EXPECT_TRUE(walk.Run());
    EXPECT_NE(walk.flags & roomqueryflags::HitFound, 0u);
    // This is the lock count of the test's name. It has to be back at 0 after each run, the one
    // that stops at its first hit included.
    EXPECT_EQ(scene.Scene()->renderDepth, 0);
    const float first = record.distance;
    eQueryHit nearest;
    walk.Init(scene.Scene(), nullptr, 0xFFFFFFFF, 0, P(0.3f, 0.2f, 10), P(0, 0, -1), 20.0f, &nearest);
    EXPECT_TRUE(walk.Run());
    // The grids lie at distances 7 and 10 from the start. The first-hit walk may report either,
    // the full walk only 7.
    EXPECT_NEAR(nearest.distance, 7.0f, 1e-4f);
    EXPECT_GE(first, nearest.distance);  // the first found need not be the nearest
    EXPECT_EQ(scene.Scene()->renderDepth, 0);
}

TEST_F(RoomQueries, CastsMatchABruteForceOverEveryTriangle) {
    AddMesh(meshbuild::MakeGridBuilder(20, 20, 1.0f, &Bumps, 16), kit::Placed(0, 0, 0));
    AddMesh(meshbuild::MakeGridBuilder(6, 4, 1.0f, &Bumps, 8), kit::Placed(3, -2, 2, 30, 80, 0));  // a wall
    AddMesh(meshbuild::MakeGridBuilder(4, 4, 1.0f, nullptr, 4), kit::Placed(-5, 4, 1, 0, 25, 0));   // a ramp
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> spread(-12.0f, 12.0f), height(-3.0f, 130.0f), unit(-1.0f, 1.0f);
    int32_t hits = 0;
    for (int32_t i = 0; i < 5000; ++i) {
        const cVector3 start = P(spread(random), spread(random), height(random));
        // Lowering z by 0.5 puts it between -1.5 and 0.5, so about three rays in four head down.
        cVector3 direction = P(unit(random), unit(random), unit(random) - 0.5f);
        if (direction.Normalise() == 0.0f) continue;
        const float length = 200.0f;
        const float brute = BruteRay(cRay{start, direction, length});
        eCollisionQuery ray;
        cVector3 end;
        end.SetAddScaled(start, direction, length);
        ray.InitRay(start, end, 0xFFFFFFFF, false);
        const bool hit = ray.CastRay(scene.Scene(), nullptr);
        // Hit or miss must agree before distances can be compared, so a difference here ends the
        // test.
        ASSERT_EQ(hit, brute >= 0.0f) << i;
        if (hit) {
            ++hits;
            EXPECT_NEAR(ray.hit.distance, brute, Tolerance(start, brute)) << i;
        }
        const float radius = i % 2 == 0 ? 0.25f : 1.0f;
        const float bruteSweep = BruteSweep(start, direction, length, radius);
        eSphereQuery sphere;
        eSphereCast(sphere, start, end, radius, 0xFFFFFFFF, eSphereQuery::kModeCast);
        const bool swept = sphere.Cast(scene.Scene(), nullptr);
        ASSERT_EQ(swept, bruteSweep >= 0.0f) << i << " " << bruteSweep << " " << sphere.hit.distance << " r " << radius;
        if (swept) EXPECT_NEAR(sphere.hit.distance, bruteSweep, Tolerance(start, bruteSweep, 1e-4f)) << i;
    }
    // Guards against agreement by missing everything: at least 251 of the 5000 rays have to hit.
    EXPECT_GT(hits, 250);
}

TEST_F(RoomQueries, CullsGatherExactlyTheClustersTheirVolumeTouches) {
    const cTransform pose = kit::Placed(1, 2, 0, 20);
    eStaticModel* model = AddMesh(meshbuild::MakeGridBuilder(16, 16, 1.0f, &Bumps, 4), pose);
    const eMeshShape* mesh = eMeshShape::Cast(model->GetModelTemplate()->GetMesh()->GetCollisionShape());
    std::mt19937 random(99);
    std::uniform_real_distribution<float> spread(-10.0f, 10.0f), size(0.2f, 5.0f);
    for (int32_t i = 0; i < 200; ++i) {
        const cSphere sphere{spread(random), spread(random), spread(random) * 0.2f, size(random)};
        eContactCollector collector;
        CullSphere(scene.Scene(), nullptr, sphere, 0xFFFFFFFF, 0, nullptr, &collector);
        // The sphere goes into the mesh's frame, where the cluster boxes are kept. The pose only
        // turns and shifts, so the radius carries over.
        cVector3 centre;
        centre.SetInverseTransformed(sphere.Centre(), pose);
        const cSphere local{centre.x, centre.y, centre.z, sphere.radius};
        std::vector<int32_t> expected, got;
        for (int32_t k = 0; k < mesh->clusters.GetCount(); ++k) {
            if (SphereIntersectsBox(local, mesh->boxes[mesh->clusters[k].box]) != 0) expected.push_back(k);
        }
        // In a cull, primitiveIndex holds the cluster number. The expected list is built in rising
        // order, so only this one needs sorting, and a cluster reported twice would make the two
        // differ.
        for (int32_t k = 0; k < collector.staticCount; ++k) got.push_back(collector.items[k].primitiveIndex);
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expected) << i;

        cBox box{P(sphere.x - sphere.radius, sphere.y, sphere.z - 1), P(sphere.x, sphere.y + sphere.radius, sphere.z + 1)};
        eShapePrimitiveRef items[500];
        // The body stands far off at (50, 50, 50), so the clusters found have to come from the box
        // passed in and not from where the body is.
        const int32_t count = GetStaticCull()(scene.AddBody(kit::MakeSphere(0.1f), kit::Placed(50, 50, 50)), 0xFFFFFFFF,
                                              box, items, 500);
        cBox localBox;
        localBox.SetInverseTransformed(box, pose);
        expected.clear();
        got.clear();
        for (int32_t k = 0; k < mesh->clusters.GetCount(); ++k) {
            if (localBox.TestBox(mesh->boxes[mesh->clusters[k].box]) != 0) expected.push_back(k);
        }
        for (int32_t k = 0; k < count; ++k) got.push_back(items[k].primitiveIndex);
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expected) << i;
        if (i == 20) break;  // each round adds a body
    }
}

TEST_F(RoomQueries, ABoxCullKeepsExactlyFiveHundredStaticItems) {
    AddMesh(meshbuild::MakeGridBuilder(40, 30, 1.0f, nullptr, 4), kit::Placed(0, 0, 0));  // 2400 triangles
    eContactCollector collector;
    eBoxCullQuery cull;
    // The grid spans -20 to 20 by -15 to 15 at z = 0 and lies wholly inside this box, so every
    // cluster touches it and the limit alone decides the count.
    cull.Init(scene.Scene(), nullptr, 0xFFFFFFFF, 0, cBox{P(-30, -30, -1), P(30, 30, 1)}, &collector);
    cull.Run();
    EXPECT_EQ(collector.staticCount, 500);
    std::vector<int32_t> seen;
    for (int32_t k = 0; k < 500; ++k) seen.push_back(collector.items[k].primitiveIndex);
    std::sort(seen.begin(), seen.end());
    // Once sorted, equal indices would stand side by side, so finding no such pair proves the 500
    // distinct.
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());  // each cluster once
}

// A ray from outside every room visits the room sets' trees; a tree 60 inner
// nodes deep still reaches its one room.
TEST_F(RoomQueries, ARayFromOutsideEveryRoomWalksADeepRoomTree) {
    eStaticModel* floor = AddMesh(meshbuild::MakeGridBuilder(8, 8, 1.0f, nullptr, 8), kit::Placed(0, 0, 0));
    eRoomTree& tree = scene.roomSet->tree;
    constexpr int32_t kDepth = 60;
    // Two nodes for each of the 60 levels and one last leaf make 121, with the room's leaf at
    // index 120.
    ASSERT_TRUE(tree.nodes.Resize(2 * kDepth + 1));
    const cBox all{P(-100, -100, -100), P(100, 100, 100)};
    // The inner mark and the index of the first child share the count field, and the second child
    // follows the first: the last inner node is 118, with children 119 and 120. All boxes are
    // equal, so box tests cannot rule out a branch and the walk has to go down all 60 levels.
    for (int32_t k = 0; k < kDepth; ++k) {
        // Node 2k holds children 2k + 1 (an empty leaf) and 2k + 2 (the next level).
        tree.nodes[2 * k].count = uint16_t(eRoomTreeNode::kInner | (2 * k + 1));
        tree.nodes[2 * k].box = all;
        tree.nodes[2 * k + 1].count = 0;
        tree.nodes[2 * k + 1].box = all;
    }
    tree.nodes[2 * kDepth].count = 1;  // the leaf of the room
    tree.nodes[2 * kDepth].firstRoom = 0;
    tree.nodes[2 * kDepth].box = all;
    eCollisionQuery query;
    query.InitRay(P(0.3f, 0.2f, 150), P(0.3f, 0.2f, -150), 0xFFFFFFFF, false);
    ASSERT_TRUE(query.CastRay(scene.Scene(), nullptr));
    EXPECT_EQ(query.hit.geom, floor);
    EXPECT_NEAR(query.hit.distance, 150.0f, 1e-4f);
}

TEST_F(RoomQueries, TheHooksComeAndGo) {
    // The checks up to InstallCollisionQueries are EXPECT and not ASSERT, as a failing ASSERT
    // would return early and leave the tests that follow without their hooks.
    RemoveCollisionQueries();
    EXPECT_EQ(GetStaticCull(), nullptr);
    AddMesh(meshbuild::MakeGridBuilder(2, 2, 1.0f, nullptr, 8), kit::Placed(0, 0, 0));
    eCollisionQuery query;
    query.InitRay(P(0.3f, 0.2f, 5), P(0.3f, 0.2f, -5), 0xFFFFFFFF, false);
    // The floor lies right below the start, yet without the hooks the cast reports no hit. The
    // same query is cast again once they are back.
    EXPECT_FALSE(query.CastRay(scene.Scene(), nullptr));
    InstallCollisionQueries();
    EXPECT_NE(GetStaticCull(), nullptr);
    EXPECT_TRUE(query.CastRay(scene.Scene(), nullptr));
}

}  // namespace
