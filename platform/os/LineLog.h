#pragma once
// A layer's report lines: each goes to stderr behind the layer's prefix, or
// to a sink that tests install. Any thread may log.
#include <cstdarg>
#include <functional>
#include <mutex>
#include <string>

namespace platform {

using LineSink = std::function<void(const std::string& line)>;

class LineLog {
public:
    explicit LineLog(const char* prefix) : prefix(prefix) {}
    LineLog(const LineLog&) = delete;
    LineLog& operator=(const LineLog&) = delete;

    // An empty sink restores stderr.
    void SetSink(LineSink newSink);
    // One line of at most 511 characters.
    void Write(const char* format, va_list args);

private:
    const char* prefix;
    std::mutex mutex;
    LineSink sink;
};

}  // namespace platform
