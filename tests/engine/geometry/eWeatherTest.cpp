/*
 * Follows a weather system and its particle effects from their random seeds to the drawn vertices.
 * The wind tests predict the targets by replaying the same random words, then check the blend
 * towards them and the movement handed to the effects. The chunk tests cover the stored forms, and
 * the rest steps particles through their wrapping box and compares the recorded quads with values
 * worked out by hand or by a slow count. Because predictions reseed the same generators, the
 * number and order of random draws is part of what is checked.
 */
#include "engine/geometry/eWeatherEffect.h"
#include "engine/geometry/eWeatherSystem.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cGUID.h"
#include "cCore/cMemoryStream.h"
#include "cCore/cRandom.h"
#include "engine/geometry/eEffectClasses.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/eScene.h"
#include "tests/engine/geometry/EffectsTestKit.h"
#include "tests/engine/video/VideoTestKit.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitWorldData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Turns a random word into the signed share the wind targets use. It runs downwards: a unit value
// of 0 gives 1, 0.5 gives 0 and 1 would give -1.
float SignedUnit(uint32_t word) { return 1.0f - 2.0f * UnitFromWord(word); }

// ---- The wind ----

class Wind : public testing::Test {
protected:
    // Fixes both generators, the unique words behind the wind targets and the one behind
    // RandomFloatSigned, so that every run sees the same numbers.
    void SetUp() override {
        RegisterEffectClasses();
        SeedUniqueWord(77);
        SeedRandom(5, 0);
    }
    effectskit::TemplateObjects objects;
};

TEST_F(Wind, AChangeIntervalOf0PicksANewTargetInEveryStep) {
    eWeatherSystem system;
    // The variation only ever adds: at a speed of 5 the target lies between 5 and 7, and the
    // negative half of the draws is cut to exactly 5 by the max below.
    system.speedVariation = 40.0f;
    system.Initialise(nullptr, 0);
    // The targets four words at a time: interval extra, pitch, heading, speed.
    SeedUniqueWord(77);
    std::vector<cVector3> directions;
    std::vector<float> strengths;
    for (int step = 0; step < 3; ++step) {
        // Drawn and dropped. With an interval of 0 the extra time comes to nothing, but leaving
        // the word out would shift the three behind it.
        NewUniqueWord();
        const float pitch = std::clamp(system.pitchRange * SignedUnit(NewUniqueWord()) + system.pitchCentre, -90.0f, 90.0f);
        const float heading = system.headingRange * SignedUnit(NewUniqueWord()) + system.headingCentre;
        cVector3 direction;
        direction.SetFromHeadingPitch(heading, pitch);
        directions.push_back(direction);
        strengths.push_back(system.speed + std::max(0.0f, system.speed * 0.01f * system.speedVariation *
                                                              SignedUnit(NewUniqueWord())));
    }
    // Back to the start of the words the predictions used. Each Update has to draw exactly four,
    // in the same order, or every later step is off.
    SeedUniqueWord(77);
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        system.Update(20);
        // The new countdown is 0 and the 20 ticks come off it in the same step, so the next step
        // finds it run out again.
        EXPECT_EQ(system.countdown, -20);
        EXPECT_FLOAT_EQ(system.targetDirection.x, directions[size_t(step)].x);
        EXPECT_FLOAT_EQ(system.targetDirection.y, directions[size_t(step)].y);
        EXPECT_FLOAT_EQ(system.targetDirection.z, directions[size_t(step)].z);
        EXPECT_EQ(system.targetStrength, strengths[size_t(step)]);
    }

    // With an interval the target holds until the countdown runs out.
    system.changeInterval = 600;
    system.intervalVariation = 0.0f;
    system.Update(20);
    // The countdown was still -20 from the loop, so this step picks a target, sets 600 and takes
    // its 20 ticks off.
    EXPECT_EQ(system.countdown, 580);
    const cVector3 held = system.targetDirection;
    system.Update(20);
    EXPECT_EQ(system.targetDirection.x, held.x);
    EXPECT_EQ(system.countdown, 560);
}

// One wind setting and the bounds its targets must keep. With centre 170 and range 45 the headings
// would run from 125 to 215; the clamp ends them at 180.
struct Range {
    const char* name;
    float headingCentre, headingRange, pitchCentre, pitchRange;
    float lowHeading, highHeading, lowPitch, highPitch;
};
const Range kRanges[] = {
    {"PitchAroundMinus45", 0.0f, 45.0f, -45.0f, 30.0f, -45.0f, 45.0f, -75.0f, -15.0f},
    {"HeadingClampedAt180", 170.0f, 45.0f, 0.0f, 0.0f, 125.0f, 180.0f, 0.0f, 0.0f},
    {"PitchClampedAt90", 0.0f, 0.0f, 80.0f, 40.0f, 0.0f, 0.0f, 40.0f, 90.0f},
};
class WindRanges : public Wind, public testing::WithParamInterface<Range> {};

