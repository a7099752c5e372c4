#pragma once
// Path text and the case-insensitive resolver for loose files. Data names
// files in any letter case; the disk keeps one spelling. The resolver finds
// that spelling: the exact path first, then component by component.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// '/' and '\' both separate the components of a path.
inline bool IsPathSeparator(char c) {
    return c == '/' || c == '\\';
}

// path with every '\' turned into '/'.
std::string ToForwardSlashes(const char* path);

enum class PathUse : uint32_t {
    Read = 0,   // every component must exist
    Write = 1,  // existing components are matched; the missing ones are kept as given
};

// Gives in outPath the spelling on disk of path ('\' read as '/'). When the
// exact path does not exist, each component is matched without ASCII case:
// an exact match is preferred, else the first matching name in byte order.
// Read: false when some component has no match. Write: always true; the
// first component without a match and all after it are kept as given, so
// new files and folders are created with the caller's spelling.
bool ResolvePath(const char* path, PathUse use, std::string& outPath);

// ASCII-only case-insensitive comparison of two names, or of the first length
// characters of two texts.
bool EqualIgnoringAsciiCase(const std::string& a, const std::string& b);
bool EqualIgnoringAsciiCase(const char* a, const char* b, size_t length);

}  // namespace platform
