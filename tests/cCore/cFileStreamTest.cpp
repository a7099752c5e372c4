/*
 * Checks how objects are written to and read back from their own files: the exact bytes laid down,
 * the path chosen, and what is left after a damaged file or a failed write. One fixture adds the
 * test classes and a known language to the temporary data root; a second adds a memory pool and a
 * factory so that references can resolve to members. The tests save an object or lay its bytes by
 * hand, load them into a fresh object and compare. Data folder and language are set through free
 * functions and shape each path, so teardown puts both back.
 */
#include "cCore/cFileStream.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cLanguage.h"
#include "cCore/cLocalisation.h"
#include "cCore/cMemoryStream.h"
#include "cCore/cObjectHandle.h"
#include "cCore/cString.h"
#include "tests/cCore/cFileFixture.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitClasses.h"
#include "tools/bfpack/PackBuilder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Both words appear as eight hex digits each in file names, giving 00000012ABCDEF01. The paths
// spelled out by hand in the tests below depend on this value, and the leading zeros of the first
// word show that it is padded.
constexpr cGUID kId{0x00000012u, 0xABCDEF01u};

std::vector<uint8_t> ToBytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The language outlives a single test, so it is set to 0 on the way in and again on the way out.
// The base SetUp has to come first because it creates the data root that the paths are built on.
class ObjectFiles : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        kit::RegisterKitClasses();
        SetLanguage(0);
    }
    void TearDown() override {
        SetLanguage(0);
        FileTest::TearDown();
    }

    // The result depends on the object's id and flags and on the language and data folder at the
    // moment of the call, so a test that changes one of them gets another path. EXPECT is used
    // because a gtest ASSERT cannot stand in a function that returns a value.
    std::string PathOf(const cObject& object) const {
        char path[kObjectPathSize];
        EXPECT_TRUE(object.GetObjectFilePath(path));
        return path;
    }
    // Yields the text "<null>" when the file cannot be opened, so a size or byte comparison fails
    // instead of crashing.
    std::string FileBytes(const cObject& object) const { return ReadAll(PathOf(object)); }
    // Asks the disk directly, not cFile, so an entry that exists only in the pack does not count.
    bool Exists(const std::string& path) const { return std::filesystem::exists(path); }

    // A record with a named child holding a value.
    static void Fill(kit::Record& record, uint32_t value) {
        record.id = kId;
        record.SetName("record");
        record.value = value;
        auto* child = new kit::PlainObject;
        child->SetName("child");
        // Three times the parent's value, so 17 gives 51 and a reader that mixes up parent and
        // child is noticed.
        child->value = value * 3;
        record.child.Set(child);
    }
    static void ExpectFilled(const kit::Record& record, uint32_t value) {
        EXPECT_STREQ(record.name.text, "record");
        EXPECT_EQ(record.value, value);
        auto* child = static_cast<const kit::PlainObject*>(record.child.Get());
        // This leaves only the helper, not the calling test, and guards the reads through child
        // below.
        ASSERT_NE(child, nullptr);
        EXPECT_STREQ(child->name.text, "child");
        EXPECT_EQ(child->value, value * 3);
        EXPECT_NE(record.flags & cObject::kLoaded, 0);
    }
};

// The info chunk and header of an object file, as hand-laid bytes.
kit::Bytes& InfoChunk(kit::Bytes& bytes, uint32_t stamp, const cGUID& id, const char* name, uint32_t classId,
                      uint32_t tag, uint32_t loadSize) {
    bytes.Open(2);
    // Taken after Open, so it is the position just behind the chunk's 12-byte head, where the
    // payload begins. The payload's first word repeats this position: in a file that starts with
    // magic, version and one outer chunk head it is 8 + 12 + 12 = 32.
    uint32_t offset = static_cast<uint32_t>(bytes.Size());
    return bytes.U32(offset).U32(stamp).U32(id.word0).U32(id.word1).Name(name).U32(classId).U32(tag).U32(loadSize).Close();
}

}  // namespace

