/*
 * Checks how two support features, each a point, segment, face or disc, are turned into contact
 * points with codes naming the parts that touch. Small builders make the features by hand, and a
 * table pairs them with the contacts expected in order; one parameterised test runs the table
 * through AddFeatureContacts. Separate tests cover the line and disc intersection, the limit of 31
 * contacts and the optional transform. The pair table must be filled by InitFeaturePairTable
 * before contacts are asked for, which the fixture or the test itself does.
 */
#include "engine/physics/eFeaturePairTable.h"

#include "engine/physics/eContactSet.h"
#include "tests/kit/kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <vector>

namespace {

cVector3 V(float x, float y, float z) { return {x, y, z, 0.0f}; }

// Hand-built features; vertex numbers start at first so codes show them.
eSupportFeature Point(const cVector3& p, uint32_t index = 0) {
    // Slots below index stay as Reset left them. vertexCount covers them but indexCount is 1, so a
    // code that shows index proves the stored number was used and not the position in the list.
    eSupportFeature f;
    f.Reset();
    f.vertices[index] = p;
    f.vertexCount = int32_t(index + 1);
    f.indices[0] = index;
    f.indexCount = 1;
    return f;
}

// flags is the edge mask. The default has all bits set; with 0 the edge may not be used, and a
// case in the table then expects no contacts.
eSupportFeature Segment(const cVector3& a, const cVector3& b, uint32_t flags = 0xFFFFFFFF) {
    eSupportFeature f;
    f.Reset();
    f.SetSegment(a, b, flags);
    return f;
}

// The points must go round the face in order, since neighbours form its edges. They are numbered
// from first: with first 20 a triangle has corners 20, 21 and 22, which cannot be mistaken in a
// code for those of a face counted from 0.
eSupportFeature Face(std::initializer_list<cVector3> points, int32_t kind, int32_t face, uint32_t first = 0,
                     uint32_t edgeFlags = 0xFFFFFFFF) {
    eSupportFeature f;
    f.Reset();
    uint32_t i = 0;
    for (const cVector3& p : points) {
        f.vertices[first + i] = p;
        f.indices[i] = first + i;
        ++i;
    }
    f.vertexCount = int32_t(first + i);
    f.indexCount = int32_t(i);
    f.kind = kind;
    f.faceIndex = face;
    f.edgeFlags = edgeFlags;
    return f;
}

// The corners run counter-clockwise seen from +Z, starting at (-half, -half). Vertices first + 1
// and first + 2 therefore bound the side at x = half.
eSupportFeature Square(float half, float z, int32_t face, uint32_t first = 0) {
    return Face({V(-half, -half, z), V(half, -half, z), V(half, half, z), V(-half, half, z)}, kFeaturePolygon, face,
                first);
}

// A disc is described by a frame and a radius instead of vertices: the translation is its centre
// and, with the identity rotation, its axis is z.
eSupportFeature Disc(const cVector3& centre, float radius, int32_t face) {
    eSupportFeature f;
    f.Reset();
    f.kind = kFeatureDisc;
    f.discFrame.SetIdentity();
    f.discFrame.translation = centre;
    f.discRadius = radius;
    f.faceIndex = face;
    return f;
}

// In the table below, kind 0 goes with a vertex number, 1 with the two ends of an edge or with a
// numbered place on a disc, and 2, 3 and 4 with the face number of a triangle, polygon or disc.
constexpr uint16_t Code(uint32_t kind, uint32_t first, uint32_t second = 0) {
    return MakeFeatureCode(kind, first, second);
}

struct Expected {
    cVector3 a, b;
    uint16_t codeA, codeB;
};
struct PairCase {
    const char* name;
    // Functions instead of finished features, so that a feature is built while its test runs and
    // not during static initialisation.
    std::function<eSupportFeature()> a, b;
    // Compared by position, so the order counts. An empty list means that the pair must give no
    // contacts.
    std::vector<Expected> contacts;
};

const uint16_t kSeg01 = Code(kFeatureSegment, 0, 1);
// In the crossing polygons, the edge from (2, 0) to (0, 0.5) meets the side x = 1 at y 0.25, and
// the codes name edges 1 to 2 and 21 to 22. In the clamped case the lines cross at x 2, past the
// first segment's end, so its point stays at x 1. The crossing discs, centres 1.5 apart, give two
// points on the line of centres, then the chord's ends at x 0.75 with y = sqrt(1 - 0.5625) =
// 0.6614. For polygon and point, pointA is the point although the polygon went in first.
const PairCase kPairs[] = {
    {"SquareOverALargerSquareGivesItsCorners", [] { return Square(1.0f, 0.0f, 4); },
     [] { return Square(0.5f, 0.1f, 2, 10); },
     {{V(-0.5f, -0.5f, 0), V(-0.5f, -0.5f, 0.1f), Code(3, 4), Code(0, 10)},
      {V(0.5f, -0.5f, 0), V(0.5f, -0.5f, 0.1f), Code(3, 4), Code(0, 11)},
      {V(0.5f, 0.5f, 0), V(0.5f, 0.5f, 0.1f), Code(3, 4), Code(0, 12)},
      {V(-0.5f, 0.5f, 0), V(-0.5f, 0.5f, 0.1f), Code(3, 4), Code(0, 13)}}},
    {"IncidentFaceOutsideOneSidePlane", [] { return Square(1.0f, 0.0f, 4); },
     [] { return Face({V(2, 0, 0), V(3, 0, 0), V(3, 1, 0), V(2, 1, 0)}, kFeaturePolygon, 0); }, {}},
    {"CrossingPointsCarryEdgeCodes", [] { return Square(1.0f, 0.0f, 4); },
     [] { return Face({V(0, 0, 1), V(2, 0, 1), V(0, 0.5f, 1)}, kFeaturePolygon, 7, 20); },
     {{V(0, 0, 0), V(0, 0, 1), Code(3, 4), Code(0, 20)},
      {V(1, 0, 0), V(1, 0, 1), Code(1, 1, 2), Code(1, 20, 21)},
      {V(1, 0.25f, 0), V(1, 0.25f, 1), Code(1, 1, 2), Code(1, 21, 22)},
      {V(0, 0.5f, 0), V(0, 0.5f, 1), Code(3, 4), Code(0, 22)}}},
    {"TriangleWithEdgeMaskZeroKeepsOnlyInsideVertices",
     [] { return Face({V(0, 0, 0), V(2, 0, 0), V(0, 2, 0)}, kFeatureTriangle, 3, 0, 0); },
     [] { return Face({V(0.25f, 0.25f, 0.5f), V(3, 0.25f, 0.5f), V(0.25f, 0.5f, 0.5f)}, kFeaturePolygon, 1, 5); },
     {{V(0.25f, 0.25f, 0), V(0.25f, 0.25f, 0.5f), Code(2, 3), Code(0, 5)},
      {V(0.25f, 0.5f, 0), V(0.25f, 0.5f, 0.5f), Code(2, 3), Code(0, 7)}}},
    {"ProjectionOnAReferenceCornerTakesItsCode", [] { return Square(1.0f, 0.0f, 4); },
     [] { return Face({V(0.99995f, 1.0f, 0.2f), V(0.5f, 1.0f, 0.2f), V(0.5f, 0.5f, 0.2f)}, kFeaturePolygon, 9, 3); },
     {{V(0.99995f, 1, 0), V(0.99995f, 1, 0.2f), Code(0, 2), Code(3, 9)},
      {V(0.5f, 1, 0), V(0.5f, 1, 0.2f), Code(3, 4), Code(0, 4)},
      {V(0.5f, 0.5f, 0), V(0.5f, 0.5f, 0.2f), Code(3, 4), Code(0, 5)}}},
    {"ParallelSegmentsOverlapAtBothEndsOfTheOverlap", [] { return Segment(V(0, 0, 0), V(2, 0, 0)); },
     [] { return Segment(V(1, 0.1f, 0), V(3, 0.1f, 0)); },
     {{V(1, 0, 0), V(1, 0.1f, 0), kSeg01, kSeg01}, {V(2, 0, 0), V(2, 0.1f, 0), kSeg01, kSeg01}}},
    {"ParallelSegmentsApart", [] { return Segment(V(0, 0, 0), V(2, 0, 0)); },
     [] { return Segment(V(3, 0.1f, 0), V(4, 0.1f, 0)); }, {}},
    {"CrossingBeyondAnEndClamps", [] { return Segment(V(0, 0, 0), V(1, 0, 0)); },
     [] { return Segment(V(2, -1, 1), V(2, 1, 1)); }, {{V(1, 0, 0), V(2, 0, 1), kSeg01, kSeg01}}},
    {"SegmentWithoutEdgeFlagsMakesNothing", [] { return Segment(V(0, 0, 0), V(1, 0, 0), 0); },
     [] { return Segment(V(0.5f, -1, 1), V(0.5f, 1, 1)); }, {}},
    {"ZeroLengthSegmentMakesNothing", [] { return Segment(V(0, 0, 0), V(0, 0, 0)); },
     [] { return Segment(V(-1, 0, 1), V(1, 0, 1)); }, {}},
    {"PointOverAPolygonsOutsideStillProjects", [] { return Point(V(5, 5, 1), 3); },
     [] { return Square(1.0f, 0.0f, 2); }, {{V(5, 5, 1), V(5, 5, 0), Code(0, 3), Code(3, 2)}}},
    {"PolygonAndPointRunAsPointAndPolygon", [] { return Square(1.0f, 0.0f, 2); },
     [] { return Point(V(0.5f, 0, 1), 3); }, {{V(0.5f, 0, 1), V(0.5f, 0, 0), Code(0, 3), Code(3, 2)}}},
    {"PointOnASegment", [] { return Point(V(0.5f, 1, 0), 1); }, [] { return Segment(V(0, 0, 0), V(1, 0, 0)); },
     {{V(0.5f, 1, 0), V(0.5f, 0, 0), Code(0, 1), kSeg01}}},
    {"SmallDiscInsideALargeOneGivesItsRim", [] { return Disc(V(0, 0, 0), 1.0f, 1); },
     [] { return Disc(V(0.5f, 0, 0), 3.0f, 0); },
     {{V(0, 1, 0), V(0, 1, 0), Code(4, 1, 0), Code(4, 0, 0)},
      {V(0, -1, 0), V(0, -1, 0), Code(4, 1, 1), Code(4, 0, 1)},
      {V(1, 0, 0), V(1, 0, 0), Code(4, 1, 2), Code(4, 0, 2)},
      {V(-1, 0, 0), V(-1, 0, 0), Code(4, 1, 3), Code(4, 0, 3)}}},
    {"DiscsApart", [] { return Disc(V(0, 0, 0), 1.0f, 0); }, [] { return Disc(V(5, 0, 0), 1.0f, 0); }, {}},
    {"CrossingDiscsGiveTheChordsEnds", [] { return Disc(V(0, 0, 0), 1.0f, 0); },
     [] { return Disc(V(1.5f, 0, 0), 1.0f, 1); },
     {{V(1, 0, 0), V(1, 0, 0), Code(1, 0, 0), Code(1, 1, 0)},
      {V(0.5f, 0, 0), V(0.5f, 0, 0), Code(1, 0, 1), Code(1, 1, 1)},
      {V(0.75f, 0.66143783f, 0), V(0.75f, 0.66143783f, 0), Code(1, 0, 2), Code(1, 1, 2)},
      {V(0.75f, -0.66143783f, 0), V(0.75f, -0.66143783f, 0), Code(1, 0, 3), Code(1, 1, 3)}}},
    {"ConcentricEqualDiscsGiveARim", [] { return Disc(V(0, 0, 0), 1.0f, 0); },
     [] { return Disc(V(0, 0, 0), 1.0f, 1); },
     {{V(0, 1, 0), V(0, 1, 0), Code(4, 0, 0), Code(4, 1, 0)},
      {V(0, -1, 0), V(0, -1, 0), Code(4, 0, 1), Code(4, 1, 1)},
      {V(1, 0, 0), V(1, 0, 0), Code(4, 0, 2), Code(4, 1, 2)},
      {V(-1, 0, 0), V(-1, 0, 0), Code(4, 0, 3), Code(4, 1, 3)}}},
    {"SegmentAcrossADiscMeetsItsRim", [] { return Segment(V(-2, 0, 0.5f), V(2, 0, 0.5f)); },
     [] { return Disc(V(0, 0, 0), 1.0f, 1); },
     {{V(-1, 0, 0.5f), V(-1, 0, 0), Code(0, 0, 1), Code(1, 1, 0)},
      {V(1, 0, 0.5f), V(1, 0, 0), Code(0, 0, 1), Code(1, 1, 1)}}},
    {"SegmentInsideADiscKeepsItsEnds", [] { return Segment(V(-0.5f, 0, 0.5f), V(0.5f, 0, 0.5f)); },
     [] { return Disc(V(0, 0, 0), 1.0f, 1); },
     {{V(-0.5f, 0, 0.5f), V(-0.5f, 0, 0), Code(0, 0, 1), Code(4, 1)},
      {V(0.5f, 0, 0.5f), V(0.5f, 0, 0), Code(0, 0, 1), Code(4, 1)}}},
    {"SegmentAlongTheDiscAxisMisses", [] { return Segment(V(0, 0, -1), V(0, 0, 1)); },
     [] { return Disc(V(0, 0, 0), 1.0f, 1); }, {}},
    {"DiscOverALargeFaceGivesItsRim", [] { return Square(2.0f, 0.0f, 5); },
     [] { return Disc(V(0, 0, 0.3f), 1.0f, 1); },
     {{V(0, 1, 0), V(0, 1, 0.3f), Code(3, 5, 0), Code(4, 1, 0)},
      {V(0, -1, 0), V(0, -1, 0.3f), Code(3, 5, 1), Code(4, 1, 1)},
      {V(1, 0, 0), V(1, 0, 0.3f), Code(3, 5, 2), Code(4, 1, 2)},
      {V(-1, 0, 0), V(-1, 0, 0.3f), Code(3, 5, 3), Code(4, 1, 3)}}},
    {"TrianglesNeverMeet", [] { return Face({V(0, 0, 0), V(1, 0, 0), V(0, 1, 0)}, kFeatureTriangle, 0); },
     [] { return Face({V(0, 0, 0.1f), V(1, 0, 0.1f), V(0, 1, 0.1f)}, kFeatureTriangle, 0); }, {}},
};

class FeaturePairs : public testing::TestWithParam<PairCase> {
protected:
    void SetUp() override { InitFeaturePairTable(); }
};

TEST_P(FeaturePairs, GiveThePointPairsAndCodes) {
    const PairCase& c = GetParam();
    eContactSet set;
    set.Clear();
    const cVector3 normal = V(0, 0, 1);
    // The normal and the depth of 0.25 are the caller's and must reach the contacts unchanged,
    // whatever the distance between the two features.
    AddFeatureContacts(c.a(), c.b(), &set, normal, 0.25f);
    // A wrong count has to end the test here, because the loop uses the contact's number as an
    // index into the expected list.
    ASSERT_EQ(set.count, int32_t(c.contacts.size()));
    for (int32_t i = 0; i < set.count; ++i) {
        const eContact& got = set.contacts[i];
        const Expected& want = c.contacts[size_t(i)];
        EXPECT_TRUE(got.pointA.IsNearlyEqual(want.a, 1e-5f)) << i << ": " << got.pointA.x << " " << got.pointA.y << " " << got.pointA.z;
        EXPECT_TRUE(got.pointB.IsNearlyEqual(want.b, 1e-5f)) << i << ": " << got.pointB.x << " " << got.pointB.y << " " << got.pointB.z;
        EXPECT_EQ(got.id.featureA, want.codeA) << i;
        EXPECT_EQ(got.id.featureB, want.codeB) << i;
        EXPECT_TRUE(got.normal.IsNearlyEqual(normal, 0.0f));
        EXPECT_EQ(got.depth, 0.25f);
    }
}
INSTANTIATE_TEST_SUITE_P(eFeaturePairTable, FeaturePairs, testing::ValuesIn(kPairs), kit::CaseName());

TEST(eFeaturePairTable, LineParallelToTheDiscAxisMisses) {
    // The 7s are marks: a line that misses must leave t0 as it was.
    float t0 = 7.0f, t1 = 7.0f;
    EXPECT_FALSE(IntersectLineDisc(V(0, 0, 1), V(0, 0, 0), 1.0f, V(0.5f, 0, 3), V(0, 0, -1), &t0, &t1));
    EXPECT_EQ(t0, 7.0f);
    // Starting at x -3 along +X, the line enters the unit disc at x -1 and leaves it at x 1, which
    // is 2 and 4 along the line.
    ASSERT_TRUE(IntersectLineDisc(V(0, 0, 1), V(0, 0, 0), 1.0f, V(-3, 0, 0), V(1, 0, 0), &t0, &t1));
    EXPECT_NEAR(t0, 2.0f, 1e-6f);
    EXPECT_NEAR(t1, 4.0f, 1e-6f);
}

TEST(eFeaturePairTable, AFortyPointIncidentFaceGivesAtMost31Contacts) {
    InitFeaturePairTable();
    eSupportFeature incident;
    incident.Reset();
    incident.kind = kFeaturePolygon;
    // Forty corners, nine degrees apart on a circle of radius 0.5, all lie inside the square that
    // reaches to 1. Clipping removes none of them, so without a limit there would be 40 contacts.
    for (uint32_t i = 0; i < 40; ++i) {
        const float angle = float(i) * 6.2831853f / 40.0f;
        incident.vertices[i] = V(0.5f * std::cos(angle), 0.5f * std::sin(angle), 0.1f);
        incident.indices[i] = i;
    }
    incident.vertexCount = incident.indexCount = 40;
    eFeatureContact buffer[32];
    // The buffer has one entry more than the limit of 31 passed below; the mark in that entry
    // shows whether the clip writes beyond its limit.
    buffer[31].id.featureA = 0xBEEF;
    EXPECT_EQ(ClipPolygonAgainstFace(Square(1.0f, 0.0f, 0), incident, buffer, 31, 0xFFFFFFFF), 31);
    EXPECT_EQ(buffer[31].id.featureA, 0xBEEF);

    eContactSet set;
    set.Clear();
    // The same kind of mark in the contact set, put there after Clear. No limit is passed this
    // time, so AddFeatureContacts must stop at 31 by itself.
    set.contacts[31].depth = -9.0f;
    AddFeatureContacts(Square(1.0f, 0.0f, 0), incident, &set, V(0, 0, 1), 0.1f);
    EXPECT_EQ(set.count, 31);
    EXPECT_EQ(set.contacts[31].depth, -9.0f);
}

TEST(eFeaturePairTable, TransformMovesTheNormalAndPoints) {
    InitFeaturePairTable();
    cTransform t;
    // A quarter turn and a shift of 10 along x tell the two kinds of value apart: points are
    // turned and shifted, the normal is turned and must not pick up the shift.
    t.rotation.SetFromEuler(90.0f, 0.0f, 0.0f);
    t.translation = V(10, 0, 0);
    eContactSet set;
    set.Clear();
    AddFeatureContacts(Point(V(1, 0, 0)), Point(V(1, 0, 1)), &set, V(1, 0, 0), 0.5f, &t);
    ASSERT_EQ(set.count, 1);
    cVector3 normal, a, b;
    // The expected values come from the vector class's own transform calls on the same inputs, so
    // they are compared with zero tolerance: SetRotated for the normal, SetTransformed for the
    // points.
    normal.SetRotated(V(1, 0, 0), t);
    a.SetTransformed(V(1, 0, 0), t);
    b.SetTransformed(V(1, 0, 1), t);
    EXPECT_TRUE(set.contacts[0].normal.IsNearlyEqual(normal, 0.0f));
    EXPECT_TRUE(set.contacts[0].pointA.IsNearlyEqual(a, 0.0f));
    EXPECT_TRUE(set.contacts[0].pointB.IsNearlyEqual(b, 0.0f));
}

}  // namespace
