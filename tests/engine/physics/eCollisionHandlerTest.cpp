/*
 * Exercises collision handling in layers: contact lists and the triangle feature filter first,
 * then the slide solver, then complete runs, and last the handlers and overlap lists of shapes and
 * the sliding sphere query. In a run the collector supplies the candidate primitives, the handler
 * is loaded with a sphere, prepared with flags, collector and callback, given a segment if it
 * sweeps, and then run. The end position is read from the handler, the contacts from the record
 * behind the callback. The scene fixture shares one collector, swept handler and record between
 * sweeps, and its helper clears the collector and the record before each one.
 */
#include "engine/physics/eCollisionHandler.h"

#include "engine/physics/eBoxShape.h"
#include "engine/physics/eCapsuleShape.h"
#include "engine/physics/eContactCollector.h"
#include "engine/physics/eMultiSphereShape.h"
#include "engine/physics/eSphereQuery.h"
#include "engine/physics/eSphereShape.h"
#include "engine/world/eSurface.h"
#include "tests/kit/kitBiped.h"
#include "tests/kit/kitShapes.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {

cVector3 V(float x, float y, float z) {
    return {x, y, z, 0.0f};
}

eHandlerContact Contact(const cVector3& normal, float value, uint32_t feature = 0) {
    eHandlerContact c;
    c.normal = normal;
    c.value = value;
    c.feature = feature;
    return c;
}

// Normal and value are the same for every triangle contact, so the filter cases differ only in the
// feature code and the corner positions. The code refers to corners by slot: edge AB of the
// triangle (b, c, a) is the edge from b to c.
eHandlerContact TriangleContact(uint32_t feature, const cVector3& a, const cVector3& b, const cVector3& c) {
    eHandlerContact contact = Contact(V(0, 0, 1), 0.5f, feature);
    contact.triangle[0] = a;
    contact.triangle[1] = b;
    contact.triangle[2] = c;
    return contact;
}

// ---- Contact intake

