// The network statement's operations and the network state value's queries,
// over no session, a host and a client on loopback, the launcher seam and a
// fixed host resolver.
#include "network/script/gcNetworkStatements.h"

#include "cCore/cApplication.h"
#include "cCore/cBitStream.h"
#include "cCore/cString.h"
#include "network/nwConnection.h"
#include "network/nwNetwork.h"
#include "network/nwPlayerMessages.h"
#include "platform/os/WebAddress.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitNet.h"
#include "tests/network/script/NetworkScriptTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Each test builds a statement or state node through the kit, evaluates it and compares the result
// or the network globals with expected values. Operations write those globals and queries read
// them back, so a test sets them first, and those that open a connected pair clear the flags and
// handles before closing it. The pair joins a host and a client inside one process, which lets one
// test play both sides by switching the flags and handles. Web addresses go to a recording
// launcher, so no program is started.
struct Operation {
    const char* name;
    uint32_t code;
    // Error, flags and mode are the whole state expected afterwards, so a row also fails when a
    // code touches a global it should leave alone. SignOut expects 0, 0, 0 and 5: the error and
    // both flags drop, the mode stays.
    uint32_t error;
    uint8_t signedIn, serviceFlag;
    int32_t mode;
};
// From error 9, signed in, the service flag set and mode 5.
const Operation kOperations[] = {
    {"Nothing1", 1, 9, 1, 1, 5},      {"ClearError", 3, 0, 1, 1, 5},    {"SignIn", 4, 0, 1, 0, 5},
    {"SignOut", 5, 0, 0, 0, 5},       {"ServiceFlag", 7, 0, 1, 1, 5},   {"ModeNone", 8, 9, 1, 1, kNetModeNone},
    {"ModeAdHoc", 9, 9, 1, 1, kNetModeAdHoc}, {"ModeLan", 10, 9, 1, 1, kNetModeLan},
    {"ModeInternet", 11, 9, 1, 1, kNetModeInternet}, {"Nothing13", 13, 9, 1, 1, 5},
    {"Beyond", 99, 9, 1, 1, 5},
};
class NetworkOperations : public NetworkScript, public testing::WithParamInterface<Operation> {};

TEST_P(NetworkOperations, KeepTheStatusFlagsAndTheMode) {
    NetworkErrorCode = 9;
    NetworkSignedIn = 1;
    NetworkServiceFlag = 1;
    NetMode = 5;
    // The statement evaluates to 0 whatever its code, including the unknown 99.
    EXPECT_EQ(kit::NetworkOp(script, GetParam().code)->Evaluate(), 0.0f);
    EXPECT_EQ(NetworkErrorCode, GetParam().error);
    EXPECT_EQ(NetworkSignedIn, GetParam().signedIn);
    EXPECT_EQ(NetworkServiceFlag, GetParam().serviceFlag);
    EXPECT_EQ(NetMode, GetParam().mode);
}
INSTANTIATE_TEST_SUITE_P(gcDoNetworkOp, NetworkOperations, testing::ValuesIn(kOperations), kit::CaseName());

TEST_F(NetworkScript, OnlyTheCodesThatUseTheNumberEvaluateIt) {
    gcVariable* counter = script.Variable("counter");
    // The operand has a side effect: evaluating it adds 1 to the counter, so the counter records
    // how often operands were evaluated. Each call builds a new node for the statement that takes
    // it.
    const auto counting = [&] { return script.Set(script.Var(counter), Number(1.0f), gcDoSetValue::kAdd); };
    for (uint32_t code : {1u, 3u, 13u, 2u}) kit::NetworkOp(script, code, counting())->Evaluate();
    EXPECT_EQ(counter->value, 1.0f) << "only code 2";
}

TEST_F(NetworkScript, EndingTheSessionLeavesTheLobbysGameAndClearsTheFlags) {
    SetMaxConnections(0);
    ASSERT_TRUE(HostNetworkGame());
    ASSERT_EQ(lobby.GetState(), 0u);
    // Set by hand, because the check below needs the bit on beforehand to show that code 0 clears
    // it along with the running and host bits.
    NetworkSessionFlags |= NetworkSessionRandomSeeded;
    kit::NetworkOp(script, 0)->Evaluate();
    EXPECT_EQ(NetworkSessionFlags & (NetworkSessionRunning | NetworkSessionHost | NetworkSessionRandomSeeded), 0u);
    EXPECT_EQ(lobby.IsInGame(), false);
    EXPECT_EQ(lobby.selectedGame, -1);
}

