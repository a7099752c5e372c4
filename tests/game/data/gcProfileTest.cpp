/*
 * Exercises profiles and the settings that own them, from creation out of the value sets through
 * copying, lookup, reset and checksum to the bit stream form, block requests and subscriber rings.
 * Each test changes the fixture's three profiles directly and compares them with the sets' initial
 * values, such as 0.25 and 0.5 for volumes and 9.0 in group B. Progress word, sound volumes, movie
 * volume and pad rumble are globals outside the profile, yet reset and the bit form cover them
 * too, so they are checked beside the profile's arrays. A reader must take the parts of a stream
 * in the order they were written, profile bits before tables.
 */
#include "game/data/gcProfile.h"

#include "cCore/cBitStream.h"
#include "cCore/cListSubscriber.h"
#include "cCore/cString.h"
#include "engine/audio_input/eInputState.h"
#include "engine/audio_input/eSoundSystem.h"
#include "engine/video/eMoviePlayer.h"
#include "game/data/gcGameSettings.h"
#include "game/data/gcNamedSet.h"
#include "game/data/gcRegisterDataClasses.h"
#include "game/data/gcSaveSubscribers.h"
#include "game/data/gcTableColumn.h"
#include "game/data/gcTableTemplate.h"
#include "tests/game/data/ProfileFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kit::ProfileFixture;

TEST_F(ProfileFixture, InitialiseMakesNamedProfilesFromTheSets) {
    ASSERT_EQ(settings.profiles.GetCount(), 3);
    EXPECT_EQ(ProfileCount, 3);
    for (int32_t i = 0; i < 3; ++i) {
        const gcProfile* profile = settings.GetProfile(i);
        ASSERT_NE(profile, nullptr);
        EXPECT_EQ(std::string(profile->name.text), "Profile" + std::to_string(i + 1));
        // The digit is built as a char16_t because std::to_string has no UTF-16 form; this works
        // only while the number has one digit.
        EXPECT_EQ(std::u16string(profile->displayNames[0]), u"Profile" + std::u16string(1, char16_t(u'1' + i)));
        EXPECT_EQ(profile->checksum, 0u);
        ASSERT_EQ(profile->floatsA.GetCount(), 2);
        EXPECT_EQ(profile->floatsA[1][2], 0.75f);
        ASSERT_EQ(profile->textsA.GetCount(), 1);
        EXPECT_EQ(std::u16string(profile->textsA[0][0].text), u"Ann");
        EXPECT_EQ(std::u16string(profile->textsA[0][1].text), u"") << "an unresolved string";
        EXPECT_EQ(profile->floatsB[0][0], 9.0f);
    }
    EXPECT_EQ(settings.FindProfile(settings.GetProfile(2)), 2);
    EXPECT_EQ(settings.GetProfile(3), nullptr);
    // An index of -1 stands for no current profile, and the getter answers it with null.
    settings.currentProfile = -1;
    EXPECT_EQ(settings.GetCurrentProfile(), nullptr);
}

TEST_F(ProfileFixture, ACopyOfTheSettingsOwnsCopiesOfTheProfiles) {
    // Values that differ from the sets' defaults tell a real copy from profiles made anew: a fresh
    // one would hold 0.5 here and the checksum 0.
    settings.GetProfile(1)->floatsA[0][1] = 6.0f;
    settings.GetProfile(1)->checksum = 5;
    gcGameSettings copy;
    copy.CopyFrom(&settings);
    ASSERT_EQ(copy.profiles.GetCount(), 3);
    const gcProfile* profile = copy.GetProfile(1);
    ASSERT_NE(profile, nullptr);
    EXPECT_NE(profile, settings.GetProfile(1));
    // The copied profile must point back at its new owner; a pointer left on the source would tie
    // it to settings it does not belong to.
    EXPECT_EQ(profile->GetSettings(), &copy);
    EXPECT_STREQ(profile->name.text, "Profile2");
    EXPECT_EQ(profile->floatsA[0][1], 6.0f);
    EXPECT_EQ(profile->checksum, 5u);
    EXPECT_EQ(copy.floatSetsA.GetCount(), 2u);
}

