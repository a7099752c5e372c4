// Stored cinematics, their events and voice-overs: byte-exact round trips on
// their own writers, the older and the refused chunk versions, copies that
// clone, and deleting a cinematic that plays.
#include "game/flow/gcCinematic.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemoryStream.h"
#include "game/flow/gcCinematicInstance.h"
#include "game/flow/gcRegionSet.h"
#include "game/flow/gcStreamedCinematicConfig.h"
#include "game/flow/gcVoiceOver.h"
#include "game/script/gcStatementList.h"
#include "game/script/gcValNumber.h"
#include "tests/game/flow/FlowTestKit.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitScript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Fixture for the tests below. The script kit makes the expression and statement nodes, and
// FullEvent fills an event so that a copy or a read which loses a field shows up.
class StoredCinematics : public FlowTest {
protected:
    kit::ScriptKit script;

    // An event with every field set to something other than its default.
    gcCinematicEvent* FullEvent(cBase* owner, int32_t time) {
        // Comes from plain new and is returned raw. Callers put it into the events array of the
        // cinematic they passed as owner, and no test deletes it itself.
        auto* event = new gcCinematicEvent(owner);
        // EXPECT is used here because gtest's ASSERT macros return without a value and so do not
        // compile in a function that returns a pointer.
        EXPECT_TRUE(event->label.Resize(3, uint8_t('x')));
        event->time = time;
        kit::ScriptKit::Append(event->onCinematicEvent.list, {script.Return(script.Number(7))});
        event->text.key = 0x10003;
        event->speakerRelation.key = 0x20001;
        event->soundSlot.Set(script.Number(2.0f));
        event->twoDimensional = true;
        event->speakerIsMapEntity = true;
        EXPECT_TRUE(event->arguments.Resize(2));
        return event;
    }
};

TEST_F(StoredCinematics, CinematicAndExternalRoundTripByteExact) {
    gcExternalCinematic external;
    gcCinematic& cinematic = external.cinematic;
    ASSERT_TRUE(cinematic.events.Resize(2));
    cinematic.events.SetElement(0, FullEvent(&cinematic, 0));
    // FullEvent gives both events the same values except the time, so 900 against 0 is what proves
    // below that element 1 was read into its own place.
    cinematic.events.SetElement(1, FullEvent(&cinematic, 900));
    cinematic.flagA = 1;
    cinematic.interruptible = true;
    cinematic.fullScreenText = true;
    cinematic.textWidget.key = 5;
    cinematic.secondTextWidget.key = 6;
    kit::ScriptKit::Append(cinematic.onEnded.list, {script.Return(script.Number(1))});
    EXPECT_TRUE(kit::RoundTrip(cinematic));
    EXPECT_TRUE(kit::RoundTrip(external));

    // Comparing bytes alone would also pass for a field the writer leaves out, so the fields are
    // checked one by one on a freshly read cinematic.
    gcCinematic read;
    cMemoryStream stream(kit::Written(cinematic));
    ASSERT_TRUE(read.Read(stream, nullptr));
    ASSERT_EQ(read.GetEventCount(), 2u);
    const gcCinematicEvent* second = read.GetEvent(1);
    // Fatal on purpose: the lines after it dereference the pointer.
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->time, 900);
    EXPECT_EQ(second->label.GetCount(), 3);
    EXPECT_EQ(second->arguments.GetCount(), 2);
    EXPECT_TRUE(second->twoDimensional && second->speakerIsMapEntity);
    EXPECT_EQ(second->text.key, 0x10003u);
    EXPECT_FALSE(second->onCinematicEvent.list.IsEmpty());
    ASSERT_NE(gcValNumber::Cast(second->soundSlot.Get()), nullptr);
    EXPECT_EQ(gcValNumber::Cast(second->soundSlot.Get())->value, 2.0f);
    EXPECT_TRUE(read.interruptible && read.fullScreenText);
    EXPECT_EQ(read.flagA, 1);
    EXPECT_EQ(read.secondTextWidget.key, 6u);
    EXPECT_FALSE(read.onEnded.list.IsEmpty());
}

