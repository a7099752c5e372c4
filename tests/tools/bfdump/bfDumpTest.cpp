#include "tools/bfdump/bfDump.h"

#include "cCore/cMemoryStream.h"
#include "cCore/cChunkReader.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitClasses.h"
#include "tools/bfdump/bfSample.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

const char* const kObjectAb =
    "BBBBBBBB 3C000000 02000000 "
    "BBBBBBBB 34000000 01000000 14000000 6162 x18 0200 CD03 BEBEBEBE "
    "6000 0000 BEBEBEBE";

std::string Dump(const std::vector<uint8_t>& bytes, bool* ok, std::string* error = nullptr) {
    std::string text;
    *ok = bfdump::DumpStream(bytes.data(), bytes.size(), &text, error);
    return text;
}

}  // namespace

TEST(bfdump, ObjectChunkMatchesGoldenText) {
    const std::string path = std::string(BRZ_SOURCE_DIR) + "/tests/golden/bfdump_object.txt";
    bool ok = false;
    std::string text = Dump(kit::FromHex(kObjectAb), &ok);
    ASSERT_TRUE(ok);
    if (std::getenv("BRZ_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(path) << text;
    }
    std::ifstream file(path);
    ASSERT_TRUE(file.good()) << path;
    std::stringstream golden;
    golden << file.rdbuf();
    EXPECT_EQ(text, golden.str());
}

TEST(bfdump, ObjectFileHeaderAndEndMarker) {
    auto bytes = kit::Bytes().U32(0xFBBFFBBF).U32(5).Open(1).U32(7).Close().U32(0xFEEFFEEF).Get();
    bool ok = false;
    std::string text = Dump(bytes, &ok);
    EXPECT_TRUE(ok);
    EXPECT_NE(text.find("object file: magic 0xFBBFFBBF (names kept), version 5"), std::string::npos) << text;
    EXPECT_NE(text.find("end marker 0xFEEFFEEF at 0x0000001C"), std::string::npos) << text;
}

TEST(bfdump, DamageIsReportedWithItsOffset) {
    struct Case { std::vector<uint8_t> bytes; const char* where; };
    const Case kCases[] = {
        {kit::Bytes().U32(2).Open(1).CloseWithEnd(400).Get(), "chunk at 0x00000004"},
        {kit::Bytes().Open(1).Open(1).CloseWithEnd(0).Close().Get(), "chunk at 0x0000000C"},
        {kit::FromHex("BBBBBBBB 0C000000 01000000 BEBEBEBF"), "end marker at 0x0000000C"},
        {kit::FromHex("00000000 BBBBBBBB 4000"), "chunk at 0x00000004: header cut short"},
        {kit::Bytes().U32(0xFBBFFBBF).U32(5).Open(1).Close().Get(), "object file: end marker"},
    };
    for (const Case& c : kCases) {
        bool ok = true;
        std::string error;
        Dump(c.bytes, &ok, &error);
        EXPECT_FALSE(ok);
        EXPECT_NE(error.find(c.where), std::string::npos) << error;
    }
}

TEST(bfdump, SampleReadsBackWhole) {
    std::vector<uint8_t> bytes = bfdump::MakeSample();
    ASSERT_FALSE(bytes.empty());
    bool ok = false;
    std::string text = Dump(bytes, &ok);
    EXPECT_TRUE(ok);
    EXPECT_NE(text.find("class 748 Holder"), std::string::npos);

    cMemoryStream stream(bytes);
    cChunkReader reader(stream);
    cBase* root = nullptr;
    ASSERT_TRUE(reader.ReadObject(nullptr, nullptr, &root));
    ASSERT_NE(root, nullptr);
    auto* holder = static_cast<kit::Holder*>(root);
    EXPECT_STREQ(holder->name.text, "sample");
    ASSERT_NE(holder->child.Get(), nullptr);
    EXPECT_STREQ(static_cast<cNamed*>(holder->child.Get())->name.text, "child");
    ASSERT_EQ(holder->items.GetCount(), 3u);
    EXPECT_EQ(holder->items.GetElement(1), nullptr);
    EXPECT_EQ(static_cast<kit::PlainObject*>(holder->items.GetElement(2))->value, 3u);
    EXPECT_EQ(stream.GetPosition(), bytes.size());
    delete root;
}
