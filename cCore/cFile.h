#pragma once
// Files: a table of four records through which every data file is read and
// written. A loose file is read through two 32 KB buffers filled one buffer
// ahead of the reader; an entry of the open data.pak is a window (base and
// size) into the pack's own record. One recursive lock guards every open,
// close, read and write. A failed disk read is not returned to the reader as
// an error: it sets a flag that GetDiskStatus reports, and the read delivers
// fewer bytes. A failed open off the main thread (platform::IsMainThread, as
// recorded by core start-up) counts as a disk read error too.
#include "platform/os/ThreadId.h"

#include <cstddef>
#include <cstdint>

class cFile {
public:
    static constexpr uint32_t kTableSize = 4;
    static constexpr uint32_t kBufferBytes = 32768;
    static constexpr size_t kPathSize = 256;  // paths of 256 characters or more are refused

    uint8_t writeMode = 0;              // 1 when opened for writing
    uint8_t* buffers[2] = {};           // 32 KB each, 4 KB aligned; null when not reading
    uint32_t currentBuffer = 0;         // the buffer the reader consumes
    uint32_t bufferPosition = 0;        // next byte within the current buffer
    uint32_t bufferOffsets[2] = {};     // file offset of each buffer's first byte
    uint32_t bufferFilled[2] = {};      // bytes the last read of each buffer delivered
    uint32_t fileSize = 0;              // size of the operating-system file
    int handle = -1;                    // operating-system file, -1 when none
    uint32_t base = 0;                  // first byte within the operating-system file
    uint32_t size = 0;                  // size of the file or pack entry
    uint32_t position = 0;              // next byte, counted in the operating-system file
    uint8_t inPack = 0;                 // 1 for an entry of data.pak

    // Why an open for reading gave no file.
    enum class OpenFailure : uint8_t { None, NotOpened, TableFull };

    // Opens for reading: an entry of data.pak when the path lies under the
    // data root and the pack holds it, else the loose file (any letter case
    // of its path). Null when no record is free, the path does not fit, or
    // the file cannot be opened; why is then set, when given.
    static cFile* Open(const char* path, OpenFailure* why = nullptr);
    // Creates or empties the file for writing. Null when it exists and is
    // read-only, no record is free, the path does not fit, or it cannot be created.
    static cFile* OpenForWriting(const char* path);
    // Copies up to count bytes from the position and advances it by the bytes
    // delivered, which stop at the end of the file or entry and after a failed
    // disk read; the rest of destination is zero-filled.
    static uint32_t Read(cFile* file, void* destination, uint32_t count);
    // Writes at the position and advances it; returns the bytes written,
    // fewer than count when the write failed.
    static uint32_t Write(cFile* file, const void* source, uint32_t count);
    // Closes the operating-system file and frees the record; null is ignored.
    static void Close(cFile* file);

    // The table itself, for start-up checks and tests.
    static cFile* Table();
    // Closes every record: the core's shutdown, after closing the pack.
    static void CloseAll();

    bool IsFree() const { return handle < 0 && inPack == 0; }
};

// The core's names for the one main-thread record, which the platform layer
// keeps: core start-up records its thread.
inline void RecordMainThread() { platform::RecordMainThread(); }
inline bool IsMainThread() { return platform::IsMainThread(); }

// 4 after a disk read error, else 5.
uint32_t GetDiskStatus();
// A disk read error as the read path records it (also for the pack's reads).
void SetDiskReadError();
// The game never clears the flag; tests do, between cases.
void ClearDiskReadErrorForTests();

// Creates one folder for each prefix of path that ends in '\' or '/';
// folders that exist are kept. Existing folders are matched in any case.
void CreateFolders(const char* path);
// Deletes the folder with everything in it, then the folder; symbolic links
// are removed, never followed. 0 on success, -1 on failure.
int DeleteFolderTree(const char* path);
// The path up to its last '\' or '/' (excluded); empty when there is none.
// False, with out empty, when it does not fit outSize.
bool GetFolderOfPath(const char* path, char* out, size_t outSize);
// The part after the last '\', '/' or ':', without the extension from its
// last '.'. False, with out empty, when it does not fit outSize.
bool GetFileTitle(const char* path, char* out, size_t outSize);

template <size_t N> bool GetFolderOfPath(const char* path, char (&out)[N]) { return GetFolderOfPath(path, out, N); }
template <size_t N> bool GetFileTitle(const char* path, char (&out)[N]) { return GetFileTitle(path, out, N); }

namespace platform {
class RecursiveMutex;
}
// The file lock: every file operation takes it; it is recursive and, like
// every process-wide lock of the core, never destroyed (platform::ProcessLock).
platform::RecursiveMutex& FileLock();
