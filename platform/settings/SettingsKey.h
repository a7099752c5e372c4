#pragma once
// Per-user settings in the registry's shape: the key
// "Software\<maker>\<product>\<sub key>" is the text file
// <config>/<maker>/<product>/<sub key>.reg, where <config> is
// $XDG_CONFIG_HOME when set and absolute, else $HOME/.config. A '\' inside
// the sub key makes a sub folder; a key without sub key is
// <config>/<maker>/<product>.reg. Key and value names are Windows-1252 text
// and are stored as UTF-8.
//
// Each line holds one value: name=dword:XXXXXXXX (8 upper-case hex digits)
// or name=binary:<two hex digits per byte>. Names compare without ASCII
// case. A write replaces or appends its one line, keeps every other line as
// it stands (damaged ones too, which read as absent), and replaces the file
// through a temporary file in the same folder. Files over kLargestSettingsFile
// are neither read nor written. Writes are serialised within the process.
#include <cstdint>
#include <string>

namespace platform {

inline constexpr uint64_t kLargestSettingsFile = 1u << 20;

class SettingsKey {
public:
    // keyPath: "Software\..." as above; the settings folder is read now.
    explicit SettingsKey(const char* keyPath);

    // False when the key path or the settings folder cannot make a file
    // name; every operation then fails.
    bool IsValid() const { return !filePath.empty(); }
    // The key's file (empty when not valid).
    const std::string& FilePath() const { return filePath; }
    // Whether the key's file exists.
    bool Exists() const;

    // False for a null or empty name, a name holding '=', CR or LF, or a
    // file that cannot be read, written or is too large.
    [[nodiscard]] bool WriteDword(const char* name, uint32_t value);
    [[nodiscard]] bool WriteBinary(const char* name, const void* data, uint32_t size);
    // True only when the value exists with that type and exactly that size
    // (4 bytes for a DWORD).
    [[nodiscard]] bool ReadDword(const char* name, uint32_t& outValue) const;
    [[nodiscard]] bool ReadBinary(const char* name, void* buffer, uint32_t size) const;
    // True when a binary value of that name exists; its size in outSize.
    [[nodiscard]] bool GetBinarySize(const char* name, uint32_t& outSize) const;

private:
    bool WriteLine(const char* name, const std::string& valueText);
    bool FindValue(const char* name, char type, std::string& outBytes) const;

    std::string filePath;
};

// The settings folder: $XDG_CONFIG_HOME when set and absolute, else
// $HOME/.config. False when neither gives an absolute folder.
bool GetSettingsFolder(std::string& outFolder);

// The file of a key path under folder; false when the path is not
// "Software" and at least one further name, or a name is empty, "." or
// "..", or holds '/' or a control character.
bool SettingsFileOfKey(const std::string& folder, const char* keyPath, std::string& outFile);

}  // namespace platform
