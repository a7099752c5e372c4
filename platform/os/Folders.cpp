/*
 * Creates and deletes folder trees through the file system in use. Both entry points first turn
 * separators into '/' and strip trailing ones. CreateFolders then walks the path from the top
 * down, while DeleteTree hands over to the recursive DeleteEntry, which empties a folder before
 * removing it.
 */
#include "platform/os/Folders.h"

#include "platform/os/FileSystem.h"
#include "platform/os/Path.h"

#include <cerrno>
#include <string>
#include <vector>

namespace platform {

namespace {

bool DeleteEntry(FileSystem& fileSystem, const std::string& path, FileKind kind, uint32_t depth) {
    if (kind != FileKind::Folder) return fileSystem.Remove(path.c_str()) == 0;
    // The starting folder has depth 0, so folders at depths 0 to 255 are emptied and one at 256
    // makes the result false.
    if (depth >= kDeleteTreeDepthLimit) return false;
    std::vector<FolderEntry> entries;
    if (fileSystem.ListFolder(path.c_str(), entries) != 0) return false;
    bool ok = true;
    for (const FolderEntry& entry : entries) {
        std::string child = path + '/' + entry.name;
        FileKind childKind = entry.kind;
        // The listing could not name the kind, so ask again; LinkStat keeps a link a link, and it
        // is removed rather than entered.
        if (childKind == FileKind::Other) {
            FileStatus status;
            if (fileSystem.LinkStat(child.c_str(), status) == 0) childKind = status.kind;
        }
        // The call stands left of && so that the remaining entries are still deleted after one has
        // failed.
        ok = DeleteEntry(fileSystem, child, childKind, depth + 1) && ok;
    }
    return fileSystem.RemoveFolder(path.c_str()) == 0 && ok;
}

}  // namespace

bool CreateFolders(const char* path, uint32_t permissions) {
    FileSystem& fileSystem = GetFileSystem();
    std::string full = ToForwardSlashes(path);
    while (full.size() > 1 && full.back() == '/') full.pop_back();
    if (full.empty()) return false;
    // Skips the leading '/' of an absolute path, so the first prefix of "/a/b" is "/a" and not an
    // empty string.
    size_t position = full[0] == '/' ? 1 : 0;
    for (;;) {
        size_t end = full.find('/', position);
        std::string prefix = full.substr(0, end);
        // A doubled separator yields a prefix ending in '/', as "/a/" in "/a//b"; that folder was
        // handled one step earlier.
        if (!prefix.empty() && prefix.back() != '/') {
            int result = fileSystem.CreateFolder(prefix.c_str(), permissions);
            // An existing name is accepted here even if it is a file; a file in the middle makes
            // the next creation fail, and the Stat below catches one at the end.
            if (result != 0 && result != -EEXIST) return false;
        }
        if (end == std::string::npos) break;
        position = end + 1;
    }
    FileStatus status;
    return fileSystem.Stat(full.c_str(), status) == 0 && status.kind == FileKind::Folder;
}

bool DeleteTree(const char* path) {
    FileSystem& fileSystem = GetFileSystem();
    std::string full = ToForwardSlashes(path);
    while (full.size() > 1 && full.back() == '/') full.pop_back();
    FileStatus status;
    // LinkStat rather than Stat, so a link given as path is seen as a link and only the link goes.
    if (full.empty() || fileSystem.LinkStat(full.c_str(), status) != 0 || status.kind == FileKind::Missing) {
        return false;
    }
    return DeleteEntry(fileSystem, full, status.kind, 0);
}

}  // namespace platform
