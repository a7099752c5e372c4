/*
 * Runs the spawn statement inside a script frame and checks the entity it leaves in the first
 * temporary object: its place, aim, launch velocity, fade and flags. The fixture pushes a frame
 * whose context names the source as initiator, and a configured statement that the table-driven
 * tests copy and alter case by case. Failing runs must return 0, clear the result slot and leave
 * no entity in the world. Tests that depend on random words reseed the generators and replay the
 * sequence to learn what was drawn. The last two tests cover the stored chunk with its older
 * versions, and the script text.
 */
#include "game/entity/gcDoEntitySpawn.h"

#include "cCore/cGUID.h"
#include "cCore/cMath.h"
#include "cCore/cRandom.h"
#include "game/entity/gcAimSolvers.h"
#include "engine/world/path/ePoint.h"
#include "game/entity/gcEntityPass.h"
#include "game/script/gcScriptFrame.h"
#include "game/script/gcValNumber.h"
#include "tests/kit/kitEntity.h"
#include "tests/kit/kitModels.h"
#include "tests/kit/kitScript.h"
#include "cCore/cMemoryStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// A test that needs an absent operand skips this call, as the fade test does for negative seconds.
void Set(gcOperand& operand, float value) {
    auto* number = new gcValNumber;
    number->value = value;
    operand.SetChild(number);
}

cTransform At(float x, float y, float z) {
    cTransform t = TransformIdentity();
    t.translation = cVector3{x, y, z, 0.0f};
    return t;
}

// Maps a 32-bit word onto the range from 1 down to about -1: word 0 gives 1, 0x80000000 about 0
// and 0xFFFFFFFF about -1. A spread of 8 degrees thus reaches 8 degrees to either side.
float Draw(uint32_t word) {
    return 1.0f - 2.0f * (float(word) * 2.3283060e-10f);
}

// A source entity at (1, 2, 3) with the two-bone model, a point at
// (11, 4, 3), an event location at (0, 0, 5) and a frame that runs the
// statement with the source as initiator.
class EntitySpawn : public testing::Test {
protected:
    void SetUp() override {
        fixture = kit::MakeModelFixture();
        ePoint::GetStaticType();
        made = world.MakeTemplate("made");
        EXPECT_TRUE(made->controllerTemplates.Resize(1));
        made->controllerTemplates.SetElement(0, new kit::TestControllerTemplate);
        modelled = world.MakeTemplate("modelled");
        modelled->geometryTemplate = fixture->modelTemplate->GetHandle();
        EXPECT_TRUE(modelled->controllerTemplates.Resize(1));
        modelled->controllerTemplates.SetElement(0, new kit::TestControllerTemplate);
        source = world.Place(modelled, "source");
        source->SetTransform(At(1.0f, 2.0f, 3.0f), false);
        source->SetActive(true);
        // The point is a member and not placed by the world, so its name, id, loaded flag and
        // handle are set by hand; the selectors below find it through that handle.
        point.SetName("point");
        point.id = cGUID{0x5D00u, 1};
        point.flags |= cObject::kLoaded;
        EXPECT_TRUE(point.RegisterHandle());
        point.transform = At(11.0f, 4.0f, 3.0f);
        location = At(0.0f, 0.0f, 5.0f);
        context = gcEventContext(source, nullptr, &location);
        // The frame, context and parameters are members that die with the fixture, so this push
        // must be matched by the pop in TearDown.
        gcScriptFrame::Push(frame, &context, &params, nullptr);
        statement.entityTemplate.selector.object = made->GetHandle();
        // The point is selected for placement and aim in advance, but it counts only once a test
        // sets placement or aim to use it. By default the statement places from the source's node.
        statement.placementPoint.selector.object = point.GetHandle();
        statement.aimPoint.selector.object = point.GetHandle();
        SeedUniqueWord(77);
    }
    void TearDown() override { gcScriptFrame::Pop(frame); }

    gcEntity* Made() const { return gcEntity::Cast(params.tempObject[0]); }
    // Runs the statement keeping the result in TempObject1 (a marker before).
    float Run() {
        statement.storeResult = true;
        // The marker is not null, so a null slot after a failed run proves that the statement
        // cleared it.
        params.tempObject[0] = &point;
        return statement.Evaluate();
    }

