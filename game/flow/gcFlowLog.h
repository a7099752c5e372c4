#pragma once
// One line per refusal or milestone of the game flow (start-up, sessions,
// maps, bad data). Tests install a sink to count and read the lines.
#include <functional>
#include <string>

using FlowLogSink = std::function<void(const std::string& line)>;
void SetFlowLogSink(FlowLogSink sink);  // empty: stderr
void FlowLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
