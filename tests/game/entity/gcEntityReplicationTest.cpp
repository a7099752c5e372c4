// The entity's replicated blocks as round trips from one entity into a
// second of the same template, and what a copy does with a peer's damaged
// or hostile state.
#include "cCore/cBitStream.h"
#include "engine/audio_input/eSound.h"
#include "engine/audio_input/eSoundData.h"
#include "engine/geometry/eDynamicModel.h"
#include "engine/geometry/eSkin.h"
#include "engine/video/eScene.h"
#include "game/data/gcEnumeration.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityConfigs.h"
#include "game/entity/gcEntityLog.h"
#include "game/flow/gcSyncContext.h"
#include "game/script/gcScriptGlobals.h"
#include "tests/kit/kitEntity.h"
#include "tests/kit/kitModels.h"
#include "tests/kit/kitReplication.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Zero-filled room for one written walk, with the number of bits it used. Bits() unpacks the used
// bits into one byte each, lowest bit of a byte first, so bit 9 is bit 1 of bytes[1]. Comparing
// two results therefore compares the lengths too, and a mismatch prints as a readable row of zeros
// and ones.
struct Wire {
    uint8_t bytes[1024] = {};
    int32_t bits = 0;
    std::vector<uint8_t> Bits() const {
        std::vector<uint8_t> out;
        for (int32_t i = 0; i < bits; ++i) out.push_back(uint8_t((bytes[i / 8] >> (i % 8)) & 1));
        return out;
    }
};

// Runs the entity's own SyncState with a writer and takes the stream's final position as the
// length. The position counts bits, not bytes. The buffer is 1024 bytes, which bounds the state a
// test may write.
Wire WriteState(gcEntity& entity, uint32_t mode, int32_t slot, bool force) {
    Wire wire;
    cBitStream stream(wire.bytes, sizeof wire.bytes);
    gcSyncContext context(mode);
    context.writer = &stream;
    context.slot = slot;
    context.force = force ? 1 : 0;
    entity.SyncState(context);
    wire.bits = stream.position;
    return wire;
}

// Reads into an entity through the same SyncState that writes. It works on a copy of the wire
// because the stream takes a writable pointer, so one wire can be read again or compared later.
// With sizeBytes at -1 the reader sees the whole 1024-byte buffer, zeros after the written bits; a
// smaller value makes the stream end early.
void ReadState(gcEntity& entity, uint32_t mode, const Wire& wire, int32_t slot, bool force, int32_t sizeBytes = -1) {
    Wire copy = wire;
    cBitStream stream(copy.bytes, sizeBytes >= 0 ? sizeBytes : int32_t(sizeof copy.bytes));
    gcSyncContext context(mode);
    context.reader = &stream;
    context.slot = slot;
    context.force = force ? 1 : 0;
    entity.SyncState(context);
}

// The pairs of modes a round trip uses.
struct Modes {
    uint32_t write, read;
};
// Delta walks are the network ones. The tests below pin two differences from full walks: a delta
// writes nothing for an entity without a scene, and a forced delta carries the network owner while
// a forced full walk does not.
constexpr Modes kDelta{gcSyncContext::kDeltaWrite, gcSyncContext::kDeltaRead};
constexpr Modes kFull{gcSyncContext::kFullWrite, gcSyncContext::kFullRead};

class EntityReplication : public testing::Test {
protected:
    // Classes are registered before the template is built, and the template before the two
    // entities placed from it. Owner and copy share the template t, so both sides agree on the
    // arrays, configs and defaults that the walks refer to.
    void SetUp() override {
        kit::RegisterEntityKitClasses();
        SetEntityLogSink([this](const std::string& line) { lines.push_back(line); });
        const kit::ReplicationTemplate made = kit::MakeReplicationTemplate(world);
        skin = made.skin;
        loop = made.loop;
        shot = made.shot;
        other = made.other;
        point = made.point;
        t = made.entityTemplate;
        owner = Place("owner");
        copy = Place("copy");
    }
    // The sink captures this fixture and appends to lines. It has to go before the members are
    // destroyed: lines is declared after world and so dies first, and a log line during the
    // world's destruction would otherwise reach a dead vector.
    void TearDown() override { SetEntityLogSink(nullptr); }

    gcEntity* Place(const char* name) {
        gcEntity* entity = world.Place(t, name);
        // Without a scene a delta walk writes zero bits, so an entity placed without this line
        // would make delta exchanges carry nothing.
        entity->model.scene = &scene;
        entity->entityFlags |= entityflags::Started;  // its sounds play
        return entity;
    }
    // Writes the owner in the pair's write mode and reads it into the copy.
    Wire Exchange(Modes modes, bool force, gcEntity* from = nullptr, gcEntity* to = nullptr) {
        // Slot -1 names no particular peer. The tests count on repeated exchanges carrying an
        // unchanged state again, as when only the copy was altered in between; with a real slot an
        // unchanged entity shrinks to one bit a block.
        Wire wire = WriteState(from != nullptr ? *from : *owner, modes.write, -1, force);
        ReadState(to != nullptr ? *to : *copy, modes.read, wire, -1, force);
        return wire;
    }
    // Both write the same bits: what the mode carries arrived.
    void ExpectSameState(Modes modes, bool force) {
        // Compares only what this mode and force setting put on the wire. Fields that the walk
        // leaves out may still differ, so forced and unforced comparisons prove different things.
        EXPECT_EQ(WriteState(*owner, modes.write, -1, force).Bits(), WriteState(*copy, modes.write, -1, force).Bits());
    }
    eSound* Sound(gcEntity* entity, uint32_t index) { return eSound::Cast(entity->sounds.GetElement(index)); }

