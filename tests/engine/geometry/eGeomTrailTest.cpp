/*
 * Drives eGeomTrail one update at a time and checks the points it keeps, the vertices its draw
 * writes to the dynamic vertex buffer, the item it submits and the stored form of its template.
 * Trails from Make point at the fixture's single template, so the counts are set before Make,
 * while drawing fields can still change afterwards. MoveTo followed by Update makes one step, and
 * Drawn then reads back what a draw wrote. The expected vertices are recomputed in the tests from
 * the template fields and the trail's own counters.
 */
#include "engine/geometry/eGeomTrail.h"

#include "cCore/cFloatConvert.h"
#include "cCore/cMath.h"
#include "cCore/cMemoryStream.h"
#include "engine/geometry/eGeometryLog.h"
#include "engine/video/eCamera.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/eVideoResources.h"
#include "tests/engine/geometry/OlderChunk.h"
#include "tests/engine/video/VideoTestKit.h"
#include "tests/kit/kitDynamicVertices.h"
#include "tests/kit/kitVideo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using effectkit::Written;

cVector3 V(float x, float y, float z) { return {x, y, z, 0.0f}; }

class TrailTest : public videokit::VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        StartWindowed();
        // The sink captures this, so TearDown must clear it; a line logged after the fixture is
        // gone would otherwise be pushed into a destroyed vector.
        SetGeometryLogSink([this](const std::string& line) { log.push_back(line); });
        material.log = &draws;
        ASSERT_TRUE(material.RegisterHandle());
        t.material = material.GetHandle();
        // With 4 points and 2 subdivisions a full trail draws 2 * 2 * (4 + 1) + 2 = 22 vertices.
        t.maxPoints = 4;
        t.subdivisions = 2;
    }
    void TearDown() override {
        SetGeometryLogSink({});
        VideoTest::TearDown();
    }
    std::unique_ptr<eGeomTrail> Make() {
        auto trail = std::make_unique<eGeomTrail>();
        // Set before Initialise, which sizes the point slots from the template: maxPoints 4 gives
        // 5 slots.
        trail->geomTemplate = &t;
        trail->Initialise(nullptr, 1);
        return trail;
    }
    static void MoveTo(eGeomTrail& trail, const cVector3& at) {
        cTransform placed = TransformIdentity();
        placed.translation = at;
        trail.SetTransform(placed);
    }
    // The strip the draw writes; empty when nothing is drawn.
    std::vector<kit::DynamicVertex> Drawn(eGeomTrail& trail, float fade = 1.0f) {
        eRenderQueueItem item;
        item.camera = &camera;
        item.opacity = fade;
        // The draw appends at nextVertex, so its value before and after the call bounds exactly
        // what this draw wrote.
        const uint32_t first = GetDynamicVertexBuffer().nextVertex;
        const size_t before = draws.size();
        trail.Draw(&item);
        const uint32_t written = GetDynamicVertexBuffer().nextVertex - first;
        if (draws.size() == before || written == 0) return {};
        return kit::ReadDynamicVertices(first, written);
    }

    eGeomTrailTemplate t;
    kit::RecordingTrailMtl material;
    eCamera camera;
    std::vector<std::string> log, draws;
};

TEST_F(TrailTest, MovingEveryUpdateKeepsTheNewestNPoints) {
    auto trail = Make();
    EXPECT_EQ(trail->points.GetCount(), 5);
    // The count grows by one per moved update up to 4. After that each new point pushes out the
    // oldest, so after x = 6 the points are 6, 5, 4, 3, newest first.
    for (int k = 1; k <= 6; ++k) {
        MoveTo(*trail, V(float(k), 0, 0));
        trail->Update(10);
        EXPECT_EQ(trail->count, k < 4 ? k : 4) << "update " << k;
    }
    EXPECT_EQ(trail->points[0].edgeA.x, 6.0f);
    EXPECT_EQ(trail->points[3].edgeA.x, 3.0f);  // 1 and 2 were dropped
    EXPECT_EQ(trail->time, 60);
    trail->Update(0);
    EXPECT_EQ(trail->updates, 6) << "0 ticks do nothing";
}

