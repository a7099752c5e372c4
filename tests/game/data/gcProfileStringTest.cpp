// Texts of the current game's profiles and profile-slot records as an
// assignable string value.
#include "game/data/gcProfileString.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cMemoryStream.h"
#include "cCore/cString.h"
#include "game/script/gcScriptGlobals.h"
#include "game/script/gcValNumber.h"
#include "tests/game/data/ProfileFixture.h"
#include "tests/kit/kitScript.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>

namespace {

using kit::TextOf;

// Gives profile 1 its own texts and fills two slot records, so that reading the wrong profile,
// field or slot yields a different text. The tests switch the global NetworkSessionFlags, so it is
// saved on construction and put back on destruction.
class ProfileStrings : public kit::ProfileFixture {
protected:
    uint32_t savedFlags = NetworkSessionFlags;

    ProfileStrings() {
        gcProfile& second = *settings.GetProfile(1);
        StrCopy(second.newName, "Next");
        WStrCopy(second.displayNames[1], u"Deuxi\u00e8me");
        // Entry 1 of the texts set, the entry Value() asks for; the sets leave it empty in the
        // other profiles.
        WStrCopy(second.textsA[0][1].text, u"nick");
        for (int32_t slot = 0; slot < 2; ++slot) {
            // A non-zero first byte shows up if field 2 starts reading at byte 0 instead of byte
            // 1.
            settings.profileSlots[slot].bytes[0] = 0xEE;
            // Five bytes are "Beta" with its terminator but "Alpha" without, so "Alpha" ends only
            // because the next record byte is zero.
            std::memcpy(settings.profileSlots[slot].bytes + 1, slot == 0 ? "Alpha" : "Beta", 5);
        }
    }
    ~ProfileStrings() override { NetworkSessionFlags = savedFlags; }

