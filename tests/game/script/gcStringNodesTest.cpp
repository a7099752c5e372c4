// The language's own string nodes, the program's fixed texts, user names and
// the statistics nodes: stored forms, texts and results.
#include "game/script/gcGameStrings.h"
#include "game/script/gcStatsTracking.h"
#include "game/script/gcStringNodes.h"
#include "game/script/gcUserStrings.h"

#include "cCore/cApplication.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemoryStream.h"
#include "cCore/cString.h"
#include "cCore/cUserSlots.h"
#include "tests/kit/kitScript.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

class StringNodes : public testing::Test {
protected:
    void TearDown() override { UserSlots = cUserSlots{}; }

    kit::TestStringValue* Text(const char16_t* text) {
        auto* value = kit.Make<kit::TestStringValue>();
        WStrCopy(value->text, text);
        return value;
    }
    static std::u16string TextOf(gcStringValue& value, uint32_t size = gcStringValue::kTextCapacity) {
        std::u16string buffer(size + 1, u'#');
        value.GetText(buffer.data(), size);
        return buffer.substr(0, std::char_traits<char16_t>::length(buffer.c_str()));
    }
    static std::string DisplayName(const gcStringValue& value) {
        char name[gcStringValue::kDisplayNameSize] = {};
        value.GetDisplayName(name);
        return name;
    }

    kit::ScriptKit kit;
};

TEST_F(StringNodes, TheEventStringIsTheRunningFramesAndEmptyOutsideARun) {
    auto* value = kit.Make<gcEventString>();
    EXPECT_EQ(TextOf(*value), u"") << "no frame";
    gcEventContext context;
    gcEventParams params;
    gcScriptFrame frame;
    gcScriptFrame::Push(frame, &context, &params, nullptr);
    EXPECT_EQ(TextOf(*value), u"") << "no event string";
    context.eventString = u"Opened";
    EXPECT_EQ(TextOf(*value), u"Opened");
    EXPECT_EQ(TextOf(*value, 4), u"Ope") << "cut to the buffer";
    gcScriptFrame::Pop(frame);
    EXPECT_EQ(DisplayName(*value), "EventString");
    EXPECT_TRUE(kit::ReadsAndCopiesEqual(*value));
}

// No value writes anything into a buffer of no characters.
TEST_F(StringNodes, ASizeOfNoCharactersWritesNothing) {
    UserSlots.statusMasks[kUserStatusSignedIn] = 1;
    StrCopy(UserSlots.names[0], "Ann");
    gcEventContext context;
    context.eventString = u"Opened";
    gcEventParams params;
    gcScriptFrame frame;
    gcScriptFrame::Push(frame, &context, &params, nullptr);
    gcStringValue* values[] = {kit.Make<gcEventString>(), kit.Make<gcGameStrings>(), kit.Make<gcLanguageStrings>(),
                               kit.Make<gcUserStrings>(), kit.Make<gcStatsTrackingStrings>()};
    for (gcStringValue* value : values) {
        char16_t guard[2] = {u'#', u'#'};
        value->GetText(guard, 0);
        EXPECT_EQ(guard[0], u'#') << value->GetType()->id;
        value->GetText(guard, 1);
        EXPECT_EQ(guard[0], u'\0') << value->GetType()->id;
        EXPECT_EQ(guard[1], u'#') << value->GetType()->id;
    }
    gcScriptFrame::Pop(frame);
}

TEST_F(StringNodes, SetStringValueAssignsTheSourceOrTheEmptyText) {
    auto* statement = kit.Make<gcDoSetStringValue>();
    EXPECT_EQ(statement->Evaluate(), 0.0f) << "no target";
    EXPECT_EQ(kit::Text(*statement), "<none> = <none>");
    kit::TestStringValue* target = Text(u"old");
    statement->target.Set(target);
    EXPECT_EQ(statement->Evaluate(), 1.0f);
    EXPECT_EQ(TextOf(*target), u"") << "no source: the empty text";
    statement->source.Set(Text(u"new"));
    EXPECT_EQ(statement->Evaluate(), 1.0f);
    EXPECT_EQ(TextOf(*target), u"new");
    EXPECT_EQ(kit::Text(*statement), "TestString = TestString");
    EXPECT_TRUE(kit::ReadsAndCopiesEqual(*statement));
    // Only an assignable value is read as the target.
    statement->target.Set(kit.Make<gcEventString>());
    const std::vector<uint8_t> bytes = kit::Written(*statement);
    auto* read = kit.Make<gcDoSetStringValue>();
    cMemoryStream in(bytes);
    static_cast<void>(read->Read(in, &kit.pool));
    EXPECT_EQ(read->target.Get(), nullptr);
}

