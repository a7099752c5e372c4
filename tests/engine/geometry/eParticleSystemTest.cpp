#include "engine/geometry/eParticleSystem.h"

#include "cCore/cFloatConvert.h"
#include "cCore/cGUID.h"
#include "cCore/cMemoryStream.h"
#include "cCore/cRandom.h"
#include "engine/geometry/eGeometryLog.h"
#include "engine/geometry/eWeatherSystem.h"
#include "engine/video/eCamera.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/eVideoPresent.h"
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

constexpr float kEps = 1e-5f;

cVector3 V(float x, float y, float z) { return {x, y, z, 0.0f}; }

class ParticleTest : public videokit::VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        StartWindowed();
        SetGeometryLogSink([this](const std::string& line) { log.push_back(line); });
        SeedUniqueWord(12345);
        material.log = &draws;
        ASSERT_TRUE(material.RegisterHandle());
        t.material = material.GetHandle();
        camera.SetPerspective(75.0f, 0.1f, 100.0f);
    }
    void TearDown() override {
        SetParticleWindSource(nullptr);
        SetGeometryLogSink({});
        VideoTest::TearDown();
    }
    std::unique_ptr<eParticleSystem> Make() {
        t.Initialise(nullptr, 0);
        auto system = std::make_unique<eParticleSystem>();
        system->geomTemplate = &t;
        system->Initialise(nullptr, 1);
        return system;
    }
    eRenderQueueItem Item(float opacity = 1.0f) {
        eRenderQueueItem item;
        item.camera = &camera;
        item.opacity = opacity;
        return item;
    }
    // The one particle as the only live one of system.
    static void Place(eParticleSystem& system, const eParticle& p) {
        ASSERT_GE(system.particles.GetCount(), 1);
        system.particles[0] = p;
        system.state.count = 1;
    }
    static eParticle Still(float size) {
        eParticle p{};
        p.position = V(0, 0, 0);
        p.velocity = V(0, 0, 0);
        p.size = size;
        p.lifetime = 1200;
        p.colour = cColor{0xFFFFFFFFu};
        return p;
    }
    std::vector<kit::DynamicVertex> Build(eParticleSystem& system, const eRenderQueueItem& item,
                                          cColor tint = cColor{0xFFFFFFFFu}) {
        eDynamicVertBatch batch;
        if (!system.BuildVertices(batch, item, t, system.particles, system.state, tint)) return {};
        return kit::ReadDynamicVertices(batch.first, batch.count);
    }

    eParticleSystemTemplate t;
    kit::RecordingParticleMtl material;
    eCamera camera;
    std::vector<std::string> log, draws;
};

TEST_F(ParticleTest, RateThirtyEmitsOnEveryThirdTwentyTickUpdate) {
    auto system = Make();
    const int32_t expected[] = {0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4};
    for (int update = 0; update < 11; ++update) {
        system->Update(20);
        EXPECT_EQ(system->state.count, expected[update]) << "update " << update + 1;
        if (update == 1) EXPECT_EQ(system->state.emissionMark, 60);
    }
}

TEST_F(ParticleTest, RateZeroRefillsToTheMaximumAndMaximumZeroNeverEmits) {
    t.emissionRate = 0;
    t.lifetime = 20;
    auto system = Make();
    for (int update = 0; update < 3; ++update) {
        system->Update(20);
        EXPECT_EQ(system->state.count, 10);
        for (int i = 0; i < 10; ++i) EXPECT_EQ(system->particles[i].age, 0) << "all fresh, none stepped";
    }
    // A stored maximum below 0 counts as 0.
    for (int32_t maximum : {0, -3}) {
        t.maxParticles = maximum;
        auto empty = Make();
        EXPECT_EQ(empty->particles.GetCount(), 0);
        empty->Update(20);
        empty->Update(600);
        EXPECT_EQ(empty->state.count, 0);
        EXPECT_EQ(empty->radius, -1.0f);
    }
}

