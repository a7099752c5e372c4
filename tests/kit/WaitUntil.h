#pragma once
// Waiting in tests for work another thread does: the condition is polled until
// it holds or a generous deadline passes, so a loaded machine only makes the
// test slower. The caller asserts the exact result afterwards.
#include <chrono>
#include <functional>

namespace kit {

inline constexpr std::chrono::seconds kWaitDeadline{30};

// True once condition holds; false if it still does not at the deadline.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline = kWaitDeadline);

}  // namespace kit
