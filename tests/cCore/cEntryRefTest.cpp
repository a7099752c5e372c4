/*
 * Tests references made of a container handle and a key. The low 16 bits of the key name a slot,
 * the entry found there must carry the same key, and an offset from that slot then leads to the
 * value. The Resolve methods return the object and the Find methods its index, or -1. Further
 * tests read references and handle arrays inside a factory's pool, where ReadAndMark may rewrite
 * the key. The look-up services are shared by all tests, so the fixtures reset them afterwards.
 */
#include "cCore/cEntryRef.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cFactory.h"
#include "cCore/cGroup.h"
#include "cCore/cMemoryStream.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitClasses.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Values are entries with key 0, so they cannot be taken for the entry that a nonzero key asks
// for.
kit::FakeEntry* Entry(uint32_t key) {
    auto* entry = new kit::FakeEntry;
    entry->key = key;
    return entry;
}

// A string table of 6 slots: the entry of key 0x00050001 at slot 1 with its
// values at 2 and 3, slot 4 holding a value left behind, slot 5 empty; the
// entry of key 0x00070000 at slot 0.
class EntryRefs : public testing::Test {
protected:
    void SetUp() override {
        kit::RegisterKitClasses();
        kit::InstallFakeEntryServices();
        table = std::make_unique<kit::FakeStringTable>();
        ASSERT_TRUE(table->strings.Resize(6));
        table->strings.SetElement(0, Entry(0x00070000));
        table->strings.SetElement(1, Entry(0x00050001));
        table->strings.SetElement(2, Entry(0));
        table->strings.SetElement(3, Entry(0));
        table->strings.SetElement(4, Entry(0));
        ASSERT_TRUE(table->RegisterHandle());
    }
    void TearDown() override { ResetEntryServices(); }

    cEntryRef Ref(uint32_t key) const { return cEntryRef{table->GetHandle(), key}; }

    std::unique_ptr<kit::FakeStringTable> table;
};

// One look-up in the table that EntryRefs builds; the reference is made from key, and offset
// counts slots from the entry.
struct LookupCase {
    const char* name;
    uint32_t key;
    int32_t offset;
    int32_t index;  // expected slot of the value, -1 for none
};

// Key 0x00050001 means slot 1, so offset 3 reaches slot 4 and offset 5 would reach slot 6, past
// the end. Key 0x00060001 also names slot 1 but finds 0x00050001 there and fails. An offset may
// lead back to another entry's slot, as -1 does to slot 0.
const LookupCase kLookups[] = {
    {"EntryItself", 0x00050001, 0, 1},
    {"FirstValue", 0x00050001, 1, 2},
    {"LastSlot", 0x00050001, 3, 4},
    {"NegativeOffsetInRange", 0x00050001, -1, 0},
    {"NegativeOffsetBelowZero", 0x00050001, -2, -1},
    {"OffsetPastTheArray", 0x00050001, 5, -1},
    {"NullValue", 0x00050001, 4, -1},
    {"KeyZero", 0, 0, -1},
    {"SlotReusedByAnotherKey", 0x00060001, 1, -1},
    {"NullEntryAtSlot", 0x00050005, 0, -1},
    {"SlotNotBelowCount", 0x00050006, -1, -1},
    {"SlotAtZero", 0x00070000, 2, 2},
};

class StringLookup : public EntryRefs, public testing::WithParamInterface<LookupCase> {};

TEST_P(StringLookup, ChecksKeySlotAndOffset) {
    const LookupCase& c = GetParam();
    cEntryRef ref = Ref(c.key);
    // The expected object is read straight from the table, so the pointer and the index are
    // checked against the same slot.
    cBase* expected = c.index >= 0 ? table->strings.GetElement(static_cast<uint32_t>(c.index)) : nullptr;
    EXPECT_EQ(ref.ResolveString(c.offset), expected);
    EXPECT_EQ(ref.FindStringIndex(c.offset), c.index);
    // A string table is not a state machine.
    EXPECT_EQ(ref.ResolveState(c.offset), nullptr);
    EXPECT_EQ(ref.FindStateIndex(c.offset), -1);
}

INSTANTIATE_TEST_SUITE_P(cEntryRef, StringLookup, testing::ValuesIn(kLookups), kit::CaseName());

