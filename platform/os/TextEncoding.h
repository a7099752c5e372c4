#pragma once
// Narrow text of the program is Windows-1252; the system's names are UTF-8.
#include <string>

namespace platform {

// Each byte as its Windows-1252 character in UTF-8. The five bytes that
// code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the
// control characters of the same number.
std::string Windows1252ToUtf8(const char* text);

// 16-bit wide text (surrogate pairs joined) in UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const char16_t* text);

}  // namespace platform
