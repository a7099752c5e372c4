/*
 * Follows a contact pair through its life: raw storage is initialised, bodies are accepted or
 * refused as partners, contacts become solver rows, and impulses are kept from one update to the
 * next. Contacts are grouped by normal; each kept contact gives a normal row and each group one
 * penetration row. Impulses live in points taken from a shared pool and matched by contact
 * identity, so those points must go stale, be matched again and be freed in that order. Other
 * tests step a whole scene to see sensors and static geometry behave.
 */
#include "engine/physics/eContactPair.h"

#include "engine/physics/eContactSolver.h"
#include "tests/kit/kitPhysics.h"
#include "tests/kit/kitShapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using Config = eSimulatedControllerConfig;
cVector3 V(float x, float y, float z) { return cVector3{x, y, z, 0.0f}; }
eCollisionBody& BodyOf(eDynamicModel* model) { return kit::PhysicsScene::Body(model); }

TEST(eContactPair, EntryInitZeroesOnlyTheConstructedGroups) {
    alignas(eContactPair) unsigned char storage[sizeof(eContactPair)];
    // A pattern other than zero, so that a field EntryInit skips can be told from one it clears. A
    // plain declaration could run a constructor and hide the difference.
    std::memset(storage, 0xA5, sizeof(storage));
    eContactPair& pair = *reinterpret_cast<eContactPair*>(storage);
    eContactPair::EntryInit(pair);
    // Set when the record is used: left alone.
    uint32_t word = 0;
    std::memcpy(&word, &pair.separatingAxis, sizeof(word));
    EXPECT_EQ(word, 0xA5A5A5A5u);
    std::memcpy(&word, &pair.bodyA, sizeof(word));
    EXPECT_EQ(word, 0xA5A5A5A5u);
    std::memcpy(&word, &pair.bodyB, sizeof(word));
    EXPECT_EQ(word, 0xA5A5A5A5u);
    // Constructed: zero.
    EXPECT_EQ(pair.staticGeom, nullptr);
    EXPECT_EQ(pair.staticShape, nullptr);
    EXPECT_EQ(pair.staticSurface.value, 0u);
    for (eContactPair* link : {pair.listNext, pair.listPrev, pair.ringNextA, pair.ringPrevA, pair.ringNextB,
                               pair.ringPrevB}) {
        EXPECT_EQ(link, nullptr);
    }
    // Or-ing the values gives zero only if every one of them is zero.
    EXPECT_EQ(pair.serialA | pair.serialB | pair.geomSerial | pair.partA, 0u);
    EXPECT_EQ(pair.partB | pair.itemPart | pair.flags | pair.pointCount | pair.stamp, 0);
    EXPECT_EQ(pair.points, nullptr);
    for (float value : pair.accumulated) EXPECT_EQ(value, 0.0f);
}

// Two overlapping boxes of the scene, their pair and a buffer for its rows.
class Narrow : public testing::Test {
protected:
    void SetUp() override {
        // The lower box ends at z = 5.5 and the upper one starts at 5.4, an overlap of 0.1. The
        // pair is expected in a's ring as soon as both are added, without a step.
        a = scene.AddBox(0.5f, 0.5f, 0.5f, kit::Placed(0, 0, 5), {Config::kNeverSleeps});
        b = scene.AddBox(0.5f, 0.5f, 0.5f, kit::Placed(0, 0, 5.9f), {Config::kNeverSleeps});
        pair = BodyOf(a).pairRing;
        ASSERT_NE(pair, nullptr);
        rows->Init(storage.data(), int32_t(storage.size()));
        rows->Begin(9.8f, 2);
    }
    // A result of contacts along the normals, each with its own identity.
    static eContactSet Contacts(const std::vector<cVector3>& normals) {
        eContactSet set;
        set.Clear();
        for (size_t i = 0; i < normals.size(); ++i) {
            eContact contact;
            contact.normal = normals[i];
            // Height 5.45 is the middle of the overlap. Point A is moved along the normal by the
            // same 0.05 that is given as depth, so the points and the depth agree.
            contact.pointB = V(float(i) * 0.01f, 0, 5.45f);
            contact.pointA = contact.pointB;
            contact.pointA.AddScaled(normals[i], 0.05f);
            contact.depth = 0.05f;
            // Points are matched by this identity across updates; equal values would make two
            // contacts look like one.
            contact.id.featureA = uint16_t(i + 1);
            set.Append(contact);
        }
        return set;
    }
    int32_t Count(eRowKind kind) const {
        int32_t n = 0;
        for (int32_t i = 0; i < rows->count; ++i) n += (*rows)[i].kind == kind;
        return n;
    }

