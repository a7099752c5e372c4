/*
 * Packs a folder tree into one block-aligned file: a 16-byte header, a directory of records and
 * strings, then the file contents. A scan first turns the disk tree into sorted PackFolder nodes,
 * failing on names that differ only in case. DirectoryLayout then builds the directory with block
 * numbers counted from zero, and shifts them once the directory's own size is known. Contents are
 * copied last, in the order in which the layout gave out blocks, so that order must stay the same
 * in both places.
 */
#include "tools/bfpack/PackBuilder.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <system_error>

namespace tools {
namespace fs = std::filesystem;

namespace {

constexpr uint32_t kIdNameBit = 0x80000000u;
constexpr uint64_t kMaxU32 = 0xFFFFFFFFull;
// String offsets must fit in 31 bits because the top bit of a name field marks an id name.
constexpr uint64_t kMaxStringOffset = 0x7FFFFFFFull;

// Returns -1, 0 or 1; when one name is a prefix of the other, the shorter comes first.
int CompareNoCase(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        int ca = std::tolower(static_cast<unsigned char>(a[i]));
        int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return 0;
}

// Names equal but for case fall back to byte order, so "A" sorts before "a" and the order does not
// depend on how the folder was listed.
bool NameLess(const std::string& a, const std::string& b) {
    int c = CompareNoCase(a, b);
    return c != 0 ? c < 0 : a < b;
}

// "%08X%08X.ext": 16 hex digits, a dot, a non-empty extension.
bool ParseIdName(const std::string& name, uint32_t& word0, uint32_t& word1, std::string& extension) {
    // 18 is the shortest match: 16 digits, the dot and one extension character.
    if (name.size() < 18 || name[16] != '.') return false;
    uint64_t value = 0;
    for (int i = 0; i < 16; ++i) {
        char c = name[i];
        int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                    : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                    : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                             : -1;
        if (digit < 0) return false;
        value = value << 4 | static_cast<uint64_t>(digit);
    }
    // The first 8 digits become word0 and the last 8 word1: "00000012ABCDEF01.obj" gives
    // 0x00000012, 0xABCDEF01 and "obj".
    word0 = static_cast<uint32_t>(value >> 32);
    word1 = static_cast<uint32_t>(value);
    extension = name.substr(17);
    return true;
}

// Takes the result by value, so warnings gathered so far stay in the failed result.
PackResult Fail(PackResult result, std::string error) {
    result.ok = false;
    result.error = std::move(error);
    return result;
}

// Needs a list sorted by NameLess, which puts names that differ only in case next to each other,
// so comparing neighbours is enough. The clash text carries the inner quotes; the caller adds the
// outer pair.
template <class T>
bool FindCaseClash(const std::vector<T>& sorted, std::string& clash) {
    for (size_t i = 1; i < sorted.size(); ++i) {
        if (CompareNoCase(sorted[i - 1].name, sorted[i].name) == 0) {
            clash = sorted[i - 1].name + "' and '" + sorted[i].name;
            return true;
        }
    }
    return false;
}

// Fills folder depth first and stops at the first error, which is left in result.error; skipped
// entries only add a warning.
bool ScanFolder(const fs::path& dir, PackFolder& folder, PackResult& result) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    if (ec) {
        result.error = "cannot list " + dir.string() + ": " + ec.message();
        return false;
    }
    for (; it != end; it.increment(ec)) {
        if (ec) {
            result.error = "cannot list " + dir.string() + ": " + ec.message();
            return false;
        }
        const fs::directory_entry& entry = *it;
        std::string name = entry.path().filename().string();
        // The link itself is examined, not its target, so a link to a parent folder cannot make
        // the scan recurse without end.
        fs::file_status status = entry.symlink_status(ec);
        if (fs::is_symlink(status) || (!fs::is_regular_file(status) && !fs::is_directory(status))) {
            result.warnings.push_back("skipped " + entry.path().string() + ": not a regular file or folder");
            continue;
        }
        if (fs::is_directory(status)) {
            PackFolder sub;
            sub.name = name;
            if (!ScanFolder(entry.path(), sub, result)) return false;
            folder.folders.push_back(std::move(sub));
        } else {
            uint64_t size = entry.file_size(ec);
            if (ec) {
                result.error = "cannot read the size of " + entry.path().string();
                return false;
            }
            // The directory stores a file's size in 32 bits.
            if (size > kMaxU32) {
                result.error = entry.path().string() + " is larger than 4 GiB";
                return false;
            }
            folder.files.push_back({name, entry.path(), size});
        }
    }
    auto byName = [](const auto& a, const auto& b) { return NameLess(a.name, b.name); };
    // Sorting fixes the pack's order whatever order the file system lists names in, and the clash
    // check below relies on it.
    std::sort(folder.files.begin(), folder.files.end(), byName);
    std::sort(folder.folders.begin(), folder.folders.end(), byName);
    std::string clash;
    if (FindCaseClash(folder.files, clash) || FindCaseClash(folder.folders, clash)) {
        result.error = "names differ only in case in " + dir.string() + ": '" + clash + "'";
        return false;
    }
    return true;
}

// Writes little-endian on any host: 0x80000005 becomes 05 00 00 80. The four bytes at the offset
// must already exist.
void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Rounds up: with 2048-byte blocks, 5000 bytes take 3 blocks, and an empty file takes none.
uint64_t BlocksFor(uint64_t size, uint32_t blockSize) {
    return (size + blockSize - 1) / blockSize;
}

// The directory is laid out in one pass over the tree, in the reader's order:
// for each folder its file entries, then its subfolder nodes, then the same
// for each subfolder in turn. Strings follow node and entry order.
class DirectoryLayout {
public:
    explicit DirectoryLayout(uint32_t blockSize) : blockSize(blockSize) {}

