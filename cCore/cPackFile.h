#pragma once
// The packed data file "data.pak" under the data root: a 16-byte header, a
// directory of folder nodes, file entries and strings, then the files'
// contents on block boundaries. The directory is read once into the pool
// "Pack File Pool" and kept as read; index tables built beside it give each
// folder node its first file entry and first subfolder node and each entry
// its first block. Every field is checked when the pack is opened, so
// lookups never leave the directory. All operations take the file lock.
#include <cstdint>

class cFile;
class cStaticMemPool;

class cPackFile {
public:
    static constexpr uint32_t kRootNode = 0;
    static constexpr uint32_t kHeaderBytes = 16;
    static constexpr uint32_t kNodeBytes = 24;
    static constexpr uint32_t kEntryBytes = 8;
    static constexpr uint32_t kMaxFolderDepth = 64;

    // Closes any open pack, then opens the data root's "data.pak". True when
    // there is no such file (the program reads loose files) or it was read and
    // every check passed; false, with one log line naming the failed check,
    // when it exists but cannot be read, is damaged, or cannot be allocated.
    [[nodiscard]] static bool Open();
    // Gives back the directory's pool and closes the pack's file.
    static void Close();
    // Looks a path relative to the folder node up (one leading separator
    // skipped; folder and file names compared whole, without ASCII case; id
    // entries named "%08X%08X.%s"). False when no pack is open or the tree
    // does not hold the path.
    static bool FindEntry(uint32_t node, const char* path, uint32_t* firstBlock, uint32_t* size);

    static bool IsOpen();
    static uint32_t GetBlockSize();
    // The open data.pak's own record, or null.
    static cFile* GetFile();
    static uint32_t GetFileCount();
    static uint32_t GetFolderCount();
    // The check the last failed Open named, or "" after a successful one.
    static const char* GetLastFailure();
};
