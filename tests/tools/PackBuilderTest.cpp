/*
 * Packs small folder trees with BuildPack and checks the bytes, refusals and warnings that come
 * out. Each test works in its own temporary folder, with the input under tree and the packs beside
 * it, so one build's pack is not input to the next. The first test spells out a whole pack and so
 * pins the format, while the refusal tests for names and sizes also check that no .part file stays
 * behind.
 */
#include "tools/bfpack/PackBuilder.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

class PackBuilderTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep apart test processes that run at once; a folder
        // left under the same name is cleared first.
        root = fs::temp_directory_path() / ("bfpack_" + std::to_string(::getpid()) + "_" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "tree");
    }
    void TearDown() override { fs::remove_all(root); }

    void Write(const fs::path& relative, const std::string& bytes) {
        fs::create_directories((root / "tree" / relative).parent_path());
        std::ofstream(root / "tree" / relative, std::ios::binary) << bytes;
    }
    std::vector<uint8_t> Read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path root;
};

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

TEST_F(PackBuilderTest, SmallTreeGivesTheExpectedBytes) {
    Write("Textures/a.txt", "hello");
    Write("Textures/00000012ABCDEF01.txr", std::string(20, 'x'));
    ASSERT_TRUE(tools::BuildPack(root / "tree", root / "data.pak", 16).ok);

    std::vector<uint8_t> expected;
    // 91 counts the bytes after these four words: 48 for two nodes, 16 for two file entries and 27
    // for the names. 64 is where the names start, counted from the same point.
    for (uint32_t v : {91u, 64u, 1u, 16u}) PutU32(expected, v);
    for (uint32_t v : {0u, 0u, 0u, 0u, 1u, 0u}) PutU32(expected, v);        // root node
    for (uint32_t v : {0u, 7u, 2u, 0u, 0u, 0u}) PutU32(expected, v);        // "Textures"
    // Each entry is a name offset and a size. With the top bit set, offset 9 leads past Textures
    // and its null to the eight id bytes; txr follows, so a.txt lies at 9 + 8 + 4 = 21.
    for (uint32_t v : {0x80000009u, 20u, 21u, 5u}) PutU32(expected, v);    // id file, then a.txt
    for (char c : std::string("Textures", 9)) expected.push_back(static_cast<uint8_t>(c));
    for (uint32_t v : {0x00000012u, 0xABCDEF01u}) PutU32(expected, v);
    for (char c : std::string("txr\0a.txt", 10)) expected.push_back(static_cast<uint8_t>(c));
    // The tables end at 16 + 91 = 107 and are padded to a multiple of 16. Contents follow in entry
    // order, each from a block boundary: 20 bytes at 112 end at 132, so hello starts at 144.
    expected.resize(112, 0);
    expected.insert(expected.end(), 20, 'x');
    expected.resize(144, 0);
    for (char c : std::string("hello")) expected.push_back(static_cast<uint8_t>(c));
    expected.resize(160, 0);

    EXPECT_EQ(Read(root / "data.pak"), expected);
}

TEST_F(PackBuilderTest, EqualInputGivesEqualBytes) {
    Write("b/z.bin", "1");
    Write("B2/y.bin", "");
    Write("a/c/d/e.bin", std::string(5000, 'e'));
    Write("a/F.bin", "ff");
    fs::create_directories(root / "tree" / "empty");
    ASSERT_TRUE(tools::BuildPack(root / "tree", root / "one.pak", 2048).ok);
    ASSERT_TRUE(tools::BuildPack(root / "tree", root / "two.pak", 2048).ok);
    EXPECT_EQ(Read(root / "one.pak"), Read(root / "two.pak"));
}

TEST_F(PackBuilderTest, RefusesNamesDifferingOnlyInCaseAndWritesNothing) {
    // Needs a case-sensitive file system: elsewhere the second write would replace the first and
    // leave no clash.
    Write("x/Name.txt", "1");
    Write("x/name.TXT", "2");
    tools::PackResult result = tools::BuildPack(root / "tree", root / "data.pak", 2048);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("case"), std::string::npos);
    EXPECT_FALSE(fs::exists(root / "data.pak"));
    EXPECT_FALSE(fs::exists(root / "data.pak.part"));
}

TEST_F(PackBuilderTest, SkipsSymbolicLinksWithAWarning) {
    Write("real.txt", "r");
    fs::create_symlink(root / "tree" / "real.txt", root / "tree" / "link.txt");
    tools::PackFolder tree;
    tools::PackResult result = tools::ScanPackTree(root / "tree", tree);
    ASSERT_TRUE(result.ok);
    ASSERT_EQ(tree.files.size(), 1u);
    EXPECT_EQ(tree.files[0].name, "real.txt");
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_NE(result.warnings[0].find("link.txt"), std::string::npos);
}

TEST_F(PackBuilderTest, ZeroBlockSizeIsRefused) {
    Write("a.txt", "a");
    EXPECT_FALSE(tools::BuildPack(root / "tree", root / "data.pak", 0).ok);
}

// Sparse files stand in for huge ones: the builder refuses them from their
// sizes alone and leaves no output behind.
TEST_F(PackBuilderTest, SizesAndBlocksBeyond32BitsAreRefused) {
    struct Case { const char* name; uintmax_t size; uint32_t blockSize; };
    // The first size is one more than 32 bits can hold. The second fits by itself, but at one byte
    // a block huge.bin takes 0xFFFFFFFF blocks and a.txt one more, which makes 2^32.
    const Case kCases[] = {
        {"FileAbove4GiB", uintmax_t{1} << 32, 2048},
        {"BlocksPast32Bits", 0xFFFFFFFFu, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root / "tree");
        Write("a.txt", "a");
        Write("huge.bin", "");
        fs::resize_file(root / "tree" / "huge.bin", c.size);
        tools::PackResult result = tools::BuildPack(root / "tree", root / "data.pak", c.blockSize);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.error.empty());
        EXPECT_FALSE(fs::exists(root / "data.pak"));
        EXPECT_FALSE(fs::exists(root / "data.pak.part"));
    }
}