TEST_F(NetworkScript, TheConnectionCountIsClampedToTheRecords) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 12 stops at the upper limit 7 and 3.9 loses its fraction. 1e20 does not fit an int32_t and
    // gives 0, not 7, and NaN gives 0 as well.
    const std::pair<float, int32_t> cases[] = {{-3.0f, 0}, {12.0f, 7}, {nan, 0}, {3.9f, 3}, {1e20f, 0}};
    for (const auto& [count, taken] : cases) {
        kit::NetworkOp(script, 6, Number(count))->Evaluate();
        EXPECT_EQ(MaxConnectionsOption, taken) << count;
        // Query 11 reads back the option that code 6 has just stored.
        EXPECT_EQ(kit::NetworkState(script, 11)->Evaluate(), float(taken));
    }
}

TEST_F(NetworkScript, SynchronisingOnAClientChangesNothing) {
    NetworkSessionFlags = NetworkSessionRunning | NetworkSessionClient;
    // A recognisable seed and counter: a client takes its state from the host's message, so code
    // 12 must neither reseed it nor set the seeded flag.
    SeedRandom(1234, 5);
    kit::NetworkOp(script, 12)->Evaluate();
    uint32_t seed = 0, counter = 0;
    GetRandomState(seed, counter);
    EXPECT_EQ(seed, 1234u);
    EXPECT_EQ(counter, 5u);
    EXPECT_EQ(NetworkSessionFlags, NetworkSessionRunning | NetworkSessionClient);
}

TEST_F(NetworkScript, SynchronisingWithoutANetworkSeedsFromTheClock) {
    SeedRandom(1, 9);
    // The clock may tick while the statement runs, so the seed is only required to lie between a
    // reading before and one after.
    const uint32_t before = GetCalendarTime();
    kit::NetworkOp(script, 12)->Evaluate();
    const uint32_t after = GetCalendarTime();
    uint32_t seed = 0, counter = 0;
    GetRandomState(seed, counter);
    EXPECT_GE(seed, before);
    EXPECT_LE(seed, after);
    // Seeding also restarts the counter, which was 9.
    EXPECT_EQ(counter, 0u);
    EXPECT_NE(NetworkSessionFlags & NetworkSessionRandomSeeded, 0u);
}

TEST_F(NetworkScript, SynchronisingOnAHostSendsTheStateThePeerSeedsWith) {
    kit::ConnectedPair pair;
    ASSERT_TRUE(pair.Open());
    CurrentNetworkHandle = pair.hostNetwork;
    NetworkSessionFlags = NetworkSessionRunning | NetworkSessionHost;
    pair.HostSide()->filterMask = 1;
    kit::NetworkOp(script, 12)->Evaluate();
    uint32_t seed = 0, counter = 0;
    GetRandomState(seed, counter);
    EXPECT_NE(NetworkSessionFlags & NetworkSessionRandomSeeded, 0u);

    // What the peer receives on channel 2, read by the peer's own reader.
    const nwChannel& channel = pair.HostSide()->channels[2];
    // A copy of the queued bytes, to be read as the peer would once the globals have been switched
    // to the client side.
    std::vector<uint8_t> queued(channel.buffer, channel.buffer + channel.ByteCount());
    ASSERT_GE(queued.size(), 2u);
    // The message id sits in the low six bits of the first byte, hence the mask.
    EXPECT_EQ(queued[0] & 0x3F, gcMsgSynchronize::kId);
    // Both sides share one random generator in this process. Without overwriting the host's state
    // here, the comparison below would pass even if the reader did nothing.
    SeedRandom(77, 77);
    // From here the process acts as the client: the flags and the server handle must name the
    // client side before the message is read.
    NetworkSessionFlags = NetworkSessionRunning | NetworkSessionClient;
    ServerConnectionHandle = pair.clientConnection;
    cBitStream stream(queued.data(), int32_t(queued.size()));
    ASSERT_TRUE(nwReadMessage(stream, pair.clientNetwork, nwAddress{}, pair.clientConnection, nwMsgSource::Block));
    uint32_t peerSeed = 0, peerCounter = 0;
    GetRandomState(peerSeed, peerCounter);
    EXPECT_EQ(peerSeed, seed);
    EXPECT_EQ(peerCounter, counter);
    // Flags and handles are cleared before the pair closes, so that no global still names a closed
    // connection.
    NetworkSessionFlags = 0;
    CurrentNetworkHandle = ServerConnectionHandle = 0;
    pair.Close();
}

// A string value of any length (the kit's keeps 511 characters).
class LongText final : public gcStringValue {
public:
    std::u16string text;
    explicit LongText(std::u16string value) : text(std::move(value)) {}
    void CopyFrom(const cBase*) override {}
    // Nothing is written unless BeginText accepts the buffer; the copy is then given the caller's
    // size as its limit.
    void GetText(char16_t* buffer, uint32_t size) override {
        if (BeginText(buffer, size)) WStrCopyN(buffer, text.c_str(), size);
    }
};

