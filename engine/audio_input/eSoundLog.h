#pragma once
// One line per refused read or request of the sound system: the object and
// the reason. Tests install a sink to count and read the lines. Any thread.
#include <functional>
#include <string>

using SoundLogSink = std::function<void(const std::string& line)>;
void SetSoundLogSink(SoundLogSink sink);  // empty: stderr
void SoundLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
