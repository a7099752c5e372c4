// The controller's block of the replicated state in the full walks, written
// by one entity and read into a second of the same template, and how
// animation configurations are named on the wire.
#include "cCore/cBitStream.h"
#include "engine/geometry/eAnimation.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityAnimationConfig.h"
#include "game/entity/gcEntityAnimationSets.h"
#include "game/entity/gcEntityLog.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/entity/gcSimpleController.h"
#include "game/flow/gcSyncContext.h"
#include "tests/kit/kitAnimations.h"
#include "tests/kit/kitEntity.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Both entities share one template with two controllers. Slot 0 is the current one and owns the
// animation sets; slot 1 shows what a controller that is not current writes and accepts.
class ControllerSync : public testing::Test {
protected:
    void SetUp() override {
        idle = MakeAnimation("idle", 100, true);
        swing = MakeAnimation("swing", 100, false);
        entityTemplate = world.MakeTemplate("fighter");
        ASSERT_TRUE(entityTemplate->controllerTemplates.Resize(2));
        controllerTemplate = new gcStationaryControllerTemplate;
        entityTemplate->controllerTemplates.SetElement(0, controllerTemplate);
        entityTemplate->controllerTemplates.SetElement(1, new gcStationaryControllerTemplate);
        ASSERT_TRUE(controllerTemplate->animationSets.Resize(2));
        // Each set holds three configurations, two on the looping "idle" and the last on "swing".
        // They are separate objects even where they share an animation, so comparing pointers
        // shows that exactly the right set and element came back.
        for (uint32_t s = 0; s < 2; ++s) {
            auto* set = new gcEntityAnimationConfigSet;
            ASSERT_TRUE(set->Resize(3));
            for (uint32_t i = 0; i < 3; ++i) {
                auto* config = new gcEntityAnimationConfig;
                config->animation = (i == 2 ? swing : idle)->GetHandle();
                set->elements.SetElement(i, config);
            }
            controllerTemplate->animationSets.SetElement(s, set);
        }
        writer = world.Place(entityTemplate, "writer");
        reader = world.Place(entityTemplate, "reader");
        // Starting an animation needs layers to put it on.
        for (gcEntity* entity : {writer, reader}) ASSERT_TRUE(entity->model.layers.Resize(4));
        ASSERT_TRUE(Of(writer)->IsCurrent());
        ASSERT_TRUE(Of(reader)->IsCurrent());
        SetEntityLogSink([this](const std::string& line) { lines.push_back(line); });
    }
    void TearDown() override { SetEntityLogSink({}); }
    eAnimation* MakeAnimation(const char* name, int32_t length, bool loops) {
        animations.push_back(kit::MakeTimedAnimation(name, length, loops));
        EXPECT_NE(animations.back(), nullptr);
        return animations.back().get();
    }
    // Index 0 is the current controller, 1 the other one of the same entity.
    static gcEntityController* Of(gcEntity* entity, uint32_t index = 0) {
        return gcEntityController::Cast(entity->controllers.GetElement(index));
    }
    gcEntityAnimationConfig* ConfigAt(uint32_t set, uint32_t element) const {
        return controllerTemplate->GetAnimationSet(int32_t(set))->GetConfig(int32_t(element));
    }
    // Writes the controller's block; the bits written.
    int32_t Write(gcEntityController* controller, bool force) {
        // A fresh stream over the buffer starts again at bit 0, so the returned position is the
        // size of this block alone.
        stream = cBitStream(buffer, sizeof buffer);
        gcSyncContext context(gcSyncContext::kFullWrite);
        context.writer = &stream;
        context.force = force ? 1 : 0;
        EXPECT_EQ(controller->SyncState(context), 0);
        return stream.position;
    }
    void Read(gcEntityController* controller, bool force) {
        cBitStream in(buffer, sizeof buffer);
        gcSyncContext context(gcSyncContext::kFullRead);
        context.reader = &in;
        context.force = force ? 1 : 0;
        EXPECT_EQ(controller->SyncState(context), 0);
    }
    // Starts a configuration on the writer the way the movement step does.
    void Start(gcEntityAnimationConfig* config, int32_t offset) {
        // PlayAnimationConfig leaves the configuration pending; the movement step makes it
        // current. Zero ticks keep the animation at the given offset, so tests can expect that
        // exact time.
        Of(writer)->PlayAnimationConfig(config, offset, false);
        Of(writer)->MoveStep(0);
        ASSERT_EQ(Of(writer)->currentConfig, config);
    }

