/*
 * Makes a uniquely named folder, reads and writes files beneath it, and deletes the tree on
 * destruction. The environment half records each variable's earlier state before changing it and
 * replays those records at the end.
 */
#include "tests/kit/TempFolder.h"

#include "platform/os/Folders.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kit {

TempFolder::TempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && base[0] ? base : "/tmp") + "/brz-test-XXXXXX";
    // mkdtemp rewrites the X's in place, so it needs a writable, null-terminated buffer. If it
    // fails, path stays empty and the destructor deletes nothing.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    if (mkdtemp(buffer.data())) path = buffer.data();
}

TempFolder::~TempFolder() {
    if (!path.empty()) platform::DeleteTree(path.c_str());
}

bool TempFolder::WriteFile(const std::string& relative, const std::string& contents) const {
    std::string full = *this / relative;
    size_t slash = full.rfind('/');
    if (!platform::CreateFolders(full.substr(0, slash).c_str())) return false;
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out << contents;
    return static_cast<bool>(out);
}

std::string TempFolder::ReadFile(const std::string& relative, bool* ok) const {
    std::ifstream in(*this / relative, std::ios::binary);
    if (ok) *ok = static_cast<bool>(in);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

ScopedEnvironment::~ScopedEnvironment() {
    // Newest first, so a variable set twice gets its first value back: 1 changed to 2 and then 3
    // saves 1, 2 and restores 2, then 1.
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
        if (it->wasSet) {
            setenv(it->name.c_str(), it->value.c_str(), 1);
        } else {
            unsetenv(it->name.c_str());
        }
    }
}

void ScopedEnvironment::Set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved.push_back({name, old != nullptr, old ? old : ""});
    if (value) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

}  // namespace kit
