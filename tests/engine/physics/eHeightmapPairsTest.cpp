/*
 * Checks contacts between many kinds of moving body and a flat floor, built once as a heightmap
 * and once as a triangle mesh. The direct tests place a body slightly into the floor, call one
 * collision slot per patch or cluster, and look at the normals, the return value and any contacts
 * the result already held. The scene tests give the same floors to a physics world as static
 * items, step it, and compare the solver's normal impulses with the weight carried.
 * InitFeaturePairTable runs before the collision calls of each test, and the floors have to
 * outlive the scene that refers to them.
 */
#include "engine/physics/eBoxShape.h"
#include "engine/physics/eCollisionHandler.h"
#include "engine/physics/eBoxTriangleCollision.h"
#include "engine/physics/eCapsuleShape.h"
#include "engine/physics/eCompoundShape.h"
#include "engine/physics/eContactSet.h"
#include "engine/physics/eConvexHullShape.h"
#include "engine/physics/eFeaturePairTable.h"
#include "engine/physics/eMultiSphereShape.h"
#include "engine/physics/ePhysicsWorld.h"
#include "engine/physics/eSpherePairCollision.h"
#include "engine/physics/eSphereShape.h"
#include "engine/physics/eTriangleShape.h"
#include "tests/engine/physics/TerrainFixtures.h"
#include "tests/kit/kitPhysics.h"
#include "tests/kit/kitShapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using Config = eSimulatedControllerConfig;
// This comes to about 0.1633, the upward push the floor must supply in a substep to hold the body
// still. The resting tests compare the summed normal impulses with it and allow 1 percent either
// way.
constexpr float kGravityImpulse = 9.8f / 60.0f;  // m g dt of a unit mass at 20 ticks and 2 substeps

// A flat heightmap of 2 x 2 patches and a flat 8 x 8 grid mesh, both spanning
// -4 to 4 on x and y at z = 0.
class FlatFloors {
public:
    // Two patches a side, each of 4 x 4 quads of size 1, so the patches are numbered 0 to 3. Patch
    // 0 is the quarter with negative x and y and patch 3 the one with positive x and y; tests that
    // name a patch number also pick a position over it.
    terrain::Heightmap heightmap{2, 1.0f};
    eMeshShape mesh;
    FlatFloors() { terrain::BuildMesh(meshbuild::MakeGridBuilder(8, 8, 1.0f, nullptr, 16), &mesh); }
    // The static items of one floor for the cull: one per patch or cluster.
    void AddItems(bool useHeightmap, kit::StaticBoxes* statics) {
        const int32_t count = useHeightmap ? 4 : mesh.clusters.GetCount();
        eShape* shape = useHeightmap ? static_cast<eShape*>(&heightmap.shape) : &mesh;
        for (int32_t k = 0; k < count; ++k) {
            // k goes in as the part number and again as the last field, so an item leads back to
            // its own patch or cluster. The shape pointer refers into this object, which therefore
            // has to stay alive as long as the items are in use.
            statics->items.push_back({statics->Geometry(), shape, uint16_t(k), 0, uint32_t(k)});
        }
    }
};

// Hull takes the hull's triangle axes, Hull20 (the cylinder's hull) the
// generic route; CylinderSide lies on its side.
enum class Kind { Sphere, Box, Capsule, MultiSphere, Hull, Hull20, Cylinder, CylinderSide, Compound };
constexpr Kind kAllKinds[] = {Kind::Sphere, Kind::Box,      Kind::Capsule,      Kind::MultiSphere, Kind::Hull,
                              Kind::Hull20, Kind::Cylinder, Kind::CylinderSide, Kind::Compound};
const char* Name(Kind kind) {
    switch (kind) {
        case Kind::Sphere: return "sphere";
        case Kind::Box: return "box";
        case Kind::Capsule: return "capsule";
        case Kind::MultiSphere: return "multi-sphere";
        case Kind::Hull: return "hull";
        case Kind::Hull20: return "20-vertex hull";
        case Kind::Cylinder: return "cylinder";
        case Kind::CylinderSide: return "cylinder on its side";
        case Kind::Compound: return "compound";
    }
    // Reached only by a value outside the enum, since the cases above cover every Kind.
    return "";
}

