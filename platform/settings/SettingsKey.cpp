/*
 * Stores typed values as lines of a text file, one file per key. The constructor turns the key
 * path into a file path once; an empty path marks an invalid key. Nothing is cached: reads load
 * and split the file, then take the first line whose name matches. Writes do the same under a
 * process-wide lock, change or append one line, and swap the rebuilt file in by rename.
 */
#include "platform/settings/SettingsKey.h"

#include "platform/os/FileSystem.h"
#include "platform/os/Folders.h"
#include "platform/os/Path.h"
#include "platform/os/RecursiveMutex.h"
#include "platform/os/TextEncoding.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform {

namespace {

constexpr char kDword = 'd';
constexpr char kBinary = 'b';

// Held by WriteLine only. Readers go without it, as the rename gives them either the old file or
// the new one.
RecursiveMutex& WriteLock() {
    struct WriteTag {};
    return ProcessLock<WriteTag>();
}

void LogProblem(const std::string& file, const char* problem) {
    std::fprintf(stderr, "settings: %s: %s\n", file.c_str(), problem);
}

// An '=' would move the point where ParseLine splits, and a line end would break the value into
// two lines.
bool ValidValueName(const char* name) {
    if (!name || name[0] == 0) return false;
    return std::strpbrk(name, "=\r\n") == nullptr;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Accepts both cases of digits; "4F" gives 4 * 16 + 15 = 79. On a bad digit outBytes keeps what
// was decoded so far, so callers must go by the result.
bool DecodeHex(const char* text, size_t length, std::string& outBytes) {
    if (length % 2 != 0) return false;
    outBytes.clear();
    outBytes.reserve(length / 2);
    for (size_t i = 0; i < length; i += 2) {
        int high = HexDigit(text[i]);
        int low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0) return false;
        outBytes += static_cast<char>(high * 16 + low);
    }
    return true;
}

std::string EncodeHex(const uint8_t* bytes, size_t size) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

// One line of a settings file, without its line end. False for a damaged
// line: no '=', an empty name, an unknown type or bad hex.
bool ParseLine(const std::string& line, std::string& outName, char& outType, std::string& outBytes) {
    size_t equals = line.find('=');
    // The first '=' ends the name. Position 0 would mean an empty name.
    if (equals == std::string::npos || equals == 0) return false;
    outName = line.substr(0, equals);
    const char* value = line.c_str() + equals + 1;
    size_t valueLength = line.size() - equals - 1;
    if (std::strncmp(value, "dword:", 6) == 0) {
        if (valueLength != 6 + 8 || !DecodeHex(value + 6, 8, outBytes)) return false;
        // Stored big-endian as a number; kept little-endian as bytes.
        std::swap(outBytes[0], outBytes[3]);
        std::swap(outBytes[1], outBytes[2]);
        outType = kDword;
        return true;
    }
    if (std::strncmp(value, "binary:", 7) == 0) {
        outType = kBinary;
        // Nothing after "binary:" is a valid value of zero bytes.
        return DecodeHex(value + 7, valueLength - 7, outBytes);
    }
    return false;
}

// Text, then '\r' and '\n' where flagged, gives back the exact bytes read, which is how WriteLine
// leaves other lines unchanged.
struct Line {
    std::string text;       // without the line end
    bool hasNewline = false;  // false only for a last line without one
    bool hasReturn = false;   // the line ended in "\r\n"
};

// "a\r\nb" gives "a" with both flags and "b" with neither. A final '\n' adds no empty line after
// it, and empty contents give no lines.
std::vector<Line> SplitLines(const std::string& contents) {
    std::vector<Line> lines;
    size_t start = 0;
    while (start < contents.size()) {
        size_t newline = contents.find('\n', start);
        Line line;
        if (newline == std::string::npos) {
            line.text = contents.substr(start);
            start = contents.size();
        } else {
            line.text = contents.substr(start, newline - start);
            line.hasNewline = true;
            start = newline + 1;
        }
        if (!line.text.empty() && line.text.back() == '\r') {
            line.text.pop_back();
            line.hasReturn = true;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// Missing and Failed must stay apart: a write may start a new file for the first, but after the
// second it would replace contents it never saw.
enum class ReadResult { Read, Missing, Failed };

ReadResult ReadWholeFile(const std::string& path, std::string& outContents) {
    FileSystem& fileSystem = GetFileSystem();
    outContents.clear();
    FileHandle file = fileSystem.Open(path.c_str(), OpenMode::Read, 0);
    if (file == -ENOENT) return ReadResult::Missing;
    if (file < 0) {
        LogProblem(path, "cannot be opened");
        return ReadResult::Failed;
    }
    int64_t size = fileSystem.Size(file);
    ReadResult result = ReadResult::Read;
    if (size < 0) {
        LogProblem(path, "size unknown");
        result = ReadResult::Failed;
    } else if (static_cast<uint64_t>(size) > kLargestSettingsFile) {
        LogProblem(path, "larger than 1 MiB: neither read nor written");
        result = ReadResult::Failed;
    } else {
        outContents.resize(static_cast<size_t>(size));
        int64_t got = size > 0 ? fileSystem.ReadAt(file, outContents.data(), outContents.size(), 0) : 0;
        if (got != size) {
            LogProblem(path, "read failed");
            result = ReadResult::Failed;
        }
    }
    fileSystem.Close(file);
    return result;
}

// Writes a hidden temporary file beside the target, then renames it over the target, which needs
// both in one file system. For "/c/Maker/Product.reg" and process 42 it is
// "/c/Maker/.Product.reg.42.tmp". The process id keeps processes apart and WriteLock keeps threads
// apart. The path must contain a '/', as those from SettingsFileOfKey do.
bool WriteWholeFile(const std::string& path, const std::string& contents) {
    FileSystem& fileSystem = GetFileSystem();
    size_t slash = path.rfind('/');
    std::string folder = path.substr(0, slash);
    if (!CreateFolders(folder.c_str(), 0700)) {
        LogProblem(path, "folder cannot be created");
        return false;
    }
    std::string temporary = folder + "/." + path.substr(slash + 1) + "." + std::to_string(::getpid()) + ".tmp";
    FileHandle file = fileSystem.Open(temporary.c_str(), OpenMode::CreateTruncate, 0600);
    if (file < 0) {
        LogProblem(path, "temporary file cannot be created");
        return false;
    }
    bool ok = contents.empty() ||
              fileSystem.WriteAt(file, contents.data(), contents.size(), 0) == static_cast<int64_t>(contents.size());
    // Syncing comes before the rename, so the new name is not given to data still unwritten. With
    // ok on the right, Sync and Close run even after a failed write, and the handle is not leaked.
    ok = fileSystem.Sync(file) == 0 && ok;
    ok = fileSystem.Close(file) == 0 && ok;
    ok = ok && fileSystem.Rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        fileSystem.Remove(temporary.c_str());
        LogProblem(path, "write failed; the old file is kept");
    }
    return ok;
}

}  // namespace

bool GetSettingsFolder(std::string& outFolder) {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    // A relative or empty value is passed over and HOME is tried instead.
    if (configHome && configHome[0] == '/') {
        outFolder = configHome;
        return true;
    }
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') {
        outFolder = std::string(home) + "/.config";
        return true;
    }
    return false;
}

// With folder "/c", "Software\Maker\Product" becomes "/c/Maker/Product.reg". Refusing "..", "."
// and '/' keeps the file below the folder. outFile is cleared first and set only on success.
bool SettingsFileOfKey(const std::string& folder, const char* keyPath, std::string& outFile) {
    outFile.clear();
    if (!keyPath || folder.empty()) return false;
    std::vector<std::string> names;
    const char* start = keyPath;
    for (const char* p = keyPath;; ++p) {
        // The terminator closes the last name just as a '\' closes the others, so a doubled or
        // trailing '\' yields an empty name, refused below.
        if (*p == '\\' || *p == 0) {
            names.emplace_back(start, p);
            if (*p == 0) break;
            start = p + 1;
        }
    }
    if (names.size() < 2 || !EqualIgnoringAsciiCase(names[0], "Software")) return false;
    std::string file = folder;
    while (file.size() > 1 && file.back() == '/') file.pop_back();
    for (size_t i = 1; i < names.size(); ++i) {
        const std::string& name = names[i];
        if (name.empty() || name == "." || name == "..") return false;
        for (char c : name) {
            unsigned char u = static_cast<unsigned char>(c);
            if (u < 0x20 || u == 0x7F || c == '/') return false;
        }
        // Only a folder of "/" still ends in a slash here.
        if (file.back() != '/') file += '/';
        file += Windows1252ToUtf8(name.c_str());
    }
    outFile = file + ".reg";
    return true;
}

SettingsKey::SettingsKey(const char* keyPath) {
    std::string folder;
    // The result can be ignored: on failure filePath stays empty, which is what IsValid tests.
    if (GetSettingsFolder(folder)) SettingsFileOfKey(folder, keyPath, filePath);
}

bool SettingsKey::Exists() const {
    return IsValid() && PathExists(filePath.c_str());
}

// The first intact line with the name decides, even if its type is wrong; later duplicates are not
// looked at. WriteLine replaces that same line, so a written value is the one read back.
bool SettingsKey::FindValue(const char* name, char type, std::string& outBytes) const {
    if (!IsValid() || !ValidValueName(name)) return false;
    std::string contents;
    if (ReadWholeFile(filePath, contents) != ReadResult::Read) return false;
    std::string wanted = Windows1252ToUtf8(name);
    std::string lineName;
    char lineType = 0;
    for (const Line& line : SplitLines(contents)) {
        if (ParseLine(line.text, lineName, lineType, outBytes) && EqualIgnoringAsciiCase(lineName, wanted)) {
            return lineType == type;
        }
    }
    return false;
}

bool SettingsKey::ReadDword(const char* name, uint32_t& outValue) const {
    std::string bytes;
    if (!FindValue(name, kDword, bytes) || bytes.size() != 4) return false;
    outValue = 0;
    // Goes from the highest byte down. "dword:0000012C" arrives as 2C 01 00 00 and builds up 0, 0,
    // 1, then 0x12C = 300.
    for (int i = 3; i >= 0; --i) outValue = (outValue << 8) | static_cast<uint8_t>(bytes[static_cast<size_t>(i)]);
    return true;
}

// The buffer stays untouched on failure. It may be null when size is 0.
bool SettingsKey::ReadBinary(const char* name, void* buffer, uint32_t size) const {
    std::string bytes;
    if (!FindValue(name, kBinary, bytes) || bytes.size() != size) return false;
    if (size > 0) {
        if (!buffer) return false;
        std::memcpy(buffer, bytes.data(), size);
    }
    return true;
}

// A following ReadBinary reads the file afresh, and fails if the value's size has changed in
// between.
bool SettingsKey::GetBinarySize(const char* name, uint32_t& outSize) const {
    std::string bytes;
    if (!FindValue(name, kBinary, bytes)) return false;
    outSize = static_cast<uint32_t>(bytes.size());
    return true;
}

bool SettingsKey::WriteDword(const char* name, uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof(text), "dword:%08X", value);
    return WriteLine(name, text);
}

