#include "platform/os/FileSystem.h"

#include "platform/os/PosixFileSystem.h"

#include <atomic>
#include <cerrno>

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
    static PosixFileSystem real;
    return real;
}

FileSystem& GetFileSystem() {
    FileSystem* fileSystem = installed.load(std::memory_order_acquire);
    return fileSystem ? *fileSystem : RealFileSystem();
}

void SetFileSystem(FileSystem* fileSystem) {
    installed.store(fileSystem, std::memory_order_release);
}

bool PathExists(const char* path) {
    FileStatus status;
    return GetFileSystem().Stat(path, status) == 0 && status.kind != FileKind::Missing;
}

bool IsReadOnly(const char* path) {
    FileStatus status;
    return GetFileSystem().Stat(path, status) == 0 && status.kind != FileKind::Missing && status.isReadOnly;
}

}  // namespace platform