// Each kind about 0.5 below its centre when upright.
std::unique_ptr<eShape> Make(Kind kind) {
    // The sizes are chosen so that one height suits every kind: the capsule and multi-sphere reach
    // 0.25 + 0.25 = 0.5, the others 0.5 directly. CylinderSide is the same shape as Cylinder and
    // differs only in its pose; with radius and half height both 0.5, it lies as high as it
    // stands. A new kind should keep this reach, or the heights in the tests no longer fit it.
    switch (kind) {
        case Kind::Sphere: return kit::MakeSphere(0.5f);
        case Kind::Box: return kit::MakeBox(0.5f, 0.5f, 0.5f);
        case Kind::Capsule: return kit::MakeCapsule(0.25f, 0.25f);
        case Kind::MultiSphere: return kit::MakeMultiSphere(0.25f, 0.25f);
        case Kind::Hull: return kit::BoxHull(0.5f, 0.5f, 0.5f);
        case Kind::Hull20: return kit::CylinderHull(0.5f, 0.5f);
        case Kind::Cylinder:
        case Kind::CylinderSide: return kit::MakeCylinder(0.5f, 0.5f);
        case Kind::Compound: return kit::MakeBoxCompound(0.5f, {0.0f, 0.5f});
    }
    return nullptr;
}

// The kind's pose with its centre at (0.3, 0.2, z).
cTransform Pose(Kind kind, float z) { return kit::Placed(0.3f, 0.2f, z, 0.0f, kind == Kind::CylinderSide ? 90.0f : 0.0f); }

// There is a contact and every normal points the way given (+1 up, -1
// down); the heightmap's edges all stand, so some tilt a little.
void ExpectAllNormals(const eContactSet& set, float sign, const std::string& what) {
    // The count is asserted first because the loop below would pass on an empty set. A failed
    // ASSERT leaves only this helper; the calling test goes on with its next check.
    ASSERT_GT(set.count, 0) << what;
    for (int32_t i = 0; i < set.count; ++i) EXPECT_GT(set.contacts[i].normal.z * sign, 0.9f) << what << " " << i;
}

// Sums a slot's results over every patch or cluster of a floor.
template <class Call>
eContactSet OverFloor(int32_t count, Call call) {
    // Each part gets a fresh, cleared set, so a call can't be affected by contacts of the part
    // before it. Only the contacts are merged: return values and the separated field are dropped,
    // so tests that care about those call the slot themselves.
    eContactSet all;
    all.Clear();
    for (int32_t k = 0; k < count; ++k) {
        eContactSet one;
        one.Clear();
        call(k, &one);
        for (int32_t i = 0; i < one.count; ++i) all.Append(one.contacts[i]);
    }
    return all;
}

// Every test gets its own floors, because gtest builds a new fixture object for each one. A test
// may therefore not rely on changes another test made to them.
class HeightmapPairs : public testing::Test {
protected:
    void SetUp() override { InitFeaturePairTable(); }
    FlatFloors floors;
};

