#pragma once
// The file-fault seam: a FileSystem that passes every call to another one,
// counts the calls per kind, records reads and writes, and makes chosen
// calls fail (EIO, ENOSPC, a failed open) or deliver fewer bytes.
#include "platform/os/FileSystem.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace kit {

enum class FileCall : uint32_t {
    Open, Close, Read, Write, Size, Sync, Stat, LinkStat, Rename, Remove, CreateFolder, RemoveFolder, ListFolder,
    FreeSpace, SyncFolder, Count
};

struct IoRecord {
    platform::FileHandle file;
    uint64_t offset;
    size_t count;
};

class FaultFileSystem final : public platform::FileSystem {
public:
    explicit FaultFileSystem(platform::FileSystem& inner = platform::RealFileSystem());

    // Call number `number` of that kind (1 = the next after ResetCounts)
    // and the times - 1 after it fail with -error; times 0 fails from then on.
    void FailCall(FileCall call, uint32_t number, int error, uint32_t times = 1);
    // Read number `number` delivers at most `bytes`, as a read cut short.
    void ShortenRead(uint32_t number, size_t bytes);
    void ClearFaults();
    // FreeSpace answers bytes instead of asking the inner file system; a
    // negative value puts the inner answer back.
    void SetFreeSpace(int64_t bytes);
    // Stat and LinkStat report this last-write time for the path (exact
    // text) instead of the inner one.
    void SetLastWriteTime(const std::string& path, uint64_t time);
    void ResetCounts();

    uint32_t CallCount(FileCall call) const;
    std::vector<IoRecord> Reads() const;
    std::vector<IoRecord> Writes() const;

    platform::FileHandle Open(const char* path, platform::OpenMode mode, uint32_t permissions) override;
    int Close(platform::FileHandle file) override;
    int64_t ReadAt(platform::FileHandle file, void* destination, size_t count, uint64_t offset) override;
    int64_t WriteAt(platform::FileHandle file, const void* source, size_t count, uint64_t offset) override;
    int64_t Size(platform::FileHandle file) override;
    int Sync(platform::FileHandle file) override;
    int Stat(const char* path, platform::FileStatus& out) override;
    int LinkStat(const char* path, platform::FileStatus& out) override;
    int Rename(const char* from, const char* to) override;
    int Remove(const char* path) override;
    int CreateFolder(const char* path, uint32_t permissions) override;
    int RemoveFolder(const char* path) override;
    int ListFolder(const char* path, std::vector<platform::FolderEntry>& out) override;
    int64_t FreeSpace(const char* path) override;
    int SyncFolder(const char* path) override;

private:
    struct Fault {
        FileCall call;
        uint32_t first;
        uint32_t last;  // 0: no end
        int error;      // 0: a short read of shortBytes
        size_t shortBytes;
    };
    // Counts the call; gives the fault that applies to it, if any.
    const Fault* Count(FileCall call);
    void ApplyLastWriteTime(const char* path, platform::FileStatus& out);

    platform::FileSystem& inner;
    mutable std::mutex lock;
    uint32_t counts[static_cast<size_t>(FileCall::Count)] = {};
    std::vector<Fault> faults;
    std::vector<IoRecord> reads;
    std::vector<IoRecord> writes;
    int64_t freeSpace = -1;
    std::map<std::string, uint64_t> lastWriteTimes;
};

// Installs a file system for the life of the object.
class ScopedFileSystem {
public:
    explicit ScopedFileSystem(platform::FileSystem& fileSystem) { platform::SetFileSystem(&fileSystem); }
    ~ScopedFileSystem() { platform::SetFileSystem(nullptr); }
    ScopedFileSystem(const ScopedFileSystem&) = delete;
    ScopedFileSystem& operator=(const ScopedFileSystem&) = delete;
};

}  // namespace kit