TEST_F(ProfileFixture, SetValuesAreFoundThroughTheFirstSetOfTheirEnumeration) {
    gcProfile& profile = *settings.GetProfile(0);
    // Entry 1 of volumes resolves to floatsA[0][1] and entry 2 of speeds to floatsA[1][2]: the
    // enumeration picks the array, the entry its element.
    EXPECT_EQ(settings.GetSetValue(profile, Entry(volumes, 1)), 0.5f);
    EXPECT_EQ(settings.GetSetValue(profile, Entry(speeds, 2)), 0.75f);
    EXPECT_EQ(settings.GetSetValue(profile, Entry(groupB, 0)), 9.0f) << "group B when group A has no set";
    EXPECT_EQ(settings.GetSetValue(profile, Entry(unused, 0)), 0.0f) << "an enumeration no set uses";
    EXPECT_EQ(settings.GetSetValue(profile, cEntryRef{}), 0.0f);
    settings.SetSetValue(profile, Entry(speeds, 2), 4.5f);
    // No set uses this enumeration, so the write has nowhere to land and must be harmless.
    settings.SetSetValue(profile, Entry(unused, 0), 4.5f);
    EXPECT_EQ(profile.floatsA[1][2], 4.5f);
    EXPECT_EQ(settings.GetSetValue(*settings.GetProfile(1), Entry(speeds, 2)), 0.75f) << "one profile's value";
}

TEST_F(ProfileFixture, ResetsCopyTheSetsAndRunTheProfileEvent) {
    gcProfile& profile = *settings.GetProfile(0);
    // Everything the reset covers is first moved off its default, the globals included, so that
    // each expectation below can fail.
    profile.floatsA[0][0] = 7.0f;
    profile.floatsB[0][0] = 7.0f;
    profile.checksum = 99;
    progressWord = 1234;
    SetSoundCategoryVolume(2, 0, 0.25f, 0);
    MovieVolume = 0.5f;
    GetInputRecords().gamepads[1].rumbleEnabled = 0;
    profile.Reset(true);
    EXPECT_EQ(profile.floatsA[0][0], 0.25f);
    EXPECT_EQ(profile.floatsB[0][0], 9.0f);
    EXPECT_EQ(profile.checksum, 0u);
    EXPECT_EQ(progressWord, 0u);
    EXPECT_EQ(GetSoundCategoryVolume(2, 0), 1.0f);
    EXPECT_EQ(MovieVolume, 1.0f);
    EXPECT_EQ(GetInputRecords().gamepads[1].rumbleEnabled, 1) << "player 0 plays with pad 1";
    EXPECT_EQ(EventRuns(), 1);
    // The event's parameter tells the two resets apart: 0 for the whole profile, 1 for group B
    // alone.
    EXPECT_EQ(LastParam1(), 0.0f);
    EXPECT_EQ(regionClears, 1) << "the current profile clears the map's region states";

    profile.floatsA[0][0] = 7.0f;
    profile.floatsB[0][0] = 7.0f;
    progressWord = 5;
    // Group A keeps its 7.0, but the progress word is cleared and the event runs, just as in a
    // full reset.
    profile.ResetGroupB(true);
    EXPECT_EQ(profile.floatsA[0][0], 7.0f) << "group A stays";
    EXPECT_EQ(profile.floatsB[0][0], 9.0f);
    EXPECT_EQ(progressWord, 0u);
    EXPECT_EQ(EventRuns(), 2);
    EXPECT_EQ(LastParam1(), 1.0f);

    // Resetting a profile that is not current still runs the event, so the run count rises from 2
    // to 3.
    settings.GetProfile(1)->Reset(true);
    EXPECT_EQ(EventRuns(), 3);
    EXPECT_EQ(regionClears, 2) << "another profile leaves the region states";
    settings.GetProfile(1)->Reset(false);
    EXPECT_EQ(EventRuns(), 3) << "without apply no event";
}

