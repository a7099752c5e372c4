// The stored forms of the network script classes: each written and read back
// at its version with operands set, copied equal, the older versions some of
// them read, every other version refused with the stream past the chunk and
// the factory values kept.
#include "cCore/cChunkWriter.h"
#include "cCore/cMemoryStream.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitNetworkScript.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using kit::ScriptKit;

// One class of node for the shared test: how to build it and a version its reader must turn down.
// The node returned by make is a raw pointer that the test deletes itself.
struct StoredForm {
    const char* name;
    std::function<cBase*(ScriptKit&)> make;  // a node with operands and codes off their defaults
    // Must be a version the class does not read, or the refusal fails. The network statement has
    // two rows for this, 1 and 4, since it also reads version 2; the scoreboard statement reads
    // version 1 and so is refused at 3.
    uint32_t refusedVersion;
};

// What the version word of the class chunk becomes: the marker and the end
// offset come first.
constexpr size_t kVersionOffset = 8;

class Chunks : public testing::TestWithParam<StoredForm> {
protected:
    ScriptKit script;
    // The classes are registered ahead of any read, which has to create the operand nodes found in
    // a chunk.
    void SetUp() override { kit::RegisterNetworkScriptKitClasses(); }
};

// First checks that the node survives writing, reading and copying. Then it changes the version in
// the written bytes and reads them into a new node of the same class, which has to refuse them,
// move the stream past them and stay as it was.
TEST_P(Chunks, RoundTripCopyAndRefuseOtherVersions) {
    cBase* node = GetParam().make(script);
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(kit::ReadsAndCopiesEqual(*node));

    std::vector<uint8_t> bytes = kit::Written(*node);
    const uint32_t version = GetParam().refusedVersion;
    // Overwrites four bytes in place, so the length and the stored end offset still fit and the
    // version is the only thing wrong. The copy goes through memcpy because a byte buffer need not
    // be aligned for a 32-bit write.
    std::memcpy(bytes.data() + kVersionOffset, &version, sizeof version);
    // The factory comes from the node's own type, so one test serves every class in the tables
    // without naming it.
    std::unique_ptr<cBase> fresh(node->GetType()->factory(&script.pool, nullptr));
    // Taken before the refused read, as the comparison below needs the untouched state. Comparing
    // written forms covers every stored field and needs no access to the members.
    const std::vector<uint8_t> defaults = kit::Written(*fresh);
    cMemoryStream stream(bytes);
    EXPECT_FALSE(fresh->Read(stream, &script.pool)) << "version " << version;
    // The reader has to use the chunk's end offset here, because it cannot know the layout of a
    // version it refuses. Stopping early would make whatever follows in the stream unreadable.
    EXPECT_EQ(stream.GetPosition(), bytes.size()) << "the refused chunk is skipped whole";
    EXPECT_EQ(kit::Written(*fresh), defaults) << "the factory values stay";
    // Comes last because the node's type is still needed above to find the factory.
    delete node;
}

gcValNumber* N(ScriptKit& kit, float value) {
    return kit.Number(value);
}

// The codes and operands differ from the factory values, so a field the reader forgot would come
// back as its default and break the comparison.
const StoredForm kNetworkForms[] = {
    {"NetworkOp", [](ScriptKit& k) { return kit::NetworkOp(k, 14, N(k, 3), kit::TextValue(k, u"https://a")); }, 1},
    {"NetworkOpFour", [](ScriptKit& k) { return kit::NetworkOp(k, 6, N(k, 2)); }, 4},
    {"NetworkState", [](ScriptKit& k) { return kit::NetworkState(k, 8, N(k, 1)); }, 1},
};
// The prefix goes in front of the case names, so a name has to be unique only within its own
// table.
INSTANTIATE_TEST_SUITE_P(Network, Chunks, testing::ValuesIn(kNetworkForms), kit::CaseName());

const StoredForm kStatementForms[] = {
    {"LobbyOp", [](ScriptKit& k) { return kit::LobbyOp(k, 11, N(k, 1), N(k, 2), kit::TextValue(k, u"pw")); }, 4},
    {"ConfigureGame", [](ScriptKit& k) { return kit::LobbyConfigureGame(k, 4, N(k, 3)); }, 1},
    {"FriendOp", [](ScriptKit& k) { return kit::LobbyFriendOp(k, 2, N(k, 5), 1); }, 1},
    {"MailOp", [](ScriptKit& k) { return kit::LobbyMailOp(k, 3, 9, N(k, 2)); }, 2},
    {"UserOp", [](ScriptKit& k) { return kit::LobbyUserOp(k, 1, 6, N(k, 2), 1); }, 1},
    {"ScoreboardOp",
     [](ScriptKit& k) {
         // In order: the board, the second id, the names of both, and the two values. All six
         // differ, so a reader that swapped two of them would not compare equal.
         return kit::LobbyScoreboardOp(k, 4, {N(k, 1), N(k, 2), kit::TextValue(k, u"12"), kit::TextValue(k, u"3"),
                                               N(k, 4), N(k, 5)});
     },
     3},
};
INSTANTIATE_TEST_SUITE_P(LobbyStatements, Chunks, testing::ValuesIn(kStatementForms), kit::CaseName());

