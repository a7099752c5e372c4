/*
 * Joins program arguments into a command line and reads options back from it, then runs the game
 * as a child process on small data folders and judges it by its exit status and error output.
 * DataRoot makes each folder, whole or with a part left out, with a copy of the program inside.
 * For the step-by-step chain this test program starts itself again: the child runs gcGameMain with
 * TraceStep installed, which prints each step and can fail one, and the parent compares the
 * printed lines with the two step lists.
 */
#include "gGame/gcGameMain.h"

#include "cCore/cApplication.h"
#include "cCore/cCommandLine.h"
#include "cCore/cCoreStartUp.h"
#include "cCore/cString.h"
#include "gGame/gcRegisterAllClasses.h"
#include "platform/os/ProgramFile.h"
#include "platform/window/EventPump.h"
#include "tests/kit/ChildProgram.h"
#include "tests/kit/TempFolder.h"
#include "tools/bfpack/PackBuilder.h"
#include "tests/kit/kitFlow.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// One row of the argument test: the arguments go in, line is the joined text expected, and found
// and value are what looking up option in that text must give.
struct ArgumentCase {
    const char* name;
    std::vector<const char*> arguments;  // after the program's name
    std::string line;
    const char* option;
    bool found;
    const char* value;
};

// For example, "Intro One" holds a space, so the joined line puts it in quotes, and looking up
// "cinematic" gives it back without the quotes and in lower case. Option names match whatever
// their case: /WIDTH is found as "width".
const ArgumentCase kArgumentCases[] = {
    {"None", {}, "", "map", false, ""},
    {"JoinedByOneSpace", {"/map=Arena2", "/windowed"}, "/map=Arena2 /windowed", "map", true, "arena2"},
    {"FlagAfterValue", {"/map=Arena2", "/windowed"}, "/map=Arena2 /windowed", "windowed", true, ""},
    {"SpaceMeansQuotes", {"/cinematic", "Intro One"}, "/cinematic \"Intro One\"", "cinematic", true, "intro one"},
    {"ValueAsNextArgument", {"/WIDTH", "800"}, "/WIDTH 800", "width", true, "800"},
    {"CapitalsComeBackLowered", {"/language=Spanish"}, "/language=Spanish", "language", true, "spanish"},
};

// Found by gtest through the parameter's namespace, so it must stay beside ArgumentCase; it makes
// a failing case print its name instead of its raw bytes.
void PrintTo(const ArgumentCase& c, std::ostream* out) { *out << c.name; }

class Arguments : public testing::TestWithParam<ArgumentCase> {};

