#pragma once
// The save storage on disk: save folders under "./save" below the data root,
// one per save set, holding "<name>.sav" files. Every operation sets the one
// status word that scripts and the interface read afterwards. Every folder
// and file name that becomes part of a path is checked first, so no name can
// reach outside its save folder. Main thread only.
#include <cstddef>
#include <cstdint>

enum : int32_t {
    kSaveStatusOk = 0,
    kSaveStatusNoSpace = 8,       // not enough free space for the write
    kSaveStatusMissing = 10,      // the file is missing, a name was refused, or deletion failed
    kSaveStatusDamaged = 11,      // wrong check word, wrong size, short, or a CRC mismatch
    kSaveStatusNoRoot = 13,       // there is no save root
    kSaveStatusFormatFailed = 14, // the save root could not be created
    kSaveStatusNotForced = 15,    // the save file exists and deletion or overwriting was not asked for
    kSaveStatusCannotWrite = 16,  // the file could not be written, or its name was refused
};

inline constexpr size_t kSavePathSize = 256;
inline constexpr uint32_t kSaveBlockBytes = 1024;
inline constexpr uint32_t kSaveHeaderBytes = 12;  // check word, CRC-32 of the data, data size
// Free space is reported up to this many bytes (50000 blocks).
inline constexpr uint32_t kSaveFreeSpaceCap = 51200000;
// The longest name FindNext reports (with its terminating zero).
inline constexpr size_t kSaveNameSize = 64;

// What LoadFile reads: the file folder/name, whose check word must be
// checkWord and whose data size must be size; the data goes to buffer.
struct eSaveLoadRequest {
    const char* folder = nullptr;
    const char* name = nullptr;
    uint32_t checkWord = 0;
    void* buffer = nullptr;
    uint32_t size = 0;
};

// What WriteFile writes: size bytes of data with the check word into
// folder/name, replacing an existing file only with overwrite.
struct eSaveWriteRequest {
    const char* folder = nullptr;
    const char* name = nullptr;
    uint32_t checkWord = 0;
    const void* data = nullptr;
    uint32_t size = 0;
    bool overwrite = false;
};

enum class SavePathKind : uint32_t {
    Root = 0,    // <data root>/./save
    Folder = 1,  // <data root>/./save/<folder>
    File = 2,    // <data root>/./save/<folder>/<name>.sav
};

class eSaveStorage {
public:
    static int32_t status;

    // The data root the save root lies under: the one set here, else the
    // core's data root, else "." (null or empty follows the core again).
    static void SetDataRoot(const char* dataRoot);
    static const char* GetDataRoot();

    // Whether the save root is a folder.
    static bool IsAvailable();
    // Status 0 with a save root, else 13; true.
    static bool CheckAvailable();
    static void ClearStatus();
    // The disk never has an operation pending: status 0, false.
    static bool IsBusy();
    // Deletes the save root with everything in it and creates it again:
    // status 0, else 14.
    static void Format();
    // The storage device; this platform has one, so it becomes 0.
    static void SelectDevice(int32_t device);
    static int32_t GetDevice();

    // Reads the file of the request. The caller's buffer changes only when
    // the whole file is good (status 0); else 13, 10 or 11.
    static void LoadFile(const eSaveLoadRequest& request);
    // Writes the file of the request through a temporary beside it that is
    // renamed over the target once complete, so a failed write leaves the
    // old file as it was. Status 0, 13, 15, 8 or 16.
    static void WriteFile(const eSaveWriteRequest& request);

    // Whether the save file folder/name exists: status 0 and its last-write
    // time (nanoseconds since 1970) into time when given, else status 10.
    static bool GetFileTime(const char* folder, const char* name, uint64_t* time = nullptr);
    // One entry per call: with an empty or null folder the save folders of
    // the root, else the "*.sav" files of the folder; links and names that
    // cannot become paths are never listed. True with the name and its
    // last-write time; at the end status 0 and false, and the next call
    // starts again. Asking for another folder starts that folder's listing.
    // Without a root status 13 and false.
    static bool FindNext(const char* folder, char (&name)[kSaveNameSize], uint64_t* time);
    // Free bytes on the save root's volume, at most kSaveFreeSpaceCap (0 when
    // it cannot be asked); without a root 0 and status 13.
    static uint32_t GetFreeSpace();
    static uint32_t GetBlockSize() { return kSaveBlockBytes; }
    // For a save set of a main file named like its folder and slotCount slot
    // files (SaveSlotFileName 1..slotCount): 0 and status 0 when the free
    // space holds what is missing of it, else the bytes needed and status 8;
    // 0 and status 13 without a root.
    static uint32_t GetSpaceNeeded(const char* folder, uint32_t mainSize, int32_t slotCount, uint32_t slotSize);
    // Deletes the save file folder/name, or, when folder and name are equal,
    // the save folder with everything in it (links are removed, never
    // followed). Sets the status only.
    static void DeleteSave(const char* folder, const char* name, bool force);

    // The path of the given kind into out, of size characters. False when a
    // name the kind uses is refused (IsValidSaveName) or the path does not
    // fit; out is the empty text then.
    [[nodiscard]] static bool BuildSavePath(char* out, size_t size, SavePathKind kind, const char* folder,
                                            const char* name);
    // False for null, empty, ".", and names containing "..", '/', '\\', ':'
    // or a control character.
    [[nodiscard]] static bool IsValidSaveName(const char* name);
};

// The file name of save slot n (from 1): "Save%i.sav".
void SaveSlotFileName(char (&out)[kSaveNameSize], int32_t n);
// The 1024-byte blocks a file of n data bytes takes with its header.
inline uint32_t SaveBlocksOf(uint32_t n) {
    return (n + 1035u) >> 10;
}

// Bytes a save set takes on disk: a main file of mainSize bytes and
// fileCount files of fileSize bytes, in 1024-byte blocks with a 12-byte
// header each, plus two blocks and one block per file (unsigned 32-bit).
uint32_t EstimateSaveSize(uint32_t mainSize, uint32_t fileCount, uint32_t fileSize);
