#include "cCore/cFactory.h"

#include "cCore/cFile.h"
#include "cCore/cLogChannel.h"
#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cCrc32.h"
#include "cCore/cGroup.h"
#include "cCore/cMemoryStream.h"
#include "cCore/cObjectHandle.h"
#include "cCore/cApplication.h"
#include "tests/kit/TempFolder.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitClasses.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

kit::TestFactory* NewFactory(cMemPool& pool) {
    return static_cast<kit::TestFactory*>(CreateInPool<kit::TestFactory>(&pool, nullptr));
}

struct Factories : testing::Test {
    cDynamicMemPool pool{"factory", 1 << 20, 0};
    cDynamicMemPool childPool{"child", 1 << 20, 0};
    kit::TestFactory* factory = nullptr;
    kit::TestFactory* child = nullptr;

    void SetUp() override {
        kit::RegisterKitClasses();
        factory = NewFactory(pool);
    }
    void TearDown() override {
        delete child;
        delete factory;
    }
    // A child factory in its own pool, enclosed by factory.
    void MakeChild() {
        child = NewFactory(childPool);
        child->owner = factory;
        factory->children[factory->childCount++] = child;
    }

    static cObject* Add(kit::TestFactory* into, const cType* type, uint32_t word1) {
        cGUID id{0x20, word1};
        cGroup* group = into->FindGroup(type);
        return group->CreateItem(const_cast<cType*>(type), &id, cMemPool::FindOwner(group), false, false);
    }
};

// A reference as the writer lays it down, followed by its trailing byte; with
// a stored length, the name's length field says that whatever the text.
kit::Bytes& Reference(kit::Bytes& bytes, uint32_t classId, uint32_t word1, uint32_t loadSize, const char* name,
                      uint8_t present, int storedLength = -1) {
    bytes.U16(static_cast<uint16_t>(classId)).U16(1).U32(0x20).U32(word1).U32(loadSize);
    if (storedLength < 0) {
        bytes.Name(name);
    } else {
        bytes.RawName(name, static_cast<uint16_t>(storedLength), 0);
    }
    return bytes.U8(present);
}

// The inline chunks of a PlainObject holding value.
kit::Bytes& PlainChunks(kit::Bytes& bytes, const char* name, uint32_t value) {
    return bytes.Open(1).Open(2).Open(1).Name(name).Close().U16(0).Close().U32(value).Close();
}

}  // namespace

TEST_F(Factories, ConstructorRecordsItselfInItsPoolAndNamesIt) {
    EXPECT_EQ(factory->factoryFlags, 1u);
    EXPECT_EQ(factory->referenceMask, 0x0800u);
    EXPECT_EQ(pool.ownerFactory, factory);
    EXPECT_EQ(GetOwnerFactory(&pool), factory);
    EXPECT_EQ(GetOwnerFactory(GetGlobalMemPool()), nullptr);

    factory->SetName("Level One");
    EXPECT_STREQ(pool.name, "Level One");
    EXPECT_EQ(pool.nameChecksum, Crc32("Level One", 9, 0xFFFFFFFFu));

    delete factory;
    factory = nullptr;
    EXPECT_EQ(pool.ownerFactory, nullptr);
}

TEST_F(Factories, FindGroupTakesTheAncestorsGroupAndTheParentsWhenAsked) {
    EXPECT_EQ(factory->FindGroup(kit::StandaloneObject::GetStaticType()), factory->Standalones());
    EXPECT_EQ(factory->FindGroup(kit::Referrer::GetStaticType()), factory->Plains());  // via PlainObject
    EXPECT_EQ(factory->FindGroup(kit::Holder::GetStaticType()), nullptr);

    MakeChild();
    delete child->groups[1];
    child->groups[1] = nullptr;
    EXPECT_EQ(FindEnclosingFactory(child), factory);
    EXPECT_EQ(child->FindGroup(kit::PlainObject::GetStaticType()), nullptr);
    child->searchesParent = true;
    EXPECT_EQ(child->FindGroup(kit::PlainObject::GetStaticType()), factory->Plains());
}

