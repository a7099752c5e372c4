// The settings files and the command line, as a user's hand or another
// program leaves them. The input is a key's file: each name it holds is read
// as both types; then one value is written and read back, and the write must
// keep every other line as it stood. The file's first line is also the
// program's command line, whose options are looked up. The same file is the
// key of the learned gamepad maps: the map of each product a name spells is
// loaded, and must write back the bytes it was read from.
#include "cCore/cCommandLine.h"
#include "cCore/cRegistryKey.h"
#include "engine/audio_input/eGamepad.h"
#include "fuzz/FuzzScene.h"
#include "fuzz/MemoryFileSystem.h"
#include "platform/settings/SettingsKey.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kKeyPath = "Software\\Tarrowind\\Brazenfall\\Fuzz";
constexpr const char* kKeyFile = "/fuzz/config/Tarrowind/Brazenfall/Fuzz.reg";
constexpr const char* kGamepadsKeyName = "Gamepads";
constexpr size_t kMaxNames = 8;

[[noreturn]] void Stop(const char* what, const std::string& name) {
    std::fprintf(stderr, "fuzz: %s: \"%s\"\n", what, name.c_str());
    std::abort();
}

// The file's lines without their '\n'; none after a final '\n'.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Every line of before but at most one stands unchanged in after, in order;
// after holds at most one line more.
bool KeepsOtherLines(const std::vector<std::string>& before, const std::vector<std::string>& after) {
    if (after.size() != before.size() && after.size() != before.size() + 1) return false;
    size_t changed = 0;
    for (size_t i = 0; i < before.size(); ++i) changed += before[i] != after[i] ? 1 : 0;
    return after.size() == before.size() ? changed <= 1 : changed == 0;
}

void LookUpOptions(const std::string& line, const std::vector<std::string>& names) {
    SetCommandLine(line.c_str());
    char value[kCommandLineValueSize];
    for (const char* name : {"ffp", "window", "lang", "adapter"}) {
        GetCommandLineOption(name, value);
        if (std::strlen(value) >= kCommandLineValueSize) Stop("an option value overran", name);
    }
    for (const std::string& name : names) GetCommandLineOption(name.c_str(), nullptr);
    SetCommandLine("");
}

// The product of a name spelled as a product GUID ("{PIDVID-..."), if any.
bool ProductOfName(const std::string& name, eProductGuid& out) {
    if (name.size() < 10 || name[0] != '{' || name[9] != '-') return false;
    uint32_t word = 0;
    for (size_t i = 1; i < 9; ++i) {
        const char c = name[i];
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0) return false;
        word = word << 4 | uint32_t(digit);
    }
    out = MakeProductGuid(uint16_t(word & 0xFFFF), uint16_t(word >> 16));
    return true;
}

void LoadGamepadMaps(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        eProductGuid product;
        eGamepadMap map;
        if (!ProductOfName(name, product) || !LoadGamepadMap(product, map)) continue;
        char spelled[kGuidNameSize];
        FormatGuidName(product, spelled);
        uint8_t stored[kGamepadMapBytes], written[kGamepadMapBytes];
        cRegistryKey key(kGamepadsKeyName);
        if (!key.ReadBinary(spelled, stored, kGamepadMapBytes)) Stop("a loaded gamepad map is not there", name);
        WriteGamepadMapBytes(map, written);
        if (std::memcmp(stored, written, kGamepadMapBytes) != 0) Stop("a gamepad map writes other bytes", name);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("XDG_CONFIG_HOME", "/fuzz/config", 1);
    fuzz::StartEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::MemoryFileSystem& files = fuzz::Files();
    files.Clear();
    files.SetFile(kKeyFile, data, size);
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> before = Lines(text);

    std::vector<std::string> names;
    for (const std::string& line : before) {
        const size_t equals = line.find('=');
        std::string name = line.substr(0, equals);
        if (name.find('\0') == std::string::npos && names.size() < kMaxNames) names.push_back(name);
    }
    LookUpOptions(before.empty() || before[0].find('\0') != std::string::npos ? std::string() : before[0], names);

    static const std::string padsFile = platform::SettingsKey(cRegistryKey(kGamepadsKeyName).path).FilePath();
    files.SetFile(padsFile, data, size);
    LoadGamepadMaps(names);

    platform::SettingsKey key(kKeyPath);
    if (!key.IsValid()) Stop("the key has no file", kKeyPath);
    for (const std::string& name : names) {
        uint32_t word = 0;
        uint8_t bytes[16];
        (void)key.ReadDword(name.c_str(), word);
        (void)key.ReadBinary(name.c_str(), bytes, 4);
        (void)key.ReadBinary(name.c_str(), bytes, sizeof bytes);
    }

    const std::string name = names.empty() ? "Fuzz" : names[0];
    const uint32_t value = 0x5EEDu ^ uint32_t(size);
    if (key.WriteDword(name.c_str(), value)) {
        uint32_t read = 0;
        if (!key.ReadDword(name.c_str(), read) || read != value) Stop("a written value does not read back", name);
        const std::string* after = files.GetFile(kKeyFile);
        if (after == nullptr || !KeepsOtherLines(before, Lines(*after))) Stop("a write changed other lines", name);
    }
    const uint8_t blob[3] = {0x00, 0xFF, 0x5A};
    if (key.WriteBinary("FuzzBlob", blob, sizeof blob)) {
        uint8_t read[3] = {};
        if (!key.ReadBinary("FuzzBlob", read, sizeof read) || std::memcmp(read, blob, 3) != 0) {
            Stop("written bytes do not read back", "FuzzBlob");
        }
    }
    return 0;
}