TEST_F(ObjectFiles, ObjectThatWritesNothingHasTheHundredByteFile) {
    kit::SilentObject object;
    object.id = kId;
    object.SetName("silent");
    object.loadSize = 0x300;
    object.flags = cObject::kNamesLeftOut;
    // Saving draws a fresh word for the stamp. Drawing one here and then seeding with the same
    // number again makes the save draw that word a second time, so the expected stamp is known
    // beforehand. The stamp keeps only the low 16 bits.
    SeedUniqueWord(4242);
    const uint16_t stamp = static_cast<uint16_t>(NewUniqueWord());
    SeedUniqueWord(4242);
    ASSERT_TRUE(object.SaveToFile());

    kit::Bytes expected;
    expected.U32(0xFBBFFBBF).U32(5).Open(1);
    InfoChunk(expected, stamp, kId, "silent", kit::TestTypeId::SilentObject, kit::SilentObject::kInfoTag, 0x300);
    expected.Close().U32(0xFEEFFEEF);
    // Magic and version take 8 bytes, the two chunk heads 24, the info payload 56, the two end
    // markers 8 and the closing word 4, which makes 100. The payload is 28 bytes of fixed words
    // plus a 28-byte name field.
    ASSERT_EQ(expected.Size(), 100u);
    std::vector<uint8_t> written = ToBytes(FileBytes(object));
    EXPECT_TRUE(kit::SameBytes(expected.Get(), written));
    // Checks the chunk heads as literal bytes, independently of the kit's builder. The outer chunk
    // ends at 0x5C = 92 and the info chunk at 0x58 = 88, each followed by a 4-byte end marker;
    // 0x20 = 32 is where the info payload starts.
    EXPECT_TRUE(kit::SameBytes(kit::FromHex("5C000000 01000000 BBBBBBBB 58000000 02000000 20000000"),
                               std::vector<uint8_t>(written.begin() + 12, written.begin() + 36)));
    EXPECT_EQ(object.stamp, stamp);
    EXPECT_EQ(object.flags & cObject::kNamesLeftOut, 0);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Under("Tests")), {}), 1);  // no temporary left
}

TEST_F(ObjectFiles, PathsFollowTheFlagsAndTheLanguage) {
    cType textures;
    textures.folder = "Textures";
    textures.extension = "txr";
    char path[kObjectPathSize];
    ASSERT_TRUE(BuildObjectFilePath(&textures, &kId, false, false, path));
    EXPECT_EQ(path, Under("Textures/00000012ABCDEF01.txr"));

    kit::StandaloneObject object;
    object.id = kId;
    object.flags = cObject::kPlatformFile | cObject::kLocalised;
    SetLanguage(5);
    // The platform folder comes before the language folder, and language 5 selects "ita". Without
    // the platform flag only the language folder remains.
    EXPECT_EQ(PathOf(object), Under("Tests/pcr/ita/00000012ABCDEF01.tst"));
    object.flags = cObject::kLocalised;
    EXPECT_EQ(PathOf(object), Under("Tests/ita/00000012ABCDEF01.tst"));

    // A data root that leaves no room is refused, never cut.
    ASSERT_TRUE(SetDataFolder(std::string(230, 'r').c_str()));
    // The root's 230 characters plus "/Textures/pcr/ita/00000012ABCDEF01.txr" would make 268. The
    // buffer comes back as an empty string, so the path built earlier cannot be used by mistake.
    EXPECT_FALSE(BuildObjectFilePath(&textures, &kId, true, true, path));
    EXPECT_STREQ(path, "");
    // The object's own path would be 230 + 31 = 261 characters, so saving and loading both fail
    // before a file is touched.
    EXPECT_FALSE(object.SaveToFile());
    EXPECT_FALSE(object.LoadFromFile());
}

TEST_F(ObjectFiles, PlaceholderSavesNothingAndReportsSuccess) {
    kit::StandaloneObject object;
    object.id = kId;
    object.flags = cObject::kPlaceholder;
    // Success here does not mean that a file exists: not even the class folder is created. CanSave
    // is the call that tells a placeholder apart.
    EXPECT_TRUE(object.SaveToFile());
    EXPECT_FALSE(Exists(PathOf(object)));
    EXPECT_FALSE(Exists(Under("Tests")));
    EXPECT_FALSE(object.CanSave());
}

