// cObject's own file: its path, whether it may be saved, saving through a
// temporary file beside the target and loading.
#include "cCore/cObject.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cFileStream.h"
#include "platform/os/FileSystem.h"
#include "platform/os/Path.h"

#include <cstdio>
#include <string>

namespace {

constexpr const char* kTemporarySuffix = ".tmp";

// Per thread: the loader thread and the main thread load objects side by side.
thread_local cFile::OpenFailure lastLoadOpenFailure = cFile::OpenFailure::None;

}  // namespace

bool cObject::GetObjectFilePath(char* out) const {
    return BuildObjectFilePath(GetType(), &id, (flags & kPlatformFile) != 0, (flags & kLocalised) != 0, out);
}

bool cObject::CanSave() const {
    if ((flags & (kNeverSaved | kPlaceholder)) != 0) {
        return false;
    }
    const cType* type = GetType();
    if (type == nullptr || !type->IsStandalone()) {
        return false;
    }
    char path[kObjectPathSize];
    if (!GetObjectFilePath(path)) {
        return false;
    }
    std::string resolved;
    if (!platform::ResolvePath(path, platform::PathUse::Read, resolved)) {
        return true;  // no such file yet
    }
    return !platform::IsReadOnly(resolved.c_str());
}

bool cObject::SaveToFile() {
    if ((flags & kPlaceholder) != 0) {
        return true;  // a stand-in is never written over the real file
    }
    char path[kObjectPathSize];
    if (!GetObjectFilePath(path)) {
        return false;
    }
    // The old file stays in place until the new one is complete.
    std::string target;
    platform::ResolvePath(path, platform::PathUse::Write, target);
    if (target.empty() || target.size() + 4 >= kObjectPathSize ||
        (platform::PathExists(target.c_str()) && platform::IsReadOnly(target.c_str()))) {
        return false;
    }
    std::string temporary = target + kTemporarySuffix;
    cFileStream stream;
    if (!stream.OpenForWriting(temporary.c_str())) {
        stream.Close(false);
        platform::GetFileSystem().Remove(temporary.c_str());
        return false;
    }
    cChunkWriter header;
    header.Begin(stream, kObjectHeaderVersion);
    cChunkWriter info;
    info.Begin(stream, kObjectInfoVersion);
    info.WriteUInt32(static_cast<uint32_t>(stream.GetOffset()));
    stamp = static_cast<uint16_t>(NewUniqueWord());
    info.WriteUInt32(stamp);
    id.Write(info);
    name.Write(info);
    info.WriteUInt32(GetType()->id);
    info.WriteUInt32(GetInfoTag());
    info.WriteUInt32(loadSize);
    info.End();
    Write(stream);
    header.End();
    bool written = stream.Close(false);
    platform::FileSystem& fileSystem = platform::GetFileSystem();
    if (!written || fileSystem.Rename(temporary.c_str(), target.c_str()) < 0) {
        fileSystem.Remove(temporary.c_str());
        return false;
    }
    flags &= static_cast<uint16_t>(~kNamesLeftOut);
    return true;
}

cFile::OpenFailure LastObjectLoadOpenFailure() {
    return lastLoadOpenFailure;
}

bool cObject::LoadFromFile() {
    char path[kObjectPathSize];
    if (!GetObjectFilePath(path)) {
        lastLoadOpenFailure = cFile::OpenFailure::NotOpened;
        return false;
    }
    cFileStream stream;
    if (!stream.OpenForReading(path)) {
        lastLoadOpenFailure = stream.openFailure;
        return false;  // missing, or not an object file: the object is unchanged
    }
    bool result = false;
    {
        cChunkReader header;
        cObjectInfo info;
        const uint32_t classId = GetType()->id;
        if (header.Begin(stream, kObjectHeaderVersion, 0)) {
            const uint64_t infoAt = stream.GetOffset();
            if (ReadObjectInfo(stream, &info)) {
                if (info.classId != classId) {
                    // Another class's file at this object's path: its bytes are not read.
                    stream.Report(infoAt, "the object info names class %u, not class %u", info.classId, classId);
                } else {
                    flags &= static_cast<uint16_t>(~kNamesLeftOut);
                    result = Read(stream, cMemPool::FindOwner(this));
                    stamp = info.stamp;
                }
            }
        }
        if (!result) {
            // One line per failed load: unless a reader named the damage already.
            stream.Report(stream.GetOffset(), "object of class %u not loaded", classId);
        }
        if (header.IsOpen()) {
            header.Skip();
        }
    }
    // Marked loaded even when the read failed: the file was this object's.
    flags |= kLoaded;
    stream.Close(true);
    lastLoadOpenFailure = cFile::OpenFailure::None;  // after the reads of what it references
    return result;
}