// The refused version is 2 for most rows, 1 for GameInfo and 0 for Info; it has to be chosen for
// each class by what its reader accepts.
const StoredForm kValueForms[] = {
    {"ConnectionStatus", [](ScriptKit& k) { return kit::LobbyConnectionStatus(k, 3); }, 2},
    {"SessionStatus", [](ScriptKit& k) { return kit::LobbySessionStatus(k, 1); }, 2},
    {"Status", [](ScriptKit& k) { return kit::LobbyStatus(k, 2, 3); }, 2},
    {"Info", [](ScriptKit& k) { return kit::LobbyInfo(k, 17); }, 0},
    {"Options", [](ScriptKit& k) { return kit::LobbyOptions(k, 1); }, 2},
    {"Headset", [](ScriptKit& k) { return kit::Headset(k, 2); }, 2},
    {"GameInfo", [](ScriptKit& k) { return kit::LobbyGameInfo(k, 1, 6, N(k, 2)); }, 1},
    {"FriendInfo", [](ScriptKit& k) { return kit::LobbyFriendInfo(k, 1, 3, N(k, 2)); }, 2},
    {"MailInfo", [](ScriptKit& k) { return kit::LobbyMailInfo(k, 7, N(k, 2)); }, 2},
    {"UserInfo", [](ScriptKit& k) { return kit::LobbyUserInfo(k, 1, 4, N(k, 2)); }, 2},
    {"ScoreboardInfo",
     [](ScriptKit& k) {
         // Four numbers and two names fill every operand slot, each with its own content, so that
         // a lost or exchanged slot changes the written form.
         return kit::LobbyScoreboardInfo(k, 4, {N(k, 1), N(k, 2), N(k, 3), N(k, 4), kit::TextValue(k, u"7"),
                                                kit::TextValue(k, u"8")});
     },
     2},
    {"ScoreboardRowInfo",
     [](ScriptKit& k) { return kit::LobbyScoreboardRowInfo(k, 2, N(k, 1), N(k, 2), kit::TextValue(k, u"4")); }, 2},
};
INSTANTIATE_TEST_SUITE_P(LobbyValues, Chunks, testing::ValuesIn(kValueForms), kit::CaseName());

// These nodes store their codes and operands, not the text they would read, so no lobby has to be
// set up for the round trip.
const StoredForm kStringForms[] = {
    {"Config", [](ScriptKit& k) { return kit::LobbyConfigStrings(k, 1); }, 2},
    {"Game", [](ScriptKit& k) { return kit::LobbyGameStrings(k, 2, 1, N(k, 3)); }, 2},
    {"Account", [](ScriptKit& k) { return kit::LobbyAccountStrings(k, 0, 1, N(k, 3)); }, 1},
    {"Friend", [](ScriptKit& k) { return kit::LobbyFriendStrings(k, 1, N(k, 3)); }, 2},
    {"Mail", [](ScriptKit& k) { return kit::LobbyMailStrings(k, 1, N(k, 3)); }, 2},
    {"User", [](ScriptKit& k) { return kit::LobbyUserStrings(k, 1, N(k, 3)); }, 2},
    {"ScoreboardRow", [](ScriptKit& k) { return kit::LobbyScoreboardRowStrings(k, 1, N(k, 3)); }, 2},
    {"Scoreboard",
     [](ScriptKit& k) { return kit::LobbyScoreboardStrings(k, 1, N(k, 2), N(k, 3), kit::TextValue(k, u"5")); }, 2},
    {"NetworkConfig", [](ScriptKit& k) { return kit::NetworkConfigStrings(k, 1, N(k, 3)); }, 9},
};
INSTANTIATE_TEST_SUITE_P(LobbyStrings, Chunks, testing::ValuesIn(kStringForms), kit::CaseName());