    // Call once per object, before Relocate. Counting first lets the record area be allocated at
    // its final size, so nodes and entries can be filled in by offset and the strings appended
    // behind them. The root's node takes bytes 0 to 23, and its name field stays zero.
    bool Build(const PackFolder& root, std::string& error) {
        nodes = 1;
        CountRecords(root);
        directory.assign(nodes * 24 + entries * 8, 0);
        nextRecord = 24;
        contentBlocks = 0;
        if (!LayOut(root, 0, error)) return false;
        stringTableOffset = directory.size();
        directory.insert(directory.end(), strings.begin(), strings.end());
        if (directory.size() > kMaxU32) {
            error = "the directory is larger than 4 GiB";
            return false;
        }
        return true;
    }

    // Block numbers are relative to the first content block until Relocate.
    bool Relocate(uint64_t firstContentBlock, std::string& error) {
        // Only folders that directly hold files are listed here; the others keep block 0. Each
        // call adds to the stored numbers, so a second call would shift them twice.
        for (size_t at : folderBlockFields) {
            uint64_t block = Read(at) + firstContentBlock;
            if (block > kMaxU32) {
                error = "the pack's blocks pass 32 bits";
                return false;
            }
            PutU32(directory, at, static_cast<uint32_t>(block));
        }
        // The first test keeps both factors of the product within 32 bits, so the multiplication
        // cannot overflow 64 bits.
        if (firstContentBlock + contentBlocks > kMaxU32 ||
            (firstContentBlock + contentBlocks) * uint64_t{blockSize} > (1ull << 62)) {
            error = "the pack's blocks pass 32 bits";
            return false;
        }
        return true;
    }

    std::vector<uint8_t> directory;
    uint64_t stringTableOffset = 0;
    uint64_t contentBlocks = 0;
    // Points into the tree passed to Build, which must outlive this object and stay unchanged.
    std::vector<const PackFile*> contentOrder;

private:
    void CountRecords(const PackFolder& folder) {
        entries += folder.files.size();
        nodes += folder.folders.size();
        for (const PackFolder& sub : folder.folders) CountRecords(sub);
    }

    uint32_t Read(size_t at) const {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t{directory[at + i]} << (8 * i);
        return v;
    }

    bool AddString(const std::string& text, uint32_t& outOffset, std::string& error) {
        return AddBytes(std::vector<uint8_t>(text.begin(), text.end()), outOffset, error);
    }

