/*
 * Reads files through a fixed table of records, writes them directly, and offers helpers for
 * folders and path parts. Opening for reading takes a free record and points it either at an entry
 * of the open pack file or at a disk file with two 32 KB buffers. Reads of a pack entry go through
 * the pack file's own record and buffers. Sequential reading alternates between the two buffers,
 * and the one just left is refilled with the block after next. One recursive lock guards the
 * table, while disk read errors collect in a separate atomic flag that GetDiskStatus reports.
 */
#include "cCore/cFile.h"

#include "cCore/cApplication.h"
#include "cCore/cPackFile.h"
#include "cCore/cString.h"
#include "platform/os/FileSystem.h"
#include "platform/os/Folders.h"
#include "platform/os/MemoryRegion.h"
#include "platform/os/Path.h"
#include "platform/os/RecursiveMutex.h"
#include "platform/os/ThreadId.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

namespace {

// Offsets stay multiples of 32768 below 2^32 even for the buffer after next.
constexpr uint64_t kMaxFileBytes = 0xFFFF0000u;
// Both buffers share one region: the second starts kBufferBytes into it, and Close releases the
// two together through buffers[0].
constexpr size_t kBufferRegionBytes = 2 * cFile::kBufferBytes;

cFile fileTable[cFile::kTableSize];
// Atomic because it is set and read without requiring FileLock.
std::atomic<uint8_t> diskReadError{0};

bool FitsPath(const char* path) {
    // Strictly less, which leaves room for the terminating zero when CreateFolders copies a prefix
    // into an array of kPathSize.
    return path != nullptr && StrLen(path) < static_cast<int32_t>(cFile::kPathSize);
}

// Turns away null and foreign pointers by address alone. The record's state is not looked at, so
// Read and Write test the handle as well.
bool InTable(const cFile* file) {
    return file >= fileTable && file < fileTable + cFile::kTableSize;
}

// Finding a record does not reserve it. The caller must hold FileLock from here until the record
// is filled in, or two opens could take the same one.
cFile* FreeRecord() {
    for (cFile& file : fileTable) {
        if (file.IsFree()) return &file;
    }
    return nullptr;
}

// A missing file is no disk error: optional files are probed by opening them.
// A folder where the file should be is missing too.
bool IsMissing(int error) {
    return error == -ENOENT || error == -ENOTDIR || error == -EISDIR;
}

// The path after the data root and one separator, or null when the path does
// not start so; separators compare alike.
const char* StripDataRoot(const char* path) {
    const char* root = DataFolder();
    size_t i = 0;
    // A path shorter than the root fails at its terminating zero, so nothing is read past its end.
    for (; root[i] != '\0'; ++i) {
        const char a = path[i];
        const char b = root[i];
        if (a == b || (platform::IsPathSeparator(a) && platform::IsPathSeparator(b))) continue;
        return nullptr;
    }
    // With the root "data", the path "data/maps/x" gives "maps/x", while "database/x" gives null
    // because the root must end at a separator.
    return platform::IsPathSeparator(path[i]) ? path + i + 1 : nullptr;
}

// For a file of 70000 bytes, offsets 0 and 32768 expect 32768 bytes, offset 65536 expects 4464,
// and offset 98304 expects 0.
uint32_t ExpectedFill(const cFile& file, uint32_t offset) {
    if (offset >= file.fileSize) return 0;
    const uint32_t left = file.fileSize - offset;
    return left < cFile::kBufferBytes ? left : cFile::kBufferBytes;
}

// Reads buffer i at its offset: one read of 32768 bytes, nothing at or past
// the end of the file. Fewer bytes than the file holds there is a disk error.
void IssueRead(cFile& file, uint32_t i) {
    file.bufferFilled[i] = 0;
    const uint32_t expected = ExpectedFill(file, file.bufferOffsets[i]);
    if (expected == 0) return;
    const int64_t got =
        platform::GetFileSystem().ReadAt(file.handle, file.buffers[i], cFile::kBufferBytes, file.bufferOffsets[i]);
    if (got < static_cast<int64_t>(expected)) {
        SetDiskReadError();
        file.bufferFilled[i] = got > 0 ? static_cast<uint32_t>(got) : 0;
        return;
    }
    // Clipped to the size known at opening, even if the file has grown since and the read returned
    // more.
    file.bufferFilled[i] = expected;
}

// Whether buffer i covers the offset and its read delivered all it should.
bool BufferHolds(const cFile& file, uint32_t i, uint32_t offset) {
    // The lower bound is tested first so that the unsigned subtraction cannot wrap. A buffer cut
    // short by a failed read does not count as holding its offset, so the next ReadBuffered call
    // reads it from disk again.
    return offset >= file.bufferOffsets[i] && offset - file.bufferOffsets[i] < cFile::kBufferBytes &&
           file.bufferFilled[i] == ExpectedFill(file, file.bufferOffsets[i]);
}

// The buffer just left is sent to the 32 KB after the new current one, so the
// buffer after next is always on its way.
void SwitchBuffers(cFile& file) {
    const uint32_t left = file.currentBuffer;
    file.bufferPosition = 0;
    file.currentBuffer = 1 - left;
    // If buffer 0 at offset 0 is left for buffer 1 at 32768, buffer 0 is sent to 65536.
    file.bufferOffsets[left] = file.bufferOffsets[file.currentBuffer] + cFile::kBufferBytes;
    IssueRead(file, left);
}

void Reload(cFile& file, uint32_t offset) {
    file.currentBuffer = 0;
    // Rounds down to a buffer boundary, which needs kBufferBytes to be a power of two. Offset
    // 100000 gives buffer offsets 98304 and 131072 and a position of 1696 in buffer 0.
    file.bufferOffsets[0] = offset & ~(cFile::kBufferBytes - 1);
    file.bufferOffsets[1] = file.bufferOffsets[0] + cFile::kBufferBytes;
    file.bufferPosition = offset - file.bufferOffsets[0];
    IssueRead(file, 0);
    IssueRead(file, 1);
}

// count lies within the file. Stops early only after a failed disk read.
uint32_t ReadBuffered(cFile& file, uint8_t* destination, uint32_t count) {
    if (count == 0) return 0;
    const uint32_t current = file.currentBuffer;
    // The file position may have been moved since the last read, as Read does with the pack
    // record, so the place in the buffer is worked out anew on each call.
    if (BufferHolds(file, current, file.position)) {
        file.bufferPosition = file.position - file.bufferOffsets[current];
    } else if (BufferHolds(file, 1 - current, file.position)) {
        SwitchBuffers(file);
        file.bufferPosition = file.position - file.bufferOffsets[file.currentBuffer];
    } else {
        Reload(file, file.position);
    }

    uint32_t delivered = 0;
    // Reading 5000 bytes from position 30000 takes 2768 from the first buffer, switches, and takes
    // 2232 from the second.
    while (delivered < count) {
        if (file.bufferPosition >= cFile::kBufferBytes) SwitchBuffers(file);
        const uint32_t filled = file.bufferFilled[file.currentBuffer];
        if (file.bufferPosition >= filled) break;
        uint32_t piece = filled - file.bufferPosition;
        if (piece > count - delivered) piece = count - delivered;
        std::memcpy(destination + delivered, file.buffers[file.currentBuffer] + file.bufferPosition, piece);
        delivered += piece;
        file.bufferPosition += piece;
    }
    file.position += delivered;
    return delivered;
}

// Bytes from position to the end of [start, start + size), 0 outside it.
uint32_t BytesLeft(uint32_t position, uint32_t start, uint32_t size) {
    // Added in 64 bits so that a range ending past the 32-bit limit does not wrap to a small end.
    // For start 1000, size 500 and position 1200 the result is 300.
    const uint64_t end = static_cast<uint64_t>(start) + size;
    if (position < start || position >= end) return 0;
    return static_cast<uint32_t>(end - position);
}

}  // namespace