    // Declared before world so that it is destroyed after it: the placed entities keep a pointer
    // to this scene in their models.
    eScene scene;
    kit::EntityWorld world;
    // What the entity log reported since the last clear. Tests use the count to tell a refused
    // value, which is logged, from one that was merely not sent.
    std::vector<std::string> lines;
    eSkin* skin = nullptr;
    eSoundDataMap* loop = nullptr;
    eSoundDataMap* shot = nullptr;
    eSoundDataMap* other = nullptr;
    kit::FakeScriptObject* point = nullptr;
    gcEntityTemplate* t = nullptr;
    gcEntity* owner = nullptr;
    gcEntity* copy = nullptr;
};

TEST_F(EntityReplication, VariablesAndRelationsTravelReplicatedEntriesAndDefaultsCostOneBit) {
    for (Modes modes : {kDelta, kFull}) {
        // In the second pass the owner still holds 70000, 99, 7 and both relations from the first.
        // Only variables[0][1] was put back to its default, so the bits that make the changed
        // write longer there come from that entry alone.
        const Wire plain = WriteState(*owner, modes.write, -1, false);
        owner->variables[0][0] = 70000.0f;  // beyond 17.11: arrives as the largest value, not wrapped
        // A multiple of 1/2048, so it fits eleven fractional bits exactly and the copy can be
        // compared for equality.
        owner->variables[0][1] = -2.5f;
        owner->variables[0][2] = 99.0f;     // not replicated
        owner->variables[1][0] = 7.0f;      // its enumeration is not replicated
        owner->relations[0][0] = owner->GetHandle();
        owner->relations[0][1] = copy->GetHandle();  // not replicated
        const Wire changed = Exchange(modes, false);
        // Seventeen signed integer bits end just below 65536, so the saturated value lies above
        // 65535. A wrapped one would come out negative.
        EXPECT_GT(copy->variables[0][0], 65535.0f);
        EXPECT_EQ(copy->variables[0][1], -2.5f);
        // 5 and 1 are the template's own values, still in place because an unforced walk does not
        // carry these entries.
        EXPECT_EQ(copy->variables[0][2], 5.0f);
        EXPECT_EQ(copy->variables[1][0], 1.0f);
        EXPECT_EQ(copy->relations[0][0], owner->GetHandle());
        EXPECT_EQ(copy->relations[0][1].value, 0u);
        EXPECT_GT(changed.bits, plain.bits);
        // Forced, the entries and enumerations that are not replicated travel too.
        Exchange(modes, true);
        EXPECT_EQ(copy->variables[0][2], 99.0f);
        EXPECT_EQ(copy->variables[1][0], 7.0f);
        EXPECT_EQ(copy->relations[0][1], copy->GetHandle());
        ExpectSameState(modes, true);
        // Back to the template's defaults: the copy restores them.
        owner->variables[0][1] = 0.0f;
        // An entry at its default is sent as a bit without a value. The reader has to write the
        // default for it; leaving the field alone would keep the -2.5 of the earlier exchange.
        Exchange(modes, false);
        EXPECT_EQ(copy->variables[0][1], 0.0f);
        // The forced exchange filled the copy's entries that normally stay home. They go back to
        // the starting values, or the unforced checks of the second pass would find 99, 7 and a
        // set relation.
        copy->variables[0][2] = 5.0f;
        copy->variables[1][0] = 1.0f;
        copy->relations[0][1] = cObjectHandle{};
    }
}

TEST_F(EntityReplication, ArraysOfAnotherSizeSkipTheContentButKeepTheBlock) {
    // A full, forced walk is measured because the timeSince counters are written only with force,
    // and their array is one of the three resized below.
    const Wire before = WriteState(*owner, gcSyncContext::kFullWrite, -1, true);
    owner->variables[0].Clear();
    ASSERT_TRUE(owner->relations.Resize(2));
    owner->timeSince[0].Clear();
    // Only the length of this wire is examined; it is not read into the copy. Fewer bits show that
    // the contents of the mismatched arrays were left out.
    const Wire skipped = WriteState(*owner, gcSyncContext::kFullWrite, -1, true);
    EXPECT_LT(skipped.bits, before.bits);
    copy->variables[0][0] = 3.0f;
    // The copy reads back its own forced write, whose arrays still have the sizes the template
    // gave them. The 3 must survive and nothing may be logged.
    ReadState(*copy, gcSyncContext::kFullRead, WriteState(*copy, gcSyncContext::kFullWrite, -1, true), -1, true);
    EXPECT_EQ(copy->variables[0][0], 3.0f);
    EXPECT_TRUE(lines.empty());
}

TEST_F(EntityReplication, TimeSinceCountersTravelOnlyWithForce) {
    owner->timeSince[0][1] = 1234;
    for (Modes modes : {kDelta, kFull}) {
        // Back to zero for each pass, since the forced exchange of the delta pass leaves 1234 here
        // and would hide whether an unforced full walk carries the counter.
        copy->timeSince[0][1] = 0;
        Exchange(modes, false);
        EXPECT_EQ(copy->timeSince[0][1], 0u);
        Exchange(modes, true);
        EXPECT_EQ(copy->timeSince[0][1], 1234u);
    }
}