    // Appends the bytes and a terminating zero, and returns where they start. Equal strings are
    // not shared.
    bool AddBytes(std::vector<uint8_t> bytes, uint32_t& outOffset, std::string& error) {
        if (strings.size() > kMaxStringOffset) {
            error = "the string table passes 31 bits";
            return false;
        }
        outOffset = static_cast<uint32_t>(strings.size());
        strings.insert(strings.end(), bytes.begin(), bytes.end());
        strings.push_back(0);
        return true;
    }

    // An id name is stored as two binary words followed by the extension, and its offset carries
    // the top bit: a record at offset 5 is named 0x80000005. Other names are stored as plain text.
    bool AddFileName(const PackFile& file, uint32_t& outName, std::string& error) {
        uint32_t word0, word1;
        std::string extension;
        if (!ParseIdName(file.name, word0, word1, extension)) return AddString(file.name, outName, error);
        std::vector<uint8_t> record(8);
        PutU32(record, 0, word0);
        PutU32(record, 4, word1);
        record.insert(record.end(), extension.begin(), extension.end());
        if (!AddBytes(std::move(record), outName, error)) return false;
        outName |= kIdNameBit;
        return true;
    }

    // Fills the node at nodeAt (its name already set) and everything below it.
    bool LayOut(const PackFolder& folder, size_t nodeAt, std::string& error) {
        // Space for this folder's records is claimed before any subfolder is visited, which keeps
        // them contiguous. For a root with 2 files and 1 subfolder, the files start at 24, the
        // subfolder node at 40, and the subfolder's own records at 64.
        size_t filesAt = nextRecord;
        nextRecord += folder.files.size() * 8;
        size_t foldersAt = nextRecord;
        nextRecord += folder.folders.size() * 24;

        if (!folder.files.empty()) {
            // Only the folder's first block is stored; a file's start follows from the sizes
            // before it. After a file of 5000 bytes, with 2048-byte blocks, the next one starts 3
            // blocks on. The cast may cut a huge count, but Relocate then rejects the pack by its
            // total.
            PutU32(directory, nodeAt + 4, static_cast<uint32_t>(contentBlocks));
            folderBlockFields.push_back(nodeAt + 4);
        }
        PutU32(directory, nodeAt + 8, static_cast<uint32_t>(folder.files.size()));
        PutU32(directory, nodeAt + 16, static_cast<uint32_t>(folder.folders.size()));

        for (size_t i = 0; i < folder.files.size(); ++i) {
            const PackFile& file = folder.files[i];
            uint32_t name;
            if (!AddFileName(file, name, error)) return false;
            PutU32(directory, filesAt + i * 8, name);
            PutU32(directory, filesAt + i * 8 + 4, static_cast<uint32_t>(file.size));
            contentBlocks += BlocksFor(file.size, blockSize);
            // Queued in the same step that reserves the blocks, so the copy order matches the
            // block numbers.
            contentOrder.push_back(&file);
        }
        for (size_t i = 0; i < folder.folders.size(); ++i) {
            uint32_t name;
            if (!AddString(folder.folders[i].name, name, error)) return false;
            PutU32(directory, foldersAt + i * 24, name);
        }
        // A separate loop, because all the subfolder names must enter the string table before any
        // name from deeper down.
        for (size_t i = 0; i < folder.folders.size(); ++i) {
            if (!LayOut(folder.folders[i], foldersAt + i * 24, error)) return false;
        }
        return true;
    }

    uint32_t blockSize;
    uint64_t nodes = 0, entries = 0;
    size_t nextRecord = 0;
    std::vector<uint8_t> strings;
    std::vector<size_t> folderBlockFields;
};

// Copies exactly the size recorded by the scan, then zeros up to the block boundary. A file that
// has shrunk since is an error; bytes added to a grown one are left out, since the layout has no
// room for them. Write errors are not checked here: they stick to the stream, and the caller tests
// it after the flush.
bool CopyPadded(std::ofstream& out, const PackFile& file, uint32_t blockSize, std::string& error) {
    std::ifstream in(file.source, std::ios::binary);
    if (!in) {
        error = "cannot open " + file.source.string();
        return false;
    }
    std::vector<char> buffer(1 << 16);
    uint64_t left = file.size;
    while (left > 0) {
        size_t chunk = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
        if (!in.read(buffer.data(), static_cast<std::streamsize>(chunk))) {
            error = "short read from " + file.source.string() + " (changed while packing?)";
            return false;
        }
        out.write(buffer.data(), static_cast<std::streamsize>(chunk));
        left -= chunk;
    }
    // For 5000 bytes and 2048-byte blocks this is 3 * 2048 - 5000 = 1144.
    uint64_t padding = BlocksFor(file.size, blockSize) * blockSize - file.size;
    std::vector<char> zeros(static_cast<size_t>(padding), 0);
    out.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    return true;
}

}  // namespace

