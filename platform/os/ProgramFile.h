#pragma once
// The running program's own file and the process's working folder.
#include <string>

namespace platform {

// Full path of the program's file, read from /proc/self/exe unless a test
// gave one with SetProgramFilePath. False when it cannot be read.
bool GetProgramFilePath(std::string& outPath);

// Test seam: path stands in for /proc/self/exe; null restores it.
void SetProgramFilePath(const char* path);

// The process's working folder.
bool GetWorkingFolder(std::string& outPath);
bool SetWorkingFolder(const char* path);

}  // namespace platform