TEST_F(EntityReplication, AForcedMainStateCarriesTheOwnerAndAgeInNetworkWalksAndTheAgeAloneInFullOnes) {
    owner->networkOwner = 3;
    owner->age = 4321;
    Exchange(kDelta, false);
    EXPECT_EQ(copy->networkOwner, 0);
    EXPECT_EQ(copy->age, 0);
    Exchange(kDelta, true);
    EXPECT_EQ(copy->networkOwner, 3);
    EXPECT_EQ(copy->age, 4321);
    // Both fields are cleared so that the full walk has to show what it brings by itself. The age
    // arrives again, while the owner staying at 0 proves it was not sent; without the reset the 3
    // from the delta walk would remain.
    copy->networkOwner = 0;
    copy->age = 0;
    Exchange(kFull, true);
    EXPECT_EQ(copy->networkOwner, 0);
    EXPECT_EQ(copy->age, 4321);
}

TEST_F(EntityReplication, ParentSkinAndScaleArriveAndCheckWhatThePeerNames) {
    gcEntity* scenery = Place("scenery");
    for (Modes modes : {kDelta, kFull}) {
        owner->AttachTo(scenery, -1, false);
        owner->model.SetSkin(skin->GetHandle(), 2, 0, 0);
        // Only two of the axes are scaled, so the check below covers the axis flags as well as the
        // factor.
        owner->model.SetScale(2.5f, geomflags::ScaleX | geomflags::ScaleZ);
        Exchange(modes, false);
        EXPECT_EQ(copy->parent, scenery);
        EXPECT_EQ(copy->bone, -1);
        EXPECT_EQ(copy->model.skin, skin->GetHandle());
        EXPECT_EQ(copy->model.GetSkinVariantIndex(), 2);
        EXPECT_EQ(copy->model.scale, 2.5f);
        EXPECT_EQ(copy->model.flags & geomflags::ScaleAxes, geomflags::ScaleX | geomflags::ScaleZ);
        ExpectSameState(modes, false);
        // A null parent must travel as a change too: the copy lets go of the scenery. It also
        // leaves both entities unattached for the next pass.
        owner->Detach(false, true);
        Exchange(modes, false);
        EXPECT_EQ(copy->parent, nullptr);
    }
}

// A copy checks what a peer's main state names: a bone the parent's model
// lacks, a skin variant the skin lacks, an object of another class, and a
// parent that hangs below the entity.
TEST_F(EntityReplication, IndicesAndObjectsThePeerNamesAreChecked) {
    gcEntity* scenery = Place("scenery");
    // Bones: the scenery's model has none beyond -1.
    owner->AttachTo(scenery, -1, false);
    // Set on the field directly so that a bone the model lacks gets onto the wire. The copy still
    // takes the parent but falls back to bone -1 and logs one line naming the refused index.
    owner->bone = 40;
    Exchange(kDelta, false);
    EXPECT_EQ(copy->parent, scenery);
    EXPECT_EQ(copy->bone, -1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("bone 40"), std::string::npos) << lines[0];

    // A skin variant past the skin's three: the copy's skin stays.
    lines.clear();
    // Removes the attachment with bone 40, which would otherwise be written again and add a second
    // line to the log.
    owner->Detach(false, true);
    owner->model.SetSkin(skin->GetHandle(), 2, 0, 0);
    Wire wire = WriteState(*owner, gcSyncContext::kDeltaWrite, -1, false);
    // Both entities use this same skin object. Variant 2 is valid while the wire is written, with
    // three variants, and is past the end when it is read, with two. Shrinking the skin before the
    // write would test something else.
    ASSERT_TRUE(skin->variants.Resize(2));
    ReadState(*copy, gcSyncContext::kDeltaRead, wire, -1, false);
    EXPECT_EQ(copy->model.skin.value, 0u);
    EXPECT_EQ(lines.size(), 1u);

    // A controller index the copy does not have (it has none): no switch.
    lines.clear();
    // Holds the bad index only while the wire is written, then returns to -1, so the owner is not
    // left pointing at a controller it does not have.
    owner->currentController = 5;
    wire = WriteState(*owner, gcSyncContext::kDeltaWrite, -1, false);
    owner->currentController = -1;
    ReadState(*copy, gcSyncContext::kDeltaRead, wire, -1, false);
    EXPECT_EQ(copy->currentController, -1);
    // The owner still names variant 2 of the shortened skin, which this read can report as well,
    // so the number of lines need not be one.
    EXPECT_FALSE(lines.empty());
}

