/*
 * Serves file and folder calls from a map of path to bytes and a set of created folders. Paths
 * given to the public calls pass through one normalising step first, because both containers are
 * searched by exact string. Open hands out a number that stands for a path and a write permission,
 * not for the bytes, so reads, writes and size queries look the file up again on every call.
 * Failures come back as negative errno values.
 */
#include "fuzz/MemoryFileSystem.h"

#include "platform/os/Path.h"

#include <cerrno>
#include <cstring>

namespace fuzz {

namespace {

// Forward slashes, no trailing slash (but for the root itself).
std::string Normal(const char* path) {
    // Slashes are converted first so that trailing backslashes are stripped too: "\a\" becomes
    // "/a".
    std::string result = platform::ToForwardSlashes(path);
    while (result.size() > 1 && result.back() == '/') result.pop_back();
    return result;
}

// The first component below folder of a path that lies under it, else "".
std::string ChildName(const std::string& folder, const std::string& path) {
    // The root already ends in its slash; adding another would give "//", which no child of "/"
    // starts with.
    const std::string prefix = folder == "/" ? "/" : folder + "/";
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return {};
    // For folder "/a" and path "/a/b/c" the prefix is "/a/", the next slash is at 4, and the
    // result is "b".
    const size_t end = path.find('/', prefix.size());
    return path.substr(prefix.size(), end == std::string::npos ? std::string::npos : end - prefix.size());
}

}  // namespace

void MemoryFileSystem::SetFile(const std::string& path, const uint8_t* data, size_t size) {
    files[Normal(path.c_str())].assign(reinterpret_cast<const char*>(data), size);
}

// The pointer leads into the map's own string, so it is good only until that file is removed,
// renamed or cleared.
const std::string* MemoryFileSystem::GetFile(const std::string& path) const {
    auto found = files.find(Normal(path.c_str()));
    return found == files.end() ? nullptr : &found->second;
}

void MemoryFileSystem::Clear() {
    files.clear();
    folders.clear();
}

bool MemoryFileSystem::IsFolder(const std::string& path) const {
    if (path == "/" || folders.count(path) != 0) return true;
    // Expects a normalised path. The slash keeps neighbours out: for "/a" the search starts at
    // "/a/", past "/a.txt", and the first key from there on either lies below the folder or none
    // does.
    const std::string prefix = path + "/";
    auto next = files.lower_bound(prefix);
    if (next != files.end() && next->first.compare(0, prefix.size(), prefix) == 0) return true;
    auto folder = folders.lower_bound(prefix);
    return folder != folders.end() && folder->compare(0, prefix.size(), prefix) == 0;
}

// Null covers an unknown handle, a write through a read-only one, and a path that no longer names
// a file; callers answer each with -EBADF.
std::string* MemoryFileSystem::FileOf(platform::FileHandle file, bool forWriting) {
    auto handle = handles.find(file);
    if (handle == handles.end() || (forWriting && !handle->second.writable)) return nullptr;
    auto found = files.find(handle->second.path);
    return found == files.end() ? nullptr : &found->second;
}

platform::FileHandle MemoryFileSystem::Open(const char* path, platform::OpenMode mode, uint32_t) {
    const std::string name = Normal(path);
    if (name.empty()) return -ENOENT;
    if (IsFolder(name)) return -EISDIR;
    const bool exists = files.count(name) != 0;
    switch (mode) {
    case platform::OpenMode::Read:
    case platform::OpenMode::ReadWrite:
        if (!exists) return -ENOENT;
        break;
    case platform::OpenMode::CreateExclusive:
        if (exists) return -EEXIST;
        files[name].clear();
        break;
    case platform::OpenMode::CreateTruncate:
        // Creates the file or empties an existing one; other handles on the same path see it empty
        // at once.
        files[name].clear();
        break;
    default:
        return -EINVAL;
    }
    const platform::FileHandle file = nextHandle++;
    handles[file] = Handle{name, mode != platform::OpenMode::Read};
    return file;
}

int MemoryFileSystem::Close(platform::FileHandle file) {
    return handles.erase(file) != 0 ? 0 : -EBADF;
}

int64_t MemoryFileSystem::ReadAt(platform::FileHandle file, void* destination, size_t count, uint64_t offset) {
    const std::string* bytes = FileOf(file, false);
    if (bytes == nullptr) return -EBADF;
    // Reading at or past the end gives 0 bytes, and the subtraction below cannot wrap. With 10
    // bytes, a request for 4 at offset 8 gets 2.
    if (offset >= bytes->size()) return 0;
    const size_t got = std::min<uint64_t>(count, bytes->size() - offset);
    std::memcpy(destination, bytes->data() + offset, got);
    return static_cast<int64_t>(got);
}

int64_t MemoryFileSystem::WriteAt(platform::FileHandle file, const void* source, size_t count, uint64_t offset) {
    std::string* bytes = FileOf(file, true);
    if (bytes == nullptr) return -EBADF;
    // Nothing a reader writes needs more; a larger file is a full disk.
    constexpr uint64_t kLargestFile = 16u << 20;
    if (offset + count > kLargestFile) return -ENOSPC;
    // Growing fills any gap with zeros: 2 bytes written at offset 10 of a 4-byte file leave bytes
    // 4 to 9 zero.
    if (bytes->size() < offset + count) bytes->resize(offset + count);
    std::memcpy(bytes->data() + offset, source, count);
    return static_cast<int64_t>(count);
}

int64_t MemoryFileSystem::Size(platform::FileHandle file) {
    const std::string* bytes = FileOf(file, false);
    return bytes == nullptr ? -EBADF : static_cast<int64_t>(bytes->size());
}

int MemoryFileSystem::Sync(platform::FileHandle file) {
    return handles.count(file) != 0 ? 0 : -EBADF;
}

int MemoryFileSystem::Stat(const char* path, platform::FileStatus& out) {
    // A path that names nothing still returns 0; the caller learns of it from the status keeping
    // its default kind.
    out = platform::FileStatus{};
    const std::string name = Normal(path);
    if (auto found = files.find(name); found != files.end()) {
        out.kind = platform::FileKind::File;
        out.sizeBytes = found->second.size();
    } else if (IsFolder(name)) {
        out.kind = platform::FileKind::Folder;
    }
    return 0;
}

int MemoryFileSystem::Rename(const char* from, const char* to) {
    auto found = files.find(Normal(from));
    if (found == files.end()) return -ENOENT;
    // The bytes are taken out before the entry is erased, and stored only afterwards, so renaming
    // a file to its own path keeps it. An existing target is replaced.
    std::string bytes = std::move(found->second);
    files.erase(found);
    files[Normal(to)] = std::move(bytes);
    return 0;
}

int MemoryFileSystem::Remove(const char* path) {
    return files.erase(Normal(path)) != 0 ? 0 : -ENOENT;
}

int MemoryFileSystem::CreateFolder(const char* path, uint32_t) {
    const std::string name = Normal(path);
    if (files.count(name) != 0 || IsFolder(name)) return -EEXIST;
    folders.insert(name);
    return 0;
}

int MemoryFileSystem::RemoveFolder(const char* path) {
    const std::string name = Normal(path);
    if (!IsFolder(name)) return -ENOENT;
    std::vector<platform::FolderEntry> entries;
    // A folder that exists only through files below it always lists an entry, so it ends here with
    // -ENOTEMPTY.
    ListFolder(name.c_str(), entries);
    if (!entries.empty()) return -ENOTEMPTY;
    folders.erase(name);
    return 0;
}

int MemoryFileSystem::ListFolder(const char* path, std::vector<platform::FolderEntry>& out) {
    out.clear();
    const std::string name = Normal(path);
    if (!IsFolder(name)) return -ENOENT;
    std::set<std::string> seen;
    for (const auto& [file, bytes] : files) {
        std::string child = ChildName(name, file);
        if (child.empty() || !seen.insert(child).second) continue;
        // The path is a file of this folder when nothing follows the child's name: in "/a",
        // "/a/b.txt" has 8 = 3 + 5 characters, while "/a/b/c" has 6, not 3 + 1, so "b" is a
        // folder.
        const bool isFile = file.size() == (name == "/" ? 1 : name.size() + 1) + child.size();
        out.push_back({child, isFile ? platform::FileKind::File : platform::FileKind::Folder});
    }
    // Sharing the seen names with the first pass adds only folders that no file has already
    // implied.
    for (const std::string& folder : folders) {
        std::string child = ChildName(name, folder);
        if (child.empty() || !seen.insert(child).second) continue;
        out.push_back({child, platform::FileKind::Folder});
    }
    return 0;
}

}  // namespace fuzz