TEST_P(WindRanges, TargetsStayInsideTheirRangesAndTheClamp) {
    const Range& r = GetParam();
    eWeatherSystem system;
    system.headingCentre = r.headingCentre;
    system.headingRange = r.headingRange;
    system.pitchCentre = r.pitchCentre;
    system.pitchRange = r.pitchRange;
    system.Initialise(nullptr, 0);
    int atHighEnd = 0;
    for (int step = 0; step < 2000; ++step) {
        // The change interval keeps its default, with which every step picks a new target, so the
        // loop measures 2000 separate draws.
        system.Update(20);
        float heading = 0.0f, pitch = 0.0f;
        Vec3YawPitchDegrees(system.targetDirection, heading, pitch);
        // A heading clamped to 180 can come back from the vector as about -180. Without the turn
        // it would fail the lower bound and be missed at the high end.
        if (r.highHeading == 180.0f && heading < -179.99f) heading += 360.0f;  // the same direction
        ASSERT_GE(heading, r.lowHeading - 1e-3f) << step;
        ASSERT_LE(heading, r.highHeading + 1e-3f) << step;
        if (r.pitchRange != 0.0f) {  // straight up has no heading to test
            ASSERT_GE(pitch, r.lowPitch - 1e-3f) << step;
            ASSERT_LE(pitch, r.highPitch + 1e-3f) << step;
            if (pitch > r.highPitch - 1e-3f) ++atHighEnd;
        } else if (heading > r.highHeading - 1e-3f) {
            ++atHighEnd;
        }
    }
    // A clamped range stops a share of the draws at its end; an open one does not.
    const bool clamped = r.highHeading == 180.0f || r.highPitch == 90.0f;
    // For the clamped heading 35 of the 90 degrees lie past 180, so about 780 of 2000 draws end
    // there; for the clamped pitch it is 30 of 80, about 750. In the open range of 60 degrees a
    // draw lands within 0.001 of the end almost never. Both limits leave wide room.
    if (clamped) {
        EXPECT_GT(atHighEnd, 200);
    } else {
        EXPECT_LT(atHighEnd, 10);
    }
}
INSTANTIATE_TEST_SUITE_P(Wind, WindRanges, testing::ValuesIn(kRanges), kit::CaseName());

TEST_F(Wind, BlendsOncePerStepWhateverTheTicksAndMovesTheEffects) {
    auto* weather = objects.Add<eWeatherEffectTemplate>();
    weather->count = 1;
    // Without a fall or a variation of its own, the one particle moves by the wind alone.
    weather->fallSpeed = 0.0f;
    weather->windVariation = 0.0f;
    weather->depth = 1000.0f;  // no wrap in this test
    eWeatherSystem systems[2];
    for (eWeatherSystem& system : systems) {
        ASSERT_TRUE(system.effectTemplates.Resize(2));
        system.effectTemplates[0] = weather->GetHandle();  // the second resolves to nothing
        // Long enough that the target picked in the first update still holds in the second.
        system.changeInterval = 6000;
        system.Initialise(objects.Pool(), 0);
        ASSERT_NE(eWeatherEffect::Cast(system.effects.GetElement(0)), nullptr);
        EXPECT_EQ(system.effects.GetElement(1), nullptr);
    }
    SeedUniqueWord(3);
    // Same words, ten times the ticks. The blend is a fixed 2 percent per call, so both systems
    // must arrive at the same wind.
    systems[0].Update(20);
    SeedUniqueWord(3);
    systems[1].Update(200);
    EXPECT_EQ(systems[0].windStrength, systems[1].windStrength);
    EXPECT_EQ(systems[0].windDirection.x, systems[1].windDirection.x);
    EXPECT_EQ(systems[0].windDirection.z, systems[1].windDirection.z);
    // The wind starts at the default speed of 5 and goes 2 percent of the way: a target of 6 would
    // give 4.9 + 0.12 = 5.02.
    EXPECT_EQ(systems[0].windStrength, 5.0f * 0.98f + systems[0].targetStrength * 0.02f);

    // The effect moves by the step's wind movement: direction x ticks / 600 x strength.
    for (int i = 0; i < 2; ++i) {
        eWeatherSystem& system = systems[i];
        const float ticks = i == 0 ? 20.0f : 200.0f;
        const cVector3 before = eWeatherEffect::Cast(system.effects.GetElement(0))->particles[0];
        SeedUniqueWord(4);
        system.Update(int32_t(ticks));
        const cVector3 after = eWeatherEffect::Cast(system.effects.GetElement(0))->particles[0];
        // Uses the strength and direction as they stand after the update, so the effect has to be
        // moved by the wind already blended in this step. At strength 5, 20 ticks make about 0.167
        // units.
        const float moved = ticks / 600.0f * system.windStrength;
        EXPECT_NEAR(after.x - before.x, system.windDirection.x * moved, 1e-4f) << i;
        EXPECT_NEAR(after.z - before.z, system.windDirection.z * moved, 1e-4f) << i;
    }
}

