#pragma once
// One log line per refused or noteworthy device call. Lines go to stderr
// unless a sink is set (tests capture them); any thread may log.
#include "platform/os/LineLog.h"

namespace platform {

using VideoLogSink = LineSink;
void SetVideoLogSink(VideoLogSink sink);  // empty: stderr
void VideoLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace platform
