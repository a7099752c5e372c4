// Partial-body controllers: the template's chunk and look-ups, and the
// configurations and attacks they play in a partial slot of the model.
#include "cCore/cMemoryStream.h"
#include "engine/geometry/eAnimation.h"
#include "engine/geometry/eDynamicModel.h"
#include "engine/geometry/eDynamicModelTemplate.h"
#include "game/data/gcEnumeration.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityAnimationConfig.h"
#include "game/entity/gcEntityAnimationSets.h"
#include "game/entity/gcEntityAttack.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/entity/gcPartialBodyController.h"
#include "cCore/cBitStream.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcSyncContext.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitAnimations.h"
#include "tests/kit/kitEntity.h"
#include "tests/kit/kitScript.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

using kit::Written;

// Returns what Read reports and does not check that all bytes were used up; the callers compare
// the bytes written back instead.
bool ReadInto(cBase& object, const std::vector<uint8_t>& bytes) {
    cMemoryStream stream(bytes);
    return object.Read(stream, GetGamePool());
}

// Appends a statement that writes one line to the entity log when the event runs. With label
// "started" and entry 0, run by entity "e", the line is "started 0 by e".
void AddLog(gcEvent& event, const std::string& label) {
    auto* statement = new kit::ScriptLogStatement;
    statement->label = label;
    statement->entry = 0;
    event.list.Append(statement);
}

// An entity whose model has two partial slots; the controller drives slot 1.
class PartialBody : public testing::Test {
protected:
    void SetUp() override {
        modelTemplate.partialSlotCount = 2;
        ASSERT_TRUE(modelTemplate.RegisterHandle());
        entityTemplate = world.MakeTemplate("waver");
        entityTemplate->geometryTemplate = modelTemplate.GetHandle();
        bodyTemplate.stateMachine = world.MakeMachine("arm", {1}, 1)->GetHandle();
        bodyTemplate.slotIndex = 1;
        entity = world.Place(entityTemplate, "e");
        // Sized by hand to match partialSlotCount above. Slot() indexes this array directly, so it
        // must be filled before a test touches it.
        ASSERT_TRUE(entity->model.partialSlots.Resize(2));
        wave = kit::MakeTimedAnimation("wave", 100, false);
        wave->partial = 1;
        loop = kit::MakeTimedAnimation("loop", 40, true);
        loop->partial = 1;
        body = std::make_unique<gcPartialBodyController>(entity);
        // The template has to be set before Initialise, which looks at it, for instance to decide
        // whether an attack state is needed.
        body->controllerTemplate = &bodyTemplate;
        body->Initialise(GetGamePool(), 0);
        body->SetActive(true);
        // Drops the lines logged while setting up, so each test sees only what its own calls
        // cause.
        kit::EntityLog().clear();
    }
    // Builds a configuration that logs its start and its stop. The fixture keeps it alive; the
    // controller only gets the raw pointer, so a configuration must not be freed while it is
    // pending or current.
    gcEntityAnimationConfig* MakeConfig(eAnimation* animation, uint32_t flags = 0) {
        configs.push_back(std::make_unique<gcEntityAnimationConfig>());
        gcEntityAnimationConfig* config = configs.back().get();
        config->animation = animation->GetHandle();
        config->configFlags = flags;
        auto* events = new gcAnimationEvents;
        AddLog(events->onStarted, "started");
        AddLog(events->onStopped, "stopped");
        config->events.Set(events);
        return config;
    }
    ePartialSlot& Slot(int32_t index = 1) { return entity->model.partialSlots[index]; }

    kit::EntityWorld world;
    eDynamicModelTemplate modelTemplate;
    gcEntityTemplate* entityTemplate = nullptr;
    gcPartialBodyControllerTemplate bodyTemplate;
    gcEntity* entity = nullptr;
    std::unique_ptr<eAnimation> wave, loop;
    std::vector<std::unique_ptr<gcEntityAnimationConfig>> configs;
    // Declared last and so destroyed first, while the entity, the template and the configurations
    // it points to still exist.
    std::unique_ptr<gcPartialBodyController> body;
};

