#pragma once
// The application's globals: the data root, the flags and callbacks through
// which window and system events reach the other layers.
#include <cstddef>

inline constexpr size_t kDataRootSize = 256;

// The program's folder (no trailing separator); every data path starts
// with it. Empty until set.
const char* DataFolder();
// False, leaving the data root as it was, for a path of 256 characters or
// more (null counts as empty).
[[nodiscard]] bool SetDataFolder(const char* path);