TEST_F(Wind, TheAccessorGivesTheCurrentSystemsWindUntilThatSystemGoes) {
    eWind wind;
    EXPECT_FALSE(GetCurrentWind(&wind));
    EXPECT_EQ(wind.strength, 0.0f);
    auto older = std::make_unique<eWeatherSystem>();
    // Constructing a system is enough to make it the current one, but it gives a wind only once
    // initialised.
    EXPECT_EQ(GetCurrentWeatherSystem(), older.get());
    auto newer = std::make_unique<eWeatherSystem>();  // the next map's, made before the old one goes
    newer->speed = 7.0f;
    // A level wind, which at the default heading points along +y; hence the 1 expected for
    // direction.y.
    newer->pitchCentre = 0.0f;
    newer->Initialise(nullptr, 0);
    // The older system is no longer the current one, so its end must leave the current pointer
    // alone. A destructor that cleared it regardless would fail the next check.
    older.reset();
    ASSERT_TRUE(GetCurrentWind(&wind));
    EXPECT_EQ(wind.strength, 7.0f);
    EXPECT_FLOAT_EQ(wind.direction.y, 1.0f);
    newer.reset();
    EXPECT_FALSE(GetCurrentWind(&wind));
    EXPECT_EQ(GetCurrentWeatherSystem(), nullptr);
}

TEST_F(Wind, AttachedEffectsJoinTheSecondListAndLeaveIt) {
    auto* weather = objects.Add<eWeatherEffectTemplate>();
    eWeatherSystem system;
    ASSERT_TRUE(system.effectTemplates.Resize(2));
    system.effectTemplates[0] = weather->GetHandle();
    system.effectTemplates[1] = weather->GetHandle();
    system.Initialise(objects.Pool(), 0);
    eScene scene;
    system.AttachToScene(&scene);
    eGeom* first = eGeom::Cast(system.effects.GetElement(0));
    eGeom* second = eGeom::Cast(system.effects.GetElement(1));
    // The scene's list is a ring: it points at the first effect, and the last one's sceneNext
    // leads back there.
    EXPECT_EQ(scene.dynamicLists[1], first);
    EXPECT_EQ(first->sceneNext, second);
    EXPECT_EQ(second->sceneNext, first);
    for (eGeom* effect : {first, second}) {
        EXPECT_EQ(effect->scene, &scene);
        EXPECT_EQ(effect->flags & (geomflags::OwnList | geomflags::TransformDirty),
                  geomflags::OwnList | geomflags::TransformDirty);
        EXPECT_TRUE(effect->IsPending());
    }
    system.AttachToScene(&scene);  // again: nothing doubles
    EXPECT_EQ(second->sceneNext, first);
    // Attaching left both effects pending, so the pending transforms are worked off before the
    // effects are detached and go away with the system.
    DrainPendingTransforms();
    system.DetachFromScene();
    EXPECT_EQ(scene.dynamicLists[1], nullptr);
    EXPECT_EQ(first->scene, nullptr);
}

// ---- Stored forms ----

class WeatherChunks : public Wind {
protected:
    effectskit::GeometryLogLines log;
};

TEST_F(WeatherChunks, TheTemplateStoresDepthBeforeTheDirectionAndFarFadeBeforeNearFade) {
    eWeatherEffectTemplate named;
    named.SetName("rain");
    const uint32_t count = 321;
    // Ten different values, so two fields read in each other's place show up.
    const float floats[10] = {60.0f, 10.0f, -80.0f, 9.0f, 0.5f, 7.0f, 1.5f, 0.05f, 0.75f, 12.0f};
    const float streaks[4] = {20.0f, 3.0f, 11.0f, 90.0f};
    cMemoryStream out;
    cChunkWriter chunk;
    // The chunk is put together field by field instead of with the template's Write, because a
    // round trip alone would not notice an order that is wrong in the same way on both sides.
    chunk.Begin(out, 4);
    named.eGeomTemplate::Write(out);
    chunk.WriteUInt32(0xFFFFFFFFu);  // no material
    chunk.WriteUInt32(count);
    for (float value : floats) chunk.WriteFloat(value);
    chunk.WriteUInt8(2);  // any byte but 0 is true
    for (float value : streaks) chunk.WriteFloat(value);
    chunk.End();
    const std::vector<uint8_t> bytes = out.Bytes();
    cMemoryStream in(bytes);
    auto* t = objects.Make<eWeatherEffectTemplate>();
    ASSERT_TRUE(t->Read(in, objects.Pool()));
    EXPECT_EQ(t->count, count);
    const float read[10] = {t->depth, t->heading, t->pitch, t->fallSpeed, t->nearDistance,
                            t->farFade, t->nearFade, t->size, t->windFactor, t->windVariation};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(read[i], floats[i]) << i;
    EXPECT_EQ(t->streak, 1);
    EXPECT_EQ(t->streakScale, 20.0f);
    EXPECT_EQ(t->streakStart, 3.0f);
    EXPECT_EQ(t->streakFull, 11.0f);
    EXPECT_EQ(t->streakLimit, 90.0f);
    EXPECT_EQ(t->GetInstanceType(), eWeatherEffect::GetStaticType());

    // Written back with the streak as 1.
    std::vector<uint8_t> rewritten = kit::Written(*t);
    std::vector<uint8_t> expected = bytes;
    expected[bytes.size() - 4 * 4 - 4 - 4] = 1;  // the streak byte before the four streak floats
    EXPECT_TRUE(kit::SameBytes(expected, rewritten));
    EXPECT_TRUE(log.lines.empty());
    delete t;
}