// Kept outside the test because the launcher is a plain function that cannot capture locals. It
// outlives a test, so the test clears it before use.
std::vector<std::vector<std::string>> launches;
// Walks the arguments up to the terminating null pointer, the program itself being entry 0, and
// reports success without starting anything.
bool RecordLaunch(const char* const* arguments) {
    std::vector<std::string> line;
    for (const char* const* a = arguments; *a != nullptr; ++a) line.emplace_back(*a);
    launches.push_back(line);
    return true;
}

TEST_F(NetworkScript, OnlyAWebAddressIsOpenedAndAsOneArgument) {
    launches.clear();
    platform::SetProgramLauncher(RecordLaunch);
    kit::NetworkOp(script, 14, nullptr, Text(u"https://example.org/a?b=c"))->Evaluate();
    ASSERT_EQ(launches.size(), 1u);
    // Two entries, the program and the address: the query part must not be split off into an
    // argument of its own.
    ASSERT_EQ(launches[0].size(), 2u);
    EXPECT_EQ(launches[0][1], "https://example.org/a?b=c");

    kit::CoreLogLines log;
    // Other schemes, something a program could read as an option, and an address with a leading
    // space, which is refused and not trimmed.
    for (const char16_t* refused : {u"file:///etc/passwd", u"javascript:x", u"-h", u" http://x"}) {
        kit::NetworkOp(script, 14, nullptr, Text(refused))->Evaluate();
    }
    // Deleted with its text, which the pool alone would not destroy.
    std::unique_ptr<gcDoNetworkOp> longAddress(
        kit::NetworkOp(script, 14, nullptr, new LongText(u"http://example.org/" + std::u16string(3000, u'a'))));
    longAddress->Evaluate();
    // No string operand at all. It is refused with a log line too, which makes six: four from the
    // loop, the overlong address and this one.
    kit::NetworkOp(script, 14)->Evaluate();
    EXPECT_EQ(launches.size(), 1u) << "nothing refused was launched";
    EXPECT_EQ(log.lines.size(), 6u) << "one line per refused address";
    // Takes the recorder out again, so that later tests do not launch through it.
    platform::SetProgramLauncher(nullptr);
}

enum class Setup { kNone, kHost, kClient };
struct Query {
    const char* name;
    Setup setup;
    uint32_t query;
    float expected;
    // Written to the client's smoothed ping. The lag query answers in whole ticks of 1/600: 0.1234
    // * 600 = 74.04, cut to 74, so 74/600 is expected. For the quality query 0.25 gives 1, 0.6
    // gives 0 and their midpoint 0.425 gives 0.5.
    float lag = 0.0f;
    // Used by client rows only. Query 3 answers 1 while connecting or connected through the lobby,
    // but 0 once plainly connected.
    uint32_t serverState = nwConnection::kConnected;
};
const Query kQueries[] = {
    {"NoneModeSet", Setup::kNone, 0, 0.0f},          {"NoneModeNone", Setup::kNone, 26, 1.0f},
    {"NoneJoined", Setup::kNone, 1, 0.0f},           {"NoneAuthority", Setup::kNone, 2, 1.0f},
    {"NoneConnected", Setup::kNone, 4, 0.0f},        {"NonePeers", Setup::kNone, 9, 0.0f},
    {"NoneLag", Setup::kNone, 24, 1.0f},             {"NoneQuality", Setup::kNone, 25, 0.0f},
    {"NoneTrue", Setup::kNone, 19, 1.0f},            {"NoneZero", Setup::kNone, 13, 0.0f},
    {"NoneBeyond", Setup::kNone, 27, 0.0f},          {"HostModeSet", Setup::kHost, 0, 1.0f},
    {"HostModeLan", Setup::kHost, 22, 1.0f},         {"HostModeAdHoc", Setup::kHost, 21, 0.0f},
    {"HostJoined", Setup::kHost, 1, 0.0f},           {"HostAuthority", Setup::kHost, 2, 1.0f},
    {"HostPeers", Setup::kHost, 10, 1.0f},           {"HostLag", Setup::kHost, 24, 1.0f},
    {"ClientJoined", Setup::kClient, 1, 1.0f},       {"ClientAuthority", Setup::kClient, 2, 0.0f},
    {"ClientConnected", Setup::kClient, 4, 1.0f},    {"ClientConnecting", Setup::kClient, 3, 0.0f},
    {"ClientThroughLobby", Setup::kClient, 3, 1.0f, 0.0f, nwConnection::kConnectedThroughLobby},
    {"ClientStarting", Setup::kClient, 3, 1.0f, 0.0f, nwConnection::kConnecting},
    {"ClientFiltered", Setup::kClient, 5, 1.0f},     {"ClientPeers", Setup::kClient, 9, 1.0f},
    {"ClientLagInTicks", Setup::kClient, 24, 74.0f / 600.0f, 0.1234f},
    {"ClientQualityFull", Setup::kClient, 25, 1.0f, 0.25f},
    {"ClientQualityNone", Setup::kClient, 25, 0.0f, 0.6f},
    {"ClientQualityHalf", Setup::kClient, 25, 0.5f, 0.425f},
};
// Puts the globals into the row's setup before the query runs. The pair is opened for every row,
// even those without a session, so TearDown can close it without looking at the row.
class NetworkQueries : public NetworkScript, public testing::WithParamInterface<Query> {
protected:
    kit::ConnectedPair pair;
    void SetUp() override {
        NetworkScript::SetUp();
        ASSERT_TRUE(pair.Open());
        NetMode = kNetModeLan;
        const Query& q = GetParam();
        if (q.setup == Setup::kHost) {
            CurrentNetworkHandle = pair.hostNetwork;
            NetworkSessionFlags = NetworkSessionRunning | NetworkSessionHost;
        } else if (q.setup == Setup::kClient) {
            CurrentNetworkHandle = pair.clientNetwork;
            ServerConnectionHandle = pair.clientConnection;
            NetworkSessionFlags = NetworkSessionRunning | NetworkSessionClient;
            // Ping and state are written straight into the client's connection record, so the
            // answers do not depend on real traffic or timing.
            pair.ClientSide()->smoothedPing = q.lag;
            pair.ClientSide()->state = q.serverState;
            pair.ClientSide()->filterMask = 1;
        } else {
            // Overrides the LAN mode set above; handles and session flags are not touched for
            // these rows.
            NetMode = kNetModeNone;
        }
    }
    void TearDown() override {
        // Undoes SetUp in reverse: globals first, then the pair they refer to, and the base
        // fixture last.
        CurrentNetworkHandle = ServerConnectionHandle = 0;
        NetworkSessionFlags = 0;
        pair.Close();
        NetworkScript::TearDown();
    }
};