    kit::EntityWorld world{true};
    std::unique_ptr<kit::ModelFixture> fixture;
    gcEntityTemplate* made = nullptr;
    gcEntityTemplate* modelled = nullptr;
    gcEntity* source = nullptr;
    ePoint point;
    cTransform location;
    gcEventContext context;
    gcEventParams params;
    gcScriptFrame frame;
    gcDoEntitySpawn statement;
};

TEST_F(EntitySpawn, EachPlacementPutsTheEntityWhereItSays) {
    // The expected place is read from the source's own bone matrix, so it follows the kit's model
    // and is not a copied number.
    const cVector3 tip = [&] {
        cTransform m;
        source->model.GetBoneMatrix(source->model.FindBone("tip", 0), m);
        return m.translation;
    }();
    struct Case {
        const char* what;
        uint32_t placement;
        const char* node;
        cVector3 at;
    };
    const Case cases[] = {
        {"event location", gcDoEntitySpawn::kEventLocation, "", {0.0f, 0.0f, 5.0f, 0.0f}},
        {"point", gcDoEntitySpawn::kPoint, "", {11.0f, 4.0f, 3.0f, 0.0f}},
        {"from the source itself", gcDoEntitySpawn::kFromEntityNode, "", {1.0f, 2.0f, 3.0f, 0.0f}},
        {"from the source's bone", gcDoEntitySpawn::kFromEntityNode, "tip", tip},
    };
    for (const Case& c : cases) {
        statement.placement = c.placement;
        statement.placementNode.name.SetText(c.node);
        ASSERT_EQ(Run(), 1.0f) << c.what;
        gcEntity* e = Made();
        ASSERT_NE(e, nullptr) << c.what;
        EXPECT_TRUE(e->IsActive()) << c.what;
        const cVector3 at = e->GetTransform().translation;
        EXPECT_FLOAT_EQ(at.x, c.at.x) << c.what;
        EXPECT_FLOAT_EQ(at.y, c.at.y) << c.what;
        EXPECT_FLOAT_EQ(at.z, c.at.z) << c.what;
        // Only placement from an entity records an originator here; the event location and the
        // point leave it null although the source is the initiator.
        const bool fromSource = c.placement == gcDoEntitySpawn::kFromEntityNode;
        EXPECT_EQ(e->sourceEntity.Get(), fromSource ? source : nullptr) << c.what << ": the originator";
    }
    // Placed on an entity, the new one is attached to the source at the bone named tip, index 1,
    // and the launch speed of 5 is ignored.
    statement.placement = gcDoEntitySpawn::kOnEntity;
    statement.placementNode.name.SetText("tip");
    Set(statement.launchSpeed, 5.0f);
    ASSERT_EQ(Run(), 1.0f);
    EXPECT_EQ(Made()->movementState->velocity.LengthSquared(), 0.0f) << "on an entity: no launch";
    EXPECT_EQ(Made()->parent, source);
    EXPECT_EQ(Made()->bone, 1);
    EXPECT_EQ(Made()->sourceEntity.Get(), source);
}

