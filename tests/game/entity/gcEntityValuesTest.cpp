/*
 * Tests the script values that read and write an entity's state, its slots (variables, constants
 * and time counters) and its sound offsets, then their stored form and their text. The fixture
 * builds a template, places an active entity of it and makes that entity the context's initiator,
 * which the values use as their target unless told otherwise. Tests change the entity or its
 * template directly and call Evaluate or Assign to see the effect. The chunk tests share one table
 * of cases, each of which builds a value with non-default operands; it is written, read back, read
 * under other versions and printed.
 */
#include "cCore/cMemoryStream.h"
#include "engine/audio_input/eSound.h"
#include "engine/video/eScene.h"
#include "engine/world/eBspTree.h"
#include "engine/world/eFluidVolume.h"
#include "engine/world/eRoom.h"
#include "game/data/gcEnumeration.h"
#include "game/entity/gcEntityAnimationSets.h"
#include "game/entity/gcEntityConfigs.h"
#include "game/entity/gcEntitySlotValues.h"
#include "game/entity/gcEntityStateValues.h"
#include "game/entity/gcPartialBodyController.h"
#include "game/flow/gcGame.h"
#include "game/script/gcScriptGlobals.h"
#include "game/script/gcValNumber.h"
#include "tests/game/entity/EntityStatementKit.h"
#include "tests/game/entity/EntityValueKit.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitPhysics.h"
#include "tests/kit/kitScript.h"
#include "tests/kit/kitWorldData.h"

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace {

// Allocates the number and leaves it to the caller. The tests here pass it straight to SetChild on
// an index operand, such as a sound index, and never delete it themselves.
gcValNumber* Number(float value) {
    auto* number = new gcValNumber;
    number->value = value;
    return number;
}

// Rows of a rotation heading 90 degrees: forward along -x.
cTransform HeadingNinety() {
    cTransform t = TransformIdentity();
    t.rotation.row0 = cVector3{0.0f, 1.0f, 0.0f, 0.0f};
    // Row 1 is the forward axis and row 0 the sideways one. A velocity of (3, 4, 0) therefore has
    // a forward speed of 3 * -1 = -3 and a sideways speed of 4 * 1 = 4.
    t.rotation.row1 = cVector3{-1.0f, 0.0f, 0.0f, 0.0f};
    t.rotation.row2 = cVector3{0.0f, 0.0f, 1.0f, 0.0f};
    return t;
}

// An entity of a template with slots: variables, constants and counters of
// "Slots" (three entries), variables and constants of the implicit "Counts"
// (eight entries) with only two floats each, a controller, two sounds.
class EntityValues : public EntityStatementTest {
protected:
    // The template must be complete before the entity is created from it, because the entity holds
    // its own copies of the variables. Records keep the order in which they are added:
    // entity->variables[0] belongs to "Slots" and entity->variables[1] to "Counts".
    void SetUp() override {
        EntityStatementTest::SetUp();
        kit::RegisterEntityKitClasses();
        kit::InstallFakeAttackStates();
        slots = kit::MakeGameEnumeration(world, "Slots", 1, 3);
        counts = kit::MakeGameEnumeration(world, "Counts", 2, 0);
        counts->enumerationFlags = gcEnumeration::kImplicit;
        counts->implicitCount = 8;
        t = world.MakeTemplate("slotted");
        kit::AddValueRecord(t->variables, slots->GetHandle(), {1.0f, 2.0f, 3.0f});
        kit::AddValueRecord(t->variables, counts->GetHandle(), {7.0f, 8.0f});
        kit::AddValueRecord(t->constants, slots->GetHandle(), {10.0f, 20.0f, 30.0f});
        kit::AddValueRecord(t->constants, counts->GetHandle(), {5.0f, 6.0f});
        ASSERT_TRUE(t->timeSinceEnumerations.Resize(1));
        // Only "Slots" gets time counters, so a reference into "Counts" serves the tests as the
        // case without any.
        t->timeSinceEnumerations[0] = slots->GetHandle();
        ASSERT_TRUE(t->controllerTemplates.Resize(1));
        t->controllerTemplates.SetElement(0, new kit::TestControllerTemplate);
        ASSERT_TRUE(t->soundConfigs.Resize(2));
        t->soundConfigs.SetElement(0, new gcEntitySoundConfig);
        t->soundConfigs.SetElement(1, new gcEntitySoundConfig);
        entity = Active(t, "e");
        ASSERT_NE(entity->movementState, nullptr);
        // The values under test are mostly built with a default target, which resolves to the
        // initiator. Without this line they would give their failure results.
        context.initiator = entity;
    }
    void TearDown() override {
        // The session flags are global. Resetting them here keeps a test that stops early at an
        // ASSERT from leaving the next one inside a network game.
        NetworkSessionFlags = 0;
        EntityStatementTest::TearDown();
    }

    gcEnumerationEntryRef Slot(int32_t index) const { return slots->GetEntryRef(index); }
    gcEnumerationEntryRef Count(int32_t index) const {
        // "Counts" is implicit and was made with no entries of its own, so the key is formed from
        // the index instead of being looked up as in Slot.
        return gcEnumerationEntryRef{counts->GetHandle(), PlainEntryKey(index)};
    }
    eSound* Sound(int32_t index) const { return eSound::Cast(entity->sounds.GetElement(uint32_t(index))); }

    gcEnumeration* slots = nullptr;
    gcEnumeration* counts = nullptr;
    gcEntityTemplate* t = nullptr;
    gcEntity* entity = nullptr;
};

// ---- State values ----

TEST_F(EntityValues, VelocityComponentsOnAnEntityHeadingNinety) {
    entity->SetTransform(HeadingNinety(), true);
    entity->movementState->velocity = cVector3{3.0f, 4.0f, 0.0f, 0.0f};
    // Entry 3 is the heading of the velocity in degrees, with +y as 0 and -x as 90: atan2(-3, 4)
    // gives -36.87. It ignores the entity's own heading of 90. Entries 5 to 7 are measured along
    // the entity's axes, and both 8 and 9 give the length sqrt(9 + 16) = 5. The last two
    // components are not known ones and read 0.
    const float expected[] = {3.0f, 4.0f, 0.0f, -36.8699f, 0.0f, 4.0f, -3.0f, 0.0f, 5.0f, 5.0f, 0.0f, 0.0f};
    const uint32_t components[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xFFFFFFFFu};
    gcValEntityVelocity value;
    for (size_t i = 0; i < std::size(components); ++i) {
        value.component = components[i];
        EXPECT_NEAR(value.Evaluate(), expected[i], 1e-4f) << components[i];
    }
    // A zero velocity has no direction, so the angles are defined as 0 here. EXPECT_EQ also rules
    // out a NaN, which never compares equal.
    entity->movementState->velocity = cVector3{0.0f, 0.0f, 0.0f, 0.0f};
    value.component = gcValEntityVelocity::kHeading;
    EXPECT_EQ(value.Evaluate(), 0.0f) << "at rest";
    value.component = gcValEntityVelocity::kPitch;
    EXPECT_EQ(value.Evaluate(), 0.0f);
}

TEST_F(EntityValues, ValidityActivityControlAndControllerIndex) {
    gcValEntityIsValid valid;
    EXPECT_EQ(valid.Evaluate(), 1.0f);
    // With matchTemplate set, validity also requires that the entity's template is the selected
    // one: t gives 1 and red gives 0.
    valid.matchTemplate = true;
    valid.entityTemplate.selector.kind = gcDesiredObjectHelper::kExplicit;
    valid.entityTemplate.selector.object = t->GetHandle();
    EXPECT_EQ(valid.Evaluate(), 1.0f);
    valid.entityTemplate.selector.object = red->GetHandle();
    EXPECT_EQ(valid.Evaluate(), 0.0f);
    // A stale template handle compares against null.
    const cObjectHandle own = entity->entityTemplate;
    entity->entityTemplate.value = 0x7FFFFF01u;
    EXPECT_EQ(valid.Evaluate(), 0.0f);
    // The selector now resolves to null as well. Two nulls compare equal, so the result is 1 even
    // though the entity has no usable template.
    valid.entityTemplate.selector.object = cObjectHandle{};
    EXPECT_EQ(valid.Evaluate(), 1.0f);
    entity->entityTemplate = own;

    // A child whose own flag is set under an inactive parent is active to scripts.
    gcEntity* parent = world.Place(t, "parent");
    // The parent was placed but never activated, so IsActive() on the child turns false while the
    // child's own flag stays set. The script value follows that own flag, which is why the two
    // disagree below.
    entity->AttachTo(parent, -1, false);
    ASSERT_FALSE(entity->IsActive());
    gcValEntityIsActive active;
    EXPECT_EQ(active.Evaluate(), 1.0f);
    entity->SetActive(false);
    EXPECT_EQ(active.Evaluate(), 0.0f);

    gcValEntityIsLocallyControlled local;
    EXPECT_EQ(local.Evaluate(), 1.0f) << "outside a network game";
    // Ownership counts only while a session runs. The entity then belongs to owner 3 and the value
    // drops to 0.
    NetworkSessionFlags = NetworkSessionRunning;
    entity->networkOwner = 3;
    EXPECT_EQ(local.Evaluate(), 0.0f);
    NetworkSessionFlags = 0;

    gcValEntityPrimaryController index;
    entity->currentController = 0;
    entity->previousController = -1;
    // Mode 0 reads the current controller and mode 1 the previous one. Mode 2 is neither and gives
    // -1, the same answer as for no controller, since 0 is a real index.
    const std::pair<uint32_t, float> modes[] = {{0, 0.0f}, {1, -1.0f}, {2, -1.0f}};
    for (auto [mode, result] : modes) {
        index.mode = mode;
        EXPECT_EQ(index.Evaluate(), result) << mode;
    }
    gcValEntityPrimaryController onBare;
    // This entity comes from another template, and both modes report -1 for it.
    context.initiator = world.Place(red, "bare");
    EXPECT_EQ(onBare.Evaluate(), -1.0f);
    onBare.mode = 1;
    EXPECT_EQ(onBare.Evaluate(), -1.0f);
}

TEST_F(EntityValues, AnUnresolvedTargetGivesEachValuesFailure) {
    // With no initiator the default target resolves to nothing. Each value must then return a
    // fixed result instead of reaching through a null entity: 0 for those in the list, and -1 for
    // the controller index, where 0 would name the first controller.
    context.initiator = nullptr;
    std::vector<std::unique_ptr<gcValue>> values;
    values.emplace_back(new gcValEntityIsValid);
    values.emplace_back(new gcValEntityIsActive);
    values.emplace_back(new gcValEntityIsLocallyControlled);
    values.emplace_back(new gcValEntityIsAttacking);
    values.emplace_back(new gcValEntityIsInFluid);
    values.emplace_back(new gcValEntityHasAnimation);
    values.emplace_back(new gcValHasPartialController);
    values.emplace_back(new gcValEntityVelocity);
    values.emplace_back(new gcValEntityVariable);
    values.emplace_back(new gcValEntityConstant);
    values.emplace_back(new gcValEntityTimeSince);
    values.emplace_back(new gcValEntityHasTimeSince);
    values.emplace_back(new gcValEntityHasVariables);
    values.emplace_back(new gcValEntityHasConstants);
    for (const auto& value : values) EXPECT_EQ(value->Evaluate(), 0.0f) << value->GetType()->id;
    EXPECT_EQ(gcValEntityPrimaryController().Evaluate(), -1.0f);
}

TEST_F(EntityValues, AttacksOnTheControllerAndOnAPartialBodyController) {
    gcEntityController* controller = entity->GetCurrentController();
    auto* attack = new kit::FakeAttackState;
    controller->attackState = attack;
    gcValEntityIsAttacking attacking;
    // Having an attack state is not enough; the value is 1 only while that state has a current
    // attack.
    EXPECT_EQ(attacking.Evaluate(), 0.0f);
    attack->hasCurrent = true;
    EXPECT_EQ(attacking.Evaluate(), 1.0f);
    entity->currentController = 1;  // no such controller
    EXPECT_EQ(attacking.Evaluate(), 0.0f);
    entity->currentController = 0;

    // This template is a local that the partial controller points to, while the entity outlives
    // the test body. That is why the partial controllers are cleared at the end of the test.
    gcPartialBodyControllerTemplate armTemplate;
    armTemplate.name = Slot(1);
    auto* arm = new gcPartialBodyController(entity);
    arm->controllerTemplate = &armTemplate;
    auto* armAttack = new kit::FakeAttackState;
    arm->attackState = armAttack;
    ASSERT_TRUE(entity->partialControllers.Resize(1));
    entity->partialControllers.SetElement(0, arm);
    // The flag moves the question from the current controller to the partial controller whose
    // template is named by the entry. The main controller's attack is still running here, so a
    // result of 0 shows that the two are kept apart.
    attacking.attackFlags = gcValEntityIsAttacking::kPartialBody;
    attacking.controller.entry = Slot(1);
    EXPECT_EQ(attacking.Evaluate(), 0.0f) << "the controller's attack is not the arm's";
    armAttack->hasCurrent = true;
    EXPECT_EQ(attacking.Evaluate(), 1.0f);
    // No partial controller has this name, so the running attack on the arm does not count.
    attacking.controller.entry = Slot(2);
    EXPECT_EQ(attacking.Evaluate(), 0.0f);

    gcValHasPartialController has;
    has.controller.entry = Slot(1);
    EXPECT_EQ(has.Evaluate(), 1.0f);
    has.activeOnly = true;
    EXPECT_EQ(has.Evaluate(), 0.0f) << "a new partial controller is inactive";
    // Clearing kInactive is all it takes for the activeOnly form to find the controller. The plain
    // form had already found it while it was inactive.
    arm->partialFlags &= ~gcPartialEntityController::kInactive;
    EXPECT_EQ(has.Evaluate(), 1.0f);
    has.controller.entry = Slot(0);
    EXPECT_EQ(has.Evaluate(), 0.0f);
    entity->partialControllers.Clear();
}

TEST_F(EntityValues, AnimationsOfTheCurrentControllersSets) {
    // The set is added to the template after the entity was placed. The value still finds it, so
    // it looks at the controller's template at the time of the call.
    auto* controllerTemplate = static_cast<kit::TestControllerTemplate*>(t->controllerTemplates.GetElement(0));
    auto* set = new gcEntityAnimationConfigSet;
    set->enumeration = slots->GetHandle();
    // Two elements but only the first is filled, for an enumeration with three entries. This
    // separates an empty element (entry 1) from an index beyond the set (entry 2); both read 0.
    ASSERT_TRUE(set->elements.Resize(2));
    set->elements.SetElement(0, new gcEntityAnimationConfig);
    ASSERT_TRUE(controllerTemplate->animationSets.Resize(1));
    controllerTemplate->animationSets.SetElement(0, set);
    struct Case {
        gcEnumerationEntryRef entry;
        float result;
    } cases[] = {
        {gcEnumerationEntryRef{slots->GetHandle(), 0}, 1.0f},  // the bare enumeration
        {Slot(0), 1.0f},
        {Slot(1), 0.0f},   // no configuration there
        {Slot(2), 0.0f},   // past the set
        {Count(0), 0.0f},  // no set of that enumeration
    };
    gcValEntityHasAnimation has;
    for (const Case& c : cases) {
        has.animation.entry = c.entry;
        EXPECT_EQ(has.Evaluate(), c.result) << c.entry.key;
    }
    has.animation.entry = Slot(0);
    // The same entry gave 1 in the table above. With no current controller there are no sets to
    // search, so it now gives 0.
    entity->currentController = -1;
    EXPECT_EQ(has.Evaluate(), 0.0f);
}

TEST_F(EntityValues, APointInTheRoomsFluid) {
    kit::PhysicsScene scene;
    auto* volume = new eFluidVolume;
    volume->bsp.Set(new eBspTree);
    // The fluid fills the box from -2 to 0 on each axis, so a point at -1 on all three lies inside
    // and one at 1 lies outside.
    kit::SetOutwardBoxTree(*volume->GetTree(), kit::Box(-2, -2, -2, 0, 0, 0));
    ASSERT_TRUE(scene.room->fluidVolumes.Resize(1));
    scene.room->fluidVolumes.SetElement(0, volume);
    entity->model.scene = &scene.world.scene;
    gcValEntityIsInFluid inFluid;
    const std::pair<float, float> cases[] = {{-1.0f, 1.0f}, {1.0f, 0.0f}};
    for (auto [at, result] : cases) {
        cTransform placed = TransformIdentity();
        placed.translation = cVector3{at, at, at, 0.0f};
        entity->SetTransform(placed, true);
        EXPECT_EQ(inFluid.Evaluate(), result) << at;
    }
    // The entity goes back to the point that read 1 above, so the 0 that follows can only come
    // from the bone. An unknown bone does not fall back to the entity's position.
    cTransform inside = TransformIdentity();
    inside.translation = cVector3{-1.0f, -1.0f, -1.0f, 0.0f};
    entity->SetTransform(inside, true);
    inFluid.bone.SetText("hand");
    EXPECT_EQ(inFluid.Evaluate(), 0.0f) << "a bone the model lacks";
    // The scene is a local and is destroyed when this body ends, before the entity, so the entity
    // must not keep the pointer.
    entity->model.scene = nullptr;
}

// ---- Slots ----

TEST_F(EntityValues, VariablesConstantsAndCountersByEntry) {
    gcValEntityVariable variable;
    variable.entry.entry = Slot(1);
    EXPECT_EQ(variable.Evaluate(), 2.0f);
    // The write lands in the entity's own copy, at record 0 and float 1, and the next read returns
    // it.
    variable.Assign(9.0f);
    EXPECT_EQ(entity->variables[0][1], 9.0f);
    EXPECT_EQ(variable.Evaluate(), 9.0f);

    gcValEntityConstant constant;
    constant.entry.entry = Slot(2);
    EXPECT_EQ(constant.Evaluate(), 30.0f);
    // The record is chosen by the reference's enumeration and the float by its index: "Counts"
    // holds {5, 6}, so index 1 gives 6.
    constant.entry.entry = Count(1);
    EXPECT_EQ(constant.Evaluate(), 6.0f);

    gcValEntityTimeSince since;
    since.entry.entry = Slot(0);
    // Counters hold whole ticks, 600 to the second: 1.5 * 600 = 900, and 900 / 600 reads back as
    // 1.5.
    since.Assign(1.5f);
    EXPECT_EQ(entity->timeSince[0][0], 900u);
    EXPECT_EQ(since.Evaluate(), 1.5f);
    // -0.0009 * 600 is -0.54, which truncates to 0. Rounding to the nearest tick would give -1,
    // which an unsigned counter cannot hold.
    since.Assign(-0.0009f);
    EXPECT_EQ(entity->timeSince[0][0], 0u);
    since.entry.entry = Count(0);
    EXPECT_EQ(since.Evaluate(), 0.0f) << "no counters of that enumeration";

    gcValEntityHasTimeSince hasSince;
    // Only the enumeration of the reference matters to this value, so a key that names no entry
    // still gives 1.
    hasSince.entry.entry = gcEnumerationEntryRef{slots->GetHandle(), PlainEntryKey(7)};  // not an entry
    EXPECT_EQ(hasSince.Evaluate(), 1.0f);
    hasSince.entry.entry = Count(0);
    EXPECT_EQ(hasSince.Evaluate(), 0.0f);

    // A stale template handle: reads 0, writes nothing.
    const cObjectHandle own = entity->entityTemplate;
    entity->entityTemplate.value = 0x7FFFFF01u;
    variable.Assign(4.0f);
    EXPECT_EQ(variable.Evaluate(), 0.0f);
    EXPECT_EQ(constant.Evaluate(), 0.0f);
    entity->entityTemplate = own;
    // Still 9 and not 4: the assignment made under the stale handle left the stored float alone.
    EXPECT_EQ(variable.Evaluate(), 9.0f);
}

// A template written before its enumeration grew holds fewer floats than the
// entries an entry reference can name.
TEST_F(EntityValues, AnIndexPastTheStoredFloatsReadsZeroAndWritesNothing) {
    gcValEntityVariable variable;
    // Index 5 is valid for an enumeration of eight entries but lies beyond the two floats that the
    // record stores.
    variable.entry.entry = Count(5);
    EXPECT_EQ(variable.Evaluate(), 0.0f);
    variable.Assign(3.0f);
    // The failed write must neither enlarge the array nor change one of its floats.
    ASSERT_EQ(entity->variables[1].GetCount(), 2);
    EXPECT_EQ(entity->variables[1][0], 7.0f);
    EXPECT_EQ(entity->variables[1][1], 8.0f);
    gcValEntityConstant constant;
    constant.entry.entry = Count(5);
    EXPECT_EQ(constant.Evaluate(), 0.0f);
    variable.entry.entry = Count(1);
    EXPECT_EQ(variable.Evaluate(), 8.0f);
}

TEST_F(EntityValues, SlotDeclarationsTakeOnlyEnumerations) {
    // There is now a record under this handle, so a plain search by handle would find it. The
    // value must still be 0, because the handle does not resolve to an enumeration.
    kit::AddValueRecord(t->variables, red->GetHandle(), {1.0f});  // keyed by a template
    cObjectHandle stale;
    stale.value = 0x7FFFFF01u;
    struct Case {
        cObjectHandle handle;
        float variables, constants;
        const char* name;
    } cases[] = {
        {slots->GetHandle(), 1.0f, 1.0f, "Slots"},
        {counts->GetHandle(), 1.0f, 1.0f, "Counts"},
        {red->GetHandle(), 0.0f, 0.0f, "[???]"},
        {stale, 0.0f, 0.0f, "[???]"},
        {cObjectHandle{}, 0.0f, 0.0f, "<none>"},
    };
    gcValEntityHasVariables hasVariables;
    gcValEntityHasConstants hasConstants;
    for (const Case& c : cases) {
        hasVariables.enumeration = c.handle;
        hasConstants.enumeration = c.handle;
        EXPECT_EQ(hasVariables.Evaluate(), c.variables) << c.name;
        EXPECT_EQ(hasConstants.Evaluate(), c.constants) << c.name;
        EXPECT_EQ(kit::Text(hasVariables), std::string("<Initiator>.HasVariables[") + c.name + "]");
        EXPECT_EQ(kit::Text(hasConstants), std::string("<Initiator>.HasConstants[") + c.name + "]");
    }
    slots->SetName("");
    hasVariables.enumeration = slots->GetHandle();
    EXPECT_EQ(kit::Text(hasVariables), "<Initiator>.HasVariables[( Unnamed )]");
}

TEST_F(EntityValues, AssignmentsActOnlyWhereThisMachineControlsTheEntity) {
    NetworkSessionFlags = NetworkSessionRunning;
    entity->networkOwner = 3;
    // Confirms the precondition. If the entity were still controlled here, the unchanged values
    // below would prove nothing.
    ASSERT_FALSE(entity->IsLocallyControlled());
    gcValEntityVariable variable;
    variable.entry.entry = Slot(0);
    variable.Assign(5.0f);
    // Reading is not restricted, only writing: the value still returns the template's first float.
    EXPECT_EQ(variable.Evaluate(), 1.0f);
    gcValEntityTimeSince since;
    since.entry.entry = Slot(0);
    // Sets the counter directly, since Assign is refused here. 60 ticks are 60 / 600 = 0.1
    // seconds, and the refused 3.0 would have read back as 3.
    entity->timeSince[0][0] = 60;
    since.Assign(3.0f);
    EXPECT_NEAR(since.Evaluate(), 0.1f, 1e-6f);
    gcValEntitySoundFrequency sound;
    sound.Assign(12.0f);
    EXPECT_EQ(Sound(0)->flags & eSound::kSmoothPitch, 0);
    EXPECT_EQ(sound.Evaluate(), 0.0f) << "a ratio of 1";
}

TEST_F(EntityValues, SoundOffsetsInEachForm) {
    gcValEntitySoundFrequency pitch;  // the semitone form
    // Twelve semitones are one octave, so the stored ratio is 2^(12 / 12) = 2. The sound's rate
    // follows it, and reading converts it back to 12.
    pitch.Assign(12.0f);
    EXPECT_NEAR(entity->soundRatios[0], 2.0f, 1e-5f);
    EXPECT_NEAR(Sound(0)->rate, 2.0f, 1e-5f);
    EXPECT_NE(Sound(0)->flags & eSound::kSmoothPitch, 0);
    EXPECT_NEAR(pitch.Evaluate(), 12.0f, 1e-4f);
    gcValEntitySoundFrequency frequency;
    // This form stores the ratio as it is given, without the semitone conversion, so 0.5 reads
    // back exactly.
    frequency.semitoneForm = false;
    frequency.markAsSet = false;
    frequency.soundIndex.SetChild(Number(1.9f));  // truncated: sound 1
    frequency.Assign(0.5f);
    EXPECT_EQ(Sound(1)->flags & eSound::kSmoothPitch, 0) << "not marked";
    EXPECT_EQ(frequency.Evaluate(), 0.5f);

    gcValEntitySoundFrequency volume;
    volume.volumeForm = true;
    // Plays the sound at volume 0.5, the base for the sums below: 0.5 + 0.25 = 0.75, then 0.75 -
    // 0.25 + 0.125 = 0.625. Taking the old offset out first keeps repeated assignments from piling
    // up.
    entity->PlaySound(0, t->GetHandle(), 0.5f, 1.0f, 0, false, -1);
    volume.Assign(0.25f);
    EXPECT_EQ(Sound(0)->volumeScale, 0.75f);
    EXPECT_EQ(volume.Evaluate(), 0.25f);
    volume.Assign(0.125f);
    EXPECT_EQ(Sound(0)->volumeScale, 0.625f) << "the old offset taken out";
    entity->PlaySound(0, cObjectHandle{}, 0.5f, 1.0f, 0, false, -1);
    EXPECT_EQ(Sound(0)->volumeScale, 0.625f) << "added again when the sound plays";
    volume.markAsSet = false;
    // The old offset of 0.125 is taken out, 0.625 - 0.125 = 0.5, but the new one is not added,
    // which would have made 1.0. Evaluate returns the stored 0.5 all the same.
    volume.Assign(0.5f);
    EXPECT_EQ(Sound(0)->volumeScale, 0.5f) << "stored, not applied";
    EXPECT_EQ(volume.Evaluate(), 0.5f);
}

TEST_F(EntityValues, AMissingSoundReadsZeroAndTakesNothing) {
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    gcEntity* parent = world.Place(t, "parent");
    // The entity has sounds 0 and 1. The cases are below the range, just past it, not a number,
    // and too large for a 32-bit signed integer, where a plain conversion from float would be
    // undefined.
    for (float index : {-1.0f, 2.0f, kNaN, 3e9f}) {
        gcValEntitySoundFrequency value;
        value.soundIndex.SetChild(Number(index));
        value.semitoneForm = false;
        EXPECT_EQ(value.Evaluate(), 0.0f) << index;
        value.semitoneForm = true;
        // A missing sound has a ratio of 0, and as semitones that is 12 * log2(0), minus infinity.
        // The plain ratio and the volume forms give 0.
        EXPECT_EQ(value.Evaluate(), -std::numeric_limits<float>::infinity()) << index;
        value.Assign(1.0f);
        value.volumeForm = true;
        EXPECT_EQ(value.Evaluate(), 0.0f) << index;
        value.Assign(1.0f);
    }
    // These checks cover the assignments in the loop. No existing sound was marked, so no bad
    // index was clamped onto a real one, and the list of volume offsets was not even created.
    EXPECT_EQ(Sound(0)->flags & eSound::kSmoothPitch, 0);
    EXPECT_EQ(Sound(1)->flags & eSound::kSmoothPitch, 0);
    EXPECT_EQ(entity->soundVolumeOffsets.GetCount(), 0);
    // Its own flag set, its parent inactive: the sounds count as missing.
    entity->AttachTo(parent, -1, false);
    // Confirms that both halves of the case hold. The sound values go by IsActive(), which
    // includes the parent, unlike gcValEntityIsActive, which goes by the entity's own flag.
    ASSERT_NE(entity->entityFlags & entityflags::Wanted, 0u);
    ASSERT_FALSE(entity->IsActive());
    gcValEntitySoundFrequency pitch;
    pitch.Assign(12.0f);
    EXPECT_EQ(Sound(0)->flags & eSound::kSmoothPitch, 0);
    EXPECT_EQ(pitch.Evaluate(), -std::numeric_limits<float>::infinity());
}

// ---- Chunks and texts ----

using kit::ReadFresh;
using kit::WithVersion;

// One serializable class with everything that the chunk and text tests expect of it. make returns
// a new object on each call, and the caller owns it.
struct ValueCase {
    const char* name;
    std::function<gcExpression*(EntityValues&)> make;  // non-default operands
    // The version that the class writes in its chunk header. The round-trip test derives the
    // versions to be refused from it.
    uint32_t version;
    // Null leaves the case out of the text comparison but keeps it in the round trip.
    const char* text;
};

class EntityValueChunks : public EntityValues {
protected:
    // The lambdas capture the fixture and read its enumerations and templates when they are
    // called, so the list must be used while the fixture is alive and set up.
    std::vector<ValueCase> Cases() {
        return {
            {"IsValid", [this](EntityValues&) {
                 auto* v = kit::InGame<gcValEntityIsValid>();
                 v->matchTemplate = true;
                 v->entityTemplate.selector.object = red->GetHandle();
                 return v;
             }, 2, "<Initiator>.IsValidEntity( red )"},
            {"IsActive", [](EntityValues&) { return kit::InGame<gcValEntityIsActive>(); }, 1, "<Initiator>.IsActive( )"},
            {"IsLocallyControlled", [](EntityValues&) { return kit::InGame<gcValEntityIsLocallyControlled>(); }, 1,
             "<Initiator>.IsLocallyControlled( )"},
            {"IsAttacking", [this](EntityValues&) {
                 auto* v = kit::InGame<gcValEntityIsAttacking>();
                 v->attackFlags = 3;
                 v->controller.entry = Slot(1);
                 return v;
             }, 1, "<Initiator>.IsPartialBodyAttackActive( )"},
            {"IsInFluid", [](EntityValues&) {
                 auto* v = kit::InGame<gcValEntityIsInFluid>();
                 v->bone.SetText("foot");
                 return v;
             }, 1, "<Initiator>.IsInFluid( foot )"},
            {"HasAnimation", [this](EntityValues&) {
                 auto* v = kit::InGame<gcValEntityHasAnimation>();
                 // Key 0 names no single entry but the enumeration as a whole, which this value
                 // prints as "<any>".
                 v->animation.entry = gcEnumerationEntryRef{slots->GetHandle(), 0};
                 return v;
             }, 2, "<Initiator>.HasAnimation[Slots.<any>]"},
            {"HasPartialController", [this](EntityValues&) {
                 auto* v = kit::InGame<gcValHasPartialController>();
                 v->activeOnly = true;
                 v->controller.entry = Slot(0);
                 return v;
             }, 2, nullptr},
            {"PrimaryController", [](EntityValues&) {
                 auto* v = kit::InGame<gcValEntityPrimaryController>();
                 v->mode = 1;
                 return v;
             }, 1, "<Initiator>.PreviousPrimaryController"},
            {"Velocity", [](EntityValues&) {
                 auto* v = kit::InGame<gcValEntityVelocity>();
                 v->component = 6;
                 return v;
             }, 1, "<Initiator>.ForwardSpeed"},
            {"Variable", [this](EntityValues&) {
                 auto* v = kit::InGame<gcValEntityVariable>();
                 v->entry.entry = Slot(2);
                 // Also changes the target, so the round trip covers a selector other than the
                 // default initiator.
                 v->target.objectSelector.kind = gcObjectSelector::kIterator;
                 return v;
             }, 2, nullptr},
            {"Constant", [this](EntityValues&) {
                 auto* v = kit::InGame<gcValEntityConstant>();
                 v->entry.entry = Slot(1);
                 return v;
             }, 2, nullptr},
            {"TimeSince", [this](EntityValues&) {
                 auto* v = kit::InGame<gcValEntityTimeSince>();
                 v->entry.entry = Slot(0);
                 return v;
             }, 2, nullptr},
            {"HasTimeSince", [this](EntityValues&) {
                 auto* v = kit::InGame<gcValEntityHasTimeSince>();
                 v->entry.entry = gcEnumerationEntryRef{slots->GetHandle(), 0};
                 return v;
             }, 2, nullptr},
            {"HasVariables", [this](EntityValues&) {
                 auto* v = kit::InGame<gcValEntityHasVariables>();
                 v->enumeration = slots->GetHandle();
                 return v;
             }, 1, "<Initiator>.HasVariables[Slots]"},
            {"HasConstants", [this](EntityValues&) {
                 auto* v = kit::InGame<gcValEntityHasConstants>();
                 v->enumeration = counts->GetHandle();
                 return v;
             }, 1, "<Initiator>.HasConstants[Counts]"},
            {"SoundFrequency", [](EntityValues&) {
                 auto* v = kit::InGame<gcValEntitySoundFrequency>();
                 // Both flags differ from their defaults and the index has a child, so a field
                 // lost in writing, reading or copying would show up as a difference.
                 v->volumeForm = true;
                 v->markAsSet = false;
                 v->soundIndex.SetChild(Number(1.0f));
                 return v;
             }, 3, nullptr},
        };
    }
};

TEST_F(EntityValueChunks, EveryClassRoundTripsAndSkipsOtherVersions) {
    for (const ValueCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<gcExpression> value(c.make(*this));
        EXPECT_TRUE(kit::ReadsAndCopiesEqual(*value));
        const std::vector<uint8_t> bytes = kit::Written(*value);
        // A default object of the same class supplies the bytes that a refused read must leave
        // behind.
        std::unique_ptr<cBase> fresh(value->GetType()->factory(GetGamePool(), nullptr));
        const std::vector<uint8_t> defaults = kit::Written(*fresh);
        // The versions to refuse lie just outside the accepted range. The sound offset accepts 1
        // to 3, so 0 and 4 are tried; a class at version 2 accepts only that, so 1 and 3 are
        // tried.
        const uint32_t oldest = c.version == 3 ? 1 : c.version;  // the sound offset reads 1 to 3
        for (uint32_t other : {oldest - 1, c.version + 1, 0xFFFFFFFFu}) {
            std::vector<uint8_t> after;
            // A refused version makes the read fail, yet the stream must stand at the end of the
            // chunk so that whatever follows can still be read. The object must keep its defaults
            // and not be half filled.
            const auto [ok, atEnd] = ReadFresh(*value, WithVersion(bytes, other), &after);
            EXPECT_FALSE(ok) << other;
            EXPECT_TRUE(atEnd) << other;
            EXPECT_TRUE(kit::SameBytes(defaults, after)) << other;
        }
    }
}

TEST_F(EntityValueChunks, TheVelocityHoldsItsTargetBeforeItsComponent) {
    gcValEntityIsActive targetOnly;
    std::vector<uint8_t> body = kit::Written(targetOnly);
    // This value stores nothing but its target, so cutting the 12 bytes in front and the 4 at the
    // back leaves exactly the target's bytes, which can then be placed in an expected chunk.
    body = std::vector<uint8_t>(body.begin() + 12, body.end() - 4);
    gcValEntityVelocity velocity;
    // Four different bytes, so that a changed byte order or a shifted field cannot go unnoticed.
    velocity.component = 0x01020304u;
    EXPECT_TRUE(kit::SameBytes(kit::Bytes().Open(1).Append(body).U32(0x01020304u).Close().Get(),
                               kit::Written(velocity)));
}

TEST_F(EntityValueChunks, OlderSoundOffsetChunksKeepTheDefaultsTheyLack) {
    gcValEntitySoundFrequency value;
    value.volumeForm = true;
    value.semitoneForm = false;
    value.markAsSet = false;
    const std::vector<uint8_t> bytes = kit::Written(value);
    // Puts together the little-endian number in bytes 4 to 7 of the header; 0x40 0x01 0x00 0x00
    // would give 0x140. Each byte is widened to uint32_t first, because a byte promoted to int
    // could reach the sign bit when shifted by 24.
    const uint32_t end = uint32_t(bytes[4]) | uint32_t(bytes[5]) << 8 | uint32_t(bytes[6]) << 16 | uint32_t(bytes[7]) << 24;
    const std::vector<uint8_t> body(bytes.begin() + 12, bytes.begin() + end - 4);  // up to the three flags
    for (uint32_t version : {1u, 2u}) {
        kit::Bytes older;
        older.Open(version).Append(body);
        // Version 1 ends before the flags and version 2 carries the first of them, volumeForm.
        // Setting it to 1 makes the two versions differ in the check below.
        if (version == 2) older.U8(1);
        older.Close();
        gcValEntitySoundFrequency read;
        // Both fields start at the opposite of their defaults. They are true after the read only
        // if reading an older chunk puts the defaults back, not merely leaves the fields alone.
        read.markAsSet = false;
        read.semitoneForm = false;
        cMemoryStream stream(older.Get());
        ASSERT_TRUE(read.Read(stream, nullptr)) << version;
        EXPECT_EQ(stream.GetPosition(), older.Size());
        EXPECT_EQ(read.volumeForm, version == 2);
        EXPECT_TRUE(read.semitoneForm);
        EXPECT_TRUE(read.markAsSet);
    }
}

TEST_F(EntityValueChunks, TextsWithDefaultAndSetOperands) {
    for (const ValueCase& c : Cases()) {
        if (c.text == nullptr) continue;
        std::unique_ptr<gcExpression> value(c.make(*this));
        EXPECT_EQ(kit::Text(*value), c.text) << c.name;
    }
    // The text of an entry is produced by the entry reference itself, so these cases check how a
    // value embeds it and do not depend on its exact format.
    const std::string slot0 = [&] {
        std::string text;
        Slot(0).AppendText(text, false, true);
        return text;
    }();
    struct Case {
        std::function<gcExpression*()> make;
        std::string text;
    } cases[] = {
        {[] { return new gcValEntityIsValid; }, "<Initiator>.IsValidEntity( )"},
        {[] { return new gcValEntityIsAttacking; }, "<Initiator>.IsAttackActive( )"},
        {[] { return new gcValEntityIsInFluid; }, "<Initiator>.IsInFluid(  )"},
        {[] { return new gcValEntityPrimaryController; }, "<Initiator>.CurrentPrimaryController"},
        {[] { auto* v = new gcValEntityPrimaryController; v->mode = 2; return v; }, "<Initiator>.???PrimaryController"},
        {[] { return new gcValEntityVelocity; }, "<Initiator>.Speed"},
        {[] { auto* v = new gcValEntityVelocity; v->component = 10; return v; }, "<Initiator>.???"},
        {[this] { auto* v = new gcValHasPartialController; v->controller.entry = Slot(0); return v; },
         "<Initiator>.HasPartialController[" + slot0 + "]"},
        {[this] { auto* v = new gcValHasPartialController; v->activeOnly = true; v->controller.entry = Slot(0); return v; },
         "<Initiator>.HasActivePartialController[" + slot0 + "]"},
        {[this] { auto* v = new gcValEntityVariable; v->entry.entry = Slot(0); return v; },
         "<Initiator>.Variable[" + slot0 + "]"},
        {[this] { auto* v = new gcValEntityConstant; v->entry.entry = Slot(0); return v; },
         "<Initiator>.Constant[" + slot0 + "]"},
        {[this] { auto* v = new gcValEntityTimeSince; v->entry.entry = Slot(0); v->entry.index.SetChild(Number(1)); return v; },
         "<Initiator>.TimeSince[" + slot0 + " + 1.000]"},
        {[] { return new gcValEntityHasTimeSince; }, "<Initiator>.HasTimeSince[<none>]"},
        {[this] { auto* v = new gcValEntityHasTimeSince; v->entry.entry = gcEnumerationEntryRef{slots->GetHandle(), 0}; return v; },
         "<Initiator>.HasTimeSince[Slots.<any>]"},
        {[this] { auto* v = new gcValEntityConstant; v->entry.entry = gcEnumerationEntryRef{slots->GetHandle(), 0}; return v; },
         "<Initiator>.Constant[Slots.<none>]"},
        {[] { return new gcValEntityHasVariables; }, "<Initiator>.HasVariables[<none>]"},
        {[] { auto* v = new gcValEntitySoundFrequency; v->volumeForm = true; return v; },
         "<Initiator>.SoundVolumeOffset[0]"},
        {[] { return new gcValEntitySoundFrequency; }, "<Initiator>.SoundPitchOffset[0]"},
        {[] { auto* v = new gcValEntitySoundFrequency; v->semitoneForm = false; v->soundIndex.SetChild(Number(2)); return v; },
         "<Initiator>.SoundFrequencyOffset[2.000]"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<gcExpression> value(c.make());
        EXPECT_EQ(kit::Text(*value), c.text);
    }
}

}  // namespace
