#pragma once
// The program's command line and its options: a slash, the option's name,
// then an optional value after a space or '='. The line is kept as the entry
// point received it; option lookups compare without ASCII case and give
// values in lower case. Main thread only.
#include <cstddef>

inline constexpr size_t kCommandLineValueSize = 256;

// Keeps a copy of text as the command line; null means the program has none.
void SetCommandLine(const char* text);
// The kept command line, or null when there is none.
const char* GetCommandLine();

// Whether the option name is on the command line. valueOut (when given)
// holds kCommandLineValueSize characters; it is emptied first and receives
// the option's value, cut at 255 characters. False when there is no command
// line, and for a null or empty name or one longer than 255 characters.
bool GetCommandLineOption(const char* name, char* valueOut);
