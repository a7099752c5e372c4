#pragma once
// A program run as a child process for end-to-end tests: the environment of
// this process without the display and SDL driver variables, the given video
// driver, SDL's dummy audio driver and further variables; stdout to
// /dev/null, stderr collected through a pipe. Killed when still running at
// destruction.
#include <sys/types.h>

#include <string>
#include <vector>

namespace kit {

class ChildProgram {
public:
    // videoDriver null: none of the display variables, so the program picks its headless driver.
    ChildProgram(const char* videoDriver, std::string programPath, std::vector<std::string> extraVariables = {},
                 std::vector<std::string> arguments = {});
    ~ChildProgram();
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    bool Started() const { return pid > 0; }
    // Waits (at most timeoutMs) until the program catches SIGTERM: its event
    // layer is up and turns the signal into a quit.
    bool WaitUntilCatching(int timeoutMs) const;
    void Signal(int signal) const;
    // The exit status, or -1 when it did not exit normally.
    int Wait();
    // As Wait, but kills the program after timeoutMs (negative: never) and answers -2.
    int WaitFor(int timeoutMs);
    // Everything the program wrote to stderr: waits until it closed it (it exited).
    std::string ErrorOutput();

private:
    // Reads what is there; true once the pipe is at its end.
    bool Drain();

    pid_t pid = -1;
    int errorOutput = -1;
    std::string errorText;
};

}  // namespace kit
