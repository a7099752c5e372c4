#pragma once
// Opening a web address in the user's browser: only http and https
// addresses, handed as one argument to the desktop's opener program,
// never through a shell.
#include <cstdint>

namespace platform {

// Whether address is an http:// or https:// address of printable ASCII
// without spaces, at most kLongestWebAddress characters.
bool IsAcceptableWebAddress(const char* address);

// Starts the opener with address; false when refused or not started.
// Does not wait for the opener to finish.
bool OpenWebAddress(const char* address);

inline constexpr uint32_t kLongestWebAddress = 2048;

// Test seams. The launcher gets the argument list (program first, null
// ended) and starts it; null restores the real one. The program name
// defaults to "xdg-open"; null restores it.
using ProgramLauncher = bool (*)(const char* const* arguments);
void SetProgramLauncher(ProgramLauncher launcher);
void SetWebOpenerProgram(const char* program);

}  // namespace platform