    kit::PhysicsScene scene;
    eDynamicModel* a = nullptr;
    eDynamicModel* b = nullptr;
    eContactPair* pair = nullptr;
    std::vector<eContactRow> storage = std::vector<eContactRow>(eContactRowBuffer::kLeastCapacity);
    std::unique_ptr<eContactRowBuffer> rows = std::make_unique<eContactRowBuffer>();
};

// One set of contact normals with the rows it should give: normalRows counts the contacts kept,
// clusters the penetration rows.
struct ClusterCase {
    const char* name;
    std::vector<cVector3> normals;
    int32_t normalRows, clusters;
};
// A unit vector in the x-z plane whose dot product with straight up is the given value. For 0.985,
// x is about 0.173 and the tilt about 10 degrees.
cVector3 Tilted(float dot) { return V(std::sqrt(1.0f - dot * dot), 0, dot); }
std::vector<cVector3> Fan(int32_t count) {
    // Neighbours have a dot product of cos 0.3, about 0.955, too low to share a cluster, and the
    // others are further apart. Each normal therefore asks for a cluster of its own.
    std::vector<cVector3> normals;
    for (int32_t i = 0; i < count; ++i) {
        const float angle = 0.3f * float(i);  // 17 degrees apart
        normals.push_back(V(std::sin(angle), 0, std::cos(angle)));
    }
    return normals;
}
// The joining limit lies between 0.984 and 0.985. A contact is compared with earlier clusters too,
// not just the latest, and one that needs a tenth cluster loses its normal row as well.
const ClusterCase kClusters[] = {
    {"DotOf0985Joins", {V(0, 0, 1), Tilted(0.985f)}, 2, 1},
    {"DotOf0984Splits", {V(0, 0, 1), Tilted(0.984f)}, 2, 2},
    {"BackToAnEarlierCluster", {V(0, 0, 1), V(1, 0, 0), V(0, 0, 1)}, 3, 2},
    {"ThirtyTwoShareOneCluster", std::vector<cVector3>(32, V(0, 0, 1)), 32, 1},
    {"ATenthClusterIsDropped", Fan(10), 9, 9},
};
class Clusters : public Narrow, public testing::WithParamInterface<ClusterCase> {};

TEST_P(Clusters, GroupTheContactsByNormal) {
    const ClusterCase& c = GetParam();
    eContactSet set = Contacts(c.normals);
    ASSERT_TRUE(pair->ContactsToRows(set, rows.get()));
    EXPECT_EQ(Count(eRowKind::Normal), c.normalRows);
    EXPECT_EQ(Count(eRowKind::Penetration), c.clusters);
    // A dropped contact takes no stored point either.
    EXPECT_EQ(pair->pointCount, c.normalRows);
}
INSTANTIATE_TEST_SUITE_P(eContactPair, Clusters, testing::ValuesIn(kClusters),
                         [](const testing::TestParamInfo<ClusterCase>& info) { return std::string(info.param.name); });

TEST_F(Narrow, ASetHoldsAtMost32Contacts) {
    std::vector<cVector3> normals(33, V(0, 0, 1));
    eContactSet set = Contacts(normals);
    // The 33rd Append is refused and the earlier contacts stay.
    EXPECT_EQ(set.count, 32);
}

TEST_F(Narrow, MatchedPointsKeepTheirImpulseAndUnmatchedOnesGo) {
    eContactSet set = Contacts({V(0, 0, 1), V(0, 0, 1)});
    // Rows 0 and 1 are the two normal rows, and their impulse pointers lead to the pair's points.
    // Values written through them outlast the rows, which Begin discards.
    ASSERT_TRUE(pair->ContactsToRows(set, rows.get()));
    *(*rows)[0].impulse = 0.25f;
    *(*rows)[1].impulse = 0.5f;
    // The next update: every point stale; the first contact keeps its identity, the second is new.
    for (eContactPoint* point = pair->points; point != nullptr; point = point->next) point->state = eContactPoint::kStale;
    // The changed identity finds no stored point, so this contact gets a fresh one with zero
    // impulse. Its old point stays stale until FreeStaleContactPoints returns it, which leaves
    // two.
    set.contacts[1].id.featureA = 99;
    rows->Begin(9.8f, 2);
    ASSERT_TRUE(pair->ContactsToRows(set, rows.get()));
    EXPECT_EQ(*(*rows)[0].impulse, 0.25f);
    EXPECT_EQ(*(*rows)[1].impulse, 0.0f);
    pair->FreeStaleContactPoints();
    EXPECT_EQ(pair->pointCount, 2);
    const int32_t freeBefore = GetContactPointPool().freeCount;
    pair->FreeContactPoints();
    EXPECT_EQ(GetContactPointPool().freeCount, freeBefore + 2);
}