TEST_F(ObjectFiles, NestedChunksRoundTripThroughALooseFileAndThroughThePack) {
    kit::Record saved;
    Fill(saved, 17);
    ASSERT_TRUE(saved.SaveToFile());

    kit::Record loose;
    loose.id = kId;
    // Set beforehand so that the check after the load proves the flag is cleared by a file with
    // the ordinary magic, not merely left alone.
    loose.flags = cObject::kNamesLeftOut;
    ASSERT_TRUE(loose.LoadFromFile());
    ExpectFilled(loose, 17);
    EXPECT_EQ(loose.stamp, saved.stamp);
    EXPECT_EQ(loose.flags & cObject::kNamesLeftOut, 0);

    cObjectInfo info;
    ASSERT_TRUE(LoadObjectFile(PathOf(saved).c_str(), &info));
    EXPECT_EQ(info.id, kId);
    EXPECT_STREQ(info.name.text, "record");
    EXPECT_EQ(info.classId, kit::TestTypeId::Record);
    EXPECT_EQ(info.stamp, saved.stamp);

    // The same file as an entry of data.pak in another data root, found from another letter case.
    std::filesystem::rename(Under("Records"), Under("records"));
    kit::TempFolder packRoot;
    ASSERT_TRUE(tools::BuildPack(temp.Path(), packRoot / "data.pak", 2048).ok);
    ASSERT_TRUE(SetDataFolder(packRoot.Path().c_str()));
    ASSERT_TRUE(cPackFile::Open());
    ASSERT_TRUE(cPackFile::IsOpen());
    bool fromPack = false;
    // Only the flag matters, the bytes are dropped. It stays false if the file cannot be opened,
    // so the next check catches a missing entry as well as a loose file.
    ReadAll(PathOf(saved), &fromPack);
    EXPECT_TRUE(fromPack);
    kit::Record packed;
    packed.id = kId;
    ASSERT_TRUE(packed.LoadFromFile());
    ExpectFilled(packed, 17);
    ASSERT_TRUE(LoadObjectFile(PathOf(saved).c_str(), &info));
    EXPECT_EQ(info.classId, kit::TestTypeId::Record);
}

TEST_F(ObjectFiles, NamesLeftOutFileLoadsWithFlagOne) {
    kit::Bytes bytes;
    // The first word differs from the 0xFBBFFBBF of an ordinary file, and the load has to set
    // kNamesLeftOut for it. The object's own chunks lie inside the outer chunk, behind the info
    // chunk.
    bytes.U32(0xFAAFFAAF).U32(5).Open(1);
    InfoChunk(bytes, 9, kId, "", kit::TestTypeId::StandaloneObject, 0, 0);
    bytes.Open(2).Open(1).Name("anon").Close().U16(0x0040).Close();  // the object's own chunks
    bytes.Close().U32(0xFEEFFEEF);
    ASSERT_TRUE(temp.WriteFile("Tests/00000012ABCDEF01.tst", std::string(bytes.Get().begin(), bytes.Get().end())));

    kit::StandaloneObject object;
    object.id = kId;
    ASSERT_TRUE(object.LoadFromFile());
    EXPECT_EQ(object.flags & (cObject::kNamesLeftOut | cObject::kLoaded | cObject::kKeptByCopy),
              cObject::kNamesLeftOut | cObject::kLoaded | cObject::kKeptByCopy);
    EXPECT_STREQ(object.name.text, "anon");
    EXPECT_EQ(object.stamp, 9);
}

// One way to spoil a valid saved file. The function edits the bytes in place and may shorten them.
struct Damage {
    const char* name;
    void (*apply)(std::vector<uint8_t>& bytes);
    bool marksLoaded;  // the file was opened as an object file
};

// Byte 4 is the low byte of the version word. Cutting at 40 keeps the info payload's offset and
// stamp but loses the id that follows. Dropping 20 bytes removes the closing word, the outer end
// marker and 12 bytes of the object. Bytes 12 and 13 are the low half of the outer chunk's end,
// which becomes 0xFFF0 = 65520, far past the file. The first three are refused before the object
// is marked, the last three afterwards.
const Damage kDamage[] = {
    {"Version4", [](std::vector<uint8_t>& b) { b[4] = 4; }, false},
    {"WrongMagic", [](std::vector<uint8_t>& b) { b[0] ^= 0xFF; }, false},
    {"Empty", [](std::vector<uint8_t>& b) { b.clear(); }, false},
    {"CutInTheInfoChunk", [](std::vector<uint8_t>& b) { b.resize(40); }, true},
    {"CutInTheObject", [](std::vector<uint8_t>& b) { b.resize(b.size() - 20); }, true},
    {"HeaderEndPastTheFile", [](std::vector<uint8_t>& b) { b[12] = 0xF0; b[13] = 0xFF; }, true},
};

