/*
 * Drives the physics broad phase directly: bodies are put into its tree of nodes, searched for
 * pairs, moved and removed, and the tests look at the node each body is filed in and the pair
 * records that exist. InsertBody files a body, CullPairs searches from it, UpdatePlacement follows
 * a move, and RemoveBody takes out the body with its pairs. Small hand-placed scenes test single
 * rules first. A long random sequence of these calls is then compared, after each operation, with
 * a plain check of every two bodies.
 */
#include "engine/physics/ePhysicsBroadPhase.h"

#include "engine/physics/eCollisionBody.h"
#include "tests/kit/kitPhysics.h"
#include "tests/kit/kitShapes.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <utility>

namespace {

cVector3 V(float x, float y, float z) { return cVector3{x, y, z, 0.0f}; }

// Bare bodies of box shapes in the scene's world, each of a model of its own.
class Tree : public testing::Test {
protected:
    void TearDown() override {
        // The world's tree and pair records hold plain pointers to these bodies, so the bodies
        // must be taken out before they are destroyed. Those a test has already removed come
        // through here again, so RemoveBody has to accept them.
        for (auto& body : bodies) broadPhase().RemoveBody(body.get());
    }
    // Makes a body without putting it into the tree. The vectors hold owning pointers, so the
    // returned references and the shape pointers stay valid while later calls grow them.
    eCollisionBody& Add(float x, float y, float z, float hx, float hy, float hz, bool asleep = true) {
        shapes.push_back(kit::MakeBox(hx, hy, hz));
        auto body = std::make_unique<eCollisionBody>();
        body->shape = shapes.back().get();
        body->transform.translation = V(x, y, z);
        body->flags = uint16_t(eCollisionBody::kContacts | (asleep ? eCollisionBody::kAsleep : 0));
        body->model = kit::FakeModel(int32_t(bodies.size()) + 1);
        body->surface = scene.surfaces[0]->GetHandle();
        body->collisionMask = 1;
        bodies.push_back(std::move(body));
        return *bodies.back();
    }
    eCollisionBody& Insert(float x, float y, float z, float h, bool asleep = true) {
        eCollisionBody& body = Add(x, y, z, h, h, h, asleep);
        broadPhase().InsertBody(&body);
        body.flags |= eCollisionBody::kMoved;
        return body;
    }
    ePhysicsBroadPhase& broadPhase() { return GetPhysicsWorld()->broadPhase; }
    eBroadPhaseNodePool& pool() { return broadPhase().nodePool; }
    int32_t PairCount(const eCollisionBody& body) const {
        int32_t count = 0;
        if (eContactPair* pair = body.pairRing) {
            // The pairs form a closed ring. One pair is in the rings of both its bodies, so the
            // body is asked which link to follow.
            do {
                ++count;
                pair = body.NextPair(pair);
            } while (pair != body.pairRing);
        }
        return count;
    }

