/*
 * Opens data.pak and turns a path into a file's first block and size. Open checks the header,
 * reads the directory into a pool of its own and walks it twice with LayOut: once to check and
 * count, once to fill index tables sized from those counts. FindEntry then descends through the
 * tables one path component at a time and ends with a search of the last folder's files. They
 * share the static pack record, whose directory pointer stays null until Open has passed every
 * check; Close drops the pool and resets the record.
 */
#include "cCore/cPackFile.h"

#include "cCore/cApplication.h"
#include "cCore/cFile.h"
#include "cCore/cLogChannel.h"
#include "cCore/cMemPool.h"
#include "cCore/cString.h"
#include "platform/os/Path.h"
#include "platform/os/RecursiveMutex.h"

#include <cstring>
#include <string>

namespace {

// Per folder node (in directory order): its offset, the offset of its first
// file entry, the index of that entry and the index of its first subfolder.
constexpr uint32_t kNodeFields = 4;

// Describes the open pack; a null directory means that none is open. The directory and both tables
// lie in pool and end with it, while file has to be closed separately.
struct Pack {
    const uint8_t* directory = nullptr;  // the bytes as read, never written
    uint32_t directorySize = 0;
    uint32_t stringTableOffset = 0;
    uint32_t blockSize = 0;
    uint32_t fileCount = 0;
    uint32_t folderCount = 0;  // the root included
    uint32_t* nodeTable = nullptr;
    uint32_t* entryBlocks = nullptr;  // each entry's first block
    cFile* file = nullptr;
    cStaticMemPool* pool = nullptr;
};

Pack pack;
// Close leaves this text alone, so a failed Open may clean up either before or after storing it.
char lastFailure[96] = {};

uint32_t U32(const uint8_t* bytes) {
    // Put together lowest byte first, so the result does not depend on the processor's byte order
    // or on alignment: 00 02 00 00 gives 512.
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

bool Fail(const char* check) {
    StrCopy(lastFailure, check);
    CoreLog("data.pak: %s", check);
    return false;
}

// One walk over the directory in the loader's order: a folder's entries,
// then its subfolder nodes, then each subfolder's own. The counting pass
// checks every field; the second fills the index tables.
struct Layout {
    const uint8_t* directory;
    // These are 64 bits wide so that sums and products of the file's 32-bit values can be compared
    // with the limits without wrapping.
    uint64_t directorySize;
    uint64_t stringTableOffset;
    uint64_t blockSize;
    uint64_t fileBytes;
    uint32_t* nodeTable;    // null while counting
    uint32_t* entryBlocks;  // null while counting
    // The root node lies at offset 0 and is already counted in nodeCount, so the walk goes on
    // right behind it.
    uint64_t cursor = cPackFile::kNodeBytes;
    uint32_t nodeCount = 1;
    uint32_t entryCount = 0;
};

// A terminated text at string offset, inside the directory, after skip bytes.
bool StringInside(const Layout& layout, uint64_t offset, uint64_t skip) {
    // For an id entry, skip passes over the two id words; a terminator found behind them proves
    // that the words lie inside too.
    const uint64_t start = layout.stringTableOffset + offset + skip;
    if (start >= layout.directorySize) return false;
    return std::memchr(layout.directory + start, 0, layout.directorySize - start) != nullptr;
}

// Offsets and indices come from running counters, so both passes must walk in the same order.
// Example: a root with two files and one subfolder holding one file has its entries at 24, the
// subfolder's node at 40 and that folder's entry at 64. The node table rows become 0, 24, 0, 1 and
// 40, 64, 2, 2.
bool LayOut(Layout& layout, uint32_t node, uint64_t nodeOffset, uint32_t depth) {
    const uint8_t* bytes = layout.directory + nodeOffset;
    const uint32_t firstBlock = U32(bytes + 4);
    const uint32_t fileCount = U32(bytes + 8);
    const uint32_t folderCount = U32(bytes + 16);

    const uint64_t filesOffset = layout.cursor;
    layout.cursor += static_cast<uint64_t>(fileCount) * cPackFile::kEntryBytes;
    // This must precede the loop: it keeps every entry read below inside the directory and also
    // limits fileCount.
    if (layout.cursor > layout.stringTableOffset) return Fail("file entries run into the string table");
    const uint32_t firstEntry = layout.entryCount;
    uint64_t block = firstBlock;
    for (uint32_t k = 0; k < fileCount; ++k) {
        const uint8_t* entry = layout.directory + filesOffset + static_cast<uint64_t>(k) * cPackFile::kEntryBytes;
        const uint32_t name = U32(entry);
        const uint64_t size = U32(entry + 4);
        const bool isId = (name & 0x80000000u) != 0;
        if (!StringInside(layout, name & 0x7FFFFFFFu, isId ? 8 : 0)) return Fail("file name outside the directory");
        if (block * layout.blockSize + size > layout.fileBytes) return Fail("folder's files beyond the end of the file");
        if (layout.entryBlocks != nullptr) layout.entryBlocks[firstEntry + k] = static_cast<uint32_t>(block);
        // Rounds up to whole blocks: with 512-byte blocks, 1025 bytes take 3. An empty file takes
        // none, so the next entry gets the same first block.
        block += (size + layout.blockSize - 1) / layout.blockSize;
    }
    layout.entryCount += fileCount;

    const uint64_t foldersOffset = layout.cursor;
    layout.cursor += static_cast<uint64_t>(folderCount) * cPackFile::kNodeBytes;
    if (layout.cursor > layout.stringTableOffset) return Fail("folder nodes run into the string table");
    const uint32_t firstFolder = layout.nodeCount;
    // All subfolders get consecutive indices before the first one is entered, so subfolder j is
    // firstFolder + j however many folders its siblings contain.
    layout.nodeCount += folderCount;
    if (layout.nodeTable != nullptr) {
        uint32_t* fields = layout.nodeTable + static_cast<size_t>(node) * kNodeFields;
        fields[0] = static_cast<uint32_t>(nodeOffset);
        fields[1] = static_cast<uint32_t>(filesOffset);
        fields[2] = firstEntry;
        fields[3] = firstFolder;
    }
    // The root has depth 0, so a folder at depth 64 is accepted only without subfolders. This
    // bounds the recursion.
    if (folderCount != 0 && depth >= cPackFile::kMaxFolderDepth) return Fail("folders nested more than 64 deep");
    for (uint32_t j = 0; j < folderCount; ++j) {
        const uint64_t childOffset = foldersOffset + static_cast<uint64_t>(j) * cPackFile::kNodeBytes;
        if (!StringInside(layout, U32(layout.directory + childOffset), 0)) {
            return Fail("folder name outside the directory");
        }
        // The call moves the shared cursor and counters past the child's whole subtree, which is
        // why foldersOffset and firstFolder were saved in locals beforehand.
        if (!LayOut(layout, firstFolder + j, childOffset, depth + 1)) return false;
    }
    return true;
}

const uint32_t* NodeFields(uint32_t node) {
    return pack.nodeTable + static_cast<size_t>(node) * kNodeFields;
}

// Whether the stored name at string offset equals the component (length bytes).
bool NameEquals(uint32_t stringOffset, const char* component, size_t length) {
    const char* name = reinterpret_cast<const char*>(pack.directory + pack.stringTableOffset + stringOffset);
    // The length test keeps a component that is only the beginning of a stored name from matching.
    return std::strlen(name) == length && platform::EqualIgnoringAsciiCase(name, component, length);
}

// The file name looked for, with the id it spells when it has the form of an
// id entry's name ("%08X%08X.%s", the digits in either case), parsed once.
struct WantedName {
    const char* text;
    size_t length;
    bool spellsId = false;
    uint32_t word0 = 0;
    uint32_t word1 = 0;

    WantedName(const char* text, size_t length) : text(text), length(length) {
        // Sixteen digits and the dot make 17 characters, so an empty extension is still accepted.
        // On an early return spellsId stays false and the words are not to be used.
        if (length < 17 || text[16] != '.') return;
        uint64_t value = 0;
        for (size_t i = 0; i < 16; ++i) {
            const char c = text[i];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) return;
            value = value << 4 | static_cast<uint64_t>(digit);
        }
        spellsId = true;
        // The first eight digits form the upper half: 0000000A0000000b.txt gives word0 10 and
        // word1 11.
        word0 = static_cast<uint32_t>(value >> 32);
        word1 = static_cast<uint32_t>(value);
    }
};

// An id entry stores the id's two words and the extension; it matches a name
// that spells the same id, then a dot and the extension.
bool EntryNameEquals(uint32_t nameField, const WantedName& wanted) {
    // Bit 31 selects the form and the other bits are the string offset: 0x80000040 means id words
    // at 64, 0x40 plain text at 64. A plain entry is compared as text even if its name looks like
    // an id.
    if ((nameField & 0x80000000u) == 0) return NameEquals(nameField, wanted.text, wanted.length);
    if (!wanted.spellsId) return false;
    const uint8_t* id = pack.directory + pack.stringTableOffset + (nameField & 0x7FFFFFFFu);
    if (U32(id) != wanted.word0 || U32(id + 4) != wanted.word1) return false;
    const char* extension = reinterpret_cast<const char*>(id + 8);
    const size_t extensionLength = wanted.length - 17;
    return std::strlen(extension) == extensionLength &&
           platform::EqualIgnoringAsciiCase(extension, wanted.text + 17, extensionLength);
}

}  // namespace