    // Declared before the world so that they outlive it: members are destroyed in reverse order,
    // and the configurations hold handles to these animations.
    std::vector<std::unique_ptr<eAnimation>> animations;
    kit::EntityWorld world;
    eAnimation* idle = nullptr;
    eAnimation* swing = nullptr;
    gcEntityTemplate* entityTemplate = nullptr;
    gcStationaryControllerTemplate* controllerTemplate = nullptr;
    gcEntity* writer = nullptr;
    gcEntity* reader = nullptr;
    uint8_t buffer[256] = {};
    cBitStream stream;
    std::vector<std::string> lines;
};

TEST_F(ControllerSync, OnlyTheCurrentControllerIsActiveUnlessForcedAndEqualFactorsCostOneBitEach) {
    // Presence, active, no attack state, no configuration, time scale 1.0
    // (two compact bits) and three equal factors.
    EXPECT_EQ(Write(Of(writer), false), 1 + 1 + 1 + 1 + 2 + 3);
    // An inactive block ends after its presence and active bits. Forcing, as the next line does,
    // writes the rest too.
    EXPECT_EQ(Write(Of(writer, 1), false), 1 + 1);  // not current: inactive
    EXPECT_GT(Write(Of(writer, 1), true), 2);
    // The factors no longer agree, so this one is written out: 1 + 2 + 8 = 11 bits on top of the 9
    // above, 20 in all.
    writer->movementState->facingFactors[1] = 0.5f;
    EXPECT_EQ(Write(Of(writer), false), 1 + 1 + 1 + 1 + 2 + 3 + 11);  // 0.5: a compact bit and 2.8 fixed point
}

TEST_F(ControllerSync, AForcedReadRestartsTheAnimationAtTheReceivedTimeAndTakesEverything) {
    Start(ConfigAt(1, 2), 30);
    // The count travels in three bits, so 13 arrives as 13 & 7 = 5.
    Of(writer)->animationStartCount = 13;
    // No movement step follows, so this stays pending beside the playing configuration, and the
    // block has to carry both with their own times.
    Of(writer)->PlayAnimationConfig(ConfigAt(0, 1), 7, false);
    writer->movementState->timeScale = 0.5f;
    writer->movementState->facingFactors[2] = 0.25f;
    Write(Of(writer), true);
    Read(Of(reader), true);
    gcEntityController* got = Of(reader);
    EXPECT_EQ(got->currentConfig, ConfigAt(1, 2));
    EXPECT_EQ(got->animationStartCount, 13 & 7);
    const eAnimationLayer* top = reader->model.GetAnimationLayers();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->animation, swing->GetHandle());
    // The layer is already running at 30 right after the read: a forced read starts the animation
    // itself and does not leave it to the next movement step.
    EXPECT_EQ(top->Ticks(), 30);
    EXPECT_EQ(reader->model.layerCount, 1);
    EXPECT_EQ(got->pendingConfig, ConfigAt(0, 1));
    EXPECT_EQ(got->pendingStartOffset, 7);
    EXPECT_FLOAT_EQ(reader->movementState->timeScale, 0.5f);
    EXPECT_FLOAT_EQ(reader->movementState->facingFactors[2], 0.25f);
    EXPECT_FLOAT_EQ(reader->movementState->facingFactors[0], 0.85f);
}