TEST_F(EntityReplication, ObjectsOfAnotherClassReadAsNone) {
    // The owner names a point where the copy expects an entity, a skin and a sound data.
    owner->sourceEntity = point->GetHandle();
    owner->model.skin = point->GetHandle();
    // The sound is made active so that its state, including the wrong handle, is part of what the
    // walk describes.
    Sound(owner, 0)->SetFlags(eSound::kActive, 0);
    Sound(owner, 0)->soundData = point->GetHandle();
    // Gives the copy a real source first. The zero expected below then shows that the read cleared
    // the field, not that it had been empty from the start.
    copy->sourceEntity = owner->GetHandle();
    Exchange(kFull, true);
    EXPECT_EQ(copy->sourceEntity.value, 0u);
    EXPECT_EQ(copy->model.skin.value, 0u);
    EXPECT_NE(Sound(copy, 0)->soundData, point->GetHandle());
    // A parent whose id names a point on the copy's machine reads as none.
    gcEntity* scenery = Place("scenery");
    owner->AttachTo(scenery, -1, false);
    const Wire wire = WriteState(*owner, gcSyncContext::kDeltaWrite, -1, false);
    // The point takes the scenery's id in the handle table.
    const cGUID sceneryId = scenery->id, pointId = point->id;
    // Both objects leave the handle table before the id changes hands, since two objects cannot be
    // found under one id. The wire written above names the scenery by id, so the later read
    // resolves that name to the point.
    scenery->UnregisterHandle();
    point->UnregisterHandle();
    point->id = sceneryId;
    ASSERT_TRUE(point->RegisterHandle());
    // Makes sure the swap worked. If the lookup found nothing, the null parent below would pass
    // without the class check having been exercised.
    ASSERT_EQ(FindObjectByNetId(sceneryId.NetId()), point);
    ReadState(*copy, gcSyncContext::kDeltaRead, wire, -1, false);
    EXPECT_EQ(copy->parent, nullptr);
    // Undone in the reverse direction: the point is taken out under the borrowed id before its own
    // is restored, and only then can the scenery register under its id again.
    point->UnregisterHandle();
    point->id = pointId;
    ASSERT_TRUE(point->RegisterHandle());
    ASSERT_TRUE(scenery->RegisterHandle());
}

TEST_F(EntityReplication, ACopyRefusesAParentThatHangsBelowIt) {
    gcEntity* scenery = Place("scenery");
    // On the copy's machine the owner's parent hangs below the copy.
    copy->AttachTo(scenery, -1, false);
    scenery->AttachTo(copy, -1, false);
    ASSERT_EQ(scenery->parent, nullptr) << "AttachTo itself refuses the loop";
    scenery->Detach(false, true);
    copy->Detach(false, true);
    scenery->AttachTo(copy, -1, false);
    ASSERT_EQ(scenery->parent, copy);
    // The owner may hang from the scenery without harm. On the copy the same parent would close a
    // ring, copy to scenery to copy, and a walk up the parents would not end.
    owner->AttachTo(scenery, -1, false);
    Exchange(kDelta, false);
    EXPECT_EQ(copy->parent, nullptr) << "the attachment stays as it was";
    EXPECT_EQ(scenery->parent, copy);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("refused"), std::string::npos);
    EXPECT_TRUE(copy->IsSelfOrAncestorOf(scenery));
    EXPECT_FALSE(scenery->IsSelfOrAncestorOf(copy));
}

TEST_F(EntityReplication, AMainStateCutShortChangesNothing) {
    owner->AttachTo(Place("scenery"), -1, false);
    owner->SetActive(false);
    owner->currentController = -1;
    // Delta and unforced, which the count of seven below depends on. A forced walk adds entries,
    // and a variable or relation that is not at its default takes more bits, so either would move
    // the start of the main state.
    const Wire wire = WriteState(*owner, gcSyncContext::kDeltaWrite, -1, false);
    // The main state's fields start at bit 7: variables (presence, two default bits), relations
    // (presence, a null handle in two bits), the main state's presence bit.
    constexpr int32_t kMainStateStart = 7;
    const uint32_t flagsBefore = copy->entityFlags;
    // The stream ends 20 bits into the main state.
    Wire cut;
    // 7 + 20 gives 27 copied bits. The reader gets (27 + 7) / 8 = 4 bytes, so after the copied
    // bits it can still take five zero bits before the stream runs out.
    const int32_t end = kMainStateStart + 20;
    for (int32_t i = 0; i < end; ++i) cut.bytes[i / 8] |= uint8_t(((wire.bytes[i / 8] >> (i % 8)) & 1) << (i % 8));
    ReadState(*copy, gcSyncContext::kDeltaRead, cut, -1, false, (end + 7) / 8);
    // The main state has to be read completely before any of it is applied. The flags and the
    // parent staying as they were, with one logged line, show that a partial read is thrown away
    // as a whole.
    EXPECT_EQ(copy->entityFlags, flagsBefore);
    EXPECT_EQ(copy->parent, nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("main state"), std::string::npos);
}

TEST_F(EntityReplication, ADestroyedBitDestroysTheCopyWithTheFadeAndAClearOneStopsAFade) {
    for (Modes modes : {kDelta, kFull}) {
        // New entities in each pass, because the exchange destroys the receiving one and the next
        // mode needs a live target.
        gcEntity* from = Place("from");
        gcEntity* to = Place("to");
        from->Destroy(90);
        Exchange(modes, false, from, to);
        EXPECT_TRUE(to->IsDestroyed());
        EXPECT_EQ(to->fadeLength, 90);
        EXPECT_NE(to->entityFlags & entityflags::FadingOut, 0u);
        // The reverse case: the sender is neither destroyed nor fading, and the receiver runs a
        // fade of 50. The clear bit has to end that fade and reset its length without destroying
        // the entity.
        gcEntity* fresh = Place("fresh");
        to = Place("fading");
        to->SetFadeOut(50, false);
        Exchange(modes, false, fresh, to);
        EXPECT_EQ(to->entityFlags & entityflags::Fading, 0u);
        EXPECT_EQ(to->fadeLength, 0);
        EXPECT_FALSE(to->IsDestroyed());
    }
}