class DamagedObjectFile : public ObjectFiles, public testing::WithParamInterface<Damage> {};

TEST_P(DamagedObjectFile, IsRejectedAndLeavesTheObject) {
    kit::Record saved;
    Fill(saved, 5);
    ASSERT_TRUE(saved.SaveToFile());
    std::vector<uint8_t> bytes = ToBytes(FileBytes(saved));
    GetParam().apply(bytes);
    ASSERT_TRUE(temp.WriteFile("Records/00000012ABCDEF01.rec", std::string(bytes.begin(), bytes.end())));

    kit::Record object;
    object.id = kId;
    object.SetName("before");
    object.value = 99;
    EXPECT_FALSE(object.LoadFromFile());
    EXPECT_EQ((object.flags & cObject::kLoaded) != 0, GetParam().marksLoaded);
    // Once the object is marked as loaded, reading may have replaced some of its fields before the
    // damage was met, so the old name and value are promised only for files refused earlier.
    if (!GetParam().marksLoaded) {
        EXPECT_STREQ(object.name.text, "before");
        EXPECT_EQ(object.value, 99u);
    }
    EXPECT_FALSE(LoadObjectFile(PathOf(object).c_str(), nullptr));
}
INSTANTIATE_TEST_SUITE_P(cFileStream, DamagedObjectFile, testing::ValuesIn(kDamage), kit::CaseName());

// The info of the file at a record's path names another class, one whose
// reader would take the record's bytes: refused with one line naming the file
// and the info chunk's offset, and nothing of the object is read.
TEST_F(ObjectFiles, InfoNamingAnotherClassIsRefusedWithOneLine) {
    kit::Record saved;
    Fill(saved, 5);
    ASSERT_TRUE(saved.SaveToFile());
    std::vector<uint8_t> bytes = ToBytes(FileBytes(saved));
    // The class word follows the info's offset, stamp, id and name.
    const uint8_t recordWord[4] = {kit::TestTypeId::Record & 0xFF, kit::TestTypeId::Record >> 8, 0, 0};
    // Starts at byte 48, which is the payload start at 32 plus offset, stamp and id (4 + 4 + 8).
    // Words in front of the name therefore cannot be taken for the class word, which follows the
    // 28-byte name at 76.
    auto at = std::search(bytes.begin() + 48, bytes.end(), std::begin(recordWord), std::end(recordWord));
    ASSERT_NE(at, bytes.end());
    // Only the class word changes. Size, chunk ends and markers stay valid, so nothing but the
    // class can be the reason for the refusal.
    at[0] = kit::TestTypeId::PlainObject & 0xFF;
    at[1] = kit::TestTypeId::PlainObject >> 8;
    ASSERT_TRUE(temp.WriteFile("Records/00000012ABCDEF01.rec", std::string(bytes.begin(), bytes.end())));

    kit::Record object;
    object.id = kId;
    object.SetName("before");
    object.value = 99;
    // Created after the save and the edit, so that the single line counted below belongs to the
    // load.
    kit::CoreLogLines log;
    EXPECT_FALSE(object.LoadFromFile());
    EXPECT_STREQ(object.name.text, "before");
    EXPECT_EQ(object.value, 99u);
    EXPECT_EQ(object.child.Get(), nullptr);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find(PathOf(object)), std::string::npos) << log.lines[0];
    EXPECT_NE(log.lines[0].find(std::to_string(kit::TestTypeId::PlainObject)), std::string::npos) << log.lines[0];
    // 0x14 = 20 is the start of the info chunk: 8 bytes of magic and version, then the 12-byte
    // head of the outer chunk.
    EXPECT_NE(log.lines[0].find("at offset 0x00000014"), std::string::npos) << log.lines[0];
}