TEST_F(ParticleTest, SpeedsStayWithinTheMaximum) {
    t.emissionRate = 0;
    t.startSpeed = 50.0f;
    t.endSpeed = 80.0f;
    t.gravityFactor = 3.0f;
    auto system = Make();
    for (int update = 0; update < 5; ++update) {
        system->Update(20);
        for (int i = 0; i < system->state.count; ++i) {
            if (system->particles[i].age == 0) continue;  // emitted in this step, never stepped
            EXPECT_LE(system->particles[i].velocity.Length(), 1.0f + kEps);
        }
    }
}

TEST_F(ParticleTest, LifetimeZeroNeverDiesAndKeepsItsStartColour) {
    t.lifetime = 0;
    t.emissionRate = 0;
    t.maxParticles = 2;
    t.startColour = cColor{0x80FF0000u};
    t.endColour = cColor{0xFF00FF00u};
    auto system = Make();
    for (int update = 0; update < 4; ++update) system->Update(6000);
    ASSERT_EQ(system->state.count, 2);
    EXPECT_EQ(system->particles[0].age, 18000);
    EXPECT_EQ(system->particles[0].colour.value, 0x80FF0000u);
}

TEST_F(ParticleTest, FadeInRisesFromZeroToTheColoursAlpha) {
    t.fadeIn = 60;
    t.startColour = t.endColour = cColor{0xC0102030u};
    t.lifetime = 0;
    eParticle p{};
    eParticleSystem::EmitParticle(t, TransformIdentity(), p);
    EXPECT_EQ(p.colour.Alpha(), 0u);
    const cVector3 none = V(0, 0, 0);
    struct Case {
        int32_t age;
        uint32_t alpha;
    };
    // trunc(f * 255) * 0xC0 / 255.
    for (const Case c : {Case{0, 0u}, Case{30, 127u * 0xC0u / 255u}, Case{60, 0xC0u}}) {
        p.age = c.age;
        eParticleSystem::UpdateParticle(p, t, TransformIdentity(), 1, none, false, none);
        EXPECT_EQ(p.colour.Alpha(), c.alpha) << "age " << c.age;
        EXPECT_EQ(p.colour.value & 0xFFFFFFu, 0x102030u);
    }
}

TEST_F(ParticleTest, AnglesWrapIntoZeroTo360) {
    const cVector3 none = V(0, 0, 0);
    struct Case {
        float angle, spin, expected;
    };
    for (const Case c : {Case{370.0f, 0.0f, 10.0f}, Case{-10.0f, 0.0f, 350.0f}, Case{350.0f, 600.0f * 20.0f, 10.0f},
                         Case{1e30f, 0.0f, -1.0f}}) {
        eParticle p = Still(1.0f);
        p.angle = c.angle;
        p.spin = c.spin;
        eParticleSystem::UpdateParticle(p, t, TransformIdentity(), 1, none, false, none);
        if (c.expected >= 0.0f) EXPECT_NEAR(p.angle, c.expected, 1e-3f) << c.angle;
        else EXPECT_TRUE(p.angle >= 0.0f && p.angle <= 360.0f) << "a huge angle ends in range: " << p.angle;
    }
}

TEST_F(ParticleTest, ZeroTicksChangeNothingAndTheRadiusGrowsOnly) {
    t.emissionRate = 0;
    t.maxParticles = 1;
    t.lifetime = 40;
    auto system = Make();
    EXPECT_EQ(eParticleSystem::Simulate(t, system->worldMatrix, system->particles, system->state, 0), -1.0f);
    system->radius = 5.0f;
    system->Update(0);
    EXPECT_EQ(system->radius, 5.0f);
    EXPECT_EQ(system->state.time, 0);

    system->radius = -1.0f;
    system->Update(20);  // one particle at the origin, size 1: the box widened by 1
    EXPECT_NEAR(system->radius, std::sqrt(3.0f), kEps);
    system->radius = 10.0f;
    system->Update(20);  // a smaller radius is not taken
    EXPECT_EQ(system->radius, 10.0f);
    t.emissionDuration = 60;  // emission has ended: the particle dies and none follows
    system->Update(20);
    system->Update(20);
    EXPECT_EQ(system->state.count, 0);
    EXPECT_EQ(system->radius, -1.0f);
}

