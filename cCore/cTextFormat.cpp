/*
 * Both entry points end in vsnprintf, whose result is the length the whole text needs.
 */
#include "cCore/cTextFormat.h"

#include <cstdio>

int FormatText(char* buffer, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int written = FormatTextV(buffer, size, format, args);
    va_end(args);
    return written;
}

int FormatTextV(char* buffer, size_t size, const char* format, va_list args) {
    if (size == 0) {
        return 0;
    }
    if (format == nullptr) {
        buffer[0] = '\0';
        return 0;
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int wanted = std::vsnprintf(buffer, size, format, args);
#pragma GCC diagnostic pop
    if (wanted < 0) {
        buffer[0] = '\0';
        return 0;
    }
    // With size 8, a wanted length of 7 is returned unchanged; 8 or more means the text was cut
    // and gives 7.
    return static_cast<size_t>(wanted) < size ? wanted : static_cast<int>(size - 1);
}
