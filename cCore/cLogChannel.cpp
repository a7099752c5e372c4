#include "cCore/cLogChannel.h"

#include <cstdio>

void cLogChannel::WriteV(const char* format, va_list args) {
    char line[512];
    std::vsnprintf(line, sizeof line, format, args);
    if (sink) {
        sink(line);
    } else {
        std::fprintf(stderr, "%s\n", line);
    }
}
