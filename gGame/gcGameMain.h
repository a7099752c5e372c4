#pragma once
// The application's main function and the one command line the entry point
// builds from the program's arguments.
#include "cCore/cStartUpSteps.h"

#include <string>

// argv[1..] joined by one space; an argument holding a space is wrapped in
// double quotes, so the option parser reads it as one value.
std::string BuildCommandLine(int argc, const char* const* argv);

// The start-up chain in its fixed order (data file, configuration, language,
// video, COM, sound, input, network, physics), stopping at the first step
// that fails with one line naming it; then the game sessions. The shutdown
// list then runs whole, in its own order, whatever started. False when a
// step failed or a session ended on a fatal load failure.
bool gcGameMain(const char* commandLine);

// gcGameMain's two halves, for a caller that drives the frames itself: the
// start-up chain (false after the line naming the failed step) and the whole
// shutdown list.
bool StartUpGame(const char* commandLine);
void ShutDownGame();

// Test hook: sees each start-up step after it ran (shutDown false; false
// fails the step) and each shutdown step before it runs (shutDown true).
void SetGameMainTrace(cStartUpTrace trace);
