/*
 * Runs eGeomWake over a scripted flat surface and checks the lines of points it lays down, their
 * vertices, and the stored form of its template. Each update probes for the surface through the
 * ray cast hook, which SurfaceCast answers from the fixture's Surface; switching that off makes
 * the probe miss and ends the current line. Run moves the wake along y and updates it, after which
 * tests read the lines directly or through Drawn. The hook is a plain function, so it reaches the
 * fixture through the global surface pointer, which must be set while the hook is installed.
 */
#include "engine/geometry/eGeomWake.h"

#include "cCore/cMemoryStream.h"
#include "engine/geometry/eGeometryLog.h"
#include "engine/physics/eCollisionQuery.h"
#include "engine/video/eCamera.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/eScene.h"
#include "engine/video/eVideoResources.h"
#include "tests/engine/geometry/OlderChunk.h"
#include "tests/engine/video/VideoTestKit.h"
#include "tests/kit/kitDynamicVertices.h"
#include "tests/kit/kitVideo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using effectkit::Written;

constexpr float kEps = 1e-5f;

cVector3 V(float x, float y, float z) { return {x, y, z, 0.0f}; }

// The scripted surface: a plane at height z under every probe while it is on.
struct Surface {
    bool on = true;
    float z = 0.0f;
    struct Probe {
        cVector3 start, direction;
        float length;
        uint32_t mask, flags;
        int32_t exclusions;
        cBase* excluded;
    };
    std::vector<Probe> probes;
};
Surface* surface = nullptr;

bool SurfaceCast(eCollisionQuery& query, eScene*, eRoom*, uint32_t flags) {
    // Recorded before the on check, so misses count too. That lets a test tell an update that
    // missed from one that did not probe at all.
    surface->probes.push_back({query.start, query.direction, query.length, query.mask, flags, query.exclusionCount,
                               query.exclusions[0]});
    if (!surface->on) return false;
    // The hit is placed straight below or above the start, whatever the probe's direction and
    // length; those are checked from the record instead.
    query.hit.point = V(query.start.x, query.start.y, surface->z);
    query.hit.normal = V(0, 0, 1);
    return true;
}

class WakeTest : public videokit::VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        StartWindowed();
        SetGeometryLogSink([this](const std::string& line) { log.push_back(line); });
        surface = &ground;
        SetRayCastHook(SurfaceCast);
        material.log = &draws;
        ASSERT_TRUE(material.RegisterHandle());
        t.material = material.GetHandle();
    }
    void TearDown() override {
        // The wakes go first, while the template, scene and hook they were set up with are still
        // in place and before the video side is torn down.
        wakes.clear();
        SetRayCastHook(nullptr);
        surface = nullptr;
        SetGeometryLogSink({});
        VideoTest::TearDown();
    }
    eGeomWake& Make() {
        // Held by unique_ptr so that the returned reference stays valid when a later Make grows
        // the vector.
        wakes.push_back(std::make_unique<eGeomWake>());
        eGeomWake& wake = *wakes.back();
        wake.geomTemplate = &t;
        wake.Initialise(nullptr, 1);
        wake.scene = &scene;
        return wake;
    }
    static void MoveTo(eGeomWake& wake, float x) {
        cTransform placed = TransformIdentity();
        placed.translation = V(0, x, 0);  // forward, along the y row
        wake.SetTransform(placed);
    }
    // Moves forward by step every update.
    static void Run(eGeomWake& wake, int updates, float step, float& x) {
        for (int i = 0; i < updates; ++i) {
            MoveTo(wake, x);
            wake.Update(10);
            x += step;
        }
    }
    // Returns one strip per line with at least two points. The lines are written back to back in
    // slot order with two vertices per point, so the read position advances by 2 * c, and it must
    // end where the buffer's write position ended.
    std::vector<std::vector<kit::DynamicVertex>> Drawn(eGeomWake& wake) {
        eRenderQueueItem item;
        item.camera = &camera;
        const uint32_t first = GetDynamicVertexBuffer().nextVertex;
        wake.Draw(&item);
        std::vector<std::vector<kit::DynamicVertex>> strips;
        uint32_t at = first;
        for (int32_t i = 0; i < wake.lines.GetCount(); ++i) {
            const int32_t c = wake.lines[i].count;
            if (c < 2) continue;
            strips.push_back(kit::ReadDynamicVertices(at, uint32_t(2 * c)));
            at += uint32_t(2 * c);
        }
        EXPECT_EQ(GetDynamicVertexBuffer().nextVertex, at);
        return strips;
    }

    eGeomWakeTemplate t;
    kit::RecordingTrailMtl material;
    eCamera camera;
    eScene scene;
    Surface ground;
    std::vector<std::unique_ptr<eGeomWake>> wakes;
    std::vector<std::string> log, draws;
};

