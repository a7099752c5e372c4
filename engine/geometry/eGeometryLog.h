#pragma once
// One line per failed read or refused request of the geometry layer: the class
// and the reason. Tests install a sink to count and read the lines.
#include <functional>
#include <string>

using GeometryLogSink = std::function<void(const std::string& line)>;
void SetGeometryLogSink(GeometryLogSink sink);  // empty: stderr
void GeometryLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
