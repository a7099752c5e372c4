#pragma once
// One line per failed read or refused request of the game data (enumerations,
// string tables, configurations, references): the class and the reason.
// Tests install a sink to count and read the lines.
#include <functional>
#include <string>

using DataLogSink = std::function<void(const std::string& line)>;
void SetDataLogSink(DataLogSink sink);  // empty: stderr
void DataLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
