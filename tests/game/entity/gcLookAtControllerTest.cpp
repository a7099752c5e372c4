// Partial controllers' chunks and activation, and the look-at controller
// turning its model's look slot toward entities, points and angles.
#include "cCore/cMemoryStream.h"
#include "engine/geometry/eDynamicModel.h"
#include "engine/geometry/eDynamicModelLookAtTemplate.h"
#include "engine/geometry/eDynamicModelTemplate.h"
#include "engine/world/path/ePoint.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/entity/gcLookAtController.h"
#include "cCore/cBitStream.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcSyncContext.h"
#include "game/script/gcScriptGlobals.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitEntity.h"
#include "tests/kit/kitScript.h"
#include "tests/kit/kitShapes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

using kit::Written;

// Runs the object's own Read over a temporary stream and passes its result on. The stream is
// local, so a test that must also check where reading stopped, such as the changed-byte loop
// further down, has to build its own.
bool ReadInto(cBase& object, const std::vector<uint8_t>& bytes) {
    cMemoryStream stream(bytes);
    return object.Read(stream, GetGamePool());
}

// An entity whose model template has two look slots, the second's entry
// absent, and a look-at controller on slot 0 with its own machine.
class LookAt : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(modelTemplate.aimSettings.Resize(2));
        // Only element 0 gets an entry. Slot 1 therefore lies within the range but has nothing
        // behind it, and later tests choose it by setting slotIndex to 1.
        modelTemplate.aimSettings.SetElement(0, new eDynamicModelLookAtTemplate);
        ASSERT_TRUE(modelTemplate.RegisterHandle());
        entityTemplate = world.MakeTemplate("looker");
        entityTemplate->geometryTemplate = modelTemplate.GetHandle();
        lookTemplate.stateMachine = world.MakeMachine("look", {1}, 1)->GetHandle();
        lookTemplate.slotIndex = 0;
        // Both entities come from the same template, so the target has two look slots as well and
        // can carry the reading controller in the sync tests.
        entity = Place("e", kit::Placed(0.0f, 0.0f, 0.0f, 90.0f));
        target = Place("t", kit::Placed(5.0f, 6.0f, 7.0f));
        look = std::make_unique<gcLookAtController>(entity);
        // The template must be in place before Initialise, because the slot index and the state
        // machine are held there.
        look->controllerTemplate = &lookTemplate;
        look->Initialise(GetGamePool(), 0);
        // Cleared last, so the log lines a test compares come from its own calls and not from
        // setup.
        kit::EntityLog().clear();
    }
    // Sizes the aim records by hand to match the template's two look slots, then gives the pose to
    // the entity and to its model directly. The tests compare aim results with the model's place
    // without running an entity update in between.
    gcEntity* Place(const char* name, const cTransform& pose) {
        gcEntity* placed = world.Place(entityTemplate, name);
        EXPECT_TRUE(placed->model.aimRecords.Resize(2));
        placed->SetTransform(pose, true);
        placed->model.SetTransform(pose);
        return placed;
    }
    // Returns a live reference into the model of entity, so a test sees later changes through it.
    // Records of the reading side belong to target and are reached through target->model instead.
    eAimRecord& Record(int32_t index = 0) { return entity->model.aimRecords[index]; }
    // A second controller on the target entity, as the remote copy.
    std::unique_ptr<gcLookAtController> MakeReader() {
        // The reader shares lookTemplate with look, so changing slotIndex there changes both
        // controllers. Since it sits on the target entity, its log lines end in "by t" and its
        // angles land in the target's records.
        auto made = std::make_unique<gcLookAtController>(target);
        made->controllerTemplate = &lookTemplate;
        made->Initialise(GetGamePool(), 0);
        return made;
    }
    // Starts a new stream at the front of the shared buffer, so each call overwrites the previous
    // state. The returned stream position serves to compare how much two writes produced. The mode
    // has to be one of the write modes, since only a writer is attached.
    int32_t Write(gcLookAtController& controller, uint32_t mode = gcSyncContext::kFullWrite, bool force = false) {
        stream = cBitStream(buffer, sizeof buffer);
        gcSyncContext context(mode);
        context.writer = &stream;
        context.force = force ? 1 : 0;
        EXPECT_EQ(controller.SyncState(context), 0);
        return stream.position;
    }
    // Reads from the front of the buffer with a stream of its own, so one Write can be read
    // several times. A Write must come first, and its mode and force flag have to match the ones
    // given here.
    void Read(gcLookAtController& controller, uint32_t mode = gcSyncContext::kFullRead, bool force = false) {
        cBitStream in(buffer, sizeof buffer);
        gcSyncContext context(mode);
        context.reader = &in;
        context.force = force ? 1 : 0;
        EXPECT_EQ(controller.SyncState(context), 0);
    }
    uint8_t buffer[256] = {};
    cBitStream stream;

    // Members are destroyed in reverse order of declaration, so look goes before the templates and
    // the world it refers to. Keep it declared after them.
    kit::EntityWorld world;
    eDynamicModelTemplate modelTemplate;
    gcEntityTemplate* entityTemplate = nullptr;
    gcLookAtControllerTemplate lookTemplate;
    gcEntity* entity = nullptr;
    gcEntity* target = nullptr;
    std::unique_ptr<gcLookAtController> look;
};

