/*
 * Builds a settings path from the configured maker and product names plus a sub key, then reads
 * and writes values under it. The maker-and-product part is a global buffer that the constructor
 * refreshes before using it. Each operation starts by clearing isOpen and sets it again from the
 * outcome, so IsOpen reflects the latest attempt. A refused path leaves key null, and each
 * operation then returns false.
 */
#include "cCore/cRegistryKey.h"

#include "cCore/cConfigBase.h"
#include "cCore/cLogChannel.h"
#include "cCore/cString.h"
#include "platform/settings/SettingsKey.h"

namespace {

constexpr const char* kDefaultMakerProduct = "Tarrowind\\Brazenfall";

char makerProduct[kRegistryPathSize] = "Tarrowind\\Brazenfall";

bool IsPlainFolderName(const char* name) {
    // Rules out "." and ".." along with other names that start with a dot.
    if (name[0] == '.') return false;
    // Read as unsigned, because with a signed char the bytes from 0x80 up would be negative and
    // fail the control character check.
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c; ++c) {
        if (*c == '/' || *c == '\\' || *c == ':' || *c < 0x20 || *c == 0x7F) return false;
    }
    return true;
}

// name itself, or fallback when it is empty or no plain folder name (the
// latter with one log line).
const char* CleanName(const char* name, const char* fallback, const char* what) {
    if (name[0] == 0) return fallback;
    if (IsPlainFolderName(name)) return name;
    char shown[kConfigNameSize];
    StrCopy(shown, name);
    for (char* c = shown; *c; ++c) {
        // Control characters are masked so that a bad name cannot break up the log line.
        if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F) *c = '?';
    }
    CoreLog("registry: %s name \"%s\" is not a plain folder name; \"%s\" used", what, shown, fallback);
    return fallback;
}

void RebuildMakerProduct() {
    const cConfigBase* configuration = GetConfiguration();
    // Without a configuration the buffer keeps its present text.
    if (!configuration) return;
    char maker[kConfigNameSize];
    char product[kConfigNameSize];
    StrCopy(maker, configuration->maker);  // bounded: the fields need no terminator
    StrCopy(product, configuration->product);
    const char* makerName = CleanName(maker, kDefaultMaker, "maker");
    const char* productName = CleanName(product, kDefaultProduct, "product");
    // The 1 is the backslash, and >= leaves room for the terminator: 127 + 1 + 127 = 255 fits, 128
    // + 1 + 127 = 256 does not.
    if (StrLen(makerName) + 1 + StrLen(productName) >= static_cast<int32_t>(kRegistryPathSize)) {
        CoreLog("registry: maker and product names too long together; \"%s\" used", kDefaultMakerProduct);
        StrCopy(makerProduct, kDefaultMakerProduct);
        return;
    }
    StrFormat(makerProduct, "%s\\%s", makerName, productName);
}

}  // namespace

// Returns the live buffer, so its text can change when the next key is built.
const char* GetRegistryMakerProduct() {
    return makerProduct;
}

// Holds until a key is built while a configuration exists.
void ResetRegistryMakerProduct() {
    StrCopy(makerProduct, kDefaultMakerProduct);
}

cRegistryKey::cRegistryKey(const char* subKey) {
    RebuildMakerProduct();
    // Larger than path, so the full length can be measured before anything is copied.
    char built[kRegistryPathSize * 2 + 16];
    StrCopy(built, "Software");
    if (makerProduct[0]) StrAppendFormat(built, "\\%s", makerProduct);
    if (subKey && subKey[0]) StrAppendFormat(built, "\\%s", subKey);
    path[0] = 0;
    // A path that does not fit is refused whole rather than cut into another key's.
    if (StrLen(built) >= static_cast<int32_t>(kRegistryPathSize)) {
        CoreLog("registry: key path under \"Software\\%s\" too long; key not used", makerProduct);
        return;
    }
    StrCopy(path, built);
    key = std::make_unique<platform::SettingsKey>(path);
    // Looks the key up without creating it; the write methods do that.
    isOpen = key->Exists();
}

// Defined here because the unique_ptr needs the complete SettingsKey type, which the header only
// declares.
cRegistryKey::~cRegistryKey() = default;

void cRegistryKey::Close() {
    isOpen = false;
}

bool cRegistryKey::Open() {
    Close();
    isOpen = key && key->Exists();
    return isOpen;
}

bool cRegistryKey::WriteDword(const char* name, uint32_t value) {
    Close();
    // Writing does not go through Open, which would fail for a key that does not exist yet.
    if (!key || !name || name[0] == 0) return false;
    isOpen = key->WriteDword(name, value);
    return isOpen;
}

bool cRegistryKey::WriteBinary(const char* name, const void* data, uint32_t size) {
    Close();
    if (!key || !name || name[0] == 0 || (!data && size > 0)) return false;
    isOpen = key->WriteBinary(name, data, size);
    return isOpen;
}

bool cRegistryKey::ReadDword(const char* name, uint32_t* outValue) {
    // Open runs first, so isOpen is refreshed even when the arguments are then refused.
    if (!Open() || !name || name[0] == 0 || !outValue) return false;
    return key->ReadDword(name, *outValue);
}

bool cRegistryKey::ReadBinary(const char* name, void* buffer, uint32_t size) {
    if (!Open() || !name || name[0] == 0 || (!buffer && size > 0)) return false;
    return key->ReadBinary(name, buffer, size);
}

// Gives the exact size that ReadBinary asks for.
bool cRegistryKey::GetBinarySize(const char* name, uint32_t* outSize) {
    if (!Open() || !name || name[0] == 0 || !outSize) return false;
    return key->GetBinarySize(name, *outSize);
}
