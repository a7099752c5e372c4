#include "platform/audio/AudioLog.h"

#include "platform/os/LineLog.h"

#include <cstdarg>

namespace platform {

namespace {
// Never destroyed: exit handlers and static destructors may still log.
LineLog& Log() {
    static auto* log = new LineLog("sound");
    return *log;
}
}  // namespace

void SetAudioLogSink(AudioLogSink sink) {
    Log().SetSink(std::move(sink));
}

void AudioLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Log().Write(format, args);
    va_end(args);
}

}  // namespace platform