// Replaces whatever outTree held; after a failure it may be partly filled.
PackResult ScanPackTree(const fs::path& root, PackFolder& outTree) {
    PackResult result;
    outTree = PackFolder{};
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return Fail(result, root.string() + " is not a folder");
    result.ok = ScanFolder(root, outTree, result);
    return result;
}

PackResult WritePack(const PackFolder& tree, const fs::path& out, uint32_t blockSize) {
    PackResult result;
    if (blockSize == 0) return Fail(result, "the block size must be above 0");
    DirectoryLayout layout(blockSize);
    std::string error;
    if (!layout.Build(tree, error)) return Fail(result, error);

    // The header fills whole blocks, so the directory starts on a boundary. With 2048-byte blocks
    // and a 3000-byte directory, the directory is at block 1 and the contents start at block 3.
    const uint64_t directoryBlock = BlocksFor(16, blockSize);
    const uint64_t firstContentBlock = directoryBlock + BlocksFor(layout.directory.size(), blockSize);
    if (!layout.Relocate(firstContentBlock, error)) return Fail(result, error);

    std::vector<uint8_t> header(16);
    // Directory size without padding, string table offset from the directory's start, the
    // directory's block, and the block size.
    PutU32(header, 0, static_cast<uint32_t>(layout.directory.size()));
    PutU32(header, 4, static_cast<uint32_t>(layout.stringTableOffset));
    PutU32(header, 8, static_cast<uint32_t>(directoryBlock));
    PutU32(header, 12, blockSize);

    // Written beside the target and renamed at the end, so a failed run does not leave a
    // half-written pack under the final name.
    fs::path temp = out;
    temp += ".part";
    {
        std::ofstream file(temp, std::ios::binary | std::ios::trunc);
        if (!file) return Fail(result, "cannot create " + temp.string());
        std::vector<uint8_t> head(directoryBlock * blockSize, 0);
        std::copy(header.begin(), header.end(), head.begin());
        file.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
        std::vector<uint8_t> directory = layout.directory;
        directory.resize((firstContentBlock - directoryBlock) * blockSize, 0);
        file.write(reinterpret_cast<const char*>(directory.data()), static_cast<std::streamsize>(directory.size()));
        for (const PackFile* content : layout.contentOrder) {
            if (!CopyPadded(file, *content, blockSize, error)) break;
        }
        file.flush();
        // A read error from the copy loop is kept in preference to the general write message. The
        // scope ends here so that the file is closed before it is renamed or removed.
        if (error.empty() && !file) error = "cannot write " + temp.string();
    }
    std::error_code ec;
    if (error.empty()) {
        fs::rename(temp, out, ec);
        if (ec) error = "cannot rename " + temp.string() + " to " + out.string() + ": " + ec.message();
    }
    if (!error.empty()) {
        fs::remove(temp, ec);
        return Fail(result, error);
    }
    result.ok = true;
    return result;
}

// A failed scan returns before anything is written. Otherwise the scan's warnings go in front of
// the writer's, also when writing fails.
PackResult BuildPack(const fs::path& root, const fs::path& out, uint32_t blockSize) {
    PackFolder tree;
    PackResult scanned = ScanPackTree(root, tree);
    if (!scanned.ok) return scanned;
    PackResult written = WritePack(tree, out, blockSize);
    written.warnings.insert(written.warnings.begin(), scanned.warnings.begin(), scanned.warnings.end());
    return written;
}

}  // namespace tools
