// Two game processes on the demo data playing the "Watch" round over the
// network: a host ("/server", 420 frames: the menu's attract timer loads the
// arena at its frame 150, the match runs to its end, the menu comes
// back) and a client ("/connect=127.0.0.1") that joins 60 host frames in, is
// seated on the map's guest entity and follows the host's maps and fighters.
// Inside a network namespace of the test's own where the machine allows one,
// else on 127.0.0.1 with the destination guard on. Both keep a frame log; a
// map's last frame there carries its end state.
#include "tests/gGame/DemoSet.h"
#include "tests/gGame/FrameLogLines.h"
#include "tests/kit/ChildProgram.h"
#include "tests/kit/TempFolder.h"
#include "tests/kit/WaitUntil.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitNet.h"
#include "tools/bfpack/PackBuilder.h"
#include "tools/demodata/NetworkData.h"

#include "platform/net/UdpSocket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uint16_t kConfiguredPort = 9876;  // the demo data's network configuration keeps the default
constexpr int kHostFrames = 420;
constexpr int kClientFrames = 700;  // past the host's end, so that a lost disconnect still times out
constexpr int kJoinAtHostFrame = 60;
constexpr int kArenaFrames = 180;

std::string MapText(demodata::Slot slot) {
    char text[17];
    const cGUID id = demodata::IdOf(slot);
    std::snprintf(text, sizeof text, "%08X%08X", id.word0, id.word1);
    return text;
}
const std::string kArena = MapText(demodata::kArenaMap);

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The state hashes of the first stretch of frames that showed the map; its last is the map's end state.
std::vector<uint32_t> MapStates(const std::vector<FrameLogLine>& lines, const std::string& map) {
    std::vector<uint32_t> states;
    for (const FrameLogLine& line : lines) {
        if (line.map == map) {
            states.push_back(line.state);
        } else if (!states.empty()) {
            break;
        }
    }
    return states;
}

std::vector<std::string> Environment(const fs::path& work, const char* link, int frames, const fs::path& log) {
    return {"XDG_CONFIG_HOME=" + (work / "config").string(), "BRAZENFALL_NET_GUARD=1",
            std::string("BRAZENFALL_NET_LINK=") + link, "BRAZENFALL_FRAMES=" + std::to_string(frames),
            "BRAZENFALL_FRAME_LOG=" + log.string()};
}

// The host's arena states when it plays alone: what no peer may change.
std::vector<uint32_t> LoneHostArena(const fs::path& work) {
    const fs::path log = work / "alone-frames.log";
    kit::ChildProgram alone("dummy", work / "program/brazenfall", Environment(work, "", kHostFrames, log), {});
    EXPECT_TRUE(alone.Started());
    EXPECT_EQ(alone.WaitFor(kRunLimitMs), 0) << alone.ErrorOutput();
    return MapStates(ReadFrameLog(log), kArena);
}

struct Match {
    const char* link = "";           // BRAZENFALL_NET_LINK; empty: the shim off
    int hostFrames = kHostFrames;
    int clientFrames = kClientFrames;
    // > 0: SIGKILL the client once it logged this many frames (of killInMap when given).
    int killClientAtFrame = 0;
    std::string killInMap;
    int killHostAtFrame = 0;         // > 0: SIGKILL the host once it logged this many frames
    bool flood = false;              // a third socket sends junk at the host's port meanwhile
    fs::path clientProgram;          // empty: the host's
};

// Frames of the log (of the map, when given) written so far.
size_t FramesLogged(const fs::path& path, const std::string& map) {
    std::ifstream log(path);
    size_t n = 0;
    for (std::string line; std::getline(log, line);) n += map.empty() || line.find(" map " + map) != std::string::npos;
    return n;
}

struct Played {
    int hostStatus = -1, clientStatus = -1;
    std::string hostLog, clientLog;
    std::vector<FrameLogLine> hostFrames, clientFrames;
    uint64_t junkSent = 0;
};