TEST_F(PartialBody, TheTemplateComesBackByteForByteAndFindsByEntry) {
    gcPartialBodyControllerTemplate stored;
    stored.slotIndex = 5;
    ASSERT_TRUE(stored.animationSets.Resize(1));
    auto* set = new gcEntityAnimationConfigSet;
    // Two places with only the second filled, so the chunk also has to carry an empty element.
    ASSERT_TRUE(set->Resize(2));
    set->elements.SetElement(1, new gcEntityAnimationConfig);
    stored.animationSets.SetElement(0, set);
    ASSERT_TRUE(stored.attackSets.Resize(1));
    auto* attacks = new gcEntityAttackSet;
    ASSERT_TRUE(attacks->Resize(1));
    attacks->elements.SetElement(0, new gcEntityAttack);
    stored.attackSets.SetElement(0, attacks);
    const std::vector<uint8_t> bytes = Written(stored);
    gcPartialBodyControllerTemplate read;
    ASSERT_TRUE(ReadInto(read, bytes));
    EXPECT_TRUE(kit::SameBytes(bytes, Written(read)));
    EXPECT_EQ(read.slotIndex, 5);
    gcPartialBodyControllerTemplate copy;  // clones: its events get ids of their own
    copy.CopyFrom(&read);
    // The bytes themselves would differ because of the new ids, so only the length can be
    // compared.
    EXPECT_EQ(Written(copy).size(), bytes.size());
    EXPECT_EQ(copy.slotIndex, 5);
    EXPECT_NE(copy.animationSets.GetElement(0), read.animationSets.GetElement(0));

    auto moves = std::make_unique<gcEnumeration>();
    for (int32_t i = 0; i < 2; ++i) moves->AddEntry(new gcEnumerationEntry);
    ASSERT_TRUE(moves->RegisterHandle());
    // A look-up first needs the set whose enumeration matches the entry's and then takes the
    // element at the entry's index: entry 1 gives GetConfig(1), entry 0 gives GetAttack(0).
    set->enumeration = moves->GetHandle();
    attacks->enumeration = moves->GetHandle();
    EXPECT_EQ(stored.FindAnimationConfig(moves->GetEntryRef(1)), set->GetConfig(1));
    EXPECT_EQ(stored.FindAttack(moves->GetEntryRef(0)), attacks->GetAttack(0));
    // The attack set has one element, so entry 1 of the same enumeration lies past its end and
    // yields null.
    EXPECT_EQ(stored.FindAttack(moves->GetEntryRef(1)), nullptr);
    EXPECT_EQ(stored.FindAnimationConfig(cEntryRef{}), nullptr);

    const std::vector<uint8_t> controllerBytes = Written(*body);
    // Built without an entity or a template, so reading the controller's chunk must not depend on
    // either.
    gcPartialBodyController readBody;
    ASSERT_TRUE(ReadInto(readBody, controllerBytes));
    EXPECT_TRUE(kit::SameBytes(controllerBytes, Written(readBody)));
}

TEST_F(PartialBody, AConfigurationPlaysInItsSlotWithTheWeightAndItsEvents) {
    gcEntityAnimationConfig* config = MakeConfig(wave.get());
    // Play only makes the configuration pending and returns the ticks it will last less the lead;
    // the next Update makes it current and fills the slot. The start count already goes up here.
    EXPECT_EQ(body->PlayAnimationConfig(config, false), 100 - gcEntityAnimationConfig::kLeadTicks);
    EXPECT_EQ(body->animationStartCount, 1u);
    body->weight = 0.5f;
    body->Update(20);
    EXPECT_EQ(body->currentConfig, config);
    EXPECT_EQ(Slot().layers[0].animation, wave->GetHandle());
    EXPECT_EQ(Slot().layers[0].weight, 0.5f);
    EXPECT_EQ(Slot(0).layers[0].animation.value, 0u);
    // The order matters: the state machine's line comes before the configuration's onStarted
    // within the same Update.
    EXPECT_EQ(kit::EntityLog(), (Lines{"machine arm 2 by e", "started 0 by e"}));
    // The weight is given every update.
    Slot().layers[0].weight = 0.1f;
    body->weight = 0.75f;
    body->Update(20);
    EXPECT_EQ(Slot().layers[0].weight, 0.75f);

    // Only non-looping new starts count.
    EXPECT_EQ(body->PlayAnimationConfig(MakeConfig(loop.get()), false), gcEntityAnimationConfig::kLoopingTicksLeft);
    // The looping animation reports a fixed constant instead of a length and leaves the count at
    // the 1 that wave gave it.
    EXPECT_EQ(body->animationStartCount, 1u);
    gcEntityAnimationConfig* again = body->pendingConfig;
    body->PlayAnimationConfig(again, false);
    EXPECT_EQ(body->animationStartCount, 1u);
}

