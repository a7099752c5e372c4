// The program on the demo data set left without input: the menu's attract
// timer ends the start map and loads the arena, where both fighters, under
// their computer controllers' state machines, play a match to a winner
// ("Watch") and the menu returns. The arena's variables, printed as it
// ends, tell the result; the frame log tells every frame's picture and state.
#include "tests/gGame/DemoSet.h"
#include "tests/gGame/FrameLogLines.h"
#include "tests/kit/ChildProgram.h"
#include "tests/kit/PngFile.h"
#include "tests/kit/TempFolder.h"
#include "tools/demodata/ArenaData.h"
#include "tools/demodata/FrontEndData.h"
#include "tools/demodata/MatchData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace demodata;

// 30 frames a second: 20 ticks a frame.
constexpr int kTicksPerFrame = 20;
constexpr int kAttractFrames = kAttractTicks / kTicksPerFrame;
// Long enough for any match to end and the menu to return.
constexpr int kMatchFrames = kAttractFrames + (kMatchTicks + kEndTicks) / kTicksPerFrame + 10;
const std::string kArena = "map 0000DE3000000012 ";

void ExpectLinesInOrder(const std::string& errors, const std::vector<std::string>& lines) {
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = errors.find(line, at);
        EXPECT_NE(found, std::string::npos) << "\"" << line << "\" (in order) missing from:\n" << errors;
        if (found != std::string::npos) at = found;
    }
}

// The arena's variables from its line "map ... variables: name value, ...".
std::map<std::string, float> ArenaVariables(const std::string& errors) {
    std::map<std::string, float> values;
    std::smatch line;
    if (!std::regex_search(errors, line, std::regex(kArena + "variables:([^\n]*)"))) return values;
    const std::string list = line[1];
    const std::regex pair(" (\\w+) (-?[0-9.e+-]+),?");
    for (auto it = std::sregex_iterator(list.begin(), list.end(), pair); it != std::sregex_iterator(); ++it) {
        values[(*it)[1]] = std::stof((*it)[2]);
    }
    return values;
}

// One run of the program for frames frames, with a frame log; its stderr,
// exit status, log and the last frame's picture.
struct ProgramRun {
    int status = -1;
    std::string errors;
    std::vector<FrameLogLine> log;
    kit::PngImage picture;
};

ProgramRun RunProgram(const kit::TempFolder& work, int frames, const std::string& name) {
    const std::string picture = work / (name + ".png"), log = work / (name + ".log");
    kit::ChildProgram program("dummy", work / "program/brazenfall",
                              {"XDG_CONFIG_HOME=" + (work / "config"), "BRAZENFALL_FRAMES=" + std::to_string(frames),
                               "BRAZENFALL_DUMP_LAST=" + picture, "BRAZENFALL_FRAME_LOG=" + log});
    EXPECT_TRUE(program.Started());
    ProgramRun run;
    run.status = program.WaitFor(kRunLimitMs);
    run.errors = program.ErrorOutput();
    run.log = ReadFrameLog(log);
    EXPECT_TRUE(kit::ReadPng(picture, &run.picture)) << picture;
    return run;
}

// Two full matches and the first hit's frame, from one fresh data set,
// shared by the tests of the match.
struct Match {
    kit::TempFolder work;
    ProgramRun first, second, hit;
    std::map<std::string, float> variables;
    int hitFrame = 0;
};

class WatchRun : public testing::Test {
protected:
    static void SetUpTestSuite() {
        match = std::make_unique<Match>();
        PrepareDemoProgram(match->work.Path());
        match->first = RunProgram(match->work, kMatchFrames, "first");
        match->second = RunProgram(match->work, kMatchFrames, "second");
        match->variables = ArenaVariables(match->first.errors);
        // The arena's frame on which the first hit's tick fell, counted over the whole run.
        match->hitFrame = kAttractFrames + int(match->variables[kFirstHitName]) / kTicksPerFrame + 1;
        if (match->variables[kFirstHitName] > 0.0f) match->hit = RunProgram(match->work, match->hitFrame, "hit");
    }
    static void TearDownTestSuite() { match.reset(); }
    void SetUp() override {
        if (match->first.errors.empty()) GTEST_SKIP() << "the data set was not prepared";
    }
    static inline std::unique_ptr<Match> match;
};

