// Animation configurations, their sets and custom animations, the controller
// templates' chunk, and the controllers' configuration step: starting,
// ending and replacing configurations, their lifecycle and timed events,
// and the movement step that plays them.
#include "cCore/cMemoryStream.h"
#include "engine/audio_input/eSound.h"
#include "engine/geometry/eAnimation.h"
#include "game/data/gcEnumeration.h"
#include "game/data/gcGameGlobals.h"
#include "game/entity/gcBipedController.h"
#include "game/entity/gcFlyingController.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityAnimationConfig.h"
#include "game/entity/gcEntityAnimationSets.h"
#include "game/entity/gcEntityLog.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/entity/gcSimpleController.h"
#include "game/flow/gcGame.h"
#include "game/script/gcValNumber.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitAnimations.h"
#include "tests/kit/kitEntity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The round trips below write an object, read the bytes into a new one and write that again. A
// written field that reading loses then shows up as a difference between the two byte lists.
std::vector<uint8_t> Written(const cBase& object) {
    cMemoryStream stream;
    object.Write(stream);
    return stream.Bytes();
}

bool ReadInto(cBase& object, const std::vector<uint8_t>& bytes) {
    cMemoryStream stream(bytes);
    return object.Read(stream, GetGamePool());
}

// The label becomes the start of the logged line: \"c started\" with entry 0, run by entity e, is
// logged as \"c started 0 by e\".
void AddLog(gcEvent& event, const std::string& label) {
    auto* statement = new kit::ScriptLogStatement;
    statement->label = label;
    statement->entry = 0;
    event.list.Append(statement);
}

class AnimationConfigs : public testing::Test {
protected:
    void SetUp() override {
        entityTemplate = world.MakeTemplate("statue");
        ASSERT_TRUE(entityTemplate->controllerTemplates.Resize(1));
        controllerTemplate = new gcStationaryControllerTemplate;
        controllerTemplate->stateMachines[0] = world.MakeMachine("m0", {1}, 1)->GetHandle();
        controllerTemplate->stateMachines[1] = world.MakeMachine("m1", {1}, 1)->GetHandle();
        entityTemplate->controllerTemplates.SetElement(0, controllerTemplate);
        // The template must have its controller template and both machines before the entity is
        // placed, because the entity's own controller is made from it.
        entity = world.Place(entityTemplate, "e");
        ASSERT_NE(entity, nullptr);
        controller = gcStationaryController::Cast(entity->controllers.GetElement(0));
        ASSERT_NE(controller, nullptr);
        // Room for four animation layers, so that the movement tests can push several animations
        // on the model.
        ASSERT_TRUE(entity->model.layers.Resize(4));
        // The log is shared and may already hold lines from placing the entity. The tests compare
        // whole logs, so they have to start from an empty one.
        kit::EntityLog().clear();
    }
    // The list owns the animation, which keeps its handle resolving for the whole test. The
    // returned pointer stays valid when the list grows, because only the unique_ptr moves.
    eAnimation* MakeAnimation(const char* name, int32_t length, bool loops) {
        animations.push_back(kit::MakeTimedAnimation(name, length, loops));
        EXPECT_NE(animations.back(), nullptr);
        return animations.back().get();
    }
    // Without an animation the reference stays null, which is the case of a configuration whose
    // animation does not resolve. The controllers hold raw pointers to these configurations, so
    // the list keeps them alive.
    gcEntityAnimationConfig* MakeConfig(eAnimation* animation, uint32_t flags = 0) {
        configs.push_back(std::make_unique<gcEntityAnimationConfig>());
        gcEntityAnimationConfig* config = configs.back().get();
        if (animation != nullptr) config->animation = animation->GetHandle();
        config->configFlags = flags;
        return config;
    }
    gcAnimationEvents* EventsOf(gcEntityAnimationConfig* config, const std::string& name) {
        auto* events = new gcAnimationEvents;
        AddLog(events->onStarted, name + " started");
        AddLog(events->onUpdated, name + " updated");
        AddLog(events->onCompleted, name + " completed");
        AddLog(events->onStopped, name + " stopped");
        config->events.Set(events);
        return events;
    }
    // The list grows by one and the new event takes the old count as its index: with two events
    // already there, the third goes to index 2. The events are not sorted by tick.
    void AddTimed(gcEntityAnimationConfig* config, uint32_t tick) {
        const uint32_t at = config->timedEvents.GetCount();
        ASSERT_TRUE(config->timedEvents.Resize(at + 1));
        auto* timed = new gcAnimationEvent;
        timed->tick = tick;
        AddLog(timed->event, "tick " + std::to_string(tick));
        config->timedEvents.SetElement(at, timed);
    }
    // Runs the configuration step on the controller with one layer.
    bool Step(int32_t ticks, const eAnimationLayer* layer) {
        // The controller's own fields are passed in, so the tests read the outcome from them
        // afterwards. The 2 is the number of state machines. In the tests below the step answers
        // false when it has started a new configuration and true otherwise.
        return gcEntityController::StepAnimationConfig(*entity, ticks, controller->currentConfig,
                                                      controller->pendingConfig, layer, controller->attackState,
                                                      controller->stateMachines, 2);
    }
    static eAnimationLayer LayerAt(const eAnimation* animation, uint32_t time) {
        eAnimationLayer layer;
        layer.animation = animation->GetHandle();
        layer.time = time;
        return layer;
    }
    const std::vector<std::string>& Log() const { return kit::EntityLog(); }

    // Members are destroyed in reverse order, so the world with its entities goes first and the
    // animations and configurations they point to go after it. Keep these lists above the world.
    std::vector<std::unique_ptr<eAnimation>> animations;
    std::vector<std::unique_ptr<gcEntityAnimationConfig>> configs;
    kit::EntityWorld world;
    gcEntityTemplate* entityTemplate = nullptr;
    gcStationaryControllerTemplate* controllerTemplate = nullptr;
    gcEntity* entity = nullptr;
    gcStationaryController* controller = nullptr;
};

using Lines = std::vector<std::string>;

// ---- Chunks ----

