#pragma once
// Files in memory for the fuzz targets: every file and folder operation of
// the program lands here instead of the disk, so a target can hand its input
// to a reader as the file that reader opens, and nothing a reader does ever
// touches a real file. Folders exist when created or when a file lies below
// them. Paths are compared exactly; '\' counts as '/'. One thread.
#include "platform/os/FileSystem.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fuzz {

class MemoryFileSystem final : public platform::FileSystem {
public:
    // Replaces the file (its folders are implied).
    void SetFile(const std::string& path, const uint8_t* data, size_t size);
    // The file's bytes, or null when there is none.
    const std::string* GetFile(const std::string& path) const;
    // Removes every file and folder; open handles stay usable until closed.
    void Clear();
    // Every file by path.
    const std::map<std::string, std::string>& AllFiles() const { return files; }

    platform::FileHandle Open(const char* path, platform::OpenMode mode, uint32_t permissions) override;
    int Close(platform::FileHandle file) override;
    int64_t ReadAt(platform::FileHandle file, void* destination, size_t count, uint64_t offset) override;
    int64_t WriteAt(platform::FileHandle file, const void* source, size_t count, uint64_t offset) override;
    int64_t Size(platform::FileHandle file) override;
    int Sync(platform::FileHandle file) override;
    int Stat(const char* path, platform::FileStatus& out) override;
    int LinkStat(const char* path, platform::FileStatus& out) override { return Stat(path, out); }
    int Rename(const char* from, const char* to) override;
    int Remove(const char* path) override;
    int CreateFolder(const char* path, uint32_t permissions) override;
    int RemoveFolder(const char* path) override;
    int ListFolder(const char* path, std::vector<platform::FolderEntry>& out) override;

private:
    struct Handle {
        std::string path;
        bool writable = false;
    };
    bool IsFolder(const std::string& path) const;
    std::string* FileOf(platform::FileHandle file, bool forWriting);

    std::map<std::string, std::string> files;
    std::set<std::string> folders;
    std::map<platform::FileHandle, Handle> handles;
    platform::FileHandle nextHandle = 3;
};

}  // namespace fuzz