    // Members are destroyed from last to first: the bodies go before the shapes they point to, and
    // the scene goes last.
    kit::PhysicsScene scene;
    kit::PlacedModelCalls placed;
    std::vector<std::unique_ptr<eBoxShape>> shapes;
    std::vector<std::unique_ptr<eCollisionBody>> bodies;
};

// The big cube has a volume of 6 x 6 x 6 = 216, and the box round all nine bodies 9 x 9 x 9 = 729,
// an eighth of which is about 91. The small cubes sit one in each octant, the bits of i choosing
// the signs of x, y and z, so they can leave the root.
TEST_F(Tree, ABoxAboveAnEighthOfTheRootStaysThereHoweverCrowded) {
    eCollisionBody& big = Insert(0, 0, 0, 3.0f);
    for (int32_t i = 0; i < 8; ++i) Insert(float(i % 2 ? 4 : -4), float(i / 2 % 2 ? 4 : -4), float(i / 4 ? 4 : -4), 0.5f);
    broadPhase().CullPairs(bodies[1].get());  // crowded: the root splits
    eBroadPhaseNode* root = broadPhase().root;
    EXPECT_NE(root->isSplit, 0);
    EXPECT_TRUE(root->HasChildren());
    EXPECT_EQ(big.node, root);
    for (size_t i = 1; i < bodies.size(); ++i) EXPECT_NE(bodies[i]->node, root) << i;
}

TEST_F(Tree, BodiesThatAllStraddleTheCutMakeNoChild) {
    // The rods are 10 long in x and together span about 3 at most in y and z, so the cut goes
    // across x. Each is centred at x = 0, so none fits on one side.
    for (int32_t i = 0; i < 5; ++i) {
        eCollisionBody& rod = Add(0, float(i % 3), float(i / 3 * 3), 5.0f, 0.05f, 0.05f);
        broadPhase().InsertBody(&rod);
        rod.flags |= eCollisionBody::kMoved;
    }
    broadPhase().CullPairs(bodies[0].get());
    eBroadPhaseNode* root = broadPhase().root;
    EXPECT_NE(root->isSplit, 0);
    EXPECT_EQ(root->splitAxis, 0);
    EXPECT_FALSE(root->HasChildren());
    EXPECT_EQ(root->bodyCount, 5);
    // One node is in use, the root: a split that moves no body takes nothing from the pool.
    EXPECT_EQ(pool().freeCount, pool().capacity - 1);
}

TEST_F(Tree, AMoveInsideTheFatBoxChangesNothing) {
    // An awake body gets a fat box with room around its shape, and the move of 0.05 below stays
    // within it.
    eCollisionBody& body = Insert(0, 0, 0, 0.5f, false);
    Insert(0.8f, 0, 0, 0.5f);
    broadPhase().CullPairs(&body);
    ASSERT_EQ(PairCount(body), 1);
    const cBox fat = body.fatBox;
    eBroadPhaseNode* node = body.node;
    body.pairRing->flags |= eContactPair::kStale;  // a search would clear it
    body.transform.translation.x = 0.05f;
    body.UpdatePlacement();
    EXPECT_EQ(body.node, node);
    EXPECT_EQ(body.fatBox.min.x, fat.min.x);
    EXPECT_NE(body.pairRing->flags & eContactPair::kStale, 0);
}

TEST_F(Tree, AFarMoveClimbsDescendsAndReturnsTheEmptiedLeaf) {
    for (const float x : {0.0f, 0.5f, 1.0f, 1.5f}) Insert(x, 0, 0, 0.5f);
    eCollisionBody& mover = Insert(20, 0, 0, 0.5f);
    broadPhase().CullPairs(bodies[0].get());  // the root splits on x: four below, the mover above
    eBroadPhaseNode* root = broadPhase().root;
    eBroadPhaseNode* leaf = mover.node;
    ASSERT_EQ(leaf, root->children[eBroadPhaseNode::kAbove]);
    ASSERT_EQ(leaf->bodyCount, 1);
    // From 20 to -30 the mover crosses the cut, so it has to climb from its leaf to the root and
    // go down on the other side, where the cubes at 0 to 1.5 are.
    mover.transform.translation = V(-30, 0, 0);
    mover.UpdatePlacement();
    // The root keeps its single remaining child, unlike a node further down, which the next test
    // sees folded away.
    EXPECT_EQ(mover.node, root->children[eBroadPhaseNode::kBelow]);
    EXPECT_EQ(root->children[eBroadPhaseNode::kAbove], nullptr);
    EXPECT_EQ(leaf->parent, nullptr);  // reset on its way back to the pool
    EXPECT_EQ(pool().freeHead, leaf);
}

// Links root, middle and child by hand, with both bodies in middle. Pruning middle gives its slot
// under the root to the child, although the child hung on the other side, hands the bodies up to
// the root and returns one node to the pool.
TEST_F(Tree, ANodeLeftWithOneChildFoldsIntoItsParent) {
    eBroadPhaseNode* root = broadPhase().GetOrMakeRoot();
    eBroadPhaseNode* middle = pool().Take();
    eBroadPhaseNode* child = pool().Take();
    root->isSplit = middle->isSplit = 1;
    root->children[eBroadPhaseNode::kBelow] = middle;
    middle->parent = root;
    middle->children[eBroadPhaseNode::kAbove] = child;
    child->parent = middle;
    eCollisionBody& a = Add(0, 0, 0, 0.5f, 0.5f, 0.5f);
    eCollisionBody& b = Add(0, 0, 0, 0.5f, 0.5f, 0.5f);
    middle->AddBody(&a);
    middle->AddBody(&b);
    const int32_t freeBefore = pool().freeCount;
    middle->Prune(pool());
    EXPECT_EQ(root->children[eBroadPhaseNode::kBelow], child);
    EXPECT_EQ(child->parent, root);
    EXPECT_EQ(a.node, root);
    EXPECT_EQ(b.node, root);
    EXPECT_EQ(root->bodyCount, 2);
    EXPECT_EQ(pool().freeCount, freeBefore + 1);
    // An empty leaf goes, and a parent left without children is no longer split.
    child->Prune(pool());
    EXPECT_FALSE(root->HasChildren());
    EXPECT_EQ(root->isSplit, 0);
}

TEST_F(Tree, BoxesTouchingOnAFacePairAndASecondSearchKeepsTheRecord) {
    eCollisionBody& a = Insert(0, 0, 0, 0.5f);
    eCollisionBody& b = Insert(1.0f, 0, 0, 0.5f);  // asleep: tight boxes, touching at x = 0.5
    broadPhase().CullPairs(&a);
    ASSERT_EQ(PairCount(a), 1);
    eContactPair* pair = a.pairRing;
    EXPECT_EQ(PairCount(b), 1);
    EXPECT_EQ(pair->bodyA, &a);  // the lower serial first
    EXPECT_NE(pair->flags & eContactPair::kSleeping, 0);
    // Searching from the other body meets the same two again. The first record is kept at its
    // address with the stale flag clear, and the pair tree still counts one.
    broadPhase().CullPairs(&b);
    EXPECT_EQ(a.pairRing, pair);
    EXPECT_EQ(pair->flags & eContactPair::kStale, 0);
    EXPECT_EQ(broadPhase().pairTree.count, 1);
}

TEST_F(Tree, RemovalTakesTheBodyAndItsPairsOut) {
    eCollisionBody& a = Insert(0, 0, 0, 0.5f);
    eCollisionBody& b = Insert(0.5f, 0, 0, 0.5f);
    broadPhase().CullPairs(&a);
    ASSERT_EQ(PairCount(b), 1);
    // A single record is linked into both bodies' rings and the sleeping list and counted in the
    // pair tree, so the removal has to clear all of these.
    broadPhase().RemoveBody(&a);
    EXPECT_EQ(a.node, nullptr);
    EXPECT_EQ(a.pairRing, nullptr);
    EXPECT_EQ(b.pairRing, nullptr);
    EXPECT_TRUE(a.fatBox.IsEmpty());
    EXPECT_EQ(a.flags & eCollisionBody::kMoved, 0);
    EXPECT_EQ(broadPhase().pairTree.count, 0);
    EXPECT_EQ(broadPhase().sleepingPairs, nullptr);
}

TEST(ePhysicsBroadPhase, AFullPairTreeMakesNoMorePairsAndCountsThem) {
    // The 3 is the room for pairs. Four spheres of radius 0.5 at steps of 0.2 are at most 0.6
    // apart, less than the 1.0 at which they would part, so all 4 x 3 / 2 = 6 pairs overlap and
    // three find no room.
    kit::PhysicsScene scene(kit::SurfaceValues{}, kit::Box(-100, -100, -100, 100, 100, 100), 500, 3, 1000);
    for (int32_t i = 0; i < 4; ++i) scene.AddSphere(0.5f, kit::Placed(float(i) * 0.2f, 0, 5));
    EXPECT_EQ(GetPhysicsWorld()->broadPhase.pairTree.count, 3);
    EXPECT_GT(GetPhysicsCounters().pairTreeFull, 0u);
    scene.WakeAll();
    scene.Step(2);  // the step goes on
}

TEST_F(Tree, StaticItemsPairWithTheBodyOnly) {
    kit::StaticBoxes boxes(scene.surfaces[0]->GetHandle());
    boxes.Add(1, 1, 1, 7);
    boxes.Add(1, 1, 1, 8);
    eCollisionBody& body = Insert(0, 0, 0, 0.5f);
    broadPhase().CullPairs(&body);
    EXPECT_EQ(boxes.culls, 1);
    ASSERT_EQ(PairCount(body), 2);
    // A pair with static geometry has no second body; staticGeom and partB name the other side.
    // One cull yields a pair for each box, and the removal by geometry further down takes both.
    EXPECT_EQ(body.pairRing->bodyB, nullptr);
    EXPECT_EQ(body.pairRing->staticGeom, boxes.Geometry());
    EXPECT_EQ(body.pairRing->partB, 7);
    GetPhysicsWorld()->RemoveStaticModelPairs(boxes.Geometry());
    EXPECT_EQ(body.pairRing, nullptr);
}

TEST_F(Tree, ARebuildLeavesTheListsInPositionOrderWithoutPoints) {
    // The positions go in out of order, so a list left in the order of its making would fail the
    // comparison at the end.
    for (const float x : {6.0f, 2.0f, 4.0f, 0.0f}) {
        Insert(x, 0, 0, 1.0f);
        Insert(x + 0.5f, 0, 1.0f, 1.0f);
    }
    for (auto& body : bodies) broadPhase().CullPairs(body.get());
    ASSERT_NE(broadPhase().sleepingPairs, nullptr);
    // Clearing the flag does not move a pair; RefilePairs does. All flags are cleared before the
    // first refile, so no pair is judged while one of its bodies still counts as asleep.
    for (auto& body : bodies) body->flags &= uint16_t(~eCollisionBody::kAsleep);  // file them all awake
    for (auto& body : bodies) body->RefilePairs();
    eContactPair* first = broadPhase().activePairs;
    // Plants a point from the pool, an accumulated value and a stored axis, so that the zeros
    // checked below are the rebuild's work.
    first->points = GetContactPointPool().Take();
    first->pointCount = 1;
    first->accumulated[2] = 5.0f;
    first->flags |= eContactPair::kAxisStored;
    broadPhase().Rebuild();
    eContactPair* pair = broadPhase().activePairs;
    ASSERT_NE(pair, nullptr);
    const eContactPair* previous = nullptr;
    do {
        EXPECT_EQ(pair->pointCount, 0);
        EXPECT_EQ(pair->points, nullptr);
        EXPECT_EQ(pair->accumulated[2], 0.0f);
        EXPECT_EQ(pair->flags & eContactPair::kAxisStored, 0);
        if (previous != nullptr) {
            const cVector3& p = previous->bodyA->transform.translation;
            const cVector3& q = pair->bodyA->transform.translation;
            // The order is by z, then y, then x of the first body: (6, 0, 0) comes before (2.5, 0,
            // 1) although its x is greater. Equal positions pass, since one body can be first in
            // several pairs.
            EXPECT_TRUE(p.z < q.z || (p.z == q.z && (p.y < q.y || (p.y == q.y && p.x <= q.x))));
        }
        previous = pair;
        pair = pair->listNext;
    } while (pair != broadPhase().activePairs);
}

// ---- Random sequences against brute force

// Every structural rule of the tree and the pairs.
void CheckInvariants(ePhysicsBroadPhase& bp, const std::vector<std::unique_ptr<eCollisionBody>>& bodies) {
    int32_t used = 0;
    std::vector<eBroadPhaseNode*> stack;
    if (bp.root != nullptr) stack.push_back(bp.root);
    while (!stack.empty()) {
        eBroadPhaseNode* node = stack.back();
        stack.pop_back();
        ++used;
        int32_t ring = 0;
        if (eCollisionBody* body = node->bodies) {
            do {
                ASSERT_EQ(body->node, node);
                // Bounds count just while boundsValid is set; then they must wholly contain the
                // fat box of each body in the node.
                if (node->boundsValid != 0) ASSERT_EQ(node->bounds.TestBox(body->fatBox), 2);
                ++ring;
                body = body->ringNext;
            } while (body != node->bodies);
        }
        ASSERT_EQ(ring, node->bodyCount);
        for (eBroadPhaseNode* child : node->children) {
            if (child == nullptr) continue;
            ASSERT_EQ(child->parent, node);
            if (node->boundsValid != 0 && child->boundsValid != 0 && !child->bounds.IsEmpty()) {
                ASSERT_EQ(node->bounds.TestBox(child->bounds), 2);
            }
            stack.push_back(child);
        }
    }
    // A node is either reached from the root or free, so one that leaked, or was freed while still
    // linked, breaks this sum.
    ASSERT_EQ(used + bp.nodePool.freeCount, bp.nodePool.capacity);
    for (const auto& body : bodies) {
        if (eContactPair* pair = body->pairRing) {
            do {
                ASSERT_TRUE(pair->bodyA == body.get() || pair->bodyB == body.get());
                // The flag must match what the pair's state asks for now, which catches a change
                // of state that was not followed by refiling.
                ASSERT_EQ(pair->BelongsAsleep(), (pair->flags & eContactPair::kSleeping) != 0);
                pair = body->NextPair(pair);
            } while (pair != body->pairRing);
        }
    }
}

TEST_F(Tree, RandomSequencesPairExactlyAsABruteForce) {
    std::mt19937 random(20240611u);
    std::uniform_real_distribution<float> place(-8.0f, 8.0f), nudge(-0.3f, 0.3f), size(0.2f, 1.5f);
    for (int32_t i = 0; i < 48; ++i) {
        eCollisionBody& body = Add(place(random), place(random), place(random), size(random), size(random),
                                   size(random), random() % 3 == 0);
        body.collisionMask = 1u + random() % 3;  // 2 refuses the surfaces' mask 1
        if (random() % 4 == 0) body.flags = uint16_t((body.flags & ~eCollisionBody::kContacts) | eCollisionBody::kPairTest);
    }
    std::vector<bool> inTree(bodies.size(), false);
    for (int32_t step = 0; step < 1500; ++step) {
        const size_t index = random() % bodies.size();
        eCollisionBody& body = *bodies[index];
        if (!inTree[index]) {
            broadPhase().InsertBody(&body);
            body.flags |= eCollisionBody::kMoved;
            broadPhase().CullPairs(&body);
            inTree[index] = true;
        } else if (random() % 5 == 0) {
            broadPhase().RemoveBody(&body);
            inTree[index] = false;
        } else {
            cVector3& at = body.transform.translation;
            // One move in six is a jump across the whole space; the others shift by at most 0.3 on
            // an axis and can stay inside the fat box, so both ways through UpdatePlacement are
            // used.
            if (random() % 6 == 0) {
                at = V(place(random), place(random), place(random));
            } else {
                at.Add(V(nudge(random), nudge(random), nudge(random)));
            }
            body.linearVelocity = V(nudge(random), 0, 0);
            body.UpdatePlacement();
        }
        CheckInvariants(broadPhase(), bodies);
        // A failed assertion inside CheckInvariants returns from that function alone, so the test
        // has to stop itself.
        if (HasFatalFailure()) return;
        // The pairs are exactly the accepted overlaps of the fat boxes.
        std::set<std::pair<uint32_t, uint32_t>> expected, actual;
        for (size_t i = 0; i < bodies.size(); ++i) {
            for (size_t j = i + 1; j < bodies.size(); ++j) {
                if (!inTree[i] || !inTree[j]) continue;
                eCollisionBody* a = bodies[i].get();
                eCollisionBody* b = bodies[j].get();
                // Records keep the lower serial first, and bodies enter the tree in random order,
                // so the two are swapped where needed to form the same key.
                if (b->serial < a->serial) std::swap(a, b);
                bool sensor = false;
                if (a->fatBox.TestBox(b->fatBox) != 0 && eContactPair::Accept(a, b, &sensor)) {
                    expected.insert({a->serial, b->serial});
                }
            }
        }
        for (eContactPair* head : {broadPhase().activePairs, broadPhase().sleepingPairs}) {
            if (eContactPair* pair = head) {
                do {
                    actual.insert({pair->serialA, pair->serialB});
                    pair = pair->listNext;
                } while (pair != head);
            }
        }
        ASSERT_EQ(actual, expected) << "after operation " << step;
        // A set drops repeats, so the count shows whether the pair tree holds a pair twice or one
        // that is in neither list.
        ASSERT_EQ(broadPhase().pairTree.count, int32_t(actual.size()));
    }
}

}  // namespace