TEST_F(Factories, FindObjectByIdSearchesEnclosingFactoriesWhenAsked) {
    MakeChild();
    cObject* outer = Add(factory, kit::PlainObject::GetStaticType(), 1);
    cObject* inner = Add(child, kit::PlainObject::GetStaticType(), 2);
    cGUID outerId{0x20, 1}, innerId{0x20, 2};
    const cType* plain = kit::PlainObject::GetStaticType();
    EXPECT_EQ(child->FindObjectById(plain, &innerId, false), inner);
    EXPECT_EQ(child->FindObjectById(plain, &outerId, false), nullptr);
    EXPECT_EQ(child->FindObjectById(plain, &outerId, true), outer);
    EXPECT_EQ(factory->FindObjectById(plain, &innerId, true), nullptr);  // never downwards
}

// Stored groups of StandaloneGroup, an unknown group class and PlainGroup: the
// first and the third are read, into the factory's first and second groups.
TEST_F(Factories, ReadGroupsMatchesStoredGroupsByPosition) {
    cObject* standalone = Add(factory, kit::StandaloneObject::GetStaticType(), 9);
    kit::Bytes bytes;
    bytes.U32(3).U8(1).U32(kit::TestTypeId::StandaloneGroup).Open(1).Open(2).U8(0).Close().Close();
    bytes.U8(1).U32(741).Open(2).U8(1).U8(0).Close();
    bytes.U8(1).U32(kit::TestTypeId::PlainGroup).Open(1).Open(2).U8(1);
    PlainChunks(Reference(bytes, kit::TestTypeId::PlainObject, 5, 0, "five", 1), "five", 55).U8(0).Close().Close();
    bytes.U32(0x600DF00D);
    cMemoryStream stream(bytes.Get());
    EXPECT_TRUE(factory->ReadGroups(stream, &pool));

    (void)standalone;  // a stream that keeps names empties the groups first
    EXPECT_EQ(factory->Standalones()->firstMember, nullptr);
    auto* five = static_cast<kit::PlainObject*>(factory->Plains()->firstMember);
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(five->value, 55u);
    EXPECT_EQ(five->id, (cGUID{0x20, 5}));
    EXPECT_EQ(five->flags & (cObject::kListed | cObject::kLoaded), cObject::kListed | cObject::kLoaded);
    EXPECT_STREQ(five->name.text, "five");
    cChunkReader reader(stream);
    EXPECT_EQ(reader.ReadUInt32(), 0x600DF00Du);
}

TEST_F(Factories, ReadGroupsPassesOverAGroupStoredAbsentAndSkipsOtherPools) {
    auto plainGroup = [](kit::Bytes& bytes, uint32_t word1) -> kit::Bytes& {
        bytes.U8(1).U32(kit::TestTypeId::PlainGroup).Open(1).Open(2).U8(1);
        return PlainChunks(Reference(bytes, kit::TestTypeId::PlainObject, word1, 0, "p", 1), "p", 1)
            .U8(0)
            .Close()
            .Close();
    };
    kit::Bytes bytes;
    bytes.U32(2).U8(0);
    plainGroup(bytes, 1);
    cMemoryStream stream(bytes.Get());
    EXPECT_TRUE(factory->ReadGroups(stream, &pool));
    EXPECT_NE(factory->Plains()->firstMember, nullptr);

    kit::Bytes otherPool;
    otherPool.U32(2).U8(0);
    plainGroup(otherPool, 2);
    cMemoryStream second(otherPool.Get());
    EXPECT_TRUE(factory->ReadGroups(second, &childPool));  // the groups lie in another pool
    EXPECT_EQ(factory->Plains()->firstMember, nullptr);
    EXPECT_EQ(second.GetPosition(), second.GetSize());
}

TEST_F(Factories, ReadGroupsStopsAtTheEndOfADamagedStream) {
    kit::Bytes bytes;
    bytes.U32(0xFFFFFFFF).U8(0).U8(0).U8(1).U32(kit::TestTypeId::PlainGroup);
    cMemoryStream stream(bytes.Get());
    EXPECT_FALSE(factory->ReadGroups(stream, &pool));
}