TEST_F(EntryRefs, StaleWrongClassAndUninstalledGiveNothing) {
    cEntryRef good = Ref(0x00050001);
    // Proves that the reference resolves at first, so each later null comes from the one condition
    // changed before it.
    ASSERT_NE(good.ResolveString(1), nullptr);

    ResetEntryServices();
    EXPECT_EQ(good.ResolveString(1), nullptr);
    EXPECT_EQ(good.FindStringIndex(1), -1);
    kit::InstallFakeEntryServices();

    kit::PlainObject other;
    ASSERT_TRUE(other.RegisterHandle());
    // The handle is live and the key is one the table holds, so only the class of the container
    // can make this fail.
    cEntryRef wrongClass{other.GetHandle(), 0x00050001};
    EXPECT_EQ(wrongClass.ResolveString(1), nullptr);
    EXPECT_EQ(wrongClass.FindStringIndex(1), -1);

    EXPECT_EQ(cEntryRef{}.ResolveString(0), nullptr);
    table.reset();  // the container is deleted
    // The reference holds a handle and not a pointer, which is how it can still be asked after the
    // container is gone.
    EXPECT_EQ(good.ResolveString(1), nullptr);
    EXPECT_EQ(good.FindStringIndex(1), -1);
}

// One entry sits in two tables under different keys: slot 1 of the states by key, slot 0 of the
// functions by functionKey. Each look-up must compare the word that belongs to its table.
TEST_F(EntryRefs, StatesAndFunctionsUseTheirOwnKeys) {
    // Declared before the machine, so the entries outlive the arrays that point to them.
    kit::FakeEntry state;
    state.key = 0x00090001;
    state.functionKey = 0x00030000;
    kit::FakeEntry value;
    kit::FakeStateMachine machine;
    ASSERT_TRUE(machine.states.Resize(3, nullptr));
    machine.states[1] = &state;
    machine.states[2] = &value;
    ASSERT_TRUE(machine.functions.Resize(2, nullptr));
    machine.functions[0] = &state;
    machine.functions[1] = &value;
    ASSERT_TRUE(machine.RegisterHandle());

    cEntryRef toState{machine.GetHandle(), 0x00090001};
    EXPECT_EQ(toState.ResolveState(1), &value);
    EXPECT_EQ(toState.FindStateIndex(1), 2);
    EXPECT_EQ(toState.ResolveStateFunction(0), nullptr);  // slot 1 of the function table holds no entry
    EXPECT_EQ(toState.ResolveString(0), nullptr);

    cEntryRef toFunction{machine.GetHandle(), 0x00030000};
    EXPECT_EQ(toFunction.ResolveStateFunction(1), &value);
    EXPECT_EQ(toFunction.FindStateFunctionIndex(1), 1);
    // Slot 0 + 2 = 2 is not below the function count of 2.
    EXPECT_EQ(toFunction.FindStateFunctionIndex(2), -1);
    EXPECT_EQ(toFunction.ResolveState(0), nullptr);  // states are keyed by their other word
}

TEST_F(EntryRefs, ReadAndMarkKeepsTheKeyOfAnUnresolvedContainer) {
    auto bytes = kit::Bytes().U32(0xFFFFFFFF).U32(0xFFFE0005).Get();
    cMemoryStream stream(bytes);
    cChunkReader reader(stream);
    // Starts with a live container and key 1, so both fields must really be replaced by the read.
    cEntryRef ref = Ref(1);
    EXPECT_TRUE(ref.ReadAndMark(reader));
    EXPECT_EQ(ref.container.value, 0u);
    EXPECT_EQ(ref.key, 0xFFFE0005u);
    // Four bytes of handle and four of key, and nothing more, are consumed.
    EXPECT_EQ(stream.GetPosition(), 8u);
}

// References read in a factory's pool resolve to the factory's objects.
struct FactoryReferences : testing::Test {
    // The factory and its objects live in this pool; TearDown deletes the factory before the pool
    // member is destroyed.
    cDynamicMemPool pool{"references", 1 << 18, 0};
    kit::TestFactory* factory = nullptr;
    cObject* container = nullptr;

    void SetUp() override {
        kit::RegisterKitClasses();
        factory = static_cast<kit::TestFactory*>(CreateInPool<kit::TestFactory>(&pool, nullptr));
        cGUID id{0x30, 1};
        cGroup* group = factory->FindGroup(kit::PlainObject::GetStaticType());
        container = group->CreateItem(kit::PlainObject::GetStaticType(), &id, &pool, false, false);
        ASSERT_NE(container, nullptr);
    }
    void TearDown() override {
        ResetEntryServices();
        delete factory;
    }

    // Writes a reference to the container with key, reads it back with
    // ReadAndMark into a reference that lives in the factory's pool.
    uint32_t MarkedKey(uint32_t key) {
        cMemoryStream stream;
        cChunkWriter writer(stream);
        cEntryRef{container->GetHandle(), key}.Write(writer);
        stream.Seek(0);
        cChunkReader reader(stream);
        // ReadAndMark is passed no pool, so the reference itself has to lie in the factory's pool.
        auto* ref = static_cast<cEntryRef*>(PoolAllocAligned(sizeof(cEntryRef), 4, &pool));
        ::new (ref) cEntryRef();
        EXPECT_TRUE(ref->ReadAndMark(reader));
        EXPECT_EQ(ref->container, container->GetHandle());
        // Copied out before the memory of the reference is freed.
        uint32_t result = ref->key;
        MemFree(ref);
        return result;
    }
};

