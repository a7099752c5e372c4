#pragma once
// Narrow printf-style formatting into fixed buffers. Output is always
// terminated and cut at the buffer's size. One place, so the formatter can be
// replaced without touching callers.
#include <cstdarg>
#include <cstddef>

// Returns the number of characters written (without the terminator).
int FormatText(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int FormatTextV(char* buffer, size_t size, const char* format, va_list args);