TEST_F(WakeTest, SteadyMotionDrawsMMinusKPointsWithOneHalfwayPerMove) {
    eGeomWake& wake = Make();
    float x = 0.0f;
    Run(wake, 30, 0.1f, x);
    ASSERT_EQ(wake.activeLine, 0);
    const eGeomWakeLine& line = wake.lines[0];
    // The count grows by one per update up to M - K, here 20 points per line less 2 per move, so
    // 30 updates give 18.
    EXPECT_EQ(line.count, 18);
    const eGeomWakePoint* p = &line.points[0];
    EXPECT_NEAR(p[0].position.y, 2.9f, 1e-4f);
    EXPECT_NEAR(p[0].position.z, 0.02f, kEps) << "lifted along the normal";
    EXPECT_NEAR(p[1].position.y, 2.85f, 1e-4f) << "halfway";
    // A move shifts the line by two slots, so the point before the newest real one sits at index
    // 2, with the halfway point between them.
    EXPECT_NEAR(p[2].position.y, 2.8f, 1e-4f);
    EXPECT_EQ(p[1].width, 0.25f) << "the template width";
    // Shifted once by 0.1 units in 10 ticks: 12 * 10 / 600 * 0.1 wider.
    EXPECT_NEAR(p[2].width, 0.25f + 12.0f * 10.0f / 600.0f * 0.1f, kEps);
    // along = unit(N x right) = y, across = N x along = -x.
    EXPECT_TRUE(p[0].along.IsNearlyEqual(V(0, 1, 0), kEps));
    EXPECT_TRUE(p[0].across.IsNearlyEqual(V(-1, 0, 0), kEps));

    // The probe: mask, one exclusion (the root), no option flags, down from above.
    const Surface::Probe& probe = ground.probes.front();
    EXPECT_EQ(probe.flags, 0u);
    EXPECT_EQ(probe.mask, 0xFFFFFFFFu);
    EXPECT_EQ(probe.exclusions, 1);
    EXPECT_EQ(probe.excluded, &wake);
    // Starting 0.1 above the wake with length 0.2, the probe reaches 0.1 below it.
    EXPECT_TRUE(probe.start.IsNearlyEqual(V(0, 0, 0.1f), kEps));
    EXPECT_TRUE(probe.direction.IsNearlyEqual(V(0, 0, -1), kEps));
    EXPECT_NEAR(probe.length, 0.2f, kEps);
}

TEST_F(WakeTest, TheFirstUpdateMeasuresNoMovement) {
    eGeomWake& wake = Make();
    MoveTo(wake, 100.0f);
    wake.Update(10);
    MoveTo(wake, 100.5f);
    wake.Update(10);
    // The count is only 2 here, but the first point has already been shifted to index 2. Its width
    // is 0.25 + 0.2 * 0.5 = 0.35. Measuring the first update from the origin would have given a
    // jump of 100, far over the limit that ends a line.
    EXPECT_NEAR(wake.lines[0].points[2].width, 0.25f + 12.0f * 10.0f / 600.0f * 0.5f, kEps);
}

TEST_F(WakeTest, AMissEndsTheLineAndTheNextHitStartsOneInTheFirstFreeSlot) {
    eGeomWake& wake = Make();
    float x = 0.0f;
    Run(wake, 6, 0.1f, x);
    ASSERT_EQ(wake.lines[0].count, 6);
    ground.on = false;
    Run(wake, 1, 0.1f, x);
    EXPECT_EQ(wake.activeLine, -1);
    EXPECT_EQ(wake.lines[0].count, 6) << "the ending update leaves it";
    ground.on = true;
    Run(wake, 1, 0.1f, x);
    EXPECT_EQ(wake.activeLine, 1);
    EXPECT_EQ(wake.lines[1].count, 1);
    EXPECT_EQ(wake.lines[1].points[0].v, -4.0f);
    EXPECT_EQ(wake.lines[0].count, 5);
    Run(wake, 2, 0.1f, x);
    EXPECT_EQ(wake.lines[0].count, 3);
}