TEST_F(EntityReplication, SoundsRestartOnlyWhenFarApartAndStopWhenTheOwnersStopped) {
    owner->PlaySound(1, shot->GetHandle(), 0.5f, 1.0f, 1000, false, -1);
    ASSERT_NE(Sound(owner, 1)->flags & eSound::kActive, 0);
    Exchange(kDelta, false);
    eSound* sound = Sound(copy, 1);
    ASSERT_NE(sound->flags & eSound::kActive, 0);
    EXPECT_EQ(sound->volumeScale, 0.5f);
    EXPECT_EQ(sound->playPosition, 1000);
    // 0.1 s apart (60 ticks) is left alone; 0.3 s (180 ticks) starts it again at the owner's.
    sound->playPosition = 1060;
    Exchange(kDelta, false);
    EXPECT_EQ(sound->playPosition, 1060);
    sound->playPosition = 1180;
    Exchange(kDelta, false);
    EXPECT_EQ(sound->playPosition, 1000);
    // A volume alone changes no checksum (it is outside it).
    // Stopped on the owner: a sound with more than 300 ticks left stops, one about to end finishes.
    Sound(owner, 1)->SetFlags(0, eSound::kActive);
    Exchange(kDelta, false);
    EXPECT_EQ(sound->flags & eSound::kActive, 0);
    // The earlier exchange stopped the copy's sound, so this one starts it anew at 5800. When the
    // owner then stops, 200 ticks remain, under the limit of 300, and the copy plays to its end.
    owner->PlaySound(1, shot->GetHandle(), 1.0f, 1.0f, 5800, false, -1);
    Exchange(kDelta, false);
    ASSERT_NE(sound->flags & eSound::kActive, 0);
    Sound(owner, 1)->SetFlags(0, eSound::kActive);
    Exchange(kDelta, false);
    EXPECT_NE(sound->flags & eSound::kActive, 0) << "200 ticks left: finishes";
    // A looping sound stops whatever is left.
    owner->PlaySound(0, loop->GetHandle(), 1.0f, 1.0f, 5900, false, -1);
    Exchange(kDelta, false);
    ASSERT_NE(Sound(copy, 0)->flags & eSound::kActive, 0);
    Sound(owner, 0)->SetFlags(0, eSound::kActive);
    Exchange(kDelta, false);
    EXPECT_EQ(Sound(copy, 0)->flags & eSound::kActive, 0);
    // Another sound data than the config's travels by id.
    owner->PlaySound(1, other->GetHandle(), 1.0f, 2.0f, 0, false, -1);
    Exchange(kDelta, false);
    EXPECT_EQ(sound->soundData, other->GetHandle());
    EXPECT_EQ(sound->rate, 2.0f);
}

TEST_F(EntityReplication, GeometryStatesHideAndStartTheCopysGeoms) {
    const std::unique_ptr<kit::ModelFixture> fixture = kit::MakeModelFixture();
    gcEntityTemplate* geomed = world.MakeTemplate("geomed");
    ASSERT_TRUE(geomed->geometryConfigs.Resize(2));
    for (uint32_t i = 0; i < 2; ++i) {
        auto* config = new gcEntityGeomConfig;
        config->geometryTemplate = fixture->modelTemplate->GetHandle();
        config->start = 1 << 30;
        geomed->geometryConfigs.SetElement(i, config);
    }
    // Placed through the world and not through the fixture's Place, so the loop below has to give
    // each model its scene; the delta exchange would otherwise write nothing.
    gcEntity* from = world.Place(geomed, "from");
    gcEntity* to = world.Place(geomed, "to");
    auto geom = [](gcEntity* entity, uint32_t i) { return eDynamicGeom::Cast(entity->geoms.GetElement(i)); };
    for (gcEntity* entity : {from, to}) {
        entity->model.scene = &scene;
        entity->model.SetFlags(geomflags::Active, 0);
        ASSERT_NE(geom(entity, 1), nullptr);
    }
    // The two sides start with opposite geoms active, so a single exchange has to act both ways:
    // geom 0 goes on and geom 1 goes off.
    from->StartGeom(0);
    to->StartGeom(1);
    ASSERT_TRUE(geom(from, 0)->IsActive());
    ASSERT_TRUE(geom(to, 1)->IsActive());
    Exchange(kDelta, false, from, to);
    EXPECT_TRUE(geom(to, 0)->IsActive()) << "started";
    EXPECT_EQ(geom(to, 0)->parent, &to->model);
    EXPECT_FALSE(geom(to, 1)->IsActive()) << "hidden";
    // Hiding does more than clear the active state: the geom leaves the model and stops colliding.
    // A check of IsActive alone would miss a geom that stayed attached.
    EXPECT_EQ(geom(to, 1)->parent, nullptr);
    EXPECT_EQ(geom(to, 1)->flags & geomflags::Collidable, 0);
}

