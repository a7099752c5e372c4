#pragma once
// One line per refusal of the entity code (bad data, full tables). Tests
// install a sink to count and read the lines.
#include <functional>
#include <string>

using EntityLogSink = std::function<void(const std::string& line)>;
void SetEntityLogSink(EntityLogSink sink);  // empty: stderr
void EntityLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
