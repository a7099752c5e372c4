/*
 * Checks how a trigger places its volume when switched, how it is stored and how it is copied. The
 * fixture replaces the entity and flow services with hooks: switching a trigger calls the re-test
 * hook, which appends "on NAME" or "off NAME" to a static list that the tests compare. Data log
 * lines are gathered as well, so a failed read can be told by its message. Stored forms are
 * compared as bytes, and older or damaged chunks are put together by hand in the field order the
 * reader follows.
 */
#include "game/data/gcTrigger.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cMemoryStream.h"
#include "game/data/gcDataLog.h"
#include "game/data/gcDataServices.h"
#include "tests/game/data/StateMachineKit.h"
#include "tests/kit/kit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Fixture with the hooks' shared state. retests, mapScene and switchBack are static because the
// service hooks are lambdas without captures and cannot reach the fixture object.
struct Triggers : testing::Test {
    kit::MachineKit kit;
    std::vector<std::string> lines;
    static inline std::vector<std::string> retests;
    static inline eScene* mapScene = nullptr;
    static inline gcTrigger* switchBack = nullptr;  // the re-test switches this one back

    void SetUp() override {
        SetDataLogSink([this](const std::string& line) { lines.push_back(line); });
        // Static members outlive a test, so each one starts by clearing what the previous one
        // left.
        retests.clear();
        mapScene = nullptr;  // the entity tests place volumes in a real scene
        switchBack = nullptr;
        gcEntityServices entities;
        entities.retestTrigger = [](eVolume* volume, bool switchedOn) {
            retests.push_back(std::string(switchedOn ? "on " : "off ") + static_cast<gcTrigger*>(volume->owner)->name.text);
            // The pointer is cleared before SetActive because that call enters this hook again;
            // with it still set, the trigger would keep switching itself back without end.
            if (gcTrigger* once = switchBack) {
                switchBack = nullptr;
                once->SetActive(!switchedOn);
            }
        };
        InstallEntityServices(entities);
        gcFlowServices flow;
        flow.currentMapScene = [] { return mapScene; };
        InstallFlowServices(flow);
    }
    void TearDown() override {
        // The sink captures this fixture, so it has to be removed before the fixture goes away.
        SetDataLogSink({});
        ResetDataServices();
    }
    // Makes a registered trigger with a sphere of radius 1, so that its handle resolves and its
    // volume has a definite shape.
    gcTrigger* Trigger(const char* name) {
        gcTrigger* trigger = kit.data.Registered<gcTrigger>(name);
        trigger->volume.kind = eVolume::kSphere;
        trigger->volume.radius = 1.0f;
        return trigger;
    }
};

TEST_F(Triggers, SwitchingOnPlacesTheVolumeByModeAndRetests) {
    gcTrigger* target = Trigger("target");
    const struct {
        int32_t mode;
        uint8_t mask;
        const cBase* filter;
    } cases[] = {
        {gcTrigger::kModeOne, 1, nullptr},
        {gcTrigger::kModeObject, 2, target},
        {gcTrigger::kModePlayers, 4, nullptr},
        {7, 0x40, target},  // another mode keeps mask and filter
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        gcTrigger* trigger = Trigger("t");
        trigger->mode = c.mode;
        trigger->object = target->GetHandle();
        // Mask and filter start with values that modes 1 and 3 of the table must replace, so a
        // mode that leaves them alone can be told from one that writes them.
        trigger->volume.mask = 0x40;
        trigger->volume.ownerFilter = target;
        retests.clear();
        trigger->SetActive(true);
        EXPECT_TRUE(trigger->IsActive());
        EXPECT_EQ(trigger->volume.mask, c.mask);
        EXPECT_EQ(trigger->volume.ownerFilter, c.filter);
        trigger->SetActive(true);  // already on: nothing
        trigger->SetActive(false);
        EXPECT_FALSE(trigger->IsActive());
        // Three calls to SetActive leave two entries: the second switch to on must not cause
        // another re-test.
        EXPECT_EQ(retests, (std::vector<std::string>{"on t", "off t"}));
    }
    // Mode 2 with an object that does not resolve admits everyone.
    gcTrigger* stale = Trigger("stale");
    stale->mode = gcTrigger::kModeObject;
    // The handle refers to no registered object, so the filter has to end up null instead of
    // keeping an old pointer.
    stale->object = cObjectHandle{0xFFFFFu};
    stale->SetActive(true);
    EXPECT_EQ(stale->volume.ownerFilter, nullptr);
    stale->SetActive(false);
}

TEST_F(Triggers, WithoutAMapTheVolumeStaysWhereItWasAndAnEventSwitchingBackEndsIt) {
    gcTrigger* trigger = Trigger("t");
    trigger->SetActive(true);
    // The flow hook returns the null mapScene here, so switching on has no scene to put the volume
    // in.
    EXPECT_EQ(trigger->volume.scene, nullptr);
    trigger->SetActive(false);
    // The re-test's event switches the trigger off again: it ends inactive, re-tested off.
    switchBack = trigger;
    // Drops the entries of the on and off above; the comparison below is for the nested switch
    // alone.
    retests.clear();
    trigger->SetActive(true);
    EXPECT_FALSE(trigger->IsActive());
    // The hook records "on t" and then calls SetActive(false), whose own re-test records "off t"
    // before the outer SetActive(true) returns. The outer call must not set the trigger active
    // again afterwards.
    EXPECT_EQ(retests, (std::vector<std::string>{"on t", "off t"}));
}

