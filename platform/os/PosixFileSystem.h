/*
 * Declares a FileSystem that keeps no data members of its own. File work starts with the handle
 * from Open, which the reading, writing, size and sync calls take until Close; the remaining calls
 * work on paths.
 */
#pragma once
// The real file system on POSIX calls. '\' in a path is read as '/'.
#include "platform/os/FileSystem.h"

namespace platform {

class PosixFileSystem final : public FileSystem {
public:
    FileHandle Open(const char* path, OpenMode mode, uint32_t permissions) override;
    int Close(FileHandle file) override;
    // The offset comes with each call, so the interface has no current position that callers would
    // have to share or restore.
    int64_t ReadAt(FileHandle file, void* destination, size_t count, uint64_t offset) override;
    int64_t WriteAt(FileHandle file, const void* source, size_t count, uint64_t offset) override;
    int64_t Size(FileHandle file) override;
    int Sync(FileHandle file) override;
    int Stat(const char* path, FileStatus& out) override;
    int LinkStat(const char* path, FileStatus& out) override;
    int Rename(const char* from, const char* to) override;
    int Remove(const char* path) override;
    int CreateFolder(const char* path, uint32_t permissions) override;
    int RemoveFolder(const char* path) override;
    int ListFolder(const char* path, std::vector<FolderEntry>& out) override;
    int64_t FreeSpace(const char* path) override;
    int SyncFolder(const char* path) override;
};

}  // namespace platform