TEST(HandlerContacts, EachListKeepsByItsRule) {
    auto block = std::make_unique<eContactBlock>();
    block->direction = V(0, 0, -1);
    block->length = 2.0f;
    eSphereShape owner;  // any object stands for the touched geom's owner
    eHandlerContact a = Contact(V(0, 0, 1), 0.3f);
    a.owner = &owner;

    // Overlaps: a normal within 1e-5 of a held one is dropped.
    block->AddContact(eContactBlock::kOverlaps, a, false);
    // The normal is off by 1e-6 in y, inside the tolerance, so this counts as the contact already
    // held. The next one points along y and is kept, which makes two.
    block->AddContact(eContactBlock::kOverlaps, Contact(V(0, 0.000001f, 1), 0.3f), false);
    block->AddContact(eContactBlock::kOverlaps, Contact(V(0, 1, 0), 0.3f), false);
    EXPECT_EQ(block->counts[eContactBlock::kOverlaps], 2);

    // Sensors: one per owner and surface.
    block->AddContact(eContactBlock::kSensors, a, false);
    // An exact repeat of owner and surface is dropped. The copy below has a null owner, which
    // counts as a different owner, so it gets its own entry.
    block->AddContact(eContactBlock::kSensors, a, false);
    eHandlerContact other = a;
    other.owner = nullptr;
    block->AddContact(eContactBlock::kSensors, other, false);
    EXPECT_EQ(block->counts[eContactBlock::kSensors], 2);

    // Hits: only those facing the motion, only the nearest distance unless all are kept.
    block->AddContact(eContactBlock::kHits, Contact(V(1, 0, 0), 0.1f), false);      // across the motion
    block->AddContact(eContactBlock::kHits, Contact(V(0, 0, -1), 0.1f), false);     // behind
    // A hit faces the motion when its normal has a negative dot product with the direction, here
    // about -1. The small y parts keep the normals of these hits distinct, so distance decides
    // which ones stay.
    block->AddContact(eContactBlock::kHits, Contact(V(0, 0.01f, 1), 0.5f), false);  // 0.5
    block->AddContact(eContactBlock::kHits, Contact(V(0, 0.02f, 1), 0.7f), false);  // farther: dropped
    block->AddContact(eContactBlock::kHits, Contact(V(0, 0.03f, 1), 0.5f), false);  // same distance: kept
    EXPECT_EQ(block->counts[eContactBlock::kHits], 2);
    block->AddContact(eContactBlock::kHits, Contact(V(0, 0.04f, 1), 0.2f), false);  // nearer: replaces both
    ASSERT_EQ(block->counts[eContactBlock::kHits], 1);
    EXPECT_FLOAT_EQ(block->lists[eContactBlock::kHits][0].value, 0.2f);
    // With the last argument true, farther hits no longer lose to nearer ones. 0.9 goes in before
    // 0.4, yet the list must read 0.2, 0.4, 0.9, so insertion sorts by value.
    block->AddContact(eContactBlock::kHits, Contact(V(0, 0.05f, 1), 0.9f), true);
    block->AddContact(eContactBlock::kHits, Contact(V(0, 0.06f, 1), 0.4f), true);
    ASSERT_EQ(block->counts[eContactBlock::kHits], 3);
    EXPECT_FLOAT_EQ(block->lists[eContactBlock::kHits][1].value, 0.4f);  // ascending
    EXPECT_FLOAT_EQ(block->lists[eContactBlock::kHits][2].value, 0.9f);

    // A motion that barely approaches (length x facing above -1e-5) takes nothing.
    block->counts[eContactBlock::kHits] = 0;
    // The normal below has a dot product of -0.8 with the direction, so length times facing is
    // -0.000008, just above the limit of -0.00001. The count was reset first so that a zero can
    // only mean this contact was refused.
    block->length = 0.00001f;
    block->AddContact(eContactBlock::kHits, Contact(V(0, 0.6f, 0.8f), 0.0f), false);
    EXPECT_EQ(block->counts[eContactBlock::kHits], 0);

    // Every list holds 32.
    for (int32_t i = 0; i < 40; ++i) block->AddContact(eContactBlock::kKept, a, false);
    // The same contact is offered 40 times. This list does not drop repeats, or the count would
    // stay at 1, and the additions past capacity are ignored instead of written beyond the end.
    EXPECT_EQ(block->counts[eContactBlock::kKept], eContactBlock::kCapacity);
}