TEST_F(AnimationConfigs, AFullConfigurationComesBackByteForByteAndEmptyEventsAreNotWritten) {
    // References are the core's; here they stay null so the bytes read back.
    gcEntityAnimationConfig* config = MakeConfig(nullptr, 0x15);
    ASSERT_TRUE(config->sounds.Resize(2));
    EventsOf(config, "c");
    AddTimed(config, 7);
    AddTimed(config, 30);
    auto* channel = new gcValNumber;
    channel->value = 2.0f;
    config->soundChannel.Set(channel);
    const std::vector<uint8_t> bytes = Written(*config);
    gcEntityAnimationConfig copy;
    ASSERT_TRUE(ReadInto(copy, bytes));
    // Writing the copy again compares the whole chunk at once; the checks that follow pick out the
    // counts and values that a reader could lose in both directions.
    EXPECT_TRUE(kit::SameBytes(bytes, Written(copy)));
    EXPECT_EQ(copy.sounds.GetCount(), 2);
    EXPECT_EQ(copy.configFlags, 0x15u);
    ASSERT_EQ(copy.timedEvents.GetCount(), 2u);
    EXPECT_EQ(gcAnimationEvent::Cast(copy.timedEvents.GetElement(1))->tick, 30u);
    ASSERT_NE(gcValNumber::Cast(copy.soundChannel.Get()), nullptr);
    EXPECT_EQ(gcValNumber::Cast(copy.soundChannel.Get())->value, 2.0f);

    // Four empty events travel as no events object.
    gcEntityAnimationConfig bare;
    const std::vector<uint8_t> withoutEvents = Written(bare);
    bare.events.Set(new gcAnimationEvents);
    // The bytes are the same with no events object and with an empty one. The difference is lost
    // on purpose, and reading gives back a null pointer.
    EXPECT_TRUE(kit::SameBytes(withoutEvents, Written(bare)));
    gcEntityAnimationConfig readBare;
    ASSERT_TRUE(ReadInto(readBare, withoutEvents));
    EXPECT_EQ(readBare.events.Get(), nullptr);

    // CopyFrom clones what the configuration owns (its events get ids of their own).
    gcEntityAnimationConfig cloned;
    cloned.CopyFrom(config);
    // Only the sizes can match, because the cloned events carry other ids in the bytes.
    EXPECT_EQ(Written(cloned).size(), bytes.size());
    ASSERT_NE(gcAnimationEvents::Cast(cloned.events.Get()), nullptr);
    EXPECT_TRUE(gcAnimationEvents::Cast(cloned.events.Get())->HoldsStatements());
    EXPECT_EQ(gcAnimationEvent::Cast(cloned.timedEvents.GetElement(1))->tick, 30u);
    // Different addresses show that the clone owns its own events. Shared ones would be deleted
    // twice.
    EXPECT_NE(cloned.events.Get(), config->events.Get());
    EXPECT_NE(cloned.timedEvents.GetElement(0), config->timedEvents.GetElement(0));
}

TEST_F(AnimationConfigs, AnyOtherVersionAtAnyLevelIsSkippedAndFails) {
    gcEntityAnimationConfig config;
    std::vector<uint8_t> bytes = Written(config);
    std::vector<uint8_t> stored = bytes;
    stored[8] = 4;  // the version word follows the begin marker and the end offset
    gcEntityAnimationConfig other;
    cMemoryStream stream(stored);
    EXPECT_FALSE(other.Read(stream, GetGamePool()));
    // Even when it refuses the chunk, the reader moves to its end, so that whatever follows in the
    // stream can still be read from the right place.
    EXPECT_EQ(stream.GetPosition(), stored.size());

    struct Case {
        const char* name;
        std::unique_ptr<cBase> object;
    };
    Case cases[] = {{"events", std::make_unique<gcAnimationEvents>()},
                    {"timed", std::make_unique<gcAnimationEvent>()},
                    {"set", std::make_unique<gcEntityAnimationConfigSet>()},
                    {"custom", std::make_unique<gcEntityCustomAnimation>()},
                    {"simple template", std::make_unique<gcSimpleControllerTemplate>()},
                    {"stationary controller", std::make_unique<gcStationaryController>()}};
    for (Case& c : cases) {
        std::vector<uint8_t> changed = Written(*c.object);
        ASSERT_GE(changed.size(), 8u) << c.name;
        // Flipping one bit makes the version differ from the written one whatever that is, so the
        // cases need no version number of their own.
        changed[8] ^= 0x40;
        cMemoryStream in(changed);
        EXPECT_FALSE(c.object->Read(in, GetGamePool())) << c.name;
        EXPECT_EQ(in.GetPosition(), changed.size()) << c.name;
    }
}

TEST_F(AnimationConfigs, DamagedConfigurationsFailWithoutAllocatingFromACount) {
    gcEntityAnimationConfig config;
    EventsOf(&config, "c");
    AddTimed(&config, 5);
    const std::vector<uint8_t> bytes = Written(config);
    // The cuts fall inside the chunk's header, right after its three words of 4 bytes, in the
    // middle, and just before the last word, so that the end of the data is met in different
    // places.
    for (size_t cut : {size_t(4), size_t(12), bytes.size() / 2, bytes.size() - 4}) {
        gcEntityAnimationConfig read;
        EXPECT_FALSE(ReadInto(read, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut)))) << cut;
    }
    // The sound count (the word after the animation reference's 4 bytes) made huge.
    std::vector<uint8_t> counted = bytes;
    const uint32_t huge = 0x7FFFFFF0u;
    // The chunk's header takes 12 bytes and the animation reference 4, so the sound count is at
    // offset 16. A new field before the sounds would move it.
    std::memcpy(counted.data() + 12 + 4, &huge, 4);
    gcEntityAnimationConfig read;
    EXPECT_FALSE(ReadInto(read, counted));
    // The count stays 0, so the huge number was refused before the list was resized to it.
    EXPECT_EQ(read.sounds.GetCount(), 0);
}

TEST_F(AnimationConfigs, MachinesRunOnlyWhereTheEntityIsControlledHere) {
    kit::EntityLog().clear();
    controller->Update(20);
    EXPECT_FALSE(Log().empty());
    const uint32_t ticksBefore = controller->navigationTicks;
    kit::EntityLog().clear();
    NetworkSessionFlags = 0x1;  // a session runs and another machine controls the entity
    entity->networkOwner = 3;
    controller->Update(20);
    NetworkSessionFlags = 0;
    EXPECT_TRUE(Log().empty());
    // The navigation clock goes on by the 20 ticks even though no machine ran, so only the scripts
    // depend on who controls the entity.
    EXPECT_EQ(controller->navigationTicks, ticksBefore + 20);
}

TEST_F(AnimationConfigs, SetsAndCustomAnimationsRoundTripAndANamelessCustomAnimationTakesItsAnimationsName) {
    eAnimation* wave = MakeAnimation("wave", 40, false);
    gcEntityAnimationConfigSet set;
    // Element 0 is left empty on purpose: a gap has to come back as a gap, so that the element
    // after it keeps its index.
    ASSERT_TRUE(set.Resize(2));
    auto* element = new gcEntityAnimationConfig;
    element->configFlags = 8;
    set.elements.SetElement(1, element);
    const std::vector<uint8_t> setBytes = Written(set);
    gcEntityAnimationConfigSet readSet;
    ASSERT_TRUE(ReadInto(readSet, setBytes));
    EXPECT_TRUE(kit::SameBytes(setBytes, Written(readSet)));
    EXPECT_EQ(readSet.GetConfig(0), nullptr);
    ASSERT_NE(readSet.GetConfig(1), nullptr);
    EXPECT_EQ(readSet.GetConfig(1)->configFlags, 8u);
    EXPECT_EQ(readSet.IndexOf(readSet.GetConfig(1)), 1);
    char name[256] = {};
    readSet.GetDisplayName(name);
    // The set refers to no enumeration, so there is no name to show and the placeholder is given.
    EXPECT_STREQ(name, "<none>");

    gcEntityCustomAnimation custom;
    // A new custom animation already has its configuration, so it can be filled in without making
    // one first.
    custom.GetConfig()->configFlags = 4;
    const std::vector<uint8_t> customBytes = Written(custom);
    gcEntityCustomAnimation readCustom;
    ASSERT_TRUE(ReadInto(readCustom, customBytes));
    EXPECT_TRUE(kit::SameBytes(customBytes, Written(readCustom)));
    ASSERT_NE(readCustom.GetConfig(), nullptr);
    EXPECT_EQ(readCustom.GetConfig()->configFlags, 4u);
    readCustom.Initialise(GetGamePool(), 0);
    EXPECT_STREQ(readCustom.name.text, "");  // no animation: no name to take
    readCustom.GetConfig()->animation = wave->GetHandle();
    readCustom.Initialise(GetGamePool(), 0);
    EXPECT_STREQ(readCustom.name.text, "wave");
    readCustom.SetName("mine");
    // Initialise takes the animation's name only while its own is empty, so a name given by hand
    // survives being initialised again.
    readCustom.Initialise(GetGamePool(), 0);
    EXPECT_STREQ(readCustom.name.text, "mine");
}

