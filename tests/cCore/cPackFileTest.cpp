/*
 * Exercises cPackFile on packs written as data.pak into a temporary data root. Some packs are put
 * together word by word, so that every offset can be worked out by hand and damaged on purpose;
 * others come from tools::BuildPack, so that packer and reader must agree on the format. Open
 * reads and checks the directory; after that, entries are found directly with FindEntry or read
 * through cFile with a path under the data root, and a loose file serves where the pack lacks the
 * path. The data root is shared state, so it must be set before Open.
 */
#include "tests/cCore/cFileFixture.h"

#include "tools/bfpack/PackBuilder.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

using kit::FileCall;

namespace {

// The low byte goes first, so 91 is stored as 5B 00 00 00.
void PutU32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// Overwrites in place, so the string must already hold at + 4 bytes. The length does not change,
// which keeps every other offset valid.
void PutU32At(std::string& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>(value >> (8 * i));
}

// Block size 16; the directory at block 1: the root, the "Textures" node,
// the entries of "a.txt" (5 bytes, block 7) and of the id file (20 bytes,
// block 8), then the strings.
std::string HandBuiltPack() {
    std::string pack;
    // The header gives the directory size 91, the string table offset 64 counted from the start of
    // the directory, the directory block and the block size. The strings take 27 bytes, hence 64 +
    // 27 = 91.
    for (uint32_t v : {91u, 64u, 1u, 16u}) PutU32(pack, v);
    for (uint32_t v : {0u, 0u, 0u, 0u, 1u, 0u}) PutU32(pack, v);
    // A node starts with name offset, first block and file count; its fifth word is the folder
    // count. Entries hold no block of their own: a.txt gets the first block 7 and its 5 bytes use
    // up one block, which puts the id file at 8.
    for (uint32_t v : {0u, 7u, 2u, 0u, 0u, 0u}) PutU32(pack, v);
    // Each entry is a name offset and a size. The top bit of 0x8000000F marks an id name and the
    // rest is its offset, 15.
    for (uint32_t v : {9u, 5u, 0x8000000Fu, 20u}) PutU32(pack, v);
    // The length is passed because the text contains zero bytes, where a plain append would stop.
    // "Textures" and its zero take 9 bytes, so a.txt starts at 9 and the id at 15.
    pack.append("Textures\0a.txt\0", 15);
    // An id name is kept as two binary words and then the extension without its dot; here it
    // answers to 00000012ABCDEF01.txr.
    for (uint32_t v : {0x00000012u, 0xABCDEF01u}) PutU32(pack, v);
    pack.append("txr\0", 4);
    // The directory ends at 16 + 91 = 107. Zeros fill the gap up to block 7, at 7 * 16 = 112.
    pack.resize(112, '\0');
    pack.append("hello");
    pack.resize(128, '\0');
    pack.append("0123456789abcdefghij");
    return pack;
}

// Offsets of fields in the hand-built pack.
constexpr size_t kDirectory = 16;
// Nodes are 24 bytes and entries 8: two nodes end at 48, two entries at 64.
constexpr size_t kTexturesNode = kDirectory + 24;
constexpr size_t kEntries = kDirectory + 48;
constexpr size_t kStrings = kDirectory + 64;

}  // namespace

class PackFileTest : public FileTest {
protected:
    // A failed ASSERT_TRUE leaves only this helper; the calling test goes on.
    void WritePack(const std::string& bytes) { ASSERT_TRUE(temp.WriteFile("data.pak", bytes)); }

    // Packs temp/tree into the data root temp/root.
    void BuildFromTree(uint32_t blockSize) {
        // SetDataFolder accepts a folder that does not exist yet. The pack is written outside the
        // tree, so it cannot pack itself, and the loose originals are not under the data root, so
        // reads of them must come from the pack.
        ASSERT_TRUE(SetDataFolder(Under("root").c_str()));
        std::filesystem::create_directories(Under("root"));
        const tools::PackResult result = tools::BuildPack(Under("tree"), Under("root/data.pak"), blockSize);
        ASSERT_TRUE(result.ok) << result.error;
    }

    std::string Root() const { return DataFolder(); }
};