// The filter compares features by corner positions, not by slot or triangle, because neighbouring
// triangles list shared corners in different orders. A corner goes when an edge or face contains
// it, an edge when a face contains it, and a repeated feature is kept once.
TEST(HandlerContacts, FeatureFilterDropsCoveredFeatures) {
    // The four corners of a unit square, split into the triangles a b c and b d c, which share the
    // edge from b to c.
    const cVector3 a = V(0, 0, 0), b = V(1, 0, 0), c = V(0, 1, 0), d = V(1, 1, 0);
    struct Case {
        const char* what;
        std::vector<eHandlerContact> contacts;
        int32_t kept;
    };
    // In "edge repeated", AB of (b, c, a) runs from b to c and CA of (c, d, b) from b to c as
    // well, so one is left. In "edge sharing one corner with a face", b to d has only b in the
    // face a b c, so both stay.
    const Case cases[] = {
        {"corner inside an edge",
         {TriangleContact(kFeatureVertexB, a, b, c), TriangleContact(kFeatureEdgeAB, a, b, d)},
         1},
        {"corner inside a face",
         {TriangleContact(kFeatureVertexA, c, a, b), TriangleContact(kFeatureFace, b, d, c)},
         1},
        {"corner repeated",
         {TriangleContact(kFeatureVertexA, a, b, c), TriangleContact(kFeatureVertexC, b, c, a)},
         1},
        {"edge inside a face",
         {TriangleContact(kFeatureEdgeBC, d, b, c), TriangleContact(kFeatureFace, a, b, c)},
         1},
        {"edge repeated",
         {TriangleContact(kFeatureEdgeAB, b, c, a), TriangleContact(kFeatureEdgeCA, c, d, b)},
         1},
        {"face repeated",
         {TriangleContact(kFeatureFace, a, b, c), TriangleContact(kFeatureFace, c, a, b)},
         1},
        {"corner of another edge",
         {TriangleContact(kFeatureVertexA, d, b, c), TriangleContact(kFeatureEdgeAB, a, b, c)},
         2},
        {"edge sharing one corner with a face",
         {TriangleContact(kFeatureEdgeAB, b, d, a), TriangleContact(kFeatureFace, a, b, c)},
         2},
        {"two faces", {TriangleContact(kFeatureFace, a, b, c), TriangleContact(kFeatureFace, b, d, c)}, 2},
    };
    for (const Case& k : cases) {
        // The filter changes the list in place and returns the new count, so each case works on a
        // copy of its constant contacts.
        std::vector<eHandlerContact> list = k.contacts;
        EXPECT_EQ(ContactFeatureFilter(list.data(), int32_t(list.size())), k.kept) << k.what;
    }
    // The survivor of a covered corner is the edge.
    std::vector<eHandlerContact> list = cases[0].contacts;
    // The corner comes first and the edge second in this case, so finding the edge at index 0 also
    // shows that survivors are moved to the front.
    ContactFeatureFilter(list.data(), 2);
    EXPECT_EQ(list[0].feature, uint32_t(kFeatureEdgeAB));
}

// ---- Slide projection

TEST(SlideConstraints, ProjectsOntoWhatTheNormalsAllow) {
    // The solver changes the velocity in place so that it no longer runs into any of the given
    // normals, and returns false if it cannot. Only the normals matter to these cases, so the
    // distances are 0.
    eHandlerContact floor = Contact(V(0, 0, 1), 0), wall = Contact(V(1, 0, 0), 0),
                    side = Contact(V(0, 1, 0), 0);
    cVector3 v = V(-1, 2, -3);
    eHandlerContact one[] = {floor};
    ASSERT_TRUE(SolveSlideConstraints(&v, one, 1));
    EXPECT_NEAR(v.x, -1, 1e-6);
    EXPECT_NEAR(v.y, 2, 1e-6);
    EXPECT_NEAR(v.z, 0, 1e-6);

    v = V(-1, 2, -3);
    // The floor takes away z and the wall takes away x, which leaves only y, the one direction
    // lying in both planes.
    eHandlerContact two[] = {floor, wall};
    ASSERT_TRUE(SolveSlideConstraints(&v, two, 2));  // along their common line
    EXPECT_NEAR(v.x, 0, 1e-6);
    EXPECT_NEAR(v.y, 2, 1e-6);
    EXPECT_NEAR(v.z, 0, 1e-6);

    v = V(-1, -1, 0);
    eHandlerContact corner[] = {wall, side};
    ASSERT_TRUE(SolveSlideConstraints(&v, corner, 2));  // into a 90 degree corner: stops
    EXPECT_NEAR(v.Length(), 0, 1e-6);

    // A contact the motion leaves gets no force.
    v = V(1, -1, 0);
    // The velocity has +1 along the wall's normal, so it already leaves the wall and keeps its x.
    // Only the side's normal pushes back, turning (1, -1, 0) into (1, 0, 0). Treating both
    // contacts as fixed planes would wrongly remove x too.
    ASSERT_TRUE(SolveSlideConstraints(&v, corner, 2));
    EXPECT_NEAR(v.x, 1, 1e-6);
    EXPECT_NEAR(v.y, 0, 1e-6);

    // A wedge of 120 degrees: the motion into it stops, the one out of it stays.
    eHandlerContact wedge[] = {Contact(V(0.8660254f, 0.5f, 0), 0), Contact(V(-0.8660254f, 0.5f, 0), 0),
                               floor};
    // The contacts must be solved together: removing the part into the first normal alone turns
    // the motion further into the second. A force of 1 along each wedge normal adds up to (0, 1,
    // 0), and a force of 1 from the floor cancels z, so nothing is left.
    v = V(0, -1, -1);
    ASSERT_TRUE(SolveSlideConstraints(&v, wedge, 3));
    EXPECT_NEAR(v.Length(), 0, 1e-5);

    // A normal too short to pivot on: the solve fails and the motion stops.
    eHandlerContact degenerate[] = {Contact(V(0.001f, 0, 0), 0), side};
    v = V(-1, -1, 0);
    EXPECT_FALSE(SolveSlideConstraints(&v, degenerate, 2));
    // The comparison is exact because a failed solve must clear the velocity, not leave a partly
    // corrected one behind.
    EXPECT_EQ(v.Length(), 0.0f);
}