bool SettingsKey::WriteBinary(const char* name, const void* data, uint32_t size) {
    if (size > 0 && !data) return false;
    // Each byte takes two digits, so anything above 524288 bytes would exceed the file limit by
    // itself; refusing here avoids encoding it.
    if (size > kLargestSettingsFile / 2) {
        LogProblem(filePath, "value too large");
        return false;
    }
    return WriteLine(name, "binary:" + EncodeHex(static_cast<const uint8_t*>(data), size));
}

bool SettingsKey::WriteLine(const char* name, const std::string& valueText) {
    if (!IsValid() || !ValidValueName(name)) return false;
    // Taken before the read and held through the rename. Otherwise two threads could start from
    // the same contents and the later rename would drop the other's value.
    ScopedLock lock(WriteLock());
    std::string contents;
    // A missing file goes on with empty contents, so the first write creates it.
    if (ReadWholeFile(filePath, contents) == ReadResult::Failed) return false;

    std::string wanted = Windows1252ToUtf8(name);
    std::vector<Line> lines = SplitLines(contents);
    std::string lineName, bytes;
    char lineType = 0;
    bool replaced = false;
    for (Line& line : lines) {
        if (ParseLine(line.text, lineName, lineType, bytes) && EqualIgnoringAsciiCase(lineName, wanted)) {
            line.text.assign(lineName).append(1, '=').append(valueText);  // the first spelling stays
            replaced = true;
            break;
        }
    }
    if (!replaced) {
        // Without this the new value would be joined onto an unfinished last line.
        if (!lines.empty()) lines.back().hasNewline = true;
        Line added;
        added.text.append(wanted).append(1, '=').append(valueText);
        added.hasNewline = true;
        lines.push_back(std::move(added));
    }
    std::string result;
    for (const Line& line : lines) {
        result.append(line.text);
        if (line.hasReturn) result.push_back('\r');
        if (line.hasNewline) result.push_back('\n');
    }
    // Measured on the whole rebuilt file, since a larger one would be refused by every later read.
    if (result.size() > kLargestSettingsFile) {
        LogProblem(filePath, "would grow beyond 1 MiB: not written");
        return false;
    }
    return WriteWholeFile(filePath, result);
}

}  // namespace platform