TEST_F(EntitySpawn, AFailedPlacementLeavesNoEntityBehind) {
    struct Case {
        const char* what;
        std::function<void(gcDoEntitySpawn&)> setUp;
    };
    // Each case breaks one thing in a statement that would otherwise succeed. Cases that set no
    // placement use the default one from the source, so an inactive source or an unknown node is
    // enough to fail them.
    const Case cases[] = {
        {"no event location", [this](gcDoEntitySpawn& s) {
             s.placement = gcDoEntitySpawn::kEventLocation;
             context.eventLocation = nullptr;
         }},
        {"unresolved point", [](gcDoEntitySpawn& s) {
             s.placement = gcDoEntitySpawn::kPoint;
             s.placementPoint.selector.object = cObjectHandle{};
         }},
        {"inactive source", [this](gcDoEntitySpawn&) { source->SetActive(false); }},
        {"a node the source lacks", [](gcDoEntitySpawn& s) { s.placementNode.name.SetText("nose"); }},
        {"aim kind 4", [](gcDoEntitySpawn& s) { s.aim = 4; }},
        {"aim entity unresolved", [](gcDoEntitySpawn& s) { s.aim = gcDoEntitySpawn::kAimEntity; }},
        {"a turn past its limit", [](gcDoEntitySpawn& s) {
             // The point lies 10 units along x and 2 along y from the source, which looks along
             // +y. Facing it takes a turn of about 79 degrees, and with no limit set even a small
             // turn is too much.
             s.aim = gcDoEntitySpawn::kAimPoint;
             s.failOutsideLimits = true;
         }},
        {"a speed that is not finite", [](gcDoEntitySpawn& s) { Set(s.launchSpeed, NAN); }},
        {"a template that does not resolve", [](gcDoEntitySpawn& s) { s.entityTemplate.selector.object = {}; }},
    };
    for (const Case& c : cases) {
        gcDoEntitySpawn s;
        s.CopyFrom(&statement);
        // Two of the cases change the shared context or source and not the copied statement, so
        // both are restored before each case.
        context.eventLocation = &location;
        source->SetActive(true);
        c.setUp(s);
        s.storeResult = true;
        params.tempObject[0] = &point;
        EXPECT_EQ(s.Evaluate(), 0.0f) << c.what;
        EXPECT_EQ(params.tempObject[0], nullptr) << c.what << ": the slot is cleared";
        int32_t ring = 0;
        // The ring is circular, so the walk ends when the next entity is the head again. The cap
        // of 10 keeps a damaged ring from looping forever.
        for (gcEntity* e = GetEntityRingHead(); e != nullptr && ring < 10; e = e->ringNext == GetEntityRingHead() ? nullptr : e->ringNext) {
            ++ring;
        }
        EXPECT_EQ(ring, 1) << c.what << ": only the source stays";
    }
    // The active list is counted after an update, by which time only the source may remain in it.
    UpdateEntityWorld(20);
    EXPECT_EQ(ActiveEntities().count, 1);
}

// Launched from the source (at (1, 2, 3), looking along +y) at 10 units a
// second towards targets 10 units ahead.
TEST_F(EntitySpawn, TheAimTurnsWithinItsLimitsAndTheSolversShapeIt) {
    gcEntity* target = world.Place(modelled, "target");
    target->SetTransform(At(1.0f, 12.0f, 3.0f), false);
    target->SetActive(true);
    // The target moves across the line of fire at 1 unit a second while the source stands still,
    // so any lead in the intercept case comes from the target alone.
    target->movementState->velocity = cVector3{1.0f, 0.0f, 0.0f, 0.0f};
    source->movementState->velocity = cVector3{0.0f, 0.0f, 0.0f, 0.0f};
    statement.aimEntity.objectSelector.kind = gcObjectSelector::kExplicit;
    statement.aimEntity.objectSelector.object = target->GetHandle();
    Set(statement.launchSpeed, 10.0f);
    const cVector3 start{1.0f, 2.0f, 3.0f, 0.0f};
    const cVector3 ahead{1.0f, 12.0f, 3.0f, 0.0f};
    cVector3 intercept;
    // The target crosses at 1 unit a second against a launch speed of 10, so the lead angle has a
    // sine of 1/10, about 5.7 degrees.
    ASSERT_TRUE(SolveInterceptPoint(start, source->movementState->velocity, ahead, target->movementState->velocity,
                                    10.0f, intercept));
    cVector3 towardsIntercept;
    towardsIntercept.SetSubtract(intercept, start);
    struct Case {
        const char* what;
        const char* node;
        float hMax, pMax, headingOffset, gravity;
        bool fail, high, predict;
        bool placed;
        float heading, pitch;
    };
    // The tip of the target is off the straight line, so zero limits hold the aim at 0 or fail it.
    // The unknown node falls back to the target's origin straight ahead, which leaves the heading
    // offset as the only turn. An offset of 30 passes a limit of 30, fails at 29.5, and with a
    // limit of 20 and no failing is cut to 20.
    const Case cases[] = {
        {"no limits turn nothing", "tip", 0, 0, 0, 0, false, false, false, true, 0.0f, 0.0f},
        {"no limits fail any turn", "tip", 0, 0, 0, 0, true, false, false, false, 0, 0},
        {"a node the model lacks aims at its origin", "nose", 90, 90, 0, 0, true, false, false, true, 0.0f, 0.0f},
        {"a turn at its limit passes", "nose", 30, 0, 30, 0, true, false, false, true, 30.0f, 0.0f},
        {"past it fails", "nose", 29.5f, 0, 30, 0, true, false, false, false, 0, 0},
        {"clamped without failing", "nose", 20, 0, 30, 0, false, false, false, true, 20.0f, 0.0f},
        {"low arc", "nose", 90, 90, 0, 1, false, false, false, true, 0.0f,
         SolveLaunchPitch(start, ahead, 10.0f, 1.0f, false, false)},
        {"high arc", "nose", 90, 90, 0, 1, false, true, false, true, 0.0f,
         SolveLaunchPitch(start, ahead, 10.0f, 1.0f, true, false)},
        {"intercept", "nose", 90, 90, 0, 0, false, false, true, true, Vec3HeadingDegrees(towardsIntercept), 0.0f},
    };
    for (const Case& c : cases) {
        gcDoEntitySpawn s;
        s.CopyFrom(&statement);
        s.aim = gcDoEntitySpawn::kAimEntity;
        s.aimNode.name.SetText(c.node);
        // The limits are set even when zero, while offset and gravity stay absent when zero, so
        // most rows run without those two operands.
        Set(s.maxHeadingChange, c.hMax);
        Set(s.maxPitchChange, c.pMax);
        if (c.headingOffset != 0.0f) Set(s.headingOffset, c.headingOffset);
        if (c.gravity != 0.0f) Set(s.gravityScale, c.gravity);
        s.failOutsideLimits = c.fail;
        s.highArc = c.high;
        s.predictIntercept = c.predict ? 1u : 0u;
        s.storeResult = true;
        // Emptying the slot keeps a row from reading the entity of the row before.
        params.tempObject[0] = nullptr;
        ASSERT_EQ(s.Evaluate(), c.placed ? 1.0f : 0.0f) << c.what;
        if (!c.placed) continue;
        gcEntity* e = Made();
        float h = 0, p = 0, r = 0;
        e->GetTransform().rotation.GetEuler(h, p, r);
        EXPECT_NEAR(h, c.heading, 1e-3f) << c.what;
        EXPECT_NEAR(p, c.pitch, 1e-3f) << c.what;
    }
}

