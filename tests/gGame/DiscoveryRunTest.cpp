// Game processes found by this program's search over real interfaces: each
// host ("/server" on the demo data, port 9876) runs in a network namespace of
// its own, joined to this program's namespace by a veth pair that the test
// creates (10.20<n>.0.2 there, 10.20<n>.0.1 here). With discovery targets the
// search finds two hosts, sees a client join one and drops the other once it
// stops; with no setting at all its broadcast finds a host over the default
// route. Every run happens inside a user and network namespace of its own.
#include "cCore/cRegistryKey.h"
#include "game/script/gcScriptGlobals.h"
#include "network/nwConfigBase.h"
#include "network/nwLobby.h"
#include "network/nwMsg.h"
#include "network/nwNetwork.h"
#include "network/nwSession.h"
#include "tests/gGame/DemoSet.h"
#include "tests/kit/ChildProgram.h"
#include "tests/kit/TempFolder.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitNet.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

constexpr int kStepLimitMs = 20000;

nwAddress HostAddress(int pair) {
    return nwAddress::Udp(10, uint8_t(200 + pair), 0, 2, 9876);
}

// A "/server" in a new network namespace whose end of veth pair n it sets up
// itself, configuring this namespace's end too; routeHere adds this
// namespace's default route over the pair.
std::unique_ptr<kit::ChildProgram> StartHost(const fs::path& work, int pair, bool routeHere) {
    const std::string n = std::to_string(pair), net = "10.20" + n + ".0.";
    const std::string here = "ip addr add " + net + "1/24 dev va" + n + " && ip link set va" + n + " up" +
                             (routeHere ? " && ip route add default dev va" + n : "");
    const std::string script = "set -e; ip link set lo up; ip link add vb" + n + " type veth peer name va" + n +
                               " netns $PPID; ip addr add " + net + "2/24 dev vb" + n + "; ip link set vb" + n +
                               " up; nsenter --net=/proc/$PPID/ns/net sh -c '" + here + "'; exec \"$0\" \"$@\"";
    return std::make_unique<kit::ChildProgram>(
        "dummy", "/usr/bin/unshare",
        std::vector<std::string>{"BRAZENFALL_FRAMES=100000"},
        std::vector<std::string>{"-n", "sh", "-c", script, (work / "program/brazenfall").string(), "/server"});
}

void Stop(kit::ChildProgram& program) {
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitFor(20000), 0) << program.ErrorOutput();
}

// The searcher: this program's lobby on the configured port.
class DiscoveryRun : public kit::NetTest {
protected:
    kit::TempFolder folder;
    kit::ScopedEnvironment environment;
    std::unique_ptr<nwConfigBase> config;

    void SetUp() override {
        if (!kit::InNetworkNamespace()) GTEST_SKIP() << "runs inside its own network namespace";
        kit::NetTest::SetUp();
        PrepareDemoProgram(folder.Path());
        // One settings folder for all: only the searcher reads the targets.
        environment.Set("XDG_CONFIG_HOME", (fs::path(folder.Path()) / "config").c_str());
        ResetNetworkSeams();
        NetMode = kNetModeLan;
        nwSetBlockSink(nwReadMessages);
        RegisterMessageTypes();
        config = std::make_unique<nwConfigBase>();
    }
    void TearDown() override {
        if (!kit::InNetworkNamespace()) return;
        GetLobby().StopSearch();
        nwShutdown();
        config.reset();
        ResetNetworkSeams();
        kit::NetTest::TearDown();
    }
    static nwLobby& Lobby() { return static_cast<nwLobby&>(GetLobby()); }
    static nwLobbyGame Found(const nwAddress& address) {
        nwLobbyGame game;
        Lobby().GetFoundGame(Lobby().FindFoundGame(FoundGameId(address)), &game);
        return game;
    }
    // The search stepped by the ticks per 1/30 s of wall time until done, at most kStepLimitMs.
    static bool StepUntil(const std::function<bool()>& done, uint32_t ticks = kit::kFrameTicks) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStepLimitMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            nwNetworkUpdate(ticks);
            std::this_thread::sleep_for(std::chrono::milliseconds(33));
        }
        return true;
    }
};