TEST_F(AnimationConfigs, ControllerTemplatesRoundTripAndSetTheTriggerSweepExceptTheStationaryOne) {
    gcSimpleControllerTemplate simple;
    // The flag is set by the constructor; nothing in this test has touched it yet. The stationary
    // template, built in SetUp, lacks it.
    EXPECT_EQ(simple.templateFlags & gcEntityControllerTemplate::kSweepsTriggers, 1u);
    EXPECT_EQ(controllerTemplate->templateFlags & gcEntityControllerTemplate::kSweepsTriggers, 0u);
    simple.facingFactors[1] = 0.5f;
    simple.steeringFactors[0] = 0.25f;
    simple.speedSmoothing = 0.75f;
    ASSERT_TRUE(simple.animationSets.Resize(1));
    simple.animationSets.SetElement(0, new gcEntityAnimationConfigSet);
    const std::vector<uint8_t> bytes = Written(simple);
    gcSimpleControllerTemplate copy;
    ASSERT_TRUE(ReadInto(copy, bytes));
    EXPECT_TRUE(kit::SameBytes(bytes, Written(copy)));
    EXPECT_EQ(copy.facingFactors[1], 0.5f);
    EXPECT_EQ(copy.steeringFactors[0], 0.25f);
    EXPECT_EQ(copy.speedSmoothing, 0.75f);
    ASSERT_EQ(copy.animationSets.GetCount(), 1u);
    EXPECT_NE(gcEntityAnimationConfigSet::Cast(copy.animationSets.GetElement(0)), nullptr);

    // An entity takes flag 0x100 from a sweeping template only; the
    // stationary controller was made through its template's slot 13.
    EXPECT_EQ(entity->entityFlags & entityflags::FiresTriggers, 0u);
    gcEntityTemplate* moving = world.MakeTemplate("mover");
    ASSERT_TRUE(moving->controllerTemplates.Resize(1));
    moving->controllerTemplates.SetElement(0, new gcSimpleControllerTemplate);
    gcEntity* mover = world.Place(moving, "m");
    // The mover differs from the statue in the class of its controller template, and that alone
    // gives it the trigger flag when it is placed.
    EXPECT_NE(mover->entityFlags & entityflags::FiresTriggers, 0u);
    EXPECT_NE(gcSimpleController::Cast(mover->controllers.GetElement(0)), nullptr);

    // Display names: machine 1 when set, else machine 0.
    char name[256] = {};
    // Machine 0 alone gives \"m0\". Once machine 1 is set as well it takes precedence and the name
    // becomes \"m1\", and with neither the placeholder is given.
    simple.stateMachines[0] = controllerTemplate->stateMachines[0];
    simple.GetDisplayName(name);
    EXPECT_STREQ(name, "m0");
    simple.stateMachines[1] = controllerTemplate->stateMachines[1];
    simple.GetDisplayName(name);
    EXPECT_STREQ(name, "m1");
    gcStationaryControllerTemplate none;
    none.GetDisplayName(name);
    EXPECT_STREQ(name, "<none>");
}

TEST_F(AnimationConfigs, AbstractRecordsHaveNoFactory) {
    for (const cType* type : {gcEntityController::GetStaticType(), gcCreatureController::GetStaticType(),
                              gcBipedController::GetStaticType(), gcFlyingController::GetStaticType(),
                              gcEntityControllerTemplate::GetStaticType(),
                              gcCreatureControllerTemplate::GetStaticType(), gcBipedControllerTemplate::GetStaticType(),
                              gcFlyingControllerTemplate::GetStaticType()}) {
        // A record without a factory cannot be made from its type id, so a stream naming one of
        // these base classes gets no object.
        EXPECT_EQ(type->factory, nullptr) << type->id;
    }
    // These two records are looked up by id instead of through a class. They must be registered
    // under the right parent and still have no factory.
    for (const auto& [id, parent] : {std::pair<uint32_t, const cType*>{571, gcCreatureControllerTemplate::GetStaticType()},
                                     std::pair<uint32_t, const cType*>{572, gcCreatureController::GetStaticType()}}) {
        const cType* record = cType::Find(id);
        ASSERT_NE(record, nullptr) << id;
        EXPECT_EQ(record->parent, parent) << id;
        EXPECT_EQ(record->factory, nullptr) << id;
    }
    for (const cType* type : {gcSimpleController::GetStaticType(), gcStationaryController::GetStaticType(),
                              gcSimpleControllerTemplate::GetStaticType(),
                              gcStationaryControllerTemplate::GetStaticType(),
                              gcEntityAnimationConfig::GetStaticType(), gcEntityCustomAnimationGroup::GetStaticType()}) {
        EXPECT_NE(type->factory, nullptr) << type->id;
    }
}

TEST_F(AnimationConfigs, CopiesTakeTheBaseFieldsAndNeverShareTheAttackState) {
    kit::InstallFakeAttackStates();
    // The list of attack sets must not be empty when Initialise runs, because the attack state is
    // made only then. A later test empties the list and sees the state go.
    ASSERT_TRUE(controllerTemplate->attackSets.Resize(1));
    controllerTemplate->speedSmoothing = 0.5f;
    controllerTemplate->facingFactors[2] = 0.25f;
    gcStationaryControllerTemplate copiedTemplate;
    copiedTemplate.CopyFrom(controllerTemplate);
    EXPECT_TRUE(kit::SameBytes(Written(*controllerTemplate), Written(copiedTemplate)));
    const gcSimpleControllerTemplate otherKind;
    copiedTemplate.CopyFrom(&otherKind);  // another class: nothing
    // The source was of another controller template class, so the 0.5 copied before must still be
    // there.
    EXPECT_EQ(copiedTemplate.speedSmoothing, 0.5f);

    controller->Initialise(GetGamePool(), 0);
    ASSERT_NE(controller->attackState, nullptr);
    gcEntityAnimationConfig* config = MakeConfig(MakeAnimation("a", 100, false));
    controller->currentConfig = config;
    controller->pendingStartOffset = 12;
    controller->animationStartCount = 3;
    controller->speedScale = 0.5f;
    gcStationaryController copy;
    copy.CopyFrom(controller);
    EXPECT_EQ(copy.controllerTemplate, controller->controllerTemplate);
    EXPECT_EQ(copy.currentConfig, config);
    EXPECT_EQ(copy.pendingStartOffset, 12);
    EXPECT_EQ(copy.animationStartCount, 3);
    EXPECT_EQ(copy.speedScale, 0.5f);
    EXPECT_EQ(copy.stateMachines[0].definition, controller->stateMachines[0].definition);
    // The configuration is shared by pointer because the controller does not own it. The attack
    // state belongs to one controller, so the copy starts with none and gets its own when it is
    // initialised.
    EXPECT_EQ(copy.attackState, nullptr);
}