// The settled orientation: a pair slot of P called with Q gives normals from
// P toward Q; the patch routines of the box, sphere and capsule give them
// from the shape, the multi-sphere's from the heightmap, and each slot turns
// them where needed.
TEST_F(HeightmapPairs, EverySlotPointsFromItsOwnShape) {
    const cTransform ground = TransformIdentity();
    for (Kind kind : kAllKinds) {
        // With a reach of 0.5 below the centre, a height of 0.49 sinks the body 0.01 into the
        // floor: enough for a contact, and shallow enough that the floor's plane decides the
        // normal.
        const cTransform resting = Pose(kind, 0.49f);
        const std::string name = Name(kind);
        const std::unique_ptr<eShape> body = Make(kind);
        const eHeightmapShape& h = floors.heightmap.shape;
        const eMeshShape& m = floors.mesh;
        const int32_t clusters = m.clusters.GetCount();
        // The body is the callee here, so its part 0 and its pose come first and the normals point
        // from it down to the floor.
        ExpectAllNormals(OverFloor(4, [&](int32_t p, eContactSet* s) { body->CollideHeightmap(&h, 0, p, resting, ground, s); }),
                         -1.0f, name + " slot 25");
        ExpectAllNormals(OverFloor(clusters, [&](int32_t c, eContactSet* s) { body->CollideMesh(&m, 0, c, resting, ground, s); }),
                         -1.0f, name + " slot 26");
        ExpectAllNormals(OverFloor(4, [&](int32_t p, eContactSet* s) { body->Collide(&h, 0, p, resting, ground, s); }), -1.0f,
                         name + " Collide with the heightmap");
        ExpectAllNormals(OverFloor(clusters, [&](int32_t c, eContactSet* s) { body->Collide(&m, 0, c, resting, ground, s); }),
                         -1.0f, name + " Collide with the mesh");
        // The same pairs with the floor as the callee: part numbers and transforms change places
        // along with the shapes, and the expected sign flips to up. Swapping the shapes without
        // the other two would test a different pose.
        ExpectAllNormals(OverFloor(4, [&](int32_t p, eContactSet* s) { h.Collide(body.get(), p, 0, ground, resting, s); }),
                         1.0f, name + " the heightmap's Collide");
        ExpectAllNormals(OverFloor(clusters, [&](int32_t c, eContactSet* s) { m.Collide(body.get(), c, 0, ground, resting, s); }),
                         1.0f, name + " the mesh's Collide");
        // The routines as they stand, then the heightmap's own slot.
        eShape::PairSlot slot = nullptr;
        // Sign expected from the free routine called directly, before a slot has turned anything.
        // Down, from the body, is the usual case; the multi-sphere and cylinder routines give
        // normals from the heightmap, so those cases set it to up.
        float routine = -1.0f;
        switch (kind) {
            case Kind::Sphere: slot = &eShape::CollideSphere; break;
            case Kind::Box: slot = &eShape::CollideBox; break;
            case Kind::Capsule: slot = &eShape::CollideCapsule; break;
            case Kind::MultiSphere: slot = &eShape::CollideMultiSphere; routine = 1.0f; break;
            case Kind::Hull:
            case Kind::Hull20: slot = &eShape::CollideConvexHull; break;
            case Kind::Cylinder:
            case Kind::CylinderSide: slot = &eShape::CollideCylinder; routine = 1.0f; break;
            case Kind::Compound: slot = &eShape::CollideCompound; break;
        }
        // Calls the routine behind each kind without going through a slot, which pins down the raw
        // direction that the slots build on. If a routine changes its direction, this check fails
        // by name, apart from the slot checks around it.
        ExpectAllNormals(OverFloor(4, [&](int32_t p, eContactSet* s) {
                             switch (kind) {
                                 case Kind::Sphere: CollideSphereHeightmapPatch(body.get(), &h, p, resting, ground, s); break;
                                 case Kind::Box:
                                     CollideBoxHeightmapPatch(static_cast<const eBoxShape*>(body.get()), &h, p, resting, ground, s);
                                     break;
                                 case Kind::Capsule:
                                     CollideCapsuleHeightmapPatch(static_cast<const eCapsuleShape*>(body.get()), &h, p, resting,
                                                                  ground, s);
                                     break;
                                 case Kind::MultiSphere: CollideMultiSphereHeightmapPatch(body.get(), &h, p, resting, ground, s); break;
                                 case Kind::Hull:
                                 case Kind::Hull20:
                                     CollideHullHeightmap(static_cast<const eConvexHullShape*>(body.get()), &h, p, resting,
                                                          ground, s);
                                     break;
                                 case Kind::Cylinder:
                                 case Kind::CylinderSide: CollideConvexHeightmapPatch(body.get(), &h, p, resting, ground, s); break;
                                 case Kind::Compound:
                                     CollideCompoundHeightmap(static_cast<const eCompoundShape*>(body.get()), 0, &h, p, resting,
                                                              ground, s);
                                     break;
                             }
                         }),
                         routine, name + " routine");
        // The slot is a pointer to a member of the base class eShape, so the one chosen above
        // serves both the heightmap here and the mesh below. Both floors must give upward normals,
        // whatever the sign of the raw routine.
        ExpectAllNormals(OverFloor(4, [&](int32_t p, eContactSet* s) { (h.*slot)(body.get(), p, 0, ground, resting, s); }), 1.0f,
                         name + " the heightmap's slot");
        ExpectAllNormals(OverFloor(clusters, [&](int32_t c, eContactSet* s) { (m.*slot)(body.get(), c, 0, ground, resting, s); }),
                         1.0f, name + " the mesh's slot");
    }
}