TEST_F(StringNodes, CompareNarrowsToTheLowBytesAndCutsAt255) {
    const struct {
        const char16_t* a;
        const char16_t* b;
        uint8_t ignoreCase, equality;
        float result;
    } cases[] = {
        {u"abc", u"abd", 1, 0, -1.0f}, {u"ABC", u"abc", 1, 0, 0.0f}, {u"b", u"a", 0, 0, 1.0f},
        {u"a", u"c", 0, 0, -1.0f},     {u"a", u"c", 1, 0, -2.0f},    {u"ABC", u"abc", 1, 1, 1.0f},
        {u"ABC", u"abc", 0, 1, 0.0f},  {u"\u0141", u"A", 0, 1, 1.0f},  // U+0141 narrows to 0x41
    };
    for (const auto& c : cases) {
        auto* compare = kit.Make<gcValStringCompare>();
        compare->first.Set(Text(c.a));
        compare->second.Set(Text(c.b));
        compare->ignoreCase = c.ignoreCase;
        compare->equalityForm = c.equality;
        EXPECT_EQ(compare->Evaluate(), c.result);
    }
    // Texts agreeing in their first 255 characters compare equal; a
    // missing value is the empty text.
    std::u16string longA(300, u'x'), longB(300, u'x');
    longB[260] = u'y';
    auto* compare = kit.Make<gcValStringCompare>();
    compare->first.Set(Text(longA.c_str()));
    compare->second.Set(Text(longB.c_str()));
    EXPECT_EQ(compare->Evaluate(), 1.0f);
    longB[254] = u'y';
    compare->second.Set(Text(longB.c_str()));
    EXPECT_EQ(compare->Evaluate(), 0.0f);
    compare->first.Set(Text(u""));
    compare->second.Set(nullptr);
    EXPECT_EQ(compare->Evaluate(), 1.0f);
}

TEST_F(StringNodes, CompareTextsAndStoredForms) {
    auto* compare = kit.Make<gcValStringCompare>();
    EXPECT_EQ(kit::Text(*compare), "<none> == <none>");
    compare->first.Set(Text(u"a"));
    compare->equalityForm = 0;
    compare->ignoreCase = 0;
    EXPECT_EQ(kit::Text(*compare), "StringCompare( TestString, <none> )");
    EXPECT_TRUE(kit::ReadsAndCopiesEqual(*compare));
    // Version 1 has no equality form: it reads as 1.
    cMemoryStream out;
    {
        cChunkWriter chunk;
        chunk.Begin(out, 1);
        compare->gcValue::Write(out);
        compare->first.Write(chunk);
        compare->second.Write(chunk);
        chunk.WriteUInt8(0);
        chunk.End();
    }
    auto* old = kit.Make<gcValStringCompare>();
    old->equalityForm = 0;
    cMemoryStream in(out.Bytes());
    ASSERT_TRUE(old->Read(in, &kit.pool));
    EXPECT_EQ(in.GetPosition(), in.GetSize());
    EXPECT_EQ(old->equalityForm, 1);
    EXPECT_EQ(old->ignoreCase, 0);
    EXPECT_NE(old->first.Get(), nullptr);
}

TEST_F(StringNodes, GameStringsGiveTheBuildDateAndTheBuildInfoBlanks) {
    auto* game = kit.Make<gcGameStrings>();
    std::u16string date;
    for (const char* c = GetBuildDate(); *c != '\0'; ++c) date += char16_t(*c);
    EXPECT_EQ(TextOf(*game), date);
    game->field = gcGameStrings::kBuildInfo;
    EXPECT_EQ(TextOf(*game), std::u16string(40, u' '));
    game->field = 2;
    EXPECT_EQ(TextOf(*game), u"");
    EXPECT_EQ(DisplayName(*game), "Game.???");
    EXPECT_TRUE(kit::ReadsAndCopiesEqual(*game));
}

TEST_F(StringNodes, LanguageNamesByTruncatedIndex) {
    const struct {
        float index;
        bool withExpression;
        const char16_t* name;
    } cases[] = {
        {0.0f, false, u"English"}, {2.9f, true, u"Fran\u00E7ais"}, {14.0f, true, u"???"},
        {-0.5f, true, u"English"}, {1.0f, true, u"Espa\u00F1ol"},   {-1.0f, true, u"???"},
        {NAN, true, u"???"},       {13.0f, true, u"Turkish"},
    };
    for (const auto& c : cases) {
        auto* language = kit.Make<gcLanguageStrings>();
        if (c.withExpression) language->index.SetChild(kit.Number(c.index));
        EXPECT_EQ(TextOf(*language), c.name) << c.index;
    }
    auto* language = kit.Make<gcLanguageStrings>();
    EXPECT_EQ(DisplayName(*language), "LanguageName( 0 )");
    language->index.SetChild(kit.Number(3.0f));
    EXPECT_TRUE(kit::ReadsAndCopiesEqual(*language));
    // Its visit reports itself first, then the index.
    std::vector<cBase*> seen;
    language->VisitReferences(0, nullptr, [](cBase*, cBase* object, void* list) {
        static_cast<std::vector<cBase*>*>(list)->push_back(object);
    }, &seen, nullptr);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], language);
    EXPECT_EQ(seen[1], language->index.Get());
}

