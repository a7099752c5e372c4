/*
 * Carries out the file system interface with POSIX calls. Each path is converted to '/' separators
 * before it reaches the system, and each failed call is turned into a negative errno by Failure.
 * Reads and writes carry their own offset and loop over partial transfers, so the descriptor's
 * file position plays no part. Stat and LinkStat share StatusOf and differ only in whether a final
 * link is followed.
 */
#include "platform/os/PosixFileSystem.h"

#include "platform/os/Path.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {

namespace {

// Must run right after the failed call, before anything else can change errno. The -EIO fallback
// keeps the result negative even if errno was not set.
int Failure() {
    return errno > 0 ? -errno : -EIO;
}

FileKind KindOfMode(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::File;
    if (S_ISDIR(mode)) return FileKind::Folder;
    if (S_ISLNK(mode)) return FileKind::Link;
    return FileKind::Other;
}

int StatusOf(const std::string& path, bool followLinks, FileStatus& out) {
    out = FileStatus{};
    struct stat info {};
    int result = followLinks ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    if (result != 0) {
        // ENOTDIR means that a parent in the path is not a folder, so the path cannot exist
        // either; out keeps its default kind, Missing.
        if (errno == ENOENT || errno == ENOTDIR) return 0;
        return Failure();
    }
    out.kind = KindOfMode(info.st_mode);
    out.sizeBytes = static_cast<uint64_t>(info.st_size);
    // Seconds and nanoseconds become one count: 2 s and 5 ns give 2000000005.
    out.lastWriteTime = static_cast<uint64_t>(info.st_mtim.tv_sec) * 1000000000u +
                        static_cast<uint64_t>(info.st_mtim.tv_nsec);
    // The owner's write bit is the read-only attribute; access() covers
    // read-only mounts and files of other users.
    out.isReadOnly = (info.st_mode & S_IWUSR) == 0 ||
                     (::access(path.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS));
    return 0;
}

}  // namespace