// A result that already holds contacts (another part's) keeps them as they
// were when a slot turns the normals of what it added.
TEST_F(HeightmapPairs, TurningSlotsLeaveEarlierContactsAlone) {
    const cTransform ground = TransformIdentity();
    const eHeightmapShape& h = floors.heightmap.shape;
    const eMeshShape& m = floors.mesh;
    // Looks for the first cluster whose box holds (0.3, 0.2), the point under the body's centre,
    // so that the single mesh call below is sure to be over the body. The cluster order comes from
    // the mesh builder, so no fixed number is used.
    int32_t cluster = -1;
    for (int32_t c = 0; c < m.clusters.GetCount() && cluster < 0; ++c) {
        const cBox& box = m.boxes[m.clusters[c].box];
        if (box.min.x <= 0.3f && box.max.x >= 0.3f && box.min.y <= 0.2f && box.max.y >= 0.2f) cluster = c;
    }
    ASSERT_GE(cluster, 0);
    const int32_t patch = 3;  // (1, 1), from (0, 0) to (4, 4)
    const auto capsule = kit::MakeCapsule(0.25f, 0.25f);
    const auto multi = kit::MakeMultiSphere(0.25f, 0.25f);
    for (Kind kind : kAllKinds) {
        const cTransform resting = Pose(kind, 0.49f);
        const std::unique_ptr<eShape> body = Make(kind);
        // The sphere's slot is the starting value, and the lines below replace it for the other
        // kinds. A new Kind without a line here would silently be tested through CollideSphere.
        eShape::PairSlot slot = &eShape::CollideSphere;
        if (kind == Kind::Box) slot = &eShape::CollideBox;
        if (kind == Kind::Capsule) slot = &eShape::CollideCapsule;
        if (kind == Kind::MultiSphere) slot = &eShape::CollideMultiSphere;
        if (kind == Kind::Hull || kind == Kind::Hull20) slot = &eShape::CollideConvexHull;
        if (kind == Kind::Cylinder || kind == Kind::CylinderSide) slot = &eShape::CollideCylinder;
        if (kind == Kind::Compound) slot = &eShape::CollideCompound;
        // One slot call spelled out as data: shape is the callee, and part and transform belong to
        // it, while the names with "other" belong to the argument. Keeping the two sides paired
        // matters, since some rows have the floor as callee and others the body.
        struct Call {
            const eShape* shape;
            eShape::PairSlot slot;
            const eShape* other;
            int32_t part, otherPart;
            cTransform transform, otherTransform;
            float up;  // the added normals' z sign
        };
        std::vector<Call> calls = {{&h, slot, body.get(), patch, 0, ground, resting, 1.0f}};
        if (kind != Kind::Capsule) calls.push_back({&m, slot, body.get(), cluster, 0, ground, resting, 1.0f});
        // The multi-sphere gets extra rows with a callee other than a floor. Its lowest point is
        // at 0.49 - 0.5 = -0.01; the lying capsule's top is at -0.2 + 0.25 = 0.05 and the other
        // row's at -0.5 + 0.5 = 0, so both overlap it from below and their normals must point up.
        if (kind == Kind::MultiSphere) {
            calls.push_back({body.get(), &eShape::CollideHeightmap, &h, 0, patch, resting, ground, -1.0f});
            // Over a capsule lying along x, and over another row.
            calls.push_back({capsule.get(), &eShape::CollideMultiSphere, body.get(), 0, 0, kit::Placed(0.3f, 0.2f, -0.2f, 0, 0, 90),
                             resting, 1.0f});
            calls.push_back({multi.get(), &eShape::CollideMultiSphere, body.get(), 0, 0, kit::Placed(0.3f, 0.2f, -0.5f), resting, 1.0f});
        }
        for (const Call& call : calls) {
            eContactSet set;
            set.Clear();
            eContact earlier;
            // A normal along x has no z part, so it can't be mistaken for a floor contact, and a
            // slot that turned the whole set instead of its own additions would make it -1.
            earlier.normal = {1.0f, 0.0f, 0.0f, 0.0f};
            set.Append(earlier);
            // The slot has to return true and append behind the earlier contact; without the count
            // check after it, the loop from index 1 could pass with nothing added. The number in
            // the messages is the row's place in the calls list.
            ASSERT_TRUE((call.shape->*call.slot)(call.other, call.part, call.otherPart, call.transform, call.otherTransform,
                                                  &set))
                << Name(kind) << " " << &call - calls.data();
            ASSERT_GT(set.count, 1);
            EXPECT_EQ(set.contacts[0].normal.x, 1.0f) << Name(kind) << " " << &call - calls.data();
            for (int32_t i = 1; i < set.count; ++i) {
                // Only the sign matters here, so the bound is a loose 0.1 instead of the 0.9 used
                // for whole floors.
                EXPECT_GT(set.contacts[i].normal.z * call.up, 0.1f) << Name(kind) << " " << &call - calls.data();
            }
        }
    }
}

