/*
 * Normalizes path text and finds the on-disk spelling of a path given in any letter case.
 * ResolvePath first tries the path as written, which avoids listing folders in the common case.
 * Otherwise it splits the path and rebuilds it from the left, listing a folder only where the
 * exact name is absent. All lookups go through the file system in use.
 */
#include "platform/os/Path.h"

#include "platform/os/FileSystem.h"

#include <vector>

namespace platform {

namespace {

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Join(const std::string& folder, const std::string& name) {
    // An empty folder means the current one, so a relative path stays relative.
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + '/' + name;
}

bool Exists(FileSystem& fileSystem, const std::string& path) {
    FileStatus status;
    if (fileSystem.Stat(path.c_str(), status) == 0 && status.kind != FileKind::Missing) return true;
    // A dangling link still names an entry.
    return fileSystem.LinkStat(path.c_str(), status) == 0 && status.kind != FileKind::Missing;
}

}  // namespace

std::string ToForwardSlashes(const char* path) {
    // A null path becomes an empty string, which ResolvePath rejects.
    std::string result = path ? path : "";
    for (char& c : result) {
        if (c == '\\') c = '/';
    }
    return result;
}

bool EqualIgnoringAsciiCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && EqualIgnoringAsciiCase(a.data(), b.data(), a.size());
}

bool EqualIgnoringAsciiCase(const char* a, const char* b, size_t length) {
    // Compares exactly length characters and does not stop at a zero, so both texts must be at
    // least that long.
    for (size_t i = 0; i < length; ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

bool ResolvePath(const char* path, PathUse use, std::string& outPath) {
    FileSystem& fileSystem = GetFileSystem();
    std::string wanted = ToForwardSlashes(path);
    outPath.clear();
    if (wanted.empty()) return false;
    if (Exists(fileSystem, wanted)) {
        outPath = wanted;
        return true;
    }

    std::vector<std::string> components;
    size_t start = 0;
    // Empty pieces are dropped: "a//b/" splits into "a" and "b".
    while (start <= wanted.size()) {
        size_t end = wanted.find('/', start);
        if (end == std::string::npos) end = wanted.size();
        if (end > start) components.push_back(wanted.substr(start, end - start));
        start = end + 1;
    }

    std::string current = wanted[0] == '/' ? "/" : "";
    std::vector<FolderEntry> entries;
    for (size_t i = 0; i < components.size(); ++i) {
        const std::string& component = components[i];
        std::string exact = Join(current, component);
        // "." and ".." are taken as they are because folder listings leave them out.
        if (component == "." || component == ".." || Exists(fileSystem, exact)) {
            current = exact;
            continue;
        }
        const std::string* best = nullptr;
        if (fileSystem.ListFolder(current.empty() ? "." : current.c_str(), entries) == 0) {
            for (const FolderEntry& entry : entries) {
                // Listings have no fixed order, so the smallest name in byte order wins to keep
                // the result stable: for "readme", "README" beats "Readme" because 'E' sorts
                // before 'e'.
                if (EqualIgnoringAsciiCase(entry.name, component) && (!best || entry.name < *best)) {
                    // Points into entries, so it must be used before the next listing refills the
                    // vector.
                    best = &entry.name;
                }
            }
        }
        if (!best) {
            if (use == PathUse::Read) return false;
            // Nothing can exist below a missing component, so the rest is kept as given: with only
            // "data" on disk, "DATA/New/A.txt" becomes "data/New/A.txt".
            for (size_t j = i; j < components.size(); ++j) current = Join(current, components[j]);
            break;
        }
        current = Join(current, *best);
    }
    outPath = current;
    return true;
}

}  // namespace platform