Played Play(const fs::path& work, const Match& match) {
    Played played;
    // The configured port must be free: the host binds it.
    {
        platform::UdpSocket probe;
        EXPECT_TRUE(probe.Open(kConfiguredPort, false)) << "port " << kConfiguredPort << " is taken";
        if (!probe.IsOpen()) return played;
    }
    const fs::path hostLog = work / "host-frames.log", clientLog = work / "client-frames.log";
    const auto start = std::chrono::steady_clock::now();
    kit::ChildProgram host("dummy", work / "program/brazenfall", Environment(work, match.link, match.hostFrames, hostLog),
                           {"/server"});
    EXPECT_TRUE(host.Started());
    // The host binds its port before it presents a frame; a probe of the port
    // meanwhile could take it from the host.
    EXPECT_TRUE(kit::WaitUntil([&] { return FramesLogged(hostLog, "") >= size_t(kJoinAtHostFrame); }, std::chrono::seconds(30)));
    const fs::path program = match.clientProgram.empty() ? work / "program" : match.clientProgram;
    kit::ChildProgram client("dummy", program / "brazenfall", Environment(work, match.link, match.clientFrames, clientLog),
                             {"/connect=127.0.0.1"});
    EXPECT_TRUE(client.Started());

    std::atomic<bool> flooding{match.flood};
    std::thread flood([&] {
        kit::RawPeer stranger;
        std::mt19937 draw(86);
        while (flooding.load()) {
            std::vector<uint8_t> junk(1 + draw() % 600);
            for (uint8_t& byte : junk) byte = uint8_t(draw());
            if (stranger.SendTo(kConfiguredPort, junk)) ++played.junkSent;
            // About 2,000 a second, many times the game's own traffic: a loaded
            // host still drains that; a flood filling the socket's buffer
            // drops the join's own datagrams, which no receiver can refuse.
            if (played.junkSent % 2 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    if (match.killClientAtFrame > 0) {
        EXPECT_TRUE(kit::WaitUntil(
            [&] { return FramesLogged(clientLog, match.killInMap) >= size_t(match.killClientAtFrame); },
            std::chrono::seconds(90)))
            << "the client never logged frame " << match.killClientAtFrame;
        client.Signal(SIGKILL);
    }
    if (match.killHostAtFrame > 0) {
        EXPECT_TRUE(kit::WaitUntil([&] { return FramesLogged(hostLog, "") >= size_t(match.killHostAtFrame); },
                                   std::chrono::seconds(90)));
        host.Signal(SIGKILL);
    }
    played.hostStatus = host.WaitFor(kRunLimitMs);
    flooding = false;
    flood.join();
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    played.clientStatus = client.WaitFor(std::max<int>(1000, kRunLimitMs - int(spent.count())));
    played.hostLog = host.ErrorOutput();
    played.clientLog = client.ErrorOutput();
    played.hostFrames = ReadFrameLog(hostLog);
    played.clientFrames = ReadFrameLog(clientLog);
    return played;
}

// The host ran its whole match with the client seated.
void ExpectHostPlayedWithTheClient(const Played& played, int frames = kHostFrames) {
    EXPECT_EQ(played.hostStatus, 0) << played.hostLog;
    EXPECT_EQ(Count(played.hostLog, "hosting a network game for 1 connections on port 9876"), 1u) << played.hostLog;
    EXPECT_EQ(Count(played.hostLog, "the hosted game has 2 players"), 1u) << played.hostLog;
    EXPECT_EQ(Count(played.hostLog, "joined without an entity"), 0u) << played.hostLog;
    // The match's length is the match's own: its first arena ended by itself,
    // after any number of frames, and the next map loaded while the run went on.
    EXPECT_TRUE(std::regex_search(played.hostLog,
                                  std::regex("map " + kArena + " ended after [0-9]+ frames\n(.*\n)?map [0-9A-F]+ loaded")))
        << played.hostLog;
    EXPECT_EQ(played.hostFrames.size(), size_t(frames));
}

// The client followed the host into the arena: its fighters moved there
// (the host's states arrived and were taken) and its arena ended in the
// host's end state.
void ExpectClientFollowed(const Played& played, const std::vector<uint32_t>& hostArena) {
    const std::vector<uint32_t> clientArena = MapStates(played.clientFrames, kArena);
    ASSERT_FALSE(clientArena.empty()) << played.clientLog;
    EXPECT_GT(std::set<uint32_t>(clientArena.begin(), clientArena.end()).size(), 5u)
        << "the client's fighters stood still";
    ASSERT_FALSE(hostArena.empty());
    EXPECT_EQ(clientArena.back(), hostArena.back()) << "end states: client " << std::hex << clientArena.back()
                                                    << ", host " << hostArena.back();
}

void ExpectLinkCounts(const Played& played, const char* link) {
    if (link[0] == '\0') {
        EXPECT_EQ(Count(played.hostLog + played.clientLog, "link shim"), 0u);
        return;
    }
    for (const std::string& log : {played.hostLog, played.clientLog}) {
        std::smatch counts;
        ASSERT_TRUE(std::regex_search(
            log, counts, std::regex("link shim: (\\d+) sent, (\\d+) dropped, (\\d+) duplicated, (\\d+) held back")))
            << log;
        EXPECT_GT(std::stoull(counts[2]), 0u) << counts[0].str();
    }
}

// Runs the named test again inside a namespace of its own, or here on 127.0.0.1.
void InNamespaceOrHere(const std::string& self, const std::function<void()>& body) {
    std::string why;
    if (kit::InNetworkNamespace() || !kit::CanMakeNetworkNamespace(&why)) {
        body();
        return;
    }
    std::string output;
    EXPECT_EQ(kit::RunInNetworkNamespace(self, &output, 3 * kRunLimitMs), 0) << output;
}

std::string Self() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

// The running test, in a namespace or here, on a fresh copy of the program
// beside the demo set (netDemo: the "netdemo" set) under work.
void WithProgram(bool netDemo, const std::function<void(const fs::path& work)>& body) {
    InNamespaceOrHere(Self(), [&] {
        kit::TempFolder folder;
        PrepareDemoProgram(folder.Path(), {}, {}, netDemo);
        if (!testing::Test::HasFatalFailure()) body(folder.Path());
    });
}

struct Variant {
    const char* name;
    const char* link;
};
const Variant kVariants[] = {
    {"ShimLossy", "drop=0.1,dup=0.05,reorder=3,seed=11"},
    {"ShimOff", ""},
};

class NetworkRun : public testing::TestWithParam<Variant> {
protected:
    void SetUp() override {
        if (GetParam().link[0] != '\0' && !BRZ_NET_LINK_SHIM) {
            GTEST_SKIP() << "the link shim is built into debug and sanitizer builds only";
        }
    }
};

TEST_P(NetworkRun, TheClientFollowsTheWatchRoundToTheHostsEndState) {
    WithProgram(false, [this](const fs::path& work) {
        const Played played = Play(work, {GetParam().link});
        ExpectHostPlayedWithTheClient(played);
        ExpectClientFollowed(played, MapStates(played.hostFrames, kArena));
        EXPECT_EQ(played.clientStatus, 0) << played.clientLog;
        EXPECT_EQ(Count(played.clientLog, "the server connection is open"), 1u) << played.clientLog;
        // The host's end closes the session: a disconnect, or a time-out when the shim lost it.
        const bool lossy = GetParam().link[0] != '\0';
        const size_t disconnected = Count(played.clientLog, "the server connection closed with reason 6: the session ends");
        const size_t timedOut = Count(played.clientLog, "the server connection closed with reason 7: the session ends");
        EXPECT_EQ(disconnected + timedOut, 1u) << played.clientLog;
        if (!lossy) EXPECT_EQ(disconnected, 1u) << played.clientLog;
        EXPECT_EQ(played.clientFrames.size(), size_t(kClientFrames));
        ExpectLinkCounts(played, GetParam().link);
    });
}
INSTANTIATE_TEST_SUITE_P(nwSession, NetworkRun, testing::ValuesIn(kVariants), kit::CaseName());

// Killed in the arena, the client leaves: the host plays on to its end with
// one line for the loss (the connection times out after 6000 ticks, 300
// frames, so the host plays 600), its state as if it had played alone.
TEST(NetworkMatch, AClientKilledMidMatchLeavesTheHostPlayingAlone) {
    WithProgram(false, [&](const fs::path& work) {
        Match match;
        match.killClientAtFrame = 30;
        match.killInMap = kArena;
        match.hostFrames = 600;
        const Played played = Play(work, match);
        ExpectHostPlayedWithTheClient(played, match.hostFrames);
        EXPECT_EQ(played.clientStatus, -1) << "not ended by the signal";
        EXPECT_EQ(Count(played.hostLog, "the hosted game has 1 players"), 1u) << played.hostLog;
        EXPECT_EQ(MapStates(played.hostFrames, kArena), LoneHostArena(work));
    });
}

// Junk datagrams from a stranger at the host's port change no state on either side.
TEST(NetworkMatch, AFloodAtTheHostsPortChangesNoState) {
    WithProgram(false, [&](const fs::path& work) {
        Match match;
        match.flood = true;
        const Played played = Play(work, match);
        EXPECT_GT(played.junkSent, 1000u);
        ExpectHostPlayedWithTheClient(played);
        const std::vector<uint32_t> alone = LoneHostArena(work);
        EXPECT_EQ(MapStates(played.hostFrames, kArena), alone);
        ExpectClientFollowed(played, alone);
        EXPECT_EQ(played.clientStatus, 0) << played.clientLog;
        EXPECT_NE(played.hostLog.find("foreign"), std::string::npos) << "the host counted no junk: " << played.hostLog;
    });
}

// A client whose data set asks for protocol version 102 is refused with
// reason 1: it says so once, the host counts the refusal and plays on as alone.
TEST(NetworkMatch, AClientOfAnotherVersionIsRefused) {
    WithProgram(false, [&](const fs::path& work) {
        PrepareDemoProgram(work / "other");
        if (testing::Test::HasFatalFailure()) return;
        std::string error;
        const std::string saved = DataFolder();
        const bool rewritten = demodata::WriteNetworkVersion((work / "other/set").c_str(), 102, &error);
        static_cast<void>(SetDataFolder(saved.c_str()));
        ASSERT_TRUE(rewritten) << error;
        ASSERT_TRUE(tools::BuildPack(work / "other/set", work / "other/program/data.pak", 2048).ok);
        Match match;
        match.clientProgram = work / "other/program";
        const Played played = Play(work, match);
        EXPECT_EQ(played.hostStatus, 0) << played.hostLog;
        EXPECT_EQ(played.clientStatus, 0) << played.clientLog;
        EXPECT_EQ(Count(played.clientLog, "the server connection closed with reason 1: the session ends"), 1u)
            << played.clientLog;
        EXPECT_EQ(Count(played.clientLog, "the server connection is open"), 0u) << played.clientLog;
        EXPECT_EQ(Count(played.hostLog, "the hosted game has 2 players"), 0u) << played.hostLog;
        std::smatch rejects;
        ASSERT_TRUE(std::regex_search(played.hostLog, rejects, std::regex("(\\d+) failed checks.* (\\d+) rejects sent")))
            << played.hostLog;
        EXPECT_GE(std::stoul(rejects[1]), 1u) << rejects[0].str();
        EXPECT_GE(std::stoul(rejects[2]), 1u) << rejects[0].str();
        EXPECT_EQ(MapStates(played.hostFrames, kArena), LoneHostArena(work));
    });
}

// ---- In step on the "netdemo" set: the host's clock hides the cube at its
// frame 300 and shows it at 360; the client follows each stage. ----

constexpr int kStepHostFrames = 900;
constexpr int kStepClientFrames = 1400;  // past the host's end

struct Stage {
    uint32_t state = 0, image = 0;
    unsigned long long from = 0, to = 0;  // the host's first frame's time and the next stage's (its last frame's)
};

// The host's stretches of one state hash and one image hash each.
std::vector<Stage> HostStages(const std::vector<FrameLogLine>& host) {
    std::vector<Stage> stages;
    for (const FrameLogLine& line : host) {
        if (stages.empty() || stages.back().state != line.state) {
            if (!stages.empty()) stages.back().to = line.ms;
            stages.push_back({line.state, line.image, line.ms, line.ms});
        }
        EXPECT_EQ(line.image, stages.back().image) << "host frame " << line.frame << " changed its picture alone";
    }
    if (!stages.empty()) stages.back().to = host.back().ms;
    return stages;
}

void ExpectInStep(const Played& played, int withinFrames) {
    ASSERT_EQ(played.hostFrames.size(), size_t(kStepHostFrames));
    const std::vector<Stage> stages = HostStages(played.hostFrames);
    ASSERT_EQ(stages.size(), 3u) << "shown, hidden, shown";
    EXPECT_EQ(played.hostFrames[300].state, stages[1].state) << "hidden from the host's frame 301";
    EXPECT_EQ(played.hostFrames[360].state, stages[2].state) << "shown again from its frame 361";
    const unsigned long long sessionEnd = played.hostFrames.back().ms;
    std::vector<FrameLogLine> client;  // the client's frames of the map, while the session ran
    for (const FrameLogLine& line : played.clientFrames) {
        if (line.map == MapText(demodata::kMap) && line.ms <= sessionEnd) client.push_back(line);
    }
    ASSERT_FALSE(client.empty()) << "the client never showed the map the host named";
    std::set<uint32_t> hostImages;
    for (const FrameLogLine& line : played.hostFrames) hostImages.insert(line.image);
    for (const FrameLogLine& line : client) {
        EXPECT_TRUE(hostImages.count(line.image)) << "client frame " << line.frame << " drew a picture the host never did";
    }
    for (size_t k = 0; k < stages.size(); ++k) {
        const Stage& stage = stages[k];
        size_t at = 0;
        while (at < client.size() && client[at].ms < stage.from) ++at;
        const size_t first = at;
        while (at < client.size() && client[at].state != stage.state) ++at;
        ASSERT_LT(at, client.size()) << "stage " << k << " never reached the client";
        EXPECT_LE(int(at - first), withinFrames) << "stage " << k << " reached the client late";
        std::printf("stage %zu reached the client after %d of its frames\n", k, int(at - first));
        for (; at < client.size() && client[at].ms < stage.to; ++at) {
            EXPECT_EQ(client[at].state, stage.state) << "stage " << k << ", client frame " << client[at].frame;
            EXPECT_EQ(client[at].image, stage.image) << "stage " << k << ", client frame " << client[at].frame;
        }
    }
    // The host's last 120 frames and the client's meanwhile: one state, one picture.
    const FrameLogLine& settled = played.hostFrames[kStepHostFrames - 120];
    for (size_t i = kStepHostFrames - 120; i < played.hostFrames.size(); ++i) {
        EXPECT_EQ(played.hostFrames[i].state, settled.state);
        EXPECT_EQ(played.hostFrames[i].image, settled.image);
    }
    size_t meanwhile = 0;
    for (const FrameLogLine& line : client) {
        if (line.ms < settled.ms) continue;
        ++meanwhile;
        EXPECT_EQ(line.state, settled.state) << "client frame " << line.frame;
        EXPECT_EQ(line.image, settled.image) << "client frame " << line.frame;
    }
    EXPECT_GT(meanwhile, 0u);
}

Match StepMatch(const char* link) {
    Match match;
    match.link = link;
    match.hostFrames = kStepHostFrames;
    match.clientFrames = kStepClientFrames;
    return match;
}

class NetworkStep : public NetworkRun {};

TEST_P(NetworkStep, TheClientFollowsEachOfTheHostsStages) {
    WithProgram(true, [this](const fs::path& work) {
        const bool lossy = GetParam().link[0] != '\0';
        const Played played = Play(work, StepMatch(GetParam().link));
        EXPECT_EQ(played.hostStatus, 0) << played.hostLog;
        EXPECT_EQ(played.clientStatus, 0) << played.clientLog;
        EXPECT_EQ(Count(played.hostLog, "the hosted game has 2 players"), 1u) << played.hostLog;
        EXPECT_EQ(Count(played.clientLog, "map " + MapText(demodata::kMap) + " loaded"), 1u) << played.clientLog;
        ExpectInStep(played, lossy ? 90 : 30);
        ExpectLinkCounts(played, GetParam().link);
    });
}
INSTANTIATE_TEST_SUITE_P(nwSession, NetworkStep, testing::ValuesIn(kVariants), kit::CaseName());

// Killed at its frame 400, the client times out on the host (300 frames
// later; the host plays 1300 frames, as the client draws fewer a second),
// which frees its record and ends in the state it had before.
TEST(NetworkStepLoss, AKilledClientTimesOutAndTheHostEndsInItsOwnState) {
    WithProgram(true, [&](const fs::path& work) {
        Match match = StepMatch("");
        match.killClientAtFrame = 400;
        match.hostFrames = 1300;
        const Played played = Play(work, match);
        EXPECT_EQ(played.hostStatus, 0) << played.hostLog;
        EXPECT_EQ(played.clientStatus, -1) << "not ended by the signal";
        EXPECT_EQ(Count(played.hostLog, "the hosted game has 2 players"), 1u) << played.hostLog;
        EXPECT_EQ(Count(played.hostLog, "the hosted game has 1 players"), 1u) << played.hostLog;
        ASSERT_EQ(played.hostFrames.size(), size_t(match.hostFrames));
        const std::vector<Stage> stages = HostStages(played.hostFrames);
        ASSERT_EQ(stages.size(), 3u) << "the loss changed the host's state";
        EXPECT_EQ(stages[2].state, stages[0].state);
    });
}

// With the host killed, the client's connection times out: its session ends and it plays on alone to exit 0.
TEST(NetworkStepLoss, AKilledHostEndsTheClientsSession) {
    WithProgram(true, [&](const fs::path& work) {
        Match match = StepMatch("");
        match.killHostAtFrame = 400;
        match.clientFrames = 900;
        const Played played = Play(work, match);
        EXPECT_EQ(played.hostStatus, -1) << "not ended by the signal";
        EXPECT_EQ(played.clientStatus, 0) << played.clientLog;
        EXPECT_EQ(Count(played.clientLog, "the server connection closed with reason 7: the session ends"), 1u)
            << played.clientLog;
        EXPECT_EQ(played.clientFrames.size(), 900u);
    });
}

}  // namespace