TEST_F(Narrow, WithoutAFreePointTheRowKeepsItsOwnImpulse) {
    eContactPointPool& pool = GetContactPointPool();
    // Drains the pool so that the pair cannot store a point; the row then has to keep the impulse
    // in itself, and the miss is counted.
    std::vector<eContactPoint*> taken;
    while (eContactPoint* point = pool.Take()) taken.push_back(point);
    eContactSet set = Contacts({V(0, 0, 1)});
    ASSERT_TRUE(pair->ContactsToRows(set, rows.get()));
    EXPECT_EQ(pair->pointCount, 0);
    EXPECT_EQ((*rows)[0].impulse, &(*rows)[0].ownImpulse);
    EXPECT_EQ(GetPhysicsCounters().missingPoints, 1u);
    // The pool is shared, so later tests would find it empty if these points were kept.
    for (eContactPoint* point : taken) pool.Give(point);
}

TEST_F(Narrow, NoPairRecordForTheSurfacesMakesNoRows) {
    auto other = std::make_unique<eSurfacePropertyTable>();
    ASSERT_TRUE(other->RegisterHandle());
    // With the two surfaces in different property tables there is no record for the pair, hence no
    // friction or restitution to build rows from.
    scene.surfaces[1]->property.container = other->GetHandle();  // a table of its own
    BodyOf(b).surface = scene.surfaces[1]->GetHandle();
    eContactSet set = Contacts({V(0, 0, 1)});
    EXPECT_FALSE(pair->ContactsToRows(set, rows.get()));
    EXPECT_EQ(rows->count, 0);
}

TEST_F(Narrow, AStoredAxisSkipsThePairUntilTheProjectionsTouch) {
    eCollisionBody& upper = BodyOf(b);
    // The upper box now starts at 6.0, above the lower one's top at 5.5. Update finds the gap,
    // stores the separating axis and returns false.
    upper.transform.translation.z = 6.5f;  // 0.5 apart
    ASSERT_FALSE(pair->Update(100, rows.get()));
    ASSERT_NE(pair->flags & eContactPair::kAxisStored, 0);
    EXPECT_TRUE(pair->CanSkip());
    upper.transform.translation.z = 6.0f;  // touching along the axis
    // Exact contact, 5.5 against 5.5, already ends the skipping.
    EXPECT_FALSE(pair->CanSkip());
    upper.transform.translation.z = 5.9f;
    EXPECT_TRUE(pair->Update(101, rows.get()));
    EXPECT_EQ(pair->flags & eContactPair::kAxisStored, 0);
    // The boxes still overlap; the repeated stamp alone makes this call return false.
    EXPECT_FALSE(pair->Update(101, rows.get()));  // already collided with this stamp
}

TEST(eContactPair, SensorPairsReportButMakeNoRows) {
    kit::PhysicsScene scene;
    // Surface 2 is the one the ground is given below, and the report must carry its handle.
    scene.surfaces[2]->flags |= eSurface::kSensor;
    scene.AddGround(5, 5, 0.5f, 0.0f, 0.0f, {0, 1.0f, 2});
    // The ball needs kTouchesSensors or the pair would be refused. Its lowest point is 0.05 under
    // the ground's top, so contact exists from the first step.
    eDynamicModel* ball = scene.AddSphere(
        0.5f, kit::Placed(0, 0, 0.45f), {Config::kReportsContacts | Config::kTouchesSensors | Config::kNeverSleeps});
    scene.WakeAll();
    ASSERT_NE(BodyOf(ball).pairRing, nullptr);
    EXPECT_NE(BodyOf(ball).pairRing->flags & eContactPair::kSensor, 0);
    scene.Step(1);
    EXPECT_EQ(GetPhysicsWorld()->GetLastRows().count, 0);
    eRigidBodyController* controller = kit::PhysicsScene::Controller(ball);
    ASSERT_EQ(controller->reportCount, 1);
    EXPECT_EQ(controller->reports[0].surface.value, scene.surfaces[2]->GetHandle().value);
    EXPECT_LT(BodyOf(ball).linearVelocity.z, 0.0f);  // falls on through
}

TEST(eContactPair, ABodyRestsOnStaticGeometry) {
    kit::PhysicsScene scene;
    kit::StaticBoxes ground(scene.surfaces[0]->GetHandle());
    ground.Add(5, 5, 0.5f);
    // The box is 0.5 high on either side of its centre, so its top is at z = 0. The ball has 0.5
    // to fall and should settle with its centre one radius above.
    ground.Place(kit::Placed(0, 0, -0.5f));
    eDynamicModel* ball = scene.AddSphere(0.5f, kit::Placed(0, 0, 1.0f));
    scene.WakeAll();
    scene.Step(60);
    ASSERT_NE(BodyOf(ball).pairRing, nullptr);
    // Static geometry is no body, so the second side of the pair stays null.
    EXPECT_EQ(BodyOf(ball).pairRing->bodyB, nullptr);
    EXPECT_NEAR(BodyOf(ball).transform.translation.z, 0.5f, 2e-3f);
}

