#pragma once
// Builds a packed data file ("data.pak") from a folder tree.
//
// Layout: a 16-byte header (directory size, string table offset, directory
// block, block size), the directory from the first block after the header
// (folder nodes of 24 bytes, file entries of 8, then the strings), and the
// files' contents from the first block after the directory, in directory
// order, each padded with zeros to whole blocks. Folders and files are
// ordered by name compared without ASCII case, then bytewise, so equal input
// gives equal bytes.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tools {

struct PackFile {
    std::string name;
    std::filesystem::path source;
    uint64_t size = 0;
};

struct PackFolder {
    std::string name;
    std::vector<PackFile> files;
    std::vector<PackFolder> folders;
};

struct PackResult {
    bool ok = false;
    std::string error;             // why the pack was refused
    std::vector<std::string> warnings;  // entries skipped
};

// Reads the tree under root; refuses names that differ only in case within one folder.
PackResult ScanPackTree(const std::filesystem::path& root, PackFolder& outTree);

// Writes the pack for a scanned tree to out (through a temporary file: no partial output).
PackResult WritePack(const PackFolder& tree, const std::filesystem::path& out, uint32_t blockSize);

// Scan and write; the whole job of the command-line tool.
PackResult BuildPack(const std::filesystem::path& root, const std::filesystem::path& out, uint32_t blockSize);

}  // namespace tools