// Members: S1 reached through a Referrer, S2 reached by nothing; the child
// factory's C1 is reached by the child's Referrer, C2 by nothing.
TEST_F(Factories, CollectGarbageDestroysWhatNothingReaches) {
    MakeChild();
    const cType* standaloneType = kit::StandaloneObject::GetStaticType();
    cObject* s1 = Add(factory, standaloneType, 1);
    Add(factory, standaloneType, 2);
    auto* referrer = static_cast<kit::Referrer*>(Add(factory, kit::Referrer::GetStaticType(), 3));
    referrer->target = s1->GetHandle();
    cObject* c1 = Add(child, standaloneType, 4);
    Add(child, standaloneType, 5);
    auto* childReferrer = static_cast<kit::Referrer*>(Add(child, kit::Referrer::GetStaticType(), 6));
    childReferrer->target = c1->GetHandle();
    s1->flags |= 0x0200;  // an old mark is cleared first

    factory->CollectGarbage(true);  // keep: the parent keeps everything, the child is purged
    EXPECT_EQ(factory->Standalones()->GetCount(), 2u);
    EXPECT_EQ(child->Standalones()->GetCount(), 1u);
    EXPECT_EQ(s1->flags & cObject::kReferenceMarks, 0x0800);

    factory->CollectGarbage(false);
    EXPECT_EQ(factory->Standalones()->firstMember, s1);
    EXPECT_EQ(factory->Standalones()->GetCount(), 1u);
    EXPECT_EQ(child->Standalones()->firstMember, c1);
    EXPECT_EQ(factory->Plains()->GetCount(), 1u);  // plain groups are never purged
}

TEST_F(Factories, ListedMembersComeBackWholeAndStandaloneOnesFromTheirFiles) {
    kit::TempFolder root;
    ASSERT_TRUE(SetDataFolder(root.Path().c_str()));
    auto* first = static_cast<kit::PlainObject*>(Add(factory, kit::PlainObject::GetStaticType(), 1));
    auto* second = static_cast<kit::PlainObject*>(Add(factory, kit::PlainObject::GetStaticType(), 3));
    for (kit::PlainObject* plain : {first, second}) plain->flags |= cObject::kListed;
    first->SetName("first");
    first->value = 11;
    second->SetName("second");
    second->value = 22;
    Add(factory, kit::PlainObject::GetStaticType(), 2);  // not listed: not written
    cObject* standalone = Add(factory, kit::StandaloneObject::GetStaticType(), 4);
    standalone->flags |= cObject::kListed;
    standalone->SetName("from its file");
    std::error_code error;
    std::filesystem::create_directories(root / "Tests", error);
    ASSERT_TRUE(standalone->SaveToFile());
    cMemoryStream stream;
    factory->WriteGroups(stream);

    cDynamicMemPool otherPool{"other", 1 << 20, 0};
    kit::TestFactory* other = NewFactory(otherPool);
    stream.Seek(0);
    EXPECT_TRUE(other->ReadGroups(stream, &otherPool));
    EXPECT_EQ(stream.GetPosition(), stream.GetSize());
    ASSERT_EQ(other->Plains()->GetCount(), 2u);
    const cGUID firstId = first->id, secondId = second->id;
    auto* readFirst = static_cast<kit::PlainObject*>(other->Plains()->FindById(&firstId));
    auto* readSecond = static_cast<kit::PlainObject*>(other->Plains()->FindById(&secondId));
    ASSERT_NE(readFirst, nullptr);
    ASSERT_NE(readSecond, nullptr);
    EXPECT_EQ(readFirst->value, 11u);
    EXPECT_EQ(readSecond->value, 22u);
    EXPECT_STREQ(readSecond->name.text, "second");
    for (cObject* read : {static_cast<cObject*>(readFirst), static_cast<cObject*>(readSecond)}) {
        EXPECT_EQ(read->flags & (cObject::kListed | cObject::kPlaceholder), cObject::kListed);
    }
    ASSERT_EQ(other->Standalones()->GetCount(), 1u);
    cObject* readStandalone = other->Standalones()->firstMember;
    EXPECT_EQ(readStandalone->flags & cObject::kPlaceholder, 0);
    EXPECT_STREQ(readStandalone->name.text, "from its file");
    delete other;
    static_cast<void>(SetDataFolder("."));
}