TEST_F(EntityReplication, ControllerSwitchesAndTheTransformThroughTheController) {
    kit::TestController::recording = false;
    gcEntityTemplate* driven = world.MakeTemplate("driven");
    ASSERT_TRUE(driven->controllerTemplates.Resize(2));
    for (uint32_t i = 0; i < 2; ++i) driven->controllerTemplates.SetElement(i, new kit::TestControllerTemplate);
    for (Modes modes : {kDelta, kFull}) {
        // Each mode gets its own pair. The forced exchange at the end leaves pathSpeedFactor at
        // 2.5, which would spoil the next pass's check that it starts at 1.
        gcEntity* from = world.Place(driven, "from");
        gcEntity* to = world.Place(driven, "to");
        for (gcEntity* entity : {from, to}) entity->model.scene = &scene;
        ASSERT_NE(from->movementState, nullptr);
        // The controller, the pending one and the flag are set as plain fields, giving the sender
        // a finished switch and an open one together. The receiver must perform the first and only
        // schedule the second.
        from->currentController = 1;
        from->pendingController = 0;
        from->entityFlags |= entityflags::SwitchPending;
        cTransform placed = TransformIdentity();
        placed.rotation.SetFromEuler(-45.0f, 0.0f, 0.0f);
        placed.translation = cVector3{100.0f, 2.0f, -3.5f, 0.0f};
        from->SetTransform(placed, true);
        Exchange(modes, false, from, to);
        EXPECT_EQ(to->currentController, 1) << "switched to the owner's";
        EXPECT_EQ(to->pendingController, 0) << "and the pending switch scheduled";
        EXPECT_NE(to->entityFlags & entityflags::SwitchPending, 0u);
        // Both coordinates are multiples of 1/2048 and arrive exactly. The heading is compared
        // within a quarter of a degree because rotation loses precision on the way.
        EXPECT_EQ(to->GetTransform().translation.x, 100.0f);
        EXPECT_EQ(to->GetTransform().translation.z, -3.5f);
        EXPECT_NEAR(to->GetTransform().rotation.GetHeading(), -45.0f, 0.25f);
        // The movement state travels with force only.
        from->movementState->moveFlags = gcMovementState::kPathWithoutArrival;
        from->movementState->pathSpeedFactor = 2.5f;
        Exchange(modes, false, from, to);
        EXPECT_EQ(to->movementState->pathSpeedFactor, 1.0f);
        Exchange(modes, true, from, to);
        EXPECT_EQ(to->movementState->pathSpeedFactor, 2.5f);
        EXPECT_EQ(to->movementState->moveFlags & gcMovementState::kPathWithoutArrival, gcMovementState::kPathWithoutArrival);
    }
}

TEST_F(EntityReplication, TheTransformWithoutAControllerArrivesSaturated) {
    for (Modes modes : {kDelta, kFull}) {
        cTransform placed = TransformIdentity();
        placed.rotation.SetFromEuler(30.0f, 0.0f, 0.0f);
        placed.translation = cVector3{9000.0f, -12.5f, 3.25f, 0.0f};
        owner->SetTransform(placed, true);
        Exchange(modes, false);
        const cTransform& arrived = copy->GetTransform();
        // Fourteen signed integer bits reach just under 8192, so 9000 is clamped to about
        // 8191.9995. Wrapping would subtract 16384 and give -7384, on the far side of the world.
        EXPECT_NEAR(arrived.translation.x, 8192.0f, 0.01f) << "saturated at 14.11, not wrapped to -7384";
        EXPECT_EQ(arrived.translation.y, -12.5f);
        EXPECT_EQ(arrived.translation.z, 3.25f);
        EXPECT_NEAR(arrived.rotation.GetHeading(), 30.0f, 0.25f);
    }
}

TEST_F(EntityReplication, ANetworkWalkSkipsAnEntityOutOfTheWorldAndScriptsStayOffDuringTheWalk) {
    // The scene is what puts an entity in the world. Even a forced delta writes zero bits without
    // it, not even the presence bits, while a full walk still writes the state.
    owner->model.scene = nullptr;
    EXPECT_EQ(WriteState(*owner, gcSyncContext::kDeltaWrite, -1, true).bits, 0);
    EXPECT_GT(WriteState(*owner, gcSyncContext::kFullWrite, -1, true).bits, 0);
    owner->model.scene = &scene;
    // The count has to be the same after a write and a read together. A walk that changed it
    // without undoing the change would leave scripts in the wrong state for everything that
    // follows.
    const int32_t before = ScriptEnableCount;
    Exchange(kDelta, true);
    EXPECT_EQ(ScriptEnableCount, before);
}

TEST_F(EntityReplication, AnUnchangedEntityCostsOneBitABlockOnceTheResendsRanOut) {
    owner->variables[0][0] = 3.0f;
    std::vector<int32_t> bits;
    // A real slot is used, so what was already sent to this peer counts. The frame counter
    // advances with each write, and 80 frames are enough for the repeats of the changed state to
    // run out.
    for (int32_t frame = 0; frame < 80; ++frame, ++SyncFrameCounter) {
        bits.push_back(WriteState(*owner, gcSyncContext::kDeltaWrite, 2, false).bits);
    }
    // Variables, relations, main state, geometry, sounds, transform: six blocks.
    EXPECT_EQ(bits.back(), 6);
    // Clearing the slot's records makes the entity new to that peer, so the next write carries
    // state again and exceeds six bits.
    ResetEntitySyncRecords(2);
    EXPECT_GT(WriteState(*owner, gcSyncContext::kDeltaWrite, 2, false).bits, 6);
    // The counter is global; later tests start from zero again.
    SyncFrameCounter = 0;
}