TEST_F(ParticleTest, ADeadParticleTakesTheLastOnesPlace) {
    auto system = Make();
    for (int i = 0; i < 3; ++i) system->particles[i] = Still(float(i + 1));
    system->particles[0].age = 1200;  // dies in this step
    system->particles[2].age = 1200;  // the one moved into slot 0 dies too
    system->state.count = 3;
    system->state.emissionMark = system->state.time = 1000000;  // no emission
    t.emissionDuration = 1;
    (void)eParticleSystem::Simulate(t, system->worldMatrix, system->particles, system->state, 10);
    ASSERT_EQ(system->state.count, 1);
    EXPECT_EQ(system->particles[0].size, 2.0f);
    EXPECT_EQ(system->particles[0].age, 10);
}

TEST_F(ParticleTest, NegativeRateEmitsNothingAndAHugeGapIsBounded) {
    t.emissionRate = -5;
    t.maxParticles = 100;
    auto system = Make();
    system->Update(100000000);
    system->Update(100000000);
    EXPECT_EQ(system->state.count, 0);
    EXPECT_EQ(log.size(), 1u) << "logged once per template";
    // A valid rate over a huge gap counts at most 65536 steps; a jitter above
    // 100 % counts as 100 %.
    t.emissionRate = 30;
    t.emissionJitter = 500.0f;
    t.maxParticles = 70000;
    auto busy = Make();
    busy->Update(100000000);
    EXPECT_EQ(busy->state.count, eParticleSystem::kMaxEmissionSteps);
    busy->Update(100000000);  // the first batch dies; the remainder counts again, bounded
    EXPECT_GT(busy->state.count, 0);
    EXPECT_LE(busy->state.count, eParticleSystem::kMaxEmissionSteps);
}

TEST_F(ParticleTest, OneEmittedParticleFollowsTheSeededWordsInOrder) {
    t.spin = 90.0f, t.spinVariation = 10.0f, t.randomStartAngle = 1, t.spinDirection = 2;
    t.startSize = 2.0f, t.startSizeVariation = 20.0f;
    t.lifetime = 1200, t.lifetimeVariation = 50.0f;
    t.randomStartFrame = 1, t.firstFrame = 2, t.lastFrame = 5;
    t.headingSpread = 180.0f, t.pitchSpread = 90.0f;
    t.startSpeed = 3.0f, t.startSpeedVariation = 10.0f;
    t.emitterSize = V(2, 4, 6);
    cTransform world;
    world.rotation.SetFromHeading(90.0f);
    world.translation = V(10, 20, 30);

    SeedUniqueWord(99);
    float u[12];
    for (float& value : u) value = UnitFromWord(NewUniqueWord());
    SeedUniqueWord(99);
    eParticle p{};
    eParticleSystem::EmitParticle(t, world, p);

    float spin = 90.0f + 90.0f * 10.0f / 100.0f * (1.0f - 2.0f * u[0]);
    if (u[2] > 0.5f) spin = -spin;
    EXPECT_EQ(p.spin, spin);
    EXPECT_EQ(p.angle, u[1] * 360.0f);
    EXPECT_EQ(p.size, 2.0f + 2.0f * 20.0f / 100.0f * (1.0f - 2.0f * u[3]));
    EXPECT_EQ(p.lifetime, FloatToInt32(600.0f * (2.0f + 2.0f * 50.0f / 100.0f * (1.0f - 2.0f * u[4]))));
    const int32_t frame = 2 + FloatToInt32(u[5] * 4.0f);
    EXPECT_EQ(p.startFrame, frame < 5 ? frame : 5);
    EXPECT_EQ(p.age, 0);
    cVector3 direction;
    direction.SetFromHeadingPitch(180.0f * (1.0f - 2.0f * u[7]), 90.0f * (1.0f - 2.0f * u[6]));
    const float speed = 3.0f + 3.0f * 10.0f / 100.0f * (1.0f - 2.0f * u[8]);
    cVector3 velocity;
    velocity.SetScaled(direction, speed);
    velocity.SetRotated(velocity, world);
    const cVector3 local = V(2.0f * (1.0f - 2.0f * u[9]) * 0.5f, 4.0f * (1.0f - 2.0f * u[10]) * 0.5f,
                             6.0f * (1.0f - 2.0f * u[11]) * 0.5f);
    cVector3 position;
    position.SetTransformed(local, world);
    EXPECT_TRUE(p.velocity.IsNearlyEqual(velocity, kEps));
    EXPECT_TRUE(p.position.IsNearlyEqual(position, kEps));
    EXPECT_EQ(p.colour.value, 0xFFFFFFFFu);
}