namespace {

struct References : Factories {
    // Reads one reference with pool followed by a marker; the stream must stop right before it.
    cObject* ReadOne(kit::Bytes bytes, cMemPool* readPool, bool namesLeftOut = false) {
        bytes.U32(0x600DF00D);
        cMemoryStream stream(bytes.Get());
        stream.namesLeftOut = namesLeftOut;
        cChunkReader reader(stream);
        cObjectHandle handle;
        EXPECT_TRUE(handle.Read(reader, readPool));
        EXPECT_EQ(reader.ReadUInt32(), 0x600DF00Du);
        return handle.Get();
    }
};

}  // namespace

TEST_F(References, FoundObjectIsKeptAndItsInlineChunkSkipped) {
    auto* existing = static_cast<kit::PlainObject*>(Add(factory, kit::PlainObject::GetStaticType(), 1));
    existing->value = 7;
    kit::Bytes bytes;
    PlainChunks(Reference(bytes, kit::TestTypeId::PlainObject, 1, 0, "other", 1), "other", 99);
    EXPECT_EQ(ReadOne(bytes, &pool), existing);
    EXPECT_EQ(existing->value, 7u);
    EXPECT_EQ(factory->Plains()->GetCount(), 1u);
}

TEST_F(References, MissingObjectIsCreatedFromItsInlineChunk) {
    kit::Bytes bytes;
    PlainChunks(Reference(bytes, kit::TestTypeId::PlainObject, 2, 300, "new", 1), "new", 42);
    auto* created = static_cast<kit::PlainObject*>(ReadOne(bytes, &pool));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->owner, factory->Plains());
    EXPECT_EQ(created->value, 42u);
    EXPECT_EQ(created->loadSize, 300u);
    EXPECT_EQ(created->flags & (cObject::kLoaded | cObject::kPlaceholder), cObject::kLoaded);
    EXPECT_EQ(cMemPool::FindOwner(created), &pool);
}

// The name is cut to make room for the mark; a name stored with the mark by an
// older file keeps one mark, also when a damaged length runs past its text.
TEST_F(References, AbsentObjectBecomesANamedPlaceholder) {
    const struct {
        const char* stored;
        int storedLength;
        const char* expected;
    } names[] = {{"abcdefghijklmnopqrs", -1, "abcdefghijklmnopqr*"}, {"old*", -1, "old*"}, {"old*", 9, "old*"}};
    uint32_t word1 = 3;
    for (const auto& [stored, storedLength, expected] : names) {
        kit::Bytes bytes;
        Reference(bytes, kit::TestTypeId::PlainObject, word1++, 0, stored, 0, storedLength);
        cObject* placeholder = ReadOne(bytes, &pool);
        ASSERT_NE(placeholder, nullptr);
        EXPECT_EQ(placeholder->flags & (cObject::kListed | cObject::kPlaceholder | cObject::kLoaded),
                  cObject::kListed | cObject::kPlaceholder);
        EXPECT_STREQ(placeholder->name.text, expected);
    }
}

TEST_F(References, APlaceholderIsStoredUnderTheNameItWasReadWith) {
    // As a reference, and as a group lists its members: with the object's chunk when it has one.
    for (const bool withObject : {false, true}) {
        SCOPED_TRACE(withObject);
        kit::Bytes bytes;
        Reference(bytes, kit::TestTypeId::PlainObject, 3, 0, "missing", 0);
        cObject* placeholder = ReadOne(bytes, &pool);
        ASSERT_NE(placeholder, nullptr);
        ASSERT_STREQ(placeholder->name.text, "missing*");
        cMemoryStream written;
        cChunkWriter writer(written);
        if (withObject) placeholder->GetHandle().WriteWithObject(writer);
        else placeholder->GetHandle().Write(writer);
        // Read again where the placeholder is gone: the same name, one mark, and again a placeholder.
        factory->Plains()->Unlink(placeholder);
        DeleteInReleaseScope(placeholder);
        kit::Bytes stored;
        stored.Append(written.Bytes());
        cObject* again = ReadOne(stored, &pool);
        ASSERT_NE(again, nullptr);
        EXPECT_STREQ(again->name.text, "missing*");
        EXPECT_NE(again->flags & cObject::kPlaceholder, 0);
        cMemoryStream rewritten;
        cChunkWriter rewriter(rewritten);
        if (withObject) again->GetHandle().WriteWithObject(rewriter);
        else again->GetHandle().Write(rewriter);
        EXPECT_EQ(rewritten.Bytes(), written.Bytes());
        factory->Plains()->Unlink(again);
        DeleteInReleaseScope(again);
    }
}

