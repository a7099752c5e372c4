/*
 * Checks a convex hull shape in its main uses: reading and copying, mass and buoyancy, support
 * features, rays and sphere lists, and the contacts it makes with other shapes. The kit builds
 * boxes from half extents, so expected numbers can be worked out by hand. The pair routines get a
 * second kind of check: seeded random poses go to the dedicated routine and to
 * CollideConvexGeneric, and the two answers are compared. The fixture fills the feature pair table
 * before a test body runs and gathers the physics log in a vector, so tests can count the lines a
 * failure writes.
 */
#include "engine/physics/eConvexHullShape.h"

#include "cCore/cMemoryStream.h"
#include "engine/physics/eBuoyancy.h"
#include "engine/physics/eCollisionHandler.h"
#include "engine/physics/eContactSet.h"
#include "engine/physics/eFeaturePairTable.h"
#include "engine/physics/eGjk.h"
#include "engine/physics/ePhysicsLog.h"
#include "engine/physics/eSeparatingAxis.h"
#include "engine/physics/eSupportFeature.h"
#include "engine/physics/eTriangleShape.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitShapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using kit::BoxHull;
using kit::WrittenBoxHull;

class ConvexHullTest : public testing::Test {
protected:
    void SetUp() override {
        InitFeaturePairTable();
        // The sink captures this, so it must not outlive the fixture; TearDown puts an empty
        // function in its place before the object is destroyed.
        SetPhysicsLogSink([this](const std::string& line) { log.push_back(line); });
    }
    void TearDown() override { SetPhysicsLogSink({}); }
    // Holds the lines logged since the last clear. Tests that count lines clear it just before the
    // call they examine, so lines from building the shapes cannot enter the count.
    std::vector<std::string> log;
};

// Half extents 1, 2 and 2 put a corner at sqrt(1 + 4 + 4) = 3 from the origin, which is the
// expected bounding radius. The byte comparison makes the same box in the kit's two ways; both
// must serialise alike.
TEST_F(ConvexHullTest, ReadsItsOwnChunkAndDerivesTheRadius) {
    auto hull = BoxHull(1.0f, 2.0f, 2.0f);
    EXPECT_EQ(hull->vertices.GetCount(), 8);
    EXPECT_EQ(hull->faces.GetCount(), 6);
    EXPECT_EQ(hull->edges.GetCount(), 12);
    EXPECT_FLOAT_EQ(hull->boundingRadius, 3.0f);
    EXPECT_TRUE(kit::SameBytes(kit::ShapeBytes(*WrittenBoxHull(1.0f, 2.0f, 2.0f)), kit::ShapeBytes(*hull)));
    float lo, hi;
    // The hull spans z from -2 to 2 and is placed at z 5, so the interval runs from 5 - 2 = 3 to 5
    // + 2 = 7.
    hull->ProjectOntoAxis({0, 0, 1, 0}, kit::Placed(0, 0, 5), &lo, &hi);
    EXPECT_FLOAT_EQ(lo, 3.0f);
    EXPECT_FLOAT_EQ(hi, 7.0f);
    cVector3 p;
    // The farthest corner along (1, 1, 1) is (1, 2, 2), whose coordinates add up to 5. A support
    // point lies along the direction, whereas GetSupportFeature, tested further down, returns the
    // part lying farthest against it.
    hull->GetSupportPoint({1, 1, 1, 0}, kit::Placed(0, 0, 0), &p);
    EXPECT_FLOAT_EQ(p.x + p.y + p.z, 5.0f);
}