TEST_F(AnimationConfigs, FindAnimationConfigTakesTheEntrysIndexInTheSetOfItsEnumeration) {
    auto moves = std::make_unique<gcEnumeration>();
    moves->SetName("moves");
    for (int32_t i = 0; i < 3; ++i) moves->AddEntry(new gcEnumerationEntry);
    ASSERT_TRUE(moves->RegisterHandle());
    auto* set = new gcEntityAnimationConfigSet;
    set->enumeration = moves->GetHandle();
    ASSERT_TRUE(set->Resize(3));
    auto* second = new gcEntityAnimationConfig;
    set->elements.SetElement(1, second);
    ASSERT_TRUE(controllerTemplate->animationSets.Resize(2));
    // The set goes into slot 1 and slot 0 stays empty, so the search has to step over an empty
    // slot before it finds the enumeration.
    controllerTemplate->animationSets.SetElement(1, set);
    EXPECT_EQ(controllerTemplate->FindAnimationSetIndex(moves->GetHandle()), 1);
    // A null handle must not match a slot that is empty or a set without an enumeration, so the
    // answer is -1.
    EXPECT_EQ(controllerTemplate->FindAnimationSetIndex(cObjectHandle{}), -1);
    EXPECT_EQ(controllerTemplate->FindAnimationConfig(moves->GetEntryRef(1)), second);
    // Entry 0 has a valid index in the set, but nothing is stored there. That gives null, just as
    // an empty entry reference does below.
    EXPECT_EQ(controllerTemplate->FindAnimationConfig(moves->GetEntryRef(0)), nullptr);
    EXPECT_EQ(controllerTemplate->FindAnimationConfig(cEntryRef{}), nullptr);
}

// ---- Starting ----

TEST_F(AnimationConfigs, PlayAnimationConfigMakesItPendingAndGivesTheTicksLeft) {
    eAnimation* loop = MakeAnimation("loop", 100, true);
    eAnimation* once = MakeAnimation("once", 100, false);
    struct Case {
        eAnimation* animation;
        uint32_t flags;
        int32_t offset;
        int32_t left;
    };
    // With flag 4 the full length counts: 100 - 0 = 100 and 100 - 30 = 70. Without it this
    // animation already ends at tick 20, so offset 0 leaves 20 and offset 30, past that end,
    // leaves 0 and not -10. A loop answers -600, and no animation answers 0.
    const Case cases[] = {{loop, 0, 0, -600}, {once, 0, 0, 20},   {once, 4, 0, 100},
                          {once, 0, 30, 0},   {once, 4, 30, 70}, {nullptr, 0, 0, 0}};
    for (const Case& c : cases) {
        gcEntityAnimationConfig* config = MakeConfig(c.animation, c.flags);
        EXPECT_EQ(controller->PlayAnimationConfig(config, c.offset, false), c.left) << c.flags << " " << c.offset;
        EXPECT_EQ(controller->pendingConfig, config);
        EXPECT_EQ(controller->pendingStartOffset, c.offset);
    }
    // The pending configuration again keeps its offset.
    gcEntityAnimationConfig* pending = controller->pendingConfig;
    controller->PlayAnimationConfig(pending, 55, false);
    // The last case left this configuration pending with offset 0, so the 55 must be ignored.
    EXPECT_EQ(controller->pendingStartOffset, 0);
}

TEST_F(AnimationConfigs, AResetClearsTheAttackStateOnlyWhenAsked) {
    kit::InstallFakeAttackStates();
    ASSERT_TRUE(controllerTemplate->attackSets.Resize(1));
    controller->Initialise(GetGamePool(), 0);
    ASSERT_NE(controller->attackState, nullptr);
    // The cast holds because the fake states were installed before Initialise made one. With the
    // order turned round this would not be a fake.
    auto* fake = static_cast<kit::FakeAttackState*>(controller->attackState);
    fake->hasCurrent = true;
    gcEntityAnimationConfig* config = MakeConfig(MakeAnimation("a", 100, false));
    controller->PlayAnimationConfig(config, 0, false);
    EXPECT_TRUE(fake->hasCurrent);
    // The configuration is already pending, so playing it changes nothing there, yet the reset
    // must still reach the attack state.
    controller->PlayAnimationConfig(config, 0, true);
    EXPECT_FALSE(fake->hasCurrent);
    // Without attack sets the state goes.
    ASSERT_TRUE(controllerTemplate->attackSets.Resize(0));
    controller->Initialise(GetGamePool(), 0);
    EXPECT_EQ(controller->attackState, nullptr);
}

// ---- The configuration step ----

TEST_F(AnimationConfigs, ANonLoopingConfigurationEndsWhenItsTimeCrossesTheEnd) {
    eAnimation* once = MakeAnimation("once", 100, false);
    struct Case {
        uint32_t flags;
        uint32_t time;
        int32_t ticks;
        bool ends;
    };
    // Without flag 4 the end lies at tick 20, with it at 100. A step ends the configuration when
    // its time has reached the end and the time one step earlier had not passed it: 40 - 20 = 20
    // still ends, 41 - 20 = 21 does not. A step of 0 ticks ends nothing.
    const Case cases[] = {{0, 19, 20, false}, {0, 20, 20, true},   {0, 40, 20, true},  {0, 41, 20, false},
                          {0, 20, 0, false},  {4, 99, 20, false},  {4, 100, 20, true}, {4, 120, 20, true}};
    for (const Case& c : cases) {
        gcEntityAnimationConfig* config = MakeConfig(once, c.flags);
        EventsOf(config, "c");
        controller->currentConfig = config;
        // With nothing pending, the only way to end is through the time, so no stop event can mix
        // into the log.
        controller->pendingConfig = nullptr;
        kit::EntityLog().clear();
        const eAnimationLayer layer = LayerAt(once, c.time);
        EXPECT_TRUE(Step(c.ticks, &layer));
        const Lines expected = c.ends ? Lines{"c completed 0 by e", "machine m0 14 by e", "machine m1 14 by e"}
                                      : Lines{};
        EXPECT_EQ(Log(), expected) << c.flags << " " << c.time << " " << c.ticks;
        // An ended configuration stays current until another one replaces it, so the step must not
        // clear it.
        EXPECT_EQ(controller->currentConfig, config);
    }
}

