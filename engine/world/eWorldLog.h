#pragma once
// One line per failed read or refused request of the world layer (rooms,
// trees, surfaces, the configuration): the class and the reason. Tests
// install a sink to count and read the lines.
#include <functional>
#include <string>

using WorldLogSink = std::function<void(const std::string& line)>;
void SetWorldLogSink(WorldLogSink sink);  // empty: stderr
void WorldLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
