#pragma once
// Per-user settings keys under "Software\<maker>\<product>\<sub key>". The
// maker-and-product part is one global, "Tarrowind\Brazenfall" by default,
// rebuilt from the configuration whenever a key is built while one exists;
// a name that cannot be a plain folder name is replaced by its default.
// Every value operation closes the key and opens it again.
#include <cstdint>
#include <memory>

namespace platform {
class SettingsKey;
}

inline constexpr uint32_t kRegistryPathSize = 256;

class cRegistryKey {
public:
    char path[kRegistryPathSize];  // below the user's root; empty when it did not fit

    // subKey null or empty: the product's own key.
    explicit cRegistryKey(const char* subKey = nullptr);
    ~cRegistryKey();
    cRegistryKey(const cRegistryKey&) = delete;
    cRegistryKey& operator=(const cRegistryKey&) = delete;

    void Close();
    bool IsOpen() const { return isOpen; }

    // Create the key when missing and set the value. False for a null or
    // empty name or when the key cannot be written.
    [[nodiscard]] bool WriteDword(const char* name, uint32_t value);
    [[nodiscard]] bool WriteBinary(const char* name, const void* data, uint32_t size);
    // True only when the value exists with that type and exactly that size.
    [[nodiscard]] bool ReadDword(const char* name, uint32_t* outValue);
    [[nodiscard]] bool ReadBinary(const char* name, void* buffer, uint32_t size);
    // True when a binary value of that name exists, whatever its size.
    [[nodiscard]] bool GetBinarySize(const char* name, uint32_t* outSize);

private:
    bool Open();

    std::unique_ptr<platform::SettingsKey> key;  // null when the path did not fit
    bool isOpen = false;
};

// The maker-and-product part of key paths.
const char* GetRegistryMakerProduct();
// Puts the default back.
void ResetRegistryMakerProduct();