TEST_F(AnimationConfigs, AnEndedAttackTakesTheNextQueuedOneOrTellsTheMachinesThereIsNone) {
    kit::InstallFakeAttackStates();
    ASSERT_TRUE(controllerTemplate->attackSets.Resize(1));
    controller->Initialise(GetGamePool(), 0);
    auto* fake = static_cast<kit::FakeAttackState*>(controller->attackState);
    ASSERT_NE(fake, nullptr);
    eAnimation* once = MakeAnimation("once", 100, false);
    gcEntityAnimationConfig* swing = MakeConfig(once);
    gcEntityAnimationConfig* follow = MakeConfig(once);
    EventsOf(follow, "follow");
    controller->currentConfig = swing;
    fake->hasCurrent = true;
    fake->queued = follow;
    // Time 25 with a step of 20 covers tick 20, where this animation ends without flag 4, so both
    // steps below find the swing ended.
    const eAnimationLayer layer = LayerAt(once, 25);
    kit::EntityLog().clear();
    EXPECT_FALSE(Step(20, &layer));
    EXPECT_EQ(controller->currentConfig, follow);
    // The machines hear event 14 before the next attack is taken from the queue, so their scripts
    // still see the old one. The swing has no events and therefore logs no completion.
    EXPECT_EQ(Log(), (Lines{"machine m0 14 by e", "machine m1 14 by e", "attack take-next", "attack promote",
                            "follow started 0 by e"}));

    // The first step used up the queued attack and nothing is queued again. This time taking the
    // next one finds none, and the machines hear event 15 after 14.
    controller->currentConfig = swing;
    fake->hasCurrent = true;
    kit::EntityLog().clear();
    EXPECT_TRUE(Step(20, &layer));
    EXPECT_EQ(Log(), (Lines{"machine m0 14 by e", "machine m1 14 by e", "attack take-next", "machine m0 15 by e",
                            "machine m1 15 by e"}));
}

TEST_F(AnimationConfigs, ALoopingConfigurationEndsOnlyThroughAPendingOne) {
    eAnimation* loop = MakeAnimation("loop", 100, true);
    gcEntityAnimationConfig* idle = MakeConfig(loop);
    gcEntityAnimationConfig* walk = MakeConfig(loop);
    EventsOf(idle, "idle");
    EventsOf(walk, "walk");
    controller->currentConfig = idle;
    // The same time and step would end a configuration that does not loop, so the empty log below
    // shows that a loop is not ended by its time.
    const eAnimationLayer layer = LayerAt(loop, 20);
    EXPECT_TRUE(Step(20, &layer));
    controller->pendingConfig = idle;
    EXPECT_TRUE(Step(20, &layer));  // the current one again: nothing happens
    EXPECT_TRUE(Log().empty());
    controller->pendingConfig = walk;
    EXPECT_FALSE(Step(20, &layer));
    EXPECT_EQ(controller->currentConfig, walk);
    EXPECT_EQ(controller->pendingConfig, nullptr);
    // A replaced loop is stopped, not completed, and it hears so before the new one starts. The
    // pending pointer is cleared, or the next step would handle it again.
    EXPECT_EQ(Log(), (Lines{"idle stopped 0 by e", "walk started 0 by e"}));
}

TEST_F(AnimationConfigs, AStartPlaysOneOfItsSoundsOnTheChannelItsExpressionNames) {
    eAnimation* loop = MakeAnimation("loop", 100, true);
    ASSERT_TRUE(entity->sounds.Resize(2));
    entity->sounds.SetElement(0, new eSound);
    entity->sounds.SetElement(1, new eSound);
    auto* sound0 = static_cast<eSound*>(entity->sounds.GetElement(0));
    auto* sound1 = static_cast<eSound*>(entity->sounds.GetElement(1));
    struct Case {
        float channel;  // NaN: no expression
        bool hasSounds;
        int32_t played;  // the sound object that plays, -1 none
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The channel is truncated toward zero: 1.9 plays on sound 1 and -0.5 on sound 0. The numbers
    // -1 and 2 fall outside the two sound objects and play nothing, and neither does a
    // configuration without sounds.
    const Case cases[] = {{1.0f, true, 1}, {1.9f, true, 1}, {-1.0f, true, -1}, {2.0f, true, -1},
                          {-0.5f, true, 0}, {1.0f, false, -1}};
    for (const Case& c : cases) {
        // A sound object counts as having played when its data reference is set, so both are
        // emptied before each case.
        sound0->soundData = cObjectHandle{};
        sound1->soundData = cObjectHandle{};
        gcEntityAnimationConfig* config = MakeConfig(loop);
        if (c.hasSounds) {
            ASSERT_TRUE(config->sounds.Resize(2));
            // Both entries hold the same reference, so it makes no difference which of them is
            // picked. The test looks only for a reference that is no longer null.
            config->sounds[0] = loop->GetHandle();
            config->sounds[1] = loop->GetHandle();
        }
        auto* channel = new gcValNumber;
        channel->value = c.channel;
        config->soundChannel.Set(channel);
        // Nothing is current, so the pending configuration starts in this step and nothing is
        // stopped before it.
        controller->currentConfig = nullptr;
        controller->pendingConfig = config;
        EXPECT_FALSE(Step(20, nullptr));
        EXPECT_EQ(sound0->soundData.value != 0, c.played == 0) << c.channel;
        EXPECT_EQ(sound1->soundData.value != 0, c.played == 1) << c.channel;
    }
    // A channel that is not a number plays nothing.
    gcEntityAnimationConfig* config = MakeConfig(loop);
    ASSERT_TRUE(config->sounds.Resize(1));
    config->sounds[0] = loop->GetHandle();
    auto* channel = new gcValNumber;
    // NaN has no integer value, so it must be caught before the conversion; otherwise it could end
    // up as any channel.
    channel->value = nan;
    config->soundChannel.Set(channel);
    sound0->soundData = cObjectHandle{};
    controller->pendingConfig = config;
    Step(20, nullptr);
    EXPECT_EQ(sound0->soundData.value, 0u);
}

// ---- Timed events ----

TEST_F(AnimationConfigs, TimedEventsFireInTheirWindowAndInTheWrappedPartOfALoop) {
    struct Case {
        uint32_t tick;
        uint32_t time;
        int32_t ticks;
        int32_t length;
        bool loops;
        bool fires;
    };
    // The window starts at the layer's time and stops before time plus ticks: tick 10 fires for
    // 10+20 and for 0+11, but not for 0+10. In a loop of 100, 90+20 runs on into ticks 0 to 9, so
    // 9 fires and 10 does not. Without a loop there is no such second part.
    const Case cases[] = {
        {10, 10, 20, 100, false, true},  {10, 0, 10, 100, false, false}, {10, 0, 11, 100, false, true},
        {10, 11, 20, 100, false, false}, {0, 90, 20, 100, true, true},   {0, 90, 20, 100, false, false},
        {9, 90, 20, 100, true, true},    {10, 90, 20, 100, true, false}, {50, 10, 500, 100, true, true},
    };
    for (const Case& c : cases) {
        eAnimation* animation = MakeAnimation("a", c.length, c.loops);
        gcEntityAnimationConfig* config = MakeConfig(animation);
        AddTimed(config, c.tick);
        kit::EntityLog().clear();
        const eAnimationLayer layer = LayerAt(animation, c.time);
        gcEntity::RunAnimationEvents(*entity, *config, &layer, c.ticks);
        // One line is expected even for 10+500, a window that passes tick 50 five times, so an
        // event fires at most once in a step.
        EXPECT_EQ(Log(), c.fires ? Lines{"tick " + std::to_string(c.tick) + " 0 by e"} : Lines{})
            << c.tick << " at " << c.time << "+" << c.ticks;
    }
}

TEST_F(AnimationConfigs, OnUpdatedRunsEveryStepEvenWithoutALayer) {
    gcEntityAnimationConfig* config = MakeConfig(MakeAnimation("a", 100, true));
    EventsOf(config, "c");
    // An event at tick 0 would be the first to fire if a missing layer were taken as time 0. The
    // log must hold the update alone.
    AddTimed(config, 0);
    gcEntity::RunAnimationEvents(*entity, *config, nullptr, 20);
    EXPECT_EQ(Log(), Lines{"c updated 0 by e"});
}

// ---- The movement step ----

TEST_F(AnimationConfigs, TheMovementStepPushesTheNewConfigurationWithItsOffsetAndScaledTicks) {
    eAnimation* once = MakeAnimation("once", 100, false);
    gcEntityAnimationConfig* config = MakeConfig(once);
    AddTimed(config, 30);
    AddTimed(config, 48);
    AddTimed(config, 49);
    // The scaled step is 20 * 0.99 = 19.8, truncated to 19. From offset 30 the window ends before
    // tick 49, so the events at 48 and 49 lie on either side of its end.
    entity->movementState->timeScale = 0.99f;
    controller->PlayAnimationConfig(config, 30, false);
    controller->MoveStep(20);  // own ticks 19: 30 to 48 fire, 49 does not
    EXPECT_EQ(controller->currentConfig, config);
    const eAnimationLayer* top = entity->model.GetAnimationLayers();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->animation, once->GetHandle());
    // The layer still stands at its start offset after the step, so playing the configuration and
    // moving the animation's time on are separate things.
    EXPECT_EQ(top->Ticks(), 30);
    EXPECT_EQ(Log(), (Lines{"tick 30 0 by e", "tick 48 0 by e"}));
    EXPECT_EQ(controller->animationStartCount, 1);

    // A looping start does not count; bit 3 stops the other layers first.
    eAnimation* loop = MakeAnimation("loop", 100, true);
    controller->PlayAnimationConfig(MakeConfig(loop, gcEntityAnimationConfig::kStartAlone), 0, false);
    controller->MoveStep(20);
    // The earlier animation's layer is gone and only the loop's is left. The configuration after
    // it lacks the flag, so its layer is added to this one and the count becomes 2.
    EXPECT_EQ(entity->model.layerCount, 1);
    EXPECT_EQ(controller->animationStartCount, 1);
    controller->PlayAnimationConfig(MakeConfig(once), 0, false);
    controller->MoveStep(20);
    EXPECT_EQ(entity->model.layerCount, 2);
    EXPECT_EQ(controller->animationStartCount, 2);

    // Not controlled here: no count.
    NetworkSessionFlags = 0x1;  // a session runs
    entity->networkOwner = 3;
    // The next check means nothing if the entity still counts as controlled here, so the premise
    // is tested first.
    ASSERT_FALSE(entity->IsLocallyControlled());
    controller->PlayAnimationConfig(MakeConfig(once), 0, false);
    controller->MoveStep(20);
    EXPECT_EQ(controller->animationStartCount, 2);
    NetworkSessionFlags = 0;
}