TEST_F(ParticleTest, TheWindPushesOnlyWithAPositiveFactor) {
    t.emissionRate = 0;
    t.maxParticles = 1;
    t.startSpeed = t.endSpeed = 0.0f;
    t.maxSpeed = 100.0f;
    t.windFactor = 2.0f;
    auto calm = Make();
    calm->Update(60);
    calm->Update(60);
    EXPECT_EQ(calm->particles[0].velocity.Length(), 0.0f) << "no wind source, no wind";

    SetParticleWindSource([](float* strength, cVector3* direction) {
        *strength = 3.0f;
        *direction = V(0, 1, 0);
        return true;
    });
    auto windy = Make();
    windy->Update(60);
    windy->Update(60);  // 0.1 s at 2 x 3 units per second squared
    EXPECT_NEAR(windy->particles[0].velocity.y, 0.6f, kEps);
    EXPECT_NEAR(windy->particles[0].velocity.x, 0.0f, kEps);
    t.windFactor = -1.0f;
    auto negative = Make();
    negative->Update(60);
    negative->Update(60);
    EXPECT_EQ(negative->particles[0].velocity.Length(), 0.0f);
}

TEST_F(ParticleTest, TheCurrentWeatherSystemsWindMovesParticles) {
    t.emissionRate = 0;
    t.maxParticles = 1;
    t.startSpeed = t.endSpeed = 0.0f;
    t.maxSpeed = 100.0f;
    t.windFactor = 1.0f;
    SetParticleWindSource(&CurrentWeatherWind);
    {
        eWeatherSystem weather;  // becomes the current one
        weather.windStrength = 6.0f;
        weather.windDirection = V(1, 0, 0);
        auto drifting = Make();
        drifting->Update(60);
        drifting->Update(60);  // 0.1 s at 6 units per second squared
        EXPECT_NEAR(drifting->particles[0].velocity.x, 0.6f, kEps);
    }
    auto calm = Make();
    calm->Update(60);
    calm->Update(60);
    EXPECT_EQ(calm->particles[0].velocity.Length(), 0.0f) << "no weather system, no wind";
}

TEST_F(ParticleTest, SharedTemplateStepsOncePerFrameForAllInstances) {
    t.shared = 1;
    t.emissionRate = 0;
    t.maxParticles = 3;
    std::vector<std::unique_ptr<eParticleSystem>> systems;
    for (int i = 0; i < 10; ++i) {
        systems.push_back(Make());
        cTransform placed = TransformIdentity();
        placed.translation = V(float(i) * 10.0f, 0, 0);
        systems.back()->SetTransform(placed);
        EXPECT_EQ(systems.back()->particles.GetCount(), 0);
    }
    int32_t& frame = GetVideoFrameState().frameCounter;
    for (int step = 0; step < 3; ++step) {
        ++frame;
        for (auto& system : systems) system->Update(20);
        EXPECT_EQ(t.sharedState.time, 20 * (step + 1)) << "one step per frame counter value";
    }
    EXPECT_EQ(t.sharedState.count, 3);
    // Each instance draws the shared particles relative to its own position.
    std::vector<std::vector<kit::DynamicVertex>> drawn;
    for (int i : {0, 7}) {
        eRenderQueueItem item = Item();
        item.geometry = systems[size_t(i)].get();
        draws.clear();
        const uint32_t first = GetDynamicVertexBuffer().nextVertex;
        systems[size_t(i)]->Draw(&item);
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].rfind(i == 0 ? "particles draw camera identity" : "particles draw camera other", 0), 0u)
            << draws[0];
        drawn.push_back(kit::ReadDynamicVertices(first, 12));
    }
    for (size_t v = 0; v < 12; ++v) EXPECT_EQ(drawn[0][v].x, drawn[1][v].x) << "the same particles";
}