// A gone template, a patch past the grid or one short of its 25 heights gives
// no triangles: false, the result as it was.
TEST_F(HeightmapPairs, PatchesWithoutVerticesLeaveTheResultAlone) {
    terrain::Heightmap short1(2, 1.0f);
    // Four patches of 25 heights need 100. With 99, patches 0 to 2 are still whole and only patch
    // 3 comes up one short, which is the patch its case asks for.
    ASSERT_TRUE(short1.shape.heights.Resize(99, 0.0f));
    terrain::Heightmap gone(2, 1.0f);
    gone.owner.UnregisterHandle();
    struct Case {
        const eHeightmapShape* heightmap;
        int32_t patch;
    };
    const Case cases[] = {{&gone.shape, 0}, {&floors.heightmap.shape, 4}, {&short1.shape, 3}};
    for (Kind kind : kAllKinds) {
        const std::unique_ptr<eShape> body = Make(kind);
        for (const Case& c : cases) {
            // The body is held 0.05 deep in the middle of a quarter of the floor, over patch 0 or
            // patch 3. It would touch there if the triangles existed, so a false return comes from
            // the absent vertices and not from distance.
            const cTransform at = c.patch == 0 ? kit::Placed(-2.0f, -2.0f, 0.45f) : kit::Placed(2.0f, 2.0f, 0.45f);
            eContactSet set;
            set.Clear();
            // Marker values that a cleared or appended result would not show. Both call directions
            // must return false and leave them as they are, so a slot may not clear the set before
            // it knows that the patch has vertices.
            set.count = 3;
            set.separated = 7;
            EXPECT_FALSE(body->CollideHeightmap(c.heightmap, 0, c.patch, at, TransformIdentity(), &set)) << Name(kind);
            EXPECT_FALSE(c.heightmap->Collide(body.get(), c.patch, 0, TransformIdentity(), at, &set)) << Name(kind);
            EXPECT_EQ(set.count, 3);
            EXPECT_EQ(set.separated, 7u);
        }
    }
}

TEST_F(HeightmapPairs, MeshesAndHeightmapsNeverMeetEachOther) {
    terrain::Heightmap other(2, 1.0f);
    const eShape* statics[] = {&floors.heightmap.shape, &floors.mesh, &other.shape};
    // Runs all nine ordered pairs, a floor with itself included. The floors all lie at z = 0 with
    // the same transform, so they do coincide, and a false return can only come from the pairing
    // of kinds.
    for (const eShape* a : statics) {
        for (const eShape* b : statics) {
            eContactSet set;
            set.Clear();
            EXPECT_FALSE(a->Collide(b, 0, 0, TransformIdentity(), TransformIdentity(), &set));
            EXPECT_FALSE(a->CollideHeightmap(b, 0, 0, TransformIdentity(), TransformIdentity(), &set));
            EXPECT_FALSE(a->CollideMesh(b, 0, 0, TransformIdentity(), TransformIdentity(), &set));
            EXPECT_EQ(set.count, 0);
        }
    }
}