// ---- Acceptance

struct AcceptCase {
    const char* name;
    uint16_t flagsA, flagsB;
    uint32_t sensorsA, sensorsB;  // 1: that side's surface is a sensor
    uint32_t maskA, maskB;
    bool accepted, sensor;
};
constexpr uint16_t kDyn = eCollisionBody::kContacts, kTest = eCollisionBody::kPairTest,
                   kSens = eCollisionBody::kTouchesSensors;
// The rules are not symmetric. A's mask and sensor flag are applied whether or not B takes part,
// while B's count only when B has kContacts or kPairTest. Two bodies that have only kPairTest are
// refused.
const AcceptCase kAccept[] = {
    {"NeitherDynamic", kTest, kTest, 0, 0, 1, 1, false, false},
    {"Plain", kDyn, kDyn, 0, 0, 1, 1, true, false},
    {"AMaskMissesSurfaceB", kDyn, 0, 0, 0, 2, 1, false, false},
    {"BMaskMissesSurfaceAWhenBTakesPart", kDyn, kTest, 0, 0, 1, 2, false, false},
    {"BMaskIsNotAskedWhenBTakesNoPart", kDyn, 0, 0, 0, 1, 2, true, false},
    {"BWithoutSensorsRefusesASensorA", kDyn, kDyn, 1, 0, 1, 1, false, false},
    {"BTakingNoPartIsNotBoundBySensors", kDyn, 0, 1, 0, 1, 1, true, false},
    {"BWithSensorsMakesASensorPair", kDyn, kDyn | kSens, 1, 0, 1, 1, true, true},
    {"AWithoutSensorsAlwaysRefusesASensorB", kDyn, 0, 0, 1, 1, 1, false, false},
    {"AWithSensorsMakesASensorPair", kDyn | kSens, 0, 0, 1, 1, 1, true, true},
};
class Acceptance : public testing::TestWithParam<AcceptCase> {};

TEST_P(Acceptance, FollowsMasksAndSensors) {
    const AcceptCase& c = GetParam();
    kit::PhysicsScene scene;
    scene.surfaces[1]->flags |= eSurface::kSensor;
    eCollisionBody a, b;
    a.flags = c.flagsA;
    b.flags = c.flagsB;
    a.collisionMask = c.maskA;
    b.collisionMask = c.maskB;
    // The 0 or 1 in the case picks the surface, and only surface 1 was marked as a sensor above.
    a.surface = scene.surfaces[c.sensorsA]->GetHandle();
    b.surface = scene.surfaces[c.sensorsB]->GetHandle();
    // Starts as true so that an ordinary pair has to write false. After a refusal the value is not
    // looked at.
    bool sensor = true;
    EXPECT_EQ(eContactPair::Accept(&a, &b, &sensor), c.accepted);
    if (c.accepted) EXPECT_EQ(sensor, c.sensor);
}
INSTANTIATE_TEST_SUITE_P(eContactPair, Acceptance, testing::ValuesIn(kAccept),
                         [](const testing::TestParamInfo<AcceptCase>& info) { return std::string(info.param.name); });

TEST(eContactPair, SiblingsPairOnlyWhenEachSetHoldsTheOther) {
    kit::PhysicsScene scene;
    eCollisionBody a, b;
    a.model = b.model = kit::FakeModel(1);
    a.flags = b.flags = eCollisionBody::kContacts;
    a.collisionMask = b.collisionMask = 1;
    a.surface = b.surface = scene.surfaces[0]->GetHandle();
    a.partIndex = 3;
    b.partIndex = 5;
    bool sensor = false;
    // Bit 5 stands for b's part index, so a allows b; b's set still lacks bit 3 for a, and one
    // side's consent is not enough.
    a.siblingMask = 1u << 5;
    EXPECT_FALSE(eContactPair::Accept(&a, &b, &sensor));
    b.siblingMask = 1u << 3;
    EXPECT_TRUE(eContactPair::Accept(&a, &b, &sensor));
    // Indices of 32 and above are never in a set.
    b.partIndex = 40;
    // Even a full 32-bit set cannot hold index 40. The range must be tested before shifting, as
    // shifting a 32-bit value by 40 is undefined in C++.
    a.siblingMask = 0xFFFFFFFFu;
    EXPECT_FALSE(a.MayTouchSibling(40));
    EXPECT_FALSE(eContactPair::Accept(&a, &b, &sensor));
}

}  // namespace