TEST_F(ProfileFixture, ChecksumIsStableAndFollowsEveryValue) {
    const gcProfile& profile = *settings.GetProfile(0);
    const uint32_t first = profile.ComputeChecksum();
    EXPECT_EQ(profile.ComputeChecksum(), first);
    settings.GetProfile(0)->floatsA[1][0] = 0.125f;
    const uint32_t changed = profile.ComputeChecksum();
    EXPECT_NE(changed, first);
    // Putting the old value back must give the old checksum, so it depends on the present contents
    // and not on how they came about.
    settings.GetProfile(0)->floatsA[1][0] = 0.0f;
    EXPECT_EQ(profile.ComputeChecksum(), first);
    // The cell belongs to the settings and not to the profile, so a checksum stored in a profile
    // goes stale when a table changes.
    column(tableA, 0)->SetFloat(1, 3.0f);
    EXPECT_NE(profile.ComputeChecksum(), first) << "the settings' tables are in the record";
}

TEST_F(ProfileFixture, ProfileBitsRoundTrip) {
    gcProfile& profile = *settings.GetProfile(0);
    WStrCopy(profile.displayNames[0], u"Ann Lee");
    profile.floatsA[0][1] = 2.5f;
    profile.floatsB[0][1] = -3.0f;
    WStrCopy(profile.textsA[0][1].text, u"nickname");
    WStrCopy(profile.textsB[0][0].text, u"group b");
    column(tableA, 0)->SetFloat(2, 11.0f);
    column(tableB, 0)->SetFloat(0, 12.0f);
    SetSoundCategoryVolume(3, 0, 0.5f, 0);
    MovieVolume = 0.25f;
    GetInputRecords().gamepads[1].rumbleEnabled = 0;
    std::vector<uint8_t> bytes(8192, 0);
    cBitStream out(bytes.data(), static_cast<int32_t>(bytes.size()));
    WriteProfileBits(profile, out);
    WriteProfileTables(profile, out);
    // An overflow here would mean a truncated record, and the reads below would then test nothing
    // useful.
    ASSERT_EQ(out.overflow, 0);

    // The live values are disturbed before reading. The table cells, the display name and the
    // rumble flag are overwritten by hand and not left to the reset.
    profile.Reset(false);
    column(tableA, 0)->SetFloat(2, 0.0f);
    column(tableB, 0)->SetFloat(0, 0.0f);
    WStrCopy(profile.displayNames[0], u"other");
    GetInputRecords().gamepads[1].rumbleEnabled = 1;
    cBitStream in(bytes.data(), static_cast<int32_t>(bytes.size()));
    ASSERT_TRUE(ReadProfileBits(profile, in));
    ASSERT_TRUE(ReadProfileTables(profile, in));
    // Reader and writer must agree to the bit, since one bit more or less would shift everything
    // read afterwards.
    EXPECT_EQ(in.position, out.position);
    EXPECT_EQ(std::u16string(profile.displayNames[0]), u"Ann Lee");
    EXPECT_EQ(profile.floatsA[0][1], 2.5f);
    EXPECT_EQ(profile.floatsB[0][1], -3.0f);
    EXPECT_EQ(std::u16string(profile.textsA[0][1].text), u"nickname");
    EXPECT_EQ(std::u16string(profile.textsB[0][0].text), u"group b");
    EXPECT_EQ(column(tableA, 0)->GetFloat(2), 11.0f);
    EXPECT_EQ(column(tableB, 0)->GetFloat(0), 12.0f);
    EXPECT_EQ(GetSoundCategoryVolume(3, 0), 0.5f);
    EXPECT_EQ(MovieVolume, 0.25f);
    EXPECT_EQ(GetInputRecords().gamepads[1].rumbleEnabled, 0);
}

