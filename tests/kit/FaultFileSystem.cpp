/*
 * Sits between the caller and a real file system and decides per call whether to pass it on, fail
 * it or cut it short. Each file operation takes the lock, raises the counter of its kind through
 * Count and looks for a fault whose range holds the new number. Without an error to return, the
 * call goes to the inner file system after the lock is released, so slow calls on several threads
 * do not wait for each other. Faults, counters, records and overrides share that one lock.
 */
#include "tests/kit/FaultFileSystem.h"

namespace kit {

using platform::FileHandle;

FaultFileSystem::FaultFileSystem(platform::FileSystem& inner) : inner(inner) {}

// Stores an inclusive range: number 3 with times 2 gives first 3, last 4, so calls 3 and 4 fail.
// Times 0 stores last 0, which Count takes as no end. Numbers run from the last ResetCounts, not
// from this call, so a number already passed does not fire.
void FaultFileSystem::FailCall(FileCall call, uint32_t number, int error, uint32_t times) {
    std::lock_guard<std::mutex> guard(lock);
    faults.push_back({call, number, times == 0 ? 0 : number + times - 1, error, 0});
}

void FaultFileSystem::ShortenRead(uint32_t number, size_t bytes) {
    std::lock_guard<std::mutex> guard(lock);
    // Error 0 is what marks the fault as a short read for ReadAt.
    faults.push_back({FileCall::Read, number, number, 0, bytes});
}

void FaultFileSystem::ClearFaults() {
    std::lock_guard<std::mutex> guard(lock);
    // The counters go on from where they are.
    faults.clear();
}

void FaultFileSystem::SetFreeSpace(int64_t bytes) {
    std::lock_guard<std::mutex> guard(lock);
    freeSpace = bytes;
}

void FaultFileSystem::SetLastWriteTime(const std::string& path, uint64_t time) {
    std::lock_guard<std::mutex> guard(lock);
    lastWriteTimes[path] = time;
}

// Faults stay in place and match the restarted numbers, so one that has already fired can fire
// again.
void FaultFileSystem::ResetCounts() {
    std::lock_guard<std::mutex> guard(lock);
    for (uint32_t& count : counts) count = 0;
    reads.clear();
    writes.clear();
}

uint32_t FaultFileSystem::CallCount(FileCall call) const {
    std::lock_guard<std::mutex> guard(lock);
    return counts[static_cast<size_t>(call)];
}

// Returns a copy made under the lock, so the caller can walk it while other threads still read.
std::vector<IoRecord> FaultFileSystem::Reads() const {
    std::lock_guard<std::mutex> guard(lock);
    return reads;
}

std::vector<IoRecord> FaultFileSystem::Writes() const {
    std::lock_guard<std::mutex> guard(lock);
    return writes;
}

// The caller must hold the lock, and the pointer returned is good only while it does, since adding
// or clearing faults changes the vector. When ranges overlap, the fault added first wins.
const FaultFileSystem::Fault* FaultFileSystem::Count(FileCall call) {
    uint32_t number = ++counts[static_cast<size_t>(call)];
    for (const Fault& fault : faults) {
        if (fault.call == call && number >= fault.first && (fault.last == 0 || number <= fault.last)) return &fault;
    }
    return nullptr;
}

FileHandle FaultFileSystem::Open(const char* path, platform::OpenMode mode, uint32_t permissions) {
    {
        std::lock_guard<std::mutex> guard(lock);
        // Errors are returned as negative numbers, so a fault with error 5 answers -5. The inner
        // file system is not touched.
        if (const Fault* fault = Count(FileCall::Open)) return -fault->error;
    }
    return inner.Open(path, mode, permissions);
}

int FaultFileSystem::Close(FileHandle file) {
    {
        std::lock_guard<std::mutex> guard(lock);
        if (const Fault* fault = Count(FileCall::Close)) {
            inner.Close(file);  // the handle is gone either way, as with close()
            return -fault->error;
        }
    }
    return inner.Close(file);
}

int64_t FaultFileSystem::ReadAt(FileHandle file, void* destination, size_t count, uint64_t offset) {
    {
        std::lock_guard<std::mutex> guard(lock);
        // Records the count asked for, before any shortening, and does so for reads that then
        // fail.
        reads.push_back({file, offset, count});
        if (const Fault* fault = Count(FileCall::Read)) {
            if (fault->error != 0) return -fault->error;
            // Only ever lowers the count: with shortBytes 10 a read of 64 becomes 10 and a read of
            // 4 stays 4. With 0 the inner read is asked for no bytes.
            if (fault->shortBytes < count) count = fault->shortBytes;
        }
    }
    return inner.ReadAt(file, destination, count, offset);
}

int64_t FaultFileSystem::WriteAt(FileHandle file, const void* source, size_t count, uint64_t offset) {
    {
        std::lock_guard<std::mutex> guard(lock);
        // Recorded before the fault check, so the list also holds writes that never reached the
        // inner file system.
        writes.push_back({file, offset, count});
        if (const Fault* fault = Count(FileCall::Write)) return -fault->error;
    }
    return inner.WriteAt(file, source, count, offset);
}

// The whole body of a plain forwarding method, return included, so nothing may follow it. The
// inner braces end the guard before the inner call runs.
#define BRZ_PASS_THROUGH(kind, call)                                         \
    {                                                                        \
        std::lock_guard<std::mutex> guard(lock);                             \
        if (const Fault* fault = Count(FileCall::kind)) return -fault->error; \
    }                                                                        \
    return inner.call;

int64_t FaultFileSystem::Size(FileHandle file) { BRZ_PASS_THROUGH(Size, Size(file)) }
int FaultFileSystem::Sync(FileHandle file) { BRZ_PASS_THROUGH(Sync, Sync(file)) }
// Written out because the macro returns at once, while here the time must still be replaced after
// the inner call.
int FaultFileSystem::Stat(const char* path, platform::FileStatus& out) {
    {
        std::lock_guard<std::mutex> guard(lock);
        if (const Fault* fault = Count(FileCall::Stat)) return -fault->error;
    }
    const int result = inner.Stat(path, out);
    ApplyLastWriteTime(path, out);
    return result;
}
int FaultFileSystem::LinkStat(const char* path, platform::FileStatus& out) {
    {
        std::lock_guard<std::mutex> guard(lock);
        if (const Fault* fault = Count(FileCall::LinkStat)) return -fault->error;
    }
    const int result = inner.LinkStat(path, out);
    ApplyLastWriteTime(path, out);
    return result;
}
int FaultFileSystem::Rename(const char* from, const char* to) { BRZ_PASS_THROUGH(Rename, Rename(from, to)) }
int FaultFileSystem::Remove(const char* path) { BRZ_PASS_THROUGH(Remove, Remove(path)) }
int FaultFileSystem::CreateFolder(const char* path, uint32_t permissions) {
    BRZ_PASS_THROUGH(CreateFolder, CreateFolder(path, permissions))
}
int FaultFileSystem::RemoveFolder(const char* path) { BRZ_PASS_THROUGH(RemoveFolder, RemoveFolder(path)) }
int FaultFileSystem::ListFolder(const char* path, std::vector<platform::FolderEntry>& out) {
    BRZ_PASS_THROUGH(ListFolder, ListFolder(path, out))
}

int FaultFileSystem::SyncFolder(const char* path) { BRZ_PASS_THROUGH(SyncFolder, SyncFolder(path)) }

int64_t FaultFileSystem::FreeSpace(const char* path) {
    {
        std::lock_guard<std::mutex> guard(lock);
        if (const Fault* fault = Count(FileCall::FreeSpace)) return -fault->error;
        // An injected fault comes before the set value, and the set value before the inner answer.
        // Zero counts as set, which gives a full disk.
        if (freeSpace >= 0) return freeSpace;
    }
    return inner.FreeSpace(path);
}

// Takes the lock itself, and std::mutex is not recursive, so callers must have released it. It
// goes by out.kind and not by the inner result: a missing file gets no time.
void FaultFileSystem::ApplyLastWriteTime(const char* path, platform::FileStatus& out) {
    std::lock_guard<std::mutex> guard(lock);
    auto found = lastWriteTimes.find(path);
    if (found != lastWriteTimes.end() && out.kind != platform::FileKind::Missing) out.lastWriteTime = found->second;
}

#undef BRZ_PASS_THROUGH

}  // namespace kit