TEST_P(NetworkQueries, Answer) {
    // Compared with a small tolerance, since 74/600 has no exact float value.
    EXPECT_FLOAT_EQ(kit::NetworkState(script, GetParam().query)->Evaluate(), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(gcValNetworkState, NetworkQueries, testing::ValuesIn(kQueries), kit::CaseName());

TEST_F(NetworkScript, TheStatusQueriesReadTheFlags) {
    NetworkErrorCode = 6;
    NetworkSignedIn = 1;
    NetworkServiceFlag = 1;
    EXPECT_EQ(kit::NetworkState(script, 12)->Evaluate(), 6.0f);
    EXPECT_EQ(kit::NetworkState(script, 15)->Evaluate(), 1.0f);
    EXPECT_EQ(kit::NetworkState(script, 18)->Evaluate(), 1.0f);
    EXPECT_EQ(kit::NetworkState(script, 20)->Evaluate(), 0.0f);
    // Signing out clears the error and both flags, which turns query 20 from 0 to 1.
    kit::NetworkOp(script, 5)->Evaluate();
    EXPECT_EQ(kit::NetworkState(script, 20)->Evaluate(), 1.0f);
}

TEST_F(NetworkScript, TheHostNameQueriesFollowTheResolver) {
    kit::FixedResolver resolver;
    EXPECT_EQ(kit::NetworkState(script, 6)->Evaluate(), 1.0f);
    // 0 is a valid answer here, so an unreadable name has to be reported as -1 further down.
    EXPECT_EQ(kit::NetworkState(script, 7)->Evaluate(), 0.0f);
    EXPECT_EQ(kit::NetworkState(script, 8, Number(0.0f))->Evaluate(), 1.0f);
    EXPECT_EQ(kit::NetworkState(script, 8, Number(1.0f))->Evaluate(), 0.0f);
    // -0.5 becomes index 0, the entry that exists, so it answers 1 as 0.0 does.
    EXPECT_EQ(kit::NetworkState(script, 8, Number(-0.5f))->Evaluate(), 1.0f) << "truncated toward zero";
    // Changed between queries on the same resolver: the new answers show that the earlier ones
    // were not kept.
    resolver.nameReadable = false;
    EXPECT_EQ(kit::NetworkState(script, 6)->Evaluate(), 0.0f);
    EXPECT_EQ(kit::NetworkState(script, 7)->Evaluate(), -1.0f);
    EXPECT_EQ(kit::NetworkState(script, 8, Number(0.0f))->Evaluate(), 0.0f);
}

}  // namespace