// An event chunk built by hand: version 5 has no speaker-is-map-entity byte.
kit::Bytes EventChunk(uint32_t version, bool mapEntity) {
    kit::Bytes bytes;
    // The label is a count of 2 followed directly by its two bytes, then the time 450. This outer
    // chunk stays open until the Close in the return statement.
    bytes.Open(version).U32(2).U8('a').U8('b').U32(450);
    // Two chunks are nested here: the first Close ends the statement list, the second ends the
    // event part after its two words. Taking the versions from the classes keeps this part valid
    // when those constants change.
    bytes.Open(gcEvent::kVersion).Open(gcStatementList::kVersion).U32(0).Close().U32(1).U32(2).Close();
    bytes.U32(0xFFFFFFFF);                  // voice-over
    bytes.U32(0xFFFFFFFF).U32(0x10002);     // text
    bytes.U32(0xFFFFFFFF);                  // speaker
    bytes.U32(0xFFFFFFFF).U32(0);           // speaker relation
    bytes.Open(1).U32(0xFFFFFFFF).Close();      // no sound-slot expression
    bytes.U8(1);                            // two-dimensional
    // Refused versions get a layout too: 4 is built without this byte and 7 with it.
    if (version >= 6) bytes.U8(mapEntity ? 1 : 0);
    bytes.U32(0);                           // no arguments
    return bytes.Close();
}