TEST_F(AnimationConfigs, AVanishedTopLayerAnimationDropsTheConfiguration) {
    // Built by hand, because this animation has to be destroyed in the middle of the test, and the
    // fixture's list would keep it alive.
    auto vanishing = std::make_unique<eAnimation>();
    vanishing->length = 100;
    vanishing->flags |= cObject::kLoaded;
    ASSERT_TRUE(vanishing->RegisterHandle());
    gcEntityAnimationConfig* config = MakeConfig(vanishing.get());
    controller->PlayAnimationConfig(config, 0, false);
    controller->MoveStep(20);
    ASSERT_EQ(controller->currentConfig, config);
    // The configuration still holds the handle, but it no longer resolves. The next step must
    // notice this on the top layer and let the configuration go.
    vanishing.reset();
    controller->MoveStep(20);
    EXPECT_EQ(controller->currentConfig, nullptr);
}

TEST_F(AnimationConfigs, AConfigurationWhoseAnimationDoesNotResolvePlaysAsLengthZeroWithOneLine) {
    std::vector<std::string> lines;
    // The sink refers to a local list, so it is taken out again further down, before that list
    // goes out of scope.
    SetEntityLogSink([&lines](const std::string& line) { lines.push_back(line); });
    gcEntityAnimationConfig* config = MakeConfig(nullptr);
    EventsOf(config, "c");
    EXPECT_EQ(controller->PlayAnimationConfig(config, 0, false), 0);
    controller->MoveStep(20);
    EXPECT_EQ(controller->currentConfig, config);
    // No layer is pushed because there is nothing to play, yet the configuration becomes current
    // and runs its started and updated events, so scripts that wait for them go on.
    EXPECT_EQ(entity->model.layerCount, 0);
    EXPECT_EQ(Log(), (Lines{"c started 0 by e", "c updated 0 by e"}));
    controller->MoveStep(20);
    SetEntityLogSink({});
    // One line covers the call that made the configuration pending and both steps after it, so a
    // missing animation does not fill the log frame after frame.
    EXPECT_EQ(lines.size(), 1u);
}

// ---- Controller switch ----

TEST_F(AnimationConfigs, TheControllerSwitchDeselectsThenSelectsAndWaitsWhileAMachineRuns) {
    auto* second = new gcStationaryControllerTemplate;
    // The second template gets machine 0 alone, which is why the log at the end shows a single
    // line for the controller that is selected.
    second->stateMachines[0] = controllerTemplate->stateMachines[0];
    ASSERT_TRUE(entityTemplate->controllerTemplates.Resize(2));
    entityTemplate->controllerTemplates.SetElement(1, second);
    // A new entity is placed after the list has grown to two, so that it gets a controller for
    // both templates; the fixture's entity was placed when there was one.
    gcEntity* e2 = world.Place(entityTemplate, "two");
    ASSERT_EQ(e2->currentController, 0);
    kit::EntityLog().clear();
    // Selecting the current one only cancels.
    e2->SetWantedController(1, false);
    // With false the wish is only noted and the flag stays set. With true, as in the calls below,
    // the switch is tried at once.
    EXPECT_NE(e2->entityFlags & entityflags::SwitchPending, 0u);
    e2->SetWantedController(0, true);
    EXPECT_EQ(e2->entityFlags & entityflags::SwitchPending, 0u);
    EXPECT_EQ(e2->currentController, 0);
    EXPECT_TRUE(Log().empty());
    // A machine running statements holds the switch back.
    auto* first = gcEntityController::Cast(e2->controllers.GetElement(0));
    // A run depth above zero stands for a machine in the middle of its statements. Switching then
    // would take the controller away from under the running script.
    first->stateMachines[1].runDepth = 1;
    e2->SetWantedController(1, true);
    EXPECT_EQ(e2->currentController, 0);
    first->stateMachines[1].runDepth = 0;
    // A wanted index naming no controller never switches.
    e2->SetWantedController(5, true);
    EXPECT_EQ(e2->currentController, 0);
    kit::EntityLog().clear();
    e2->SetWantedController(1, true);
    EXPECT_EQ(e2->currentController, 1);
    EXPECT_EQ(e2->previousController, 0);
    // Both machines of the old controller hear event 5 before the new one's machine hears 4, so
    // the old side can finish before the new side begins.
    EXPECT_EQ(Log(), (Lines{"machine m0 5 by two", "machine m1 5 by two", "machine m0 4 by two"}));
}

