#include "engine/audio_input/eSaveStorage.h"

#include "cCore/cApplication.h"
#include "cCore/cString.h"
#include "platform/os/FileSystem.h"
#include "platform/os/Folders.h"
#include "platform/os/Sleep.h"

#include <cstring>

int32_t eSaveStorage::status = kSaveStatusOk;

namespace {

char dataRoot[kSavePathSize] = "";  // empty: follow the core's data root

constexpr const char* kSaveRootName = "./save";
constexpr const char* kSaveExtension = "sav";

bool IsFolder(const char* path) {
    platform::FileStatus fileStatus;
    return platform::GetFileSystem().Stat(path, fileStatus) == 0 && fileStatus.kind == platform::FileKind::Folder;
}

}  // namespace

void eSaveStorage::SetDataRoot(const char* root) {
    StrCopy(dataRoot, root);
}

const char* eSaveStorage::GetDataRoot() {
    if (dataRoot[0] != 0) return dataRoot;
    const char* core = DataFolder();
    return core[0] != 0 ? core : ".";
}

bool eSaveStorage::IsValidSaveName(const char* name) {
    if (name == nullptr || name[0] == 0 || std::strcmp(name, ".") == 0 || std::strstr(name, "..") != nullptr) {
        return false;
    }
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c != 0; ++c) {
        if (*c < 0x20 || *c == 0x7F || *c == '/' || *c == '\\' || *c == ':') return false;
    }
    return true;
}

bool eSaveStorage::BuildSavePath(char* out, size_t size, SavePathKind kind, const char* folder, const char* name) {
    if (out == nullptr || size == 0) return false;
    out[0] = 0;
    size_t length = std::strlen(GetDataRoot()) + 1 + std::strlen(kSaveRootName);
    if (kind != SavePathKind::Root) {
        if (!IsValidSaveName(folder)) return false;
        length += 1 + std::strlen(folder);
    }
    if (kind == SavePathKind::File) {
        if (!IsValidSaveName(name)) return false;
        length += 1 + std::strlen(name) + 1 + std::strlen(kSaveExtension);
    }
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

bool eSaveStorage::GetFileTime(const char* folder, const char* name) {
    char path[kSavePathSize];
    platform::FileStatus fileStatus;
    const bool exists = BuildSavePath(path, sizeof(path), SavePathKind::File, folder, name) &&
                        platform::GetFileSystem().Stat(path, fileStatus) == 0 &&
                        fileStatus.kind == platform::FileKind::File;
    status = exists ? kSaveStatusOk : kSaveStatusMissing;
    return exists;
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
        if (fileSystem.LinkStat(folderPath, fileStatus) != 0 || fileStatus.kind == platform::FileKind::Missing) {
            status = kSaveStatusMissing;
            return;
        }
        platform::DeleteTree(folderPath);
        const bool gone =
            fileSystem.LinkStat(folderPath, fileStatus) == 0 && fileStatus.kind == platform::FileKind::Missing;
        status = gone ? kSaveStatusOk : kSaveStatusMissing;
        return;
    }
    status = platform::GetFileSystem().Remove(filePath) == 0 ? kSaveStatusOk : kSaveStatusMissing;
}

uint32_t EstimateSaveSize(uint32_t mainSize, uint32_t fileCount, uint32_t fileSize) {
    auto blocks = [](uint32_t bytes) { return (bytes + 1035u) >> 10; };
    return 1024u * (blocks(mainSize) + 2u + fileCount * (blocks(fileSize) + 1u));
}
