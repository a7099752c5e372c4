#include "platform/video/VideoLog.h"

#include "platform/os/LineLog.h"

#include <cstdarg>

namespace platform {

namespace {
// Never destroyed: exit handlers and static destructors may still log.
LineLog& Log() {
    static auto* log = new LineLog("video");
    return *log;
}
}  // namespace

void SetVideoLogSink(VideoLogSink sink) {
    Log().SetSink(std::move(sink));
}

void VideoLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Log().Write(format, args);
    va_end(args);
}

}  // namespace platform