TEST_F(WakeTest, AJumpAboveFourEndsTheLine) {
    eGeomWake& wake = Make();
    MoveTo(wake, 0.0f);
    wake.Update(10);
    MoveTo(wake, 4.0f);
    wake.Update(10);
    EXPECT_EQ(wake.activeLine, 0) << "exactly 4.0 goes on";
    EXPECT_EQ(wake.lines[0].count, 2);
    // From 4.0 to 8.5 is 4.5, over the limit. The update that finds the jump adds no point, so the
    // newest stays at 4.0.
    MoveTo(wake, 8.5f);
    wake.Update(10);
    EXPECT_EQ(wake.activeLine, -1);
    EXPECT_EQ(wake.lines[0].count, 2);
    EXPECT_NEAR(wake.lines[0].points[0].position.y, 4.0f, kEps) << "the line is left as it was";
}

TEST_F(WakeTest, WithEveryLineInUseAndNoneActiveUpdatesOnlyShrink) {
    t.lines = 2;
    eGeomWake& wake = Make();
    float x = 0.0f;
    Run(wake, 3, 0.1f, x);  // line 0: 3 points
    ground.on = false;
    Run(wake, 1, 0.1f, x);
    ground.on = true;
    Run(wake, 4, 0.1f, x);  // line 1 while line 0 shrinks to 0... and refills
    ASSERT_EQ(wake.activeLine, 1);
    ground.on = false;
    Run(wake, 1, 0.1f, x);
    ground.on = true;
    // Line 0 became free three updates ago and is taken again here.
    Run(wake, 1, 0.1f, x);
    EXPECT_EQ(wake.activeLine, 0);
    ground.on = false;
    Run(wake, 1, 0.1f, x);
    ground.on = true;
    ASSERT_GT(wake.lines[0].count, 0);
    ASSERT_GT(wake.lines[1].count, 0);
    const size_t probes = ground.probes.size();
    const int32_t before[2] = {wake.lines[0].count, wake.lines[1].count};
    Run(wake, 1, 0.1f, x);
    EXPECT_EQ(wake.activeLine, -1);
    EXPECT_EQ(ground.probes.size(), probes) << "no probe without a line";
    EXPECT_EQ(wake.lines[0].count, before[0] - 1);
    EXPECT_EQ(wake.lines[1].count, before[1] - 1);
}

TEST_F(WakeTest, LinesDrawWithTransparentEndsAndFadeTowardsTheOldEnd) {
    eGeomWake& wake = Make();
    float x = 0.0f;
    Run(wake, 1, 0.1f, x);
    EXPECT_TRUE(Drawn(wake).empty()) << "one point draws nothing";
    ASSERT_EQ(draws.size(), 1u) << "the material is drawn once before the lines";
    Run(wake, 9, 0.1f, x);
    const std::vector<std::vector<kit::DynamicVertex>> strips = Drawn(wake);
    ASSERT_EQ(strips.size(), 1u);
    const int32_t c = wake.lines[0].count;
    ASSERT_EQ(c, 10);
    // With 10 points, full is 5: points 0 to 5 are opaque, then alpha falls to 0.8, 0.6 and 0.4 at
    // 6, 7 and 8. Both end points are forced to 0, so the opaque part really starts at point 1.
    const int32_t full = int32_t(0.5f * float(c));
    for (int32_t j = 0; j < c; ++j) {
        float alpha = j <= full ? 1.0f : 1.0f - float(j - full) / float(c - full);
        if (j == 0 || j == c - 1) alpha = 0.0f;
        const uint32_t expected = uint32_t(int32_t(alpha * 255.0f)) << 24 | 0xFFFFFFu;
        for (int e = 0; e < 2; ++e) {
            const kit::DynamicVertex& v = strips[0][size_t(2 * j + e)];
            EXPECT_EQ(v.colour, expected) << j;
            EXPECT_EQ(v.u, float(e));
            EXPECT_EQ(v.v, wake.lines[0].points[j].v);
        }
        const float width = wake.lines[0].points[j].width;
        // The wake moves along y, so its width lies entirely in x.
        EXPECT_NEAR(std::fabs(strips[0][size_t(2 * j)].x - strips[0][size_t(2 * j + 1)].x), width, kEps);
    }
    eRenderQueueItem other;
    // An item for any part other than 0 must draw nothing, not even the material; 1 stands for
    // those here.
    other.part = 1;
    const size_t drawsBefore = draws.size();
    wake.Draw(&other);
    EXPECT_EQ(draws.size(), drawsBefore);
}

