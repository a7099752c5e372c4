/*
 * Checks how cConfigBase fills in its defaults, writes itself as a chunk and reads that chunk
 * back, and how the language functions use its map. The expected bytes are built by hand with
 * kit::Bytes, so the writer is compared with a layout and not only with its own reader. The
 * damaged and unusual chunks go through one parameterised test, which compares the object after
 * the read with an equal one left alone. GetConfiguration follows the object's lifetime, so a test
 * must not leave a configuration behind.
 */
#include "cCore/cConfigBase.h"

#include "cCore/cLanguage.h"
#include "cCore/cMemoryStream.h"
#include "cCore/cString.h"
#include "cCore/cType.h"
#include "cCore/cTypeTable.h"
#include "tests/kit/kit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Gives a fixed field of kConfigNameSize bytes, zero after the text. Text that is too long is cut
// and then has no terminating zero, which the 300-character case relies on.
std::vector<uint8_t> NameBytes(const std::string& text) {
    std::vector<uint8_t> bytes(kConfigNameSize, 0);
    std::memcpy(bytes.data(), text.data(), std::min(text.size(), bytes.size()));
    return bytes;
}

// A configuration chunk with count entries: availability i % 2, map entry 100 + i.
kit::Bytes ConfigChunk(uint32_t version, const std::string& maker, const std::string& product, uint32_t count) {
    // The chunk is returned still open; each caller has to call Close() before using the bytes.
    kit::Bytes bytes;
    bytes.Open(version).Append(NameBytes(maker)).Append(NameBytes(product)).U32(count);
    for (uint32_t i = 0; i < count; ++i) bytes.U8(i % 2);
    for (uint32_t i = 0; i < count; ++i) bytes.U32(100 + i);
    return bytes;
}

// Clears both name buffers before copying, because SameContents compares them to the last byte and
// a longer default name would leave its tail behind the new terminator. The map runs 13 to 0, so
// no entry equals its default i.
void SetUnlikeDefaults(cConfigBase& config) {
    std::memset(config.maker, 0, kConfigNameSize);
    std::memset(config.product, 0, kConfigNameSize);
    StrCopy(config.maker, "Maker");
    StrCopy(config.product, "Product");
    for (uint32_t i = 0; i < kLanguageCount; ++i) {
        config.languageAvailable[i] = true;
        config.languageMap[i] = 13 - i;
    }
}

bool SameContents(const cConfigBase& a, const cConfigBase& b) {
    return std::memcmp(a.maker, b.maker, kConfigNameSize) == 0 &&
           std::memcmp(a.product, b.product, kConfigNameSize) == 0 &&
           std::memcmp(a.languageAvailable, b.languageAvailable, sizeof(a.languageAvailable)) == 0 &&
           std::memcmp(a.languageMap, b.languageMap, sizeof(a.languageMap)) == 0;
}

}  // namespace

TEST(cConfigBase, DefaultsRecordAndGlobalPointer) {
    // Holds only while no other configuration is alive, so tests that ran earlier must have
    // destroyed theirs.
    EXPECT_EQ(GetConfiguration(), nullptr);
    cType* type = cConfigBase::GetStaticType();
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->id, TypeId::cConfigBase);
    EXPECT_EQ(type->parent, cBase::GetStaticType());
    ASSERT_NE(type->factory, nullptr);
    cBase* made = type->factory(nullptr, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetType(), type);
    EXPECT_EQ(GetConfiguration(), made);
    const auto* config = static_cast<cConfigBase*>(made);
    EXPECT_STREQ(config->maker, "Tarrowind");
    EXPECT_STREQ(config->product, "Brazenfall");
    for (uint32_t i = 0; i < kLanguageCount; ++i) {
        // By default only language 0 is available and every language maps to itself.
        EXPECT_EQ(config->languageAvailable[i], i == 0);
        EXPECT_EQ(config->languageMap[i], i);
    }
    delete made;
    EXPECT_EQ(GetConfiguration(), nullptr);
}

TEST(cConfigBase, WritesItsChunkAndReadsItBackEqual) {
    cConfigBase written;
    SetUnlikeDefaults(written);
    cMemoryStream stream;
    written.Write(stream);

    kit::Bytes expected;
    expected.Open(1).Append(NameBytes("Maker")).Append(NameBytes("Product")).U32(14);
    for (uint32_t i = 0; i < kLanguageCount; ++i) expected.U8(1);
    for (uint32_t i = 0; i < kLanguageCount; ++i) expected.U32(13 - i);
    expected.Close();
    // The payload is 256 + 256 + 4 + 14 + 14 * 4 = 586 bytes. With 12 bytes before it, 2 of
    // padding and 4 after it, that makes 604.
    ASSERT_EQ(stream.Bytes().size(), 604u);  // payload 586 padded to 588
    EXPECT_TRUE(kit::SameBytes(expected.Get(), stream.Bytes()));
    EXPECT_EQ(stream.Bytes()[4], 0x58);  // end offset 600
    EXPECT_EQ(stream.Bytes()[5], 0x02);

    cConfigBase read;
    cMemoryStream in(stream.Bytes());
    EXPECT_TRUE(read.Read(in, nullptr));
    EXPECT_TRUE(SameContents(read, written));
    // Reading has to consume the padding and the chunk's end too, not just the last map entry.
    EXPECT_EQ(in.GetPosition(), 604u);

    cConfigBase copy;
    copy.CopyFrom(&written);
    EXPECT_TRUE(SameContents(copy, written));
}

