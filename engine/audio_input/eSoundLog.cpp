/*
 * Sends printf-style lines to one shared log channel, built on first use; a single mutex covers
 * both writing and changing the sink, so the two cannot overlap.
 */
#include "engine/audio_input/eSoundLog.h"

#include "cCore/cLogChannel.h"

#include <mutex>

namespace {
std::mutex logMutex;  // the streamer's worker logs too
cLogChannel& Channel() {
    static cLogChannel channel;
    return channel;
}
}  // namespace

void SetSoundLogSink(SoundLogSink sink) {
    std::lock_guard<std::mutex> hold(logMutex);
    Channel().SetSink(std::move(sink));
}

void SoundLog(const char* format, ...) {
    std::lock_guard<std::mutex> hold(logMutex);
    va_list args;
    va_start(args, format);
    Channel().WriteV(format, args);
    va_end(args);
}