namespace {
struct FileLockTag;
}  // namespace

// Recursive because CloseAll holds the lock while Close takes it again.
platform::RecursiveMutex& FileLock() {
    return platform::ProcessLock<FileLockTag>();
}

cFile* cFile::Open(const char* path, OpenFailure* why) {
    // Set in advance, so the early returns below need not report it; a full table and success
    // overwrite it.
    if (why != nullptr) *why = OpenFailure::NotOpened;
    if (!FitsPath(path)) return nullptr;
    platform::ScopedLock guard(FileLock());
    cFile* file = FreeRecord();
    if (file == nullptr) {
        if (why != nullptr) *why = OpenFailure::TableFull;
        return nullptr;
    }

    // The pack is tried first, so its entry wins over a loose file with the same path. A path not
    // found there goes on to the disk.
    if (cPackFile::IsOpen()) {
        const char* relative = StripDataRoot(path);
        uint32_t firstBlock = 0;
        uint32_t entrySize = 0;
        if (relative != nullptr && cPackFile::FindEntry(cPackFile::kRootNode, relative, &firstBlock, &entrySize)) {
            // The pack's checks keep every entry inside the pack file.
            *file = cFile{};
            file->base = firstBlock * cPackFile::GetBlockSize();
            file->size = entrySize;
            // For a pack entry, position counts from the start of the pack file, not of the entry.
            // The record gets no handle or buffers of its own.
            file->position = file->base;
            file->inPack = 1;
            if (why != nullptr) *why = OpenFailure::None;
            return file;
        }
    }

    platform::FileSystem& fileSystem = platform::GetFileSystem();
    std::string resolved;
    if (!platform::ResolvePath(path, platform::PathUse::Read, resolved)) return nullptr;
    const platform::FileHandle handle = fileSystem.Open(resolved.c_str(), platform::OpenMode::Read, 0);
    if (handle < 0) {
        // The handle carries a negative error code here. Failures on the main thread are not
        // recorded as disk errors, whatever the code.
        if (!IsMissing(handle) && !platform::IsMainThread()) SetDiskReadError();
        return nullptr;
    }
    const int64_t fileBytes = fileSystem.Size(handle);
    void* region = nullptr;
    // The limit also keeps the later cast of the size to 32 bits exact. An oversized file, a
    // failed size query and a failed commit all leave region null and end in the same close below.
    if (fileBytes >= 0 && static_cast<uint64_t>(fileBytes) <= kMaxFileBytes) {
        region = platform::CommitMemoryRegion(kBufferRegionBytes);
    } else if (fileBytes < 0 && !platform::IsMainThread()) {
        SetDiskReadError();
    }
    if (region == nullptr) {
        fileSystem.Close(handle);
        return nullptr;
    }

    *file = cFile{};
    // The record is filled after the last step that can fail, so the failed returns above leave it
    // free.
    file->handle = handle;
    file->buffers[0] = static_cast<uint8_t*>(region);
    file->buffers[1] = file->buffers[0] + kBufferBytes;
    // The size and the second offset must be in place before the reads are issued, because
    // ExpectedFill works from them.
    file->fileSize = static_cast<uint32_t>(fileBytes);
    file->bufferOffsets[1] = kBufferBytes;
    IssueRead(*file, 0);
    IssueRead(*file, 1);
    file->size = file->fileSize;
    if (why != nullptr) *why = OpenFailure::None;
    return file;
}