// The patch's sphere lists report every triangle hit with the surface the
// reference's geometry gives the patch, none when that handle is stale.
TEST_F(HeightmapPairs, SphereListsReportThePatchSurface) {
    kit::PhysicsScene scene;
    const eHeightmapShape& h = floors.heightmap.shape;
    // Resting 0.1 deep in the middle of quad (1, 1) of patch 3; the other far above.
    const cSphere list[2] = {{1.5f, 1.5f, 0.4f, 0.5f}, {1.5f, 1.5f, 5.0f, 0.5f}};
    for (const bool stale : {false, true}) {
        kit::StaticBoxes statics(stale ? cObjectHandle{0x7FFFFFF0u} : scene.surfaces[1]->GetHandle());
        // The patch is 3 and the part index 2, deliberately different numbers, so a handler that
        // reported the patch as the part would fail the check. The const_cast is needed because
        // the reference holds a non-const shape pointer.
        const eShapePrimitiveRef reference{statics.Geometry(), const_cast<eHeightmapShape*>(&h), 3, 2, 3};
        auto embed = std::make_unique<eEmbedSphereCollisionHandler>();
        ASSERT_TRUE(h.OverlapSpheres(2, list, reference, embed.get())) << stale;
        const int32_t overlaps = embed->block.counts[eContactBlock::kOverlaps];
        ASSERT_GE(overlaps, 1) << stale;
        for (int32_t i = 0; i < overlaps; ++i) {
            const eHandlerContact& contact = embed->block.lists[eContactBlock::kOverlaps][i];
            // A stale surface handle must not cost the contact: the hit is still reported, only
            // with a null surface.
            EXPECT_EQ(contact.surface, stale ? nullptr : static_cast<const eSurface*>(scene.surfaces[1].get()));
            EXPECT_EQ(contact.partIndex, 2);
            EXPECT_GT(contact.normal.z, 0.99f);
            EXPECT_NEAR(contact.value, 0.1f, 1e-5f);
        }
        // Swept straight down from 2 by 3 it meets the patch; the other,
        // swept up, meets nothing.
        const cSphere starts[2] = {{1.5f, 1.5f, 2.0f, 0.5f}, {1.5f, 1.5f, 5.0f, 0.5f}};
        // Sweep 0 starts with its lowest point at 1.5 and travels 3 down, so it meets the floor
        // halfway. Sweep 1 starts at 5 and rises by 1. The second call passes both arrays from
        // index 1 on, so its false result speaks for the rising sphere alone.
        const eSweepRecord sweeps[2] = {{{1.5f, 1.5f, 2.0f, 0.0f}, {1.5f, 1.5f, -1.0f, 0.0f}, {0.0f, 0.0f, -1.0f, 0.0f}, 3.0f},
                                        {{1.5f, 1.5f, 5.0f, 0.0f}, {1.5f, 1.5f, 6.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, 1.0f}};
        auto swept = std::make_unique<eSweptSphereCollisionHandler>();
        EXPECT_TRUE(h.SweepSpheres(2, starts, sweeps, reference, swept.get())) << stale;
        EXPECT_FALSE(h.SweepSpheres(1, starts + 1, sweeps + 1, reference, swept.get())) << stale;
    }
    // A patch without vertices reports nothing.
    const eShapePrimitiveRef outside{nullptr, const_cast<eHeightmapShape*>(&h), 4, 0, 4};
    auto embed = std::make_unique<eEmbedSphereCollisionHandler>();
    EXPECT_FALSE(h.OverlapSpheres(2, list, outside, embed.get()));
}

// Adds up the impulse of the Normal rows and skips the other kinds, so only the push that holds a
// body up is counted. A buffer without such rows gives 0. Each row points to its impulse, so call
// this before stepping the world again.
float NormalImpulseSum(const eContactRowBuffer& rows) {
    float sum = 0.0f;
    for (int32_t i = 0; i < rows.count; ++i) {
        if (rows[i].kind == eRowKind::Normal) sum += *rows[i].impulse;
    }
    return sum;
}

// The parameter picks the floor: true for the heightmap, false for the mesh. Member order matters:
// statics takes a surface handle from scene, so scene is declared before it, and floors comes
// first so that it is destroyed last, after everything that points at its shapes.
class FloorScenes : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        InitFeaturePairTable();
        floors.AddItems(GetParam(), &statics);
    }
    FlatFloors floors;
    kit::PhysicsScene scene;
    kit::StaticBoxes statics{scene.surfaces[0]->GetHandle()};
};