TEST_F(PackFileTest, HandBuiltPackFindsEntriesInAnyCaseAndSeparator) {
    WritePack(HandBuiltPack());
    ASSERT_TRUE(cPackFile::Open());
    ASSERT_TRUE(cPackFile::IsOpen());
    EXPECT_EQ(cPackFile::GetFileCount(), 2u);
    // The root counts as a folder too.
    EXPECT_EQ(cPackFile::GetFolderCount(), 2u);

    struct Case {
        const char* path;
        bool found;
        uint32_t block;
        uint32_t size;
    };
    // The misses cover names one character short or long, a changed id digit, a letter that is no
    // hex digit, an underscore in place of the dot and a folder without a file name.
    const Case cases[] = {
        {"\\textures/00000012ABCDEF01.TXR", true, 8, 20},
        {"Textures/00000012abcdef01.txr", true, 8, 20},
        {"Textures/a.txt", true, 7, 5},
        {"/textures\\A.TXT", true, 7, 5},
        {"Textures/a.tx", false, 0, 0},
        {"Textures/a.txt2", false, 0, 0},
        {"Texture/a.txt", false, 0, 0},
        {"Textures/00000012ABCDEF01.tx", false, 0, 0},
        {"Textures/00000012ABCDEF02.txr", false, 0, 0},
        {"Textures/10000012ABCDEF01.txr", false, 0, 0},
        {"Textures/0000001gABCDEF01.txr", false, 0, 0},
        {"Textures/00000012ABCDEF01_txr", false, 0, 0},
        {"a.txt", false, 0, 0},
        {"Textures/", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Cases without a match expect 0 in both outputs, so a path that matches only in part must
        // not leave a value behind.
        uint32_t block = 0;
        uint32_t size = 0;
        EXPECT_EQ(cPackFile::FindEntry(cPackFile::kRootNode, c.path, &block, &size), c.found);
        EXPECT_EQ(block, c.block);
        EXPECT_EQ(size, c.size);
    }
}

TEST_F(PackFileTest, EntriesOpenOnlyUnderTheDataRoot) {
    WritePack(HandBuiltPack());
    ASSERT_TRUE(cPackFile::Open());
    bool fromPack = false;
    EXPECT_EQ(ReadAll(Root() + "/Textures/a.txt", &fromPack), "hello");
    EXPECT_TRUE(fromPack);
    EXPECT_EQ(ReadAll(Root() + "\\textures\\00000012ABCDEF01.txr"), "0123456789abcdefghij");
    // The same length as the root but another folder: no pack lookup.
    std::string other = Root();
    // Picks y when the last character is already x, so the path is sure to differ.
    other.back() = other.back() == 'x' ? 'y' : 'x';
    EXPECT_EQ(ReadAll(other + "/Textures/a.txt"), "<null>");
    EXPECT_EQ(ReadAll(Root() + "Textures/a.txt"), "<null>");
    EXPECT_EQ(ReadAll("Textures/a.txt"), "<null>");
}

TEST_F(PackFileTest, EntryReadsStopAtTheEntryAndStayIndependent) {
    WritePack(HandBuiltPack());
    ASSERT_TRUE(cPackFile::Open());
    cFile* a = cFile::Open((Root() + "/Textures/a.txt").c_str());
    cFile* id = cFile::Open((Root() + "/Textures/00000012ABCDEF01.txr").c_str());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(id, nullptr);
    // The base is the block times the block size: 7 * 16 = 112 and 8 * 16 = 128.
    EXPECT_EQ(a->base, 112u);
    EXPECT_EQ(id->base, 128u);

    char bytes[12];
    // Reads of the two entries alternate. Both lie in the same pack file, so each record must keep
    // its own position for the second read of id to go on at "4567".
    EXPECT_EQ(cFile::Read(id, bytes, 4), 4u);
    EXPECT_EQ(std::string(bytes, 4), "0123");
    EXPECT_EQ(cFile::Read(a, bytes, 2), 2u);
    EXPECT_EQ(std::string(bytes, 2), "he");
    EXPECT_EQ(cFile::Read(id, bytes, 4), 4u);
    EXPECT_EQ(std::string(bytes, 4), "4567");
    // Past its end an entry delivers nothing of the next one.
    std::memset(bytes, 'x', sizeof(bytes));
    // Two of the 5 bytes are gone, so 3 remain. The x fill proves that Read itself zeroes the
    // other 9 bytes.
    EXPECT_EQ(cFile::Read(a, bytes, 12), 3u);
    EXPECT_EQ(std::string(bytes, 12), std::string("llo") + std::string(9, '\0'));
    // The position counts from the start of the pack, so the base is added. At 18 of 20 bytes only
    // 2 are left.
    id->position = id->base + 18;
    EXPECT_EQ(cFile::Read(id, bytes, 12), 2u);
    EXPECT_EQ(std::string(bytes, 2), "ij");

    // The pack holds a record: with two entries open only one is left.
    cFile* last = cFile::Open((Root() + "/Textures/a.txt").c_str());
    EXPECT_NE(last, nullptr);
    EXPECT_EQ(cFile::Open((Root() + "/Textures/a.txt").c_str()), nullptr);

    // With the pack closed an entry reads nothing.
    cPackFile::Close();
    id->position = id->base;
    EXPECT_EQ(cFile::Read(id, bytes, 4), 0u);
}

TEST_F(PackFileTest, WithoutAPackLooseFilesAreRead) {
    ASSERT_TRUE(temp.WriteFile("Textures/a.txt", "loose"));
    // A missing pack is no failure: Open returns true, and only IsOpen tells that there is none.
    EXPECT_TRUE(cPackFile::Open());
    EXPECT_FALSE(cPackFile::IsOpen());
    EXPECT_EQ(ReadAll(Root() + "/Textures/a.txt"), "loose");
}

TEST_F(PackFileTest, LooseFileIsReadWhenThePackLacksThePath) {
    WritePack(HandBuiltPack());
    ASSERT_TRUE(temp.WriteFile("Textures/b.txt", "loose"));
    ASSERT_TRUE(cPackFile::Open());
    // Starts as true so that the check below proves the flag was written.
    bool fromPack = true;
    EXPECT_EQ(ReadAll(Root() + "/Textures/b.txt", &fromPack), "loose");
    EXPECT_FALSE(fromPack);
}

// Every one-field change that breaks the directory is refused by name.
TEST_F(PackFileTest, DamagedPackIsRefusedNamingTheCheck) {
    struct Mutation {
        const char* name;
        size_t offset;
        uint32_t value;
        const char* check;
    };
    // Many values lie just past a limit. A third node would need 72 bytes where the strings start
    // at 64; an id at string offset 20 would end at 28 of 27 bytes; 21 bytes from 128 would end at
    // 149 in a file of 148. The huge values would wrap in 32-bit sums. The last case overwrites
    // the zero that ends the extension, at string offset 26.
    const Mutation mutations[] = {
        {"block size 0", 12, 0, "block size"},
        {"directory size past the file", 0, 200, "directory outside the file"},
        {"directory block past the file", 8, 9, "directory outside the file"},
        {"huge directory block", 8, 0xFFFFFFFF, "directory outside the file"},
        {"string table past the directory", 4, 92, "string table offset"},
        {"string table inside the root node", 4, 20, "root node"},
        {"root with two folders", kDirectory + 16, 2, "folder nodes run into the string table"},
        {"root with a file", kDirectory + 8, 1, "run into the string table"},
        {"folder with three files", kTexturesNode + 8, 3, "file entries run into the string table"},
        {"huge file count", kTexturesNode + 8, 0xFFFFFFFF, "file entries run into the string table"},
        {"folder name past the directory", kTexturesNode, 27, "folder name"},
        {"file name past the directory", kEntries, 100, "file name"},
        {"id name without room for the id", kEntries + 8, 0x80000014, "file name"},
        {"file beyond the end of the file", kEntries + 12, 21, "beyond the end"},
        {"first block beyond the end", kTexturesNode + 4, 100, "beyond the end"},
        {"huge first block", kTexturesNode + 4, 0xFFFFFFFF, "beyond the end"},
        {"huge file size", kEntries + 4, 0xFFFFFFFF, "beyond the end"},
        {"unterminated extension", kStrings + 24, 0x78787878, "file name"},
    };
    const std::string good = HandBuiltPack();
    for (const Mutation& m : mutations) {
        SCOPED_TRACE(m.name);
        // A fresh copy each time keeps the damage to one field.
        std::string bytes = good;
        PutU32At(bytes, m.offset, m.value);
        WritePack(bytes);
        EXPECT_FALSE(cPackFile::Open());
        EXPECT_FALSE(cPackFile::IsOpen());
        EXPECT_NE(std::strstr(cPackFile::GetLastFailure(), m.check), nullptr) << cPackFile::GetLastFailure();
        // Nothing is left open: every record is free again.
        for (uint32_t i = 0; i < cFile::kTableSize; ++i) EXPECT_TRUE(cFile::Table()[i].IsFree());
    }

    // Ten bytes are fewer than the 16 of the header.
    WritePack(good.substr(0, 10));
    EXPECT_FALSE(cPackFile::Open());
    EXPECT_NE(std::strstr(cPackFile::GetLastFailure(), "header"), nullptr);

    WritePack(good);
    // Unlike a missing pack, one that cannot be opened because of EIO is a failure. The counts
    // restart so that call 1 is the Open below.
    faults.ResetCounts();
    faults.FailCall(FileCall::Open, 1, EIO);
    EXPECT_FALSE(cPackFile::Open());
    EXPECT_NE(std::strstr(cPackFile::GetLastFailure(), "cannot be opened"), nullptr);

    // A successful Open also clears the text of the last failure.
    EXPECT_TRUE(cPackFile::Open());
    EXPECT_STREQ(cPackFile::GetLastFailure(), "");
}

TEST_F(PackFileTest, NestingDeeperThan64IsRefused) {
    for (uint32_t depth : {64u, 65u}) {
        SCOPED_TRACE(depth);
        // The tree of the previous pass must go, or its f.txt would be packed as well.
        std::filesystem::remove_all(Under("tree"));
        std::string relative;
        for (uint32_t i = 0; i < depth; ++i) relative += "d/";
        ASSERT_TRUE(temp.WriteFile("tree/" + relative + "f.txt", "deep"));
        BuildFromTree(16);
        // The test does not call Close between the passes, so the refusal at 65 also shows that
        // the pack accepted at 64 is not simply kept.
        EXPECT_EQ(cPackFile::Open(), depth == 64);
        if (depth == 64) {
            uint32_t block = 0;
            EXPECT_TRUE(cPackFile::FindEntry(cPackFile::kRootNode, (relative + "f.txt").c_str(), &block, nullptr));
        } else {
            EXPECT_NE(std::strstr(cPackFile::GetLastFailure(), "nested"), nullptr);
        }
    }
}

// A subfolder whose name begins with the wanted one is not entered.
TEST_F(PackFileTest, FolderNamesCompareWhole) {
    std::string pack;
    // Three nodes and two entries take 3 * 24 + 2 * 8 = 88 bytes; 29 bytes of strings make 117.
    for (uint32_t v : {117u, 88u, 1u, 16u}) PutU32(pack, v);
    for (uint32_t v : {0u, 0u, 0u, 0u, 2u, 0u}) PutU32(pack, v);   // root
    for (uint32_t v : {0u, 9u, 1u, 0u, 0u, 0u}) PutU32(pack, v);   // "MaterialSets"
    for (uint32_t v : {13u, 10u, 1u, 0u, 0u, 0u}) PutU32(pack, v); // "Materials"
    // Both entries share the one name string at offset 23; only their folders' first blocks tell
    // the files apart.
    for (uint32_t v : {23u, 3u, 23u, 3u}) PutU32(pack, v);         // x.txt in each
    pack.append("MaterialSets\0Materials\0x.txt\0", 29);
    // The directory ends at 133, so the data starts at block 9, byte 144, and goes on at block 10,
    // byte 160.
    pack.resize(144, '\0');
    pack.append("set");
    pack.resize(160, '\0');
    pack.append("mat");
    WritePack(pack);
    ASSERT_TRUE(cPackFile::Open());

    // MaterialSets comes first in the directory and begins with "Materials" when case is ignored,
    // so comparing only the wanted length would deliver "set" here.
    EXPECT_EQ(ReadAll(Root() + "/Materials/x.txt"), "mat");
    EXPECT_EQ(ReadAll(Root() + "/materialsets/X.TXT"), "set");
    EXPECT_FALSE(cPackFile::FindEntry(cPackFile::kRootNode, "Material/x.txt", nullptr, nullptr));
    EXPECT_FALSE(cPackFile::FindEntry(cPackFile::kRootNode, "MaterialSetsX/x.txt", nullptr, nullptr));
}

TEST_F(PackFileTest, FilesLieOnWholeBlocksAndEmptyFilesTakeNone) {
    const uint32_t sizes[] = {1, 2048, 2049, 0, 1};
    for (size_t i = 0; i < 5; ++i) {
        ASSERT_TRUE(temp.WriteFile("tree/F/" + std::to_string(i + 1) + ".bin", Pattern(sizes[i], i + 1)));
    }
    BuildFromTree(2048);
    ASSERT_TRUE(cPackFile::Open());
    uint32_t blocks[5];
    for (size_t i = 0; i < 5; ++i) {
        uint32_t size = 0;
        ASSERT_TRUE(cPackFile::FindEntry(cPackFile::kRootNode, ("F/" + std::to_string(i + 1) + ".bin").c_str(),
                                         &blocks[i], &size));
        EXPECT_EQ(size, sizes[i]);
    }
    const uint32_t first = blocks[0];
    // With 2048-byte blocks the files take 1, 1, 2, 0 and 1 blocks. The empty fourth file
    // therefore has the same block number as the fifth.
    EXPECT_EQ(blocks[1], first + 1);
    EXPECT_EQ(blocks[2], first + 2);
    EXPECT_EQ(blocks[3], first + 4);
    EXPECT_EQ(blocks[4], first + 4);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(ReadAll(Root() + "/F/" + std::to_string(i + 1) + ".bin"), Pattern(sizes[i], i + 1));
    }
}

