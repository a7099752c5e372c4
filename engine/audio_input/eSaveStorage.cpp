/*
 * Keeps save sets as folders of checksummed files and reports the outcome of its operations
 * through one shared status word. BuildSavePath checks the names and the length before a path
 * reaches the file system. A file is a 12-byte header followed by the data, and LoadFile checks in
 * turn each header word that WriteFile stores. GetFileTime and GetFreeSpace set the status too, so
 * a function that calls them must assign its own result afterwards. FindNext keeps its place in a
 * single shared listing, so two walks cannot be interleaved.
 */
#include "engine/audio_input/eSaveStorage.h"

#include "cCore/cApplication.h"
#include "cCore/cCrc32.h"
#include "cCore/cString.h"
#include "engine/audio_input/eSoundLog.h"
#include "platform/os/FileSystem.h"
#include "platform/os/Folders.h"
#include "platform/os/Sleep.h"

#include <cstring>
#include <string>
#include <vector>

int32_t eSaveStorage::status = kSaveStatusOk;

namespace {

char dataRoot[kSavePathSize] = "";  // empty: follow the core's data root

constexpr const char* kSaveRootName = "./save";
constexpr const char* kSaveExtension = "sav";

constexpr size_t kTemporarySuffixLength = 4;  // ReplaceFile's "<name>.sav.tmp": never matches "*.sav"

int32_t device = 0;

bool IsFolder(const char* path) {
    platform::FileStatus fileStatus;
    return platform::GetFileSystem().Stat(path, fileStatus) == 0 && fileStatus.kind == platform::FileKind::Folder;
}

bool RootPath(char (&root)[kSavePathSize]) {
    return eSaveStorage::BuildSavePath(root, sizeof(root), SavePathKind::Root, nullptr, nullptr);
}

// Stores the low byte first whatever the processor's byte order: 0x12345678 becomes 78 56 34 12.
// GetWord reads the same order back.
void PutWord(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetWord(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}

bool HasSaveExtension(const std::string& name) {
    const std::string suffix = std::string(".") + kSaveExtension;
    // The strict size test refuses a bare ".sav" with no name before it. The comparison is
    // case-sensitive, so "A.SAV" is not listed.
    return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The listing FindNext walks: taken whole from the folder at its first call.
struct Listing {
    bool running = false;
    std::string folder;
    std::vector<std::string> names;
    size_t next = 0;
};
Listing listing;

void StartListing(const char* folder) {
    listing = Listing{};
    // Set before anything can fail, so a folder that cannot be listed counts as an empty listing
    // and the walk simply ends.
    listing.running = true;
    listing.folder = folder;
    char path[kSavePathSize];
    const bool root = folder[0] == 0;
    if (root ? !RootPath(path) : !eSaveStorage::BuildSavePath(path, sizeof(path), SavePathKind::Folder, folder,
                                                              nullptr)) {
        return;
    }
    std::vector<platform::FolderEntry> entries;
    if (platform::GetFileSystem().ListFolder(path, entries) < 0) return;
    for (platform::FolderEntry& entry : entries) {
        // The kind is the entry's own: a link is listed as a link and left out.
        const bool wanted = root ? entry.kind == platform::FileKind::Folder
                                 : entry.kind == platform::FileKind::File && HasSaveExtension(entry.name);
        // At most 63 characters pass, which leaves room for the terminating zero when FindNext
        // copies the name out.
        if (wanted && entry.name.size() < kSaveNameSize && eSaveStorage::IsValidSaveName(entry.name.c_str())) {
            listing.names.push_back(std::move(entry.name));
        }
    }
}

}  // namespace

void eSaveStorage::SetDataRoot(const char* root) {
    StrCopy(dataRoot, root);
}

const char* eSaveStorage::GetDataRoot() {
    if (dataRoot[0] != 0) return dataRoot;
    const char* core = DataFolder();
    // The result is never empty. An empty root would make the joined path start with "/" and point
    // at the top of the file system.
    return core[0] != 0 ? core : ".";
}

bool eSaveStorage::IsValidSaveName(const char* name) {
    if (name == nullptr || name[0] == 0 || std::strcmp(name, ".") == 0 || std::strstr(name, "..") != nullptr) {
        return false;
    }
    // Bytes are compared unsigned, so those from 0x80 up, as in UTF-8 names, are accepted instead
    // of counting as negative and failing the control-character test.
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c != 0; ++c) {
        if (*c < 0x20 || *c == 0x7F || *c == '/' || *c == '\\' || *c == ':') return false;
    }
    return true;
}

bool eSaveStorage::BuildSavePath(char* out, size_t size, SavePathKind kind, const char* folder, const char* name) {
    if (out == nullptr || size == 0) return false;
    // Cleared before the checks, so each later refusal leaves an empty text rather than an old or
    // partial path.
    out[0] = 0;
    // The full length is worked out before anything is written, so a path is never cut short. With
    // root ".", folder "A" and name "Save1.sav" it is 8 + 2 + 14 = 24, for
    // "././save/A/Save1.sav.sav".
    size_t length = std::strlen(GetDataRoot()) + 1 + std::strlen(kSaveRootName);
    if (kind != SavePathKind::Root) {
        if (!IsValidSaveName(folder)) return false;
        length += 1 + std::strlen(folder);
    }
    if (kind == SavePathKind::File) {
        if (!IsValidSaveName(name)) return false;
        length += 1 + std::strlen(name) + 1 + std::strlen(kSaveExtension);
    }
    // The length leaves out the terminating zero, so a path exactly as long as the buffer does not
    // fit either.
    if (length >= size) return false;
    switch (kind) {
    case SavePathKind::Root: StrFormatN(out, size, "%s/%s", GetDataRoot(), kSaveRootName); break;
    case SavePathKind::Folder: StrFormatN(out, size, "%s/%s/%s", GetDataRoot(), kSaveRootName, folder); break;
    case SavePathKind::File:
        StrFormatN(out, size, "%s/%s/%s/%s.%s", GetDataRoot(), kSaveRootName, folder, name, kSaveExtension);
        break;
    }
    return true;
}

bool eSaveStorage::IsAvailable() {
    char root[kSavePathSize];
    return BuildSavePath(root, sizeof(root), SavePathKind::Root, nullptr, nullptr) && IsFolder(root);
}

bool eSaveStorage::CheckAvailable() {
    status = IsAvailable() ? kSaveStatusOk : kSaveStatusNoRoot;
    return true;
}

void eSaveStorage::ClearStatus() {
    status = kSaveStatusOk;
}

bool eSaveStorage::IsBusy() {
    status = kSaveStatusOk;
    return false;
}

void eSaveStorage::Format() {
    // Blocks the calling thread for 100 ms before any check, as WriteFile and DeleteSave also do,
    // so even a refused call takes that long.
    platform::SleepMilliseconds(100);
    char root[kSavePathSize];
    if (!RootPath(root)) {
        status = kSaveStatusFormatFailed;
        return;
    }
    platform::FileStatus fileStatus;
    if (platform::GetFileSystem().LinkStat(root, fileStatus) == 0 && fileStatus.kind != platform::FileKind::Missing) {
        static_cast<void>(platform::DeleteTree(root));
    }
    static_cast<void>(platform::CreateFolders(root));
    status = IsFolder(root) ? kSaveStatusOk : kSaveStatusFormatFailed;
}

void eSaveStorage::SelectDevice(int32_t) {
    device = 0;
    status = kSaveStatusOk;
}

int32_t eSaveStorage::GetDevice() {
    return device;
}

void eSaveStorage::LoadFile(const eSaveLoadRequest& request) {
    platform::SleepMilliseconds(0);
    if (!IsAvailable()) {
        status = kSaveStatusNoRoot;
        return;
    }
    char path[kSavePathSize];
    platform::FileSystem& fileSystem = platform::GetFileSystem();
    // A refused name becomes an invalid handle, so it ends in the same missing status as a file
    // that cannot be opened.
    const platform::FileHandle file =
        BuildSavePath(path, sizeof(path), SavePathKind::File, request.folder, request.name)
            ? fileSystem.Open(path, platform::OpenMode::Read, 0)
            : platform::kInvalidFile;
    if (file < 0) {
        status = kSaveStatusMissing;
        return;
    }
    // The data goes to scratch first: a damaged file leaves the caller's block as it was.
    uint8_t header[kSaveHeaderBytes];
    // Serves both as the failure flag and as the reason for the log. Null means good so far, and
    // all outcomes meet at the single Close below.
    const char* damage = nullptr;
    std::vector<uint8_t> scratch;
    if (fileSystem.ReadAt(file, header, sizeof(header), 0) != static_cast<int64_t>(sizeof(header))) {
        damage = "a short header";
    } else if (GetWord(header) != request.checkWord) {
        damage = "another check word";
    } else if (GetWord(header + 8) != request.size) {
        damage = "another data size";
    } else {
        // The header's size already equals the requested one here, so a corrupt size word cannot
        // decide how much memory is taken.
        scratch.resize(request.size);
        if (fileSystem.ReadAt(file, scratch.data(), scratch.size(), sizeof(header)) !=
            static_cast<int64_t>(request.size)) {
            damage = "short data";
        } else if (Crc32(scratch.data(), scratch.size(), 0xFFFFFFFFu) != GetWord(header + 4)) {
            damage = "a CRC mismatch";
        }
    }
    static_cast<void>(fileSystem.Close(file));
    if (damage != nullptr) {
        SoundLog("eSaveStorage: %s is damaged (%s)", path, damage);
        status = kSaveStatusDamaged;
        return;
    }
    // With size 0 both pointers may be null, and memcpy must not be given null even for zero
    // bytes.
    if (request.size > 0) std::memcpy(request.buffer, scratch.data(), request.size);
    status = kSaveStatusOk;
}

void eSaveStorage::WriteFile(const eSaveWriteRequest& request) {
    platform::SleepMilliseconds(100);
    if (!IsAvailable()) {
        status = kSaveStatusNoRoot;
        return;
    }
    char path[kSavePathSize];
    char folderPath[kSavePathSize];
    // The temporary file's name is four characters longer than the target's, so the target path
    // may have at most 251 characters in the 256-byte buffer.
    if (!BuildSavePath(path, sizeof(path), SavePathKind::File, request.folder, request.name) ||
        !BuildSavePath(folderPath, sizeof(folderPath), SavePathKind::Folder, request.folder, nullptr) ||
        std::strlen(path) + kTemporarySuffixLength >= sizeof(path)) {
        status = kSaveStatusCannotWrite;
        return;
    }
    // Only a regular file counts as existing. The status this call sets is replaced on each path
    // below.
    const bool exists = GetFileTime(request.folder, request.name);
    if (exists && !request.overwrite) {
        status = kSaveStatusNotForced;
        return;
    }
    if (!exists) {
        // A profile file (named like its folder) needs two blocks of room beyond its own, a save file four.
        const uint64_t blocks = (static_cast<uint64_t>(request.size) + 1035u) / kSaveBlockBytes;
        const uint64_t spare = std::strcmp(request.folder, request.name) == 0 ? 2 : 4;
        // GetFreeSpace reports at most 50000 blocks, so a new file needing more than that, spare
        // included, is refused however large the disk is.
        if (GetFreeSpace() < (blocks + spare) * kSaveBlockBytes) {
            status = kSaveStatusNoSpace;
            return;
        }
    }
    uint8_t header[kSaveHeaderBytes];
    PutWord(header, request.checkWord);
    // The starting value must be the same as in LoadFile, or every file written here would load as
    // damaged.
    PutWord(header + 4, Crc32(request.data, request.size, 0xFFFFFFFFu));
    PutWord(header + 8, request.size);
    const platform::FilePiece pieces[] = {{header, sizeof(header)}, {request.data, request.size}};
    // The first save of a set has no folder yet, so the folder is made before the file is put in
    // place.
    if (!platform::CreateFolders(folderPath) || !platform::ReplaceFile(path, folderPath, pieces, 2)) {
        SoundLog("eSaveStorage: writing %s failed; the old file stays", path);
        status = kSaveStatusCannotWrite;
        return;
    }
    status = kSaveStatusOk;
}

bool eSaveStorage::GetFileTime(const char* folder, const char* name, uint64_t* time) {
    char path[kSavePathSize];
    platform::FileStatus fileStatus;
    const bool exists = BuildSavePath(path, sizeof(path), SavePathKind::File, folder, name) &&
                        platform::GetFileSystem().Stat(path, fileStatus) == 0 &&
                        fileStatus.kind == platform::FileKind::File;
    // The time is written only for an existing file; otherwise the caller's variable keeps its
    // value.
    if (exists && time != nullptr) *time = fileStatus.lastWriteTime;
    status = exists ? kSaveStatusOk : kSaveStatusMissing;
    return exists;
}

bool eSaveStorage::FindNext(const char* folder, char (&name)[kSaveNameSize], uint64_t* time) {
    name[0] = 0;
    if (folder == nullptr) folder = "";
    if (!IsAvailable()) {
        listing = Listing{};
        status = kSaveStatusNoRoot;
        return false;
    }
    // Asking for another folder drops the unfinished walk, and returning to the first folder
    // starts it from the beginning.
    if (!listing.running || listing.folder != folder) StartListing(folder);
    while (listing.next < listing.names.size()) {
        // The position moves on before the entry is checked, so an entry that is passed over is
        // not tried again.
        const std::string& entry = listing.names[listing.next++];
        char path[kSavePathSize];
        // Listed file names already end in ".sav", and the File kind would add a second one. The
        // name is therefore appended to the folder's path by hand.
        const bool built = folder[0] == 0
                               ? BuildSavePath(path, sizeof(path), SavePathKind::Folder, entry.c_str(), nullptr)
                               : BuildSavePath(path, sizeof(path), SavePathKind::Folder, folder, nullptr) &&
                                     StrFormatN(path + std::strlen(path), sizeof(path) - std::strlen(path), "/%s",
                                                entry.c_str()) >= 0;
        platform::FileStatus fileStatus;
        // An entry gone or turned into a link since the listing is passed over.
        if (!built || platform::GetFileSystem().LinkStat(path, fileStatus) != 0 ||
            fileStatus.kind == platform::FileKind::Missing || fileStatus.kind == platform::FileKind::Link) {
            continue;
        }
        // A file is reported with its ".sav" on, while BuildSavePath adds the extension itself to
        // the names it is given.
        StrCopy(name, entry.c_str());
        if (time != nullptr) *time = fileStatus.lastWriteTime;
        return true;
    }
    // Clearing the listing also clears running, which makes the next call read the folder afresh.
    listing = Listing{};
    status = kSaveStatusOk;
    return false;
}

uint32_t eSaveStorage::GetFreeSpace() {
    char root[kSavePathSize];
    if (!RootPath(root) || !IsFolder(root)) {
        status = kSaveStatusNoRoot;
        return 0;
    }
    status = kSaveStatusOk;
    const int64_t bytes = platform::GetFileSystem().FreeSpace(root);
    if (bytes < 0) return 0;
    // The cap also keeps the value within 32 bits for volumes of any size.
    return bytes > kSaveFreeSpaceCap ? kSaveFreeSpaceCap : static_cast<uint32_t>(bytes);
}

uint32_t eSaveStorage::GetSpaceNeeded(const char* folder, uint32_t mainSize, int32_t slotCount, uint32_t slotSize) {
    if (!IsAvailable()) {
        status = kSaveStatusNoRoot;
        return 0;
    }
    status = kSaveStatusOk;
    const bool mainExists = GetFileTime(folder, folder);
    int64_t existing = 0;
    // GetFileTime leaves either the ok or the missing status, and both let the count go on. A
    // missing slot is an expected answer here, so the status is put back to ok after the loop.
    for (int32_t i = 1; i <= slotCount && (status == kSaveStatusOk || status == kSaveStatusMissing); ++i) {
        char name[kSaveNameSize];
        SaveSlotFileName(name, i);
        if (GetFileTime(folder, name)) ++existing;
    }
    if (status == kSaveStatusMissing) status = kSaveStatusOk;
    if (status != kSaveStatusOk) return 0;
    const int64_t missing = (slotCount > 0 ? slotCount : 0) - existing;
    // Each missing slot costs its own blocks plus one more, and an existing main file cancels out.
    // With the main file present, one of 3 slots existing and a slotSize of 2000, that is 2 * 2 +
    // 2 = 6 blocks, or 6144 bytes.
    const int64_t blocks = static_cast<int64_t>(SaveBlocksOf(slotSize)) * missing -
                           SaveBlocksOf(mainExists ? mainSize : 0) + SaveBlocksOf(mainSize) + missing;
    const int64_t needed = blocks * kSaveBlockBytes;
    if (static_cast<int64_t>(GetFreeSpace()) < needed) {
        // GetFreeSpace has just set the status again. If the root vanished in the meantime, its
        // no-root status is kept and not turned into a lack of space.
        if (status == kSaveStatusOk) status = kSaveStatusNoSpace;
        return needed > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(needed);
    }
    status = kSaveStatusOk;
    return 0;
}

void eSaveStorage::DeleteSave(const char* folder, const char* name, bool force) {
    platform::SleepMilliseconds(100);
    if (!IsAvailable()) {
        status = kSaveStatusNoRoot;
        return;
    }
    char filePath[kSavePathSize];
    if (!BuildSavePath(filePath, sizeof(filePath), SavePathKind::File, folder, name)) {
        status = kSaveStatusMissing;
        return;
    }
    if (!force && GetFileTime(folder, name)) {
        status = kSaveStatusNotForced;
        return;
    }
    if (StrCompare(folder, name, false) == 0) {
        // The whole save folder; a folder that is a link loses only the link.
        char folderPath[kSavePathSize];
        if (!BuildSavePath(folderPath, sizeof(folderPath), SavePathKind::Folder, folder, nullptr)) {
            status = kSaveStatusMissing;
            return;
        }
        // Status 0 only when a folder was there and is gone now.
        platform::FileSystem& fileSystem = platform::GetFileSystem();
        platform::FileStatus fileStatus;
        // LinkStat looks at the entry itself, so a link standing in the folder's place counts as
        // present.
        if (fileSystem.LinkStat(folderPath, fileStatus) != 0 || fileStatus.kind == platform::FileKind::Missing) {
            status = kSaveStatusMissing;
            return;
        }
        platform::DeleteTree(folderPath);
        // A missing entry shows as a successful LinkStat with the kind Missing. If the call itself
        // fails, the deletion is not confirmed and the status becomes missing.
        const bool gone =
            fileSystem.LinkStat(folderPath, fileStatus) == 0 && fileStatus.kind == platform::FileKind::Missing;
        status = gone ? kSaveStatusOk : kSaveStatusMissing;
        return;
    }
    status = platform::GetFileSystem().Remove(filePath) == 0 ? kSaveStatusOk : kSaveStatusMissing;
}

// The extension is part of the name, and BuildSavePath adds its own, so slot 1 lies on disk as
// "Save1.sav.sav".
void SaveSlotFileName(char (&out)[kSaveNameSize], int32_t n) {
    StrFormatN(out, sizeof(out), "Save%i.sav", n);
}

// Works from the sizes alone, without looking at the disk as GetSpaceNeeded does. A main file of
// 2000 bytes and 3 files of 500 give 2 + 2 + 3 * (1 + 1) = 10 blocks, or 10240 bytes.
uint32_t EstimateSaveSize(uint32_t mainSize, uint32_t fileCount, uint32_t fileSize) {
    auto blocks = [](uint32_t bytes) { return (bytes + 1035u) >> 10; };
    return 1024u * (blocks(mainSize) + 2u + fileCount * (blocks(fileSize) + 1u));
}