// Every write of a save in turn fails with ENOSPC: the save reports failure,
// the old file keeps its bytes and no temporary file is left beside it.
TEST_F(ObjectFiles, FailedWriteKeepsTheOldFile) {
    kit::Record record;
    Fill(record, 1);
    ASSERT_TRUE(record.SaveToFile());
    const std::string old = FileBytes(record);
    // A complete save with the counter at zero tells how many writes a record of this shape takes,
    // and that number bounds the loop below. The value is then put back to 1 so that the file on
    // disk matches the kept copy apart from its stamp.
    faults.ResetCounts();
    record.value = 2;
    ASSERT_TRUE(record.SaveToFile());
    const uint32_t writes = faults.CallCount(kit::FileCall::Write);
    ASSERT_GT(writes, 10u);
    record.value = 1;
    ASSERT_TRUE(record.SaveToFile());
    ASSERT_EQ(FileBytes(record).size(), old.size());

    record.value = 3;
    for (uint32_t failing = 1; failing <= writes; ++failing) {
        // The counter restarts for each round, so the number given to FailCall means that write of
        // this save and not of an earlier one.
        faults.ClearFaults();
        faults.ResetCounts();
        faults.FailCall(kit::FileCall::Write, failing, ENOSPC);
        EXPECT_FALSE(record.SaveToFile()) << "write " << failing;
        faults.ClearFaults();
        std::string now = FileBytes(record);
        // The stamp lies at bytes 36 to 39, behind the payload's offset word at 32. The kept copy
        // comes from the first save and the file on disk from the third, each with its own stamp,
        // so those four bytes are left out of the comparison.
        EXPECT_EQ(now.substr(0, 36), old.substr(0, 36)) << "write " << failing;
        EXPECT_EQ(now.substr(40), old.substr(40)) << "write " << failing;  // only the stamp may differ
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Under("Records")), {}), 1);
    }
    // All writes succeed here and only the sync fails. The save still has to report failure and
    // keep the old file, so the value read back is 1 and not 3.
    faults.ResetCounts();
    faults.FailCall(kit::FileCall::Sync, 1, EIO);
    EXPECT_FALSE(record.SaveToFile());
    faults.ClearFaults();
    kit::Record loaded;
    loaded.id = kId;
    ASSERT_TRUE(loaded.LoadFromFile());
    EXPECT_EQ(loaded.value, 1u);
}

// A file that fails to load logs one line naming it: the damage where a
// reader met it, else the object that was not read.
TEST_F(ObjectFiles, FailedLoadLogsOneLineNamingTheFile) {
    kit::Record record;
    Fill(record, 5);
    ASSERT_TRUE(record.SaveToFile());
    const std::string path = PathOf(record);
    const std::string valid = FileBytes(record);
    auto word = [&](size_t at) {
        uint32_t value = 0;
        std::memcpy(&value, valid.data() + at, 4);
        return value;
    };
    // Word 24 is the end position of the info chunk, 88 for a name field of 28 bytes, so the
    // record's chunk starts at 88 + 4 = 92. Each chunk nested at the start of another's payload
    // lies 12 bytes further on: the object chunk at 104 and the named chunk at 116.
    const size_t recordChunk = word(24) + 4;  // after the info chunk (at 20) and its end marker
    const size_t objectChunk = recordChunk + 12;
    const size_t namedChunk = objectChunk + 12;
    char namedEnd[16];
    StrFormat(namedEnd, "0x%08X", word(namedChunk + 4));
    char recordAt[16];
    StrFormat(recordAt, "0x%08X", static_cast<uint32_t>(recordChunk));

    // Four bytes to overwrite in an otherwise valid file, and the text that the one logged line
    // has to contain.
    struct Case {
        const char* name;
        size_t at;
        uint32_t word;
        std::string line;
    };
    // Offset 4 is the file's version. A chunk's version is its third word, hence recordChunk + 8,
    // yet the message gives the chunk's start, 92 = 0x0000005C. The last case wipes the marker at
    // the position stored as the named chunk's end, and there the message gives the marker's own
    // position.
    const Case cases[] = {
        {"FileVersion4", 4, 4, "not an object file of version 5 (magic 0xFBBFFBBF, version 4) at offset 0x00000000"},
        {"RecordVersionUnknown", recordChunk + 8, 7, std::string("Record chunk version 7 unknown, skipped at offset ") + recordAt},
        {"NameEndMarker", word(namedChunk + 4), 0, std::string("chunk end marker missing at offset ") + namedEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = valid;
        std::memcpy(bytes.data() + c.at, &c.word, 4);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the load opens the file.
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<long>(bytes.size()));
        kit::CoreLogLines log;
        kit::Record loaded;
        loaded.id = kId;
        EXPECT_FALSE(loaded.LoadFromFile());
        ASSERT_EQ(log.lines.size(), 1u);
        // rfind with position 0 matches only at the start, so the line has to begin with the path
        // and not just contain it.
        EXPECT_EQ(log.lines[0].rfind(path + ": ", 0), 0u) << log.lines[0];
        EXPECT_NE(log.lines[0].find(c.line), std::string::npos) << log.lines[0];
    }
}

