#include "gGame/gcGameMain.h"

#include "cCore/cCommandLine.h"
#include "tests/kit/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct ArgumentCase {
    const char* name;
    std::vector<const char*> arguments;  // after the program's name
    std::string line;
    const char* option;
    bool found;
    const char* value;
};

const ArgumentCase kArgumentCases[] = {
    {"None", {}, "", "map", false, ""},
    {"JoinedByOneSpace", {"/map=Arena2", "/windowed"}, "/map=Arena2 /windowed", "map", true, "arena2"},
    {"FlagAfterValue", {"/map=Arena2", "/windowed"}, "/map=Arena2 /windowed", "windowed", true, ""},
    {"SpaceMeansQuotes", {"/cinematic", "Intro One"}, "/cinematic \"Intro One\"", "cinematic", true, "intro one"},
    {"ValueAsNextArgument", {"/WIDTH", "800"}, "/WIDTH 800", "width", true, "800"},
    {"CapitalsComeBackLowered", {"/language=Spanish"}, "/language=Spanish", "language", true, "spanish"},
};

void PrintTo(const ArgumentCase& c, std::ostream* out) { *out << c.name; }

class Arguments : public testing::TestWithParam<ArgumentCase> {};

TEST_P(Arguments, BecomeOneCommandLineForTheParser) {
    const ArgumentCase& c = GetParam();
    std::vector<const char*> argv = {"gGame"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const std::string line = BuildCommandLine(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(line, c.line);
    SetCommandLine(line.c_str());
    char value[kCommandLineValueSize];
    EXPECT_EQ(GetCommandLineOption(c.option, value), c.found);
    EXPECT_STREQ(value, c.value);
    SetCommandLine(nullptr);
}

INSTANTIATE_TEST_SUITE_P(gcGameMain, Arguments, testing::ValuesIn(kArgumentCases),
                         [](const testing::TestParamInfo<ArgumentCase>& info) { return std::string(info.param.name); });

// The game program as a child with the given video driver (null: none of
// the display variables, so the program picks its headless driver) and its
// stderr in a pipe.
class Program {
public:
    explicit Program(const char* videoDriver, std::string programPath = BRZ_GAME_PROGRAM) {
        std::vector<std::string> variables;
        for (char** entry = environ; *entry; ++entry) {
            std::string variable = *entry;
            if (variable.rfind("SDL_VIDEODRIVER=", 0) == 0 || variable.rfind("DISPLAY=", 0) == 0 ||
                variable.rfind("WAYLAND_DISPLAY=", 0) == 0) {
                continue;
            }
            variables.push_back(variable);
        }
        if (videoDriver) variables.push_back(std::string("SDL_VIDEODRIVER=") + videoDriver);
        std::vector<char*> envp;
        for (std::string& variable : variables) envp.push_back(variable.data());
        envp.push_back(nullptr);

        int pipeEnds[2];
        if (pipe2(pipeEnds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
        char* argv[] = {programPath.data(), nullptr};
        if (posix_spawn(&pid, programPath.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(pipeEnds[1]);
        errorOutput = pipeEnds[0];
    }
    ~Program() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (errorOutput >= 0) close(errorOutput);
    }

    bool Started() const { return pid > 0; }
    // Waits (at most timeoutMs) until the program catches SIGTERM: its event
    // layer is up and turns the signal into a quit.
    bool WaitUntilCatching(int timeoutMs) const {
        for (int waited = 0; waited < timeoutMs; ++waited) {
            std::ifstream status("/proc/" + std::to_string(pid) + "/status");
            std::string line;
            while (std::getline(status, line)) {
                if (line.rfind("SigCgt:", 0) != 0) continue;
                unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
                if (caught & (1ull << (SIGTERM - 1))) return true;
            }
            const timespec pause = {0, 1000000};
            nanosleep(&pause, nullptr);
        }
        return false;
    }
    void Signal(int signal) const { kill(pid, signal); }
    // The exit status, or -1 when it did not exit normally.
    int Wait() {
        int status = 0;
        if (waitpid(pid, &status, 0) != pid) return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string ErrorOutput() const {
        std::string text;
        char buffer[512];
        ssize_t got;
        while ((got = read(errorOutput, buffer, sizeof(buffer))) > 0) text.append(buffer, static_cast<size_t>(got));
        return text;
    }

private:
    pid_t pid = -1;
    int errorOutput = -1;
};

TEST(gcGameMain, HeadlessProgramPumpsUntilTerminatedAndExits0) {
    Program program(nullptr);
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitUntilCatching(20000));
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0) << program.ErrorOutput();
}

TEST(gcGameMain, FailedStartUpStepExits255NamingIt) {
    Program program("no-such-driver");
    ASSERT_TRUE(program.Started());
    EXPECT_EQ(program.Wait(), 255);
    const std::string errors = program.ErrorOutput();
    EXPECT_NE(errors.find("start-up: window failed\n"), std::string::npos) << errors;
}

// A copy of the program in a folder of its own: that folder is its data root.
std::string InstallProgram(const kit::TempFolder& folder) {
    const std::string copy = folder / "brazenfall";
    std::filesystem::copy_file(BRZ_GAME_PROGRAM, copy);
    return copy;
}

TEST(gcGameMain, RunsFromLooseFilesWithoutADataFile) {
    kit::TempFolder folder;
    Program program(nullptr, InstallProgram(folder));
    ASSERT_TRUE(program.Started());
    ASSERT_TRUE(program.WaitUntilCatching(20000));
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0) << program.ErrorOutput();
}

TEST(gcGameMain, DamagedDataFileStopsTheStartUpWithOneLine) {
    kit::TempFolder folder;
    ASSERT_TRUE(folder.WriteFile("data.pak", std::string("\xFF\xFF\xFF\x7F" "\x00\x00\x00\x00" "\x01\x00\x00\x00"
                                                         "\x10\x00\x00\x00", 16)));
    Program program(nullptr, InstallProgram(folder));
    ASSERT_TRUE(program.Started());
    EXPECT_EQ(program.Wait(), 255);
    const std::string errors = program.ErrorOutput();
    EXPECT_NE(errors.find("data.pak: "), std::string::npos) << errors;
    EXPECT_NE(errors.find("start-up: InitialiseCore failed\n"), std::string::npos) << errors;
}

}  // namespace