// Each rule of the data model, broken in a hull our writer lays down; and a
// chunk of another version. The hull read before keeps its contents.
struct Broken {
    const char* name;
    // Damages an otherwise valid box hull. It returns void because the ASSERT macros in some
    // entries need a function without a return value; a failed one leaves the lambda, not the test
    // that called it.
    std::function<void(eConvexHullShape&)> breakIt;
};
// The box hull has 8 vertices, 3 normals, 3 edge directions and 6 faces of 4 indices, so 24 face
// indices. Counting from zero, vertex 8, normal 3 and direction 3 are each the first one past the
// end. The face with first 22 and count 4 would run to 26 where 24 exist. Sixty-five vertices or
// faces must already be refused, two corners are too few for a face, and a flip of 2 is neither of
// the accepted values 0 and 1.
const Broken kBroken[] = {
    {"TooManyVertices", [](eConvexHullShape& h) { ASSERT_TRUE(h.vertices.Resize(65)); }},
    {"TooManyFaces",
     [](eConvexHullShape& h) { ASSERT_TRUE(h.faces.Resize(65, h.faces[0])); }},
    {"FaceOfTwo", [](eConvexHullShape& h) { h.faces[2].count = 2; }},
    {"FacePastIndices", [](eConvexHullShape& h) { h.faces[5].first = 22; }},
    {"VertexIndex", [](eConvexHullShape& h) { h.faceIndices[3] = 8; }},
    {"NormalIndex", [](eConvexHullShape& h) { h.faces[1].normal = 3; }},
    {"DirectionIndex", [](eConvexHullShape& h) { h.edges[4].direction = 3; }},
    {"EdgeVertex", [](eConvexHullShape& h) { h.edges[0].b = 9; }},
    {"FlipByte", [](eConvexHullShape& h) { h.faces[0].flip = 2; }},
};

// Takes the parameter through WithParamInterface because TestWithParam would bring in a second
// testing::Test base beside the fixture's.
class HullReadBroken : public ConvexHullTest, public testing::WithParamInterface<Broken> {};

// The target is smaller than the broken hull. If Read stored anything in the target before its
// checks were through, the stream's half extents of 1 would show in the target's bytes.
TEST_P(HullReadBroken, FailsWithOneLineAndKeepsTheHull) {
    auto broken = WrittenBoxHull(1.0f, 1.0f, 1.0f);
    GetParam().breakIt(*broken);
    auto hull = BoxHull(0.5f, 0.5f, 0.5f);
    const std::vector<uint8_t> before = kit::ShapeBytes(*hull);
    cMemoryStream stream(kit::ShapeBytes(*broken));
    log.clear();
    EXPECT_FALSE(hull->Read(stream, nullptr));
    EXPECT_EQ(log.size(), 1u);
    EXPECT_TRUE(kit::SameBytes(before, kit::ShapeBytes(*hull)));
    // The radius is checked beside the bytes: sqrt(3 * 0.5^2) = sqrt(0.75) belongs to the small
    // hull, while corners at 1, 1, 1 would give sqrt(3).
    EXPECT_FLOAT_EQ(hull->boundingRadius, std::sqrt(0.75f));
}
INSTANTIATE_TEST_SUITE_P(eConvexHullShape, HullReadBroken, testing::ValuesIn(kBroken), kit::CaseName());

TEST_F(ConvexHullTest, RejectsOtherVersionsAndCountsPastTheBytesLeft) {
    auto hull = BoxHull(0.5f, 0.5f, 0.5f);
    const std::vector<uint8_t> before = kit::ShapeBytes(*hull);
    // The two streams share their inner block and differ in two places: the number the outer chunk
    // opens with, 2 or 1, and the closing count, 0 or 0x00FFFFFF. So the first must fail for its
    // version, and the second because a count of 16,777,215 has no bytes behind it.
    kit::Bytes version2;
    version2.Open(2).Open(1).Name("h").U32(0).U32(0).Zeros(48).Close().U32(0).Close();
    kit::Bytes huge;
    huge.Open(1).Open(1).Name("h").U32(0).U32(0).Zeros(48).Close().U32(0x00FFFFFF).Close();
    for (const kit::Bytes* bytes : {&version2, &huge}) {
        cMemoryStream stream(bytes->Get());
        log.clear();
        EXPECT_FALSE(hull->Read(stream, nullptr));
        EXPECT_EQ(log.size(), 1u);
        EXPECT_TRUE(kit::SameBytes(before, kit::ShapeBytes(*hull)));
    }
}