TEST_F(TrailTest, StandingStillShrinksOnceUpdatedNTimes) {
    auto trail = Make();
    trail->Update(10);
    trail->Update(10);  // still, but only 2 updates
    EXPECT_EQ(trail->count, 1);
    for (int k = 1; k <= 3; ++k) {
        MoveTo(*trail, V(float(k), 0, 0));
        trail->Update(10);
    }
    ASSERT_EQ(trail->count, 4);
    // Under 1e-5 on every axis counts as still.
    MoveTo(*trail, V(3.000005f, 0.000005f, -0.000005f));
    // Five updates have run by now, past the 4 of maxPoints, so each still update removes one
    // point. The still update near the top was only the second and left the count alone. A strip
    // needs two points, so drawing stops one update before the trail is empty.
    const int32_t expected[] = {3, 2, 1, 0};
    for (int32_t count : expected) {
        trail->Update(10);
        EXPECT_EQ(trail->count, count);
        EXPECT_EQ(Drawn(*trail).empty(), count < 2) << count;
    }
    EXPECT_EQ(trail->radius, -1.0f);
}

TEST_F(TrailTest, VersionOneGrowsOverNThirtiethsOfASecond) {
    t.maxPoints = 8;
    t.growTime = 12345;
    eGeomTrailTemplate read;
    cMemoryStream in(effectkit::OlderChunk(Written(t), 1, {12345u}));
    ASSERT_TRUE(read.Read(in, nullptr));
    EXPECT_EQ(read.maxPoints, 8);
    // 8 points at 20 ticks each, a thirtieth of a second at 600 ticks a second. The odd 12345
    // makes it plain that the value was derived from maxPoints and not carried over.
    EXPECT_EQ(read.growTime, 160);
    EXPECT_EQ(in.GetPosition(), in.GetSize());
}

TEST_F(TrailTest, StoredFormRoundTripsAndCountsAreBounded) {
    t.mode = 1, t.width = 0.5f, t.fadeFraction = 0.25f, t.texturePerSegment = 0, t.growTime = 90;
    t.material = cObjectHandle{};
    eGeomTrailTemplate read;
    cMemoryStream in(Written(t));
    ASSERT_TRUE(read.Read(in, nullptr));
    // Comparing written bytes covers whatever the stored form holds, without naming each field.
    EXPECT_EQ(Written(read), Written(t));
    eGeomTrailTemplate copy;
    copy.CopyFrom(&read);
    EXPECT_EQ(Written(copy), Written(t));

    struct Case {
        int32_t points, subdivisions;
    };
    // Each case breaks one limit and leaves the other count at its default. A refused read keeps
    // the target's own counts, logs one line and still moves to the end of the chunk, so a reader
    // can go on with what follows it.
    for (const Case c : {Case{65537, 3}, Case{8, 1025}}) {
        eGeomTrailTemplate big;
        big.maxPoints = c.points;
        big.subdivisions = c.subdivisions;
        eGeomTrailTemplate target;
        log.clear();
        cMemoryStream bytes(Written(big));
        EXPECT_FALSE(target.Read(bytes, nullptr));
        EXPECT_EQ(target.maxPoints, 8);
        EXPECT_EQ(target.subdivisions, 3);
        EXPECT_EQ(log.size(), 1u);
        EXPECT_EQ(bytes.GetPosition(), bytes.GetSize());
    }
    std::vector<uint8_t> unknown = Written(t);
    // The version number starts at byte 8, and 3 is not one the reader accepts.
    unknown[8] = 3;
    cMemoryStream three(unknown);
    EXPECT_FALSE(read.Read(three, nullptr));
    EXPECT_EQ(three.GetPosition(), three.GetSize());
}