// ---- Loop limits

// A shape that meets every sweep a little ahead, its normal against the motion.
class BlockingShape final : public eShape {
public:
    // Distance reported for every contact, and so the length by which each sweep can advance.
    float gap = 0.01f;
    void CopyFrom(const cBase*) override {}
    // Only the first sweep record is read, and one contact is reported for sphere 0 whatever the
    // segment is. Since the normal is the reversed direction, the contact faces the motion and is
    // not refused as one being left.
    bool SweepSpheres(int32_t, const cSphere*, const eSweepRecord* sweeps, const eShapePrimitiveRef& reference,
                      eCollisionHandler* handler) const override {
        cVector3 normal;
        normal.SetScaled(sweeps[0].direction, -1.0f);
        ReportShapeContact(handler, 0, sweeps[0].start, normal, gap, reference.geom, 0, nullptr, nullptr, false);
        return true;
    }
};

// The segment is 10 long and each sweep gains 0.01, so the target is out of reach and the sweep
// limit has to end the run. The sphere keeps the progress made until then, 9 x 0.01 = 0.09, and
// the callback has received one batch of hits per sweep.
TEST(HandlerLimits, ASweepMeetingSomethingEveryStepEndsAfterNineSweeps) {
    BlockingShape shape;
    eSphereShape geom;  // stands for the geometry carrying the shape
    auto collector = std::make_unique<eContactCollector>();
    collector->Add(eShapePrimitiveRef{&geom, &shape, 0, 0, 0}, eContactCollector::kStatic);
    auto handler = std::make_unique<eSweptSphereCollisionHandler>();
    kit::HandlerRecord record;
    handler->Load(V(0, 0, 0), 0.5f);
    handler->Prepare(eCollisionHandler::kSliding, collector.get(), &kit::HandlerRecord::Callback, &record);
    handler->SetSegment(V(0, 0, 0), V(10, 0, 0));
    EXPECT_EQ(handler->Run(), 1);
    EXPECT_EQ(record.hitBatches, eSweptVolumeCollisionHandler::kMaxSweeps);
    EXPECT_NEAR(handler->start.x, 0.09f, 1e-5f);  // nine steps of the gap
}

// ---- Handler runs in the character scene

class Handlers : public testing::Test {
protected:
    kit::BipedScene scene;
    // The collector and the handler live for the whole test, so a later sweep in the same test
    // meets whatever state an earlier one left in the handler.
    std::unique_ptr<eContactCollector> collector = std::make_unique<eContactCollector>();
    std::unique_ptr<eSweptSphereCollisionHandler> swept = std::make_unique<eSweptSphereCollisionHandler>();
    kit::HandlerRecord record;