    // Without an index the child stays unset, which selects the current profile; that is a
    // different case from an index of 0.
    gcProfileString* Value(int32_t field, std::optional<float> index) {
        auto* value = kit.Make<gcProfileString>();
        value->field = field;
        value->entry.entry = Entry(texts, 1);
        if (index) {
            auto* number = kit.Make<gcValNumber>();
            number->value = *index;
            value->index.SetChild(number);
        }
        return value;
    }
};

TEST_F(ProfileStrings, FieldsReadTheProfileTheIndexSelects) {
    struct Case {
        int32_t field;
        std::optional<float> index;
        bool network;
        std::u16string text;
    };
    // The index truncates, so 1.9 selects profile 1. There are three profiles, so 3, like -1 and
    // NaN, selects none and gives an empty text, as do the field numbers -1 and 6.
    const Case cases[] = {
        {0, std::nullopt, false, u"Profile1"},  // the current profile
        {0, 1.9f, false, u"Profile2"},
        {0, 1.0f, true, u"Profile1"},           // a network game ignores the index
        {0, 3.0f, false, u""},
        {0, -1.0f, false, u""},
        {0, std::nanf(""), false, u""},
        {1, 1.0f, false, u"nick"},
        {1, std::nullopt, false, u""},          // profile 0's copy of the unresolved string
        {2, std::nullopt, false, u"Alpha"},     // the record after its first byte
        {2, 1.0f, true, u"Beta"},               // records take the index in a network game too
        {2, 3.0f, false, u""},
        {3, 1.0f, false, u"Next"},
        {4, 1.0f, false, u"Profile2"},
        {5, 1.0f, false, u"Deuxi\u00e8me"},
        {6, 1.0f, false, u""},
        {-1, 1.0f, false, u""},
    };
    for (const Case& c : cases) {
        NetworkSessionFlags = c.network ? NetworkSessionRunning : 0;
        EXPECT_EQ(TextOf(*Value(c.field, c.index)), c.text) << c.field << " " << c.index.value_or(-99.0f);
    }
    NetworkSessionFlags = 0;
    // A buffer of 4 characters holds three and the terminator.
    EXPECT_EQ(TextOf(*Value(4, 1.0f), 4), u"Pro") << "cut to the buffer";
    gcProfileString* other = Value(1, 1.0f);
    other->entry.entry = Entry(unused, 0);
    EXPECT_EQ(TextOf(*other), u"") << "no text set over the enumeration";
    current = nullptr;
    EXPECT_EQ(TextOf(*Value(0, std::nullopt)), u"") << "without a game";
    EXPECT_EQ(TextOf(*Value(2, std::nullopt)), u"");
    // No expectation follows: setting without a game only has to return.
    Value(0, std::nullopt)->SetText(u"x");
}

TEST_F(ProfileStrings, SettingKeepsEachFieldsLimit) {
    gcProfile& second = *settings.GetProfile(1);
    const std::u16string wide(300, u'\u00e9');
    // Names hold 8 characters, so the text is cut after "LongerTh".
    Value(0, 1.0f)->SetText(u"LongerThanEight");
    EXPECT_STREQ(second.name.text, "LongerTh");
    // U+0141 has the low byte 0x41, which is 'A'. It is the eighth character, so "ater" falls past
    // the limit.
    Value(3, 1.0f)->SetText(u"Renamed\u0141ater");
    EXPECT_STREQ(second.newName, "RenamedA") << "the low byte of each character";
    Value(4, 1.0f)->SetText(wide.c_str());
    EXPECT_EQ(std::u16string(second.displayNames[0]), wide.substr(0, 127));
    // A null text clears the field instead of being ignored.
    Value(5, 1.0f)->SetText(nullptr);
    EXPECT_EQ(std::u16string(second.displayNames[1]), u"");
    Value(1, 1.0f)->SetText(wide.c_str());
    EXPECT_EQ(std::u16string(second.textsA[0][1].text), wide.substr(0, 255));
    Value(2, 0.0f)->SetText(u"Gamma");
    EXPECT_STREQ(reinterpret_cast<const char*>(settings.profileSlots[0].bytes + 1), "Alpha") << "field 2 is read only";
    NetworkSessionFlags = NetworkSessionRunning;
    // The index 1 is ignored here, so profile 0 changes and profile 1 keeps the name set above.
    Value(0, 1.0f)->SetText(u"Host");
    EXPECT_STREQ(settings.GetProfile(0)->name.text, "Host") << "a network game sets the current profile";
    EXPECT_STREQ(second.name.text, "LongerTh");
    // Assigning takes the other value's text.
    NetworkSessionFlags = 0;
    Value(3, 2.0f)->AssignFrom(*Value(3, 1.0f));
    EXPECT_STREQ(settings.GetProfile(2)->newName, "RenamedA");
}

TEST_F(ProfileStrings, TextAndStoredForm) {
    char name[gcStringValue::kDisplayNameSize] = {};
    Value(3, std::nullopt)->GetDisplayName(name);
    EXPECT_STREQ(name, "Profile[0].???");
    gcProfileString* value = Value(1, 2.0f);
    value->GetDisplayName(name);
    std::string entryText;
    value->entry.AppendTextWithIndex(entryText, false);
    // A numeric index is printed with three decimals, while an unset one gives a plain 0 as above.
    EXPECT_EQ(std::string(name), "Profile[2.000].???.String[" + entryText + "]");
    EXPECT_TRUE(kit::ReadsAndCopiesEqual(*value));
    // Another version is skipped, the defaults kept.
    cMemoryStream out;
    {
        cChunkWriter chunk;
        chunk.Begin(out, 2);
        value->gcStringLValue::Write(out);
        // This 4 must not reach the field member, which is still 0 after the refused read.
        chunk.WriteInt32(4);
        chunk.End();
    }
    auto* other = kit.Make<gcProfileString>();
    cMemoryStream in(out.Bytes());
    EXPECT_FALSE(other->Read(in, &kit.pool));
    // The refused chunk is still consumed to its end, so whatever follows it in a stream stays
    // readable.
    EXPECT_EQ(in.GetPosition(), in.GetSize());
    EXPECT_EQ(other->field, 0);
    EXPECT_FALSE(other->index.IsSet());
}

}  // namespace
