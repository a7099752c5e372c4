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
    kSaveStatusMissing = 10,    // the file is missing, a name was refused, or deletion failed
    kSaveStatusNoRoot = 13,     // there is no save root
    kSaveStatusNotForced = 15,  // the save file exists and deletion was not forced
};

inline constexpr size_t kSavePathSize = 256;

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
    // Whether the save file folder/name exists: status 0, else status 10.
    static bool GetFileTime(const char* folder, const char* name);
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

// Bytes a save set takes on disk: a main file of mainSize bytes and
// fileCount files of fileSize bytes, in 1024-byte blocks with a 12-byte
// header each, plus two blocks and one block per file (unsigned 32-bit).
uint32_t EstimateSaveSize(uint32_t mainSize, uint32_t fileCount, uint32_t fileSize);
