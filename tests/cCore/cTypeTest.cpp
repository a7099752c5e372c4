/*
 * Checks how type records are registered, linked and queried, and how they agree with the table of
 * type ids. The PrivateTable tests each fill a registry of their own: SetUp puts in the root as id
 * 1, and the test hangs further records under it, then reads their links, inherited fields and
 * derivation answers. The cBase and cType tests work on the shared records instead, after a call
 * to RegisterKitClasses, CoreStartUp or RegisterCoreClasses. The last test reads only the rows
 * that FindTypeTableRow returns.
 */
#include "cCore/cType.h"

#include "cCore/cCoreStartUp.h"
#include "cCore/cNamed.h"
#include "cCore/cObject.h"
#include "cCore/cTypeTable.h"
#include "tests/kit/kitClasses.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Only its address matters: registration stores the pointer and a test compares it, so the body
// never has to build an object.
cBase* DummyFactory(cMemPool*, cBase*) { return nullptr; }

// Googletest makes a new fixture object for each test, so ids can be used again from test to test
// without meeting a record left by another one.
struct PrivateTable : testing::Test {
    std::unique_ptr<cTypeRegistry> table = std::make_unique<cTypeRegistry>();
    cType* root = nullptr;
    void SetUp() override { root = table->Register("cBase", "Base", 1, nullptr, nullptr, "Root", "rt", 4); }
};

}  // namespace

// Registering an id twice returns the existing record and drops every argument of the second call.
// Even a field the first call left null stays null, so the name is not filled in with "x" later.
TEST_F(PrivateTable, FirstRegistrationWins) {
    cType* first = table->Register(nullptr, nullptr, 10, root, DummyFactory, "A", "a", 2);
    cType* second = table->Register("x", "y", 10, nullptr, nullptr, "B", "b", 8);
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->parent, root);
    EXPECT_EQ(second->factory, &DummyFactory);
    EXPECT_STREQ(second->folder, "A");
    EXPECT_EQ(second->flags, 2u);
    EXPECT_EQ(second->name, nullptr);
}

