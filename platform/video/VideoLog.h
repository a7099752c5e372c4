#pragma once
// One log line per refused or noteworthy device call. Lines go to stderr
// unless a sink is set (tests capture them); any thread may log.
#include <functional>
#include <string>

namespace platform {

using VideoLogSink = std::function<void(const std::string& line)>;
void SetVideoLogSink(VideoLogSink sink);  // empty: stderr
void VideoLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace platform
