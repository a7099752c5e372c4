#pragma once
// Helpers the video units share: option and setting parsing, fatal ends.
#include <cstdint>

// The option's value as a number; false (with a log line when the option is
// there but is no number) otherwise. Parsing uses the C locale.
bool ReadIntOption(const char* name, int32_t* outValue);
bool ReadFloatOption(const char* name, float* outValue);
bool HasOption(const char* name);
[[noreturn]] void VideoFatal(const char* text);