    // The sphere's end after the run; result holds the result byte.
    cVector3 Sweep(const cVector3& from, const cVector3& to, float radius = 0.5f,
                   uint32_t flags = eCollisionHandler::kSliding, uint8_t* result = nullptr) {
        *collector = eContactCollector{};
        // Culling starts at the segment's start, so its reach must span the full length plus the
        // radius, with 0.1 to spare. From x = 2 to x = -6 with radius 0.5 that is 8 + 0.5 + 0.1 =
        // 8.6.
        cVector3 d;
        d.SetSubtract(to, from);
        kit::CullAround(scene, from, d.Length() + radius + 0.1f, collector.get());
        // The batch count and the hit and sensor lists must start empty, or the checks after a
        // second sweep would include the first one's contacts.
        record = kit::HandlerRecord{};
        swept->Load(from, radius);
        swept->Prepare(flags, collector.get(), &kit::HandlerRecord::Callback, &record);
        swept->SetSegment(from, to);
        const uint8_t r = swept->Run();
        if (result != nullptr) *result = r;
        EXPECT_LE(record.hitBatches, eSweptVolumeCollisionHandler::kMaxSweeps);
        // The handler moves its own start forward as it sweeps, so after the run this is where the
        // sphere ended, not where it began.
        return swept->start;
    }
};

// Compares each component on its own with a tolerance that is absolute, not relative. A failure is
// reported at these lines, not at the caller's, and lets the test go on.
void ExpectNear(const cVector3& got, const cVector3& want, float tolerance) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

TEST_F(Handlers, SlidingIntoACornerEndsThere) {
    scene.AddCorner(V(0, 0, 0), 4);
    uint8_t result = 0;
    // The target lies behind both walls, so x and y each stop one radius, 0.5, from their wall,
    // while z stays at 1 because neither wall pushes along it.
    ExpectNear(Sweep(V(2, 2, 1), V(-1, -0.5f, 1), 0.5f, eCollisionHandler::kSliding, &result),
               V(0.5f, 0.5f, 1), 1e-3f);
    EXPECT_EQ(result, 1);
}

TEST_F(Handlers, SlidingAcrossATriangleFloorNeverRises) {
    scene.AddFloor(V(0, 0, 0));
    // The sphere starts resting on the floor, its centre one radius above it, and aims 0.2 lower.
    // Sliding must remove the downward part without lifting the sphere at triangle borders, where
    // an edge or corner contact could have a tilted normal.
    const cVector3 end = Sweep(V(-3.3f, -2.7f, 0.5f), V(3, 2.5f, 0.3f));
    EXPECT_NEAR(end.z, 0.5f, 1e-5f);
    EXPECT_NEAR(end.x, 3, 1e-2f);
    EXPECT_NEAR(end.y, 2.5f, 1e-2f);
    // Across the grid's shared edges and corners only face contacts stay.
    for (const eHandlerContact& c : record.hits) EXPECT_EQ(c.feature, uint32_t(kFeatureFace));
    // Starting right over a grid vertex.
    EXPECT_NEAR(Sweep(V(-3, -3, 0.5f), V(-2, -2.5f, 0.3f)).z, 0.5f, 1e-5f);
}

TEST_F(Handlers, ASweepStartingAgainstAWallAtRightAnglesStays) {
    scene.AddWall(V(0, 0, 0), V(1, 0, 0), 4, 4);
    uint8_t result = 0;
    // The centre starts exactly one radius from the wall and moves straight along its normal.
    // Nothing remains after projection, so the sphere stays put but the run still returns 1.
    ExpectNear(Sweep(V(0.5f, 0, 1), V(-2, 0, 1), 0.5f, eCollisionHandler::kSliding, &result), V(0.5f, 0, 1),
               1e-4f);
    EXPECT_EQ(result, 1);
}