namespace {

// One chunk to read, the result Read must return, and a check that compares the configuration with
// its state before the read.
struct ReadCase {
    const char* name;
    std::vector<uint8_t> bytes;
    bool ok;
    std::function<void(const cConfigBase& before, const cConfigBase& after)> check;
};

// Must stay above kReads: both are initialised at run time, in order of definition, and kReads
// copies this text.
const std::string k300(300, 'm');

const ReadCase kReads[] = {
    {"Version2LeavesItUnchanged", ConfigChunk(2, "New", "Names", 14).Close().Get(), false,
     [](const cConfigBase& before, const cConfigBase& after) { EXPECT_TRUE(SameContents(before, after)); }},
    {"CountAbove14SkipsTheRest", ConfigChunk(1, "New", "Names", 17).Close().Get(), true,
     [](const cConfigBase&, const cConfigBase& after) {
         EXPECT_STREQ(after.maker, "New");
         for (uint32_t i = 0; i < kLanguageCount; ++i) {
             // The stored availability table has 17 bytes. Unless the reader passes over the last
             // three, the map starts at the wrong offset and entry 0 is not 100.
             EXPECT_EQ(after.languageAvailable[i], i % 2 == 1);
             EXPECT_EQ(after.languageMap[i], 100 + i);  // entries 14 to 16 of each table skipped
         }
     }},
    {"CountBelow14KeepsTheOtherEntries", ConfigChunk(1, "New", "Names", 3).Close().Get(), true,
     [](const cConfigBase& before, const cConfigBase& after) {
         // The three stored entries replace the old ones: the map gets 100, 101, 102, and
         // availability 2 turns from true to 0.
         EXPECT_EQ(after.languageMap[2], 102u);
         EXPECT_FALSE(after.languageAvailable[2]);
         for (uint32_t i = 3; i < kLanguageCount; ++i) {
             EXPECT_EQ(after.languageAvailable[i], before.languageAvailable[i]);
             EXPECT_EQ(after.languageMap[i], before.languageMap[i]);
         }
     }},
    {"NamesEndAtByte255", ConfigChunk(1, k300, k300, 14).Close().Get(), true,
     [](const cConfigBase&, const cConfigBase& after) {
         // The stored field holds 256 letters and no zero, so a length of 255 shows that the
         // reader ends the name itself.
         EXPECT_EQ(std::strlen(after.maker), 255u);
         EXPECT_EQ(std::strlen(after.product), 255u);
     }},
    {"CountBeyondTheChunkFails", [] {
         auto bytes = ConfigChunk(1, "New", "Names", 14).Close().Get();
         // The count follows 12 header bytes and two names of 256, at offset 524; this is its
         // highest byte, as it is stored low byte first.
         bytes[12 + 512 + 3] = 0xFF;  // count 0xFF00000E
         return bytes;
     }(), false,
     [](const cConfigBase& before, const cConfigBase& after) { EXPECT_TRUE(SameContents(before, after)); }},
    {"TruncatedChunkFails", [] {
         auto bytes = ConfigChunk(1, "New", "Names", 14).Close().Get();
         // The cut falls 32 bytes into the product name (12 + 256 + 32). The maker name is still
         // whole, yet it must not be taken over either.
         bytes.resize(300);
         return bytes;
     }(), false,
     [](const cConfigBase& before, const cConfigBase& after) { EXPECT_TRUE(SameContents(before, after)); }},
};

// GoogleTest finds this overload by the argument's type and prints the case name instead of the
// raw bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class ReadConfig : public testing::TestWithParam<ReadCase> {};

}  // namespace

TEST_P(ReadConfig, ReadsOrLeavesTheConfiguration) {
    const ReadCase& c = GetParam();
    cConfigBase before;
    SetUnlikeDefaults(before);
    cConfigBase config;
    SetUnlikeDefaults(config);
    cMemoryStream stream(c.bytes);
    EXPECT_EQ(config.Read(stream, nullptr), c.ok);
    c.check(before, config);
}

INSTANTIATE_TEST_SUITE_P(cConfigBase, ReadConfig, testing::ValuesIn(kReads), kit::CaseName());

TEST(cConfigBase, MapEntryOutsideTheLanguagesIsKeptAndNamesNoLanguage) {
    {
        cConfigBase config;
        auto bytes = ConfigChunk(1, "Maker", "Product", 14).Close().Get();  // map entries 100 to 113
        cMemoryStream stream(bytes);
        ASSERT_TRUE(config.Read(stream, nullptr));
        // The chunk stores 0 % 2 = 0 for language 0, so it is made available here before it is
        // selected.
        config.languageAvailable[0] = true;
        SetLanguage(0);
        EXPECT_EQ(config.languageMap[0], 100u);
        EXPECT_EQ(GetLanguageDataIndex(0), 100u);
        EXPECT_EQ(GetDataLanguage(), 100u);
        EXPECT_STREQ(GetLanguageCode(GetDataLanguage()), "???");
    }
    // The configuration ended with the block above, so language 0 now gives data language 0 and no
    // longer 100.
    SetLanguage(0);
    EXPECT_EQ(GetDataLanguage(), 0u);
}