// Placeholders stored three ways: through the reference of an object outside
// the map's groups, as members of its groups beside the member that refers to
// them, and reached only through another member. Each store is read into a
// fresh map and stored again: the bytes never change, so no name gains a mark.
TEST_F(References, PlaceholdersStoreTheSameBytesOnEverySave) {
    enum class Kind { Loose, InGroup, Nested };
    const std::pair<const char*, Kind> cases[] = {
        {"Loose", Kind::Loose}, {"InGroup", Kind::InGroup}, {"Nested", Kind::Nested}};
    // Reads bytes into a fresh map in pool and stores what it read.
    auto storeAgain = [](Kind kind, const std::vector<uint8_t>& bytes, cMemPool& into) {
        kit::TestFactory* map = NewFactory(into);
        cMemoryStream in(bytes);
        cMemoryStream out;
        if (kind == Kind::Loose) {
            kit::Referrer loose;
            EXPECT_TRUE(loose.Read(in, &into));
            loose.Write(out);
        } else {
            EXPECT_TRUE(map->Read(in, &into));
            map->Write(out);
        }
        EXPECT_EQ(in.GetPosition(), in.GetSize());
        delete map;
        return out.Bytes();
    };
    for (const auto& [name, kind] : cases) {
        SCOPED_TRACE(name);
        cDynamicMemPool firstPool{"first", 1 << 20, 0};
        kit::TestFactory* map = NewFactory(firstPool);
        kit::Bytes bytes;
        Reference(bytes, kit::TestTypeId::PlainObject, 3, 0, "missing", 0);
        cObject* placeholder = ReadOne(bytes, &firstPool);
        ASSERT_NE(placeholder, nullptr);
        ASSERT_STREQ(placeholder->name.text, "missing*");

        kit::Referrer loose;
        cMemoryStream first;
        if (kind == Kind::Loose) {
            loose.target = placeholder->GetHandle();
            loose.Write(first);
        } else {
            auto* referrer = static_cast<kit::Referrer*>(Add(map, kit::Referrer::GetStaticType(), 4));
            referrer->flags |= cObject::kListed;
            referrer->target = placeholder->GetHandle();
            if (kind == Kind::Nested) {
                auto* outer = static_cast<kit::Referrer*>(Add(map, kit::Referrer::GetStaticType(), 5));
                outer->flags |= cObject::kListed;
                outer->target = referrer->GetHandle();
            }
            map->Write(first);
        }
        cDynamicMemPool secondPool{"second", 1 << 20, 0};
        cDynamicMemPool thirdPool{"third", 1 << 20, 0};
        const std::vector<uint8_t> second = storeAgain(kind, first.Bytes(), secondPool);
        const std::vector<uint8_t> third = storeAgain(kind, second, thirdPool);
        EXPECT_EQ(second, first.Bytes());
        EXPECT_EQ(third, second);
        delete map;
    }
}

TEST_F(References, NothingIsCreatedWithoutAFactoryOrAGroup) {
    kit::Bytes plain;
    PlainChunks(Reference(plain, kit::TestTypeId::PlainObject, 4, 0, "p", 1), "p", 1);
    EXPECT_EQ(ReadOne(plain, GetGlobalMemPool()), nullptr);
    kit::Bytes holder;
    Reference(holder, kit::TestTypeId::Holder, 4, 0, "h", 1).Open(1).Close();
    EXPECT_EQ(ReadOne(holder, &pool), nullptr);  // the factory has no group for it
    EXPECT_EQ(factory->Plains()->firstMember, nullptr);
}