TEST_F(ParticleTest, NearDistanceHidesAndFadesUnlessTheCameraSaysOtherwise) {
    t.nearDistance = 10.0f;
    auto system = Make();
    system->radius = 2.0f;
    system->scale = 2.0f;
    auto queue = std::make_unique<eRenderQueue>();
    struct Case {
        float distance;
        uint32_t flags;
        int added;
        float fade;
    };
    const Case cases[] = {{9.0f, 0, 0, 0.0f}, {12.0f, 0, 1, 0.5f}, {14.0f, 0, 1, 1.0f}, {20.0f, 0, 1, 1.0f},
                          {9.0f, eCamera::kFlagNearFade, 1, 1.0f}};
    uint32_t stamp = 1;
    for (const Case& c : cases) {
        queue->Init(0xFFFF, nullptr);
        camera.flags = c.flags;
        camera.view.SetIdentity();
        camera.view.translation = V(0, -c.distance, 0);
        t.lodDistance = 1000.0f;
        eSubmitArgs args;
        args.stamp = ++stamp, args.camera = &camera, args.queue = queue.get(), args.argument = 1.0f;
        system->Submit(args);
        ASSERT_EQ(queue->count, c.added) << c.distance;
        if (c.added == 1) {
            EXPECT_NEAR(queue->items[0].opacity, c.fade, kEps) << c.distance;
            EXPECT_EQ(queue->items[0].material, &material);
        }
    }
}

// ---- Quads ----

TEST_F(ParticleTest, QuadAxesByOrientation) {
    cTransform view;
    view.SetIdentity();
    view.rotation.SetFromHeading(30.0f);
    camera.view = view;
    cTransform world;
    world.SetIdentity();
    world.rotation.SetFromHeadingPitch(45.0f, 20.0f);
    const cMatrix3& c = view.rotation;
    const cMatrix3& w = world.rotation;
    struct Case {
        int32_t orientation;
        cVector3 a, b;
    };
    const Case cases[] = {{0, c.row0, c.row2},          {1, V(1, 0, 0), V(0, 1, 0)}, {2, c.row0, V(0, 0, 1)},
                          {3, w.row0, w.row2},          {5, V(0, 1, 0), V(0, 0, 1)}, {6, c.row0, c.row2},
                          {-1, c.row0, c.row2}};
    for (const Case& k : cases) {
        t.orientation = k.orientation;
        auto system = Make();
        system->worldMatrix = world;
        Place(*system, Still(2.0f));
        const std::vector<kit::DynamicVertex> v = Build(*system, Item());
        ASSERT_EQ(v.size(), 4u);
        // Corners: -B - A, -B + A, B - A, B + A with h = 1 and aspect 1.
        const cVector3 a = V((v[1].x - v[0].x) / 2, (v[1].y - v[0].y) / 2, (v[1].z - v[0].z) / 2);
        const cVector3 b = V((v[2].x - v[0].x) / 2, (v[2].y - v[0].y) / 2, (v[2].z - v[0].z) / 2);
        EXPECT_TRUE(a.IsNearlyEqual(k.a, kEps)) << k.orientation;
        EXPECT_TRUE(b.IsNearlyEqual(k.b, kEps)) << k.orientation;
        EXPECT_NEAR(v[3].x, -v[0].x, kEps);
        const float us[4] = {0, 1, 0, 1}, vs[4] = {1, 1, 0, 0};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(v[i].u, us[i]);
            EXPECT_EQ(v[i].v, vs[i]);
        }
    }
}

TEST_F(ParticleTest, StretchedQuadsClampTheirLength) {
    t.orientation = 4;
    camera.view.SetIdentity();
    struct Case {
        float speed, length;
    };
    for (const Case c : {Case{0.01f, 0.1f}, Case{3.0f, 3.0f}, Case{100.0f, 10.0f}}) {
        auto system = Make();
        eParticle p = Still(2.0f);
        p.velocity = V(c.speed, 0, 0);
        Place(*system, p);
        const std::vector<kit::DynamicVertex> v = Build(*system, Item());
        ASSERT_EQ(v.size(), 4u);
        // From a0 = min(h, 1) = 1 along A to a1 = 0: the stretch runs from vertex 1 to vertex 0.
        EXPECT_NEAR(v[0].x - v[1].x, c.length, 1e-4f) << c.speed;
        // B = unit(forward x A) = (0, 0, -1) for A along x, forward y.
        EXPECT_NEAR(v[2].z - v[0].z, -2.0f, kEps);
    }
}