bool cPackFile::Open() {
    // Close takes this lock again while it is held here, so the lock has to be recursive.
    platform::ScopedLock guard(FileLock());
    Close();
    lastFailure[0] = '\0';

    const char* root = DataFolder();
    // The slash, the eight characters of data.pak and the terminator make up the 10.
    if (StrLen(root) + 10 > static_cast<int32_t>(cFile::kPathSize)) return Fail("data root too long for its path");
    char path[cFile::kPathSize];
    StrFormat(path, "%s/%s", root, "data.pak");
    cFile* file = cFile::Open(path);
    if (file == nullptr) {
        std::string resolved;
        // Whether the path resolves tells an absent file from one that cannot be opened. Absence
        // counts as success, though IsOpen stays false.
        if (!platform::ResolvePath(path, platform::PathUse::Read, resolved)) return true;  // loose files only
        return Fail("cannot be opened");
    }

    uint8_t header[kHeaderBytes];
    if (cFile::Read(file, header, kHeaderBytes) != kHeaderBytes) {
        cFile::Close(file);
        return Fail("header cannot be read");
    }
    Layout layout{};
    layout.directorySize = U32(header);
    layout.stringTableOffset = U32(header + 4);
    const uint64_t directoryBlock = U32(header + 8);
    layout.blockSize = U32(header + 12);
    layout.fileBytes = file->fileSize;

    const char* failed = nullptr;
    // The product of two 32-bit values plus a 32-bit size still fits in 64 bits, so the comparison
    // with fileBytes cannot wrap.
    const uint64_t directoryStart = directoryBlock * layout.blockSize;
    // The index tables take 16 bytes per 24-byte node and 4 per 8-byte entry:
    // at most two thirds of what lies before the string table, plus alignment.
    const uint64_t tableBound = layout.stringTableOffset * 2 / 3 + 64;
    const uint64_t reserve = layout.directorySize + 256 + tableBound;
    // LayOut relies on these checks: it divides by the block size, and it reads the 24-byte root
    // node before making any check of its own.
    if (layout.blockSize == 0) {
        failed = "block size is 0";
    } else if (directoryStart + layout.directorySize > layout.fileBytes) {
        failed = "directory outside the file";
    } else if (layout.stringTableOffset > layout.directorySize) {
        failed = "string table offset outside the directory";
    } else if (layout.stringTableOffset < kNodeBytes) {
        failed = "root node runs into the string table";
    } else if (reserve > kMaxRegionBytes) {
        failed = "directory too large";
    }
    if (failed != nullptr) {
        cFile::Close(file);
        return Fail(failed);
    }

    // Stored in pack at once so that Close can release it on the failures below. pack.file is set
    // only at the end, so until then each failure path closes file itself.
    pack.pool = new cStaticMemPool("Pack File Pool", static_cast<uint32_t>(reserve), 0);
    auto* directory =
        pack.pool == nullptr ? nullptr : static_cast<uint8_t*>(PoolAlloc(layout.directorySize, pack.pool));
    if (directory == nullptr) {
        cFile::Close(file);
        Close();
        return Fail("directory cannot be allocated");
    }
    file->position = static_cast<uint32_t>(directoryStart);
    if (cFile::Read(file, directory, static_cast<uint32_t>(layout.directorySize)) != layout.directorySize) {
        cFile::Close(file);
        Close();
        return Fail("directory cannot be read");
    }
    layout.directory = directory;

    // The walk runs on a copy, which leaves the cursor and counters in layout at their start
    // values for the second pass.
    Layout counting = layout;
    if (!LayOut(counting, kRootNode, 0, 0)) {
        cFile::Close(file);
        Close();
        // LayOut has already stored and logged the failed check, so calling Fail here would add a
        // second line.
        return false;
    }
    // One allocation holds both tables, nodes first: 3 folders and 5 files need 3 * 4 + 5 = 17
    // words, and entryBlocks begins at word 12.
    const size_t tableWords = static_cast<size_t>(counting.nodeCount) * kNodeFields + counting.entryCount;
    auto* tables = static_cast<uint32_t*>(PoolAlloc(tableWords * sizeof(uint32_t), pack.pool));
    if (tables == nullptr) {
        cFile::Close(file);
        Close();
        return Fail("index tables cannot be allocated");
    }
    layout.nodeTable = tables;
    layout.entryBlocks = tables + static_cast<size_t>(counting.nodeCount) * kNodeFields;
    LayOut(layout, kRootNode, 0, 0);  // the counting pass checked every field

    // The record is filled only now, when nothing can fail any more, so no failed Open leaves a
    // directory for FindEntry to search.
    pack.directory = directory;
    pack.directorySize = static_cast<uint32_t>(layout.directorySize);
    pack.stringTableOffset = static_cast<uint32_t>(layout.stringTableOffset);
    pack.blockSize = static_cast<uint32_t>(layout.blockSize);
    pack.fileCount = layout.entryCount;
    pack.folderCount = layout.nodeCount;
    pack.nodeTable = layout.nodeTable;
    pack.entryBlocks = layout.entryBlocks;
    pack.file = file;
    return true;
}

