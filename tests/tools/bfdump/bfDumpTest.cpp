/*
 * Checks the dump tool against the core's own reader and against fixed texts. Bytes come from the
 * core's writer, from a hex string or from a record saved to disk; many are then damaged at known
 * offsets, and the tool and the core must give the same verdict on them. A bare object starts with
 * its class word, so its chunk begins at 4; an object file starts with magic and version, so its
 * chunk begins at 8. A chunk opens with three 32-bit words: begin marker, end offset and version.
 */
#include "tools/bfdump/bfDump.h"

#include "cCore/cApplication.h"
#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cFile.h"
#include "cCore/cFileStream.h"
#include "cCore/cMemoryStream.h"
#include "tests/kit/TempFolder.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitClasses.h"
#include "tools/bfdump/bfSample.h"
#include "tools/demodata/ArenaData.h"
#include "tools/demodata/DemoData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A standalone object named "ab": its class id, then cObject's and cNamed's chunks.
const char* const kObjectAb =
    "E8020000 "
    "BBBBBBBB 40000000 02000000 "
    "BBBBBBBB 38000000 01000000 14000000 6162 x18 0200 CD03 BEBEBEBE "
    "6000 0000 BEBEBEBE";

// The text comes back whatever the verdict, which goes to ok; a null error means that the caller
// does not want the message.
std::string Dump(const Bytes& bytes, bool* ok, std::string* error = nullptr) {
    std::string text;
    *ok = bfdump::DumpBytes(bytes.data(), bytes.size(), "test bytes", &text, error);
    return text;
}

bool Dumps(const Bytes& bytes) {
    bool ok = false;
    Dump(bytes, &ok);
    return ok;
}

