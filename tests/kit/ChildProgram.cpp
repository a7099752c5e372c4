/*
 * Starts a program with posix_spawn under a rebuilt environment and follows it through its process
 * id and the read end of a stderr pipe. The constructor leaves both at -1 when the pipe cannot be
 * made. WaitFor polls for the exit and empties the pipe on the same pass, and the text gathers in
 * errorText until ErrorOutput hands it over. Once the exit has been collected pid goes back to -1,
 * so the destructor kills only a child that is still owed a wait.
 */
#include "tests/kit/ChildProgram.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

extern char** environ;

namespace kit {

namespace {

void PauseOneMillisecond() {
    const timespec pause = {0, 1000000};
    nanosleep(&pause, nullptr);
}

// An exit with code 3 gives 3; an end by a signal has no exit code and gives -1.
int StatusOf(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

ChildProgram::ChildProgram(const char* videoDriver, std::string programPath, std::vector<std::string> extraVariables,
                           std::vector<std::string> arguments) {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        std::string variable = *entry;
        if (variable.rfind("SDL_VIDEODRIVER=", 0) == 0 || variable.rfind("SDL_AUDIODRIVER=", 0) == 0 ||
            variable.rfind("DISPLAY=", 0) == 0 || variable.rfind("WAYLAND_DISPLAY=", 0) == 0) {
            continue;
        }
        variables.push_back(variable);
    }
    if (videoDriver) variables.push_back(std::string("SDL_VIDEODRIVER=") + videoDriver);
    variables.push_back("SDL_AUDIODRIVER=dummy");
    variables.insert(variables.end(), extraVariables.begin(), extraVariables.end());
    // envp points into the strings of variables, so that vector must be complete before this loop
    // and stay alive until the spawn.
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);

    int pipeEnds[2];
    // Close-on-exec keeps both pipe ends out of the child. The copy that dup2 puts on stderr does
    // not inherit the flag and survives the exec.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv = {programPath.data()};
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid, programPath.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or the pipe would never report its end and ErrorOutput
    // would wait forever.
    close(pipeEnds[1]);
    errorOutput = pipeEnds[0];
    // Non-blocking, so that Drain can return when the pipe is empty for the moment and WaitFor can
    // go on polling.
    fcntl(errorOutput, F_SETFL, fcntl(errorOutput, F_GETFL) | O_NONBLOCK);
}

ChildProgram::~ChildProgram() {
    // The test matters: kill with -1 would signal every process this one may signal.
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (errorOutput >= 0) close(errorOutput);
}

bool ChildProgram::WaitUntilCatching(int timeoutMs) const {
    for (int waited = 0; waited < timeoutMs; ++waited) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("SigCgt:", 0) != 0) continue;
            // SigCgt is a hex mask in which signal n has bit n - 1. SIGTERM is 15 on Linux, so the
            // test looks for bit 14, 0x4000.
            unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
            if (caught & (1ull << (SIGTERM - 1))) return true;
        }
        PauseOneMillisecond();
    }
    return false;
}

void ChildProgram::Signal(int signal) const {
    kill(pid, signal);
}

int ChildProgram::Wait() {
    return WaitFor(-1);
}

// The timeout counts pauses of at least one millisecond, so the real wait can be longer. With 0
// the loop never runs and the child is killed at once.
int ChildProgram::WaitFor(int timeoutMs) {
    for (int waited = 0; timeoutMs < 0 || waited < timeoutMs; ++waited) {
        // Emptying the pipe on each pass keeps a child that writes more than the pipe holds from
        // blocking and never exiting.
        Drain();
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            // The system may reuse the id after the wait, so it must not be signalled again.
            pid = -1;
            return StatusOf(status);
        }
        if (done < 0) return -1;
        PauseOneMillisecond();
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
    return -2;
}

bool ChildProgram::Drain() {
    // With no pipe the answer is "at its end", which keeps ErrorOutput from looping forever.
    if (errorOutput < 0) return true;
    char buffer[512];
    for (;;) {
        const ssize_t got = read(errorOutput, buffer, sizeof(buffer));
        if (got > 0) {
            errorText.append(buffer, static_cast<size_t>(got));
        } else {
            return got == 0 || errno != EAGAIN;
        }
    }
}

// Has no timeout: a running child, or a process that inherited its stderr, keeps this waiting.
std::string ChildProgram::ErrorOutput() {
    while (!Drain()) PauseOneMillisecond();
    return errorText;
}

}  // namespace kit
