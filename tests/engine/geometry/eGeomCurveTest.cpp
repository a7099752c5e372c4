/*
 * Checks a band drawn along a four-point spline from a curve's own transform to its target. The
 * fixture owns the template, material, camera and scripted ray walk. A test alters the template,
 * calls Update to place the control points, then Draw, and reads the vertices back from the
 * dynamic vertex buffer. The target has to be set before the Update that is to use it, since
 * setting one leaves the curve unready to submit. The ray hook, the log sink and the random word
 * seed are shared beyond the fixture, so SetUp sets them for each test.
 */
#include "engine/geometry/eGeomCurve.h"

#include "cCore/cGUID.h"
#include "cCore/cMemoryStream.h"
#include "cCore/cRandom.h"
#include "engine/geometry/eGeometryLog.h"
#include "engine/physics/eCollisionQuery.h"
#include "engine/video/eCamera.h"
#include "engine/video/eRenderQueue.h"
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

// Absolute tolerance for positions; the checks on summed lengths and widths use a looser 1e-3.
constexpr float kEps = 1e-4f;

cVector3 V(float x, float y, float z) { return {x, y, z, 0.0f}; }

// The scripted ray walk: records every query, hits on the listed call.
struct ScriptedRays {
    // Holds the ray's end instead of its direction and length, so that one ray's end can be
    // compared with the next one's start.
    struct Query {
        cVector3 start, end;
        uint32_t mask, flags;
        int32_t exclusions;
    };
    std::vector<Query> queries;
    // Counted from 0; -1 matches no call, so by default each ray misses.
    int hitOnCall = -1;
    cVector3 point = V(0, 0, 0), normal = V(0, 0, 1);
};
// The hook receives no context argument, so it finds the running test's script here. It must be
// set while the hook is installed.
ScriptedRays* rays = nullptr;

bool ScriptedCast(eCollisionQuery& query, eScene*, eRoom*, uint32_t flags) {
    cVector3 end;
    end.SetAddScaled(query.start, query.direction, query.length);
    // Recorded before the outcome is decided, so the current call's index is the size less one:
    // with hitOnCall 4, four rays miss and the fifth hits.
    rays->queries.push_back({query.start, end, query.mask, flags, query.exclusionCount});
    if (int(rays->queries.size()) - 1 != rays->hitOnCall) return false;
    query.hit.point = rays->point;
    query.hit.normal = rays->normal;
    return true;
}

class CurveTest : public videokit::VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        StartWindowed();
        // The sink captures the fixture, so TearDown has to replace it before the fixture goes.
        SetGeometryLogSink([this](const std::string& line) { log.push_back(line); });
        rays = &script;
        SetRayCastHook(ScriptedCast);
        // A fixed seed makes the wobble and jitter the same on each run.
        SeedUniqueWord(7);
        // Drawn tells from this log's growth whether a draw took place.
        material.log = &draws;
        ASSERT_TRUE(material.RegisterHandle());
        t.material = material.GetHandle();
        // Four samples in each of five spline segments plus the closing one give 21 samples, two
        // vertices each: 42 vertices.
        t.samples = 4;
        t.width = 1.0f;
        camera.view = TransformIdentity();
        camera.view.translation = V(5, 0, 20);  // above the curve, which runs along x
    }
    void TearDown() override {
        // The hook goes before the pointer it reads, so no ray can reach a null script.
        SetRayCastHook(nullptr);
        rays = nullptr;
        SetGeometryLogSink({});
        VideoTest::TearDown();
    }
    // A curve from the origin, facing +x, to (10, 0, 0), its target facing -x.
    std::unique_ptr<eGeomCurve> Make(bool withTarget = true) {
        auto curve = std::make_unique<eGeomCurve>();
        // The curve points at the fixture's template, so a test can change t after this and the
        // next Update or Draw sees it.
        curve->geomTemplate = &t;
        curve->Initialise(nullptr, 1);
        cTransform placed = TransformIdentity();
        placed.rotation.SetFromDirection(V(1, 0, 0));
        curve->SetTransform(placed);
        if (withTarget) {
            cTransform end = TransformIdentity();
            end.rotation.SetFromDirection(V(-1, 0, 0));
            end.translation = V(10, 0, 0);
            curve->SetTarget(end);
        }
        return curve;
    }
    // Draws once and returns just the vertices that draw appended, found from the buffer's
    // position before and after. The result is empty when no draw was logged or nothing was
    // written.
    std::vector<kit::DynamicVertex> Drawn(eGeomCurve& curve, float fade = 1.0f) {
        eRenderQueueItem item;
        item.camera = &camera;
        item.opacity = fade;
        const uint32_t first = GetDynamicVertexBuffer().nextVertex;
        const size_t before = draws.size();
        curve.Draw(&item);
        const uint32_t written = GetDynamicVertexBuffer().nextVertex - first;
        if (draws.size() == before || written == 0) return {};
        return kit::ReadDynamicVertices(first, written);
    }
    // Each sample has one vertex on either side of the curve, so their midpoint lies on the curve
    // itself.
    static cVector3 Middle(const kit::DynamicVertex& a, const kit::DynamicVertex& b) {
        return V((a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2);
    }

    eGeomCurveTemplate t;
    kit::RecordingTrailMtl material;
    eCamera camera;
    ScriptedRays script;
    std::vector<std::string> log, draws;
};

