#pragma once
// One line per refused script read or run: the class or event and the reason.
// Tests install a sink to count and read the lines.
#include <functional>
#include <string>

using ScriptLogSink = std::function<void(const std::string& line)>;
void SetScriptLogSink(ScriptLogSink sink);  // empty: stderr
void ScriptLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