TEST_P(Arguments, BecomeOneCommandLineForTheParser) {
    const ArgumentCase& c = GetParam();
    std::vector<const char*> argv = {"gGame"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const std::string line = BuildCommandLine(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(line, c.line);
    SetCommandLine(line.c_str());
    // The buffer starts uninitialised, so the "None" case also proves that a lookup that finds
    // nothing still writes an empty string.
    char value[kCommandLineValueSize];
    EXPECT_EQ(GetCommandLineOption(c.option, value), c.found);
    EXPECT_STREQ(value, c.value);
    // The command line is state of the whole process, so it is cleared before the next case runs.
    SetCommandLine(nullptr);
}

INSTANTIATE_TEST_SUITE_P(gcGameMain, Arguments, testing::ValuesIn(kArgumentCases),
                         [](const testing::TestParamInfo<ArgumentCase>& info) { return std::string(info.param.name); });

using kit::ChildProgram;
using Program = ChildProgram;

// A data root: a copy of the program in a folder of its own, with the
// configuration and a game whose start map is none, unless left out.
class DataRoot {
public:
    // The data folder in use is noted before the flow data is written and set again afterwards, so
    // building a root does not change where this process reads from. Types are registered first.
    // copy_file throws if the program cannot be copied, which fails the test at once.
    DataRoot(bool withConfiguration, bool withGame) {
        RegisterEngineAndGameTypes();
        const std::string saved = DataFolder();
        written = kit::WriteFlowData(folder.Path(), cGUID{}, {}, withConfiguration, withGame);
        static_cast<void>(SetDataFolder(saved.c_str()));
        program = folder / "brazenfall";
        std::filesystem::copy_file(BRZ_GAME_PROGRAM, program);
    }
    bool Written() const { return written; }
    const std::string& ProgramPath() const { return program; }
    const kit::TempFolder& Folder() const { return folder; }

private:
    kit::TempFolder folder;
    std::string program;
    bool written = false;
};

TEST(gcGameMain, HeadlessGameWithoutAStartMapIdlesUntilTerminatedAndExits0) {
    DataRoot root(true, true);
    ASSERT_TRUE(root.Written());
    Program program("dummy", root.ProgramPath());
    ASSERT_TRUE(program.Started());
    // The signal may go only once the program has its handler in place; sent earlier, SIGTERM's
    // default action would kill the process and there would be no exit status 0.
    ASSERT_TRUE(program.WaitUntilCatching(20000));
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0) << program.ErrorOutput();
}

TEST(gcGameMain, TheSameGameRunsFromItsPackedDataFile) {
    DataRoot root(true, true);
    ASSERT_TRUE(root.Written());
    kit::TempFolder packed;
    const std::string program = packed / "brazenfall";
    std::filesystem::copy_file(root.ProgramPath(), program);
    // The original program file is removed after copying and before packing, so that the pack
    // holds the data alone. The copy then runs in a folder with nothing but itself and data.pak.
    std::filesystem::remove(root.ProgramPath());
    ASSERT_TRUE(tools::BuildPack(root.Folder().Path(), packed / "data.pak", 2048).ok);
    Program running("dummy", program);
    ASSERT_TRUE(running.Started());
    ASSERT_TRUE(running.WaitUntilCatching(20000));
    running.Signal(SIGTERM);
    EXPECT_EQ(running.Wait(), 0) << running.ErrorOutput();
}

TEST(gcGameMain, FailedStartUpStepExits255NamingIt) {
    DataRoot root(true, true);
    Program program("no-such-driver", root.ProgramPath());
    ASSERT_TRUE(program.Started());
    EXPECT_EQ(program.Wait(), 255);
    const std::string errors = program.ErrorOutput();
    EXPECT_NE(errors.find("start-up: VideoStartUp failed\n"), std::string::npos) << errors;
}

TEST(gcGameMain, WithoutTheConfigurationTheStartUpStopsAtItsStep) {
    DataRoot root(false, true);
    Program program("dummy", root.ProgramPath());
    ASSERT_TRUE(program.Started());
    EXPECT_EQ(program.Wait(), 255);
    const std::string errors = program.ErrorOutput();
    EXPECT_NE(errors.find("start-up: CreateGameConfiguration failed\n"), std::string::npos) << errors;
}

// The chain's steps themselves pass here, so the status is 255 as for a failed step, but the
// message is the game object's own and no "start-up: " line may appear.
TEST(gcGameMain, WithoutTheGameObjectTheProgramShutsDownAndExits255) {
    DataRoot root(true, false);
    Program program("dummy", root.ProgramPath());
    ASSERT_TRUE(program.Started());
    EXPECT_EQ(program.Wait(), 255) << program.ErrorOutput();
    const std::string errors = program.ErrorOutput();
    EXPECT_NE(errors.find("game object 0000000100000001 failed to load from "), std::string::npos) << errors;
    EXPECT_EQ(errors.find("start-up: "), std::string::npos) << errors;
}

TEST(gcGameMain, DamagedDataFileStopsTheStartUpWithOneLine) {
    DataRoot root(true, true);
    // The loose data files are still in the folder, so this also shows that a bad data.pak is not
    // passed over in their favour. The length 16 is given because the bytes include zeros, where a
    // plain C string would end.
    ASSERT_TRUE(root.Folder().WriteFile("data.pak", std::string("\xFF\xFF\xFF\x7F" "\x00\x00\x00\x00" "\x01\x00\x00\x00"
                                                                "\x10\x00\x00\x00", 16)));
    Program program("dummy", root.ProgramPath());
    ASSERT_TRUE(program.Started());
    EXPECT_EQ(program.Wait(), 255);
    const std::string errors = program.ErrorOutput();
    EXPECT_NE(errors.find("data.pak: "), std::string::npos) << errors;
    EXPECT_NE(errors.find("start-up: InitialiseCore failed\n"), std::string::npos) << errors;
}

// ---- the start-up chain, step by step, in a child process of this program ----

const char* const kStartUpSteps[] = {
    "InitialiseCore", "CreateGameConfiguration", "ChooseLanguage", "VideoStartUp",          "InitialiseCom",
    "SoundStartup",   "InputStartup",            "empty step",     "nwInitialise",          "ePhysicsWorld::Create",
    "RunGameSessions",
};
// Not the start-up list reversed: ShutdownCom comes before InputShutdown and SoundShutdown,
// although InitialiseCom also comes before their start-ups. The whole list is expected after every
// run, however early the start-up stopped.
const char* const kShutdownSteps[] = {
    "ePhysicsWorld::Destroy", "nwShutdown",          "ShutdownCom",          "InputShutdown",
    "SoundShutdown",          "VideoReleaseDevice",  "empty step",           "delete game globals",
    "delete configuration",   "CloseDataFile",       "destroy main window",
};

// Counted from 1, so 0 matches no step, as stepsSeen is raised before it is compared.
int failingStep = 0;
int stepsSeen = 0;

// Prints before it decides, so the failing step is in the trace too. Shut-down steps return early
// and are not counted: with failingStep 3, the third start-up call, ChooseLanguage, returns false
// and all others true.
bool TraceStep(const char* step, bool shutDown) {
    std::fprintf(stderr, "trace %s %s\n", shutDown ? "down" : "up", step);
    return shutDown || ++stepsSeen != failingStep;
}

// Run only as the child of the chain tests: BRZ_FAIL_STEP names the step to
// fail (0: none), BRZ_PROGRAM_PATH the program file whose folder is the data root.
TEST(gcGameMainChild, DISABLED_RunsTheChain) {
    const char* step = std::getenv("BRZ_FAIL_STEP");
    const char* path = std::getenv("BRZ_PROGRAM_PATH");
    ASSERT_NE(step, nullptr);
    ASSERT_NE(path, nullptr);
    failingStep = std::atoi(step);
    platform::SetProgramFilePath(path);
    ASSERT_TRUE(CoreStartUp());
    ASSERT_TRUE(RegisterAllClasses());
    platform::GetEventPump().PostQuit();  // the sessions end at their first pump
    SetGameMainTrace(TraceStep);
    const bool ok = gcGameMain("");
    // The result is printed, not asserted, so the child exits 0 even when a step was made to fail;
    // the parent reads this line to tell the two apart.
    std::fprintf(stderr, "result %d\n", ok ? 1 : 0);
    SetGameMainTrace(nullptr);
    UnregisterAllClasses();
    CoreShutDown();
}

// The trace lines of the child's output, in order.
std::vector<std::string> TraceLines(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        // rfind from position 0 matches only at the line's start, so other output that mentions a
        // trace is left out; substr(6) drops "trace " and leaves, say, "up InitialiseCore".
        if (line.rfind("trace ", 0) == 0) lines.push_back(line.substr(6));
    }
    return lines;
}

