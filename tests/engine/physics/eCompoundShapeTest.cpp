/*
 * Exercises a compound shape built mostly from two unit cubes at x = -2 and x = 2, first its
 * derived bounds, volume and inertia, then contacts, rays, sweeps and sphere overlaps. A collision
 * or query names one child by part number, works on that child alone and reports results in the
 * space of the caller, not of the child. Most tests therefore ask twice, once for the child that
 * is in reach and once for the other, which must answer false.
 */
#include "engine/physics/eCompoundShape.h"

#include "cCore/cMemoryStream.h"
#include "engine/physics/eBoxShape.h"
#include "engine/physics/eCollisionHandler.h"
#include "engine/physics/eContactSet.h"
#include "engine/physics/eFeaturePairTable.h"
#include "engine/physics/ePhysicsControllerTemplate.h"
#include "engine/physics/ePhysicsLog.h"
#include "tests/kit/kitShapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

std::unique_ptr<eCompoundShape> Boxes(std::initializer_list<float> xs) { return kit::MakeBoxCompound(0.5f, xs); }

class CompoundTest : public testing::Test {
protected:
    void SetUp() override {
        InitFeaturePairTable();
        SetPhysicsLogSink([this](const std::string& line) { log.push_back(line); });
    }
    // The sink captures this, so it has to go before the fixture does; a later log line would
    // otherwise write into a destroyed vector.
    void TearDown() override { SetPhysicsLogSink({}); }
    std::vector<std::string> log;
};

TEST_F(CompoundTest, PartsBoundsAndBox) {
    auto c = Boxes({-2.0f, 2.0f});
    EXPECT_EQ(c->GetPartCount(), 2);
    EXPECT_EQ(c->GetPart(1)->GetFlags(), 1);
    EXPECT_EQ(c->GetPart(2), nullptr);
    // The radius is the child's distance plus the child's own corner radius, 2 + 0.866 = 2.866.
    // That is looser than the true farthest corner, which lies about 2.598 from the centre.
    EXPECT_NEAR(c->boundingRadius, 2.0f + std::sqrt(0.75f), 1e-5f);
    EXPECT_NEAR(c->boxCentre.x, 0.0f, 1e-6f);
    EXPECT_NEAR(c->boxHalfExtents.x, 2.5f, 1e-6f);
    float lo, hi;
    // With the compound moved to x = 1, its centre of 0 and half extent of 2.5 give 1 - 2.5 = -1.5
    // and 1 + 2.5 = 3.5.
    c->ProjectOntoAxis({1, 0, 0, 0}, kit::Placed(1, 0, 0), &lo, &hi);
    EXPECT_NEAR(lo, -1.5f, 1e-5f);
    EXPECT_NEAR(hi, 3.5f, 1e-5f);
    eCompoundShape empty;
    cBox box;
    empty.GetBoundingBox(&box, kit::Placed(0, 0, 0));
    // Without children the box comes back inverted, min above max, so callers must not take it for
    // a real extent.
    EXPECT_GT(box.min.x, box.max.x);
    EXPECT_EQ(empty.GetPartCount(), 0);
}