// Flags of 0 and a null folder or extension mean "take the parent's", each decided on its own.
// Given flags replace the parent's and are not merged: 1 under a parent with 4 gives 1, not 5.
TEST_F(PrivateTable, FlagsFolderAndExtensionInherit) {
    cType* inherits = table->Register(nullptr, nullptr, 11, root, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(inherits->flags, 4u);
    EXPECT_STREQ(inherits->folder, "Root");
    EXPECT_STREQ(inherits->extension, "rt");
    cType* replaces = table->Register(nullptr, nullptr, 12, root, nullptr, "Own", nullptr, 1);
    EXPECT_EQ(replaces->flags, 1u);
    EXPECT_STREQ(replaces->folder, "Own");
    EXPECT_STREQ(replaces->extension, "rt");
}

// The first child stays at the head and a newcomer goes in directly behind it, so the ring grows
// from a to a, b and then to a, c, b. Code that walks the children must not expect registration
// order.
TEST_F(PrivateTable, ChildrenRingFirstThirdSecond) {
    cType* a = table->Register(nullptr, nullptr, 20, root, nullptr, nullptr, nullptr, 0);
    cType* b = table->Register(nullptr, nullptr, 21, root, nullptr, nullptr, nullptr, 0);
    cType* c = table->Register(nullptr, nullptr, 22, root, nullptr, nullptr, nullptr, 0);
    ASSERT_EQ(root->firstChild, a);
    EXPECT_EQ(a->nextSibling, c);
    EXPECT_EQ(c->nextSibling, b);
    EXPECT_EQ(b->nextSibling, a);
    EXPECT_EQ(a->prevSibling, b);
    EXPECT_EQ(b->prevSibling, c);
    EXPECT_EQ(c->prevSibling, a);
    // A record without siblings is linked to itself, so a walk round a ring ends on meeting its
    // start again, not on null.
    EXPECT_EQ(root->nextSibling, root);
}

// The class test answers from each record's ancestor chain; it must agree
// with the parent links for a chain deeper than that table, a side branch,
// and records registered under a parent that was registered only later.
TEST_F(PrivateTable, DerivationAgreesWithTheParentLinks) {
    // Ids 100 to 124 form one chain of 25 records below the root, each the parent of the next. The
    // branches 130 and 131 leave it at 103 and at 120.
    cType* previous = root;
    for (uint32_t id = 100; id < 125; ++id) {
        previous = table->Register(nullptr, nullptr, id, previous, nullptr, nullptr, nullptr, 0);
    }
    table->Register(nullptr, nullptr, 130, table->Find(103), nullptr, nullptr, nullptr, 0);
    table->Register(nullptr, nullptr, 131, table->Find(120), nullptr, nullptr, nullptr, 0);
    // Record hands out the record of an id that is not registered yet, so 141 and 142 get a parent
    // that has no parent itself. When 140 is registered under 130 below, the ancestry of both must
    // grow with it: 142, 141, 140, 130, 103 and up to the root.
    cType* late = table->Record(140);
    cType* early = table->Register(nullptr, nullptr, 141, late, nullptr, nullptr, nullptr, 0);
    table->Register(nullptr, nullptr, 142, early, nullptr, nullptr, nullptr, 0);
    EXPECT_TRUE(early->IsDerivedFrom(late));
    table->Register(nullptr, nullptr, 140, table->Find(130), nullptr, nullptr, nullptr, 0);

    // The reference answer, taken from the parent links alone. It starts at the record itself, so
    // a type counts as derived from itself.
    auto walk = [](const cType* record, const cType* type) {
        for (; record != nullptr; record = record->parent) {
            if (record == type) return true;
        }
        return false;
    };
    int derived = 0;
    for (uint32_t a = 1; a < 150; ++a) {
        const cType* record = table->Find(a);
        if (record == nullptr) continue;
        EXPECT_FALSE(record->IsDerivedFrom(nullptr));
        for (uint32_t b = 1; b < 150; ++b) {
            const cType* type = table->Find(b);
            if (type == nullptr) continue;
            const bool expected = walk(record, type);
            EXPECT_EQ(record->IsDerivedFrom(type), expected) << a << " from " << b;
            // Counting the positive answers keeps the comparison from passing on "false"
            // everywhere. The root and the chain alone give 1 + 2 + ... + 26 = 351, which is above
            // the 300 asked for below.
            derived += expected ? 1 : 0;
        }
    }
    EXPECT_TRUE(table->Find(142)->IsDerivedFrom(table->Find(103)));
    EXPECT_TRUE(table->Find(124)->IsDerivedFrom(table->Find(121)));
    // 131 hangs under 120, so 121 is a neighbour on another branch and not an ancestor, although
    // its id is lower. The same holds for 130 and 104.
    EXPECT_FALSE(table->Find(131)->IsDerivedFrom(table->Find(121)));
    EXPECT_FALSE(table->Find(130)->IsDerivedFrom(table->Find(104)));
    EXPECT_GT(derived, 300);
}

TEST_F(PrivateTable, IdZeroAndOutOfRangeAreRefused) {
    EXPECT_EQ(table->Register(nullptr, nullptr, 0, root, nullptr, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(table->Register(nullptr, nullptr, 750, root, nullptr, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(table->Find(0), nullptr);
    EXPECT_EQ(table->Find(750), nullptr);
    // An id inside the range that nobody registered is also answered with null.
    EXPECT_EQ(table->Find(30), nullptr);
    // Unlike Find, Record returns a record even for id 0, and that record is blank: no parent, no
    // children, no factory.
    const cType* zero = table->Record(0);
    EXPECT_EQ(zero->id, 0u);
    EXPECT_EQ(zero->parent, nullptr);
    EXPECT_EQ(zero->firstChild, nullptr);
    EXPECT_EQ(zero->factory, nullptr);
}

// IsKindOf accepts the object's own class and every class above it, while IsExactly accepts the
// own class alone. cNamed sits under cBase on a branch beside cObject, so it is the one and not
// the other.
TEST(cBase, KindTestsWalkTheParentChain) {
    kit::RegisterKitClasses();
    kit::PlainObject object;
    EXPECT_FALSE(object.IsKindOf(nullptr));
    EXPECT_TRUE(object.IsKindOf(kit::PlainObject::GetStaticType()));
    EXPECT_TRUE(object.IsKindOf(cObject::GetStaticType()));
    EXPECT_TRUE(object.IsKindOf(cBase::GetStaticType()));
    EXPECT_FALSE(object.IsKindOf(kit::Holder::GetStaticType()));
    EXPECT_TRUE(object.IsExactly(kit::PlainObject::GetStaticType()));
    EXPECT_FALSE(object.IsExactly(cObject::GetStaticType()));
    cNamed named;
    EXPECT_TRUE(named.IsKindOf(cBase::GetStaticType()));
    EXPECT_FALSE(named.IsKindOf(cObject::GetStaticType()));
}

TEST(cType, RootRecordAndCoreStartUp) {
    EXPECT_TRUE(CoreStartUp());
    EXPECT_TRUE(IsCoreStarted());
    const cType* root = cType::Find(1);
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->name, "cBase");
    EXPECT_STREQ(root->displayName, "Base");
    EXPECT_EQ(root->parent, nullptr);
    EXPECT_EQ(cType::Find(2)->parent, root);
    EXPECT_EQ(cType::Find(3)->parent, cType::Find(2));
    EXPECT_EQ(cType::Find(2)->name, nullptr);
    CoreShutDown();
    EXPECT_FALSE(IsCoreStarted());
}

// Ids known to only one side are skipped, since the table also has rows for classes that are not
// registered here. The final count makes sure that at least three pairs were really compared.
TEST(cType, RegisteredRecordsMatchTheIdTable) {
    RegisterCoreClasses();
    int checked = 0;
    for (uint32_t id = 1; id < cType::kTypeCount; ++id) {
        const cType* type = cType::Find(id);
        const cTypeTableRow* row = FindTypeTableRow(id);
        if (type == nullptr || row == nullptr) {
            continue;
        }
        SCOPED_TRACE(id);
        ++checked;
        // A row writes "no parent" as 0 and a record as null. Id 0 is never registered, so the two
        // forms can be matched without confusion.
        EXPECT_EQ(type->parent != nullptr ? type->parent->id : 0u, row->parent);
        EXPECT_EQ(type->flags, row->flags);
        EXPECT_EQ(type->folder == nullptr, row->folder == nullptr);
        EXPECT_EQ(type->extension == nullptr, row->extension == nullptr);
        if (type->folder != nullptr && row->folder != nullptr) {
            EXPECT_STREQ(type->folder, row->folder);
        }
        if (type->extension != nullptr && row->extension != nullptr) {
            EXPECT_STREQ(type->extension, row->extension);
        }
        // An abstract row must have a record without a factory, and any other row a record with
        // one.
        EXPECT_EQ(type->factory != nullptr, !row->isAbstract);
    }
    EXPECT_GE(checked, 3);
}

TEST(cTypeTable, GeneratedRowsHoldTheKnownEntries) {
    struct Row { uint32_t id; uint32_t parent; const char* folder; const char* extension; bool isAbstract; };
    // A null folder stands for a row that must have no folder; the extension is compared only
    // where a folder is given.
    const Row kRows[] = {
        {42, 38, "Sounds", "snd", false},
        {354, 38, "VoiceOvers", "vo", false},
        {357, 3, "External Variables", "ekv", false},
        {363, 5, "Cinematics", "cin", false},
        {521, 3, "Cinematics", "ecn", false},
        {571, 184, nullptr, nullptr, true},
        {572, 185, nullptr, nullptr, true},
        {92, 531, "Materials", "mtl", false},
    };
    for (const Row& expected : kRows) {
        SCOPED_TRACE(expected.id);
        const cTypeTableRow* row = FindTypeTableRow(expected.id);
        // ASSERT ends the test here, because the lines below read through the pointer.
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->parent, expected.parent);
        EXPECT_EQ(row->isAbstract, expected.isAbstract);
        if (expected.folder != nullptr) {
            EXPECT_STREQ(row->folder, expected.folder);
            EXPECT_STREQ(row->extension, expected.extension);
        } else {
            EXPECT_EQ(row->folder, nullptr);
        }
    }
    EXPECT_EQ(FindTypeTableRow(571)->className, nullptr);
    EXPECT_EQ(FindTypeTableRow(572)->className, nullptr);
    EXPECT_EQ(FindTypeTableRow(0), nullptr);
    EXPECT_EQ(FindTypeTableRow(744), nullptr);
    EXPECT_STREQ(FindTypeTableRow(TypeId::gcVoiceOver)->className, "gcVoiceOver");
    // Totals over the whole id range catch a lost or added row that the samples above would miss.
    // Whoever changes the table must change both numbers with it.
    int count = 0, abstract = 0;
    for (uint32_t id = 0; id < cType::kTypeCount; ++id) {
        if (const cTypeTableRow* row = FindTypeTableRow(id)) {
            ++count;
            abstract += row->isAbstract ? 1 : 0;
        }
    }
    EXPECT_EQ(count, 577);
    EXPECT_EQ(abstract, 66);
}