TEST_F(StringNodes, UserNamesOnlyForSignedInUsersUpTo15) {
    for (int32_t i = 0; i < kUserSlotCount; ++i) StrFormat(UserSlots.names[i], "User number %d long!", i);
    UserSlots.statusMasks[kUserStatusSignedIn] = 0x8005;  // users 0, 2 and 15
    const struct {
        float user;
        int32_t field;
        const char16_t* name;
    } cases[] = {
        {0, 0, u"User number 0 long!"}, {2, 0, u"User number 2 long!"}, {15, 0, u"User number 15 long"},
        {1, 0, u""},  {16, 0, u""}, {-1, 0, u""}, {2, 1, u""}, {2.7f, 0, u"User number 2 long!"},
    };
    for (const auto& c : cases) {
        auto* user = kit.Make<gcUserStrings>();
        user->user.SetChild(kit.Number(c.user));
        user->field = c.field;
        EXPECT_EQ(TextOf(*user), c.name) << c.user;
        EXPECT_EQ(TextOf(*user, 5), std::u16string(c.name).substr(0, 4)) << "never beyond the buffer";
    }
    auto* user = kit.Make<gcUserStrings>();
    EXPECT_EQ(DisplayName(*user), "User[0].???");
    user->user.SetChild(kit.Number(4.0f));
    user->field = 3;
    EXPECT_TRUE(kit::ReadsAndCopiesEqual(*user));
}

// Without a statistics service every node yields 0 or the empty text, keeps
// its operands and shows "???".
TEST_F(StringNodes, StatisticsNodesAnswerNothingAndKeepTheirForms) {
    EXPECT_EQ(GetStatsTracker(), nullptr);
    for (int32_t operation = 0; operation <= 10; ++operation) {
        auto* statement = kit.Make<gcDoStatsTrackingOp>();
        statement->operation = operation;
        statement->numberA.SetChild(kit.Number(5.0f));
        statement->numberB.SetChild(kit.Number(6.0f));
        statement->stringA.Set(Text(u"a"));
        statement->stringB.Set(Text(u"b"));
        EXPECT_EQ(statement->Evaluate(), 0.0f) << operation;
        EXPECT_EQ(kit::Text(*statement), operation >= 7 && operation <= 9 ? "StatsTracking.???( 5.000 )"
                                                                           : "StatsTracking.???(  )")
            << operation;
        EXPECT_TRUE(kit::ReadsAndCopiesEqual(*statement)) << operation;
    }
    for (int32_t query = 0; query <= 13; ++query) {
        auto* value = kit.Make<gcValStatsTracking>();
        value->query = query;
        value->number.SetChild(kit.Number(1.0f));
        value->Assign(2.0f);
        EXPECT_EQ(value->Evaluate(), 0.0f) << query;
        EXPECT_EQ(kit::Text(*value), "StatsTracking.???") << query;
    }
    auto* value = kit.Make<gcValStatsTracking>();
    value->path.Set(Text(u"a/b"));
    EXPECT_EQ(kit::Text(*value), "StatsTracking.???[TestString]");
    EXPECT_TRUE(kit::ReadsAndCopiesEqual(*value));
    auto* strings = kit.Make<gcStatsTrackingStrings>();
    strings->document = 1;
    strings->path.Set(Text(u"a/b"));
    strings->SetText(u"x");
    EXPECT_EQ(TextOf(*strings), u"");
    EXPECT_EQ(DisplayName(*strings), "StatsTracking.???[TestString]");
    EXPECT_TRUE(kit::ReadsAndCopiesEqual(*strings));
}

TEST_F(StringNodes, AnotherVersionIsSkippedAndKeepsTheDefaults) {
    for (gcStringValue* value : std::initializer_list<gcStringValue*>{kit.Make<gcGameStrings>(),
                                                                      kit.Make<gcUserStrings>()}) {
        cMemoryStream out;
        {
            cChunkWriter chunk;
            chunk.Begin(out, 9);
            chunk.WriteUInt32(7);
            chunk.End();
        }
        cMemoryStream in(out.Bytes());
        EXPECT_FALSE(value->Read(in, &kit.pool));
        EXPECT_EQ(in.GetPosition(), in.GetSize()) << "the chunk is skipped";
    }
}

}  // namespace