TEST_F(WeatherChunks, ACountAbove2000ReadsAs2000WithOneLine) {
    eWeatherEffectTemplate source;
    // Set on the member directly, past the limit. The cut happens on reading, before an effect
    // sizes its particles from the count; a billion of four floats each would need 16 GB.
    source.count = 1000000000u;
    cMemoryStream in(kit::Written(source));
    auto* t = objects.Make<eWeatherEffectTemplate>();
    ASSERT_TRUE(t->Read(in, objects.Pool()));
    EXPECT_EQ(t->count, kMaxWeatherParticles);
    EXPECT_EQ(log.lines.size(), 1u);
    eWeatherEffect effect;
    effect.geomTemplate = t;
    effect.Initialise(nullptr, 1);
    EXPECT_EQ(effect.particles.GetCount(), int32_t(kMaxWeatherParticles));
    delete t;
}

TEST_F(WeatherChunks, TheSystemRoundTripsAndBuildsItsEffectsOnRead) {
    auto* weather = objects.Add<eWeatherEffectTemplate>();
    weather->count = 40;
    auto* source = objects.Make<eWeatherSystem>();
    ASSERT_TRUE(source->effectTemplates.Resize(1));
    source->effectTemplates[0] = weather->GetHandle();
    source->headingCentre = 15.0f;
    source->headingRange = 5.0f;
    source->pitchCentre = -30.0f;
    source->pitchRange = 10.0f;
    source->speed = 2.0f;
    source->speedVariation = 25.0f;
    source->changeInterval = 1200;
    source->intervalVariation = 0.75f;
    const std::vector<uint8_t> bytes = kit::Written(*source);
    cMemoryStream in(bytes);
    auto* read = objects.Make<eWeatherSystem>();
    ASSERT_TRUE(read->Read(in, objects.Pool()));
    // Comparing the bytes covers every stored field, so a field added to the chunk is checked here
    // too once it is given a value above.
    EXPECT_TRUE(kit::SameBytes(bytes, kit::Written(*read)));
    const auto* effect = eWeatherEffect::Cast(read->effects.GetElement(0));
    ASSERT_NE(effect, nullptr);
    // Nothing here calls Initialise on the read system: Read itself has to resolve the template
    // and build the effect with its 40 particles.
    EXPECT_EQ(effect->particles.GetCount(), 40);
    // The wind starts at the centre of its ranges, without a random share, so speed and direction
    // can be predicted exactly.
    EXPECT_EQ(read->windStrength, 2.0f);
    cVector3 centre;
    centre.SetFromHeadingPitch(15.0f, -30.0f);
    EXPECT_EQ(read->windDirection.y, centre.y);

    auto* copy = objects.Make<eWeatherSystem>();
    // The countdown is running state and not stored: the copy's bytes still match those of the
    // source, although CopyFrom carries the 99 over.
    read->countdown = 99;
    copy->CopyFrom(read);
    EXPECT_TRUE(kit::SameBytes(bytes, kit::Written(*copy)));
    EXPECT_EQ(copy->countdown, 99);
    ASSERT_NE(eWeatherEffect::Cast(copy->effects.GetElement(0)), nullptr);
    // The copy has an effect object of its own with the particles at the same places. A shared
    // pointer would let two systems step one effect.
    EXPECT_NE(copy->effects.GetElement(0), read->effects.GetElement(0));
    EXPECT_EQ(eWeatherEffect::Cast(copy->effects.GetElement(0))->particles[7].x, effect->particles[7].x);
    for (eWeatherSystem* system : {source, read, copy}) delete system;
}

TEST_F(WeatherChunks, OtherVersionsFailWithTheStreamAfterTheChunk) {
    eWeatherSystem system;
    eWeatherEffectTemplate weather;
    struct Case {
        cBase* object;
        uint8_t version;
    };
    // The template is stored as version 4, so 3 and 5 try the neighbours on both sides; the system
    // is tried with 1 and 3.
    for (const Case& c : {Case{&system, 1}, Case{&system, 3}, Case{&weather, 3}, Case{&weather, 5}}) {
        std::vector<uint8_t> bytes = c.object == &system ? kit::Written(system) : kit::Written(weather);
        // The version starts at byte 8 of the stored form; the rest of the chunk stays well
        // formed, so the version alone causes the failure.
        bytes[8] = c.version;
        const size_t size = bytes.size();
        // Four foreign bytes behind the chunk. Without them the end of the chunk and the end of
        // the stream would be the same position.
        bytes.insert(bytes.end(), {9, 9, 9, 9});
        cMemoryStream in(bytes);
        log.lines.clear();
        EXPECT_FALSE(c.object->Read(in, objects.Pool())) << int(c.version);
        EXPECT_EQ(in.GetPosition(), size);
        EXPECT_EQ(log.lines.size(), 1u);
    }
}

// ---- Particles ----

