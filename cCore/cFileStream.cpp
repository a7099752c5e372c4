/*
 * Stores and reads object files through one cFile that the stream owns while it is open. Opening
 * to write puts down the magic and version, Close adds the end marker and syncs, and the chunk
 * classes work in between through ReadRaw, WriteRaw and Seek. Opening to read checks the header
 * first and keeps the file only if it matches. Positions are absolute in the operating-system
 * file, so an entry of a pack starts at its base and not at 0. LoadObjectFile runs the read path
 * just far enough to get the info chunk.
 */
#include "cCore/cFileStream.h"

#include "cCore/cApplication.h"
#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cFile.h"
#include "cCore/cLanguage.h"
#include "cCore/cString.h"
#include "cCore/cType.h"
#include "platform/os/FileSystem.h"
#include "platform/os/RecursiveMutex.h"

#include <cstring>

namespace {

// Reads and writes go to cFile in pieces its u32 counts can carry.
constexpr size_t kMaxPiece = size_t{1} << 30;

// Moves count bytes through transfer(file, bytes, piece) a piece at a time and
// stops at the first piece that moves less than asked. Returns the bytes moved.
template <typename Byte, typename Transfer>
size_t TransferInPieces(cFile* file, Byte* bytes, size_t count, Transfer transfer) {
    size_t done = 0;
    while (file != nullptr && done < count) {
        // A count of 2.5 GB goes out as pieces of 1 GB, 1 GB and 0.5 GB, so the cast to 32 bits
        // loses nothing. A null file moves nothing and gives 0.
        size_t piece = count - done < kMaxPiece ? count - done : kMaxPiece;
        uint32_t moved = transfer(file, bytes + done, static_cast<uint32_t>(piece));
        done += moved;
        if (moved != piece) {
            break;
        }
    }
    return done;
}

}  // namespace

// A stream dropped without Close gets neither the end marker nor the sync, so a writer must call
// Close to finish its file.
cFileStream::~cFileStream() {
    if (file != nullptr) {
        cFile::Close(file);
        file = nullptr;
    }
}

bool cFileStream::OpenForWriting(const char* filePath) {
    // One stream holds one file at a time, and the length test keeps room for the terminator: 255
    // characters fit path, 256 are refused.
    if (file != nullptr || filePath == nullptr || std::strlen(filePath) >= sizeof(path)) {
        return false;
    }
    CreateFolders(filePath);
    file = cFile::OpenForWriting(filePath);
    if (file == nullptr) {
        return false;
    }
    std::strcpy(path, filePath);
    readMode = 0;
    // The magic written below is the one for files that keep their names, so the flag must agree
    // with it, whatever an earlier read left there.
    namesLeftOut = false;
    cChunkWriter writer(*this);
    writer.WriteUInt32(kObjectFileMagic);
    writer.WriteUInt32(kObjectFileVersion);
    // When the header could not be written, file stays set, and Close or the destructor still has
    // to release it.
    return !IsFailed();
}

bool cFileStream::OpenForReading(const char* filePath) {
    if (file != nullptr || filePath == nullptr || std::strlen(filePath) >= sizeof(path)) {
        // These refusals never reach cFile::Open, so the reason is set here.
        openFailure = cFile::OpenFailure::NotOpened;
        return false;
    }
    file = cFile::Open(filePath, &openFailure);
    if (file == nullptr) {
        return false;
    }
    std::strcpy(path, filePath);
    readMode = 1;
    // A wrong header closes the file but leaves openFailure as cFile::Open set it, so a caller can
    // tell a missing file from one with bad contents.
    if (!ReadObjectFileHeader(*this)) {
        cFile::Close(file);
        file = nullptr;
        return false;
    }
    return true;
}

bool ReadObjectFileHeader(cObjectStream& stream) {
    cChunkReader reader(stream);
    uint32_t magic = reader.ReadUInt32();
    uint32_t version = reader.ReadUInt32();
    if (stream.IsFailed() || (magic != kObjectFileMagic && magic != kObjectFileMagicNamesLeftOut) ||
        version != kObjectFileVersion) {
        // A stream that failed during the two reads is not reported again here; only a header that
        // was read but does not match gets this message.
        if (!stream.IsFailed()) {
            stream.Report(0, "not an object file of version %u (magic 0x%08X, version %u)", kObjectFileVersion,
                          magic, version);
        }
        return false;
    }
    stream.namesLeftOut = magic == kObjectFileMagicNamesLeftOut;
    return true;
}