// Existing content is cut off on opening. The record gets no buffers, and the pack is not
// consulted.
cFile* cFile::OpenForWriting(const char* path) {
    if (!FitsPath(path)) return nullptr;
    platform::ScopedLock guard(FileLock());
    cFile* file = FreeRecord();
    if (file == nullptr) return nullptr;
    std::string resolved;
    platform::ResolvePath(path, platform::PathUse::Write, resolved);
    // The test is on the resolved path and not on ResolvePath's result: an empty path is what
    // counts as failure here.
    if (resolved.empty() || platform::IsReadOnly(resolved.c_str())) return nullptr;
    const platform::FileHandle handle =
        platform::GetFileSystem().Open(resolved.c_str(), platform::OpenMode::CreateTruncate, 0666);
    if (handle < 0) return nullptr;
    *file = cFile{};
    file->writeMode = 1;
    file->handle = handle;
    return file;
}

uint32_t cFile::Read(cFile* file, void* destination, uint32_t count) {
    if (destination == nullptr || count == 0) return 0;
    auto* bytes = static_cast<uint8_t*>(destination);
    uint32_t delivered = 0;
    if (InTable(file)) {
        platform::ScopedLock guard(FileLock());
        if (file->inPack != 0) {
            cFile* pack = cPackFile::GetFile();
            uint32_t want = BytesLeft(file->position, file->base, file->size);
            if (pack != nullptr && want != 0) {
                if (want > count) want = count;
                // The pack's record is shared by its open entries, so its position is set from
                // this entry before the read, under the lock.
                pack->position = file->position;
                delivered = ReadBuffered(*pack, bytes, want);
                file->position += delivered;
            }
        } else if (file->handle >= 0 && file->writeMode == 0) {
            uint32_t want = BytesLeft(file->position, 0, file->fileSize);
            if (want > count) want = count;
            delivered = ReadBuffered(*file, bytes, want);
        }
    }
    // Whatever could not be delivered is zeroed, even for a bad file pointer, so the caller's
    // buffer holds no stale bytes.
    std::memset(bytes + delivered, 0, count - delivered);
    return delivered;
}