TEST_F(ParticleTest, FrameOffsetsOnAFourByTwoGridWithFirstAboveLast) {
    t.framesAnimated = 1;
    t.frameColumns = 4, t.frameRows = 2;
    t.firstFrame = 6, t.lastFrame = 2, t.frameRate = 1;
    struct Case {
        int16_t startFrame;
        int32_t age;
        float ou, ov;
    };
    // frame = 2 + ((start + trunc(age / 600) - 2) mod 5).
    for (const Case c : {Case{5, 0, 0.25f, 0.5f}, Case{5, 1200, 0.5f, 0.0f}, Case{6, 0, 0.5f, 0.5f}, Case{4, 600, 0.25f, 0.5f}}) {
        auto system = Make();
        eParticle p = Still(2.0f);
        p.startFrame = c.startFrame;
        p.age = c.age;
        Place(*system, p);
        const std::vector<kit::DynamicVertex> v = Build(*system, Item());
        ASSERT_EQ(v.size(), 4u);
        EXPECT_EQ(v[2].u, c.ou) << c.startFrame << " " << c.age;
        EXPECT_EQ(v[2].v, c.ov);
        EXPECT_EQ(v[1].u, c.ou + 0.25f);
        EXPECT_EQ(v[1].v, c.ov + 0.5f);
    }
    // Stored grid sizes below 1 count as 1.
    t.frameColumns = 0, t.frameRows = -2;
    t.firstFrame = t.lastFrame = 0;
    auto system = Make();
    Place(*system, Still(2.0f));
    const std::vector<kit::DynamicVertex> v = Build(*system, Item());
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[1].u, 1.0f);
    EXPECT_EQ(v[1].v, 1.0f);
}

TEST_F(ParticleTest, ColourTimesTintAndAlphaTimesFade) {
    auto system = Make();
    eParticle p = Still(2.0f);
    p.colour = cColor{0xFFFF8040u};
    Place(*system, p);
    const std::vector<kit::DynamicVertex> v = Build(*system, Item(0.5f), cColor{0xFF808080u});
    ASSERT_EQ(v.size(), 4u);
    // alpha trunc(1 * 0.5 * 255) = 127; 255 * 128 / 255, 128 * 128 / 255, 64 * 128 / 255.
    for (const kit::DynamicVertex& vertex : v) EXPECT_EQ(vertex.colour, 0x7F804020u);

    // Through Draw the tint comes from a parent with dynamic flag 64.
    eDynamicGeom parent;
    parent.colour = 0xFF808080u;
    system->parent = &parent;
    eRenderQueueItem item = Item(0.5f);
    const uint32_t before = GetDynamicVertexBuffer().nextVertex;
    system->Draw(&item);
    EXPECT_EQ(kit::ReadDynamicVertices(before, 1)[0].colour, 0x7FFF8040u) << "no flag, no tint";
    parent.dynamicFlags |= 64;
    const uint32_t next = GetDynamicVertexBuffer().nextVertex;
    system->Draw(&item);
    EXPECT_EQ(kit::ReadDynamicVertices(next, 1)[0].colour, 0x7F804020u);
    system->parent = nullptr;
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].rfind("particles draw camera identity", 0), 0u) << draws[0];
}

TEST_F(ParticleTest, AReservationPastTheBufferDrawsNothing) {
    t.emissionRate = 0;
    t.maxParticles = int32_t(GetDynamicVertexBuffer().capacity / 4 + 1);
    auto system = Make();
    system->Update(20);
    ASSERT_EQ(system->state.count, t.maxParticles);
    eRenderQueueItem item = Item();
    system->Draw(&item);
    EXPECT_TRUE(draws.empty());
}

TEST_F(ParticleTest, NonFiniteParametersDoNotCrash) {
    t.emissionRate = 0;
    t.startSize = std::nanf("");
    t.startSpeed = INFINITY;
    t.spin = INFINITY;
    auto system = Make();
    system->Update(20);
    system->Update(20);
    eRenderQueueItem item = Item();
    system->Draw(&item);
    SUCCEED();
}