TEST_F(EntitySpawn, TheLaunchVelocityTakesBothDrawsAndLeavesTheOrientation) {
    Set(statement.launchSpeed, 10.0f);
    Set(statement.launchHeading, 30.0f);
    Set(statement.launchPitch, 10.0f);
    // The same seed is used three times: for this run, for the replay that finds its words, and
    // for the run with spreads.
    SeedUniqueWord(5);
    ASSERT_EQ(Run(), 1.0f);
    // This is the first word the run did not use, and it marks where the run stopped in the
    // replayed sequence.
    const uint32_t next = NewUniqueWord();
    // The spread's two draws are the two words before the next one.
    SeedUniqueWord(5);
    // The replay collects words until it meets the marker, so k is the number the run consumed.
    // The spawn may draw words of its own first; only the last two belong to the spread, which
    // holds as long as nothing is drawn after them.
    uint32_t words[64] = {};
    int32_t k = 0;
    while (k < 64 && (words[k] = NewUniqueWord()) != next) ++k;
    // Fewer than two words would make the indices below negative, and 64 would mean the marker
    // never turned up.
    ASSERT_GE(k, 2);
    ASSERT_LT(k, 64);
    const uint32_t w1 = words[k - 2], w2 = words[k - 1];
    const cVector3 straight = Made()->movementState->velocity;
    // With no spread set the draws have no effect: heading 30 and pitch 10 at speed 10 give x of
    // about -4.92 and z of about 1.74. A positive heading turns towards -x.
    EXPECT_NEAR(straight.x, -10.0f * std::sin(30.0f * kDegreesToRadians) * std::cos(10.0f * kDegreesToRadians), 1e-4f);
    EXPECT_NEAR(straight.z, 10.0f * std::sin(10.0f * kDegreesToRadians), 1e-4f);

    Set(statement.headingSpread, 8.0f);
    Set(statement.pitchSpread, 4.0f);
    Set(statement.entityHeading, 45.0f);
    SeedUniqueWord(5);
    ASSERT_EQ(Run(), 1.0f);
    // Both words are drawn even when no spread is set, so adding a spread to a statement does not
    // shift the random words that later code gets.
    EXPECT_EQ(NewUniqueWord(), next) << "the same draws with spreads as without";
    // The first word goes to the heading and the second to the pitch. The results lie within 22 to
    // 38 and 6 to 14 degrees, and swapping the draws would fail the checks.
    const float h2 = (30.0f + 8.0f * Draw(w1)) * kDegreesToRadians;
    const float p2 = (10.0f + 4.0f * Draw(w2)) * kDegreesToRadians;
    const cVector3 v = Made()->movementState->velocity;
    EXPECT_NEAR(v.x, -10.0f * std::sin(h2) * std::cos(p2), 1e-4f);
    EXPECT_NEAR(v.y, 10.0f * std::cos(h2) * std::cos(p2), 1e-4f);
    EXPECT_NEAR(v.z, 10.0f * std::sin(p2), 1e-4f);
    float h = 0, p = 0, r = 0;
    Made()->GetTransform().rotation.GetEuler(h, p, r);
    EXPECT_NEAR(h, 45.0f, 1e-3f) << "the entity's own heading replaces the launch heading";
    EXPECT_NEAR(p, 10.0f, 1e-3f) << "the spread leaves the orientation";
}