TEST_F(WatchRun, TheMatchEndsWithAWinnerWithinItsTimeAndTheMenuReturns) {
    const ProgramRun& run = match->first;
    EXPECT_EQ(run.status, 0) << run.errors;
    ExpectLinesInOrder(run.errors, {
        "map 0000DE3000000010 ended after " + std::to_string(kAttractFrames) + " frames\n",
        kArena + "started: 2 active entities\n",
        kArena + "ended after ",
        kArena + "variables: ",
        "map 0000DE3000000010 started: 1 active entity\n",
        "shutdown complete\n",
    });
    // The menu's map has no variables: its end prints none.
    EXPECT_EQ(run.errors.find("map 0000DE3000000010 variables"), std::string::npos);
    std::map<std::string, float> v = match->variables;
    const int winner = int(v[kWinnerName]);
    ASSERT_TRUE(winner == 1 || winner == 2) << run.errors;
    const int w = winner - 1, l = 1 - w;
    // The winner has health left and more of it; every landed hit took its
    // damage from the loser; the round ended within the match's time.
    EXPECT_GT(v[kHealthNames[w]], v[kHealthNames[l]]);
    EXPECT_GT(v[kHitsNames[w]], 0.0f);
    EXPECT_FLOAT_EQ(v[kHealthNames[l]], kStartHealth - kStrikeDamage * v[kHitsNames[w]]);
    EXPECT_FLOAT_EQ(v[kHealthNames[w]], kStartHealth - kStrikeDamage * v[kHitsNames[l]]);
    EXPECT_GT(v[kFirstHitName], 0.0f);
    EXPECT_GT(v[kEndTickName], v[kFirstHitName]);
    EXPECT_LE(v[kEndTickName], float(kMatchTicks));
    std::smatch ended;
    ASSERT_TRUE(std::regex_search(run.errors, ended, std::regex(kArena + "ended after (\\d+) frames")));
    // The menu's load kEndTicks after the end, give or take the frame it is asked in.
    EXPECT_NEAR(std::stoi(ended[1]) * kTicksPerFrame, v[kEndTickName] + kEndTicks, kTicksPerFrame);
}

// Equal runs: the same variables and, frame by frame, the same picture
// (the back buffer's checksum) and state, to the end-state hash.
TEST_F(WatchRun, TwoRunsPlayTheSameMatch) {
    const ProgramRun& a = match->first;
    const ProgramRun& b = match->second;
    EXPECT_EQ(b.status, 0);
    EXPECT_EQ(ArenaVariables(b.errors), match->variables);
    ASSERT_EQ(a.log.size(), b.log.size());
    ASSERT_EQ(a.log.size(), size_t(kMatchFrames));
    for (size_t i = 0; i < a.log.size(); ++i) {
        ASSERT_EQ(a.log[i].image, b.log[i].image) << "frame " << a.log[i].frame;
        ASSERT_EQ(a.log[i].state, b.log[i].state) << "frame " << a.log[i].frame;
    }
    EXPECT_EQ(a.picture.argb, b.picture.argb);
    // The repeat run to the first hit draws that frame as the match did.
    ASSERT_FALSE(match->hit.log.empty());
    EXPECT_EQ(match->hit.log.back().frame, match->hitFrame);
    EXPECT_EQ(match->hit.log.back().image, a.log[size_t(match->hitFrame - 1)].image);
}