TEST_F(AnimationConfigs, StopPathKeepsNavigatingFromAFreshLocation) {
    gcMovementState& state = *entity->movementState;
    state.moveFlags = gcMovementState::kFollowsPath | gcMovementState::kNavigationTargetLocated |
                      gcMovementState::kNavigates | gcMovementState::kMovedSinceNavigation;
    state.navLocation.triangle = 7;
    state.pathFollower.current = 2.5f;
    entity->StopPath();
    // Of the four flags only kNavigates is left. The path, the located target and the note that
    // the entity moved all belonged to the path that was stopped.
    EXPECT_EQ(state.moveFlags, gcMovementState::kNavigates);
    EXPECT_EQ(state.pathFollower.current, 0.0f);
    EXPECT_EQ(state.navLocation.triangle, 255);  // no nav mesh to find it on
}

TEST_F(AnimationConfigs, PlacingTheEntityTakesItsFacingAndPositionAndResetsANavigationThatFails) {
    kit::InstallFakeAttackStates();
    ASSERT_TRUE(controllerTemplate->attackSets.Resize(1));
    controller->Initialise(GetGamePool(), 0);
    // A current attack is set so that the placing has an attack state to tell; the log below shows
    // that it hears of it before the machine does.
    static_cast<kit::FakeAttackState*>(controller->attackState)->hasCurrent = true;
    gcMovementState& state = *entity->movementState;
    state.moveFlags = gcMovementState::kNavigates | gcMovementState::kMovedSinceNavigation;
    state.navLocation.triangle = 3;
    cTransform at;
    at.rotation.SetFromEuler(40.0f, 10.0f, -5.0f);
    at.translation = cVector3{7.0f, 8.0f, 9.0f, 0.0f};
    kit::EntityLog().clear();
    entity->SetTransform(at, true);
    // The three angles must come back in the order they went in. Without this the controller would
    // turn the entity back toward its old facing in the following steps.
    EXPECT_NEAR(state.targetAngles.x, 40.0f, 1e-3f);
    EXPECT_NEAR(state.targetAngles.y, 10.0f, 1e-3f);
    EXPECT_NEAR(state.targetAngles.z, -5.0f, 1e-3f);
    EXPECT_EQ(state.networkTarget.y, 8.0f);
    // No navigation mesh to find the place on: navigation ends, machine 1 hears it.
    EXPECT_EQ(state.moveFlags, 0u);
    EXPECT_EQ(state.navLocation.triangle, 255);
    // Only machine 1 hears event 18; machine 0 logs nothing.
    EXPECT_EQ(Log(), (Lines{"attack place e", "machine m1 18 by e"}));
}

// ---- Free root motion ----

class FreeRootMotion : public AnimationConfigs {
protected:
    // Root channel 0 of the kit animation: 1 unit along x per 10 ticks, with
    // the root turning 90 degrees about z per 10 ticks or not at all.
    void Play(bool turns, uint32_t flags) {
        // Every call makes a new animation and keeps the earlier ones, so a handle still held by a
        // configuration or a layer goes on resolving.
        owned.push_back(kit::MakeRootMotionAnimation(turns));
        eAnimation* animation = owned.back().get();
        ASSERT_NE(animation, nullptr);
        controller->currentConfig = MakeConfig(animation, flags);
        // Layers left from an earlier call are removed first, so the motion comes from one
        // animation starting at tick 0. The configuration is made current directly, without the
        // pending step.
        entity->model.StopAnimations();
        int32_t length = 0;
        entity->model.PlayAnimation(&length, animation->GetHandle(), 0);
    }
    // Placing the entity also writes its target angles, so a test that needs other target angles
    // has to set them after this call. The position 5, 6, 7 is the base the expected motions are
    // measured from.
    void Face(float yaw) {
        cTransform at;
        at.rotation.SetFromEuler(yaw, 0.0f, 0.0f);
        at.translation = cVector3{5.0f, 6.0f, 7.0f, 0.0f};
        entity->SetTransform(at, true);
    }
    std::vector<std::unique_ptr<eAnimation>> owned;
};

TEST_F(FreeRootMotion, ModelAxesTurnTheMotionByTheRotationAndKeepTheSpeedScale) {
    Face(90.0f);
    Play(false, gcEntityAnimationConfig::kModelAxes);
    // Ten ticks give 1 unit along x, and the speed scale makes it 2. The expected vector is this
    // one turned by the entity's own rotation.
    controller->speedScale = 2.0f;
    entity->movementState->steeringYaw = -45.0f;  // not used in the model's axes
    cTransform out;
    controller->ApplyFreeRootMotion(10, out, nullptr);
    cVector3 expected;
    expected.SetRotated(cVector3{2.0f, 0.0f, 0.0f, 0.0f}, entity->GetTransform().rotation);
    EXPECT_NEAR(out.translation.x, 5.0f + expected.x, 1e-4f);
    EXPECT_NEAR(out.translation.y, 6.0f + expected.y, 1e-4f);
    EXPECT_NEAR(out.translation.z, 7.0f + expected.z, 1e-4f);
}

TEST_F(FreeRootMotion, SteeringTurnsTheDirectionByItsFactorsFromTheTransformAtRestOrTheVelocityInMotion) {
    struct Case {
        const char* name;
        float steeringFactor;
        cVector3 velocity;
        cVector3 direction;  // of the unit motion
    };
    // Facing yaw 0 is +y; yaw 90 is -x (a positive heading turns +y toward -x).
    const Case cases[] = {{"factor 1 keeps the facing", 1.0f, {0, 0, 0, 0}, {0, 1, 0, 0}},
                          {"factor 0 takes the steering", 0.0f, {0, 0, 0, 0}, {-1, 0, 0, 0}},
                          {"moving: the velocity's heading", 1.0f, {3, 0, 0, 0}, {1, 0, 0, 0}}};
    for (const Case& c : cases) {
        // Both factors get the same value. The pitch is 0 on both sides, so the result depends on
        // the yaw alone.
        controllerTemplate->steeringFactors[0] = controllerTemplate->steeringFactors[1] = c.steeringFactor;
        Face(0.0f);
        Play(false, 0);
        entity->movementState->steeringYaw = 90.0f;
        entity->movementState->steeringPitch = 0.0f;
        // A velocity of zero leaves the transform as the source of the heading. In the third case
        // the velocity points along +x while the entity faces +y, and the motion must follow the
        // velocity.
        entity->movementState->velocity = c.velocity;
        controller->speedScale = 1.0f;
        cTransform out;
        controller->ApplyFreeRootMotion(10, out, nullptr);
        EXPECT_NEAR(out.translation.x - 5.0f, c.direction.x, 1e-4f) << c.name;
        EXPECT_NEAR(out.translation.y - 6.0f, c.direction.y, 1e-4f) << c.name;
        EXPECT_NEAR(out.translation.z - 7.0f, c.direction.z, 1e-4f) << c.name;
    }
}