// The soak: the host owns twenty entities and changes them from seeded
// input for 3000 frames, sending deltas every frame over a lossy link; the
// client applies them and answers with checksums when due. 200 quiet frames
// later every copy writes what its owner writes.
class ReplicationSoak : public EntityReplication {
protected:
    // The quiet frames have to cover the last resends and both checksum halves, which alternate
    // every 31 frames: one full round is 62 frames, and 200 hold three. A walk in which no block
    // has anything to say is kBlocks bits long.
    static constexpr int32_t kNoisyFrames = 3000, kQuietFrames = 200, kBlocks = 6;
    static constexpr int32_t kSlot = 0;  // each peer's slot for the other

    struct Outcome {
        uint32_t hash = 2166136261u;  // of every message sent
        std::vector<int32_t> lastBits;  // the owner's delta bits per entity in the last 31 frames
        bool agreeDelta = true, agreeForced = true;
    };

    // FNV-1a over the bytes: xor first, then multiply modulo 2^32. The result depends on the order
    // of the bytes and so on the order of the messages.
    static void Hash(uint32_t& hash, const std::vector<uint8_t>& bytes) {
        for (uint8_t byte : bytes) hash = (hash ^ byte) * 16777619u;
    }

    // One SyncState call in whichever mode is given. Without an input it writes into 512 zeroed
    // bytes; with one it reads from a copy, leaving the message as it was. The result is cut to
    // the used bytes only after the walk, because the stream points into the vector: 6 bits give
    // (6 + 7) / 8 = 1 byte.
    std::vector<uint8_t> Walk(gcEntity& entity, uint32_t mode, int32_t slot, bool force, uint8_t half,
                              std::vector<uint8_t>* in = nullptr, int32_t* bits = nullptr) {
        std::vector<uint8_t> bytes = in != nullptr ? *in : std::vector<uint8_t>(512);
        cBitStream stream(bytes.data(), int32_t(bytes.size()));
        gcSyncContext context(mode);
        (context.IsWriting() ? context.writer : context.reader) = &stream;
        context.slot = slot;
        context.force = force ? 1 : 0;
        context.half = half;
        entity.SyncState(context);
        if (bits != nullptr) *bits = stream.position;
        bytes.resize(size_t((stream.position + 7) / 8));
        return bytes;
    }

    // Changes one aspect of an entity. Both numbers are drawn before the switch, so each call uses
    // two draws whatever case it takes. Adding or moving a draw changes the rest of the run and
    // with it the expected hash.
    void Mutate(kit::ReplicationPeers& link, gcEntity& entity, gcEntity* scenery) {
        const uint32_t what = link.Draw() % 8;
        const uint32_t value = link.Draw();
        switch (what) {
            // From -12500 to 12499.875 in steps of 1/8, which 17.11 holds exactly. The third entry
            // is not replicated, so a change to it travels only in the forced comparison at the
            // end.
            case 0: entity.variables[0][value % 3] = float(int32_t(value % 200000) - 100000) / 8.0f; break;
            case 1: entity.relations[0][value % 2] = (value & 4) != 0 ? scenery->GetHandle() : cObjectHandle{}; break;
            case 2: entity.model.SetSkin(skin->GetHandle(), int32_t(value % 3), 0, 0); break;
            // Factors from 0.5 up to just under 2.5 in steps of 1/1024. The mask keeps the upper
            // three bits of the byte, so any combination of them can occur, also none.
            case 3: entity.model.SetScale(float(512 + value % 2048) / 1024.0f, uint8_t((value >> 8) & 0xE0)); break;
            case 4: {
                cTransform at = TransformIdentity();
                // value % 359 runs from 0 to 358, giving headings from -179 to 179. The positions
                // use steps of 1/16 and 1/8 and stay far inside 14.11, so no rounding or clamping
                // separates owner and copy.
                at.rotation.SetFromEuler(float(int32_t(value % 359) - 179), 0.0f, 0.0f);
                at.translation = cVector3{float(value % 4096) / 16.0f, -float((value >> 12) % 512) / 8.0f, 2.0f, 0.0f};
                entity.SetTransform(at, true);
                break;
            }
            case 5: {
                const int32_t index = int32_t(value % 2);
                if ((value & 8) != 0) {
                    entity.PlaySound(index, ((value & 16) != 0 ? other : shot)->GetHandle(), 1.0f, 1.0f, 0, false, -1);
                } else {
                    Sound(&entity, uint32_t(index))->SetFlags(0, eSound::kActive);
                }
                break;
            }
            case 6:
                // Every entity hangs from the same scenery and the scenery itself is not moved
                // under anything, so these random attachments cannot form a ring.
                if ((value & 1) != 0) entity.AttachTo(scenery, -1, false);
                else if (entity.parent != nullptr) entity.Detach(false, true);
                break;
            default: entity.SetActive((value & 1) != 0); break;
        }
    }