class Particles : public Wind {
protected:
    // Makes an effect that moves only by the wind passed to Advance. The template stays reachable
    // through weather, so a test can read its id or change it after Initialise; a second call
    // replaces that pointer. The caller deletes the effect.
    eWeatherEffect* MakeEffect(float depth, uint32_t count) {
        weather = objects.Add<eWeatherEffectTemplate>();
        weather->depth = depth;
        weather->count = count;
        weather->fallSpeed = 0.0f;
        weather->windVariation = 0.0f;
        auto* effect = objects.Make<eWeatherEffect>();
        effect->geomTemplate = weather;
        effect->Initialise(objects.Pool(), 1);
        return effect;
    }
    eWeatherEffectTemplate* weather = nullptr;
};

// Three draws each from the generator seeded by the template's id, whatever
// its state before (the clock's at start-up), which is left as it was.
TEST_F(Particles, AreSpreadOverTheBoxByThreeDrawsEachFromTheTemplatesSeed) {
    // The box edge is the depth times 1.4142, here 28.284, so the particles lie within 14.142 of
    // the centre on each axis.
    const float e = 20.0f * 1.4142f;
    for (uint32_t before : {5u, 77u}) {
        SeedRandom(before, 3);
        eWeatherEffect* effect = MakeEffect(20.0f, 3);
        uint32_t seed = 0, counter = 0;
        // Read before the reseeding below: the seed and the counter of 3 must have survived the
        // nine draws made for the particles.
        GetRandomState(seed, counter);
        EXPECT_EQ(seed, before);
        EXPECT_EQ(counter, 3u);
        SeedRandom(weather->id.word0 ^ weather->id.word1, 0);
        for (int32_t i = 0; i < 3; ++i) {
            // The first draw goes to z and the last to x. Separate declarators are evaluated from
            // left to right, which the arguments of one call would not be.
            const float r1 = RandomFloatSigned(), r2 = RandomFloatSigned(), r3 = RandomFloatSigned();
            EXPECT_EQ(effect->particles[i].x, r3 * e / 2.0f) << i;
            EXPECT_EQ(effect->particles[i].y, r2 * e / 2.0f) << i;
            EXPECT_EQ(effect->particles[i].z, r1 * e / 2.0f) << i;
        }
        delete effect;
    }
}

TEST_F(Particles, LeavingTheBoxOnOneSideReentersOnTheOther) {
    eWeatherEffect* effect = MakeEffect(10.0f, 1);
    const float e = weather->BoxEdge(), h = e / 2.0f;
    // With an edge of 14.142 the particle at x 7.171 moves by one whole edge to -6.971. It keeps
    // the 0.1 it went too far instead of being set on the border.
    effect->particles[0] = {h + 0.1f, -h - 0.1f, 0.0f, 0.0f};
    effect->Advance(20, cVector3{0.0f, 0.0f, 0.0f, 0.0f});
    EXPECT_NEAR(effect->particles[0].x, -h + 0.1f, 1e-5f);
    EXPECT_NEAR(effect->particles[0].y, h - 0.1f, 1e-5f);

    // The fall and the wind, scaled by the wind factor.
    weather->fallSpeed = 6.0f;
    weather->windFactor = 0.5f;
    effect->particles[0] = {0.0f, 0.0f, 0.0f, 0.0f};
    // The vector is already the movement of this step, so the 20 ticks scale the fall but not the
    // wind: 1 times the factor 0.5 moves x by 0.5.
    effect->Advance(20, cVector3{1.0f, 0.0f, 0.0f, 0.0f});
    EXPECT_FLOAT_EQ(effect->particles[0].x, 0.5f);
    EXPECT_NEAR(effect->particles[0].z, -0.2f, 1e-6f);  // 1/30 s at 6 units a second, straight down
    delete effect;
}

TEST_F(Particles, ADepthOf0KeepsTheParticlesFinite) {
    eWeatherEffect* effect = MakeEffect(0.0f, 2);
    effect->particles[0] = {5.0f, 0.0f, 0.0f, 0.0f};
    effect->Advance(20, cVector3{0.5f, 0.0f, 0.0f, 0.0f});
    // The box edge is 0 here, and a wrap that divided by it would give no finite place. The
    // particle simply moves on.
    EXPECT_EQ(effect->particles[0].x, 5.5f);  // no box to wrap into
    EXPECT_TRUE(std::isfinite(effect->particles[1].x));
    delete effect;
}

// ---- Queueing and drawing ----