// The container stands in for an enumeration: plain-keyed while its value is 1.
bool PlainWhenValueIsOne(cBase* container) {
    const kit::PlainObject* object = kit::PlainObject::Cast(container);
    return object != nullptr && object->value == 1;
}

TEST_F(FactoryReferences, ReadAndMarkRewritesKeysOnlyOfPlainKeyedContainers) {
    // Being listed, as every member read from a group is, marks nothing.
    container->flags |= cObject::kListed;
    EXPECT_EQ(MarkedKey(0x7FFE0005), 0x7FFE0005u);
    // The value alone changes nothing; it counts only once a look-up that reads it is installed.
    static_cast<kit::PlainObject*>(container)->value = 1;
    EXPECT_EQ(MarkedKey(0x7FFE0005), 0x7FFE0005u);  // no look-up installed

    InstallEnumerationServices(PlainWhenValueIsOne);
    // Bits 16 to 30 are replaced by 1, while bit 31 and the slot in the low 16 bits stay:
    // 0x7FFE0005 becomes 0x00010005.
    EXPECT_EQ(MarkedKey(0x7FFE0005), 0x00010005u);
    EXPECT_EQ(MarkedKey(0xFFFE0005), 0x80010005u);  // bit 31 kept
    EXPECT_EQ(MarkedKey(0x00000005), 0x00010005u);
    // The look-up is still installed but now answers no, so the key comes back as written.
    static_cast<kit::PlainObject*>(container)->value = 0;
    EXPECT_EQ(MarkedKey(0x7FFE0005), 0x7FFE0005u);
}

TEST_F(FactoryReferences, HandleArraysReadBackToTheSameObjects) {
    auto* handles = static_cast<cArray<cObjectHandle>*>(PoolAllocAligned(sizeof(cArray<cObjectHandle>), 8, &pool));
    ::new (handles) cArray<cObjectHandle>();
    // Element 1 is left unset to show that an empty handle survives the round trip between two
    // full ones.
    ASSERT_TRUE(handles->Resize(3));
    (*handles)[0] = container->GetHandle();
    (*handles)[2] = container->GetHandle();
    cMemoryStream stream;
    cChunkWriter writer(stream);
    handles->Write(writer);

    cArray<cObjectHandle>* back = handles;
    // Reads back into the same array, which keeps it in the factory's pool; emptying it first
    // means that the three elements must come from the stream.
    ASSERT_TRUE(back->Resize(0));
    stream.Seek(0);
    cChunkReader reader(stream);
    EXPECT_TRUE(back->Read(reader));
    ASSERT_EQ(back->GetCount(), 3);
    EXPECT_EQ((*back)[0], container->GetHandle());
    EXPECT_EQ((*back)[1].value, 0u);
    EXPECT_EQ((*back)[2], container->GetHandle());
    // The array was built in pool memory by placement new, so it has to be destroyed by an
    // explicit call.
    back->DeletingDestructor(1);
}

// The index search checks the entry but not the value, so 2 + 1 = 3 is returned although slot 3 is
// null; the string look-up gives -1 for a null value.
TEST(FindEntryIndex, SharedConditionsOverPointerArrays) {
    kit::FakeEntry a;
    a.key = 0x00010002;
    kit::FakeEntry* entries[4] = {nullptr, nullptr, &a, nullptr};
    auto keyOf = [](const kit::FakeEntry& e) { return e.key; };
    EXPECT_EQ(FindEntryIndex(entries, 4, 0x00010002, 1, keyOf), 3);  // the value may be null
    EXPECT_EQ(FindEntryIndex(entries, 4, 0x00010002, 2, keyOf), -1);
    // Slot 2 with offset -1 would land on slot 1, inside the array, but the entry's own slot must
    // be in range first.
    EXPECT_EQ(FindEntryIndex(entries, 2, 0x00010002, -1, keyOf), -1);  // slot not below the count
    // The most negative offset must not wrap round into a valid index.
    EXPECT_EQ(FindEntryIndex(entries, 4, 0x00010002, INT32_MIN, keyOf), -1);
    // The entry type is spelled out because it cannot be deduced from nullptr.
    EXPECT_EQ(FindEntryIndex<kit::FakeEntry>(nullptr, 0, 0x00010002, 0, keyOf), -1);
}

}  // namespace