TEST_P(FloorScenes, EveryKindRestsWithItsWeight) {
    for (Kind kind : kAllKinds) {
        SCOPED_TRACE(Name(kind));
        // Starts 0.02 above the resting height and gets 60 steps to settle before the impulses are
        // read, since a landing body pushes with more than its weight. It must never sleep, so
        // that the solver still has rows to read on each of the 60 checked frames.
        eDynamicModel* model = scene.Add(Make(kind), Pose(kind, 0.52f), {Config::kNeverSleeps});
        scene.WakeAll();
        scene.Step(60);
        eCollisionBody& body = kit::PhysicsScene::Body(model);
        for (int32_t frame = 0; frame < 60; ++frame) {
            scene.Step(1);
            ASSERT_NEAR(NormalImpulseSum(GetPhysicsWorld()->GetLastRows()), kGravityImpulse, kGravityImpulse * 0.01f)
                << frame;
        }
        EXPECT_GT(body.transform.translation.z, 0.49f);  // pushed up, not into the ground
        EXPECT_LT(body.transform.translation.z, 0.51f);
        // Removed before the next kind is added at the same place; otherwise the two would overlap
        // and the sum would hold both weights.
        scene.Remove(model);
    }
}

TEST_P(FloorScenes, AUnitBoxRestsAndSleeps) {
    // Across all four patches of the heightmap; on the mesh within one
    // cluster (its clusters cover 2 x 4 each).
    const cTransform pose = GetParam() ? kit::Placed(0.3f, 0.2f, 0.5f) : kit::Placed(1.0f, 2.0f, 0.5f);
    for (const bool neverSleeps : {true, false}) {
        SCOPED_TRACE(neverSleeps ? "never sleeps" : "sleeps");
        eDynamicModel* box = scene.AddBox(0.5f, 0.5f, 0.5f, pose,
                                          {neverSleeps ? Config::kNeverSleeps : 0u});
        scene.WakeAll();
        eCollisionBody& body = kit::PhysicsScene::Body(box);
        if (!neverSleeps) {
            // The box starts exactly at its resting height with nothing to settle, so five steps
            // must be enough for it to fall asleep.
            scene.Step(5);
            EXPECT_TRUE(body.IsAsleep());
        } else {
            scene.Step(30);
            // A long run with the impulse checked on every frame, so jitter or a slow loss of
            // contacts shows up at the frame where it starts.
            for (int32_t frame = 0; frame < 600; ++frame) {
                scene.Step(1);
                ASSERT_NEAR(NormalImpulseSum(GetPhysicsWorld()->GetLastRows()), kGravityImpulse, kGravityImpulse * 0.01f)
                    << frame;
            }
            EXPECT_NEAR(body.transform.translation.z, 0.5f, 1e-3f);
        }
        scene.Remove(box);
    }
}