class WeatherDraw : public videokit::VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        RegisterEffectClasses();
        StartWindowed(64, 64);
        ASSERT_TRUE(material.RegisterHandle());
        weather = objects.Add<eWeatherEffectTemplate>();
        weather->material = material.GetHandle();
        // Initialise makes no random particles, so a test draws just those it sets with Place.
        weather->count = 0;
        // Half of this, 0.1, is the distance from a particle to the sides of its quad in the
        // expected corners.
        weather->size = 0.2f;
        weather->farFade = 0.0f;
        effect = objects.Make<eWeatherEffect>();
        effect->geomTemplate = weather;
        effect->Initialise(objects.Pool(), 1);
    }
    void TearDown() override {
        // The effect goes first, while the video that the base class set up is still there.
        delete effect;
        VideoTest::TearDown();
    }

    // The particles at these places.
    void Place(const std::vector<cVector3>& places) {
        ASSERT_TRUE(effect->particles.Resize(int32_t(places.size())));
        for (size_t i = 0; i < places.size(); ++i) effect->particles[int32_t(i)] = places[i];
    }

    // Submitted and flushed once; the drawn vertices.
    std::vector<effectskit::DynamicVertex> Draw(float factor = 1.0f) {
        auto queue = effectskit::QueueWithCameras({}, 1);
        eSubmitArgs args;
        // An effect queues once per stamp, so a test that draws several times needs a new one for
        // each call.
        args.stamp = ++stamp;
        args.camera = &camera;
        args.queue = queue.get();
        args.argument = factor;
        effect->Submit(args);
        // Marks the end of the recording so far, so that only vertices from this flush are
        // returned and not those of an earlier Draw.
        const size_t from = videokit::Recording()->Lines().size();
        VideoBeginScene();
        queue->Flush(false);
        VideoEndScene();
        std::vector<effectskit::DynamicVertex> vertices = effectskit::DrawnVertices(from);
        return vertices;
    }

    effectskit::TemplateObjects objects;
    effectskit::RecordingWeatherMtl material;
    eWeatherEffectTemplate* weather = nullptr;
    eWeatherEffect* effect = nullptr;
    eCamera camera;
    uint32_t stamp = 0;
};

// A particle at depth "at" along the view and what becomes of it. Near 2 with a near fade of 4
// gives (4 - 2) / 4 = 0.5 at 4; depth 20 with a far fade of 5 gives (20 - 17.5) / 5 = 0.5 at 17.5.
// Both bounds belong to the range, so a particle exactly on one is still drawn, even with a fade
// of 0.
struct Fade {
    const char* name;
    float nearDistance, nearFade, depth, farFade, at;
    bool drawn;
    float fade;
};
const Fade kFades[] = {
    {"BeforeNear", 2.0f, 4.0f, 20.0f, 5.0f, 1.9f, false, 0.0f},
    {"AtNear", 2.0f, 4.0f, 20.0f, 5.0f, 2.0f, true, 0.0f},
    {"HalfwayInNearFade", 2.0f, 4.0f, 20.0f, 5.0f, 4.0f, true, 0.5f},
    {"Between", 2.0f, 4.0f, 20.0f, 5.0f, 10.0f, true, 1.0f},
    {"HalfwayInFarFade", 2.0f, 4.0f, 20.0f, 5.0f, 17.5f, true, 0.5f},
    {"AtDepth", 2.0f, 4.0f, 20.0f, 5.0f, 20.0f, true, 0.0f},
    {"BeyondDepth", 2.0f, 4.0f, 20.0f, 5.0f, 20.001f, false, 0.0f},
    {"NoNearFade", 2.0f, 0.0f, 20.0f, 0.0f, 2.0f, true, 1.0f},
    {"AtDepthWithoutFarFade", 0.0f, 0.0f, 20.0f, 0.0f, 20.0f, true, 1.0f},
};
class WeatherFades : public WeatherDraw, public testing::WithParamInterface<Fade> {};