TEST_F(Handlers, SensorsArePassedAndReportedOnceWhenNoFartherThanTheBlock) {
    scene.surfaces[1]->flags = eSurface::kSensor;
    scene.AddWall(V(-1, 0, 0), V(1, 0, 0), 4, 4, true, 1);  // before the wall
    scene.AddWall(V(-3, 0, 0), V(1, 0, 0), 4, 4);
    scene.AddWall(V(-4, 0, 0), V(1, 0, 0), 4, 4, true, 1);  // behind it
    // The blocking wall at x = -3 stops the centre at -3 + 0.5 = -2.5. The sensor at -1 is touched
    // on the way and reported, while the one at -4 is farther than the block and must be left out.
    const cVector3 end = Sweep(V(2, 0, 1), V(-6, 0, 1));
    EXPECT_NEAR(end.x, -2.5f, 1e-4f);
    ASSERT_EQ(record.sensors.size(), 1u);
    EXPECT_NEAR(record.sensors[0].point.x, -1, 1e-4f);
    // Unblocked, the sweep passes both and reports each once.
    scene.AddWall(V(-8, 0, 0), V(1, 0, 0), 4, 4, true, 1);
    Sweep(V(-3.5f, 0, 1), V(-9, 0, 1));
    EXPECT_EQ(record.sensors.size(), 1u);
    // The sphere covers x from -6.5 to -5 over this move, which lies between the sensors at -4 and
    // -8 and touches neither.
    Sweep(V(-5.5f, 0, 1), V(-6, 0, 1));
    EXPECT_EQ(record.sensors.size(), 0u);
}

TEST_F(Handlers, ADetectionSweepStopsAtTheFirstHit) {
    scene.AddWall(V(0, 0, 0), V(1, 0, 0), 8, 4);
    uint8_t result = 0;
    // With no flags set the run does not slide. The centre reaches x = 0.5 after 1.5 of the 4
    // units along x, a fraction of 0.375, so y has gone 0.375 x -2 = -0.75.
    ExpectNear(Sweep(V(2, 0, 1), V(-2, -2, 1), 0.5f, 0, &result), V(0.5f, -0.75f, 1), 1e-4f);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(record.hitBatches, 1);
    ExpectNear(Sweep(V(2, 0, 1), V(-2, -2, 1)), V(0.5f, -2, 1), 1e-3f);  // sliding goes on along it
}

TEST_F(Handlers, SlidingIntoACreaseFollowsIt) {
    scene.AddCrease(30, V(-5, 0, 0), 10, 3);
    const cVector3 end = Sweep(V(-3, 0.3f, 1.0f), V(3, 0.3f, 0.0f));
    // Both sides rise at 30 degrees, so a centre at height z above the crease line is z x cos 30
    // away from each. Setting that to the radius 0.5 gives a height of about 0.577. The target
    // height of 0 is below this, so the sphere ends held by both sides.
    const float bottom = 0.5f / 0.8660254f;  // the centre of a sphere touching both sides
    EXPECT_NEAR(end.y, 0, 1e-3f);
    EXPECT_NEAR(end.z, bottom, 1e-3f);
    EXPECT_GT(end.x, 0.0f);
}

TEST_F(Handlers, SweepsAgainstBoxBodies) {
    scene.AddBody(kit::MakeBox(1, 1, 1), kit::Placed(0, 0, 1, 30));
    // The top of the box is at z = 2, so the centre stops one radius higher, at 2.5. The contact
    // point checked below lies on the box, not at the sphere's centre.
    ExpectNear(Sweep(V(0, 0, 4), V(0, 0, 0), 0.5f, 0), V(0, 0, 2.5f), 1e-4f);
    ASSERT_EQ(record.hits.size(), 1u);
    ExpectNear(record.hits[0].normal, V(0, 0, 1), 1e-5f);
    ExpectNear(record.hits[0].point, V(0, 0, 2), 1e-4f);
    // On a sensor surface the box is passed through and reported as touched.
    scene.surfaces[0]->flags = eSurface::kSensor;
    // The sweep now reaches its target at the origin, although the box is in the way: a sensor
    // contact never shortens the motion and does not show up among the hits.
    ExpectNear(Sweep(V(0, 0, 4), V(0, 0, 0), 0.5f, 0), V(0, 0, 0), 1e-4f);
    EXPECT_EQ(record.sensors.size(), 1u);
    EXPECT_TRUE(record.hits.empty());
}