// An unforced read compares configuration and start count with the reader's own. A difference
// makes the received configuration pending, and the next movement step plays it. That way a
// running animation is not restarted by each update.
TEST_F(ControllerSync, AnUnforcedReadReplaysOnANewCountAndDropsOnAZeroBit) {
    Start(ConfigAt(1, 2), 40);
    Write(Of(writer), false);
    Read(Of(reader), false);
    EXPECT_EQ(Of(reader)->pendingConfig, ConfigAt(1, 2));
    EXPECT_EQ(Of(reader)->pendingStartOffset, 40);
    Of(reader)->MoveStep(0);
    ASSERT_EQ(Of(reader)->currentConfig, ConfigAt(1, 2));
    // Starting the animation has its own effect on the reader's count, so the two are made equal
    // here before the test that an identical state changes nothing.
    Of(reader)->animationStartCount = Of(writer)->animationStartCount;

    // The same configuration and count: nothing to do.
    Of(reader)->pendingConfig = nullptr;
    Write(Of(writer), false);
    Read(Of(reader), false);
    EXPECT_EQ(Of(reader)->pendingConfig, nullptr);
    // Started again on the writer: a new count replays it.
    Start(ConfigAt(1, 2), 0);
    Write(Of(writer), false);
    Read(Of(reader), false);
    EXPECT_EQ(Of(reader)->pendingConfig, ConfigAt(1, 2));
    // The configuration is the same as before, so the count alone reveals the restart. Being three
    // bits wide, it compares modulo 8.
    EXPECT_EQ(Of(reader)->animationStartCount, Of(writer)->animationStartCount & 7);

    // Nothing playing on the writer: the reader's configuration goes and its layers stop.
    Of(writer)->currentConfig = nullptr;
    Write(Of(writer), false);
    Read(Of(reader), false);
    // The missing configuration also takes effect at once, without waiting for a movement step.
    EXPECT_EQ(Of(reader)->currentConfig, nullptr);
    EXPECT_EQ(reader->model.layerCount, 0);
}

// The write is forced and from a controller that plays something, so the block is complete. The
// reader's second controller must still read through it but may not touch the model, which belongs
// to the current controller's animation.
TEST_F(ControllerSync, ANonCurrentReaderStoresOnlyTheCount) {
    Start(ConfigAt(0, 2), 0);
    Of(writer)->animationStartCount = 5;
    Write(Of(writer), true);
    gcEntityController* other = Of(reader, 1);
    Read(other, true);
    EXPECT_EQ(other->animationStartCount, 5);
    EXPECT_EQ(other->currentConfig, nullptr);
    EXPECT_EQ(reader->model.layerCount, 0);
}

TEST_F(ControllerSync, AnimationReferencesRoundTripAndWhatCannotBeNamedTravelsAsNone) {
    kit::InstallFakeAttackStates();
    ASSERT_TRUE(controllerTemplate->attackSets.Resize(1));
    // The fake states are installed and an attack set exists before this call, because
    // initialising is what creates the attack state.
    Of(writer)->Initialise(nullptr, 0);
    auto* fake = static_cast<kit::FakeAttackState*>(Of(writer)->attackState);
    ASSERT_NE(fake, nullptr);
    gcEntityAnimationConfig attackConfig;
    fake->current = &attackConfig;
    gcEntityCustomAnimation custom;
    custom.flags |= cObject::kLoaded;
    custom.id = cGUID{0x1234, 0x5678};
    ASSERT_TRUE(custom.RegisterHandle());
    // Belongs to no set, attack or custom animation, so there is nothing on the wire that could
    // name it.
    gcEntityAnimationConfig stray;

    struct Case {
        const char* name;
        gcEntityAnimationConfig* config;
        gcEntityAnimationConfig* expected;
        int32_t bits;
    };
    // A width of -1 means the size is not checked. The attack's configuration needs no index, as
    // the reader takes it from its own attack state, so it costs as little as none does.
    const Case cases[] = {{"custom", custom.GetConfig(), custom.GetConfig(), -1},
                          {"set", ConfigAt(1, 2), ConfigAt(1, 2), -1},
                          {"attack", &attackConfig, &attackConfig, 3},
                          {"none", nullptr, nullptr, 3},
                          {"unlisted", &stray, nullptr, 3}};
    for (const Case& c : cases) {
        cBitStream out(buffer, sizeof buffer);
        Of(writer)->WriteAnimationRef(out, c.config);
        if (c.bits >= 0) EXPECT_EQ(out.position, c.bits) << c.name;
        cBitStream in(buffer, sizeof buffer);
        bool ok = false;
        EXPECT_EQ(Of(writer)->ReadAnimationRef(in, &ok), c.expected) << c.name;
        EXPECT_TRUE(ok) << c.name;
        // The reader has to use exactly the bits written, or the fields after the reference would
        // be read from the wrong place.
        EXPECT_EQ(in.position, out.position) << c.name;
    }
}