TEST_F(References, NamesLeftOutWithoutLoadSizeCreateNothing) {
    kit::Bytes bytes;
    bytes.U16(kit::TestTypeId::PlainObject).U16(1).U32(0x20).U32(5).U32(0).U8(1).Open(1).Close();
    EXPECT_EQ(ReadOne(bytes, &pool, true), nullptr);
    kit::Bytes absent;
    absent.U16(kit::TestTypeId::PlainObject).U16(1).U32(0x20).U32(5).U32(0).U8(0);
    EXPECT_EQ(ReadOne(absent, &pool, true), nullptr);
    EXPECT_EQ(factory->Plains()->firstMember, nullptr);
}

// A reference finds an object of an enclosing factory whatever the factory's
// own group lookup says (a region's references reach its map's templates);
// only what is found nowhere is created, in the reading factory.
TEST_F(References, EnclosingFactoriesAreSearchedBeforeAnythingIsCreated) {
    MakeChild();
    cObject* outer = Add(factory, kit::PlainObject::GetStaticType(), 6);
    kit::Bytes bytes;
    Reference(bytes, kit::TestTypeId::PlainObject, 6, 0, "x", 0);
    for (bool searchesParent : {true, false}) {
        child->searchesParent = searchesParent;
        EXPECT_EQ(ReadOne(bytes, &childPool), outer) << searchesParent;
        EXPECT_EQ(child->Plains()->firstMember, nullptr);
    }
    kit::Bytes elsewhere;
    Reference(elsewhere, kit::TestTypeId::PlainObject, 8, 0, "y", 0);
    cObject* own = ReadOne(elsewhere, &childPool);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->owner, child->Plains());
}

// A factory installed as shared (the game's globals, the current game)
// answers for ids the reading factory and its parents do not hold, so a map's
// object naming one the game lists gets that one, not a copy of its own.
TEST_F(References, ASharedFactoryAnswersForIdsTheReaderDoesNotHold) {
    // The shared factory encloses nothing: the reader's own chain never reaches it.
    cDynamicMemPool sharedPool{"shared", 1 << 20, 0};
    kit::TestFactory* elsewhere = NewFactory(sharedPool);
    cObject* shared = Add(elsewhere, kit::PlainObject::GetStaticType(), 8);
    cObject* own = Add(factory, kit::PlainObject::GetStaticType(), 9);
    kit::Bytes sharedId, ownId;
    Reference(sharedId, kit::TestTypeId::PlainObject, 8, 0, "s", 0);
    Reference(ownId, kit::TestTypeId::PlainObject, 9, 0, "o", 0);
    SetSharedFactory(cSharedFactory::Game, elsewhere);
    EXPECT_EQ(ReadOne(sharedId, &pool), shared);
    EXPECT_EQ(ReadOne(ownId, &pool), own);
    EXPECT_EQ(factory->Plains()->GetCount(), 1u);
    SetSharedFactory(cSharedFactory::Game, nullptr);
    cObject* copy = ReadOne(sharedId, &pool);
    EXPECT_NE(copy, shared);
    EXPECT_EQ(copy->owner, factory->Plains());
    delete elsewhere;
}

TEST_F(References, AbsurdLoadSizeStillCreatesTheObject) {
    kit::Bytes bytes;
    PlainChunks(Reference(bytes, kit::TestTypeId::PlainObject, 7, 0xFFFFFFFFu, "big", 1), "big", 3);
    auto* created = static_cast<kit::PlainObject*>(ReadOne(bytes, &pool));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->value, 3u);
    EXPECT_TRUE(static_cast<cDynamicMemAllocator*>(pool.allocator)->CheckHeap());
}