TEST_F(Handlers, TrappedSweepsEndAndNeverPass) {
    scene.AddCorner(V(0, 0, 0), 4);
    scene.AddFloor(V(2, 2, 0));
    // The fixed seed repeats the same sweeps on each run of a given build, so the index printed on
    // failure is enough to find the case again.
    std::mt19937 random(7);
    // Starts are at least 0.6 from each plane, more than the radius of 0.5, so no sphere begins
    // inside a wall. Targets go down to -3, so many sweeps aim through one or more planes at once.
    std::uniform_real_distribution<float> at(0.6f, 3.0f), to(-3.0f, 3.0f);
    for (int32_t i = 0; i < 200; ++i) {
        const cVector3 from = V(at(random), at(random), at(random));
        const cVector3 end = Sweep(from, V(to(random), to(random), to(random)), 0.5f);
        EXPECT_GE(end.x, 0.5f - 1e-3f) << i;
        EXPECT_GE(end.y, 0.5f - 1e-3f) << i;
        EXPECT_GE(end.z, 0.5f - 1e-3f) << i;
    }
}

TEST_F(Handlers, AnEmbeddedSphereSumsThePushes) {
    scene.AddCorner(V(0, 0, 0), 4);
    auto embed = std::make_unique<eEmbedSphereCollisionHandler>();
    kit::CullAround(scene, V(0.3f, 0.4f, 1), 1.0f, collector.get());
    embed->Load(V(0.3f, 0.4f, 1), 0.5f);
    // An embed handler tests the sphere where it stands, so no segment is set before the run.
    embed->Prepare(0, collector.get(), &kit::HandlerRecord::Callback, &record);
    EXPECT_EQ(embed->Run(), 1);
    // The centre is 0.3 from one wall and 0.4 from the other with a radius of 0.5, so it is 0.2
    // deep along x and 0.1 deep along y. The two pushes are added, one for each recorded hit.
    ExpectNear(embed->GetPush(), V(0.2f, 0.1f, 0), 1e-5f);
    EXPECT_EQ(record.hits.size(), 2u);
}

// ---- The shapes' handlers and sphere lists

TEST(ShapeHandlers, RoundShapesLoadTheirHandlersVerticalAtThePosition) {
    auto capsule = kit::MakeCapsule(0.5f, 1.0f);
    capsule->localTransform = kit::Placed(0, 0, 0, 0, 90);  // tilted: the row stays vertical
    eCollisionHandler* handler = capsule->GetSweptHandler(V(1, 2, 3));
    ASSERT_NE(handler, nullptr);
    ASSERT_GE(handler->sphereCount, 2);
    for (int32_t i = 0; i < handler->sphereCount; ++i) {
        EXPECT_FLOAT_EQ(handler->spheres[i].x, 1);
        EXPECT_FLOAT_EQ(handler->spheres[i].y, 2);
        EXPECT_FLOAT_EQ(handler->spheres[i].radius, 0.5f);
    }
    // The row is centred on the given position: 3 - 1 = 2 for the first sphere and 3 + 1 = 4 for
    // the last. The order from bottom to top is part of what is checked.
    EXPECT_FLOAT_EQ(handler->spheres[0].z, 2);
    EXPECT_FLOAT_EQ(handler->spheres[handler->sphereCount - 1].z, 4);
    EXPECT_NE(capsule->GetEmbedHandler(V(0, 0, 0)), handler);
    eCollisionHandler* sphere = kit::MakeSphere(0.25f)->GetEmbedHandler(V(1, 1, 1));
    ASSERT_NE(sphere, nullptr);
    EXPECT_EQ(sphere->sphereCount, 1);
    // A box has no swept handler to offer, so callers have to be ready for a null result.
    EXPECT_EQ(kit::MakeBox(1, 1, 1)->GetSweptHandler(V(0, 0, 0)), nullptr);
}