// Names keep 127 characters, texts 255; a record of more tables, elements
// and entries than the profile holds stores what fits and reads the rest.
TEST_F(ProfileFixture, ProfileBitsKeepTheirBoundsAndDropTheSurplus) {
    gcProfile& writer = *settings.GetProfile(1);
    const std::u16string longName(130, u'n');
    const std::u16string longText(300, u't');
    std::vector<uint8_t> bytes(16384, 0);
    cBitStream out(bytes.data(), static_cast<int32_t>(bytes.size()));
    // The record by hand, so that it can hold more than any profile.
    out.WriteWideString(longName.c_str());
    out.WriteWideString(u"x");
    // Five floats and one bit lie between the names and the arrays. The hand-made record has to
    // follow the reader's order exactly, or the array counts are read from the wrong bits.
    for (int i = 0; i < 5; ++i) out.WriteFloat(1.0f, true);
    out.WriteBit(true);
    WriteCompactUInt32(out, 3);  // three float arrays where the profile has two
    for (uint32_t list = 0; list < 3; ++list) {
        WriteCompactUInt32(out, 6);
        // Each value tells its place: array 1, element 2 is 1 * 10 + 2 = 12, the number expected
        // in floatsA[1][2] below.
        for (int k = 0; k < 6; ++k) out.WriteFloat(float(list * 10 + k), true);
    }
    WriteCompactUInt32(out, 2);  // two text arrays where it has one
    for (uint32_t list = 0; list < 2; ++list) {
        WriteCompactUInt32(out, 3);
        for (int k = 0; k < 3; ++k) out.WriteWideString(longText.c_str());
    }
    gcGameSettings::WriteSetBits(out, settings.tablesA);
    ASSERT_EQ(out.overflow, 0);
    static_cast<void>(writer);

    gcProfile& profile = *settings.GetProfile(0);
    cBitStream in(bytes.data(), static_cast<int32_t>(bytes.size()));
    ASSERT_TRUE(ReadProfileBits(profile, in));
    // Elements that do not fit must still be consumed; stopping at the profile's own sizes would
    // read the leftover floats as the next count.
    EXPECT_EQ(in.position, out.position) << "the surplus is read";
    EXPECT_EQ(std::u16string(profile.displayNames[0]), longName.substr(0, 127));
    ASSERT_EQ(profile.floatsA.GetCount(), 2);
    EXPECT_EQ(profile.floatsA[0].GetCount(), 2) << "no element is added";
    EXPECT_EQ(profile.floatsA[0][1], 1.0f);
    EXPECT_EQ(profile.floatsA[1][2], 12.0f);
    EXPECT_EQ(profile.textsA.GetCount(), 1);
    EXPECT_EQ(profile.textsA[0].GetCount(), 2);
    EXPECT_EQ(std::u16string(profile.textsA[0][1].text), longText.substr(0, 255));

    // A stream that ends early fails without reading past it.
    cBitStream cut(bytes.data(), 40);
    EXPECT_FALSE(ReadProfileBits(profile, cut));
}

// The bit form of a table with its second column slot empty: the count 3,
// then 1 and the first column, 0, 1 and the third column.
TEST_F(ProfileFixture, TableBitFormMarksEachSlot) {
    std::vector<uint8_t> written(256, 0);
    cBitStream out(written.data(), static_cast<int32_t>(written.size()));
    WriteObjectArrayBits(*tableGap, out);

    std::vector<uint8_t> expected(256, 0);
    // The expected bits are built by hand from the single columns. Both buffers start zeroed and
    // have equal size, so they can be compared whole, unused tail included.
    cBitStream by(expected.data(), static_cast<int32_t>(expected.size()));
    WriteCompactUInt32(by, 3);
    by.WriteBit(true);
    tableGap->GetColumn(0)->WriteBits(by);
    by.WriteBit(false);
    by.WriteBit(true);
    tableGap->GetColumn(2)->WriteBits(by);
    EXPECT_EQ(out.position, by.position);
    EXPECT_EQ(written, expected);

    // Read back into the same layout it fills the cells; another layout is
    // refused at the first mismatch.
    column(tableGap, 2)->SetFloat(0, 0.0f);
    // The cell was just set to 0, so the 5.0 expected below can only come from the stream.
    cBitStream in(written.data(), static_cast<int32_t>(written.size()));
    EXPECT_TRUE(ReadObjectArrayBits(*tableGap, in));
    EXPECT_EQ(column(tableGap, 2)->GetFloat(0), 5.0f);
    cBitStream again(written.data(), static_cast<int32_t>(written.size()));
    EXPECT_FALSE(ReadObjectArrayBits(*tableA, again)) << "one column: another count";
    // The count 3 does not match the single column, so the read fails before it touches a cell.
    EXPECT_EQ(column(tableA, 0)->GetFloat(0), 0.0f);
}

