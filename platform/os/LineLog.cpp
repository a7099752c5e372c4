/*
 * Formats a line into a fixed buffer, then hands it to the sink or stderr under the log's lock, so
 * lines from several threads do not mix.
 */
#include "platform/os/LineLog.h"

#include <cstdio>

namespace platform {

void LineLog::SetSink(LineSink newSink) {
    std::lock_guard<std::mutex> hold(mutex);
    sink = std::move(newSink);
}

void LineLog::Write(const char* format, va_list args) {
    char line[512];
    // Longer text is cut to fit, with the terminating zero kept.
    std::vsnprintf(line, sizeof line, format, args);
    std::lock_guard<std::mutex> hold(mutex);
    if (sink) {
        // Runs with the lock held, so a sink must not call back into the same log.
        sink(line);
    } else {
        std::fprintf(stderr, "%s: %s\n", prefix, line);
    }
}

}  // namespace platform