// A set reference has 5 bits for the set and 6 for the element, so the largest places are 31 and
// 63. Set 32 and element 64 are the first that don't fit; cut to the field they would both become
// 0 and name a wrong configuration. They are written as none with one log line each, while element
// 63 still goes through.
TEST_F(ControllerSync, SetPlacesBeyondTheFieldsTravelAsNoneAndReadPlacesBeyondTheSetsGiveNone) {
    ASSERT_TRUE(controllerTemplate->animationSets.Resize(33));
    auto* wide = new gcEntityAnimationConfigSet;
    ASSERT_TRUE(wide->Resize(65));
    wide->elements.SetElement(64, new gcEntityAnimationConfig);
    wide->elements.SetElement(63, new gcEntityAnimationConfig);
    controllerTemplate->animationSets.SetElement(1, wide);
    auto* late = new gcEntityAnimationConfigSet;
    ASSERT_TRUE(late->Resize(1));
    late->elements.SetElement(0, new gcEntityAnimationConfig);
    controllerTemplate->animationSets.SetElement(32, late);
    struct Case {
        gcEntityAnimationConfig* config;
        gcEntityAnimationConfig* expected;
    };
    const Case cases[] = {{wide->GetConfig(64), nullptr}, {late->GetConfig(0), nullptr},
                          {wide->GetConfig(63), wide->GetConfig(63)}};
    for (const Case& c : cases) {
        lines.clear();
        cBitStream out(buffer, sizeof buffer);
        Of(writer)->WriteAnimationRef(out, c.config);
        cBitStream in(buffer, sizeof buffer);
        bool ok = false;
        EXPECT_EQ(Of(writer)->ReadAnimationRef(in, &ok), c.expected);
        EXPECT_EQ(lines.size(), c.expected == nullptr ? 1u : 0u);
        if (c.expected == nullptr) EXPECT_EQ(out.position, 3);
    }
    // A set index the reader's template does not have, an element beyond a set.
    for (const auto& place : {std::pair<int32_t, int32_t>{31, 0}, std::pair<int32_t, int32_t>{0, 40}}) {
        cBitStream out(buffer, sizeof buffer);
        // Built by hand, since the writer would not name such places. The two bits mark a set
        // reference, followed by the set and element numbers. Slot 31 was never filled and set 0
        // has three elements, so neither leads to a configuration.
        out.WriteBit(false);
        out.WriteBit(true);
        out.WriteInt(place.first, 5, true);
        out.WriteInt(place.second, 6, true);
        cBitStream in(buffer, sizeof buffer);
        bool ok = false;
        EXPECT_EQ(Of(writer)->ReadAnimationRef(in, &ok), nullptr);
        // The stream itself was complete, so the read succeeds; a place that leads nowhere is a
        // valid answer and means no configuration.
        EXPECT_TRUE(ok);
    }
}

}  // namespace