TEST_F(ConvexHullTest, CopiesOwnTheirBlocks) {
    auto source = BoxHull(1.0f, 1.0f, 1.0f);
    auto copy = std::make_unique<eConvexHullShape>();
    copy->CopyFrom(source.get());
    EXPECT_NE(copy->faces.data, source->faces.data);
    EXPECT_NE(copy->edges.data, source->edges.data);
    source.reset();  // each block freed once: ASan reports a double free or a use after it
    // Both reads go to the copy after the source is gone. Half extents of 1 give a volume of 2 * 2
    // * 2 = 8.
    EXPECT_EQ(copy->faces[1].flip, 1);
    EXPECT_FLOAT_EQ(copy->GetVolume(), 8.0f);
}

// A unit cube of mass 6 has inertia 6 * (1 + 1) / 12 = 1 about an axis through its centre. Moving
// the hull 1 along x leaves the x moment alone and adds 6 * 1^2 to the other two. The 7 therefore
// shows that moments refer to the local origin and not to the centre of mass.
TEST_F(ConvexHullTest, MassOfACubeAboutTheLocalOrigin) {
    auto cube = BoxHull(0.5f, 0.5f, 0.5f);
    float inertia[4];
    EXPECT_NEAR(cube->GetVolume(), 1.0f, 1e-6f);
    cube->GetInertia(6.0f, inertia);
    for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(inertia[i], 1.0f, 1e-5f);
    auto moved = BoxHull(0.5f, 0.5f, 0.5f, {1, 0, 0, 0});
    moved->GetInertia(6.0f, inertia);
    EXPECT_NEAR(moved->GetVolume(), 1.0f, 1e-5f);
    EXPECT_NEAR(inertia[0], 1.0f, 1e-4f);
    EXPECT_NEAR(inertia[1], 7.0f, 1e-4f);  // 1 + m x^2
    EXPECT_NEAR(inertia[2], 7.0f, 1e-4f);
}

TEST_F(ConvexHullTest, FlatHullHasNoVolumeAndNoInertia) {
    auto flat = BoxHull(1.0f, 1.0f, 0.0f);
    // The starting 9s prove that GetInertia writes the zeros itself. With no thickness the volume
    // is zero, and a mass divided by it would give infinity or NaN, which the last loop looks for
    // in the fourth element too.
    float inertia[4] = {9, 9, 9, 9};
    log.clear();
    flat->GetInertia(1.0f, inertia);
    EXPECT_EQ(inertia[0], 0.0f);
    EXPECT_EQ(inertia[1], 0.0f);
    EXPECT_EQ(inertia[2], 0.0f);
    EXPECT_EQ(log.size(), 1u);
    for (float i : inertia) EXPECT_TRUE(std::isfinite(i));
}

TEST_F(ConvexHullTest, SubmergedAboveBelowAndAcross) {
    auto cube = BoxHull(0.5f, 0.5f, 0.5f);
    const cTransform at = kit::Placed(3, 4, 0, 20, 10, 5);
    cPlane plane;
    plane.SetNormal({0, 0, 1, 0});
    float volume;
    cVector3 centre;
    eBuoyancyAccumulator accumulator;
    // The submerged side is z below d. With d = -2 the surface is under the cube, with d = 2 above
    // it. The cube's corners are sqrt(0.75), about 0.87, from its centre at z 0, so no rotation
    // can bring one to either plane.
    plane.d = -2.0f;
    cube->GetSubmergedVolume(&accumulator, plane, at, &volume, &centre);
    EXPECT_EQ(volume, 0.0f);
    plane.d = 2.0f;
    cube->GetSubmergedVolume(&accumulator, plane, at, &volume, &centre);
    EXPECT_NEAR(volume, 1.0f, 1e-5f);
    // Compared without tolerance: for a fully submerged hull the rotation may leave no rounding in
    // the centre. The twelve triangles are two for each of the six faces.
    EXPECT_EQ(centre.x, 3.0f);
    EXPECT_EQ(accumulator.triangleCount, 12);
    plane.d = 0.0f;
    // A null accumulator is accepted. The surface halves the unrotated cube and leaves the slab
    // from z -0.5 to 0, with volume 0.5 and its centre at z -0.25.
    cube->GetSubmergedVolume(nullptr, plane, kit::Placed(0, 0, 0), &volume, &centre);
    EXPECT_NEAR(volume, 0.5f, 1e-5f);
    EXPECT_NEAR(centre.z, -0.25f, 1e-5f);
}