TEST_F(Triggers, ChunksRoundTripVersionThreeKeepsTheSpareWordAndDamageFails) {
    gcTrigger* source = Trigger("source");
    kit::ScriptKit& s = kit.script;
    kit::ScriptKit::Append(source->onEnter.list, {s.Return(s.Number(1.0f))});
    source->startsActive = false;
    source->mode = gcTrigger::kModeObject;
    source->object = kit.messages->GetHandle();
    ASSERT_TRUE(source->categories.Resize(2));
    source->categories.data[0] = kit.Message(1);
    source->categories.data[1] = kit.Message(2);
    source->spareWord = 0x1234u;
    const std::vector<uint8_t> written = kit::Written(*source);
    gcTrigger* read = Trigger("read");
    cMemoryStream in(written);
    ASSERT_TRUE(read->Read(in, &kit.data.pool));
    // Writing the read trigger again and comparing bytes covers the stored fields without naming
    // each one.
    EXPECT_TRUE(kit::SameBytes(written, kit::Written(*read)));
    EXPECT_EQ(read->onEnter.list.GetCount(), 1u);

    // Version 3: no spare word.
    cMemoryStream three;
    cChunkWriter chunk;
    // The order below is the stored layout: base object, starting flag, the three events, volume,
    // mode, object handle, categories. A version 4 chunk carries the spare word as well.
    chunk.Begin(three, 3);
    source->cObject::Write(three);
    chunk.WriteBool(source->startsActive);
    for (const gcEvent* event : {&source->onEnter, &source->onInside, &source->onExit}) event->Write(three);
    source->volume.Write(three);
    chunk.WriteInt32(source->mode);
    source->object.Write(chunk);
    source->categories.Write(chunk);
    chunk.End();
    gcTrigger* old = Trigger("old");
    cMemoryStream oldIn(three.Bytes());
    ASSERT_TRUE(old->Read(oldIn, &kit.data.pool));
    // With no word in the chunk, the field holds all ones after the read.
    EXPECT_EQ(old->spareWord, 0xFFFFFFFFu);
    EXPECT_EQ(old->categories.GetCount(), 2);
    EXPECT_EQ(old->mode, gcTrigger::kModeObject);

    // A category count past the bytes fails before allocating; versions 2 and 5 are skipped.
    cMemoryStream damaged;
    cChunkWriter bad;
    bad.Begin(damaged, 4);
    source->cObject::Write(damaged);
    bad.WriteBool(true);
    for (const gcEvent* event : {&source->onEnter, &source->onInside, &source->onExit}) event->Write(damaged);
    source->volume.Write(damaged);
    bad.WriteInt32(4);
    source->object.Write(bad);
    // Claims 0x0FFFFFFF categories and then ends the chunk, so the count cannot be met by the
    // bytes that remain.
    bad.WriteUInt32(0x0FFFFFFFu);
    bad.End();
    gcTrigger* broken = Trigger("broken");
    cMemoryStream badIn(damaged.Bytes());
    // Cleared so that the count of one below belongs to this failing read.
    lines.clear();
    EXPECT_FALSE(broken->Read(badIn, &kit.data.pool));
    EXPECT_EQ(broken->categories.GetCount(), 0);
    EXPECT_EQ(lines.size(), 1u);
    for (uint32_t version : {2u, 5u}) {
        std::vector<uint8_t> other = written;
        // The version word begins at byte 8 with its low byte first, so changing one byte is
        // enough for versions this small.
        other[8] = static_cast<uint8_t>(version);
        cMemoryStream wrong(other);
        EXPECT_FALSE(broken->Read(wrong, &kit.data.pool));
    }
}

TEST_F(Triggers, CopiesTakeEventsCategoriesAndTheVolume) {
    gcTrigger* source = Trigger("source");
    kit::ScriptKit& s = kit.script;
    kit::ScriptKit::Append(source->onExit.list, {s.Return(s.Number(1.0f))});
    ASSERT_TRUE(source->categories.Resize(1));
    source->categories.data[0] = kit.Message(3);
    source->mode = gcTrigger::kModeOne;
    source->volume.radius = 4.0f;
    gcTrigger* copy = Trigger("copy");
    copy->CopyFrom(source);
    EXPECT_EQ(copy->onExit.list.GetCount(), 1u);
    // The copy must own statements of its own; an equal head would mean that both triggers share
    // one list.
    EXPECT_NE(copy->onExit.list.head, source->onExit.list.head);
    EXPECT_EQ(copy->categories.GetCount(), 1);
    EXPECT_EQ(copy->mode, gcTrigger::kModeOne);
    EXPECT_EQ(copy->volume.radius, 4.0f);
    EXPECT_EQ(alignof(gcTrigger), 16u);
    // Checks the address as well as the type's alignment, since the pool that hands out the object
    // has to honour the 16 bytes too.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(copy) % 16, 0u);
}

}  // namespace