FileHandle PosixFileSystem::Open(const char* path, OpenMode mode, uint32_t permissions) {
    // Keeps the descriptor from leaking into programs this process executes.
    int flags = O_CLOEXEC;
    switch (mode) {
    case OpenMode::Read: flags |= O_RDONLY; break;
    case OpenMode::ReadWrite: flags |= O_RDWR; break;
    case OpenMode::CreateTruncate: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case OpenMode::CreateExclusive: flags |= O_WRONLY | O_CREAT | O_EXCL; break;
    default: return -EINVAL;
    }
    std::string native = ToForwardSlashes(path);
    int file;
    // A signal can interrupt open before it finishes; that is no real failure, so try again.
    do {
        file = ::open(native.c_str(), flags, static_cast<mode_t>(permissions));
    } while (file < 0 && errno == EINTR);
    if (file < 0) return Failure();
    struct stat info {};
    // The system lets a folder be opened for reading, so it is turned away here and callers only
    // get handles to non-folders.
    if (::fstat(file, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(file);
        return -EISDIR;
    }
    return file;
}

int PosixFileSystem::Close(FileHandle file) {
    // Not repeated on EINTR: Linux has already released the descriptor by then, and a second close
    // could hit one that another thread has just been given.
    return ::close(file) == 0 ? 0 : Failure();
}

int64_t PosixFileSystem::ReadAt(FileHandle file, void* destination, size_t count, uint64_t offset) {
    auto* bytes = static_cast<uint8_t*>(destination);
    size_t done = 0;
    while (done < count) {
        // pread may return less than asked, so each round asks for the remainder at the advanced
        // offset: after 3 of 10 bytes, 7 more from offset + 3.
        ssize_t got = ::pread(file, bytes + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            return done > 0 ? static_cast<int64_t>(done) : Failure();
        }
        if (got == 0) break;  // end of file
        done += static_cast<size_t>(got);
    }
    return static_cast<int64_t>(done);
}

int64_t PosixFileSystem::WriteAt(FileHandle file, const void* source, size_t count, uint64_t offset) {
    const auto* bytes = static_cast<const uint8_t*>(source);
    size_t done = 0;
    while (done < count) {
        ssize_t put = ::pwrite(file, bytes + done, count - done, static_cast<off_t>(offset + done));
        if (put < 0) {
            if (errno == EINTR) continue;
            // Bytes already written are reported instead of the error, so a caller must compare
            // the result with count, as ReplaceFile's writer does.
            return done > 0 ? static_cast<int64_t>(done) : Failure();
        }
        // No progress without an error would loop forever, so it is reported as a full disk when
        // nothing was written.
        if (put == 0) return done > 0 ? static_cast<int64_t>(done) : -ENOSPC;
        done += static_cast<size_t>(put);
    }
    return static_cast<int64_t>(done);
}

int64_t PosixFileSystem::Size(FileHandle file) {
    struct stat info {};
    if (::fstat(file, &info) != 0) return Failure();
    return static_cast<int64_t>(info.st_size);
}

int PosixFileSystem::Sync(FileHandle file) {
    return ::fsync(file) == 0 ? 0 : Failure();
}

int PosixFileSystem::Stat(const char* path, FileStatus& out) {
    return StatusOf(ToForwardSlashes(path), true, out);
}

int PosixFileSystem::LinkStat(const char* path, FileStatus& out) {
    return StatusOf(ToForwardSlashes(path), false, out);
}

int PosixFileSystem::Rename(const char* from, const char* to) {
    // rename swaps the name in one step, so others see either the old file or the new one at the
    // target; both paths must be on the same file system.
    return ::rename(ToForwardSlashes(from).c_str(), ToForwardSlashes(to).c_str()) == 0 ? 0 : Failure();
}

int PosixFileSystem::Remove(const char* path) {
    // unlink acts on the link itself and does not remove folders; those need RemoveFolder.
    return ::unlink(ToForwardSlashes(path).c_str()) == 0 ? 0 : Failure();
}

int PosixFileSystem::CreateFolder(const char* path, uint32_t permissions) {
    // The process's umask still takes bits away: 0777 with umask 022 creates 0755.
    return ::mkdir(ToForwardSlashes(path).c_str(), static_cast<mode_t>(permissions)) == 0 ? 0 : Failure();
}

int PosixFileSystem::RemoveFolder(const char* path) {
    return ::rmdir(ToForwardSlashes(path).c_str()) == 0 ? 0 : Failure();
}

int PosixFileSystem::ListFolder(const char* path, std::vector<FolderEntry>& out) {
    out.clear();
    std::string native = ToForwardSlashes(path);
    DIR* folder = ::opendir(native.empty() ? "." : native.c_str());
    if (!folder) return Failure();
    int result = 0;
    for (;;) {
        // readdir returns null both at the end and on error; only errno tells them apart, so it
        // must be zero before each call.
        errno = 0;
        dirent* entry = ::readdir(folder);
        if (!entry) {
            // Entries read before the error stay in out, so callers must check the result first.
            if (errno != 0) result = Failure();
            break;
        }
        const char* name = entry->d_name;
        if ((name[0] == '.' && name[1] == 0) || (name[0] == '.' && name[1] == '.' && name[2] == 0)) continue;
        FolderEntry item;
        item.name = name;
        switch (entry->d_type) {
        case DT_REG: item.kind = FileKind::File; break;
        case DT_DIR: item.kind = FileKind::Folder; break;
        case DT_LNK: item.kind = FileKind::Link; break;
        // Some file systems do not fill in the type, so it is looked up relative to the open
        // folder, without following links.
        case DT_UNKNOWN: {
            struct stat info {};
            item.kind = ::fstatat(::dirfd(folder), name, &info, AT_SYMLINK_NOFOLLOW) == 0
                            ? KindOfMode(info.st_mode)
                            : FileKind::Other;
            break;
        }
        default: item.kind = FileKind::Other; break;
        }
        out.push_back(std::move(item));
    }
    ::closedir(folder);
    return result;
}

int64_t PosixFileSystem::FreeSpace(const char* path) {
    struct statvfs info {};
    if (::statvfs(ToForwardSlashes(path).c_str(), &info) != 0) return Failure();
    // f_bavail counts blocks open to unprivileged users, in units of f_frsize: 1000 blocks of 4096
    // bytes are 4096000 bytes.
    const uint64_t bytes = static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_frsize);
    // Capped because a larger value would turn negative and read as an error.
    return bytes > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(bytes);
}

int PosixFileSystem::SyncFolder(const char* path) {
    // A folder can only be opened for reading; that is enough for fsync, and O_DIRECTORY refuses
    // anything else.
    const int folder = ::open(ToForwardSlashes(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return Failure();
    // The result is taken before close, which could overwrite errno.
    const int result = ::fsync(folder) == 0 ? 0 : Failure();
    ::close(folder);
    return result;
}

}  // namespace platform