    // Plays the whole exchange and returns what the test judges. Entity i of peer 0 is the owner
    // of entity i of peer 1, and messages carry that index. Work done for a peer runs inside its
    // InScope call, and time on the link moves only after both peers have acted.
    Outcome Run(uint32_t seed) {
        gcEntity* scenery = Place("scenery");
        kit::ReplicationPeers link(world, t, &scene, seed);
        Outcome outcome;
        auto& owners = link.peers[0].entities;
        auto& copies = link.peers[1].entities;
        const int32_t frames = kNoisyFrames + kQuietFrames;
        for (int32_t frame = 0; frame < frames; ++frame) {
            const bool noisy = frame < kNoisyFrames;
            link.lossy = noisy;
            link.InScope(0, [&] {
                ++SyncFrameCounter;
                // The client's checksums are read before this frame's changes and deltas, so the
                // deltas written below can already respond to what they report.
                for (kit::ReplicationMessage& message : link.Deliver(0)) {
                    Walk(*owners[size_t(message.entity)], gcSyncContext::kChecksumRead, kSlot, false, message.half,
                         &message.bytes);
                }
                if (noisy) {
                    for (int32_t i = 0; i < 3; ++i) Mutate(link, *owners[link.Draw() % owners.size()], scenery);
                }
                for (size_t i = 0; i < owners.size(); ++i) {
                    int32_t bits = 0;
                    kit::ReplicationMessage message{int32_t(i), 0, Walk(*owners[i], gcSyncContext::kDeltaWrite, kSlot, false, 0, nullptr, &bits)};
                    // Frames 3169 to 3199 are recorded, the last 31 of 3200. That is long after
                    // the final change, so each entity should by then cost six bits.
                    if (frame >= frames - 31) outcome.lastBits.push_back(bits);
                    // Hashed before the send, which moves the bytes out of the message. Messages
                    // that the link later drops count as well, since the hash covers what was
                    // sent.
                    Hash(outcome.hash, message.bytes);
                    link.Send(1, std::move(message));
                }
            });
            link.InScope(1, [&] {
                ++SyncFrameCounter;
                for (kit::ReplicationMessage& message : link.Deliver(1)) {
                    Walk(*copies[size_t(message.entity)], gcSyncContext::kDeltaRead, kSlot, false, 0, &message.bytes);
                }
                // The half flips every 31 frames: 0 for counters 0 to 30, 1 for 31 to 61, then 0
                // again. It travels with the message because the owner must read the checksums
                // with the half they were written for, and delivery may come later.
                const uint8_t half = uint8_t((SyncFrameCounter / 31) & 1);
                for (size_t i = 0; i < copies.size(); ++i) {
                    int32_t bits = 0;
                    kit::ReplicationMessage message{int32_t(i), half, Walk(*copies[i], gcSyncContext::kChecksumWrite, kSlot, false, half, nullptr, &bits)};
                    // Six bits are the empty answer of six blocks. Such a message is neither sent
                    // nor hashed.
                    if (bits == kBlocks) continue;  // nothing was due
                    Hash(outcome.hash, message.bytes);
                    link.Send(0, std::move(message));
                }
            });
            link.Advance();
        }
        for (size_t i = 0; i < owners.size(); ++i) {
            // Slot -1 on both sides, so the comparison sees the state itself and not what was last
            // sent to a peer.
            const auto own = Walk(*owners[i], gcSyncContext::kDeltaWrite, -1, false, 0);
            const auto held = Walk(*copies[i], gcSyncContext::kDeltaWrite, -1, false, 0);
            if (own != held) {
                outcome.agreeDelta = false;
                ADD_FAILURE() << "entity " << i << " differs in a delta write";
            }
            // The deltas never carried the unreplicated entries, so the two sides may rightly
            // differ there. One forced exchange brings them over first; only then must the forced
            // writes match.
            auto forced = Walk(*owners[i], gcSyncContext::kDeltaWrite, -1, true, 0);
            Walk(*copies[i], gcSyncContext::kDeltaRead, -1, true, 0, &forced);
            if (Walk(*owners[i], gcSyncContext::kDeltaWrite, -1, true, 0) !=
                Walk(*copies[i], gcSyncContext::kDeltaWrite, -1, true, 0)) {
                outcome.agreeForced = false;
                auto a = Walk(*owners[i], gcSyncContext::kDeltaWrite, -1, true, 0);
                auto b = Walk(*copies[i], gcSyncContext::kDeltaWrite, -1, true, 0);
                std::string sa, sb;
                // Prints the lowest bit of each byte first, the order in which the stream fills
                // them, so the first differing character gives the position of the differing bit.
                for (size_t k = 0; k < a.size() * 8; ++k) sa += char('0' + ((a[k / 8] >> (k % 8)) & 1));
                for (size_t k = 0; k < b.size() * 8; ++k) sb += char('0' + ((b[k / 8] >> (k % 8)) & 1));
                ADD_FAILURE() << "entity " << i << " differs in a forced write\n" << sa << "\n" << sb
                              << "\nowner flags " << owners[i]->entityFlags << " copy " << copies[i]->entityFlags
                              << " parent " << (owners[i]->parent != nullptr) << (copies[i]->parent != nullptr);
            }
        }
        // Confirms that messages were lost during the run. Agreement over a link that delivered
        // everything would say nothing about recovery.
        EXPECT_GT(link.droppedMessages, 0u);
        return outcome;
    }
};

TEST_F(ReplicationSoak, TwoLossyPeersEndInTheSameStateAndUnchangedEntitiesCostOneBitABlock) {
    lines.clear();
    const Outcome first = Run(20261219);
    EXPECT_TRUE(first.agreeDelta);
    EXPECT_TRUE(first.agreeForced);
    // 31 recorded frames for each entity. The count is checked first because the loop below would
    // also pass on an empty list.
    ASSERT_EQ(first.lastBits.size(), size_t(31 * kit::ReplicationPeers::kEntities));
    for (int32_t bits : first.lastBits) ASSERT_EQ(bits, kBlocks);
    // Every message of the run, hashed: the same seed sends the same bits in every build.
    EXPECT_EQ(first.hash, 2881321564u);
    SyncFrameCounter = 0;
}

}  // namespace