class StartUpChain : public testing::TestWithParam<int> {};

TEST_P(StartUpChain, StopsAtTheFailedStepAndShutsDownInFull) {
    const int failing = GetParam();
    DataRoot root(true, true);
    // The path names this very test program. Both flags are needed: with the filter alone gtest
    // would skip the disabled test and the child would print no trace.
    Program child("dummy", "/proc/self/exe",
                  {"BRZ_FAIL_STEP=" + std::to_string(failing), "BRZ_PROGRAM_PATH=" + root.ProgramPath()},
                  {"--gtest_also_run_disabled_tests", "--gtest_filter=gcGameMainChild.DISABLED_RunsTheChain"});
    ASSERT_TRUE(child.Started());
    const std::string output = child.ErrorOutput();
    EXPECT_EQ(child.Wait(), 0) << output;
    std::vector<std::string> expected;
    // A failure at step 3 expects three "up" lines, the failed one included, and then all the
    // "down" lines; 0 expects every start-up step.
    const int ran = failing == 0 ? static_cast<int>(std::size(kStartUpSteps)) : failing;
    for (int i = 0; i < ran; ++i) expected.push_back(std::string("up ") + kStartUpSteps[i]);
    for (const char* step : kShutdownSteps) expected.push_back(std::string("down ") + step);
    EXPECT_EQ(TraceLines(output), expected) << output;
    size_t failedLines = 0;
    for (size_t at = output.find("start-up: "); at != std::string::npos; at = output.find("start-up: ", at + 1)) {
        ++failedLines;
    }
    if (failing == 0) {
        EXPECT_EQ(failedLines, 0u) << output;
        EXPECT_NE(output.find("result 1\n"), std::string::npos) << output;
    } else {
        EXPECT_EQ(failedLines, 1u) << output;
        EXPECT_NE(output.find(std::string("start-up: ") + kStartUpSteps[failing - 1] + " failed\n"),
                  std::string::npos)
            << output;
        EXPECT_NE(output.find("result 0\n"), std::string::npos) << output;
    }
}

// The range leaves out its end, so steps 1 to 10 are failed in turn and the last, RunGameSessions,
// is not.
INSTANTIATE_TEST_SUITE_P(gcGameMain, StartUpChain, testing::Range(0, 11),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param == 0 ? std::string("AllPass") : "Fail" + std::to_string(info.param);
                         });

}  // namespace
