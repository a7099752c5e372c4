#pragma once
// The end of a program that cannot go on: one line on stderr always, a
// message box when the window layer installed one and the caller is the
// main thread (platform::IsMainThread), then exit status 1 at once (nothing is
// shut down in order).
#include <cstdint>

namespace platform {

// Shows text to the user and returns when the user closed it.
using FatalMessageHook = void (*)(const char* text);

// Installed by the window layer when a display exists; null removes it.
void SetFatalMessageHook(FatalMessageHook hook);

[[noreturn]] void ExitWithFatalError(const char* text);

inline constexpr int kFatalErrorExitStatus = 1;

}  // namespace platform