// Overwrites four bytes in place, lowest first: 0x1000 becomes 00 10 00 00. The buffer does not
// grow, so at + 4 must not exceed its size.
void PutWord(Bytes& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// The core's verdict on a stream: objects read one after another to the end
// (its report goes nowhere).
bool CoreReadsStream(const Bytes& bytes) {
    kit::CoreLogLines quiet;
    cMemoryStream stream(bytes);
    while (!stream.IsFailed() && stream.GetPosition() < stream.GetSize()) {
        cChunkReader reader(stream);
        cBase* object = nullptr;
        const bool read = reader.ReadObject(nullptr, nullptr, &object);
        // Deleted before the verdict is looked at, so an object handed out by a failed read is
        // freed too; deleting null does nothing.
        delete object;
        if (!read) {
            return false;
        }
    }
    return !stream.IsFailed();
}

// Where the class word of a saved record's info chunk lies: after the info's
// offset, stamp, id and name.
size_t InfoClassWordAt(const Bytes& file) {
    // The id as it lies in the file, lowest byte first; the two zeros hold only while the id fits
    // in 16 bits.
    const uint8_t word[4] = {kit::TestTypeId::Record & 0xFF, kit::TestTypeId::Record >> 8, 0, 0};
    // Starting at 48 skips equal bytes in earlier fields; the result still counts from the file's
    // start.
    auto at = std::search(file.begin() + 48, file.end(), std::begin(word), std::end(word));
    EXPECT_NE(at, file.end());
    return static_cast<size_t>(at - file.begin());
}

Bytes PlainObjectWithValue(uint32_t value) {
    kit::RegisterKitClasses();
    kit::PlainObject object;
    object.SetName("marker");
    object.value = value;
    cMemoryStream stream;
    cChunkWriter(stream).WriteObject(&object);
    return stream.Bytes();
}

// A saved record's file under a data root, and the core's verdict on bytes
// put in its place: whether a record with its id loads from them.
class RecordFile {
public:
    RecordFile() {
        kit::RegisterKitClasses();
        EXPECT_TRUE(SetDataFolder(root.Path().c_str()));
        kit::Record record;
        record.id = cGUID{0x12, 0x34};
        record.SetName("record");
        record.value = 0xBBBBBBBBu;  // a value that reads as a begin marker
        char file[kObjectPathSize];
        EXPECT_TRUE(record.GetObjectFilePath(file));
        path = file;
        CreateFolders(file);
        EXPECT_TRUE(record.SaveToFile());
        std::ifstream in(path, std::ios::binary);
        saved.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The data folder outlives this object as a setting, so it is reset here, while root still
    // exists: members are destroyed after this body.
    ~RecordFile() { EXPECT_TRUE(SetDataFolder("")); }

    // Replaces the file on disk, though the method is const; saved stays as it was. The stream
    // closes at the end of its statement, before the load, and the new record has the saved one's
    // id, so it looks for the same file.
    bool CoreLoads(const Bytes& bytes) const {
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        kit::CoreLogLines quiet;
        kit::Record record;
        record.id = cGUID{0x12, 0x34};
        return record.LoadFromFile();
    }

    kit::TempFolder root;
    std::string path;
    Bytes saved;
};

}  // namespace

TEST(bfdump, ObjectMatchesGoldenText) {
    const std::string path = std::string(BRZ_SOURCE_DIR) + "/tests/golden/bfdump_object.txt";
    bool ok = false;
    std::string text = Dump(kit::FromHex(kObjectAb), &ok);
    ASSERT_TRUE(ok);
    // With the variable set, the golden file is rewritten and then read back, so the comparison
    // below passes. The assertion above keeps a failed dump from becoming the golden text.
    if (std::getenv("BRZ_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(path) << text;
    }
    std::ifstream file(path);
    ASSERT_TRUE(file.good()) << path;
    std::stringstream golden;
    golden << file.rdbuf();
    EXPECT_EQ(text, golden.str());
}

TEST(bfdump, ObjectFileHeaderChunksAndEndMarker) {
    RecordFile file;
    bool ok = false;
    std::string text = Dump(file.saved, &ok);
    EXPECT_TRUE(ok);
    // A backward search from position 0 can match only there, so this asks whether the text starts
    // with the line.
    EXPECT_EQ(text.rfind("object file: magic 0xFBBFFBBF (names kept), version 5\n", 0), 0u) << text;
    EXPECT_NE(text.find("chunk at 0x00000008 version 1"), std::string::npos) << text;
    char marker[64];
    std::snprintf(marker, sizeof marker, "end marker 0xFEEFFEEF at 0x%08zX\n", file.saved.size() - 4);
    EXPECT_NE(text.find(marker), std::string::npos) << text;
}

// The same bytes, the same verdict: the tool reads with the core, so it
// accepts exactly what the core accepts.
TEST(bfdump, AgreesWithTheCoreOnMutations) {
    const Bytes sample = bfdump::MakeSample();
    ASSERT_FALSE(sample.empty());
    RecordFile file;
    struct Case {
        const char* name;
        Bytes bytes;
        bool isFile;
    };
    // The edits below and the expected table go by position, so a case added in the middle shifts
    // both.
    std::vector<Case> cases = {
        {"Sample", sample, false},
        {"SampleCut", Bytes(sample.begin(), sample.end() - 8), false},
        {"SampleBeginMarkerFlipped", sample, false},
        {"SampleEndOffsetPastTheFile", sample, false},
        {"ValueEqualToBeginMarker", PlainObjectWithValue(0xBBBBBBBBu), false},
        {"ValueEqualToEndMarker", PlainObjectWithValue(0xBEBEBEBEu), false},
        {"File", file.saved, true},
        {"FileCutInHalf", Bytes(file.saved.begin(), file.saved.begin() + file.saved.size() / 2), true},
        {"FileVersion4", file.saved, true},
        {"FileInfoMarkerFlipped", file.saved, true},
        {"FileEndOffsetPastTheFile", file.saved, true},
        {"SampleChunkVersionChanged", sample, false},
        {"FileInfoClassChanged", file.saved, true},
        {"FileEmpty", Bytes{}, true},
    };
    cases[2].bytes[4] ^= 0x01;                        // the holder's begin marker
    PutWord(cases[3].bytes, 8, 0x1000);               // the holder's end offset
    PutWord(cases[8].bytes, 4, 4);                    // file version
    // A file's header chunk has its marker, end offset and version at 8, 12 and 16, so the chunk
    // nested in it begins at 20.
    cases[9].bytes[20] ^= 0x10;                       // the info chunk's begin marker
    PutWord(cases[10].bytes, 12, 0x1000);             // the header chunk's end offset
    PutWord(cases[11].bytes, 12, 2);                  // the holder's chunk version
    // The word is stored lowest byte first, so + 3 is its top byte: 0 becomes 0x40, which adds
    // 0x40000000 to the id.
    cases[12].bytes[InfoClassWordAt(file.saved) + 3] ^= 0x40;  // the info chunk's class word
    // One verdict for each case, in order. The two marker values must load: a value equal to a
    // marker is data, not a chunk boundary.
    const bool expected[] = {true, false, false, false, true, true, true, false, false, false, false, false, false, false};
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const bool core = c.isFile ? file.CoreLoads(c.bytes) : CoreReadsStream(c.bytes);
        // The core is held to the table and the tool to the core, so both being wrong alike still
        // fails. Dumps is not told whether the bytes are a file or a stream.
        EXPECT_EQ(core, expected[i]);
        EXPECT_EQ(Dumps(c.bytes), core);
    }
}

// Every single-bit change of the sample: the tool and the core agree.
TEST(bfdump, AgreesWithTheCoreOnEverySingleBitFlip) {
    const Bytes sample = bfdump::MakeSample();
    ASSERT_FALSE(sample.empty());
    int rejected = 0;
    for (size_t bit = 0; bit < sample.size() * 8; ++bit) {
        Bytes bytes = sample;
        // Bit 37, for example, is bit 5 of byte 4, with the mask 0x20.
        bytes[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        const bool core = CoreReadsStream(bytes);
        ASSERT_EQ(Dumps(bytes), core) << "bit " << bit;
        rejected += !core;
    }
    // Without a single rejection the agreement would show nothing about damaged input.
    EXPECT_GT(rejected, 0);
}

TEST(bfdump, DamageIsReportedWithItsOffset) {
    const Bytes sample = bfdump::MakeSample();
    RecordFile file;
    Bytes pastTheEnd = sample;
    PutWord(pastTheEnd, 8, 0x1000);
    Bytes version4 = file.saved;
    PutWord(version4, 4, 4);
    Bytes unknownClass = sample;
    PutWord(unknownClass, 0, kit::TestTypeId::Unregistered);
    Bytes version2 = sample;
    PutWord(version2, 12, 2);
    struct Case {
        const char* name;
        Bytes bytes;
        const char* error;
    };
    // Cut keeps 40 bytes, so the outer chunk's end offset points past them and the message equals
    // that of the raised offset. CutInAValue keeps 2, less than the class word, so the very first
    // read fails.
    const Case cases[] = {
        {"EndOffsetPastTheFile", pastTheEnd, "damaged: chunk end offset outside its chunk at offset 0x00000004"},
        {"Cut", Bytes(sample.begin(), sample.begin() + 40),
         "damaged: chunk end offset outside its chunk at offset 0x00000004"},
        {"CutInAValue", Bytes(sample.begin(), sample.begin() + 2), "damaged: read past the end at offset 0x00000000"},
        {"FileVersion4", version4,
         "damaged: not an object file of version 5 (magic 0xFBBFFBBF, version 4) at offset 0x00000000"},
        {"UnknownClass", unknownClass, "damaged: class 749 of the object at offset 0x00000000 is not known"},
        {"SampleChunkVersionChanged", version2, "damaged: Holder chunk version 2 unknown, skipped at offset 0x00000004"},
        {"Empty", Bytes{}, "damaged: read past the end at offset 0x00000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts true, so the check below passes only if the dump itself set it to false.
        bool ok = true;
        std::string error;
        Dump(c.bytes, &ok, &error);
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, c.error);
    }
}

TEST(bfdump, SampleReadsBackWhole) {
    Bytes bytes = bfdump::MakeSample();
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
    // A null element keeps its place: the count is 3 and the last item stays at index 2.
    ASSERT_EQ(holder->items.GetCount(), 3u);
    EXPECT_EQ(holder->items.GetElement(1), nullptr);
    EXPECT_EQ(static_cast<kit::PlainObject*>(holder->items.GetElement(2))->value, 3u);
    EXPECT_EQ(stream.GetPosition(), bytes.size());
    // The reader hands the object over to its caller, so it is deleted here.
    delete root;
}

// Every object file of the demo data set dumps whole, each object's class named.
TEST(bfdump, DumpsEveryDemoDataFile) {
    kit::TempFolder root;
    std::string error;
    ASSERT_TRUE(demodata::WriteDemoData(root.Path().c_str(), &error)) << error;
    std::string texts;
    size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root.Path())) {
        // Raw height files and music tracks are read loose, not as object files.
        const std::string folder = entry.path().parent_path().filename().string();
        if (!entry.is_regular_file() || folder == "Heightmaps" || folder == "Sounds") continue;
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const Bytes bytes{std::istreambuf_iterator<char>(in), {}};
        bool ok = false;
        std::string dumpError;
        // The dumps are joined, so the searches after the loop cover the whole set at once.
        texts += Dump(bytes, &ok, &dumpError);
        EXPECT_TRUE(ok) << dumpError;
        ++files;
    }
    // The arena's and the front end's objects have files beside the listed ones.
    EXPECT_GT(files, demodata::DemoObjects().size());
    EXPECT_EQ(texts.find("(not known here)"), std::string::npos);
    for (const demodata::DemoObject& object : demodata::DemoObjects()) {
        char named[128];
        // The space before the number and the line end after the name make the match exact: class
        // 12 is not found in class 112, nor a name at the start of a longer one.
        std::snprintf(named, sizeof named, " class %u %s\n", object.classId, demodata::ClassName(object.classId));
        EXPECT_NE(texts.find(named), std::string::npos) << named;
    }
}