TEST_F(CurveTest, HandlesStayStillWithoutAWobblePeriodAndMoveWithOne) {
    t.wobble = 3.0f;
    t.startHandle = 2.0f;
    auto curve = Make();
    // Time passes here with a wobble size but no period, which must leave the handles where the
    // template puts them.
    for (int i = 0; i < 3; ++i) curve->Update(100);
    EXPECT_TRUE(curve->controlPoints[1].IsNearlyEqual(V(2, 0, 0), kEps));
    // The target faces back along -x, so its handle of length 1 lies at 10 - 1 = 9.
    EXPECT_TRUE(curve->controlPoints[2].IsNearlyEqual(V(9, 0, 0), kEps));
    EXPECT_TRUE(curve->startWobble.IsNearlyEqual(V(0, 0, 0), 0.0f));
    EXPECT_TRUE(curve->endWobble.IsNearlyEqual(V(0, 0, 0), 0.0f));

    t.wobblePeriod = 50;
    SeedUniqueWord(3);
    float u[6];
    // Predicts the six offsets, each between -3 and 3, by taking the words the curve is going to
    // take.
    for (float& value : u) value = (1.0f - 2.0f * UnitFromWord(NewUniqueWord())) * 3.0f;
    // Seeding again with the same value lets the curve draw those same six words; without it the
    // prediction would be for other numbers.
    SeedUniqueWord(3);
    auto wobbly = Make();
    wobbly->Update(60);  // past the period: new offsets, stepped 60 / 50 of the way in this update
    // The indices run backwards because the first word goes to z and the third to x. The factor is
    // not held at 1: an offset of 3 steps to 3.6.
    EXPECT_TRUE(wobbly->startWobble.IsNearlyEqual(V(u[2] * 1.2f, u[1] * 1.2f, u[0] * 1.2f), kEps));
    EXPECT_TRUE(wobbly->endWobble.IsNearlyEqual(V(u[5] * 1.2f, u[4] * 1.2f, u[3] * 1.2f), kEps));
}

TEST_F(CurveTest, JitterZeroDrawsTheSameBandEveryFrame) {
    auto curve = Make();
    curve->Update(10);
    const std::vector<kit::DynamicVertex> first = Drawn(*curve), second = Drawn(*curve);
    // Five segments of four samples and the last point: 21 samples, 42 vertices.
    ASSERT_EQ(first.size(), 2u * (5u * 4u + 1u));
    for (size_t i = 0; i < first.size(); ++i) {
        // Exact equality is meant: without jitter, nothing random enters the draw.
        EXPECT_EQ(first[i].x, second[i].x);
        EXPECT_EQ(first[i].y, second[i].y);
    }
    // Samples from the origin to the target; the texture repeats by length.
    EXPECT_TRUE(Middle(first[0], first[1]).IsNearlyEqual(V(0, 0, 0), kEps));
    EXPECT_TRUE(Middle(first[40], first[41]).IsNearlyEqual(V(10, 0, 0), kEps));
    // Vertices 40 and 41 are the last sample. The band is 10 units long, and with the default
    // texture length u has reached 10 there.
    EXPECT_NEAR(first[40].u, 10.0f, 1e-3f);
    EXPECT_EQ(first[0].colour, 0xFFFFFFFFu);
    t.jitter = 0.5f;
    // No Update lies between these draws, so the difference comes from jitter taken anew at each
    // draw.
    const std::vector<kit::DynamicVertex> shaken = Drawn(*curve), again = Drawn(*curve);
    EXPECT_NE(shaken[10].x, again[10].x);
}

