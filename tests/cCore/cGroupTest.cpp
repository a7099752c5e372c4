/*
 * Exercises groups of objects that a factory owns: membership in a ring, lookup by id, saving and
 * loading, marking and purging. Members are linked through their own groupNext field, and
 * destroying a member takes it out of its ring. Flags on the members steer the rest: listed ones
 * are written, and reference marks set by VisitReferences decide which standalone members
 * PurgeUnreferenced keeps. Stream tests build the expected bytes by hand and put a known word
 * after the chunk to see where reading stopped.
 */
#include "cCore/cGroup.h"

#include "cCore/cChunkReader.h"
#include "cCore/cFactory.h"
#include "cCore/cMemoryStream.h"
#include "cCore/cObjectHandle.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitClasses.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The factory and the objects created through Add live in the pool, so TearDown deletes the
// factory while the pool member still exists.
struct Groups : testing::Test {
    cDynamicMemPool pool{"groups", 1 << 20, 0};
    kit::TestFactory* factory = nullptr;

    void SetUp() override {
        kit::RegisterKitClasses();
        factory = static_cast<kit::TestFactory*>(CreateInPool<kit::TestFactory>(&pool, nullptr));
    }
    void TearDown() override { delete factory; }

    // Ids share the first word 0x10 and differ in word1, which is how the tests below tell members
    // apart. A null result means that the object could not be created.
    cObject* Add(cGroup* group, const cType* type, uint32_t word1, bool listed = false) {
        cGUID id{0x10, word1};
        return group->CreateItem(const_cast<cType*>(type), &id, &pool, false, listed);
    }
    cObject* AddPlain(uint32_t word1, bool listed = false) {
        return Add(factory->Plains(), kit::PlainObject::GetStaticType(), word1, listed);
    }
    cObject* AddStandalone(uint32_t word1) {
        return Add(factory->Standalones(), kit::StandaloneObject::GetStaticType(), word1);
    }
};

// The last member points back to the first, so the walk ends on meeting firstMember again. An
// empty group is handled before the loop, and the limit of 100 keeps a damaged ring from hanging
// the test.
std::vector<cObject*> Members(const cGroup& group) {
    std::vector<cObject*> members;
    if (cObject* member = group.firstMember) {
        do {
            members.push_back(member);
            member = member->groupNext;
        } while (member != group.firstMember && members.size() < 100);
    }
    return members;
}

}  // namespace

TEST_F(Groups, RingKeepsOrderAndDestroyedMembersLeaveIt) {
    cGroup* group = factory->Plains();
    cObject* a = AddPlain(1);
    cObject* b = AddPlain(2);
    cObject* c = AddPlain(3);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Members(*group), (std::vector<cObject*>{a, b, c}));
    EXPECT_EQ(a->owner, group);
    EXPECT_NE(a->GetHandle().value, 0u);
    cGUID second{0x10, 2};
    EXPECT_EQ(group->FindById(&second), b);
    cGUID missing{0x11, 2};
    EXPECT_EQ(group->FindById(&missing), nullptr);

    // Unlinking the first member moves firstMember on to the next one but does not destroy the
    // object, which the test must then delete itself.
    group->Unlink(a);
    EXPECT_EQ(group->firstMember, b);
    EXPECT_EQ(Members(*group), (std::vector<cObject*>{b, c}));
    delete a;  // unlinked already: its destructor leaves the ring alone

    delete b;  // a linked member unlinks itself
    EXPECT_EQ(Members(*group), (std::vector<cObject*>{c}));
    delete c;
    EXPECT_EQ(group->firstMember, nullptr);
}

TEST_F(Groups, AddItemSetsPlatformAndListedFlags) {
    cObject* plain = AddPlain(1);
    EXPECT_EQ(plain->flags & (cObject::kPlatformFile | cObject::kListed), 0);
    auto* object = new kit::PlainObject;
    cGUID id{1, 2};
    ASSERT_TRUE(factory->Plains()->AddItem(object, &id, true, false));
    EXPECT_EQ(object->flags & (cObject::kPlatformFile | cObject::kListed), cObject::kPlatformFile);
    EXPECT_EQ(object->id, id);
    // With listsAll set, a member is flagged as listed even though the call asks for an unlisted
    // one.
    factory->Plains()->listsAll = 1;
    EXPECT_NE(AddPlain(3)->flags & cObject::kListed, 0);
}