TEST(ShapeHandlers, SphereListsReportEveryHitButTheBoxOnlyItsFirst) {
    struct Case {
        const char* what;
        std::unique_ptr<eShape> shape;
        float reach;  // of the surface along x and y
        int32_t overlaps;
    };
    Case cases[] = {
        {"sphere", kit::MakeSphere(1.0f), 1.0f, 2},
        {"capsule", kit::MakeCapsule(0.5f, 0.5f), 0.5f, 2},
        {"box", kit::MakeBox(0.5f, 0.5f, 0.5f), 0.5f, 1},
    };
    // Two list spheres, each overlapping the shape at the origin by 0.25; a third just touching it.
    for (Case& k : cases) {
        const float reach = k.reach;
        // The first two centres are reach + 0.25 away, so with radius 0.5 they sink in by 0.25.
        // The third is reach + 0.5 away, which makes its depth 0, and that must not count as an
        // overlap.
        const cSphere list[3] = {
            {reach + 0.25f, 0, 0, 0.5f}, {0, -(reach + 0.25f), 0, 0.5f}, {0, reach + 0.5f, 0, 0.5f}};
        auto handler = std::make_unique<eEmbedSphereCollisionHandler>();
        eShapePrimitiveRef reference{nullptr, k.shape.get(), 0, 3, 0};
        // The shape writes its contacts straight into the handler's block, so no load, prepare or
        // run is needed. The reference's part index of 3 must come back in the contact.
        EXPECT_TRUE(k.shape->OverlapSpheres(3, list, reference, handler.get())) << k.what;
        ASSERT_EQ(handler->block.counts[eContactBlock::kOverlaps], k.overlaps) << k.what;
        const eHandlerContact& first = handler->block.lists[eContactBlock::kOverlaps][0];
        // The first listed sphere sits on the +x side, so the normal points from the shape towards
        // the sphere. This also shows that the box's only contact belongs to the first sphere.
        ExpectNear(first.normal, V(1, 0, 0), 1e-5f);
        EXPECT_NEAR(first.value, 0.25f, 1e-5f) << k.what;
        EXPECT_NEAR(first.point.x, reach, 1e-5f) << k.what;  // on the shape's surface
        EXPECT_EQ(first.partIndex, 3);
    }
}

// ---- Slide mode of the sphere query

TEST_F(Handlers, ASlidingSphereQueryEndsAlongTheWallWithItsNormal) {
    scene.AddWall(V(0, 0, 0), V(1, 0, 0), 8, 4);
    eSphereQuery query;
    eSphereCast(query, V(0.5f, 0, 1), V(-2, -2, 1), 0.5f, 1, eSphereQuery::kModeSlide);
    ASSERT_TRUE(query.Cast(scene.Scene(), nullptr));
    // The reported point is the sphere's centre at the end of the slide, not the touched spot,
    // which would be at x = 0 on the wall. The sphere starts against the wall, loses its x motion
    // and still covers all of y.
    ExpectNear(query.hit.point, V(0.5f, -2, 1), 1e-3f);
    ExpectNear(query.hit.normal, V(1, 0, 0), 1e-5f);
    // Cast mode still stops where the sphere first touches.
    eSphereCast(query, V(2, 0, 1), V(-2, -2, 1), 0.5f, 1, eSphereQuery::kModeCast);
    ASSERT_TRUE(query.Cast(scene.Scene(), nullptr));
    // The point is again the centre, now at first contact: 0.375 of the way, the same place where
    // the detection sweep stops on this path.
    ExpectNear(query.hit.point, V(0.5f, -0.75f, 1), 1e-3f);
}

}  // namespace