TEST_F(FreeRootMotion, RootRotationTurnsTheFacingAndAnIdentityTurnChangesNothing) {
    Face(30.0f);
    Play(false, gcEntityAnimationConfig::kRootRotation);
    // Set after Face, which would overwrite it. The value is far from the facing of 30, so any
    // smoothing toward it would show, and it has to be unchanged at the end.
    entity->movementState->targetAngles = cVector3{-100.0f, 0.0f, 0.0f, 0.0f};
    cTransform out;
    // Filled with ones so that the check can tell a facing that was written from one left at zero.
    cVector3 facing{1.0f, 1.0f, 1.0f, 0.0f};
    controller->ApplyFreeRootMotion(10, out, &facing);
    cVector3 angles;
    out.rotation.GetEulerVector(angles);
    EXPECT_NEAR(angles.x, 30.0f, 1e-3f);
    EXPECT_NEAR(facing.x, 30.0f, 1e-3f);
    EXPECT_FLOAT_EQ(entity->movementState->targetAngles.x, -100.0f);

    Face(-170.0f);
    Play(true, gcEntityAnimationConfig::kRootRotation);
    controller->ApplyFreeRootMotion(10, out, &facing);
    out.rotation.GetEulerVector(angles);
    // The root turns a quarter toward negative yaw: -170 - 90 wraps once to 100.
    EXPECT_NEAR(facing.x, 100.0f, 1e-2f);
    EXPECT_NEAR(angles.x, facing.x, 1e-2f);
    // When the root really turns, the target follows the new facing. Left at the old yaw, it would
    // pull the entity back as soon as the smoothing takes over again.
    EXPECT_NEAR(entity->movementState->targetAngles.x, facing.x, 1e-6f);
}

TEST_F(FreeRootMotion, WithoutRootRotationTheFacingIsSmoothedTowardTheTarget) {
    Face(0.0f);
    Play(false, 0);
    entity->movementState->targetAngles = cVector3{100.0f, 0.0f, 0.0f, 0.0f};
    // The factor is the share of the old facing that is kept: 0 * 0.85 + 100 * 0.15 = 15.
    entity->movementState->facingFactors[0] = 0.85f;
    cTransform out;
    cVector3 facing{};
    controller->ApplyFreeRootMotion(10, out, &facing);
    EXPECT_NEAR(facing.x, 15.0f, 1e-3f);
}

// ---- Simple and stationary controllers ----

TEST_F(AnimationConfigs, ASimpleControllerWithoutRootMotionKeepsItsExactPlace) {
    gcEntityTemplate* moving = world.MakeTemplate("mover");
    ASSERT_TRUE(moving->controllerTemplates.Resize(1));
    moving->controllerTemplates.SetElement(0, new gcSimpleControllerTemplate);
    gcEntity* mover = world.Place(moving, "m");
    cTransform start;
    // Most of these numbers have no exact float value, so taking the transform apart and building
    // it again each frame would let it drift within the 1000 frames.
    start.rotation.SetFromEuler(33.3f, -12.1f, 4.7f);
    start.translation = cVector3{1234.567f, -89.0123f, 4.56f, 0.0f};
    mover->SetTransform(start, true);
    auto* simple = gcSimpleController::Cast(mover->controllers.GetElement(0));
    ASSERT_NE(simple, nullptr);
    for (int32_t frame = 0; frame < 1000; ++frame) {
        // The flag is cleared by hand because the test calls Move directly, so every pass starts
        // as for an entity that has not moved yet.
        mover->entityFlags &= ~entityflags::Moved;
        simple->Move(20);
    }
    const cVector3& at = mover->GetTransform().translation;
    // The comparison is exact on purpose: with no root motion the position must be left alone, not
    // recomputed to something close.
    EXPECT_EQ(at.x, start.translation.x);
    EXPECT_EQ(at.y, start.translation.y);
    EXPECT_EQ(at.z, start.translation.z);
    EXPECT_EQ(mover->movementState->velocity.x, 0.0f);
}

TEST_F(FreeRootMotion, ASimpleControllerMovesByRootMotionExceptOnAnAttachedEntity) {
    gcEntityTemplate* moving = world.MakeTemplate("mover");
    ASSERT_TRUE(moving->controllerTemplates.Resize(1));
    moving->controllerTemplates.SetElement(0, new gcSimpleControllerTemplate);
    gcEntity* mover = world.Place(moving, "m");
    ASSERT_TRUE(mover->model.layers.Resize(4));
    auto* simple = gcSimpleController::Cast(mover->controllers.GetElement(0));
    ASSERT_NE(simple, nullptr);
    std::unique_ptr<eAnimation> walk = kit::MakeRootMotionAnimation(false);
    ASSERT_NE(walk, nullptr);
    int32_t length = 0;
    mover->model.PlayAnimation(&length, walk->GetHandle(), 0);
    mover->entityFlags &= ~entityflags::Moved;
    simple->Move(10);  // facing yaw 0: the unit of motion goes along +y
    EXPECT_NEAR(mover->GetTransform().translation.y, 1.0f, 1e-4f);
    // One unit in 10 ticks at 600 ticks a second is 60 units a second, so the velocity is given
    // per second and not per step.
    EXPECT_NEAR(mover->movementState->velocity.y, 60.0f, 1e-2f);

    mover->AttachTo(entity, -1, false);
    ASSERT_EQ(mover->parent, entity);
    // The position is read after attaching, so that only a change made by the Move below can fail
    // the check. The walk animation is still on its layer, so there is motion that has to be
    // ignored.
    const cVector3 at = mover->GetTransform().translation;
    mover->entityFlags &= ~entityflags::Moved;
    simple->Move(10);
    EXPECT_EQ(mover->GetTransform().translation.y, at.y);
}

TEST_F(AnimationConfigs, AStationaryControllerNeverCarriesOutAMove) {
    cTransform target = TransformIdentity();
    target.translation = cVector3{10.0f, 0.0f, 0.0f, 0.0f};
    entity->SetMoveTransform(target, 40, false);
    entity->movementState->velocity = cVector3{1.0f, 2.0f, 3.0f, 0.0f};
    entity->entityFlags &= ~entityflags::Moved;
    // Five steps of 20 ticks make 100, well beyond the 40 the move was given. A controller that
    // carried it out would have reached x = 10 by now.
    for (int32_t frame = 0; frame < 5; ++frame) controller->Move(20);
    EXPECT_EQ(entity->GetTransform().translation.x, 0.0f);
    // The velocity set by hand is still there, so Move does not reset it to zero either.
    EXPECT_EQ(entity->movementState->velocity.y, 2.0f);
}

}  // namespace