TEST_F(EntitySpawn, FadeLiftControllerAndActivity) {
    struct Case {
        const char* what;
        float fadeSeconds;  // < 0: absent
        int32_t fadeTicks;
        bool fading;
    };
    // Seconds become ticks at 600 a second with the fraction cut off: 0.5 gives 300, while 0.001
    // gives 0.6 and so 0. A length of 0 must not set the fading flag either.
    const Case fades[] = {{"absent", -1.0f, 0, false}, {"half a second", 0.5f, 300, true},
                          {"below a tick", 0.001f, 0, false}};
    for (const Case& c : fades) {
        gcDoEntitySpawn s;
        s.CopyFrom(&statement);
        if (c.fadeSeconds >= 0.0f) Set(s.fadeInSeconds, c.fadeSeconds);
        s.storeResult = true;
        ASSERT_EQ(s.Evaluate(), 1.0f) << c.what;
        EXPECT_EQ(Made()->fadeLength, c.fadeTicks) << c.what;
        EXPECT_EQ((Made()->entityFlags & entityflags::FadingIn) != 0, c.fading) << c.what;
    }
    statement.entityTemplate.selector.object = modelled->GetHandle();
    statement.liftByBaseHeight = true;
    // The slot is cut to a whole number, so 0.7 means 0. Rounding would ask for slot 1, and this
    // template has only one controller.
    Set(statement.controllerSlot, 0.7f);
    statement.active = false;
    ASSERT_EQ(Run(), 1.0f);
    gcEntity* e = Made();
    // A second entity of the same template supplies the base height, so the expected value does
    // not come from the entity under test. It stands at height 0, and the spawned one must be that
    // much above the source's 3.
    gcEntity* fresh = modelled->Spawn(cGUID{}, -1, -1);
    ASSERT_NE(fresh, nullptr);
    fresh->SetTransform(At(1.0f, 2.0f, 0.0f), false);
    EXPECT_FLOAT_EQ(e->GetTransform().translation.z, 3.0f + fresh->model.GetBaseHeight());
    EXPECT_EQ(e->wantedController, 0);
    EXPECT_EQ(e->entityFlags & entityflags::Wanted, 0u);
}

TEST_F(EntitySpawn, ASlotBeyondTheFiveTemporaryObjectsIsLeftAlone) {
    // 5 is the first slot past the end, and 0xFFFFFFFF would be -1 if read as signed and slip
    // under an upper limit. In both cases the spawn still succeeds; only storing the result is
    // skipped.
    for (const uint32_t slot : {5u, 0xFFFFFFFFu}) {
        // The whole parameter block is copied, so a stray write to the iterator is noticed as well
        // as one to a slot.
        gcEventParams before = params;
        statement.storeResult = true;
        statement.resultSlot = slot;
        EXPECT_EQ(statement.Evaluate(), 1.0f) << slot;
        for (uint32_t i = 0; i < gcEventParams::kTempObjectCount; ++i) {
            EXPECT_EQ(params.tempObject[i], before.tempObject[i]) << slot;
        }
        EXPECT_EQ(params.iterator, before.iterator) << slot;
    }
}