TEST_F(PartialBody, BitThreeClearsTheSlotAndSetsWeightOne) {
    gcEntityAnimationConfig* first = MakeConfig(loop.get());
    body->PlayAnimationConfig(first, false);
    // Puts the looping animation into the slot first; without this Update there would be nothing
    // for the flag to clear.
    body->Update(20);
    body->weight = 0.25f;
    body->PlayAnimationConfig(MakeConfig(wave.get(), gcEntityAnimationConfig::kStartAlone), false);
    body->Update(20);
    EXPECT_EQ(Slot().layers[0].animation, wave->GetHandle());
    EXPECT_EQ(Slot().layers[1].animation.value, 0u);  // the looping one did not stay below
    // The controller's own weight is overwritten, not just the layer's. As Update copies it to the
    // layer each time, a remaining 0.25 would come back on the next frame.
    EXPECT_EQ(body->weight, 1.0f);
    EXPECT_EQ(Slot().layers[0].weight, 1.0f);
}

TEST_F(PartialBody, ASlotTheModelDoesNotHaveNeverPlays) {
    // The model has slots 0 and 1, so 2 is the first index past the end and -1 the first below it.
    for (int16_t slot : {int16_t(2), int16_t(-1)}) {
        bodyTemplate.slotIndex = slot;
        body->PlayAnimationConfig(MakeConfig(wave.get()), false);
        body->Update(20);
        EXPECT_EQ(body->currentConfig, nullptr) << slot;
        for (int32_t i : {0, 1}) EXPECT_EQ(Slot(i).layers[0].animation.value, 0u) << slot;
    }
    // The index is in range again, but the template now names no geometry. Nothing starts, even
    // though the entity's own slot array was sized to two.
    bodyTemplate.slotIndex = 1;
    entityTemplate->geometryTemplate = cObjectHandle{};
    body->Update(20);
    EXPECT_EQ(body->currentConfig, nullptr);
}

TEST_F(PartialBody, DeactivationSwitchesTheSlotOffAndRunsOnStopped) {
    body->PlayAnimationConfig(MakeConfig(wave.get()), false);
    body->Update(20);
    kit::EntityLog().clear();
    body->SetActive(false);
    // The configuration's onStopped runs before the state machine logs its own line, and both
    // happen inside SetActive(false) with no further Update.
    EXPECT_EQ(kit::EntityLog(), (Lines{"stopped 0 by e", "machine arm 11 by e"}));
    EXPECT_EQ(Slot().layers[0].animation.value, 0u);
    EXPECT_EQ(body->currentConfig, nullptr);
    // The pending pointer is cleared too, so switching the controller on again does not bring the
    // old configuration back.
    EXPECT_EQ(body->pendingConfig, nullptr);
}

TEST_F(PartialBody, AnAttackStateIsKeptOnlyWhileTheTemplateListsAttackSets) {
    EXPECT_EQ(body->attackState, nullptr);
    // One place, still empty, is enough: the number of attack sets decides, not what they hold.
    ASSERT_TRUE(bodyTemplate.attackSets.Resize(1));
    body->Initialise(GetGamePool(), 0);
    EXPECT_NE(body->attackState, nullptr);
    gcPartialBodyController copy;
    copy.CopyFrom(body.get());
    // CopyFrom leaves the state behind, so two controllers do not end up holding the same one.
    EXPECT_EQ(copy.attackState, nullptr);
    bodyTemplate.attackSets.Clear();
    // Initialise works in both directions: run again on the same controller, it also drops a state
    // that is no longer called for.
    body->Initialise(GetGamePool(), 0);
    EXPECT_EQ(body->attackState, nullptr);
}