// Counts the calls of hideAllDialogs. It lives at namespace scope so that a lambda without
// captures can reach it, and the test sets it back to 0 itself.
int hides = 0;

TEST_F(ProfileFixture, BlockRequestsNeedTheirGameMapProfileAndState) {
    hides = 0;
    gcInterfaceServices ui;
    ui.hideAllDialogs = [] { ++hides; };
    InstallInterfaceServices(ui);
    settings.RequestSaveBlock(1);
    settings.RequestLoadBlock(0);
    EXPECT_EQ(settings.requestWord, 0u) << "block 1 is outside, block 0 holds no state";
    hasMap = false;
    settings.RequestSaveBlock(0);
    EXPECT_EQ(settings.requestWord, 0u) << "no map";
    hasMap = true;
    settings.RequestSaveBlock(0);
    EXPECT_EQ(settings.requestWord, gcGameSettings::kSaveRequested);
    EXPECT_EQ(settings.requestedBlock, 0);
    EXPECT_EQ(hides, 0);
    // Marks block 0 as holding a state. That was the missing condition for loading, so only the
    // absent profile now stands in the way.
    settings.blockFlags[0] = 1;
    settings.currentProfile = -1;
    settings.RequestLoadBlock(0);
    EXPECT_EQ(hides, 0) << "no profile";
    settings.currentProfile = 0;
    settings.RequestLoadBlock(0);
    EXPECT_EQ(hides, 1);
    // Requests gather as bits in one word: the save asked for earlier is still waiting and the
    // restore is added to it. Only the restore hid the dialogs.
    EXPECT_EQ(settings.requestWord, gcGameSettings::kSaveRequested | gcGameSettings::kRestoreRequested);
}

TEST_F(ProfileFixture, SubscribersHearOfTheSlotsFoundSoFar) {
    // The count is set before activation, so the subscriber has to be told of slots that already
    // exist.
    settings.profileSlotCount = 3;
    gcProfileSubscriber profiles;
    profiles.Activate();
    EXPECT_EQ(profiles.count, 3) << "items 1, 2 and 3 added";
    // Items are numbered from 1 while positions start at 0: slot 0 is item 1. That leaves 0 free
    // to mean no item, and -1 to mean no position.
    EXPECT_EQ(profiles.GetItemAt(0), 1u);
    EXPECT_EQ(profiles.GetItemAt(2), 3u);
    EXPECT_EQ(profiles.GetItemAt(3), 0u);
    EXPECT_EQ(profiles.GetItemPosition(1), 0);
    EXPECT_EQ(profiles.GetItemPosition(0), -1);
    gcSaveGameSubscriber saves;
    saves.Activate();
    // Save games have a fixed four slots, so this count does not follow profileSlotCount.
    EXPECT_EQ(saves.count, 4);
    NotifyItemRemoved(&settings.profileSlotSubscribers, 3);
    EXPECT_EQ(profiles.count, 2);
    EXPECT_EQ(saves.count, 4) << "another ring";
    profiles.Deactivate();
    // The last subscriber to leave sets the ring's head back to null.
    EXPECT_EQ(settings.profileSlotSubscribers, nullptr);
    {
        // A subscriber outliving its settings is out of their ring.
        gcSaveGameSubscriber* orphan = nullptr;
        {
            gcGameSettings other;
            // Activation joins the ring of the current settings, so the inner object has to be
            // current first.
            current = &other;
            // Allocated with new so that it survives the inner scope that destroys its settings.
            orphan = new gcSaveGameSubscriber;
            orphan->Activate();
            EXPECT_TRUE(orphan->IsInRing());
        }
        // The inner settings are gone by now, so current must point at living ones before the
        // subscriber is asked for anything.
        current = &settings;
        EXPECT_FALSE(orphan->IsInRing());
        EXPECT_EQ(orphan->GetItemAt(0), 1u) << "it answers from the current settings";
        delete orphan;
    }
}

}  // namespace
