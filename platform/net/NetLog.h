#pragma once
// One line of the socket layer's log, to stderr or to a sink tests install.
#include "platform/os/LineLog.h"

namespace platform {

using NetLogSink = LineSink;

// An empty sink restores stderr.
void SetNetLogSink(NetLogSink sink);
void NetLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace platform