// The two older forms read: the network statement's version 2 has no text,
// the scoreboard statement's version 1 no values.
TEST(OlderChunks, AreReadWithoutTheLaterOperands) {
    ScriptKit script;
    kit::RegisterNetworkScriptKitClasses();
    {
        // The older chunk is put together by hand from this node's fields, because the class's own
        // Write produces the current version.
        std::unique_ptr<gcDoNetworkOp> older(kit::NetworkOp(script, 6, script.Number(5)));
        cMemoryStream stream;
        cChunkWriter chunk;
        chunk.Begin(stream, 2);
        // The qualified call writes just the base class's part. A virtual call would write the
        // whole current form into the older chunk.
        older->gcAction::Write(stream);
        chunk.WriteUInt32(older->operation);
        older->number.WriteInChunk(chunk);
        // The chunk has to be ended before the bytes are taken, since its end offset comes at the
        // front and is known only now.
        chunk.End();
        const std::vector<uint8_t> bytes = stream.Bytes();
        std::unique_ptr<gcDoNetworkOp> read(script.Make<gcDoNetworkOp>());
        cMemoryStream in(bytes);
        ASSERT_TRUE(read->Read(in, &script.pool));
        EXPECT_EQ(in.GetPosition(), bytes.size());
        EXPECT_EQ(read->operation, 6u);
        EXPECT_EQ(read->number.Evaluate(), 5.0f);
        // A text missing from the older version leaves the operand empty; the operation and the
        // number still arrive.
        EXPECT_EQ(read->text.Get(), nullptr);
    }
    {
        // Four operands are given and the two values left out, as this version has no place for
        // them.
        std::unique_ptr<gcDoLobbyScoreboardOp> older(
            kit::LobbyScoreboardOp(script, 2, {script.Number(1), script.Number(2), nullptr, nullptr}));
        cMemoryStream stream;
        cChunkWriter chunk;
        chunk.Begin(stream, 1);
        older->gcAction::Write(stream);
        chunk.WriteUInt32(older->operation);
        chunk.WriteUInt32(older->idMode);
        // The order must match what the reader expects of version 1: both expressions first, then
        // both names. Nothing in the chunk labels an operand by its meaning.
        older->board.WriteInChunk(chunk);
        older->secondId.WriteInChunk(chunk);
        older->boardName.Write(chunk);
        older->secondName.Write(chunk);
        chunk.End();
        const std::vector<uint8_t> bytes = stream.Bytes();
        std::unique_ptr<gcDoLobbyScoreboardOp> read(script.Make<gcDoLobbyScoreboardOp>());
        cMemoryStream in(bytes);
        ASSERT_TRUE(read->Read(in, &script.pool));
        EXPECT_EQ(in.GetPosition(), bytes.size());
        EXPECT_EQ(read->operation, 2u);
        EXPECT_EQ(read->secondId.Evaluate(), 2.0f);
        // IsSet() tells an operand that is absent from one that merely evaluates to 0.0, which
        // Evaluate() could not.
        EXPECT_FALSE(read->value1.IsSet());
        EXPECT_FALSE(read->value2.IsSet());
    }
}

// A number where a string value belongs, and a string value where an
// expression belongs: each is passed over, the rest reads, and the statement
// acts as with empty operands.
TEST(WrongClassOperands, ArePassedOverAndReadAsEmpty) {
    ScriptKit script;
    kit::RegisterNetworkScriptKitClasses();
    std::unique_ptr<gcDoLobbyOp> written(kit::LobbyOp(script, 5, script.Number(2)));
    // The slot accepts the number node here, so the class is checked only when the text is used or
    // read back.
    written->text.Set(script.Number(7));
    // The cast reaches the Set of the base pointer class, which takes a string value where the
    // member is meant for an expression.
    static_cast<cOwnedPtr&>(written->second).Set(kit::TextValue(script, u"x"));  // as a hostile stream holds it
    const std::vector<uint8_t> bytes = kit::Written(*written);
    std::unique_ptr<gcDoLobbyOp> read(script.Make<gcDoLobbyOp>());
    cMemoryStream stream(bytes);
    // The result is dropped on purpose: the test fixes where the stream ends and what the operands
    // give, not whether such a read counts as a success.
    static_cast<void>(read->Read(stream, &script.pool));
    EXPECT_EQ(stream.GetPosition(), bytes.size());
    EXPECT_EQ(read->operation, 5u);
    // The valid operand still arrives, so the wrong class in one slot does not cost the others.
    EXPECT_EQ(read->first.Evaluate(), 2.0f);
    // Cast gives null for an empty slot and for a node of another class alike, so this does not
    // demand that the slot be empty.
    EXPECT_EQ(gcStringValue::Cast(read->text.Get()), nullptr);
    EXPECT_EQ(read->second.Evaluate(), 0.0f);
}

// These defaults matter beyond new nodes: a refused chunk leaves them in place, so they are also
// what a script runs with after such a read. Several are not zero, and a member initialised to 0
// by mistake would select another operation or record.
TEST(FactoryValues, AreThoseTheScriptsStartFrom) {
    ScriptKit script;
    kit::RegisterNetworkScriptKitClasses();
    std::unique_ptr<gcDoLobbyOp> op(script.Make<gcDoLobbyOp>());
    std::unique_ptr<gcDoLobbyConfigureGame> configure(script.Make<gcDoLobbyConfigureGame>());
    std::unique_ptr<gcDoLobbyMailOp> mail(script.Make<gcDoLobbyMailOp>());
    std::unique_ptr<gcLobbyGameStrings> game(script.Make<gcLobbyGameStrings>());
    std::unique_ptr<gcLobbyAccountStrings> account(script.Make<gcLobbyAccountStrings>());
    std::unique_ptr<gcValLobbyGameInfo> info(script.Make<gcValLobbyGameInfo>());
    EXPECT_EQ(op->operation, 1u);
    EXPECT_EQ(configure->field, 1u);
    EXPECT_EQ(mail->argument, 4u);
    EXPECT_EQ(game->which, 1u);
    EXPECT_EQ(account->which, 1u);
    EXPECT_EQ(info->field, 5u);
}

}  // namespace