TEST_F(LookAt, TemplatesAndControllersComeBackByteForByte) {
    // References are the core's; here they stay null so the bytes read back.
    gcLookAtControllerTemplate stored;
    stored.slotIndex = 3;
    const std::vector<uint8_t> bytes = Written(stored);
    gcLookAtControllerTemplate read;
    ASSERT_TRUE(ReadInto(read, bytes));
    EXPECT_TRUE(kit::SameBytes(bytes, Written(read)));
    EXPECT_EQ(read.slotIndex, 3);
    EXPECT_EQ(read.GetControllerType(), gcLookAtController::GetStaticType());
    gcLookAtControllerTemplate copy;
    // Copies lookTemplate rather than the stored one because it holds a real state machine handle,
    // so the comparison below can't pass on two null references.
    copy.CopyFrom(&lookTemplate);
    EXPECT_EQ(copy.stateMachine, lookTemplate.stateMachine);
    EXPECT_EQ(copy.slotIndex, 0);

    const std::vector<uint8_t> controllerBytes = Written(*look);
    gcLookAtController readController;
    ASSERT_TRUE(ReadInto(readController, controllerBytes));
    EXPECT_TRUE(kit::SameBytes(controllerBytes, Written(readController)));
    // Flipping one bit of byte 8 makes both classes refuse the chunk. The read must still end at
    // the last byte, so that whatever follows a refused chunk in a longer stream is read from the
    // right place.
    for (cBase* object : {static_cast<cBase*>(&read), static_cast<cBase*>(&readController)}) {
        std::vector<uint8_t> changed = Written(*object);
        changed[8] ^= 0x40;
        cMemoryStream in(changed);
        EXPECT_FALSE(object->Read(in, GetGamePool()));
        EXPECT_EQ(in.GetPosition(), changed.size());
    }
}

TEST_F(LookAt, TheFirstActivationStartsTheMachineAndEachTurnsTheSlotOnOrOff) {
    // The log shows 4 on the first activation only, 10 on each change to active and 11 on the
    // change to inactive. The order counts too: 4 comes before 10.
    look->SetActive(true);
    EXPECT_EQ(kit::EntityLog(), (Lines{"machine look 4 by e", "machine look 10 by e"}));
    EXPECT_EQ(Record().flags & (eAimRecord::kAiming | eAimRecord::kActive), eAimRecord::kAiming | eAimRecord::kActive);
    kit::EntityLog().clear();
    look->SetActive(true);  // no change: nothing
    EXPECT_TRUE(kit::EntityLog().empty());
    look->SetActive(false);
    EXPECT_EQ(kit::EntityLog(), (Lines{"machine look 11 by e"}));
    EXPECT_EQ(Record().flags & eAimRecord::kAiming, 0);
    EXPECT_TRUE(look->IsInactive());
    kit::EntityLog().clear();
    look->SetActive(true);
    EXPECT_EQ(kit::EntityLog(), (Lines{"machine look 10 by e"}));
}

TEST_F(LookAt, ARemoteEntitysMachineNeverTicks) {
    look->SetActive(true);
    kit::EntityLog().clear();
    look->Update(20);
    // The local tick is the baseline. Without at least one line here, an empty log in the remote
    // case would prove nothing.
    const size_t local = kit::EntityLog().size();
    kit::EntityLog().clear();
    // The session flag is a global, so it is put back before the checks and can't leak into later
    // tests. The flag and a foreign owner together make the entity remote.
    NetworkSessionFlags = 0x1;
    entity->networkOwner = 3;
    look->Update(20);
    NetworkSessionFlags = 0;
    entity->networkOwner = 0;
    EXPECT_TRUE(kit::EntityLog().empty());
    EXPECT_GT(local, 0u);
}