TEST_F(ConvexHullTest, SupportFeatureFaceEdgeOrVertex) {
    auto cube = BoxHull(0.5f, 0.5f, 0.5f);
    const cTransform at = kit::Placed(0, 0, 2);
    eSupportFeature f;
    f.Reset();
    // A feature is the part farthest against the direction, so +Z picks the bottom face, at 2 -
    // 0.5 = 1.5. The same f serves three queries and is Reset before each.
    cube->GetSupportFeature({0, 0, 1, 0}, at, &f);
    ASSERT_EQ(f.kind, kFeaturePolygon);
    EXPECT_EQ(f.indexCount, 4);
    for (int32_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(f.Vertex(i).z, 1.5f);  // the bottom face, -Z
    const float r = std::sqrt(0.5f);
    f.Reset();
    // Halfway between +X and +Z the part farthest back is the edge along y at x -0.5 and z 1.5, so
    // both ends have the same x.
    cube->GetSupportFeature({r, 0, r, 0}, at, &f);
    ASSERT_EQ(f.kind, kFeatureSegment);
    EXPECT_FLOAT_EQ(f.vertices[0].x, -0.5f);
    EXPECT_FLOAT_EQ(f.vertices[0].z, 1.5f);
    EXPECT_FLOAT_EQ(f.vertices[1].x, -0.5f);
    f.Reset();
    // A unit vector, since 0.36 + 0.2304 + 0.4096 = 1, that is nowhere near square to an edge: its
    // smallest component is 0.48. A single corner is left, with x and y both at -0.5.
    cube->GetSupportFeature({0.6f, 0.48f, 0.64f, 0}, at, &f);
    ASSERT_EQ(f.kind, kFeaturePoint);
    EXPECT_FLOAT_EQ(f.vertices[0].x + f.vertices[0].y, -1.0f);
}

// The local variant ranks an edge by its second vertex alone: with d tilted
// a little toward +Z, the z edge's second (upper) end lies above its lower
// one, so the lowest vertex beats it; the world variant keeps the edge.
TEST_F(ConvexHullTest, LocalSupportFeatureRanksEdgesByTheirSecondVertex) {
    auto cube = BoxHull(0.5f, 0.5f, 0.5f);
    const float r = std::sqrt(0.5f);
    // Along d the lower corner of that z edge scores about -0.7071 - 0.0005 = -0.7076 and the
    // upper one -0.7066. Ranked by its upper end the edge loses to the lower corner, so the local
    // result is a point whose coordinates add up to -1.5.
    const cVector3 d = {r, r, 0.001f, 0};  // |e.d| < 0.01 only for the z edges
    eSupportFeature world, local;
    world.Reset();
    local.Reset();
    cube->GetSupportFeature(d, TransformIdentity(), &world);
    cube->GetLocalSupportFeature(d, &local);
    ASSERT_EQ(world.kind, kFeatureSegment);
    EXPECT_FLOAT_EQ(world.vertices[0].x, -0.5f);  // the z edge at (-0.5, -0.5)
    EXPECT_FLOAT_EQ(world.vertices[0].y, -0.5f);
    ASSERT_EQ(local.kind, kFeaturePoint);
    EXPECT_FLOAT_EQ(local.vertices[0].x + local.vertices[0].y + local.vertices[0].z, -1.5f);
}

TEST_F(ConvexHullTest, RayHitsTheNearestFace) {
    auto cube = BoxHull(0.5f, 0.5f, 0.5f);
    cRay ray;
    ray.origin = {0.1f, 0.2f, 5.0f, 0};
    ray.direction = {0, 0, -1, 0};
    ray.length = 10.0f;
    cVector3 point, normal;
    float distance = 0;
    // The ray crosses the top face at z 0.5 after 4.5 and the bottom one after 5.5. The nearer
    // must win, with its normal facing back along the ray.
    ASSERT_TRUE(cube->IntersectRay(ray, 0, &point, &normal, &distance));
    EXPECT_NEAR(distance, 4.5f, 1e-5f);
    EXPECT_NEAR(normal.z, 1.0f, 1e-5f);
}

TEST_F(ConvexHullTest, SmallCubeFaceDownGivesItsFourCorners) {
    auto big = BoxHull(2.0f, 2.0f, 0.5f);
    auto small = BoxHull(0.5f, 0.5f, 0.5f);
    eContactSet set;
    set.Clear();
    // The small cube's bottom is at 0.95 - 0.5 = 0.45, which is 0.05 under the big hull's top at
    // 0.5. Its footprint lies wholly within that top, so clipping cuts nothing and the contacts
    // are its corners, 0.5 to either side of x 0.3. The normal points from the first shape to the
    // second, here straight down, and pointA lies on the first.
    ASSERT_TRUE(CollideHullHull(small.get(), big.get(), kit::Placed(0.3f, 0.2f, 0.95f), kit::Placed(0, 0, 0), &set));
    ASSERT_EQ(set.count, 4);
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(set.contacts[i].normal.z, -1.0f, 1e-5f);
        EXPECT_NEAR(set.contacts[i].depth, 0.05f, 1e-5f);
        EXPECT_NEAR(std::fabs(set.contacts[i].pointA.x - 0.3f), 0.5f, 1e-5f);
        EXPECT_NEAR(set.contacts[i].pointA.z, 0.45f, 1e-5f);
    }
}

