#pragma once
// One log line per refused or noteworthy call of the sound layer. Lines go
// to stderr unless a sink is set (tests capture them); any thread may log.
#include "platform/os/LineLog.h"

namespace platform {

using AudioLogSink = LineSink;
void SetAudioLogSink(AudioLogSink sink);  // empty: stderr
void AudioLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace platform