TEST_F(LookAt, ModesAimAtTheTargetsBoneAPointOrFarAheadAndAGoneTargetFallsBackToZeroAngles) {
    look->SetTarget(target->GetHandle(), "head");  // no such point: the model's own place
    EXPECT_EQ(look->mode, gcLookAtController::kEntityPoint);
    look->Update(20);
    // The kPoint flag decides how the record's target is read: with it set, the values are a
    // position; with it clear, the first two are heading and pitch.
    EXPECT_EQ(Record().flags & eAimRecord::kPoint, eAimRecord::kPoint);
    EXPECT_FLOAT_EQ(Record().target[0], 5.0f);
    EXPECT_FLOAT_EQ(Record().target[1], 6.0f);
    EXPECT_FLOAT_EQ(Record().target[2], 7.0f);

    // Another class under the id counts as gone.
    look->SetTarget(world.MakeScriptObject("not an entity")->GetHandle(), "head");
    look->Update(20);
    EXPECT_EQ(look->mode, gcLookAtController::kAngles);
    EXPECT_EQ(Record().flags & eAimRecord::kPoint, 0);
    EXPECT_EQ(Record().target[0], 0.0f);
    EXPECT_EQ(Record().target[1], 0.0f);

    ePoint point;
    point.transform = kit::Placed(-1.0f, 2.0f, -3.0f);
    ASSERT_TRUE(point.RegisterHandle());
    look->SetPointTarget(point.GetHandle());
    look->Update(20);
    EXPECT_FLOAT_EQ(Record().target[0], -1.0f);
    EXPECT_FLOAT_EQ(Record().target[2], -3.0f);
    // The same fallback for the other kind of target: an entity's handle is valid but doesn't lead
    // to an ePoint.
    look->SetPointTarget(target->GetHandle());  // not a point
    look->Update(20);
    EXPECT_EQ(look->mode, gcLookAtController::kAngles);

    look->SetAheadOf("eyes");
    look->Update(20);
    cTransform own;
    entity->model.GetBoneMatrix(-1, own);
    // The expected point lies a million units along the first rotation row from the model's place.
    // At that size neighbouring floats are about 0.06 apart, so a tolerance of 1 leaves room for
    // rounding.
    EXPECT_NEAR(Record().target[0], own.translation.x + 1e6f * own.rotation.row1.x, 1.0f);
    EXPECT_NEAR(Record().target[1], own.translation.y + 1e6f * own.rotation.row1.y, 1.0f);
    // Guards the two checks above, which a zero rotation row would also satisfy with a target at
    // the origin.
    EXPECT_GT(std::abs(Record().target[0]) + std::abs(Record().target[1]), 999000.0f);
}

TEST_F(LookAt, AnglesSnapOnlyWhenAskedAndEachLookAngleKeepsTheOther) {
    look->SetTarget(target->GetHandle(), nullptr);
    // Leaving the entity target must also clear its handle. Without the snap only the wanted
    // angles change and the current heading stays 0; the snapping call below moves heading and
    // pitch to 40 and 5 at once.
    look->SetAngles(30.0f, -10.0f, false);
    EXPECT_EQ(look->mode, gcLookAtController::kAngles);
    EXPECT_EQ(look->entityTarget.value, 0u);
    EXPECT_EQ(Record().target[0], 30.0f);
    EXPECT_EQ(Record().target[1], -10.0f);
    EXPECT_EQ(Record().heading, 0.0f);
    look->SetAngles(40.0f, 5.0f, true);
    EXPECT_EQ(Record().heading, 40.0f);
    EXPECT_EQ(Record().pitch, 5.0f);
    look->SetLookAngle(1, 12.0f);
    EXPECT_EQ(Record().target[0], 40.0f);
    EXPECT_EQ(Record().target[1], 12.0f);
    // After a position the other angle reads 0.
    look->SetTarget(target->GetHandle(), nullptr);
    // Update turns the record into a position first. Its second value is then a coordinate, which
    // must not be kept as a pitch when only the heading is set.
    look->Update(20);
    look->SetLookAngle(0, 25.0f);
    EXPECT_EQ(Record().target[0], 25.0f);
    EXPECT_EQ(Record().target[1], 0.0f);
}

TEST_F(LookAt, WithoutTheSlotTheModelIsUntouchedWhileModeAndTargetsChange) {
    lookTemplate.slotIndex = 1;  // its entry is absent
    EXPECT_FALSE(look->HasSlot());
    for (int8_t slot : {int8_t(-1), int8_t(2)}) {
        lookTemplate.slotIndex = slot;
        EXPECT_FALSE(look->HasSlot()) << int(slot);
    }
    lookTemplate.slotIndex = 1;
    // Taken before the calls below and used as the baseline for both records, so a write to slot 0
    // by mistake would show up as well.
    const eAimRecord before = Record(1);
    look->SetActive(true);
    look->SetTarget(target->GetHandle(), nullptr);
    look->Update(20);
    EXPECT_EQ(look->mode, gcLookAtController::kEntityPoint);
    look->SetAngles(10.0f, 10.0f, true);
    EXPECT_EQ(look->mode, gcLookAtController::kAngles);
    look->SetActive(false);
    for (int32_t index : {0, 1}) {
        EXPECT_EQ(Record(index).flags, before.flags) << index;
        EXPECT_EQ(Record(index).target[0], 0.0f) << index;
        EXPECT_EQ(Record(index).heading, 0.0f) << index;
    }
    lookTemplate.slotIndex = 0;
    // The index is valid again here, so the empty model handle alone must make HasSlot fail.
    entityTemplate->geometryTemplate = cObjectHandle{};
    EXPECT_FALSE(look->HasSlot());
}

