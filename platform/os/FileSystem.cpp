/*
 * Chooses the file system that the rest of the program talks to and builds a few helpers on it.
 * GetFileSystem gives the installed object or, when there is none, the one real instance. The
 * helpers fetch it on each call, so they follow a replacement. ReplaceFile writes a complete
 * temporary beside the target and then renames it into place.
 */
#include "platform/os/FileSystem.h"

#include "platform/os/PosixFileSystem.h"

#include <atomic>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {
std::atomic<FileSystem*> installed{nullptr};
}

int64_t FileSystem::FreeSpace(const char*) {
    return -ENOSYS;
}

int FileSystem::SyncFolder(const char*) {
    return 0;
}

FileSystem& RealFileSystem() {
    // Built on first use, so static initializers elsewhere may already call this.
    static PosixFileSystem real;
    return real;
}

FileSystem& GetFileSystem() {
    FileSystem* fileSystem = installed.load(std::memory_order_acquire);
    return fileSystem ? *fileSystem : RealFileSystem();
}

// Only the pointer is kept: the caller owns the object and must keep it alive while it is
// installed.
void SetFileSystem(FileSystem* fileSystem) {
    installed.store(fileSystem, std::memory_order_release);
}

bool PathExists(const char* path) {
    FileStatus status;
    // Stat reports a missing path as success with kind Missing, so both tests are needed; a failed
    // Stat counts as not existing.
    return GetFileSystem().Stat(path, status) == 0 && status.kind != FileKind::Missing;
}

bool IsReadOnly(const char* path) {
    FileStatus status;
    return GetFileSystem().Stat(path, status) == 0 && status.kind != FileKind::Missing && status.isReadOnly;
}

namespace {

// Writes the pieces to a new file at path, syncs and closes it: false on
// any failure, the handle closed.
bool WriteNewFile(FileSystem& fileSystem, const char* path, const FilePiece* pieces, size_t count,
                  uint32_t permissions) {
    static_cast<void>(fileSystem.Remove(path));
    // Exclusive creation fails if anything still has this name, so a leftover file or link is not
    // written through.
    const FileHandle file = fileSystem.Open(path, OpenMode::CreateExclusive, permissions);
    if (file < 0) return false;
    bool ok = true;
    uint64_t offset = 0;
    for (size_t i = 0; ok && i < count; ++i) {
        // A short write counts as failure. Pieces of 4 and 10 bytes go to offsets 0 and 4.
        ok = fileSystem.WriteAt(file, pieces[i].data, pieces[i].size, offset) == static_cast<int64_t>(pieces[i].size);
        offset += pieces[i].size;
    }
    ok = ok && fileSystem.Sync(file) == 0;
    // Closed even after a failed write or sync, and a failed close also makes the result false.
    const bool closed = fileSystem.Close(file) == 0;
    return ok && closed;
}

}  // namespace

bool ReplaceFile(const char* path, const char* folder, const FilePiece* pieces, size_t count, uint32_t permissions) {
    constexpr const char* kSuffix = ".tmp";
    std::string temporary = path;
    temporary += kSuffix;
    FileSystem& fileSystem = GetFileSystem();
    // The order matters: the data is synced before the rename, so the final name does not come to
    // point at unsynced contents, and the folder is synced last to make the rename itself durable.
    const bool written = WriteNewFile(fileSystem, temporary.c_str(), pieces, count, permissions) &&
                         fileSystem.Rename(temporary.c_str(), path) == 0 && fileSystem.SyncFolder(folder) == 0;
    if (!written) static_cast<void>(fileSystem.Remove(temporary.c_str()));
    return written;
}

}  // namespace platform