// A standalone object read by reference loads from its file. When the file
// does not load the object stands in as a placeholder: a file that cannot be
// opened gets one line naming class, id and path (and a full file table when
// that is why), a damaged file only its reader's line; a second reference
// finds the placeholder and says nothing.
TEST_F(References, AStandaloneObjectWhoseFileDoesNotLoadIsAPlaceholderWithOneLine) {
    enum class Fault { Missing, TableFull, Damaged };
    struct Case {
        const char* name;
        Fault fault;
        const char* line;  // part of the one line
    };
    const Case kCases[] = {
        {"missing", Fault::Missing, "Tests/0000002000000009.tst cannot be opened; a placeholder stands in"},
        {"table full", Fault::TableFull, "Tests/0000002000000009.tst not opened, file table full; a placeholder stands in"},
        {"damaged", Fault::Damaged, "Tests/0000002000000009.tst: "},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        kit::TempFolder root;
        ASSERT_TRUE(SetDataFolder(root.Path().c_str()));
        std::filesystem::create_directories(root / "Tests");
        std::vector<cFile*> held;
        if (c.fault == Fault::Damaged) {
            cDynamicMemPool writerPool{"writer", 1 << 20, 0};
            kit::TestFactory* writer = NewFactory(writerPool);
            ASSERT_TRUE(Add(writer, kit::StandaloneObject::GetStaticType(), 9)->SaveToFile());
            delete writer;
            const std::string file = root / "Tests/0000002000000009.tst";
            std::filesystem::resize_file(file, std::filesystem::file_size(file) - 6);
        }
        if (c.fault == Fault::TableFull) {
            const std::string other = root / "other";
            std::FILE* made = std::fopen(other.c_str(), "wb");
            ASSERT_NE(made, nullptr);
            std::fclose(made);
            for (uint32_t i = 0; i < cFile::kTableSize; ++i) held.push_back(cFile::Open(other.c_str()));
            ASSERT_EQ(cFile::Open(other.c_str()), nullptr);
        }
        std::vector<std::string> lines;
        CoreLogChannel().SetSink([&lines](const std::string& line) { lines.push_back(line); });
        kit::Bytes bytes;
        Reference(bytes, kit::TestTypeId::StandaloneObject, 9, 0, "standalone", 1);
        cObject* first = ReadOne(bytes, &pool);
        cObject* second = ReadOne(bytes, &pool);
        CoreLogChannel().SetSink(nullptr);
        for (cFile* file : held) cFile::Close(file);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(second, first);
        EXPECT_NE(first->flags & cObject::kPlaceholder, 0);
        ASSERT_EQ(lines.size(), 1u) << (lines.size() > 1 ? lines[0] + "\n" + lines[1] : "");
        EXPECT_NE(lines[0].find(c.line), std::string::npos) << lines[0];
        if (c.fault != Fault::Damaged) {
            EXPECT_EQ(lines[0].rfind("class 744 object 0000002000000009: ", 0), 0u) << lines[0];
        }
        factory->Standalones()->Unlink(first);
        DeleteInReleaseScope(first);
    }
    static_cast<void>(SetDataFolder("."));
}

TEST_F(Factories, CloneGoesIntoTheGroupOfThePoolsFactory) {
    MakeChild();
    auto* source = static_cast<kit::PlainObject*>(Add(factory, kit::PlainObject::GetStaticType(), 1));
    source->value = 12;
    source->flags |= cObject::kPlatformFile | cObject::kListed | cObject::kLocalised;
    source->SetName("source");
    auto* copy = static_cast<kit::PlainObject*>(source->Clone(&childPool, nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->owner, child->Plains());
    EXPECT_EQ(cMemPool::FindOwner(copy), &childPool);
    EXPECT_NE(copy->id, source->id);
    EXPECT_NE(copy->GetHandle().value, 0u);
    EXPECT_EQ(copy->flags & 0x00FF, cObject::kPlatformFile | cObject::kListed);
    EXPECT_EQ(copy->value, 12u);
    EXPECT_STREQ(copy->name.text, "source");

    EXPECT_EQ(source->Clone(GetGlobalMemPool(), nullptr), nullptr);  // no factory there
    delete child->groups[1];
    child->groups[1] = nullptr;
    EXPECT_EQ(source->Clone(&childPool, nullptr), nullptr);  // no group for the type
}