TEST_F(PartialBody, TheBlockCarriesTheConfigurationTimeAndWeightAndAForcedReadRestartsTheSlot) {
    auto* set = new gcEntityAnimationConfigSet;
    ASSERT_TRUE(set->Resize(2));
    auto* config = new gcEntityAnimationConfig;
    config->animation = wave->GetHandle();
    // The configuration must sit in the shared template this time, not in the fixture's list.
    // Writer and reader use the same template, which is why the reader can be expected to hold the
    // very same pointer.
    set->elements.SetElement(1, config);
    ASSERT_TRUE(bodyTemplate.animationSets.Resize(1));
    bodyTemplate.animationSets.SetElement(0, set);
    body->PlayAnimationConfig(config, false);
    body->Update(20);
    body->weight = 0.5f;
    Slot().layers[0].time = 30;  // as the model's step leaves it
    const int32_t time = 30;

    gcEntity* other = world.Place(entityTemplate, "o");
    ASSERT_TRUE(other->model.partialSlots.Resize(2));
    gcPartialBodyController reader(other);
    reader.controllerTemplate = &bodyTemplate;
    reader.Initialise(GetGamePool(), 0);
    // The forced pass comes first, while the reader has nothing current, so the configuration,
    // weight and time must all come out of the block.
    for (const bool force : {true, false}) {
        uint8_t buffer[256] = {};
        cBitStream out(buffer, sizeof buffer);
        gcSyncContext write(gcSyncContext::kFullWrite);
        write.writer = &out;
        write.force = force ? 1 : 0;
        EXPECT_EQ(body->SyncState(write), 0);
        if (!force) {  // a configuration already current travels without restarting it
            reader.currentConfig = config;
            // The count is compared by its low three bits only: 1 stays 1, while a count of 9
            // would also arrive as 1.
            reader.animationStartCount = body->animationStartCount & 7;
        }
        cBitStream in(buffer, sizeof buffer);
        gcSyncContext read(gcSyncContext::kFullRead);
        read.reader = &in;
        read.force = force ? 1 : 0;
        EXPECT_EQ(reader.SyncState(read), 0);
        // The reader was initialised but never switched on by hand, yet it must count as active
        // after the read.
        EXPECT_FALSE(reader.IsInactive()) << force;
        EXPECT_EQ(reader.currentConfig, config) << force;
        EXPECT_FLOAT_EQ(reader.weight, 0.5f) << force;
        EXPECT_EQ(reader.animationStartCount, body->animationStartCount & 7) << force;
        // The read makes the configuration current directly; a pending one would start it again on
        // the next Update.
        EXPECT_EQ(reader.pendingConfig, nullptr) << force;
        if (force) {
            EXPECT_EQ(other->model.partialSlots[1].layers[0].animation, wave->GetHandle());
            // The slot does not begin at 0 but joins at the writer's 30 ticks.
            EXPECT_EQ(other->model.partialSlots[1].layers[0].Ticks(), time);
        }
    }

    // Nothing current on the writer: the reader's slot is cleared.
    body->SetActive(false);
    // Switching off and on leaves the writer active with nothing current, so the block describes
    // an active controller that plays nothing.
    body->SetActive(true);
    uint8_t buffer[256] = {};
    cBitStream out(buffer, sizeof buffer);
    gcSyncContext write(gcSyncContext::kFullWrite);
    write.writer = &out;
    write.force = 0;
    EXPECT_EQ(body->SyncState(write), 0);
    cBitStream in(buffer, sizeof buffer);
    gcSyncContext read(gcSyncContext::kFullRead);
    read.reader = &in;
    // Clearing does not need the forced flag; the missing configuration in the block is enough.
    read.force = 0;
    EXPECT_EQ(reader.SyncState(read), 0);
    EXPECT_EQ(reader.currentConfig, nullptr);
    EXPECT_EQ(other->model.partialSlots[1].layers[0].animation.value, 0u);
}

}  // namespace
