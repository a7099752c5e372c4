/*
 * Formats one line and hands it to the installed sink, or to stderr when there is none, under the
 * lock that also guards replacing the sink.
 */
#include "platform/net/NetLog.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace platform {

namespace {
std::mutex logMutex;
NetLogSink logSink;
}  // namespace

void SetNetLogSink(NetLogSink sink) {
    std::lock_guard<std::mutex> hold(logMutex);
    logSink = std::move(sink);
}

void NetLog(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::lock_guard<std::mutex> hold(logMutex);
    if (logSink) {
        // The lock is still held here, so a sink must not call NetLog or SetNetLogSink.
        logSink(line);
    } else {
        std::fprintf(stderr, "network: %s\n", line);
    }
}

}  // namespace platform