// The dedicated routes against the generic one on seeded poses: the same
// verdict outside a band of touching, and the same normal and depth while
// the generic route's depth is below 0.3 (its polytope grows coarse on deep
// sphere overlaps; there our depth is the smaller, truer one).
TEST_F(ConvexHullTest, DedicatedPairsAgreeWithTheGenericRoute) {
    auto cube = BoxHull(0.5f, 0.5f, 0.5f);
    auto slab = BoxHull(0.8f, 0.4f, 0.3f);
    auto box = kit::MakeBox(0.8f, 0.4f, 0.3f);
    auto sphere = kit::MakeSphere(0.6f);
    auto capsule = kit::MakeCapsule(0.3f, 0.5f);
    using Routine = bool (*)(const eShape*, const eShape*, const cTransform&, const cTransform&, eContactSet*);
    // Shape a goes in first and the cube second, in the dedicated and the generic call alike, so
    // both normals have the same sense and a dot product can compare them.
    struct Case {
        const char* name;
        const eShape* a;
        Routine routine;
    };
    const Case cases[] = {{"hull", slab.get(), &CollideHullHull},
                          {"box", box.get(), &CollideBoxHull},
                          {"sphere", sphere.get(), &CollideSphereHull},
                          {"capsule", capsule.get(), &CollideCapsuleHull}};
    for (const Case& c : cases) {
        // Seeding inside the loop gives the four shapes the same 3000 poses, so a failing pose
        // number does not depend on the shapes run before.
        std::mt19937 random(17);
        int32_t compared = 0, overlapping = 0;
        for (int32_t pose = 0; pose < 3000; ++pose) {
            // Both poses draw from one generator. Swapping them or adding a draw changes the poses
            // that follow, and with them the counts checked at the end.
            const cTransform ta = kit::RandomPose(random, 1.2f), tb = kit::RandomPose(random, 0.2f);
            eContactSet ours, generic;
            ours.Clear();
            generic.Clear();
            const bool hit = c.routine(c.a, cube.get(), ta, tb, &ours);
            const bool genericHit = CollideConvexGeneric(c.a, cube.get(), ta, tb, &generic);
            // Close to touching, rounding may tip the two routes to opposite verdicts. A pose
            // where either reports a depth under 1e-4 is therefore dropped before the verdicts are
            // compared.
            if (genericHit && generic.count > 0 && generic.contacts[0].depth < 1e-4f) continue;
            if (hit && ours.count > 0 && ours.contacts[0].depth < 1e-4f) continue;
            ++compared;
            ASSERT_EQ(hit, genericHit) << c.name << " pose " << pose;
            if (!hit) continue;
            ASSERT_GT(ours.count, 0);
            ASSERT_GT(generic.count, 0);
            // Past 0.3 the generic depth serves as an upper bound: the dedicated depth may be
            // smaller, but not larger by more than 0.001, and the normals are not compared.
            if (generic.contacts[0].depth > 0.3f) {
                EXPECT_LE(ours.contacts[0].depth, generic.contacts[0].depth + 1e-3f) << c.name << " pose " << pose;
                continue;
            }
            ++overlapping;
            EXPECT_GT(ours.contacts[0].normal.Dot(generic.contacts[0].normal), 0.99f) << c.name << " pose " << pose;
            EXPECT_NEAR(ours.contacts[0].depth, generic.contacts[0].depth, 1e-3f) << c.name << " pose " << pose;
        }
        // These floors keep the test from passing on skipped poses: more than 2500 of the 3000
        // must reach the verdict check and more than 300 the comparison of normal and depth.
        EXPECT_GT(compared, 2500) << c.name;
        EXPECT_GT(overlapping, 300) << c.name;
    }
}

