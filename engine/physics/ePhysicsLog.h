#pragma once
// One line per failed read of the physics layer: the class and the reason.
// Tests install a sink to count and read the lines.
#include <functional>
#include <string>

using PhysicsLogSink = std::function<void(const std::string& line)>;
void SetPhysicsLogSink(PhysicsLogSink sink);  // empty: stderr
void PhysicsLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