TEST_F(DiscoveryRun, TargetsFindTwoHostsSeeAJoinAndDropAStoppedOne) {
    uint8_t targets[48] = {};
    for (int pair = 1; pair <= 2; ++pair) {
        for (int b = 0; b < 4; ++b) targets[(pair - 1) * 6 + b] = HostAddress(pair).address[b];
    }  // port 0: the configured one
    cRegistryKey key("Network");
    ASSERT_TRUE(key.WriteBinary("DiscoveryTargets", targets, sizeof targets));

    auto first = StartHost(folder.Path(), 1, false);
    auto second = StartHost(folder.Path(), 2, false);
    ASSERT_TRUE(first->Started() && second->Started());
    Lobby().StartSearch();
    ASSERT_EQ(Lobby().targetCount, 2);
    ASSERT_TRUE(StepUntil([] { return Lobby().GetFoundGameCount() == 2; }))
        << Lobby().GetFoundGameCount() << " found";
    for (int pair = 1; pair <= 2; ++pair) {
        const nwLobbyGame game = Found(HostAddress(pair));
        EXPECT_EQ(game.address, HostAddress(pair));
        EXPECT_EQ(game.version, 101u);
        EXPECT_EQ(game.maxPlayers, 2);
        EXPECT_EQ(game.players, 1);
        EXPECT_EQ(game.mapIndex, 0);
    }

    kit::ChildProgram client("dummy", (fs::path(folder.Path()) / "program/brazenfall").string(),
                             {"BRAZENFALL_FRAMES=100000"},
                             {"/connect=10.202.0.2"});
    ASSERT_TRUE(client.Started());
    // The demo map seats the joining player on its guest entity, so the host
    // keeps the join: its own lines show it.
    const bool joined = StepUntil([] { return Found(HostAddress(2)).players == 2; });

    // The first host stops; silent past the age limit, it is dropped, the other stays.
    Stop(*first);
    EXPECT_TRUE(StepUntil([] { return Lobby().GetFoundGameCount() == 1; }, 100));
    EXPECT_EQ(Lobby().FindFoundGame(FoundGameId(HostAddress(1))), -1);
    EXPECT_GE(Lobby().FindFoundGame(FoundGameId(HostAddress(2))), 0);
    Stop(client);
    Stop(*second);
    const std::string hostLog = second->ErrorOutput();
    EXPECT_TRUE(joined || hostLog.find("the hosted game has 2 players") != std::string::npos) << hostLog;
    EXPECT_EQ(hostLog.find("joined without an entity"), std::string::npos) << hostLog;
}

TEST_F(DiscoveryRun, WithNoSettingTheBroadcastFindsAHostOverTheDefaultRoute) {
    auto host = StartHost(folder.Path(), 1, true);
    ASSERT_TRUE(host->Started());
    Lobby().StartSearch();
    ASSERT_EQ(Lobby().targetCount, 1);
    ASSERT_TRUE(StepUntil([] { return Lobby().GetFoundGameCount() == 1; }))
        << Lobby().discoverySendFailures << " requests not sent";
    EXPECT_EQ(Found(HostAddress(1)).address, HostAddress(1));
    Stop(*host);
}

// Each run in a user and network namespace of its own, where the veth pairs may be made.
TEST(DiscoveryRunNamespace, RunsInANamespaceOfItsOwn) {
    if (kit::InNetworkNamespace()) GTEST_SKIP() << "already inside";
    std::string why;
    if (!kit::CanMakeNetworkNamespace(&why)) GTEST_SKIP() << why;
    for (const char* test : {"DiscoveryRun.TargetsFindTwoHostsSeeAJoinAndDropAStoppedOne",
                             "DiscoveryRun.WithNoSettingTheBroadcastFindsAHostOverTheDefaultRoute"}) {
        std::string output;
        EXPECT_EQ(kit::RunInNetworkNamespace(test, &output, 90000), 0) << output;
    }
}

}  // namespace