TEST_F(CurveTest, AHitEndsTheBandThereWithTheLastHandleAlongTheNormal) {
    kit::PlainObject excluded[6];
    cBase* list[6];
    for (int i = 0; i < 6; ++i) list[i] = &excluded[i];
    auto curve = Make();
    curve->SetCollision(true, 2, 6, list, 0x30u);
    // Six exclusions are offered and four are kept.
    EXPECT_EQ(curve->exclusionCount, 4);
    script.hitOnCall = 4;
    script.point = V(6, 0, 0);
    script.normal = V(0, 0, 1);
    curve->Update(10);
    // The walk stops at the hit: queries 0 to 4 and no more.
    ASSERT_EQ(script.queries.size(), 5u);
    EXPECT_TRUE(script.queries[0].start.IsNearlyEqual(V(0, 0, 0), kEps));
    EXPECT_TRUE(script.queries[1].start.IsNearlyEqual(script.queries[0].end, kEps)) << "each ray starts where the last ended";
    EXPECT_EQ(script.queries[0].mask, 0x30u);
    EXPECT_EQ(script.queries[0].flags, roomqueryflags::SkipSensors);
    EXPECT_EQ(script.queries[0].exclusions, 4);
    EXPECT_EQ(curve->hit, 1);
    // The hit transform faces along the surface normal, which places the last handle.
    EXPECT_TRUE(curve->hitTransform.rotation.row1.IsNearlyEqual(V(0, 0, 1), kEps));

    const std::vector<kit::DynamicVertex> v = Drawn(*curve);
    ASSERT_EQ(v.size(), 42u);
    EXPECT_TRUE(Middle(v[40], v[41]).IsNearlyEqual(V(6, 0, 0), kEps)) << "the band ends at the hit";
    // The control points expected after the hit: the start, its handle 1 along +x, the hit moved 1
    // along the normal, and the hit itself.
    const cVector3 points[4] = {V(0, 0, 0), V(1, 0, 0), V(6, 0, 1), V(6, 0, 0)};
    cVector3 before;
    // Segment 4 at 0.75 is sample 4 x 4 + 3 = 19, whose vertices are 38 and 39.
    EvaluateBSpline(4, 0.75f, points, 4, sizeof(cVector3), before);
    EXPECT_TRUE(Middle(v[38], v[39]).IsNearlyEqual(before, kEps)) << "the last handle above the hit";

    // With collision off and a count of -1 no exclusion is kept, even though a list is passed, and
    // the earlier hit does not outlast the next update.
    curve->SetCollision(false, 2, -1, list, 0x30u);
    EXPECT_EQ(curve->exclusionCount, 0);
    curve->Update(10);
    EXPECT_EQ(curve->hit, 0);
}

TEST_F(CurveTest, TaperZeroAtTheEndNarrowsToAPointAtTheTarget) {
    t.taper = 1;
    t.taperPercent = 0.0f;
    auto curve = Make();
    curve->Update(10);
    const std::vector<kit::DynamicVertex> v = Drawn(*curve, 0.5f);
    ASSERT_EQ(v.size(), 42u);
    // At 0 percent both vertices of the last sample meet in one point.
    EXPECT_NEAR(v[40].x, v[41].x, kEps);
    EXPECT_NEAR(v[40].y, v[41].y, kEps);
    // The side V x T is not normalised: the camera sees the ends at 20 / |(5, 0, 20)|.
    const float seen = 20.0f / std::sqrt(425.0f);
    EXPECT_NEAR(std::fabs(v[0].y - v[1].y), seen, 1e-3f) << "full width at the origin";
    // Half opacity gives an alpha of 127.5, cut down to 0x7F.
    EXPECT_EQ(v[0].colour, 0x7FFFFFFFu);
    // Draw reads the taper's end from the template, so the narrow end moves to the start without
    // another Update.
    t.taperAtEnd = 0;
    const std::vector<kit::DynamicVertex> start = Drawn(*curve);
    EXPECT_NEAR(start[0].y, start[1].y, kEps);
}

TEST_F(CurveTest, WithoutATargetNothingIsSubmitted) {
    auto curve = Make(false);
    auto queue = std::make_unique<eRenderQueue>();
    queue->Init(0xFFFF, nullptr);
    eSubmitArgs args;
    args.camera = &camera, args.queue = queue.get(), args.argument = 1.0f;
    curve->Update(10);
    // Each submit gets a stamp of its own, so an empty queue cannot be put down to a repeated
    // stamp.
    args.stamp = 1;
    curve->Submit(args);
    EXPECT_EQ(queue->count, 0);
    curve->SetTarget(TransformIdentity());
    args.stamp = 2;
    curve->Submit(args);
    EXPECT_EQ(queue->count, 0) << "not ready before an update";
    curve->Update(10);
    args.stamp = 3;
    curve->Submit(args);
    EXPECT_EQ(queue->count, 1);
}