TEST_F(CompoundTest, VolumeAndInertiaWithTheParallelAxisTerms) {
    auto c = Boxes({-2.0f, 2.0f});
    EXPECT_NEAR(c->GetVolume(), 2.0f, 1e-6f);
    float inertia[4];
    c->GetInertia(2.0f, inertia);
    // Each box of mass 1: own 1/6 about every axis; 1 * 2² about y and z only.
    EXPECT_NEAR(inertia[0], 2.0f / 6.0f, 1e-5f);
    EXPECT_NEAR(inertia[1], 2.0f / 6.0f + 8.0f, 1e-5f);
    EXPECT_NEAR(inertia[2], 2.0f / 6.0f + 8.0f, 1e-5f);
    // The cubes share most of their space, yet the volumes are simply added, 1 + 1 = 2; overlap is
    // not subtracted.
    auto overlapping = Boxes({0.0f, 0.25f});
    EXPECT_NEAR(overlapping->GetVolume(), 2.0f, 1e-6f);
    auto flat = std::make_unique<eCompoundShape>();
    ASSERT_TRUE(flat->children.Resize(1));
    // A half extent of 0 in z leaves no volume to spread the mass over. GetInertia then answers
    // zeros and logs one line, which is why the log is emptied just before the call.
    flat->children.SetElement(0, kit::MakeBox(1.0f, 1.0f, 0.0f).release());
    log.clear();
    flat->GetInertia(1.0f, inertia);
    EXPECT_EQ(inertia[0], 0.0f);
    EXPECT_EQ(inertia[2], 0.0f);
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(CompoundTest, ASphereTouchesOneChildTaggedByItsPart) {
    auto c = Boxes({-2.0f, 2.0f});
    auto sphere = kit::MakeSphere(0.5f);
    const cTransform at = kit::Placed(0, 0, 0);
    eContactSet set;
    set.Clear();
    // The two numbers are the caller's part and the other shape's part, in that order, and
    // partBytes keeps the same order. The sphere's lowest point is at 0.4 and the cube's top at
    // 0.5, so they overlap by 0.1.
    ASSERT_TRUE(sphere->Collide(c.get(), 0, 1, kit::Placed(2.0f, 0, 0.9f), at, &set));
    ASSERT_GT(set.count, 0);
    EXPECT_EQ(set.contacts[0].id.partBytes[0], 0);
    EXPECT_EQ(set.contacts[0].id.partBytes[1], 1);
    EXPECT_LT(set.contacts[0].normal.z, -0.99f);  // from the sphere down into the box
    // Part 0 is the other child: nothing.
    set.Clear();
    EXPECT_FALSE(sphere->Collide(c.get(), 0, 0, kit::Placed(2.0f, 0, 0.9f), at, &set));
    // Above the compound's box: the axis between them; between the children,
    // inside the box: the axis as it was.
    set.Clear();
    EXPECT_FALSE(sphere->Collide(c.get(), 0, 1, kit::Placed(0, 0, 2.0f), at, &set));
    EXPECT_NE(set.separated, 0u);
    EXPECT_GT(std::fabs(set.separatingAxis.z), 0.99f);
    set.Clear();
    // A recognisable axis is planted first, so that an untouched one can be told from one written
    // by the call. The sphere spans x from -0.5 to 0.5 and the nearest child starts at 1.5, yet it
    // lies inside the compound's box.
    set.separatingAxis = {0, 1, 0, 0};
    EXPECT_FALSE(sphere->Collide(c.get(), 0, 1, kit::Placed(0, 0, 0), at, &set));
    EXPECT_EQ(set.separatingAxis.y, 1.0f);
    EXPECT_EQ(set.count, 0);
}

TEST_F(CompoundTest, CompoundPairsAndARayAddressOneChild) {
    auto a = Boxes({-2.0f, 2.0f});
    auto b = Boxes({-2.0f, 2.0f});
    eContactSet set;
    set.Clear();
    // Part 1 of a sits at (2, 0, 0.95) and part 0 of b at (4 - 2, 0, 0), so these two cubes
    // overlap by 0.05 in z. The normal points from the caller down to b.
    ASSERT_TRUE(a->Collide(b.get(), 1, 0, kit::Placed(0, 0, 0.95f), kit::Placed(4.0f, 0, 0), &set));
    ASSERT_GT(set.count, 0);
    EXPECT_EQ(set.contacts[0].id.partBytes[0], 1);
    EXPECT_EQ(set.contacts[0].id.partBytes[1], 0);
    EXPECT_LT(set.contacts[0].normal.z, -0.99f);
    cRay ray;
    ray.origin = {2.0f, 0, 5.0f, 0};
    ray.direction = {0, 0, -1, 0};
    ray.length = 10.0f;
    cVector3 point, normal;
    float distance = 0;
    ASSERT_TRUE(a->IntersectRay(ray, 1, &point, &normal, &distance));
    EXPECT_NEAR(distance, 4.5f, 1e-5f);
    EXPECT_NEAR(point.x, 2.0f, 1e-5f);
    EXPECT_FALSE(a->IntersectRay(ray, 0, &point, &normal, &distance));
    // A part number beyond the two children counts as a miss.
    EXPECT_FALSE(a->IntersectRay(ray, 7, &point, &normal, &distance));
}

// A multi-sphere lying across the second child: each of its spheres through
// the child's sphere slot, tagged (sphere, part), normals from the row; the
// compound's slot the other way. Over the first child, nothing.
TEST_F(CompoundTest, AMultiSphereTagsEachSphereWithThePart) {
    auto c = Boxes({-2.0f, 2.0f});
    auto row = kit::MakeMultiSphere(0.2f, 0.25f);
    const int32_t spheres = static_cast<const eMultiSphereShape*>(row.get())->sphereCount;
    // The spheres have radius 0.2 and centres at height 0.65, so each reaches down to 0.45, which
    // is 0.05 below the cube's top.
    const cTransform lying = kit::Placed(2.0f, 0, 0.65f, 0, 90);
    eContactSet set;
    set.Clear();
    ASSERT_TRUE(row->Collide(c.get(), 0, 1, lying, TransformIdentity(), &set));
    std::vector<bool> seen(size_t(spheres), false);
    for (int32_t i = 0; i < set.count; ++i) {
        EXPECT_EQ(set.contacts[i].id.partBytes[1], 1);
        // Also guards the index into seen on the next line. Marking spheres matters because one
        // sphere with two contacts could hide another with none if only the total were compared.
        ASSERT_LT(set.contacts[i].id.partBytes[0], spheres);
        seen[set.contacts[i].id.partBytes[0]] = true;
        EXPECT_NEAR(set.contacts[i].normal.z, -1.0f, 1e-5f);
        EXPECT_NEAR(set.contacts[i].depth, 0.05f, 1e-4f);
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), spheres);
    eContactSet other;
    other.Clear();
    // Swapping caller and argument swaps the part numbers and transforms too; the contact count
    // stays the same and the normal flips to +z.
    ASSERT_TRUE(c->Collide(row.get(), 1, 0, TransformIdentity(), lying, &other));
    ASSERT_EQ(other.count, set.count);
    EXPECT_NEAR(other.contacts[0].normal.z, 1.0f, 1e-5f);
    set.Clear();
    EXPECT_FALSE(row->Collide(c.get(), 0, 0, lying, TransformIdentity(), &set));
    EXPECT_EQ(set.count, 0);
}

