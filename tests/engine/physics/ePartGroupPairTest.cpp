// Pairs with a mesh body: made through the first cluster the other body may
// touch, collided cluster by cluster through the tree or a flat scan.
#include "engine/physics/eContactPair.h"
#include "engine/physics/eContactSet.h"
#include "engine/physics/eMeshShape.h"
#include "engine/physics/ePhysicsWorld.h"
#include "tests/kit/kitQueries.h"
#include "tests/kit/kitShapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A box-bounded shape that records the clusters its pair slot is asked to collide with.
class ClusterProbe final : public eShape {
public:
    // One request with both poses as they were at that moment, since the body can move between
    // calls.
    struct Call {
        int32_t cluster;
        cTransform self, mesh;
    };
    float half = 0.6f;
    // Mutable because Collide is const and still has to record.
    mutable std::vector<Call> calls;

    void CopyFrom(const cBase*) override {}
    void GetBoundingBox(cBox* out, const cTransform& t) const override {
        out->Reset();
        // The low three bits of k choose the signs: k = 5 is the corner (+half, -half, +half).
        // Boxing the transformed corners keeps the bounds right for a turned body too.
        for (int32_t k = 0; k < 8; ++k) {
            const cVector3 corner{k & 1 ? half : -half, k & 2 ? half : -half, k & 4 ? half : -half, 0.0f};
            cVector3 p;
            t.TransformPoint(corner, p);
            out->AddPoint(p);
        }
    }
    bool Collide(const eShape*, int32_t, int32_t cluster, const cTransform& self, const cTransform& mesh,
                 eContactSet*) const override {
        // No contact is added, so the ground does not push the probe.
        calls.push_back({cluster, self, mesh});
        return false;
    }
};

// The columns count cells along both sides: 8 gives 8 x 8 x 2 = 128 triangles, which clusters of 4
// divide into 32.
struct Setup {
    int32_t columns, clusterSize;
};

class PartGroupPairs : public testing::TestWithParam<Setup> {};

TEST_P(PartGroupPairs, EachSubstepCollidesExactlyTheClustersWhoseBoxesMeetTheBody) {
    kit::QueryScene scene;
    auto mesh = std::make_unique<eMeshShape>();
    ASSERT_TRUE(meshbuild::MakeGridBuilder(GetParam().columns, GetParam().columns, 1.0f, nullptr,
                                           GetParam().clusterSize)
                    .Build(mesh.get()));
    const eMeshShape* shape = mesh.get();
    eDynamicModel* ground = scene.AddBody(std::move(mesh), kit::Placed(0, 0, 0));
    auto probe = std::make_unique<ClusterProbe>();
    // The scene takes over the probe, so a plain pointer is kept to read its calls.
    const ClusterProbe* recorder = probe.get();
    eDynamicModel* body = scene.AddBody(std::move(probe), kit::Placed(0.3f, -0.2f, 0.4f));
    ASSERT_NE(kit::PhysicsScene::Body(ground).flags & eCollisionBody::kPartGroup, 0);
    scene.WakeAll();
    scene.Step(1);
    // The full step makes the pair. Its calls are dropped so that those compared below come from
    // the single substep.
    recorder->calls.clear();
    kit::PhysicsScene::Substep(1.0f / 60.0f);  // one narrow phase
    const eContactPair* pair = kit::PhysicsScene::Body(body).pairRing;
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->bodyA, &kit::PhysicsScene::Body(body));  // the other body first
    EXPECT_EQ(pair->partB, 0u);
    ASSERT_FALSE(recorder->calls.empty());
    // Each pose's calls (one substep may move the body) are the flat scan's clusters.
    for (size_t start = 0; start < recorder->calls.size();) {
        // Gathers the consecutive calls made at one pose of the body; each such group is checked
        // by itself.
        size_t end = start;
        std::vector<int32_t> got;
        while (end < recorder->calls.size() &&
               !TransformDiffers(recorder->calls[end].self, recorder->calls[start].self)) {
            got.push_back(recorder->calls[end++].cluster);
        }
        cTransform inverse, rel;
        TransformSetRigidInverse(inverse, recorder->calls[start].mesh);
        // Cluster boxes are in the mesh's space, so the body's pose is carried there: its own
        // transform first, then the inverse of the mesh's.
        rel.SetProduct(recorder->calls[start].self, inverse);
        cBox bounds;
        recorder->GetBoundingBox(&bounds, rel);
        std::vector<int32_t> expected;
        for (int32_t c = 0; c < shape->clusters.GetCount(); ++c) {
            if (shape->boxes[shape->clusters[c].box].TestBox(bounds) != 0) expected.push_back(c);
        }
        std::sort(got.begin(), got.end());
        // Sorting keeps duplicates, so a cluster collided twice at one pose fails here just as a
        // missing one does.
        EXPECT_EQ(got, expected);
        EXPECT_FALSE(expected.empty());
        start = end;
    }
}

INSTANTIATE_TEST_SUITE_P(TreeAndFlat, PartGroupPairs,
                         testing::Values(Setup{8, 4} /* 32 clusters: the tree */, Setup{2, 2} /* 4: flat */));

TEST(PartGroupPairsRefused, NoClusterTheBodyMayTouchMakesNoPair) {
    kit::QueryScene scene;
    auto mesh = std::make_unique<eMeshShape>();
    ASSERT_TRUE(meshbuild::MakeGridBuilder(4, 4, 1.0f, nullptr, 4).Build(mesh.get()));
    scene.surfaces[0]->collisionMask = 0;  // every cluster's surface
    scene.AddBody(std::move(mesh), kit::Placed(0, 0, 0));
    // The body stands at the same place as in the test above, where it does reach clusters; here
    // the cleared mask is what keeps the pair from being made.
    eDynamicModel* body = scene.AddBody(std::make_unique<ClusterProbe>(), kit::Placed(0.3f, -0.2f, 0.4f));
    scene.WakeAll();
    scene.Step(2);
    EXPECT_EQ(kit::PhysicsScene::Body(body).pairRing, nullptr);
}

}  // namespace