TEST_F(PackFileTest, BuiltTreeRoundTripsEveryFileAtThreeBlockSizes) {
    // The sizes lie around block limits: 2047 and 2049 on either side of 2048, and 16 filling the
    // smallest block exactly.
    const std::pair<std::string, std::string> files[] = {
        {"a.txt", "top level"},
        {"Textures/00000012ABCDEF01.txr", Pattern(5000, 2)},
        {"Textures/0000000000000001.TXR", Pattern(33000, 3)},
        {"Textures/zero.bin", ""},
        {"Textures/Sub/Deeper/leaf.dat", Pattern(70000, 4)},
        {"Textures/Sub/b.dat", Pattern(16, 5)},
        {"Models/m.mdl", Pattern(2047, 6)},
        {"Models/Empty/Nested/last.bin", Pattern(2049, 7)},
    };
    for (const auto& [path, bytes] : files) ASSERT_TRUE(temp.WriteFile("tree/" + path, bytes));
    // Folders without files must not disturb the packing or the file count of 8.
    std::filesystem::create_directories(Under("tree/Empty/Inner"));

    for (uint32_t blockSize : {16u, 512u, 2048u}) {
        SCOPED_TRACE(blockSize);
        BuildFromTree(blockSize);
        ASSERT_TRUE(cPackFile::Open());
        EXPECT_EQ(cPackFile::GetFileCount(), 8u);
        for (const auto& [path, bytes] : files) {
            SCOPED_TRACE(path);
            bool fromPack = false;
            EXPECT_EQ(ReadAll(Root() + "/" + path, &fromPack), bytes);
            EXPECT_TRUE(fromPack);
        }
        // Closed before the next pass packs over data.pak.
        cPackFile::Close();
    }
}

TEST_F(PackFileTest, OverlongDataRootIsRefused) {
    const std::string longest(255, 'r');
    // At 256 characters the call is refused and the former root stays in force.
    EXPECT_FALSE(SetDataFolder((longest + "r").c_str()));
    EXPECT_EQ(Root(), temp.Path());
    // 255 characters fit, but not with "/data.pak" after them: refused, not cut.
    ASSERT_TRUE(SetDataFolder(longest.c_str()));
    EXPECT_FALSE(cPackFile::Open());
    EXPECT_NE(std::strstr(cPackFile::GetLastFailure(), "data root"), nullptr);
}