void cPackFile::Close() {
    platform::ScopedLock guard(FileLock());
    // Taken out first because the reset below clears it. Deleting the pool ends the directory and
    // both tables, so their pointers must be reset with it.
    cFile* file = pack.file;
    delete pack.pool;
    pack = Pack{};
    cFile::Close(file);
}

bool cPackFile::FindEntry(uint32_t node, const char* path, uint32_t* firstBlock, uint32_t* size) {
    platform::ScopedLock guard(FileLock());
    if (pack.directory == nullptr || path == nullptr || node >= pack.folderCount) return false;
    const char* rest = path;
    for (;;) {
        // Removes the path's leading separator or, on later rounds, the one that ended the
        // previous folder name.
        if (platform::IsPathSeparator(*rest)) ++rest;
        const char* end = rest;
        while (*end != '\0' && !platform::IsPathSeparator(*end)) ++end;
        const size_t length = static_cast<size_t>(end - rest);
        const uint32_t* fields = NodeFields(node);
        const uint8_t* nodeBytes = pack.directory + fields[0];

        // A component followed by a separator names a folder, and the last one names a file. An
        // empty component, from a doubled or trailing separator, goes to the file search, where
        // only an entry with an empty name could match.
        if (*end != '\0' && length != 0) {
            const uint32_t folderCount = U32(nodeBytes + 16);
            uint32_t next = 0;
            for (uint32_t j = 0; j < folderCount && next == 0; ++j) {
                const uint32_t child = fields[3] + j;
                // The first folder of that name is final: if the rest of the path is not in it, a
                // later one of the same name is not tried.
                if (NameEquals(U32(pack.directory + NodeFields(child)[0]), rest, length)) next = child;
            }
            if (next == 0) return false;  // the root is never anyone's subfolder
            node = next;
            rest = end;
            continue;
        }

        const uint32_t fileCount = U32(nodeBytes + 8);
        const WantedName wanted(rest, length);
        for (uint32_t k = 0; k < fileCount; ++k) {
            const uint8_t* entry = pack.directory + fields[1] + static_cast<size_t>(k) * kEntryBytes;
            if (EntryNameEquals(U32(entry), wanted)) {
                if (firstBlock != nullptr) *firstBlock = pack.entryBlocks[fields[2] + k];
                if (size != nullptr) *size = U32(entry + 4);
                return true;
            }
        }
        return false;
    }
}

bool cPackFile::IsOpen() {
    return pack.directory != nullptr;
}

uint32_t cPackFile::GetBlockSize() {
    // This and the two counts are 0 while no pack is open.
    return pack.blockSize;
}

cFile* cPackFile::GetFile() {
    // The pack keeps ownership: Close closes this file, so the pointer must not be used after
    // that.
    return pack.file;
}

uint32_t cPackFile::GetFileCount() {
    return pack.fileCount;
}

uint32_t cPackFile::GetFolderCount() {
    return pack.folderCount;
}

const char* cPackFile::GetLastFailure() {
    // Returns the static buffer itself, so the text changes with the next Open.
    return lastFailure;
}