uint32_t cFile::Write(cFile* file, const void* source, uint32_t count) {
    if (!InTable(file) || source == nullptr || count == 0) return 0;
    platform::ScopedLock guard(FileLock());
    if (file->handle < 0 || file->writeMode == 0) return 0;
    // A write that would carry the position past 32 bits is refused whole, before a byte is
    // written.
    if (static_cast<uint64_t>(file->position) + count > UINT32_MAX) return 0;
    const int64_t written = platform::GetFileSystem().WriteAt(file->handle, source, count, file->position);
    if (written <= 0) return 0;
    // A partial write moves the position by what reached the disk, and the return value may then
    // be less than count.
    file->position += static_cast<uint32_t>(written);
    if (file->position > file->size) file->size = file->position;
    return static_cast<uint32_t>(written);
}

void cFile::Close(cFile* file) {
    if (!InTable(file)) return;
    platform::ScopedLock guard(FileLock());
    // A pack entry has neither handle nor buffers, so closing it just resets the record and the
    // pack stays open.
    if (file->handle >= 0) platform::GetFileSystem().Close(file->handle);
    if (file->buffers[0] != nullptr) platform::ReleaseMemoryRegion(file->buffers[0], kBufferRegionBytes);
    *file = cFile{};
}

cFile* cFile::Table() {
    return fileTable;
}

void cFile::CloseAll() {
    platform::ScopedLock guard(FileLock());
    for (cFile& file : fileTable) Close(&file);
}

// Returns 4 once a read error has been recorded and 5 otherwise. Opening or closing files does not
// reset the error.
uint32_t GetDiskStatus() {
    return diskReadError.load() != 0 ? 4 : 5;
}

void SetDiskReadError() {
    diskReadError.store(1);
}

void ClearDiskReadErrorForTests() {
    diskReadError.store(0);
}

void CreateFolders(const char* path) {
    if (!FitsPath(path)) return;
    platform::ScopedLock guard(FileLock());
    char prefix[cFile::kPathSize];
    std::string resolved;
    // Starts at 1 so that a leading separator does not yield an empty prefix. For
    // "save/slot1/a.bin" it creates "save" and then "save/slot1"; the part after the last
    // separator is not created.
    for (size_t i = 1; path[i] != '\0'; ++i) {
        if (!platform::IsPathSeparator(path[i])) continue;
        std::memcpy(prefix, path, i);
        prefix[i] = '\0';
        platform::ResolvePath(prefix, platform::PathUse::Write, resolved);
        if (!resolved.empty()) platform::GetFileSystem().CreateFolder(resolved.c_str(), 0777);
    }
}

int DeleteFolderTree(const char* path) {
    if (!FitsPath(path)) return -1;
    platform::ScopedLock guard(FileLock());
    std::string resolved;
    if (!platform::ResolvePath(path, platform::PathUse::Read, resolved)) return -1;
    return platform::DeleteTree(resolved.c_str()) ? 0 : -1;
}

namespace {

bool CopyPart(const char* path, size_t begin, size_t end, char* out, size_t outSize) {
    if (out == nullptr || outSize == 0) return false;
    // A part of 7 characters needs 8 bytes of room. One that does not fit gives an empty string
    // and false, not a shortened name.
    if (end - begin >= outSize) {
        out[0] = '\0';
        return false;
    }
    // Skipped for an empty part, since path may then be null.
    if (end > begin) std::memcpy(out, path + begin, end - begin);
    out[end - begin] = '\0';
    return true;
}

}  // namespace

// The last separator is left out: "a/b/c.txt" gives "a/b". A path without a separator, or a null
// one, gives an empty string and still succeeds.
bool GetFolderOfPath(const char* path, char* out, size_t outSize) {
    const size_t length = path == nullptr ? 0 : std::strlen(path);
    size_t end = 0;
    for (size_t i = 0; i < length; ++i) {
        if (platform::IsPathSeparator(path[i])) end = i;
    }
    return CopyPart(path, 0, end, out, outSize);
}

bool GetFileTitle(const char* path, char* out, size_t outSize) {
    const size_t length = path == nullptr ? 0 : std::strlen(path);
    size_t begin = 0;
    for (size_t i = 0; i < length; ++i) {
        if (platform::IsPathSeparator(path[i]) || path[i] == ':') begin = i + 1;
    }
    size_t end = length;
    // The search starts at the file name, so dots in folder names do not count, and the last dot
    // wins: "maps/town.v2.bin" gives "town.v2". A name such as ".cfg" gives an empty title.
    for (size_t i = begin; i < length; ++i) {
        if (path[i] == '.') end = i;
    }
    return CopyPart(path, begin, end, out, outSize);
}