// ---- Stored form ----

using effectkit::Written;

TEST_F(ParticleTest, WriteAndReadKeepEveryParameter) {
    t.maxParticles = 321, t.lifetime = 77, t.aspect = 2.5f, t.nearDistance = 3.25f, t.startColour = cColor{0x12345678u};
    t.turbulenceAmplitude = V(1, 2, 3), t.target = V(4, 5, 6), t.reservedAngle = 45.0f, t.spinDirection = 1;
    t.material = cObjectHandle{};  // references resolve only in a loading pool
    eParticleSystemTemplate read;
    cMemoryStream in(Written(t));
    ASSERT_TRUE(read.Read(in, nullptr));
    EXPECT_EQ(read.maxParticles, 321);
    EXPECT_EQ(read.lifetime, 77);
    EXPECT_EQ(read.aspect, 2.5f);
    EXPECT_EQ(read.nearDistance, 3.25f);
    EXPECT_EQ(read.startColour.value, 0x12345678u);
    EXPECT_TRUE(read.turbulenceAmplitude.IsNearlyEqual(V(1, 2, 3), 0.0f));
    EXPECT_TRUE(read.sharedState.target.IsNearlyEqual(V(4, 5, 6), 0.0f));
    EXPECT_EQ(read.reservedAngle, 45.0f);
    EXPECT_EQ(read.spinDirection, 1);
    EXPECT_EQ(Written(read), Written(t));
    eParticleSystemTemplate copy;
    copy.CopyFrom(&read);
    EXPECT_EQ(Written(copy), Written(t));
}

TEST_F(ParticleTest, OlderVersionsKeepTheConstructorValues) {
    t.aspect = 1234.5f;
    t.nearDistance = 777.25f;
    eParticleSystemTemplate five, six;
    cMemoryStream in5(effectkit::OlderChunk(Written(t), 5, {effectkit::Bits(777.25f), effectkit::Bits(1234.5f)}));
    ASSERT_TRUE(five.Read(in5, nullptr));
    EXPECT_EQ(five.aspect, 1.0f);
    EXPECT_EQ(five.nearDistance, 0.0f);
    EXPECT_EQ(in5.GetPosition(), in5.GetSize());
    cMemoryStream in6(effectkit::OlderChunk(Written(t), 6, {effectkit::Bits(777.25f)}));
    ASSERT_TRUE(six.Read(in6, nullptr));
    EXPECT_EQ(six.aspect, 1234.5f);
    EXPECT_EQ(six.nearDistance, 0.0f);
}

TEST_F(ParticleTest, ASharedTemplateReadEmitsForEverInItsOwnAxes) {
    t.shared = 1;
    eParticleSystemTemplate source;
    source.CopyFrom(&t);
    source.shared = 1, source.emissionDuration = 600, source.localSpace = 0, source.maxParticles = 4;
    eParticleSystemTemplate read;
    cMemoryStream in(Written(source));
    ASSERT_TRUE(read.Read(in, nullptr));
    EXPECT_EQ(read.emissionDuration, 0);
    EXPECT_EQ(read.localSpace, 1);
    EXPECT_EQ(read.sharedParticles.GetCount(), 4);
}

TEST_F(ParticleTest, BadChunksFailAndKeepTheTemplate) {
    eParticleSystemTemplate big;
    big.maxParticles = 65537;
    eParticleSystemTemplate read;
    read.lifetime = 55;
    log.clear();
    cMemoryStream in(Written(big));
    EXPECT_FALSE(read.Read(in, nullptr));
    EXPECT_EQ(read.maxParticles, 10);
    EXPECT_EQ(read.lifetime, 55);
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(in.GetPosition(), in.GetSize()) << "the stream is after the chunk";
    for (uint32_t version : {4u, 8u}) {
        std::vector<uint8_t> bytes = Written(t);
        std::memcpy(&bytes[8], &version, 4);
        cMemoryStream unknown(bytes);
        EXPECT_FALSE(read.Read(unknown, nullptr)) << version;
        EXPECT_EQ(unknown.GetPosition(), unknown.GetSize());
    }
}

}  // namespace
