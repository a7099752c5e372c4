#pragma once
// Folder trees: creating a folder with its parents, deleting a whole tree.
// Both go through the installed FileSystem; '\' is read as '/'.
#include <cstdint>

namespace platform {

// Creates path and every missing folder above it with the given
// permissions; true when path is a folder afterwards.
bool CreateFolders(const char* path, uint32_t permissions = 0777);

// Deletes the folder path with everything in it, then the folder itself.
// Symbolic links are removed, never followed, so a link to a folder
// elsewhere leaves that folder intact. path itself being a link or a file
// removes just that. False when something could not be removed; a tree
// deeper than kDeleteTreeDepthLimit is refused.
bool DeleteTree(const char* path);

inline constexpr uint32_t kDeleteTreeDepthLimit = 256;

}  // namespace platform