TEST_P(WeatherFades, FadeByDepthAlongTheView) {
    const Fade& f = GetParam();
    weather->nearDistance = f.nearDistance;
    weather->nearFade = f.nearFade;
    weather->depth = f.depth;
    weather->farFade = f.farFade;
    Place({{0.0f, f.at, 0.0f, 0.0f}});  // straight ahead of the camera at the origin
    const std::vector<effectskit::DynamicVertex> vertices = Draw(0.8f);
    ASSERT_EQ(vertices.size(), f.drawn ? 4u : 0u);
    if (!f.drawn) return;
    // The factor given to Draw scales the fade: halfway in a fade the alpha is 0.5 x 0.8 = 0.4. It
    // sits in the top byte and the colour below it stays white.
    const uint32_t colour = uint32_t(RenderAlphaByte(f.fade * 0.8f)) << 24 | 0xFFFFFFu;
    // p -/+ hs X -/+ hs Z with X right and Z up: the four corners and their coordinates.
    const float corners[4][4] = {{-0.1f, -0.1f, 0, 1}, {0.1f, -0.1f, 1, 1}, {-0.1f, 0.1f, 0, 0}, {0.1f, 0.1f, 1, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(vertices[size_t(i)].position[0], corners[i][0]) << i;
        EXPECT_FLOAT_EQ(vertices[size_t(i)].position[1], f.at) << i;
        EXPECT_FLOAT_EQ(vertices[size_t(i)].position[2], corners[i][1]) << i;
        EXPECT_EQ(vertices[size_t(i)].uv[0], corners[i][2]) << i;
        EXPECT_EQ(vertices[size_t(i)].uv[1], corners[i][3]) << i;
        EXPECT_EQ(vertices[size_t(i)].colour, colour) << i;
    }
    ASSERT_EQ(material.draws.size(), 1u);
    const effectskit::MaterialDraw& draw = material.draws[0];
    EXPECT_EQ(draw.camera, &camera);
    const float values[5] = {1.0f, 0.0f, 0.01f, 9999.99f, 10000.0f};  // the geometry's scale first
    for (int i = 0; i < 5; ++i) EXPECT_EQ(draw.values[i], values[i]) << i;
}
INSTANTIATE_TEST_SUITE_P(WeatherDraw, WeatherFades, testing::ValuesIn(kFades), kit::CaseName());

TEST_F(WeatherDraw, QueuesOnceAStampAndNothingWithoutStrengthMaterialOrInSpecialPasses) {
    Place({{0.0f, 10.0f, 0.0f, 0.0f}});
    auto queue = effectskit::QueueWithCameras({}, 1);
    eSubmitArgs args;
    args.stamp = 40;
    args.camera = &camera;
    args.queue = queue.get();
    args.argument = 0.5f;
    camera.weatherFactor = 0.5f;
    effect->Submit(args);
    effect->Submit(args);
    ASSERT_EQ(queue->count, 1);
    // The argument 0.5 times the camera's weather factor 0.5.
    EXPECT_EQ(queue->items[0].opacity, 0.25f);
    EXPECT_EQ(queue->items[0].material, &material);
    EXPECT_EQ(queue->items[0].geometry, effect);
    EXPECT_EQ(effect->materialFlags, material.passMask);

    camera.weatherFactor = 0.0f;
    // Each case from here on takes a new stamp. With the old one the submit would be turned away
    // as a repeat and the case would prove nothing.
    args.stamp = 41;
    effect->Submit(args);
    camera.weatherFactor = 1.0f;
    void* override = &material;
    args.stamp = 42;
    args.overrideCount = 1;
    args.overrides = &override;
    effect->Submit(args);
    args.overrideCount = 0;
    args.overrides = nullptr;
    args.stamp = 43;
    // The template keeps its handle, but the handle no longer leads to a material, so there is
    // nothing to queue the effect with.
    material.UnregisterHandle();
    effect->Submit(args);
    EXPECT_EQ(queue->count, 1);
}

TEST_F(WeatherDraw, ADepthOf0DrawsNothing) {
    weather->depth = 0.0f;
    // The particle lies at depth 0, inside the range from -1 to 0, so only the depth of 0 itself
    // can keep it from being drawn.
    weather->nearDistance = -1.0f;
    Place({{0.0f, 0.0f, 0.0f, 0.0f}});
    EXPECT_TRUE(Draw().empty());
    EXPECT_TRUE(material.draws.empty());
}

// Corners of the quad of the particle at p along the axes a and b.
void ExpectQuad(const std::vector<effectskit::DynamicVertex>& v, const cVector3& p, const cVector3& a,
                const cVector3& b, float hs) {
    ASSERT_EQ(v.size(), 4u);
    // The corners in drawing order, as signs for a and b. The axes are not normalised: with hs 0.1
    // an axis of length 33 makes a side of 6.6.
    const float signs[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 3; ++k) {
            const float expected = p.Get(k) + signs[i][0] * hs * a.Get(k) + signs[i][1] * hs * b.Get(k);
            EXPECT_NEAR(v[size_t(i)].position[k], expected, 1e-4f) << "corner " << i << " axis " << k;
        }
    }
}

TEST_F(WeatherDraw, StreaksFollowTheMotionRelativeToTheCamera) {
    weather->streak = 1;
    const cVector3 p{0.0f, 10.0f, 0.0f, 0.0f};
    Place({p});
    const cVector3 x{1, 0, 0, 0}, z{0, 0, 1, 0};
    // At rest, falling at 1: |v| = 0.33 stays below the streak start 2.5.
    ExpectQuad(Draw(), p, x, z, 0.1f);
    // Falling at 100: v = (0, 0, 33), past the full length: the quad runs along
    // it, its other axis along v x forward.
    weather->fallSpeed = 100.0f;
    ExpectQuad(Draw(), p, cVector3{0.0f, 0.0f, 33.0f, 0.0f}, cVector3{-1.0f, 0.0f, 0.0f, 0.0f}, 0.1f);
    // The camera moving along with the fall halves v: 16.5.
    camera.smoothedMovement = {0.0f, 0.0f, -1.65f, 0.0f};
    // The movement counts ten times: 33 - 1.65 x 10 = 16.5. Only the long axis gets shorter; the
    // side axis keeps its unit length.
    ExpectQuad(Draw(), p, cVector3{0.0f, 0.0f, 16.5f, 0.0f}, cVector3{-1.0f, 0.0f, 0.0f, 0.0f}, 0.1f);
}

TEST_F(WeatherDraw, AStreakAlongTheViewKeepsTheCamerasUpAsItsSecondAxis) {
    weather->streak = 1;
    weather->fallSpeed = 100.0f;
    cTransform down;
    down.SetIdentity();
    // Looking straight down, motion and view lie on one line. Their cross product is zero and
    // gives no second axis, so the camera's up has to stand in.
    down.rotation.SetFromDirection(cVector3{0.0f, 0.0f, -1.0f, 0.0f});
    camera.SetViewTransform(down, true);
    const cVector3 p{0.0f, 0.0f, -10.0f, 0.0f};
    Place({p});
    const std::vector<effectskit::DynamicVertex> v = Draw();
    ExpectQuad(v, p, cVector3{0.0f, 0.0f, 33.0f, 0.0f}, camera.view.rotation.row2, 0.1f);
    for (const effectskit::DynamicVertex& vertex : v)
        for (float c : vertex.position) EXPECT_TRUE(std::isfinite(c));
}