TEST_F(LookAt, EachModeTravelsAndActivityIsAppliedOnlyOnAChange) {
    std::unique_ptr<gcLookAtController> reader = MakeReader();
    look->SetActive(true);
    look->SetTarget(target->GetHandle(), nullptr);
    Write(*look);
    // Both controllers write to the same log, so the writer's own activation lines are dropped
    // before the read.
    kit::EntityLog().clear();
    Read(*reader);
    EXPECT_FALSE(reader->IsInactive());
    // The writer's start travels as its flag: the reader's machine gets no entry 4.
    EXPECT_EQ(kit::EntityLog(), (Lines{"machine look 10 by t"}));
    EXPECT_EQ(reader->partialFlags & gcPartialEntityController::kNotStarted, 0);
    EXPECT_EQ(reader->mode, gcLookAtController::kEntityPoint);
    EXPECT_EQ(reader->entityTarget, target->GetHandle());
    EXPECT_EQ(reader->pointIndex, -1);
    kit::EntityLog().clear();
    Read(*reader);  // the same activity again: no entries
    EXPECT_TRUE(kit::EntityLog().empty());

    ePoint point;
    point.flags |= cObject::kLoaded;
    point.id = cGUID{0x4321, 0x8765};
    ASSERT_TRUE(point.RegisterHandle());
    look->SetPointTarget(point.GetHandle());
    Write(*look);
    Read(*reader);
    EXPECT_EQ(reader->mode, gcLookAtController::kWorldPoint);
    EXPECT_EQ(reader->pointTarget, point.GetHandle());
    EXPECT_EQ(reader->entityTarget.value, 0u);

    look->SetAheadOf(nullptr);
    Write(*look);
    Read(*reader);
    EXPECT_EQ(reader->mode, gcLookAtController::kAhead);
    EXPECT_EQ(reader->pointTarget.value, 0u);

    // Mode 0: the slot's angles, snapped in the full walks only.
    look->SetAngles(45.25f, -20.5f, false);
    eAimRecord& got = target->model.aimRecords[0];
    const std::pair<uint32_t, uint32_t> walks[] = {{gcSyncContext::kFullWrite, gcSyncContext::kFullRead},
                                                   {gcSyncContext::kDeltaWrite, gcSyncContext::kDeltaRead}};
    for (const auto& [writeMode, readMode] : walks) {
        // Reset for each walk, so the delta walk can't pass on angles left by the full one. It
        // also explains the expected heading: 45.25 after a full read, 0 after a delta read that
        // doesn't snap.
        got = eAimRecord{};
        Write(*look, writeMode);
        Read(*reader, readMode);
        EXPECT_EQ(reader->mode, gcLookAtController::kAngles);
        EXPECT_FLOAT_EQ(got.target[0], 45.25f) << readMode;
        EXPECT_FLOAT_EQ(got.target[1], -20.5f) << readMode;
        EXPECT_EQ(got.heading, readMode == gcSyncContext::kFullRead ? 45.25f : 0.0f) << readMode;
    }

    look->SetActive(false);
    Write(*look);
    kit::EntityLog().clear();
    Read(*reader);
    EXPECT_TRUE(reader->IsInactive());
    EXPECT_EQ(kit::EntityLog(), (Lines{"machine look 11 by t"}));
}

TEST_F(LookAt, WithoutTheSlotOnlyThePartialBlockTravels) {
    const int32_t withSlot = Write(*look);
    // This also takes the slot from the reader made below, as both use the same template. Writer
    // and reader must agree on the slot, or the reader would expect data that was never written.
    lookTemplate.slotIndex = 1;
    const int32_t without = Write(*look);
    EXPECT_LT(without, withSlot);
    std::unique_ptr<gcLookAtController> reader = MakeReader();
    // A marker value: if the read touched the mode at all, kAhead would be replaced by the
    // writer's mode.
    reader->mode = gcLookAtController::kAhead;
    Read(*reader);
    EXPECT_EQ(reader->mode, gcLookAtController::kAhead);
    // A forced write carries the machine.
    EXPECT_GT(Write(*look, gcSyncContext::kFullWrite, true), without);
}

}  // namespace