TEST_F(StoredCinematics, EventVersions) {
    const struct {
        const char* name;
        uint32_t version;
        bool ok, mapEntity;
    } cases[] = {
        {"version 6", 6, true, true},
        {"version 5 has no map-entity byte", 5, true, false},
        {"version 4 refused", 4, false, false},
        {"version 7 refused", 7, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The flag is passed as true for each case, but version 5 has no byte to carry it, so that
        // case expects false after the read.
        kit::Bytes bytes = EventChunk(c.version, true);
        // A word behind the chunk separates the end of the chunk from the end of the stream.
        // Without it, a reader that ran to the end of the data would pass the position check.
        bytes.U32(0xCAFEF00D);
        cMemoryStream stream(bytes.Get());
        gcCinematicEvent event;
        EXPECT_EQ(event.Read(stream, nullptr), c.ok);
        EXPECT_EQ(stream.GetPosition(), bytes.Size() - 4) << "the reader stands after the chunk";
        // The position is checked before this, so refused versions must be skipped whole as well.
        // Only the field values are left unchecked for them.
        if (!c.ok) continue;
        EXPECT_EQ(event.time, 450);
        EXPECT_EQ(event.label.GetCount(), 2);
        EXPECT_TRUE(event.twoDimensional);
        EXPECT_EQ(event.speakerIsMapEntity, c.mapEntity);
        EXPECT_EQ(event.soundSlot.Get(), nullptr);
    }
}

TEST_F(StoredCinematics, CinematicOtherVersionsAreRefusedAndSkipped) {
    gcCinematic source;
    std::vector<uint8_t> bytes = kit::Written(source);
    for (const uint32_t version : {4u, 6u}) {
        std::vector<uint8_t> patched = bytes;
        // The version word follows the begin marker and the end offset.
        patched[8] = uint8_t(version);
        // Four bytes past the chunk, so stopping at its end differs from stopping at the end of
        // the stream. The unpatched size is therefore the expected position.
        patched.insert(patched.end(), {1, 2, 3, 4});
        cMemoryStream stream(patched);
        gcCinematic read;
        EXPECT_FALSE(read.Read(stream, nullptr)) << version;
        EXPECT_EQ(stream.GetPosition(), bytes.size()) << version;
    }
}

TEST_F(StoredCinematics, EventCountsBeyondTheChunkFailBeforeAllocating) {
    // Both counts promise far more label bytes than the eight zero bytes that follow: 0x7FFFFF is
    // 8388607 and 0x40000000 is 1073741824.
    for (const uint32_t count : {0x40000000u, 0x7FFFFFu}) {
        kit::Bytes bytes;
        // Version 6 is one the reader accepts, so the failure has to come from the count and not
        // from the version.
        bytes.Open(6).U32(count).Zeros(8).Close();
        cMemoryStream stream(bytes.Get());
        gcCinematicEvent event;
        EXPECT_FALSE(event.Read(stream, nullptr)) << count;
        // The label must not be left resized to the count that was refused.
        EXPECT_EQ(event.label.GetCount(), 0);
    }
}

TEST_F(StoredCinematics, ExternalCopyClonesItsEvents) {
    gcExternalCinematic source;
    ASSERT_TRUE(source.cinematic.events.Resize(1));
    source.cinematic.events.SetElement(0, FullEvent(&source.cinematic, 30));
    gcExternalCinematic copy;
    copy.CopyFrom(&source);
    ASSERT_EQ(copy.cinematic.GetEventCount(), 1u);
    gcCinematicEvent* cloned = copy.cinematic.GetEvent(0);
    ASSERT_NE(cloned, nullptr);
    // A shared pointer would leave two cinematics holding the same event, so the copy needs its
    // own object, and that object must name the copy's cinematic as owner.
    EXPECT_NE(cloned, source.cinematic.GetEvent(0));
    EXPECT_EQ(cloned->owner, &copy.cinematic);
    EXPECT_EQ(cloned->time, 30);
    EXPECT_NE(cloned->soundSlot.Get(), source.cinematic.GetEvent(0)->soundSlot.Get()) << "the expression is cloned";
    EXPECT_EQ(cloned->arguments.GetCount(), 2);
}

TEST_F(StoredCinematics, ExternalInitialiseNamesTheEmbeddedCinematic) {
    gcExternalCinematic external;
    external.name.SetText("Intro");
    // The name is set on the outer object only. The embedded cinematic has a name field of its
    // own, which gets its text in this call.
    external.Initialise(nullptr, 0);
    EXPECT_STREQ(external.cinematic.name.text, "Intro");
}

TEST_F(StoredCinematics, DeletingAPlayingCinematicDeletesItsInstancesFirst) {
    // Allocated on the heap because the test deletes it halfway, while the subjects on the stack
    // live on until the test ends.
    auto* cinematic = new gcCinematic();
    ASSERT_TRUE(cinematic->RegisterHandle());
    kit::PlainObject subjects[2];
    for (kit::PlainObject& subject : subjects) {
        ASSERT_TRUE(subject.RegisterHandle());
        // One start per subject gives two running instances of the same cinematic, so the delete
        // has to remove more than the first one it meets.
        ASSERT_NE(gcCinematic::Start(cinematic, &subject, 0.0f, 0), nullptr);
    }
    EXPECT_EQ(CountRunningCinematicInstances(), 2);
    delete cinematic;
    EXPECT_EQ(RunningCinematicInstances, nullptr);
    UpdateCinematics(10);  // nothing left to touch the cinematic
    // The instances must not have moved to the finished list either, neither by the delete nor by
    // the update.
    EXPECT_EQ(FinishedCinematicInstances, nullptr);
}

// ---- voice-overs ----

TEST_F(StoredCinematics, VoiceOverDefaultsRoundTripAndVersions) {
    // The defaults are checked before anything is assigned. Length and text key are then changed
    // so that the round trip carries values other than the initial ones.
    gcVoiceOver voice;
    EXPECT_TRUE(voice.IsVoice());
    EXPECT_EQ(voice.maxDistance, 40.0f);
    EXPECT_EQ(voice.minDistance, 10.0f);
    voice.length = 1200;
    voice.text.key = 0x10004;
    EXPECT_TRUE(kit::RoundTrip(voice));

}

// A voice-over chunk of the version around the sound data's own chunk,
// then a word after it.
std::vector<uint8_t> VoiceOverChunk(uint32_t version, const gcVoiceOver& sound, uint32_t textKey) {
    cMemoryStream stream;
    cChunkWriter chunk;
    chunk.Begin(stream, version);
    // The qualified call picks the base class writer, so only the sound data's chunk goes in here.
    // It writes straight to the stream between the chunk writer's own calls, which makes the order
    // of these lines the file layout.
    sound.eSoundData::Write(stream);
    chunk.WriteUInt32(0xFFFFFFFF);
    chunk.WriteUInt32(textKey);
    // The key 0x99 differs from the 0x10007 the test passes as first key, so the result shows
    // which reference was kept. Versions 2 and 5 are built with the layout of version 4.
    if (version == 3) {  // the second reference
        chunk.WriteUInt32(0xFFFFFFFF);
        chunk.WriteUInt32(0x99);
    }
    chunk.End();
    // Written after End, so this word lies outside the chunk, and the reader is expected to stop
    // four bytes before the end of the data.
    chunk.WriteUInt32(0xCAFEF00D);
    return stream.Bytes();
}

TEST_F(StoredCinematics, VoiceOverVersions) {
    gcVoiceOver sound;
    sound.length = 600;
    const struct {
        const char* name;
        uint32_t version;
        bool ok;
    } cases[] = {{"version 4", 4, true}, {"version 3 drops its second text", 3, true},
                 {"version 2 refused", 2, false}, {"version 5 refused", 5, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = VoiceOverChunk(c.version, sound, 0x10007);
        cMemoryStream stream(bytes);
        gcVoiceOver read;
        EXPECT_EQ(read.Read(stream, nullptr), c.ok);
        EXPECT_EQ(stream.GetPosition(), bytes.size() - 4);
        if (!c.ok) continue;
        EXPECT_EQ(read.text.key, 0x10007u) << "the first text reference";
        // The length travels in the nested sound data chunk, so this shows that part was read as
        // well as the text reference after it.
        EXPECT_EQ(read.length, 600);
    }
}

// ---- streamed-cinematic configurations ----

TEST_F(StoredCinematics, ConfigurationRoundTripAndVersions) {
    gcStreamedCinematicConfig config;
    // The two ids share their first half and differ in the second, 7 against 8, so swapping them
    // on write or read would be noticed.
    config.cinematicId = {0x5C, 7};
    config.secondId = {0x5C, 8};
    config.local = true;
    config.usesCinematicPools = true;
    EXPECT_TRUE(kit::RoundTrip(config));
    gcStreamedCinematicConfig read;
    cMemoryStream in(kit::Written(config));
    ASSERT_TRUE(read.Read(in, nullptr));
    EXPECT_EQ(read.cinematicId, (cGUID{0x5C, 7}));
    EXPECT_EQ(read.secondId, (cGUID{0x5C, 8}));
    EXPECT_TRUE(read.local && read.usesCinematicPools);

    for (const uint32_t version : {2u, 4u}) {
        std::vector<uint8_t> bytes = kit::Written(config);
        // Taken before the extra bytes are appended, so it marks the end of the chunk.
        const size_t size = bytes.size();
        // Changing this single byte sets the whole version only because the word is stored low
        // byte first and the versions are below 256.
        bytes[8] = uint8_t(version);
        bytes.insert(bytes.end(), {1, 2, 3, 4});
        cMemoryStream stream(bytes);
        gcStreamedCinematicConfig refused;
        EXPECT_FALSE(refused.Read(stream, nullptr)) << version;
        EXPECT_EQ(stream.GetPosition(), size) << version;
        // The stored bytes hold the id {0x5C, 7}, so a null id shows that the refused read took
        // nothing from them into this field.
        EXPECT_TRUE(refused.cinematicId.IsNull());
    }
}

TEST_F(StoredCinematics, ConfigurationsAreFoundByIdAndNamedBySlotObject) {
    gcStreamedCinematicConfigGroup group;
    ASSERT_TRUE(group.elements.Resize(3));
    // The second and third ids are equal on purpose: a lookup of {2, 2} has to settle on index 1,
    // not 2.
    const cGUID ids[] = {{1, 1}, {2, 2}, {2, 2}};
    for (uint32_t i = 0; i < 3; ++i) {
        auto* config = new gcStreamedCinematicConfig(&group);
        config->cinematicId = ids[i];
        group.elements.SetElement(i, config);
    }
    // Starts at 7, which no lookup in a group of three can give, so the 1 and the -1 below must
    // have been written by the calls.
    int32_t index = 7;
    EXPECT_EQ(FindConfigInGroup(&group, {2, 2}, &index), group.elements.GetElement(1));
    EXPECT_EQ(index, 1) << "the first of two";
    EXPECT_EQ(FindConfigInGroup(&group, {3, 3}, &index), nullptr);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(FindConfigInGroup(nullptr, {1, 1}, &index), nullptr);

    auto* config = static_cast<gcStreamedCinematicConfig*>(group.elements.GetElement(1));
    char name[cNameKey::kTextSize];
    // No slot object has been set up here yet, so the name falls back to the id as eight hex
    // digits per half: {2, 2} gives 00000002 twice.
    config->GetDisplayName(name);
    EXPECT_STREQ(name, "0000000200000002");
    kit::PlainObject first, second;
    // Both objects carry the configuration's id, so both slots match and the name shows which
    // match wins.
    first.id = second.id = config->cinematicId;
    first.name.SetText("First");
    second.name.SetText("Second");
    CinematicSlots[0] = &first;
    CinematicSlots[1] = &second;
    config->GetDisplayName(name);
    EXPECT_STREQ(name, "Second") << "slot 1 is tested last";
    // The slots point at objects on this test's stack and must be cleared before those go out of
    // scope. The check above is an EXPECT, which does not return early, so this line is reached
    // even if it fails.
    CinematicSlots[0] = CinematicSlots[1] = nullptr;
}

}  // namespace
