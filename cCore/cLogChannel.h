#pragma once
// A named stream of one-line reports (failed reads, refused requests) that
// goes to stderr unless a test installs a sink to count and read the lines.
// Lines are formatted by the core's formatter (cCore/cString.h), so %S takes
// 16-bit text, and are cut at 511 characters.
#include <cstdarg>
#include <functional>
#include <string>

using cLogSink = std::function<void(const std::string& line)>;

class cLogChannel {
public:
    void SetSink(cLogSink newSink) { sink = std::move(newSink); }  // empty: stderr
    void WriteV(const char* format, va_list args);

private:
    cLogSink sink;
};

// The core's own channel: damaged files and streams, refused names and
// paths, failed start-up steps.
cLogChannel& CoreLogChannel();
void CoreLog(const char* format, ...);