bool cFileStream::Close(bool readEndMarker) {
    if (file == nullptr) {
        return false;
    }
    if (readMode == 0) {
        cChunkWriter writer(*this);
        writer.WriteUInt32(kObjectFileEndMarker);
        // The bytes must be on the disk before a rename may put them in place.
        platform::ScopedLock guard(FileLock());
        // A failed sync marks the stream failed, yet the file is still closed below and the result
        // is then false.
        if (file->handle < 0 || platform::GetFileSystem().Sync(file->handle) < 0) {
            Fail();
        }
    } else if (readEndMarker) {
        cChunkReader reader(*this);
        (void)reader.ReadUInt32();  // not checked
    }
    cFile::Close(file);
    file = nullptr;
    return !IsFailed();
}

uint64_t cFileStream::GetBase() const {
    return file != nullptr ? file->base : 0;
}

uint64_t cFileStream::GetPosition() const {
    return file != nullptr ? file->position : 0;
}

// This is the end offset and not a length: an entry with base 1000 and size 200 gives 1200. The
// base is widened first so that the sum cannot wrap at 32 bits.
uint64_t cFileStream::GetSize() const {
    return file != nullptr ? uint64_t{file->base} + file->size : 0;
}

bool cFileStream::Seek(uint64_t position) {
    // The end itself is a legal position; with base 1000 and size 200, 1000 to 1200 pass, while
    // 999 and 1201 are refused and leave the position alone.
    if (file == nullptr || position < file->base || position > GetSize()) {
        return false;
    }
    platform::ScopedLock guard(FileLock());
    file->position = static_cast<uint32_t>(position);
    return true;
}

size_t cFileStream::ReadRaw(void* out, size_t count) {
    return TransferInPieces(file, static_cast<uint8_t*>(out), count, cFile::Read);
}

bool cFileStream::WriteRaw(const void* data, size_t count) {
    return TransferInPieces(file, static_cast<const uint8_t*>(data), count, cFile::Write) == count;
}

bool ReadObjectInfo(cObjectStream& stream, cObjectInfo* info) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kObjectInfoVersion, 0)) {
        return false;
    }
    if (chunk.version != 1 && chunk.version != 2) {
        return chunk.SkipUnknownVersion("object info");
    }
    // Fields go into a local first, so the caller's info stays untouched unless the whole chunk
    // reads well.
    cObjectInfo read;
    (void)chunk.ReadUInt32();  // the field's own offset
    read.stamp = static_cast<uint16_t>(chunk.ReadUInt32());
    read.id.Read(chunk);
    read.name.Read(chunk);
    read.classId = chunk.ReadUInt32();
    read.infoTag = chunk.ReadUInt32();
    // Version 1 chunks lack this field; reading it anyway would run past their contents, so
    // loadSize keeps its 0.
    if (chunk.version >= 2) {
        read.loadSize = chunk.ReadUInt32();
    }
    if (!chunk.End()) {
        return false;
    }
    if (info != nullptr) {
        *info = read;
    }
    return true;
}

bool BuildObjectFilePath(const cType* type, const cGUID* id, bool platform, bool language, char* out) {
    out[0] = '\0';
    if (type == nullptr || id == nullptr) {
        return false;
    }
    // For folder "a", extension "b", id words 0x1 and 0xAB and neither option, the part after the
    // data root is "/a/00000001000000AB.b". The zero padding gives every id 16 digits.
    return StrFormatWhole(out, kObjectPathSize, "%s/%s/%s%s%s%s%08X%08X.%s", DataFolder(),
                          type->folder != nullptr ? type->folder : "", platform ? GetPlatformName(GetPlatform()) : "",
                          platform ? "/" : "", language ? GetLanguageCode(GetCurrentLanguage()) : "",
                          language ? "/" : "", id->word0, id->word1, type->extension != nullptr ? type->extension : "");
}

bool LoadObjectFile(const char* filePath, cObjectInfo* info) {
    cFileStream stream;
    if (!stream.OpenForReading(filePath)) {
        return false;
    }
    // The header chunk is begun only to reach the info chunk inside it. It is never ended, because
    // the file is closed right after and the object's own chunks are not wanted.
    cChunkReader header;
    bool ok = header.Begin(stream, kObjectHeaderVersion, 0) && ReadObjectInfo(stream, info);
    stream.Close(false);
    return ok;
}