// The count the draw must reach: each stored particle moved by whole box
// edges (27 shifts) into the view box, then tested against the depth range.
uint32_t BruteForceCount(const eWeatherEffect& effect, const eCamera& camera) {
    const eWeatherEffectTemplate& t = *effect.GetWeatherTemplate();
    // Worked in double, but from the same float factor, so that the box edge agrees with the
    // template's.
    const double e = double(t.depth) * double(1.4142f), h = e / 2.0;
    const cVector3& eye = camera.view.translation;
    const cVector3& forward = camera.view.rotation.row1;
    double offset[3], centre[3];
    for (int k = 0; k < 3; ++k) {
        // Folds the eye into the box around the origin, where the particles are stored. With depth
        // 12 the edge is 16.970, and an eye at 103.7 becomes 103.7 - 6 x 16.970 = 1.88.
        offset[k] = double(eye.Get(k)) - e * std::floor((double(eye.Get(k)) + h) / e);
        // The view box has its centre half the depth ahead of the eye, so that it covers what the
        // camera can see and little behind it.
        centre[k] = offset[k] + double(forward.Get(k)) * t.depth / 2.0;
    }
    uint32_t count = 0;
    for (int32_t i = 0; i < effect.particles.GetCount(); ++i) {
        // The digits of shift in base 3 give -1, 0 or +1 edge for each axis; 13 is no shift at
        // all. One edge either way is enough, because the folded eye is at most half an edge from
        // the origin.
        for (int shift = 0; shift < 27; ++shift) {
            double p[3];
            bool inBox = true;
            for (int k = 0, s = shift; k < 3; ++k, s /= 3) {
                p[k] = double(effect.particles[i].Get(k)) + e * double(s % 3 - 1);
                inBox = inBox && p[k] >= centre[k] - h && p[k] <= centre[k] + h;
            }
            if (!inBox) continue;
            double d = 0.0;
            for (int k = 0; k < 3; ++k) d += (p[k] - offset[k]) * double(forward.Get(k));
            // Being in the box is not enough: its corners reach in front of the near distance and
            // beyond the depth, so the distance along the view decides.
            if (d >= t.nearDistance && d <= t.depth) ++count;
            // The box is one edge wide, so a particle has one place in it. Stopping here also
            // keeps one that lies exactly on a border from counting twice.
            break;
        }
    }
    // The draw stops at the same limit, so a higher count has to be cut before the two are
    // compared.
    return std::min(count, kMaxWeatherParticles);
}

TEST_F(WeatherDraw, DrawsTheQuadsABruteForceCountFindsUpTo2000) {
    weather->depth = 12.0f;
    weather->nearDistance = 1.0f;
    weather->count = 3200;  // more than the list holds
    effect->Initialise(objects.Pool(), 1);
    struct View {
        cVector3 eye;
        float heading, pitch;
    };
    // The first eye needs no fold, the second folds by several edges, and the third lies just past
    // half an edge: -8.49 against -8.485, so x and y come out on the opposite side at 8.48.
    const View views[] = {{{0, 0, 0, 0}, 0.0f, 0.0f},
                          {{103.7f, -57.2f, 13.0f, 0}, 35.0f, -20.0f},
                          {{-8.49f, -8.49f, -200.0f, 0}, -140.0f, 60.0f}};
    bool capped = false;
    for (const View& view : views) {
        cTransform placement;
        placement.rotation.SetFromHeadingPitch(view.heading, view.pitch);
        placement.translation = view.eye;
        camera.SetViewTransform(placement, true);
        const uint32_t expected = BruteForceCount(*effect, camera);
        SCOPED_TRACE(expected);
        // Two empty results would agree as well, so every view has to show something.
        EXPECT_GT(expected, 0u);
        EXPECT_EQ(Draw().size(), size_t(expected) * 4);
        capped = capped || expected == kMaxWeatherParticles;
    }
    // At least one view must reach the limit, or the cut at 2000 would go untested.
    EXPECT_TRUE(capped);
    // With the list not full, every visible particle is drawn.
    weather->count = 1000;
    // The particles are made anew, but the camera keeps the last view with its eye at z -200,
    // which the tile origin below depends on.
    effect->Initialise(objects.Pool(), 1);
    const uint32_t expected = BruteForceCount(*effect, camera);
    EXPECT_LT(expected, kMaxWeatherParticles);
    EXPECT_EQ(Draw().size(), size_t(expected) * 4);
    // The world transform carries the tile origin, a whole number of box edges.
    const float origin = material.draws.back().world.m[3][2];
    const float edges = origin / weather->BoxEdge();
    // A fraction of an edge here would make the particles jump against the world whenever the eye
    // passes into the next tile.
    EXPECT_NEAR(edges, std::round(edges), 1e-3f);
    EXPECT_NEAR(std::round(edges), std::floor((-200.0f + weather->BoxEdge() / 2.0f) / weather->BoxEdge()), 0.0f);
}

}  // namespace