// A child that is no shape is an empty slot: no part, no bounds, no
// contacts, no queries; the other child answers as before.
TEST_F(CompoundTest, AChildThatIsNoShapeIsAnEmptySlot) {
    eCompoundShape c;
    ASSERT_TRUE(c.children.Resize(2));
    c.children.SetElement(0, new ePhysicsControllerConfig);
    auto box = kit::MakeBox(0.5f, 0.5f, 0.5f);
    box->localTransform = kit::Placed(2.0f, 0, 0);
    c.children.SetElement(1, box.release());
    // Derived only once both slots are filled. The result covers the cube alone, centre 2 and half
    // extent 0.5, so the empty slot does not pull the box toward the origin.
    c.DeriveBounds();
    // Slots are counted, not shapes, so a part number below the count can still yield a null part.
    EXPECT_EQ(c.GetPartCount(), 2);
    EXPECT_EQ(c.GetPart(0), nullptr);
    EXPECT_NEAR(c.boxCentre.x, 2.0f, 1e-6f);
    EXPECT_NEAR(c.boxHalfExtents.x, 0.5f, 1e-6f);
    EXPECT_NEAR(c.GetVolume(), 1.0f, 1e-6f);
    auto sphere = kit::MakeSphere(0.5f);
    auto row = kit::MakeMultiSphere(0.2f, 0.25f);
    for (const eShape* other : {static_cast<const eShape*>(sphere.get()), static_cast<const eShape*>(row.get())}) {
        eContactSet set;
        set.Clear();
        EXPECT_FALSE(other->Collide(&c, 0, 0, kit::Placed(0, 0, 0), TransformIdentity(), &set));
        EXPECT_FALSE(c.Collide(other, 0, 0, TransformIdentity(), kit::Placed(0, 0, 0), &set));
        EXPECT_EQ(set.count, 0);
        // The set was cleared once, before the refused calls, and they left it empty; part 1 then
        // collides normally.
        EXPECT_TRUE(other->Collide(&c, 0, 1, kit::Placed(2.0f, 0, 0.6f), TransformIdentity(), &set));
    }
    const cSphere list[1] = {{0.0f, 0.0f, 0.0f, 0.5f}};
    auto embed = std::make_unique<eEmbedSphereCollisionHandler>();
    EXPECT_FALSE(c.OverlapSpheres(1, list, {nullptr, &c, 0, 0, 0}, embed.get()));
}