// The triangle pass against the generic route on seeded poses of a slab hull
// about random triangles: the same verdict outside a band of touching, and
// the same normal and depth.
TEST_F(ConvexHullTest, TrianglePassAgreesWithTheGenericRoute) {
    auto slab = BoxHull(0.8f, 0.4f, 0.3f);
    std::mt19937 random(29);
    std::uniform_real_distribution<float> corner(-1.0f, 1.0f);
    int32_t compared = 0, overlapping = 0;
    for (int32_t pose = 0; pose < 3000; ++pose) {
        cVector3 corners[3];
        for (cVector3& c : corners) c = {corner(random), corner(random), 0.3f * corner(random), 0.0f};
        cVector3 normal;
        normal.SetTriangleNormal(corners[0], corners[1], corners[2]);
        // The call leaves normal at unit length, as it is handed to the triangle pass. A zero
        // result means the corners lie in one line; such a triangle has no normal and is skipped.
        if (normal.Normalise() == 0.0f) continue;
        eTriangleShape triangle;
        triangle.Set(corners[0], corners[1], corners[2], 7u);
        const cTransform at = kit::RandomPose(random, 0.8f);
        // The axes belong to one hull in one pose, so they are set after the pose is drawn and go
        // to the pass with that same slab and pose.
        eHullAxes axes;
        axes.Set(*slab, at);
        eContactSet ours, generic;
        ours.Clear();
        generic.Clear();
        cVector3 edges[3], axis;
        // Starts at kNoDepth and, like axis, is handed over by pointer and read back. The checks
        // below use these two and not the contacts in ours.
        float depth = kNoDepth;
        const bool hit = CollideHullTriangle(*slab, axes, at, corners, normal, 7u, edges, &depth, &axis, &ours);
        // The triangle's corners are used as they stand in world space, hence the identity
        // transform in the generic call.
        const bool genericHit = CollideConvexGeneric(slab.get(), &triangle, at, TransformIdentity(), &generic);
        if (genericHit && generic.count > 0 && generic.contacts[0].depth < 1e-4f) continue;
        if (hit && depth < 1e-4f) continue;
        ++compared;
        ASSERT_EQ(hit, genericHit) << "pose " << pose;
        if (!hit || generic.count == 0) continue;  // the generic route may find overlap but no feature contact
        ++overlapping;
        EXPECT_GT(axis.Dot(generic.contacts[0].normal), 0.99f) << "pose " << pose;
        EXPECT_NEAR(depth, generic.contacts[0].depth, 1e-3f) << "pose " << pose;
    }
    EXPECT_GT(compared, 2500);
    EXPECT_GT(overlapping, 300);
}