TEST_F(ObjectFiles, ReadOnlyFileIsNeitherSavableNorOverwritten) {
    kit::Record record;
    Fill(record, 1);
    EXPECT_TRUE(record.CanSave());  // no file yet
    ASSERT_TRUE(record.SaveToFile());
    EXPECT_TRUE(record.CanSave());
    // On POSIX systems, replacing a file by renaming needs write access to the folder, not to the
    // file, so the file's own permission has to be looked at for this save to fail.
    std::filesystem::permissions(PathOf(record), std::filesystem::perms::owner_read);
    EXPECT_FALSE(record.CanSave());
    record.value = 2;
    EXPECT_FALSE(record.SaveToFile());
    kit::Record loaded;
    loaded.id = kId;
    ASSERT_TRUE(loaded.LoadFromFile());
    EXPECT_EQ(loaded.value, 1u);

    record.flags |= cObject::kNeverSaved;
    EXPECT_FALSE(record.CanSave());
    kit::PlainObject plain;
    EXPECT_FALSE(plain.CanSave());
}

namespace {

// Supplies the factory in which references are looked up and created. The factory lives in the
// pool, so teardown deletes it while the pool member still exists, and does so before the base
// teardown closes the files.
class StandaloneReferences : public ObjectFiles {
protected:
    void SetUp() override {
        ObjectFiles::SetUp();
        factory = static_cast<kit::TestFactory*>(CreateInPool<kit::TestFactory>(&pool, nullptr));
    }
    void TearDown() override {
        delete factory;
        ObjectFiles::TearDown();
    }
    // A reference to the standalone object id as the writer lays it down.
    cObject* ReadReference(uint32_t loadSize = 0, cGUID id = kId) {
        kit::Bytes bytes;
        bytes.U16(kit::TestTypeId::StandaloneObject).U16(1).U32(id.word0).U32(id.word1).U32(loadSize);
        // The trailing word is not part of the reference. Reading it back intact proves that the
        // handle consumed exactly its own bytes, whether the object was found, loaded or left as a
        // placeholder.
        bytes.Name("a standalone object").U8(1).U32(0x600DF00D);
        cMemoryStream stream(bytes.Get());
        cChunkReader reader(stream);
        cObjectHandle handle;
        EXPECT_TRUE(handle.Read(reader, &pool));
        EXPECT_EQ(reader.ReadUInt32(), 0x600DF00Du);
        return handle.Get();
    }

    cDynamicMemPool pool{"level", 1 << 20, 0};
    kit::TestFactory* factory = nullptr;
};

}  // namespace

TEST_F(StandaloneReferences, MissingObjectIsCreatedAndLoadedFromItsFile) {
    kit::StandaloneObject source;
    source.id = kId;
    source.SetName("from its file");
    ASSERT_TRUE(source.SaveToFile());

    cObject* object = ReadReference(64);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->owner, factory->Standalones());
    // The reference carries the name "a standalone object", so this name can only have come from
    // the file. The load size of 64, in contrast, was given by the reference; the saved source
    // does not set one.
    EXPECT_STREQ(object->name.text, "from its file");
    EXPECT_EQ(object->flags & (cObject::kLoaded | cObject::kPlaceholder), cObject::kLoaded);
    EXPECT_EQ(object->loadSize, 64u);
    EXPECT_EQ(ReadReference(), object);  // found the second time
}

TEST_F(StandaloneReferences, WithoutItsFileTheObjectStaysAPlaceholder) {
    cObject* object = ReadReference();
    ASSERT_NE(object, nullptr);
    // Both flags are set, so kLoaded alone does not say that the contents came from a file;
    // kPlaceholder has to be tested too.
    EXPECT_EQ(object->flags & (cObject::kLoaded | cObject::kPlaceholder), cObject::kLoaded | cObject::kPlaceholder);
    // The name in the reference has 19 characters and so has this one: the star takes the place of
    // the last letter instead of being added.
    EXPECT_STREQ(object->name.text, "a standalone objec*");
}

