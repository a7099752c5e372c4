#pragma once
// A named stream of one-line reports (failed reads, refused requests) that
// goes to stderr unless a test installs a sink to count and read the lines.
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