// The second member is not listed and leaves no trace in the bytes. Each entry is preceded by a 1
// and the list closes with a 0, so the 1 after A's reference announces C and the 0 after C's ends
// the list.
TEST_F(Groups, WriteListsOnlyListedMembersAsReferencesWithTheirChunksInline) {
    cObject* a = AddPlain(1, true);
    AddPlain(2);
    cObject* c = AddPlain(3, true);
    a->SetName("A");
    c->SetName("C");
    static_cast<kit::PlainObject*>(c)->value = 9;
    cMemoryStream stream;
    factory->Plains()->Write(stream);

    // A member that is not standalone: its reference ends with 1, then its own chunk.
    auto reference = [](kit::Bytes& bytes, uint32_t word1, const char* name, uint32_t value) -> kit::Bytes& {
        bytes.U16(kit::TestTypeId::PlainObject).U16(1).U32(0x10).U32(word1).U32(0).Name(name).U8(1);
        return bytes.Open(1).Open(2).Open(1).Name(name).Close().U16(0).Close().U32(value).Close();
    };
    kit::Bytes expected;
    expected.Open(1).Open(2).U8(1);  // a typed group's chunk around the group's own
    reference(expected, 1, "A", 0).U8(1);
    reference(expected, 3, "C", 9).U8(0).Close().Close();
    EXPECT_TRUE(kit::SameBytes(expected.Get(), stream.Bytes()));
}

// Read returns false because the closing 0 is absent, yet the stream has not failed and stands
// exactly after the chunk. The entries carry the id of the existing member a, which gains the
// listed flag although it was added without it.
TEST_F(Groups, ReadWithoutClosingZeroEndsAtTheChunkEnd) {
    cObject* a = AddPlain(1);
    a->SetName("A");
    kit::Bytes bytes;
    bytes.Open(1).Open(2);
    for (int i = 0; i < 2; ++i) {  // two entries end the payload on a word boundary: no padding zero
        bytes.U8(1).U16(kit::TestTypeId::PlainObject).U16(1).U32(0x10).U32(1).U32(0).Name("A").U8(0);
    }
    bytes.Close().Close();
    bytes.U32(0x600DF00D);
    cMemoryStream stream(bytes.Get());
    EXPECT_FALSE(factory->Plains()->Read(stream, &pool));
    EXPECT_FALSE(stream.IsFailed());
    EXPECT_NE(a->flags & cObject::kListed, 0);  // the reference before the end was read
    cChunkReader reader(stream);
    EXPECT_EQ(reader.ReadUInt32(), 0x600DF00Du);
}

// Current versions are 1 for the typed group's chunk and 2 for the one inside it. The first pass
// puts a 3 inside, the second a 2 outside. Either way Read returns false and moves past the whole
// chunk, so the word after it is read next.
TEST_F(Groups, ReadSkipsOtherVersions) {
    for (uint32_t outer : {1u, 2u}) {  // the group's own chunk, then the typed group's
        kit::Bytes bytes;
        if (outer == 1) bytes.Open(1).Open(3).U8(1).U8(7).Close().Close();
        else bytes.Open(2).Open(2).U8(0).Close().Close();
        bytes.U32(0x600DF00D);
        cMemoryStream stream(bytes.Get());
        EXPECT_FALSE(factory->Plains()->Read(stream, &pool)) << outer;
        cChunkReader reader(stream);
        EXPECT_EQ(reader.ReadUInt32(), 0x600DF00Du) << outer;
    }
}