// Load sizes are claims of the data: 40 references that each claim 200,000
// bytes but find no file keep only their small placeholders, so the pool
// still has room for a large allocation afterwards.
TEST_F(StandaloneReferences, LoadSizesOfMissingFilesLeaveThePoolFree) {
    // The factory lies in the memory about to be released, so it has to go first. A new one is
    // made in the fresh reserve, and teardown deletes that one.
    delete factory;
    pool.dynamicAllocator.Release();
    ASSERT_TRUE(pool.dynamicAllocator.Reserve(4u << 20, nullptr, 0));  // 4.4 MB reserved
    factory = static_cast<kit::TestFactory*>(CreateInPool<kit::TestFactory>(&pool, nullptr));
    const uint32_t before = pool.dynamicAllocator.GetUsedBytes();
    // The claims add up to 40 x 200,000 = 8,000,000 bytes, more than the 4,194,304 reserved, so
    // honouring them would exhaust the pool. The ids differ because a repeated id would find the
    // earlier placeholder instead of making a new one.
    for (uint32_t i = 0; i < 40; ++i) {
        cObject* object = ReadReference(200000, cGUID{0x40, i});
        ASSERT_NE(object, nullptr);
        EXPECT_NE(object->flags & cObject::kPlaceholder, 0);
    }
    // Measured from after the factory was created, so only the placeholders count: less than 1 KB
    // each on average, 40,960 bytes together.
    EXPECT_LT(pool.dynamicAllocator.GetUsedBytes() - before, 40u * 1024);
    void* large = PoolAlloc(65536, &pool);
    EXPECT_NE(large, nullptr);
    MemFree(large);
}

// The factory's own file lists a standalone member; its localisation file
// names another whose file lies in the Italian folder.
TEST_F(StandaloneReferences, FactoryReadsItsLocalisationFileThenItsOwnFile) {
    // Set before anything is saved or loaded, because the localised object and the localisation
    // file both go to the "ita" folder.
    SetLanguage(5);
    const cGUID listedId{0x30, 1};
    const cGUID localId{0x30, 2};
    const cGUID plainId{0x30, 3};
    {
        kit::StandaloneObject listed;
        listed.id = listedId;
        listed.SetName("listed");
        ASSERT_TRUE(listed.SaveToFile());
        kit::StandaloneObject local;
        local.id = localId;
        local.flags = cObject::kLocalised;
        local.SetName("italiano");
        ASSERT_TRUE(local.SaveToFile());
    }
    // The writing factory has a pool of its own, apart from the fixture's, so what the fixture's
    // factory holds later has to come from the files.
    cDynamicMemPool writerPool{"writer", 1 << 20, 0};
    auto* writer = static_cast<kit::TestFactory*>(CreateInPool<kit::TestFactory>(&writerPool, nullptr));
    writer->id = kId;
    cObject* member = writer->Standalones()->CreateItem(kit::StandaloneObject::GetStaticType(), &listedId,
                                                       &writerPool, false, true);
    member->SetName("listed");
    cObject* plain = writer->Plains()->CreateItem(kit::PlainObject::GetStaticType(), &plainId, &writerPool, false,
                                                  true);
    // Saved before the localised member is created below, so the factory's own file does not list
    // that member and only the localisation file can bring it in.
    ASSERT_TRUE(writer->SaveToFile());

    // The localisation file, written with the chunk writer: one group, one reference.
    cObject* local = writer->Standalones()->CreateItem(kit::StandaloneObject::GetStaticType(), &localId,
                                                      &writerPool, false, false);
    char localisation[kObjectPathSize];
    ASSERT_TRUE(BuildLocalisationPath(writer, localisation));
    EXPECT_EQ(std::string(localisation), Under("Factories/ita/00000012ABCDEF01.loc"));
    {
        cFileStream stream;
        ASSERT_TRUE(stream.OpenForWriting(localisation));
        cChunkWriter outer;
        // In both chunks a byte of 1 announces another item and 0 ends the list: groups in the
        // outer chunk, references in the inner one. The inner chunk has to be ended before the
        // outer list is closed.
        outer.Begin(stream, 1);
        outer.WriteUInt8(1);
        cChunkWriter group;
        group.Begin(stream, 1);
        group.WriteUInt8(1);
        local->GetHandle().Write(group);
        group.WriteUInt8(0);
        group.End();
        outer.WriteUInt8(0);
        outer.End();
        ASSERT_TRUE(stream.Close(false));
    }
    (void)plain;
    delete writer;

    // The same id as the writer's leads this factory to the same two files.
    factory->id = kId;
    ASSERT_TRUE(factory->LoadFromFile());
    cObject* loadedLocal = factory->Standalones()->FindById(&localId);
    ASSERT_NE(loadedLocal, nullptr);
    // The object's file exists only in the language folder, so being loaded and no placeholder
    // shows that it was looked up as a localised object.
    EXPECT_EQ(loadedLocal->flags & (cObject::kLocalised | cObject::kLoaded | cObject::kPlaceholder),
              cObject::kLocalised | cObject::kLoaded);
    EXPECT_STREQ(loadedLocal->name.text, "italiano");
    cObject* loadedListed = factory->Standalones()->FindById(&listedId);
    ASSERT_NE(loadedListed, nullptr);
    EXPECT_EQ(loadedListed->flags & (cObject::kListed | cObject::kLoaded | cObject::kPlaceholder),
              cObject::kListed | cObject::kLoaded);
    // Marked by the factory after the load: the plain group is walked, the standalone one is not.
    cObject* loadedPlain = factory->Plains()->FindById(&plainId);
    ASSERT_NE(loadedPlain, nullptr);
    EXPECT_EQ(loadedPlain->flags & cObject::kReferenceMarks, 0x0800);
    EXPECT_EQ(loadedListed->flags & cObject::kReferenceMarks, 0);
}