// The sweep and the sphere lists go to the reference's child in its own
// space; hits come back where that child lies in the compound.
TEST_F(CompoundTest, SweepsAndSphereListsAddressOneChild) {
    auto c = Boxes({-2.0f, 2.0f});
    const cSphere resting = {2.1f, 0.0f, 0.9f, 0.5f};  // 0.1 into the second child's top
    auto embed = std::make_unique<eEmbedSphereCollisionHandler>();
    ASSERT_TRUE(c->OverlapSpheres(1, &resting, {nullptr, c.get(), 0, 1, 0}, embed.get()));
    ASSERT_EQ(embed->block.counts[eContactBlock::kOverlaps], 1);
    const eHandlerContact& hit = embed->block.lists[eContactBlock::kOverlaps][0];
    // The point is where the sphere meets the cube's top, given in the compound's space: x is 2.1,
    // not the 0.1 it would be in the child's own space. The sphere's bottom at 0.4 under a top at
    // 0.5 gives the value 0.1.
    EXPECT_NEAR(hit.point.x, 2.1f, 1e-5f);
    EXPECT_NEAR(hit.point.z, 0.5f, 1e-5f);
    EXPECT_NEAR(hit.value, 0.1f, 1e-5f);
    EXPECT_EQ(embed->block.frame.translation.x, 0.0f);  // the handler's frame as it was
    EXPECT_FALSE(c->OverlapSpheres(1, &resting, {nullptr, c.get(), 0, 0, 0}, embed.get()));
    // The fields are start, end, unit direction and length, and they must agree: from z = 2 down
    // to z = -1 is 3.
    const eSweepRecord down = {{2.1f, 0.0f, 2.0f, 0}, {2.1f, 0.0f, -1.0f, 0}, {0, 0, -1, 0}, 3.0f};
    const cSphere start = {2.1f, 0.0f, 2.0f, 0.5f};
    cVector3 centre, normal;
    float distance = 0;
    ASSERT_TRUE(c->SweepSphere(start, down, 1, &centre, &normal, &distance));
    // The sphere stops when its centre is one radius above the cube's top, 0.5 + 0.5 = 1, so it
    // has travelled 2 - 1 = 1.
    EXPECT_NEAR(distance, 1.0f, 1e-4f);
    EXPECT_NEAR(centre.x, 2.1f, 1e-4f);
    EXPECT_NEAR(centre.z, 1.0f, 1e-4f);
    EXPECT_FALSE(c->SweepSphere(start, down, 0, &centre, &normal, &distance));
    auto swept = std::make_unique<eSweptSphereCollisionHandler>();
    EXPECT_TRUE(c->SweepSpheres(1, &start, &down, {nullptr, c.get(), 0, 1, 0}, swept.get()));
    EXPECT_FALSE(c->SweepSpheres(1, &start, &down, {nullptr, c.get(), 0, 0, 0}, swept.get()));
}

}  // namespace
