#pragma once
// Test fixtures for the file system and the environment: a fresh folder
// deleted with its contents at the end, and environment variables set for
// one test and put back afterwards.
#include <string>
#include <vector>

namespace kit {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path; }
    // Path() + "/" + relative.
    std::string operator/(const std::string& relative) const { return path + "/" + relative; }
    // Writes a file (creating its folders); false on failure.
    bool WriteFile(const std::string& relative, const std::string& contents) const;
    // The whole file, or "" with ok false when it cannot be read.
    std::string ReadFile(const std::string& relative, bool* ok = nullptr) const;

private:
    std::string path;
};

class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    // value null unsets the variable.
    void Set(const char* name, const char* value);

private:
    struct Saved {
        std::string name;
        bool wasSet;
        std::string value;
    };
    std::vector<Saved> saved;
};

}  // namespace kit
