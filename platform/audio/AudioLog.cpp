#include "platform/audio/AudioLog.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace platform {

namespace {
std::mutex logMutex;
AudioLogSink logSink;
}  // namespace

void SetAudioLogSink(AudioLogSink sink) {
    std::lock_guard<std::mutex> hold(logMutex);
    logSink = std::move(sink);
}

void AudioLog(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::lock_guard<std::mutex> hold(logMutex);
    if (logSink) {
        logSink(line);
    } else {
        std::fprintf(stderr, "sound: %s\n", line);
    }
}

}  // namespace platform