TEST_P(FloorScenes, AStackOfThreeSpheresCarriesThreeTwoOne) {
    eDynamicModel* balls[3];
    for (int32_t i = 0; i < 3; ++i) {
        // Centres at 0.5, 1.5 and 2.5 with radius 0.5: each ball just touches the one below, and
        // the stack starts without overlap or gap.
        balls[i] = scene.AddSphere(0.5f, kit::Placed(0.3f, 0.2f, 0.5f + float(i)), {Config::kNeverSleeps});
    }
    scene.WakeAll();
    scene.Step(300);
    const eContactRowBuffer& rows = GetPhysicsWorld()->GetLastRows();
    std::vector<float> impulses;
    for (int32_t i = 0; i < rows.count; ++i) {
        if (rows[i].kind == eRowKind::Normal) impulses.push_back(*rows[i].impulse / kGravityImpulse);
    }
    // Three contacts are expected, floor to ball and ball to ball twice, each with a single normal
    // row. A second contact from a neighbouring triangle or patch would split the load and fail
    // here.
    ASSERT_EQ(impulses.size(), 3u);
    // Sorted because the order of the rows is not part of the test. The floor contact carries
    // three weights, the next two and the top one; each tolerance is 5 percent of its value.
    std::sort(impulses.begin(), impulses.end());
    EXPECT_NEAR(impulses[2], 3.0f, 0.15f);
    EXPECT_NEAR(impulses[1], 2.0f, 0.10f);
    EXPECT_NEAR(impulses[0], 1.0f, 0.05f);
    // The balls are balanced on one another, so even a small sideways push from a tilted normal
    // would grow over 300 steps and show up as drift.
    for (eDynamicModel* ball : balls) EXPECT_LT(std::fabs(kit::PhysicsScene::Body(ball).transform.translation.x - 0.3f), 1e-3f);
}

// One-sided triangles: a hull overlapping the floor with its origin below
// the floor's plane meets nothing; just above it, it is pushed up.
TEST_F(HeightmapPairs, AHullWhoseOriginIsBehindTheFloorMeetsNothing) {
    for (Kind kind : {Kind::Hull, Kind::Hull20}) {
        const std::unique_ptr<eShape> hull = Make(kind);
        // The hull spans -0.95 to 0.05 at the lower height and -0.05 to 0.95 at the upper one.
        // Both cross the plane by the same 0.05, so only the side on which the origin lies can
        // explain the different results.
        for (const float z : {-0.45f, 0.45f}) {
            const eContactSet onPatch = OverFloor(4, [&](int32_t p, eContactSet* s) {
                hull->CollideHeightmap(&floors.heightmap.shape, 0, p, Pose(kind, z), TransformIdentity(), s);
            });
            const eContactSet onMesh = OverFloor(floors.mesh.clusters.GetCount(), [&](int32_t c, eContactSet* s) {
                hull->CollideMesh(&floors.mesh, 0, c, Pose(kind, z), TransformIdentity(), s);
            });
            if (z < 0.0f) {
                EXPECT_EQ(onPatch.count, 0) << Name(kind);
                EXPECT_EQ(onMesh.count, 0) << Name(kind);
            } else {
                ExpectAllNormals(onPatch, -1.0f, Name(kind));
                ExpectAllNormals(onMesh, -1.0f, Name(kind));
                EXPECT_NEAR(onPatch.contacts[0].depth, 0.05f, 1e-3f) << Name(kind);
                EXPECT_NEAR(onMesh.contacts[0].depth, 0.05f, 1e-3f) << Name(kind);
            }
        }
    }
}

// The last argument names the two runs, so a failure reads as Heightmap or Mesh instead of a bare
// index.
INSTANTIATE_TEST_SUITE_P(HeightmapPairs, FloorScenes, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Heightmap" : "Mesh"; });

// The kinds without a floor of triangles: each settles on a ground box and
// falls asleep there.
TEST(GroundBox, HullsCylindersAndCompoundsSettleAndSleep) {
    // A plain TEST has no fixture SetUp, so the table is set up by hand here.
    InitFeaturePairTable();
    kit::PhysicsScene scene;
    scene.AddGround(5, 5, 0.5f);
    for (Kind kind : {Kind::Hull, Kind::Hull20, Kind::Cylinder, Kind::CylinderSide, Kind::Compound}) {
        SCOPED_TRACE(Name(kind));
        // Dropped from 0.1 above the resting height, with no kNeverSleeps flag, since falling
        // asleep within 120 steps is what is being tested.
        eDynamicModel* model = scene.Add(Make(kind), Pose(kind, 0.6f));
        scene.WakeAll();
        eCollisionBody& body = kit::PhysicsScene::Body(model);
        scene.Step(120);
        EXPECT_TRUE(body.IsAsleep());
        EXPECT_GT(body.transform.translation.z, 0.48f);
        EXPECT_LT(body.transform.translation.z, 0.51f);
        scene.Remove(model);
    }
}

}  // namespace