// Objects are made until one gets no handle. The filler then equals the slot count, which also
// shows that the factory and its groups take up no slots.
TEST_F(Groups, FullHandleTableMakesCreateItemDestroyTheNewObject) {
    ResetObjectTableHint();
    std::vector<std::unique_ptr<kit::PlainObject>> filler;
    for (;;) {
        auto object = std::make_unique<kit::PlainObject>();
        if (!object->RegisterHandle()) {
            break;
        }
        filler.push_back(std::move(object));
    }
    ASSERT_EQ(filler.size(), cObjectHandle::kSlotCount);
    // An unchanged byte count after the failed creation shows that the new object was destroyed
    // and its memory returned to the pool, not left behind unlinked.
    uint32_t used = pool.allocator->GetUsedBytes();
    EXPECT_EQ(AddPlain(1), nullptr);
    EXPECT_EQ(factory->Plains()->firstMember, nullptr);
    EXPECT_EQ(pool.allocator->GetUsedBytes(), used);
    filler.clear();
    EXPECT_NE(AddPlain(1), nullptr);
}

TEST_F(Groups, MarkingStopsAtStandaloneGroupsThatDoNotListAll) {
    cObject* standalone = AddStandalone(1);
    cObject* plain = AddPlain(2);
    cObject* marked = AddPlain(3);
    marked->flags |= 0x0400;
    std::vector<std::pair<cBase*, cBase*>> calls;
    auto record = [](cBase* parent, cBase* object, void* context) {
        static_cast<std::vector<std::pair<cBase*, cBase*>>*>(context)->emplace_back(parent, object);
    };
    // The value 1 serves merely as a non-null pointer; the call with a null one further down walks
    // standalone members as well.
    void* skip = reinterpret_cast<void*>(uintptr_t{1});
    factory->Standalones()->VisitReferences(0x0600, factory, record, &calls, skip);
    factory->Plains()->VisitReferences(0x0600, factory, record, &calls, skip);
    EXPECT_EQ(standalone->flags & cObject::kReferenceMarks, 0);
    EXPECT_EQ(plain->flags & cObject::kReferenceMarks, 0x0600);
    EXPECT_EQ(marked->flags & cObject::kReferenceMarks, 0x0400);  // not walked again
    using Call = std::pair<cBase*, cBase*>;
    // A group is reported under its parent before its members, which follow in ring order with the
    // group as parent. The standalone group is reported but its member is not. An object that
    // already carries a mark is reported again, without gaining the missing 0x0200.
    EXPECT_EQ(calls, (std::vector<Call>{{factory, factory->Standalones()},
                                        {factory, factory->Plains()},
                                        {factory->Plains(), plain},
                                        {factory->Plains(), marked}}));

    calls.clear();
    factory->Standalones()->VisitReferences(0x0200, factory, nullptr, nullptr, nullptr);
    EXPECT_EQ(standalone->flags & cObject::kReferenceMarks, 0x0200);  // context2 0 walks it
}

TEST_F(Groups, PurgeDestroysOnlyUnmarkedStandaloneMembers) {
    cObject* kept = AddStandalone(1);
    cObject* markedOnlyByMask = AddStandalone(2);
    AddStandalone(3);
    cObject* plain = AddPlain(4);
    kept->flags |= 0x0C00;
    markedOnlyByMask->flags |= 0x0800;

    EXPECT_TRUE(factory->Standalones()->PurgeUnreferenced(0x0800, true));  // keep: nothing changes
    EXPECT_EQ(Members(*factory->Standalones()).size(), 3u);
    EXPECT_TRUE(factory->Plains()->PurgeUnreferenced(0x0800, false));     // not standalone
    EXPECT_EQ(Members(*factory->Plains()), (std::vector<cObject*>{plain}));

    // The mask's bits are cleared first and whatever marks remain decide. 0x0C00 without 0x0800
    // leaves 0x0400, so that member stays; 0x0800 alone leaves nothing and the member goes, as
    // does the third, which had no marks.
    EXPECT_TRUE(factory->Standalones()->PurgeUnreferenced(0x0800, false));
    EXPECT_EQ(Members(*factory->Standalones()), (std::vector<cObject*>{kept}));
    EXPECT_EQ(kept->flags & cObject::kReferenceMarks, 0x0400);

    // A group that lists all of its members keeps them even when they have no marks left.
    factory->Standalones()->listsAll = 1;
    kept->flags &= static_cast<uint16_t>(~cObject::kReferenceMarks);
    EXPECT_TRUE(factory->Standalones()->PurgeUnreferenced(0, false));
    EXPECT_EQ(Members(*factory->Standalones()), (std::vector<cObject*>{kept}));
}
