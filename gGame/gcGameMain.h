#pragma once
// The application's main function and the one command line the entry point
// builds from the program's arguments.
#include <string>

// argv[1..] joined by one space; an argument holding a space is wrapped in
// double quotes, so the option parser reads it as one value.
std::string BuildCommandLine(int argc, const char* const* argv);

// Starts the layers in order and stops at the first step that fails (one
// line naming it on stderr), pumps messages until the pump ends the run,
// then shuts the started layers down in reverse. False when a step failed.
bool gcGameMain(const char* commandLine);
