#pragma once
// The one interface through which every file and folder operation passes.
// Results follow one convention: a value >= 0 is success (a handle, a byte
// count, a size), a negative value is minus the errno of the failure. Paths
// may use '\' or '/' as separators. Tests put a fault-injecting wrapper in
// place of the real implementation with SetFileSystem.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

using FileHandle = int;
inline constexpr FileHandle kInvalidFile = -1;

enum class OpenMode : uint32_t {
    Read = 0,            // existing file, read only
    ReadWrite = 1,       // existing file, read and write
    CreateTruncate = 2,  // create or empty the file, write only
    CreateExclusive = 3, // create a new file (fails with -EEXIST), write only
};

enum class FileKind : uint32_t { Missing = 0, File = 1, Folder = 2, Link = 3, Other = 4 };

struct FileStatus {
    FileKind kind = FileKind::Missing;
    uint64_t sizeBytes = 0;
    bool isReadOnly = false;  // no owner write permission, or not writable by us
    uint64_t lastWriteTime = 0;  // nanoseconds since 1970-01-01 UTC
};

struct FolderEntry {
    std::string name;
    FileKind kind = FileKind::Other;  // the entry itself: a link is Link, never its target
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // Handle (>= 0) or -errno. permissions apply when the file is created.
    virtual FileHandle Open(const char* path, OpenMode mode, uint32_t permissions) = 0;
    virtual int Close(FileHandle file) = 0;
    // Reads up to count bytes at offset; fewer only at the end of the file.
    virtual int64_t ReadAt(FileHandle file, void* destination, size_t count, uint64_t offset) = 0;
    // Writes all count bytes at offset unless an error stops it.
    virtual int64_t WriteAt(FileHandle file, const void* source, size_t count, uint64_t offset) = 0;
    virtual int64_t Size(FileHandle file) = 0;
    // Writes the file's data through to the disk.
    virtual int Sync(FileHandle file) = 0;

    // Status of path; a missing path is 0 with kind Missing. Stat follows a
    // symbolic link, LinkStat reports the link itself.
    virtual int Stat(const char* path, FileStatus& out) = 0;
    virtual int LinkStat(const char* path, FileStatus& out) = 0;
    // Replaces to when it exists.
    virtual int Rename(const char* from, const char* to) = 0;
    // Removes a file or a symbolic link (never a link's target).
    virtual int Remove(const char* path) = 0;
    virtual int CreateFolder(const char* path, uint32_t permissions) = 0;
    // Removes an empty folder.
    virtual int RemoveFolder(const char* path) = 0;
    // The entries of a folder without "." and "..", in no particular order.
    virtual int ListFolder(const char* path, std::vector<FolderEntry>& out) = 0;
    // Bytes available to us on the volume that holds path, or -errno. A file
    // system that cannot tell answers -ENOSYS.
    virtual int64_t FreeSpace(const char* path);
    // Makes the folder's entries (a rename into it) durable. A file system
    // without durability has nothing to do: 0.
    virtual int SyncFolder(const char* path);
};

// The file system in use: the real one unless a test installed another.
FileSystem& GetFileSystem();
// Installs a file system; null puts the real one back. Not thread-safe:
// install before other threads use files.
void SetFileSystem(FileSystem* fileSystem);
// The real implementation on the operating system's calls.
FileSystem& RealFileSystem();

// Convenience on GetFileSystem(): whether path exists (following links).
bool PathExists(const char* path);
// Whether an existing path may not be written: the read-only attribute.
bool IsReadOnly(const char* path);

// One run of bytes of a file ReplaceFile writes.
struct FilePiece {
    const void* data;
    size_t size;
};
// Writes the pieces in order to the temporary "<path>.tmp" (a stale one is
// removed first, never followed), syncs and closes it, renames it over path
// and syncs folder, the folder that holds path. On any failure the temporary
// is removed and path is left as it was: false.
[[nodiscard]] bool ReplaceFile(const char* path, const char* folder, const FilePiece* pieces, size_t count,
                               uint32_t permissions = 0666);

}  // namespace platform