// A multi-sphere meets a hull sphere by sphere: lying on the cube's top face
// all of its spheres touch, each tagged with its number in byte 0, with the
// depth its sphere alone has; standing, only the lowest.
TEST_F(ConvexHullTest, MultiSpheresMeetHullsSphereBySphere) {
    auto cube = BoxHull(1.5f, 1.5f, 0.5f);
    auto row = kit::MakeMultiSphere(0.25f, 0.5f);
    const auto* multi = static_cast<const eMultiSphereShape*>(row.get());
    ASSERT_GE(multi->sphereCount, 2);
    struct Case {
        cTransform pose;
        int32_t touching;
    };
    // Both poses bring the lowest sphere 0.05 into the top face at z 0.5. Lying, the centres are
    // at 0.7 and the radius is 0.25, so the spheres reach 0.45. Standing, the end sphere's centre
    // is at 1.2 - 0.5 = 0.7, which gives the same 0.45 for that one alone.
    const Case cases[] = {{kit::Placed(0.1f, 0.2f, 0.7f, 0, 90), multi->sphereCount},
                          {kit::Placed(0.1f, 0.2f, 1.2f), 1}};
    for (const Case& c : cases) {
        eContactSet set;
        set.Clear();
        ASSERT_TRUE(row->Collide(cube.get(), 0, 0, c.pose, TransformIdentity(), &set));
        // Marks spheres instead of counting contacts, so a sphere with several contacts counts
        // once. The ASSERT_LT below keeps the index inside this vector.
        std::vector<bool> seen(size_t(multi->sphereCount), false);
        for (int32_t i = 0; i < set.count; ++i) {
            const eContact& contact = set.contacts[i];
            EXPECT_NEAR(contact.normal.z, -1.0f, 1e-5f);
            EXPECT_NEAR(contact.depth, 0.05f, 1e-4f);
            ASSERT_LT(contact.id.partBytes[0], multi->sphereCount);
            seen[contact.id.partBytes[0]] = true;
        }
        EXPECT_EQ(std::count(seen.begin(), seen.end(), true), c.touching);
        // The same pair with the hull as the caller: the count must match and the normal turns to
        // +Z, because it points from the calling shape to the other.
        eContactSet other;
        other.Clear();
        ASSERT_TRUE(cube->Collide(row.get(), 0, 0, TransformIdentity(), c.pose, &other));
        ASSERT_EQ(other.count, set.count);
        EXPECT_NEAR(other.contacts[0].normal.z, 1.0f, 1e-5f);
    }
}

// The sphere lists on fan triangles: the sweep reports its hits, the overlap
// only the deepest; the cylinder passes both to its hull.
TEST_F(ConvexHullTest, SphereListsOnTheFaces) {
    auto cube = BoxHull(0.5f, 0.5f, 0.5f);
    auto cylinder = kit::MakeCylinder(0.5f, 0.5f);
    const eShape* shapes[] = {cube.get(), cylinder.get()};
    for (const eShape* shape : shapes) {
        // The 3 given here has to come back as the contact's partIndex. The shape field is not
        // const, hence the cast.
        const eShapePrimitiveRef reference{nullptr, const_cast<eShape*>(shape), 0, 3, 0};
        // 0.1 and 0.2 into the top face; the third far off.
        const cSphere list[3] = {{0.1f, 0.1f, 0.9f, 0.5f}, {-0.1f, 0.0f, 0.8f, 0.5f}, {5.0f, 0.0f, 0.0f, 0.5f}};
        auto embed = std::make_unique<eEmbedSphereCollisionHandler>();
        // The deeper sphere comes second in the list, so keeping the first overlap found would not
        // do: the handler must hold one entry, with the depth 0.5 - (0.8 - 0.5) = 0.2.
        ASSERT_TRUE(shape->OverlapSpheres(3, list, reference, embed.get()));
        ASSERT_EQ(embed->block.counts[eContactBlock::kOverlaps], 1);
        const eHandlerContact& deepest = embed->block.lists[eContactBlock::kOverlaps][0];
        EXPECT_NEAR(deepest.value, 0.2f, 1e-4f);
        EXPECT_NEAR(deepest.normal.z, 1.0f, 1e-4f);
        EXPECT_EQ(deepest.partIndex, 3);
        // Passes the far sphere alone: without an overlap the answer is false.
        EXPECT_FALSE(shape->OverlapSpheres(1, list + 2, reference, embed.get()));
        // Down from z 2 by 3 onto the top face, 1 away; sideways past it nothing.
        const cSphere starts[2] = {{0.1f, 0.1f, 2.0f, 0.5f}, {5.0f, 0.0f, 0.0f, 0.5f}};
        // A record holds start, end, unit direction and length, which must agree: from z 2 to z -1
        // is 3 along -Z. The sphere of radius 0.5 meets the face when its centre reaches z 1.
        const eSweepRecord sweeps[2] = {{{0.1f, 0.1f, 2.0f, 0}, {0.1f, 0.1f, -1.0f, 0}, {0, 0, -1, 0}, 3.0f},
                                        {{5.0f, 0.0f, 0.0f, 0}, {5.0f, 3.0f, 0.0f, 0}, {0, 1, 0, 0}, 3.0f}};
        auto swept = std::make_unique<eSweptSphereCollisionHandler>();
        // One hit in the list is enough for true. The second sphere moves along y at x 5, passes
        // the shape by, and gives false on its own.
        EXPECT_TRUE(shape->SweepSpheres(2, starts, sweeps, reference, swept.get()));
        EXPECT_FALSE(shape->SweepSpheres(1, starts + 1, sweeps + 1, reference, swept.get()));
    }
}