// The ribbon's strip, vertex by vertex, against the fade and texture rules.
TEST_F(TrailTest, RibbonVerticesCarryTheTextureStepAndTheFade) {
    t.mode = 1;
    t.width = 1.0f;
    struct Case {
        float s;
        uint8_t perSegment;
        int stillUpdates;
        float fade;
    };
    for (const Case k : {Case{0.5f, 0, 1, 1.0f}, Case{0.5f, 1, 2, 0.5f}, Case{0.0f, 0, 0, 1.0f}}) {
        t.fadeFraction = k.s;
        t.texturePerSegment = k.perSegment;
        auto trail = Make();
        for (int x = 0; x < 4; ++x) {
            MoveTo(*trail, V(float(x), 0, 0));
            trail->Update(10);
        }
        for (int i = 0; i < k.stillUpdates; ++i) trail->Update(10);
        // Still updates shorten the trail but go on counting as updates: after one of them c is 3
        // while m stays capped at 4.
        const int n = 4, sub = 2, c = trail->count, m = std::min(trail->updates, n);
        const std::vector<kit::DynamicVertex> v = Drawn(*trail, k.fade);
        ASSERT_EQ(int(v.size()), 2 * sub * (c + 1) + 2) << k.s;

        const float step = k.perSegment != 0 ? 1.0f : 1.0f / float(n);
        // First case, c = 3: u starts at 1 - 3 / 5 = 0.4 and each sample adds 0.25 / 2 = 0.125.
        // With the texture per segment, u starts at 0 and gains 0.5 a sample.
        const float u0 = k.perSegment != 0 ? 0.0f : 1.0f - float(c) / float(n + 1);
        float alpha = 1.0f;
        // Points' worth of trail that stays opaque: 0.5 * 4 = 2. With s = 0 it is 4, which m - c
        // cannot exceed, so the division by s on the next line is not reached.
        const float kept = (1.0f - k.s) * float(n);
        if (float(m - c) > kept) alpha *= 1.0f - (float(m - c) - kept) / (k.s * float(n));
        // First case: q = (4 - 2) / 3 = 0.667 and da = -1 / (0.5 * 4 * 2) = -0.25. The position 1
        // - sample / 4 first drops below q at sample 2, so samples 0 to 2 are opaque, 3 to 6 have
        // 0.75, 0.5, 0.25 and 0, and later ones are clamped at 0.
        const float q = (float(m) - kept) / float(c);
        const float da = k.s == 0.0f ? 0.0f : -1.0f / (k.s * float(n) * float(sub));
        for (int sample = 0; sample < int(v.size()) / 2; ++sample) {
            // Alpha becomes a whole number from 0 to 255 before the item's opacity scales it. The
            // exact colour match depends on both conversions happening in this order.
            const int32_t first = FloatToInt32(ClampToRange(alpha, 0.0f, 1.0f) * 255.0f);
            const uint32_t a = uint32_t(FloatToInt32(float(first) / 255.0f * k.fade * 255.0f));
            for (int e = 0; e < 2; ++e) {
                const kit::DynamicVertex& vertex = v[size_t(2 * sample + e)];
                EXPECT_EQ(vertex.colour, a << 24 | 0xFFFFFFu) << "s " << k.s << " sample " << sample;
                EXPECT_FLOAT_EQ(vertex.u, u0 + float(sample) * step / float(sub));
                EXPECT_EQ(vertex.v, float(e));
            }
            EXPECT_NEAR(v[size_t(2 * sample)].z - v[size_t(2 * sample + 1)].z, 1.0f, 1e-5f) << "edge A above B";
            // Lowered after the sample was compared, so a drop first shows on the following
            // sample.
            if (1.0f - float(sample) / float(sub * (c - 1)) <= q) alpha += da;
        }
        if (k.s == 0.0f) EXPECT_EQ(v.back().colour, 0xFFFFFFFFu) << "no fade";
    }
}

