/*
 * Formats a report into a stack buffer and hands it to the sink, or to stderr with a newline
 * added; CoreLog forwards to one channel built on first use.
 */
#include "cCore/cLogChannel.h"

#include "cCore/cString.h"

#include <cstdio>

void cLogChannel::WriteV(const char* format, va_list args) {
    char line[512];
    StrFormatV(line, sizeof line, format, args);
    if (sink) {
        sink(line);
    } else {
        std::fputs(line, stderr);
        std::fputc('\n', stderr);
    }
}

cLogChannel& CoreLogChannel() {
    static cLogChannel channel;
    return channel;
}

void CoreLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    CoreLogChannel().WriteV(format, args);
    va_end(args);
}