// The cylinder's hull has 6 normals and 6 edge directions: against itself
// (6 + 6 + 36) and against a box (3 + 6 + 18) it is past the axis limit and
// gives exactly the generic route's contacts; the cube hull (3 + 3 + 9,
// 3 + 3 + 9) keeps its separating axes, whose contacts differ.
TEST_F(ConvexHullTest, PairsPastTheAxisLimitTakeTheGenericRoute) {
    auto cylinder = kit::CylinderHull(0.5f, 0.5f);
    auto cube = BoxHull(0.5f, 0.5f, 0.5f);
    auto box = kit::MakeBox(0.5f, 0.4f, 0.3f);
    using Routine = bool (*)(const eShape*, const eShape*, const cTransform&, const cTransform&, eContactSet*);
    struct Case {
        const eShape* a;
        const eShape* hull;
        Routine routine;
        // True where the routine is expected to hand the pair to CollideConvexGeneric, which shows
        // as identical contacts; false where it keeps its own method.
        bool generic;
    };
    const Case cases[] = {{cylinder.get(), cylinder.get(), &CollideHullHull, true},
                          {box.get(), cylinder.get(), &CollideBoxHull, true},
                          {cube.get(), cube.get(), &CollideHullHull, false},
                          {box.get(), cube.get(), &CollideBoxHull, false}};
    for (const Case& c : cases) {
        std::mt19937 random(5);
        int32_t touching = 0, same = 0;
        for (int32_t pose = 0; pose < 200; ++pose) {
            const cTransform ta = kit::RandomPose(random, 0.8f), tb = kit::RandomPose(random, 0.1f);
            eContactSet ours, generic;
            ours.Clear();
            generic.Clear();
            const bool hit = c.routine(c.a, c.hull, ta, tb, &ours);
            // The verdict is ignored here: the dedicated routine's hit decides which poses are
            // compared, and the two contact sets do the rest.
            CollideConvexGeneric(c.a, c.hull, ta, tb, &generic);
            if (!hit || ours.count == 0) continue;
            ++touching;
            bool equal = ours.count == generic.count;
            for (int32_t i = 0; equal && i < ours.count; ++i) {
                const eContact &x = ours.contacts[i], &y = generic.contacts[i];
                // Exact comparison is the point of the test. The same code run on the same input
                // repeats its bits, while another method gives itself away by a difference in the
                // last one.
                equal = x.depth == y.depth && x.normal.x == y.normal.x && x.normal.y == y.normal.y &&
                        x.normal.z == y.normal.z && x.pointA.x == y.pointA.x && x.pointA.z == y.pointA.z;
            }
            same += equal;
        }
        // The floor of 50 out of 200 poses keeps the comparison from being empty. The pointer
        // difference prints the index of the case, 0 to 3.
        ASSERT_GT(touching, 50) << &c - cases;
        // On the generic route the contacts must match in every touching pose; for the others a
        // single differing pose shows that another method was at work.
        if (c.generic) {
            EXPECT_EQ(same, touching) << &c - cases;
        } else {
            EXPECT_LT(same, touching) << &c - cases;
        }
    }
}

}  // namespace
