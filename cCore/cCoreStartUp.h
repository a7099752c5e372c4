#pragma once
// Explicit start-up and shutdown of the core. CoreStartUp runs the core's
// start-up steps in their fixed order; each step that needs clean-up has a
// terminator, and CoreShutDown runs the terminators of the steps that ran in
// the reverse order. Type records are also filled lazily, so the order never
// changes an id. Main thread only.
#include <cstdint>

// Runs every step. When one fails, its terminator and those of the steps
// before it run (newest first) and the result is false. A second call while started does
// nothing and gives true.
[[nodiscard]] bool CoreStartUp();
// Runs the terminators in reverse; nothing when the core is not started.
void CoreShutDown();
bool IsCoreStarted();
// The type records of the core's classes.
void RegisterCoreClasses();

// Test hook: called with each step's name after it started (shutDown false)
// and before its terminator runs (shutDown true). Answering false after a
// start makes that step count as failed. Null removes it.
using CoreStartUpTrace = bool (*)(const char* step, bool shutDown);
void SetCoreStartUpTrace(CoreStartUpTrace trace);