TEST_F(EntitySpawn, ADiscardedEntityIsGoneFromTheRingTheListAndTheHandles) {
    world.localPlayer = 0;
    // The source has no such node, so the run fails at placement and the new entity has to be
    // discarded.
    statement.placementNode.name.SetText("nose");
    SeedRandom(99, 0);
    // The two words drawn here are the ones the run will take for the new entity's id. Seeding
    // again rewinds the generator, so the id can be looked up although the run returns no entity.
    // A further draw ahead of the id would break this.
    const uint32_t w0 = Random(), w1 = Random();
    SeedRandom(99, 0);
    ASSERT_EQ(Run(), 0.0f);
    EXPECT_EQ(FindObjectByNetId(cGUID{w0, w1}.NetId()), nullptr);
    EXPECT_EQ(GetEntityRingHead(), source);
    // An entity alone in the ring is its own neighbour.
    EXPECT_EQ(source->ringNext, source);
    for (int32_t i = 0; i < ActiveEntities().count; ++i) EXPECT_EQ(ActiveEntities().entities[i], source);
    UpdateEntityWorld(20);
    UpdateEntityWorld(20);
    EXPECT_EQ(ActiveEntities().count, 1);
}

TEST_F(EntitySpawn, TwoHundredActiveEntitiesLeaveNoRoom) {
    // The source is already active and counts towards the capacity, so the loop fills only the
    // remaining places and the run finds none left.
    gcEntityTemplate* idle = world.MakeTemplate("idle");
    while (ActiveEntities().count < kActiveEntityCapacity) world.Place(idle, "filler")->SetActive(true);
    EXPECT_EQ(Run(), 0.0f);
    EXPECT_EQ(params.tempObject[0], nullptr);
}

// Reads four bytes with the lowest first, so 17, 0, 0, 0 is 17. The caller must make sure that at
// + 3 is still inside the buffer.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
// Overwrites four bytes in place in the order U32At reads them; the buffer does not grow.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

TEST_F(EntitySpawn, ChunksRoundTripAndOlderVersionsLackTheLaterFields) {
    Set(statement.launchSpeed, 3.0f);
    Set(statement.controllerSlot, 1.0f);
    statement.placementNode.name.SetText("hand");
    Set(statement.placementNode.number, 2.0f);
    statement.aim = gcDoEntitySpawn::kAimPoint;
    statement.resultSlot = 3;
    statement.highArc = true;
    statement.liftByBaseHeight = true;
    // Explicit objects come back only through their loaded groups: none here.
    statement.entityTemplate.selector.object = cObjectHandle{};
    statement.placementPoint.selector.object = cObjectHandle{};
    statement.aimPoint.selector.object = cObjectHandle{};
    EXPECT_TRUE(kit::RoundTrip(statement));
    EXPECT_TRUE(kit::ReadsAndCopiesEqual(statement));

    // Without the roll, the launch angles, the fade and the offset the chunk
    // ends in five empty sub-chunks of 20 bytes and the lift byte padded to
    // a word. Chunk headers hold the offset of their end.
    const std::vector<uint8_t> v17 = kit::Written(statement);
    // The last eight bytes are the word with the lift byte and one more word after it. Going back
    // another 100 bytes, five sub-chunks of 20, reaches the first empty one.
    const size_t lift = v17.size() - 8;
    const size_t tail = lift - 100;
    // These checks confirm the computed positions before any bytes are cut: the lift byte is 1, a
    // sub-chunk marker stands at the tail and the version is the third word.
    ASSERT_EQ(v17[lift], 1u);
    ASSERT_EQ(U32At(v17, tail), 0xBBBBBBBBu);
    ASSERT_EQ(U32At(v17, 8), 17u);
    auto older = [&](uint32_t version) {
        std::vector<uint8_t> b = v17;
        // Both older versions lack the first three empty sub-chunks, 3 * 20 = 60 bytes. Version 15
        // also lacks the word with the lift byte, which makes 64.
        const uint32_t removed = version == 15 ? 64u : 60u;
        // The two sub-chunks that stay move forward by 60 bytes, so their end offsets drop by 60.
        // The lift word lies behind them and does not affect them, even in version 15.
        for (size_t at : {tail + 60, tail + 80}) PutU32(b, at + 4, U32At(b, at + 4) - 60u);
        PutU32(b, 4, U32At(b, 4) - removed);
        PutU32(b, 8, version);
        // The later bytes are erased first; cutting the tail first would move the lift word and
        // make its index wrong.
        if (version == 15) b.erase(b.begin() + long(lift), b.begin() + long(lift + 4));
        b.erase(b.begin() + long(tail), b.begin() + long(tail + 60));
        return b;
    };
    for (const uint32_t version : {15u, 16u}) {
        const std::vector<uint8_t> bytes = older(version);
        cMemoryStream stream(bytes);
        gcDoEntitySpawn read;
        ASSERT_TRUE(read.Read(stream, nullptr)) << version;
        // Ending exactly at the last byte shows that the reader skipped the missing fields without
        // taking bytes meant for others.
        EXPECT_EQ(stream.GetPosition(), bytes.size()) << version;
        EXPECT_FALSE(read.entityRoll.IsSet() || read.launchHeading.IsSet() || read.launchPitch.IsSet()) << version;
        // The lift was set when the chunk was written, so version 16 brings it back, while version
        // 15 has no byte for it and leaves it off.
        EXPECT_EQ(read.liftByBaseHeight, version == 16) << version;
        EXPECT_EQ(read.resultSlot, 3u) << version;
        EXPECT_TRUE(read.highArc) << version;
        EXPECT_STREQ(read.placementNode.Resolve().text, "hand2") << version;
    }
    // These are the versions just outside the accepted 15 to 17. The read fails but still moves to
    // the end of the chunk, so data behind it could be read on, and the statement keeps its
    // default placement.
    for (const uint32_t version : {14u, 18u}) {
        std::vector<uint8_t> bytes = v17;
        PutU32(bytes, 8, version);
        cMemoryStream stream(bytes);
        gcDoEntitySpawn read;
        EXPECT_FALSE(read.Read(stream, nullptr)) << version;
        EXPECT_EQ(stream.GetPosition(), bytes.size()) << version << ": skipped";
        EXPECT_EQ(read.placement, uint32_t(gcDoEntitySpawn::kFromEntityNode)) << version;
    }
}