TEST_F(TrailTest, TheBandIsTransparentAtItsNewestEndAndFlatAlongItsPath) {
    auto trail = Make();
    for (int x = 0; x < 4; ++x) {
        MoveTo(*trail, V(float(x), 0, 0));
        trail->Update(10);
    }
    camera.view = TransformIdentity();
    camera.view.translation = V(1.5f, -10.0f, 0.0f);
    const std::vector<kit::DynamicVertex> side = Drawn(*trail);
    ASSERT_EQ(side.size(), 2u * 2u * 5u + 2u);
    EXPECT_EQ(side[0].colour >> 24, 0u);
    EXPECT_EQ(side[1].colour >> 24, 0u);
    EXPECT_EQ(side[2].colour >> 24, 255u);
    // Seen from the side the band is about its width across (in z).
    EXPECT_NEAR(side[5].z - side[4].z, 0.25f, 0.02f);
    camera.view.translation = V(-10.0f, 0.0f, 0.0f);
    const std::vector<kit::DynamicVertex> along = Drawn(*trail);
    ASSERT_EQ(along.size(), side.size());
    // Seen from a point on the path's own line, view and path are parallel and leave no sideways
    // direction to widen in. Both edges must then coincide; a NaN from normalising a zero vector
    // would fail these comparisons too.
    for (size_t i = 0; i < along.size(); i += 2) {
        EXPECT_EQ(along[i].x, along[i + 1].x);
        EXPECT_EQ(along[i].y, along[i + 1].y);
        EXPECT_EQ(along[i].z, along[i + 1].z);
    }
    ASSERT_EQ(draws.size(), 2u);
    // rfind at position 0 matches only a prefix, so the rest of the logged line is left open.
    EXPECT_EQ(draws[0].rfind("trail draw camera identity 1 1", 0), 0u) << draws[0];
}

TEST_F(TrailTest, StoredCountsBelowOneCountAsOneAndTheFadeIsClamped) {
    t.maxPoints = 0, t.subdivisions = -2, t.fadeFraction = 3.0f;
    auto trail = Make();
    // 0 and -2 both act as 1. That gives two slots and, however often the trail moves, a single
    // point, which is too few to draw.
    EXPECT_EQ(trail->points.GetCount(), 2);
    for (int x = 0; x < 5; ++x) {
        MoveTo(*trail, V(float(x), 0, 0));
        trail->Update(10);
    }
    EXPECT_EQ(trail->count, 1);
    EXPECT_TRUE(Drawn(*trail).empty());
    EXPECT_EQ(t.maxPoints, 0) << "the stored values are kept";
    t.maxPoints = 3, t.fadeFraction = -1.0f;
    auto three = Make();
    for (int x = 0; x < 3; ++x) {
        MoveTo(*three, V(float(x), 0, 0));
        three->Update(10);
    }
    // Set after Make and still effective, because the draw reads the template through the trail's
    // pointer. A band would have a transparent newest end and fail the loop below. Subdivisions is
    // still -2, acting as 1, hence 2 * 1 * 4 + 2 = 10 vertices.
    t.mode = 1;
    const std::vector<kit::DynamicVertex> v = Drawn(*three);
    ASSERT_EQ(v.size(), 2u * 1u * 4u + 2u);
    for (const kit::DynamicVertex& vertex : v) EXPECT_EQ(vertex.colour, 0xFFFFFFFFu) << "s below 0 is 0: no fade";
}

TEST_F(TrailTest, SubmitsOneItemThroughItsMaterial) {
    auto trail = Make();
    trail->radius = 1.0f;
    auto queue = std::make_unique<eRenderQueue>();
    queue->Init(0xFFFF, nullptr);
    eSubmitArgs args;
    args.stamp = 3, args.camera = &camera, args.queue = queue.get(), args.argument = 1.0f;
    trail->Submit(args);
    trail->Submit(args);  // same stamp
    ASSERT_EQ(queue->count, 1);
    EXPECT_EQ(queue->items[0].material, &material);
    EXPECT_EQ(queue->items[0].geometry, trail.get());
    t.material = cObjectHandle{};
    // A new stamp, so that the empty material handle, and not the repeated-stamp check, is what
    // keeps the item out of the queue.
    args.stamp = 4;
    trail->Submit(args);
    EXPECT_EQ(queue->count, 1);
}

}  // namespace