TEST_F(ObjectFiles, LocalisationFileWithoutClosingZeroEndsAtItsChunk) {
    cDynamicMemPool pool{"level", 1 << 20, 0};
    auto* factory = static_cast<kit::TestFactory*>(CreateInPool<kit::TestFactory>(&pool, nullptr));
    factory->id = kId;
    char path[kObjectPathSize];
    ASSERT_TRUE(BuildLocalisationPath(factory, path));
    EXPECT_FALSE(ReadLocalisationFile(factory, path));  // missing: skipped
    // Two entries of 46 bytes fill the group's payload to a word boundary and
    // the outer chunk ends with the group: no padding zero stands in for the 0.
    kit::Bytes bytes;
    bytes.U32(0xFBBFFBBF).U32(5).Open(1).U8(1).Open(1);
    for (int i = 0; i < 2; ++i) {
        // An entry takes 1 + 2 + 2 + 4 + 4 + 4 + 28 + 1 = 46 bytes with its 28-byte name field,
        // and two make 92, or 23 whole words. A single entry would need two bytes of padding, and
        // those zeros would pass for the closing 0.
        bytes.U8(1).U16(kit::TestTypeId::PlainObject).U16(1).U32(1).U32(2).U32(0).Name("p").U8(0);
    }
    bytes.Close().Close().U32(0xFEEFFEEF);
    ASSERT_TRUE(temp.WriteFile("Factories/eng/00000012ABCDEF01.loc",
                               std::string(bytes.Get().begin(), bytes.Get().end())));
    EXPECT_TRUE(ReadLocalisationFile(factory, path));
    // Both entries carry the same id, so the second finds the member that the first one created.
    ASSERT_EQ(factory->Plains()->GetCount(), 1u);
    EXPECT_EQ(factory->Plains()->firstMember->flags & (cObject::kLocalised | cObject::kPlaceholder),
              cObject::kLocalised | cObject::kPlaceholder);
    delete factory;
}

TEST_F(ObjectFiles, LocalisedMediaFileIsLookedForInTheLanguageFoldersFirst) {
    char path[kObjectPathSize];
    // Neither file exists yet. The call reports failure but still fills in the path without a
    // language folder.
    EXPECT_FALSE(FindLocalisedFile("Movies", "intro.wmv", path));
    EXPECT_EQ(std::string(path), Under("Movies/intro.wmv"));
    SetLanguage(3);
    // Both files are present, so the result shows which folder is preferred and not just which
    // file exists. Language 3 selects "ger".
    ASSERT_TRUE(temp.WriteFile("Movies/ger/intro.wmv", "m"));
    ASSERT_TRUE(temp.WriteFile("Movies/intro.wmv", "m"));
    EXPECT_TRUE(FindLocalisedFile("Movies", "intro.wmv", path));
    EXPECT_EQ(std::string(path), Under("Movies/ger/intro.wmv"));
}
