// Two game processes on the demo data: a host ("/server", 600 frames) and a
// client ("/connect=127.0.0.1", 1000 frames, so that a lost disconnect still
// times out before it ends), with the link shim losing, repeating and holding
// back datagrams or off; the demo map gives the joining player no entity, so
// the host closes the join. Inside a network namespace of the test's own where
// the machine allows one, else on 127.0.0.1 with the destination guard on.
// Both keep a frame log; the client starts at the host's frame 60.
#include "platform/net/UdpSocket.h"
#include "tests/gGame/DemoSet.h"
#include "tests/gGame/FrameLogLines.h"
#include "tests/kit/ChildProgram.h"
#include "tests/kit/TempFolder.h"
#include "tests/kit/WaitUntil.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitNet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kRunLimitMs = 120000;
constexpr uint16_t kConfiguredPort = 9876;  // the demo data's network configuration keeps the default

struct Variant {
    const char* name;
    const char* link;  // BRAZENFALL_NET_LINK; empty: the shim off
};
const Variant kVariants[] = {
    {"ShimLossy", "drop=0.1,dup=0.05,reorder=3,seed=11"},
    {"ShimOff", ""},
};

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

void RunHostAndClient(const Variant& variant) {
    kit::TempFolder folder;
    const fs::path work = folder.Path();
    PrepareDemoProgram(work);
    if (testing::Test::HasFatalFailure()) return;
    // The configured port must be free: the host binds it.
    {
        platform::UdpSocket probe;
        ASSERT_TRUE(probe.Open(kConfiguredPort, false)) << "port " << kConfiguredPort << " is taken";
    }
    std::vector<std::string> common = {"XDG_CONFIG_HOME=" + (work / "config").string(), "BRAZENFALL_NET_GUARD=1",
                                       std::string("BRAZENFALL_NET_LINK=") + variant.link};
    const fs::path hostFrames = work / "host-frames.log", clientFrames = work / "client-frames.log";
    auto with = [&](const char* frames, const fs::path& log) {
        std::vector<std::string> all = common;
        all.push_back(frames);
        all.push_back("BRAZENFALL_FRAME_LOG=" + log.string());
        return all;
    };
    const auto start = std::chrono::steady_clock::now();
    kit::ChildProgram host("dummy", work / "program/brazenfall", with("BRAZENFALL_FRAMES=600", hostFrames), {"/server"});
    ASSERT_TRUE(host.Started());
    // The client joins 60 frames after the host's first: the host binds its
    // port before it presents a frame, and a probe of the port meanwhile
    // could take it from the host.
    ASSERT_TRUE(kit::WaitUntil(
        [&] {
            std::ifstream log(hostFrames);
            return std::count(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>(), '\n') >= 60;
        },
        std::chrono::milliseconds(30000)));
    kit::ChildProgram client("dummy", work / "program/brazenfall", with("BRAZENFALL_FRAMES=1000", clientFrames),
                             {"/connect=127.0.0.1"});
    ASSERT_TRUE(client.Started());
    const int hostStatus = host.WaitFor(kRunLimitMs);
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    const int clientStatus = client.WaitFor(std::max<int>(1000, kRunLimitMs - int(spent.count())));
    const std::string hostLog = host.ErrorOutput(), clientLog = client.ErrorOutput();
    EXPECT_EQ(hostStatus, 0) << hostLog;
    EXPECT_EQ(clientStatus, 0) << clientLog;

    EXPECT_EQ(Count(hostLog, "hosting a network game for 1 connections on port 9876"), 1u) << hostLog;
    EXPECT_EQ(Count(hostLog, "the hosted game has 2 players"), 1u) << hostLog;
    // The demo map gives the joining player no entity: the host closes the join.
    EXPECT_EQ(Count(hostLog, "network: player 2 joined without an entity: its connection is closed"), 1u) << hostLog;
    EXPECT_EQ(Count(hostLog, "the hosted game has 1 players"), 1u) << hostLog;
    EXPECT_EQ(Count(hostLog, "demo run: 600 frames"), 1u) << hostLog;

    std::smatch open;
    ASSERT_TRUE(std::regex_search(clientLog, open, std::regex("the server connection is open \\(frame (\\d+)\\)")))
        << clientLog;
    EXPECT_LE(std::stoi(open[1]), 150) << clientLog;
    EXPECT_EQ(Count(clientLog, "the server connection is open"), 1u) << clientLog;
    const bool lossy = variant.link[0] != '\0';
    const size_t disconnected = Count(clientLog, "the server connection closed with reason 6: the session ends");
    const size_t timedOut = Count(clientLog, "the server connection closed with reason 7: the session ends");
    EXPECT_EQ(disconnected + timedOut, 1u) << clientLog;
    if (!lossy) EXPECT_EQ(disconnected, 1u) << clientLog;
    EXPECT_EQ(Count(clientLog, "the server connection closed"), 1u) << clientLog;
    EXPECT_LT(clientLog.find("the server connection is open"), clientLog.find("the server connection closed"));
    EXPECT_EQ(Count(clientLog, "demo run: 1000 frames"), 1u) << clientLog;
    // The menu map's attract round loads the arena and the menu again every
    // 330 frames or so, so the client loads it more than once in its run.
    EXPECT_GE(Count(clientLog, "map 0000DE3000000010 loaded"), 1u) << "the map the host's load message names";
    // Both logged every frame they presented.
    EXPECT_EQ(ReadFrameLog(hostFrames).size(), 600u);
    EXPECT_EQ(ReadFrameLog(clientFrames).size(), 1000u);

    if (!lossy) {
        EXPECT_EQ(Count(hostLog + clientLog, "link shim"), 0u);
        return;
    }
    // The host closes the join at once (the demo map has no entity for the
    // joiner), so each side sends only a handful of datagrams: the run checks
    // that the shim carried them; its draws are the shim's own tests'.
    for (const std::string& log : {hostLog, clientLog}) {
        std::smatch counts;
        ASSERT_TRUE(std::regex_search(
            log, counts, std::regex("link shim: (\\d+) sent, (\\d+) dropped, (\\d+) duplicated, (\\d+) held back")))
            << log;
        EXPECT_GT(std::stoull(counts[1]), 0u) << counts[0].str();
    }
}

class NetworkRun : public testing::TestWithParam<Variant> {
protected:
    void SetUp() override {
        if (GetParam().link[0] != '\0' && !BRZ_NET_LINK_SHIM) {
            GTEST_SKIP() << "the link shim is built into debug and sanitizer builds only";
        }
    }
};

// Runs itself again inside a namespace of its own, or here on 127.0.0.1.
TEST_P(NetworkRun, HostAndClientShakeHandsIdleAndPartCleanly) {
    if (kit::InNetworkNamespace()) {
        RunHostAndClient(GetParam());
        return;
    }
    std::string why;
    if (!kit::CanMakeNetworkNamespace(&why)) {
        RunHostAndClient(GetParam());
        return;
    }
    std::string output;
    const std::string self = std::string("nwSession/NetworkRun.HostAndClientShakeHandsIdleAndPartCleanly/") +
                             GetParam().name;
    EXPECT_EQ(kit::RunInNetworkNamespace(self, &output, kRunLimitMs + 10000), 0) << output;
}
INSTANTIATE_TEST_SUITE_P(nwSession, NetworkRun, testing::ValuesIn(kVariants), kit::CaseName());

}  // namespace