// The first hit's frame shows both fighters face to face within striking
// distance: each one's colour in the row of the bodies' centres, red's to
// the left, the gap between their middles (brought back to the fighters'
// depth) no more than red's strike distance and the hit's push back, and
// blue come from its start.
TEST_F(WatchRun, TheFirstHitFrameShowsBothFightersInReach) {
    const kit::PngImage& image = match->hit.picture;
    ASSERT_EQ(image.width, 640u);
    const double scale = 320.0 / std::tan(37.5 * 3.141592653589793 / 180.0);
    const double depth = kFighterStart[0][1] - kBodyHalf;
    const uint32_t row = uint32_t(std::lround(240.0 - kBodyCentre / depth * scale));
    double middle[kFighterCount] = {};
    for (int32_t f = 0; f < kFighterCount; ++f) {
        int count = 0;
        long sum = 0;
        for (uint32_t x = 0; x < image.width; ++x) {
            if (image.At(x, row) != kFighterTexels[f]) continue;
            ++count;
            sum += long(x);
        }
        ASSERT_GT(count, 10) << kFighterNames[f] << " is not in row " << row;
        middle[f] = (double(sum) / count - 320.0) * depth / scale;
        EXPECT_GT(middle[f], kFighterStart[0][0] - kBodyHalf);
        EXPECT_LT(middle[f], kFighterStart[1][0] + kBodyHalf);
    }
    EXPECT_LT(middle[0], middle[1]);
    EXPECT_GT(middle[1] - middle[0], kStandOff - 0.1);
    EXPECT_LT(middle[1] - middle[0], kStrikeDistance[0] + kKnockBack + 0.1);
    // Blue walked its part of the way too, steered over the arena's navigation
    // mesh: one that found no way would stand at its start (or, struck, behind it).
    EXPECT_LT(middle[1], kFighterStart[1][0] - kBodyHalf);
}

// Without the blue fighter's template the arena still runs: one line names
// the file (a placeholder stands in), red is drawn and nothing blue, and
// the match ends at once as a walkover, red the winner.
TEST(WatchWalkover, AMissingFighterTemplateEndsTheMatchAsAWalkover) {
    kit::TempFolder work;
    char file[64];
    std::snprintf(file, sizeof file, "EntityTemplates/%08X%08X.et", kIdWord, uint32_t(FighterSlot(kFighterTemplate, 1)));
    PrepareDemoProgram(work.Path(), file);
    if (testing::Test::HasFatalFailure()) return;
    const int arenaFrames = kEndTicks / kTicksPerFrame;
    const ProgramRun run = RunProgram(work, kAttractFrames + arenaFrames + 10, "walkover");
    EXPECT_EQ(run.status, 0) << run.errors;
    ExpectLinesInOrder(run.errors, {
        std::string(file) + " cannot be opened; a placeholder stands in\n",
        kArena + "loaded\n",
        kArena + "ended after ",
        kArena + "variables: ",
        "map 0000DE3000000010 started: 1 active entity\n",
    });
    size_t count = 0;
    for (size_t at = run.errors.find(file); at != std::string::npos; at = run.errors.find(file, at + 1)) ++count;
    EXPECT_EQ(count, 1u) << run.errors;
    std::smatch ended;
    ASSERT_TRUE(std::regex_search(run.errors, ended, std::regex(kArena + "ended after (\\d+) frames")));
    EXPECT_NEAR(std::stoi(ended[1]), arenaFrames, 2) << "the walkover is found on the arena's first frames";
    std::map<std::string, float> v = ArenaVariables(run.errors);
    EXPECT_EQ(v[kWinnerName], 1.0f);
    EXPECT_EQ(v[kHitsNames[0]] + v[kHitsNames[1]], 0.0f);
    EXPECT_EQ(v[kHealthNames[0]], kStartHealth);
    // An arena frame before the menu returns: red drawn, no blue.
    const ProgramRun arena = RunProgram(work, kAttractFrames + arenaFrames / 2, "walkover-arena");
    size_t red = 0, blue = 0;
    for (uint32_t colour : arena.picture.argb) {
        red += colour == kFighterTexels[0];
        blue += colour == kFighterTexels[1];
    }
    EXPECT_GT(red, 100u);
    EXPECT_EQ(blue, 0u);
}

}  // namespace