TEST_F(WakeTest, VStartsAtMinusFourAndDropsOnceTheOldestPassesTheLimit) {
    eGeomWake& wake = Make();
    float x = 0.0f;
    Run(wake, 1, 0.5f, x);
    EXPECT_EQ(wake.lines[0].points[0].v, -4.0f);
    bool dropped = false;
    // Each move adds 0.5 / 0.5 = 1 to v. Without a drop, ten moves would bring the newest point to
    // 6 and the oldest counted one, index 10 and so five moves older, to 1, past the limit. Twelve
    // passes are therefore enough to see a drop.
    for (int i = 0; i < 12; ++i) {
        const float newest = wake.lines[0].points[0].v;
        Run(wake, 1, 0.5f, x);
        const eGeomWakeLine& line = wake.lines[0];
        const float grown = newest + 0.5f / 0.5f;  // d / texture length
        // Steps of 0.5 and whole v values are exact in float, so a plain comparison is enough to
        // detect a drop, which is always by 1.
        if (line.points[0].v != grown) {
            EXPECT_NEAR(line.points[0].v, grown - 1.0f, kEps);
            dropped = true;
        }
        EXPECT_LE(line.points[line.count - 1].v, 0.02f + kEps);
    }
    EXPECT_TRUE(dropped);
}

TEST_F(WakeTest, PointsPerMoveOutsideOneToMStayInsideTheSlots) {
    for (int32_t k : {0, 23}) {
        t.pointsPerMove = k;
        eGeomWake& wake = Make();
        float x = 0.0f;
        Run(wake, 25, 0.1f, x);
        // 0 is raised to 1 and 23 lowered to the 20 points of a line. M - K would be 0 for the
        // latter, but the line keeps its newest point, so the count is 1.
        const int32_t used = k < 1 ? 1 : 20;
        EXPECT_EQ(wake.lines[0].count, used == 20 ? 1 : 19) << k;
        EXPECT_EQ(t.pointsPerMove, k) << "the stored value is kept";
    }
    t.pointsPerMove = 2;
    t.lines = 10;
    eGeomWake& wake = Make();
    // An index that is valid for ten lines but not for the two set next. Initialise must resize
    // the lines and also forget the active one, or the next update would index past the end.
    wake.activeLine = 7;
    t.lines = 2;
    wake.Initialise(nullptr, 1);
    EXPECT_EQ(wake.lines.GetCount(), 2);
    EXPECT_EQ(wake.activeLine, -1);
}

TEST_F(WakeTest, StoredFormVersionsAndBounds) {
    t.lines = 3, t.pointsPerLine = 7, t.spreadRate = 77.5f, t.probeLength = 0.75f, t.collisionMask = 0x12u;
    t.material = cObjectHandle{};
    eGeomWakeTemplate read;
    cMemoryStream in(Written(t));
    ASSERT_TRUE(read.Read(in, nullptr));
    EXPECT_EQ(Written(read), Written(t));
    eGeomWakeTemplate old;
    old.spreadRate = 5.0f;
    cMemoryStream in1(effectkit::OlderChunk(Written(t), 1, {effectkit::Bits(77.5f)}));
    ASSERT_TRUE(old.Read(in1, nullptr));
    // Version 1 does not store spreadRate, so the object keeps its own 5.0, while fields such as
    // probeLength are still read correctly.
    EXPECT_EQ(old.spreadRate, 5.0f);
    EXPECT_EQ(old.probeLength, 0.75f);
    EXPECT_EQ(old.lines, 3);
    for (uint32_t version : {0u, 3u}) {
        std::vector<uint8_t> unknown = Written(t);
        // The version takes four bytes from byte 8. Both neighbours of the accepted versions 1 and
        // 2 are refused, and the chunk is still consumed to its end.
        std::memcpy(&unknown[8], &version, 4);
        cMemoryStream bytes(unknown);
        EXPECT_FALSE(old.Read(bytes, nullptr)) << version;
        EXPECT_EQ(bytes.GetPosition(), bytes.GetSize());
    }
    for (int which = 0; which < 2; ++which) {
        eGeomWakeTemplate big;
        (which == 0 ? big.lines : big.pointsPerLine) = 65537;
        eGeomWakeTemplate target;
        log.clear();
        cMemoryStream bytes(Written(big));
        EXPECT_FALSE(target.Read(bytes, nullptr));
        EXPECT_EQ(target.lines, 10);
        EXPECT_EQ(log.size(), 1u);
        EXPECT_EQ(bytes.GetPosition(), bytes.GetSize());
    }
    // Within the bounds, lines x points past a million are refused at Initialise.
    t.lines = 65536, t.pointsPerLine = 65536;
    // Each count is allowed by itself, but the product is 4294967296, which wraps to 0 in 32 bits.
    // A limit check done in 32 bits would let it through; the wake must end up with no lines
    // instead.
    eGeomWake& wake = Make();
    EXPECT_EQ(wake.lines.GetCount(), 0);
}

}  // namespace