TEST_F(CurveTest, OlderVersionsAndBounds) {
    // Values unlike the defaults, so that a field lost in reading shows up.
    t.samples = 6, t.textureLength = 2.5f, t.wobblePeriod = 4321, t.taper = 1, t.taperPercent = 50.0f;
    t.material = cObjectHandle{};
    eGeomCurveTemplate three;
    cMemoryStream in3(Written(t));
    ASSERT_TRUE(three.Read(in3, nullptr));
    // Comparing the written bytes covers every field the chunk holds at once.
    EXPECT_EQ(Written(three), Written(t));
    eGeomCurveTemplate one;
    // A version 1 chunk ends with the wobble period. It has no texture length, so the reader takes
    // the sample count for it, 6 becoming 6.0, and leaves the taper off.
    cMemoryStream in1(effectkit::CutAfter(Written(t), 1, 4321u));
    ASSERT_TRUE(one.Read(in1, nullptr));
    EXPECT_EQ(one.textureLength, 6.0f);
    EXPECT_EQ(one.taper, 0);
    EXPECT_EQ(in1.GetPosition(), in1.GetSize());
    eGeomCurveTemplate two;
    // A version 2 chunk ends with the texture length; the taper fields keep their defaults.
    cMemoryStream in2(effectkit::CutAfter(Written(t), 2, effectkit::Bits(2.5f)));
    ASSERT_TRUE(two.Read(in2, nullptr));
    EXPECT_EQ(two.textureLength, 2.5f);
    EXPECT_EQ(two.taperAtEnd, 1u);

    // The versions just below and just above the accepted range of 1 to 3.
    for (uint32_t version : {0u, 4u}) {
        std::vector<uint8_t> unknown = Written(t);
        // The version is the chunk's third 32-bit word, at byte 8.
        std::memcpy(&unknown[8], &version, 4);
        cMemoryStream in(unknown);
        EXPECT_FALSE(two.Read(in, nullptr)) << version;
        // A refused chunk is still passed over whole, so whatever follows it can be read.
        EXPECT_EQ(in.GetPosition(), in.GetSize());
    }
    eGeomCurveTemplate big;
    big.samples = 1025;
    eGeomCurveTemplate target;
    // Drops the lines logged so far, so that the count below belongs to this read alone.
    log.clear();
    cMemoryStream bytes(Written(big));
    EXPECT_FALSE(target.Read(bytes, nullptr));
    // The refused count of 1025 is not stored; the target keeps its default of 10.
    EXPECT_EQ(target.samples, 10);
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(bytes.GetPosition(), bytes.GetSize());
}

TEST_F(CurveTest, ZeroLengthsDrawNothingOrNoTexture) {
    auto curve = Make();
    cTransform here = TransformIdentity();
    // Without handles each inner control point falls on its end point, and with the target at the
    // origin all four coincide.
    t.startHandle = t.endHandle = 0.0f;
    curve->SetTarget(here);  // the target at the origin: every sample coincides
    curve->Update(10);
    EXPECT_TRUE(Drawn(*curve).empty());

    // Coincident samples near the ends keep the tangent before them.
    curve->SetTarget([] {
        cTransform far = TransformIdentity();
        far.translation = V(10, 0, 0);
        return far;
    }());
    curve->Update(10);
    // A zero texture length must give u = 0 throughout, not a division by zero.
    t.textureLength = 0.0f;
    const std::vector<kit::DynamicVertex> v = Drawn(*curve);
    ASSERT_EQ(v.size(), 42u);
    for (const kit::DynamicVertex& vertex : v) {
        EXPECT_TRUE(std::isfinite(vertex.x) && std::isfinite(vertex.y) && std::isfinite(vertex.z));
        EXPECT_EQ(vertex.u, 0.0f);
    }
    // Seen from the last point the camera is at (-5, 0, 20), as far off as from the first, so the
    // full width is again about 0.970.
    EXPECT_NEAR(std::fabs(v[41].y - v[40].y), 20.0f / std::sqrt(425.0f), 1e-3f) << "the last sample keeps a tangent and its width";
}

}  // namespace