TEST_F(EntitySpawn, ScriptText) {
    struct Case {
        const char* what;
        std::function<void(gcDoEntitySpawn&)> setUp;
        const char* text;
    };
    // The preposition follows the placement: "on" when attached, "from" for a source entity and
    // "at" for the event location. A point reads "at" until a launch speed makes it "from"; an aim
    // alone does not change it. Numbers print with three decimals, so a node number of 2 shows as
    // hand2.000 although it resolves to hand2.
    const Case cases[] = {
        {"from the initiator", [](gcDoEntitySpawn&) {}, "SpawnEntity( made from <Initiator> )"},
        {"stored, on a node with a number",
         [](gcDoEntitySpawn& s) {
             s.storeResult = true;
             s.placement = gcDoEntitySpawn::kOnEntity;
             s.placementNode.name.SetText("hand");
             Set(s.placementNode.number, 2.0f);
         },
         "??? = SpawnEntity( made on <Initiator>.hand2.000 )"},
        {"at the event location", [](gcDoEntitySpawn& s) { s.placement = gcDoEntitySpawn::kEventLocation; },
         "SpawnEntity( made at EventLocation )"},
        {"launched from a point",
         [](gcDoEntitySpawn& s) {
             s.placement = gcDoEntitySpawn::kPoint;
             Set(s.launchSpeed, 1.0f);
         },
         "SpawnEntity( made from point )"},
        {"an aim entity naming nothing", [](gcDoEntitySpawn& s) { s.aim = gcDoEntitySpawn::kAimEntity; },
         "SpawnEntity( made from <Initiator> to <none> )"},
        {"aimed at a node, with a controller slot and a fade",
         [](gcDoEntitySpawn& s) {
             s.aim = gcDoEntitySpawn::kAimEntity;
             s.aimEntity.objectSelector.kind = gcObjectSelector::kInitiator;
             s.aimNode.name.SetText("tip");
             Set(s.controllerSlot, 1.0f);
             Set(s.fadeInSeconds, 0.5f);
         },
         "SpawnEntity( made[Controller slot 1.000] from <Initiator> to <Initiator>.tip, over 0.500 seconds )"},
        {"at a point, to the event location",
         [](gcDoEntitySpawn& s) {
             s.placement = gcDoEntitySpawn::kPoint;
             s.aim = gcDoEntitySpawn::kAimEventLocation;
         },
         "SpawnEntity( made at point to EventLocation )"},
    };
    for (const Case& c : cases) {
        gcDoEntitySpawn s;
        // The copy brings along the template and the point from the fixture, which is where the
        // names made and point in the expected texts come from.
        s.CopyFrom(&statement);
        c.setUp(s);
        std::string text;
        s.ToScriptText(text);
        EXPECT_EQ(text, c.text) << c.what;
    }
}

}  // namespace
