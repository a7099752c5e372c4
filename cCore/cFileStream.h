#pragma once
// Object files: the object stream over an open cFile (a loose file or an
// entry of data.pak; offsets count from the file's base either way), the
// file header (magic, version 5), the object info chunk and object file
// paths under the data root. An object file is the magic, the version, one
// header chunk holding the info chunk and the object's own chunks, and the
// end-of-file marker.
#include "cCore/cFile.h"
#include "cCore/cGUID.h"
#include "cCore/cNameKey.h"
#include "cCore/cObjectStream.h"

#include <cstddef>
#include <cstdint>

class cFile;
class cType;

inline constexpr uint32_t kObjectFileMagic = 0xFBBFFBBF;
inline constexpr uint32_t kObjectFileMagicNamesLeftOut = 0xFAAFFAAF;
inline constexpr uint32_t kObjectFileVersion = 5;
inline constexpr uint32_t kObjectFileEndMarker = 0xFEEFFEEF;
inline constexpr uint32_t kObjectInfoVersion = 2;
inline constexpr uint32_t kObjectHeaderVersion = 1;
// Paths are at most 255 characters; a longer one is refused, never cut.
inline constexpr size_t kObjectPathSize = 256;

class cFileStream final : public cObjectStream {
public:
    cFile* file = nullptr;
    uint8_t readMode = 0;
    char path[kObjectPathSize] = {};
    // Why the last OpenForReading found no file; None when it opened one.
    cFile::OpenFailure openFailure = cFile::OpenFailure::None;

    cFileStream() = default;
    ~cFileStream() override;  // closes without an end marker
    cFileStream(const cFileStream&) = delete;
    cFileStream& operator=(const cFileStream&) = delete;

    // Creates the path's folders, creates (or empties) the file and writes
    // the magic and the version. False when the file cannot be opened.
    [[nodiscard]] bool OpenForWriting(const char* filePath);
    // Opens the file (loose or packed) and reads the magic and the version:
    // either magic, version 5; otherwise the file is closed and the result is
    // false. Names are left out when the magic says so.
    [[nodiscard]] bool OpenForReading(const char* filePath);
    // Writing: writes the end-of-file marker. Reading: reads the final u32
    // when asked. Then closes the file. True when no read or write failed.
    bool Close(bool readEndMarker);

    uint64_t GetBase() const override;
    uint64_t GetPosition() const override;
    uint64_t GetSize() const override;
    bool Seek(uint64_t position) override;  // absolute, as the chunk layer keeps it
    size_t ReadRaw(void* out, size_t count) override;
    bool WriteRaw(const void* data, size_t count) override;
    bool IsOpen() const override { return file != nullptr; }
    const char* GetName() const override { return path; }
};

// Reads an object file's magic and version at the stream's position: either
// magic, then version 5 (names are left out when the magic says so). False,
// with the stream's one report, for anything else.
[[nodiscard]] bool ReadObjectFileHeader(cObjectStream& stream);

// What the info chunk of an object file says about its object.
struct cObjectInfo {
    cGUID id;
    cNameKey name;
    uint32_t classId = 0;
    uint16_t stamp = 0;
    uint32_t infoTag = 0;
    uint32_t loadSize = 0;  // 0 in a version 1 info chunk
};

// Reads the info chunk at the stream's position. False when the chunk is
// damaged or of another version than 1 or 2 (then skipped).
bool ReadObjectInfo(cObjectStream& stream, cObjectInfo* info);

// "%s/%s/" of the data root and the class's folder, "pcr/" when platform,
// the current language's code and "/" when language, then the id as
// "%08X%08X" and "." and the class's extension. False, with out empty, when
// the path would not fit kObjectPathSize.
[[nodiscard]] bool BuildObjectFilePath(const cType* type, const cGUID* id, bool platform, bool language, char* out);

// Opens the file, reads its info chunk into info and closes it; false when
// it is not a valid object file.
[[nodiscard]] bool LoadObjectFile(const char* filePath, cObjectInfo* info);

// Why the calling thread's last cObject::LoadFromFile found no file to read
// (no path counts as not opened); None when it opened one.
cFile::OpenFailure LastObjectLoadOpenFailure();
