/*
 * Checks how enumerations number their entries and how references to them are resolved, printed,
 * stored and sent. A reference pairs an enumeration's handle with a 32-bit key: the low 16 bits
 * hold the index, bit 16 marks a key that is set, and bits 17 to 30 hold a unique part that plain
 * keys leave at zero. An enumeration may name a base by handle; look-ups then run on the root of
 * that chain, but the references they return keep the handle of the enumeration that was asked.
 * The tests build enumerations through the kit, take references from them, and then change or
 * delete parts to see what still resolves.
 */
#include "game/data/gcEnumeration.h"

#include "cCore/cBitStream.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cGUID.h"
#include "cCore/cMemoryStream.h"
#include "game/data/gcDataLog.h"
#include "game/data/gcGameGlobals.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitData.h"
#include "tests/kit/kitScript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Collects the lines of the data log, so a test can check that a refused read was reported.
struct Enumerations : testing::Test {
    kit::DataKit kit;
    std::vector<std::string> lines;

    void SetUp() override {
        SetDataLogSink([this](const std::string& line) { lines.push_back(line); });
    }
    // The sink is global and its lambda holds this fixture's address, so it has to be removed
    // before the fixture is destroyed.
    void TearDown() override { SetDataLogSink({}); }

    static std::string Text(const gcEnumerationEntryRef& ref, bool allowAny, bool withName) {
        // The text starts out filled, so a ToString that appended instead of replacing would fail
        // every comparison.
        std::string text = "old";
        ref.ToString(text, allowAny, withName);
        return text;
    }
};

TEST_F(Enumerations, GeneratedAndPlainKeysHoldTheIndex) {
    // A fixed seed makes the drawn unique parts repeatable, so the check that they are not zero
    // cannot fail by chance.
    SeedUniqueWord(0xF00D);
    gcEnumeration* generated = kit.Enumeration("Moves", {"Jab", "Hook", "Kick"});
    gcEnumeration* plain = kit.Enumeration("Plain", {"A", "B", "C"}, gcEnumeration::kPlainKeys);
    for (int32_t i = 0; i < 3; ++i) {
        const uint32_t key = generated->GetEntryRef(i).key;
        EXPECT_EQ(key & 0xFFFFu, static_cast<uint32_t>(i));
        EXPECT_NE(key & 0x10000u, 0u);
        EXPECT_EQ(key & 0x80000000u, 0u);
        EXPECT_NE(key & 0x7FFE0000u, 0u) << "the unique part is drawn";
        EXPECT_EQ(plain->GetEntryRef(i).key, 0x10000u | static_cast<uint32_t>(i));
    }
    // Entry 0 has index 0, so its key is already free of index bits; the index is masked off entry
    // 1. What remains differs, so the unique part is drawn per entry and not once per enumeration.
    EXPECT_NE(generated->GetEntryRef(0).key, generated->GetEntryRef(1).key & ~0xFFFFu);
}

TEST_F(Enumerations, ImplicitEntriesArePlainIndicesCheckedOnlyByHasEntry) {
    // An implicit enumeration has a count but no entry objects, so its keys are worked out from
    // the index alone.
    gcEnumeration* implicit = kit.Implicit("Slots", 2);
    const gcEnumerationEntryRef third = implicit->GetEntryRef(3);
    EXPECT_EQ(third.key, 0x10003u);  // no bound check
    EXPECT_FALSE(third.IsValid(0));
    EXPECT_EQ(third.GetIndex(0), -1);
    const gcEnumerationEntryRef second = implicit->GetEntryRef(1);
    EXPECT_TRUE(second.IsValid(0));
    // The offset is added before the check: index 1 plus 1 is 2, which is outside a count of 2.
    // Offset below makes no such check and turns 1 plus 5 into key 0x10006.
    EXPECT_FALSE(second.IsValid(1));
    EXPECT_EQ(second.GetEntry(0), nullptr);  // no entry objects
    EXPECT_EQ(second.Offset(-1).key, 0x10000u);
    EXPECT_EQ(second.Offset(5).key, 0x10006u);  // unchecked
    EXPECT_EQ(Text(second, false, true), "Slots.<1>");
    EXPECT_EQ(implicit->GetEntryCount(), 2);
}

TEST_F(Enumerations, AKeyWithAnotherUniquePartNamesNothing) {
    gcEnumeration* moves = kit.Enumeration("Moves", {"Jab", "Hook"});
    const gcEnumerationEntryRef hook = moves->GetEntryRef(1);
    // Flips bit 17, the lowest bit of the unique part. The index is still 1, so only the
    // comparison with the entry's full key can tell that the reference is stale.
    const gcEnumerationEntryRef stale{moves->GetHandle(), hook.key ^ 0x00020000u};
    EXPECT_TRUE(hook.IsValid(0));
    EXPECT_FALSE(stale.IsValid(0));
    EXPECT_EQ(stale.GetIndex(0), -1);
    EXPECT_EQ(stale.GetEntry(0), nullptr);
    // Index 0 exists, but an offset is only taken from a key that itself names an entry, so the
    // result is key 0.
    EXPECT_EQ(stale.Offset(-1).key, 0u);
    EXPECT_EQ(Text(stale, false, true), "Moves.???");
}

TEST_F(Enumerations, LookUpsRunOnTheRootWithTheHoldersHandle) {
    gcEnumeration* root = kit.Enumeration("Moves", {"Jab", "Hook", "Kick"}, gcEnumeration::kPlainKeys);
    gcEnumeration* derived = kit.Derived("BossMoves", root);
    // Two steps from the root, so a look-up that followed only one base would end at an
    // enumeration with no entries.
    gcEnumeration* twice = kit.Derived("FinalMoves", derived);

    const gcEnumerationEntryRef first = twice->GetEntryRef(0);
    EXPECT_EQ(first.container, twice->GetHandle());
    EXPECT_EQ(first.key, root->GetEntryRef(0).key);
    EXPECT_EQ(twice->GetRoot(), root);
    EXPECT_EQ(twice->GetEntryCount(), 3);
    EXPECT_TRUE(twice->HasPlainKeys());
    EXPECT_EQ(Text(first, false, true), "FinalMoves.Jab");
    EXPECT_EQ(twice->OffsetEntry(first.key, 2).container, twice->GetHandle());
    EXPECT_EQ(twice->FindEntry(first.key, 1), root->FindEntry(first.key, 1));

    // Added to the root, returned with the holder's handle and the root's key rule.
    auto* added = static_cast<gcEnumerationEntry*>(CreateInPool<gcEnumerationEntry>(&kit.pool, nullptr));
    // The entry was created without an owner. The root already holds 3 entries, so the new one
    // gets index 3 and, by the root's plain rule, key 0x10003; the root becomes its owner and
    // derived stays empty.
    const gcEnumerationEntryRef ref = derived->AddEntry(added);
    EXPECT_EQ(ref.container, derived->GetHandle());
    EXPECT_EQ(ref.key, 0x10003u);
    EXPECT_EQ(root->entries.GetCount(), 4u);
    EXPECT_EQ(derived->entries.GetCount(), 0u);
    EXPECT_EQ(added->owner, root);
}

TEST_F(Enumerations, AStaleBaseEndsTheChainAtItsHolder) {
    gcEnumeration* root = kit.Enumeration("Moves", {"Jab", "Hook"});
    gcEnumeration* derived = kit.Derived("Own", root);
    auto* own = static_cast<gcEnumerationEntry*>(CreateInPool<gcEnumerationEntry>(&kit.pool, nullptr));
    own->SetName("Taunt");
    ASSERT_TRUE(derived->entries.Resize(1));
    derived->entries.SetElement(0, own);
    // The slot is filled directly and not through AddEntry, so the key is set by hand: bit 16 with
    // index 0.
    own->key = 0x10000u;
    // While the base resolves, the enumeration's own entry is ignored and the count is the root's
    // 2.
    EXPECT_EQ(derived->GetEntryCount(), 2);
    // Deleting the root leaves a stale handle in derived, which then becomes its own root, and its
    // single entry comes into use.
    delete root;
    EXPECT_EQ(derived->GetRoot(), derived);
    EXPECT_EQ(derived->GetEntryCount(), 1);
    EXPECT_EQ(Text(derived->GetEntryRef(0), false, true), "Own.Taunt");
}

TEST_F(Enumerations, ABaseCycleEndsAtTheLastEnumerationNotYetPassed) {
    gcEnumeration* a = kit.Enumeration("A", {"InA"});
    gcEnumeration* b = kit.Enumeration("B", {"InB1", "InB2"});
    a->base = b->GetHandle();
    b->base = a->GetHandle();
    // From a the walk reaches b and stops, because b's base has already been passed. Starting from
    // b it ends at a, so the root of a cycle depends on where the walk begins.
    EXPECT_EQ(a->GetRoot(), b);
    EXPECT_EQ(b->GetRoot(), a);
    EXPECT_EQ(a->GetEntryCount(), 2);
    // The name before the dot is that of the enumeration asked, and the entry comes from the root.
    EXPECT_EQ(Text(a->GetEntryRef(1), false, true), "A.InB2");
    gcEnumeration* self = kit.Enumeration("Self", {"Only"});
    self->base = self->GetHandle();
    EXPECT_EQ(self->GetRoot(), self);
}

TEST_F(Enumerations, OffsetsLeavingTheArrayGiveKeyZero) {
    gcEnumeration* moves = kit.Enumeration("Moves", {"Jab", "Hook"});
    const gcEnumerationEntryRef jab = moves->GetEntryRef(0);
    EXPECT_EQ(jab.Offset(1).key, moves->GetEntryRef(1).key);
    // From index 0, 2 is just past the end and -1 just before the start; the two extremes must
    // fail the same way. The container is kept with key 0, which prints as none or, where it is
    // allowed, as any.
    for (int32_t offset : {2, -1, INT32_MIN, INT32_MAX}) {
        const gcEnumerationEntryRef out = jab.Offset(offset);
        EXPECT_EQ(out.container, moves->GetHandle()) << offset;
        EXPECT_EQ(out.key, 0u) << offset;
        EXPECT_EQ(Text(out, false, true), "Moves.<none>");
        EXPECT_EQ(Text(out, true, true), "Moves.<any>");
        EXPECT_FALSE(jab.IsValid(offset));
    }
    EXPECT_EQ(gcEnumerationEntryRef{}.Offset(0).container.value, 0u);
    EXPECT_EQ(moves->GetEntryRef(2).key, 0u);
    EXPECT_EQ(moves->GetEntryRef(-1).key, 0u);
}

TEST_F(Enumerations, NullSlotsAreNeitherFoundNorReached) {
    gcEnumeration* moves = kit.Enumeration("Moves", {"Jab", "Hook", "Kick"});
    const uint32_t jab = moves->GetEntryRef(0).key;
    // Empties the middle slot without moving the others, so the indices in the remaining keys
    // still hold. An offset of 1 from the first entry lands on the gap and fails, while 2 steps
    // over it to the last.
    moves->entries.SetElement(1, nullptr);
    EXPECT_EQ(moves->GetEntryCount(), 3);  // null slots count
    EXPECT_EQ(moves->GetEntryRef(1).key, 0u);
    EXPECT_FALSE(moves->HasEntry(jab, 1));
    EXPECT_EQ(moves->FindEntry(jab, 1), nullptr);
    EXPECT_TRUE(moves->HasEntry(jab, 2));
    EXPECT_EQ(moves->OffsetEntry(jab, 1).key, 0u);
    EXPECT_EQ(moves->OffsetEntry(jab, 2).key, moves->GetEntryRef(2).key);
}

TEST_F(Enumerations, EveryTextForm) {
    gcEnumeration* moves = kit.Enumeration("Moves", {"Jab"});
    gcEnumeration* unnamed = kit.Enumeration("", {"Jab"});
    gcEnumeration* gone = kit.Enumeration("Gone", {"Jab"});
    // The reference has to be taken while the enumeration exists; the delete below then leaves it
    // with a stale handle.
    const gcEnumerationEntryRef goneRef = gone->GetEntryRef(0);
    delete gone;
    const gcEnumerationEntryRef jab = moves->GetEntryRef(0);
    const gcEnumerationEntryRef none{moves->GetHandle(), 0};
    // Without a container the text is none whatever the switches say. A stale handle prints
    // question marks in brackets with names on, but none without them. Key 0 prints as any or
    // none, depending on allowAny. The key one past the first entry points at index 1, which does
    // not exist, so it prints question marks. An implicit entry prints its index.
    const struct {
        gcEnumerationEntryRef ref;
        bool allowAny, withName;
        const char* text;
    } cases[] = {
        {gcEnumerationEntryRef{}, false, true, "<none>"},
        {gcEnumerationEntryRef{}, true, false, "<none>"},
        {goneRef, false, true, "[???]"},
        {goneRef, false, false, "<none>"},
        {unnamed->GetEntryRef(0), false, true, "( Unnamed ).Jab"},
        {jab, false, true, "Moves.Jab"},
        {jab, false, false, "Jab"},
        {none, true, true, "Moves.<any>"},
        {none, false, true, "Moves.<none>"},
        {none, true, false, "<any>"},
        {none, false, false, "<none>"},
        {gcEnumerationEntryRef{moves->GetHandle(), jab.key + 1}, false, true, "Moves.???"},
        {gcEnumerationEntryRef{kit.Implicit("Slots", 4)->GetHandle(), 0x10002u}, false, false, "<2>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text(c.ref, c.allowAny, c.withName), c.text);
    }
}

TEST_F(Enumerations, ReplicationFlagsOfImplicitAndExplicitEntries) {
    gcEnumeration* moves = kit.Enumeration("Moves", {"Jab", "Hook"});
    // Entries are replicated unless this flag is cleared, so the two entries now answer
    // differently. An index past the end answers false.
    static_cast<gcEnumerationEntry*>(moves->entries.GetElement(1))->entryFlags = 0;
    EXPECT_TRUE(moves->IsEntryReplicated(0));
    EXPECT_FALSE(moves->IsEntryReplicated(1));
    EXPECT_FALSE(moves->IsEntryReplicated(2));
    moves->Initialise(&kit.pool, 0);
    // Initialise works the bit out from the entries, and one replicated entry is enough to set it.
    EXPECT_NE(moves->enumerationFlags & gcEnumeration::kSomeReplicated, 0);

    gcEnumeration* implicit = kit.Implicit("Slots", 3);
    EXPECT_FALSE(implicit->IsEntryReplicated(0));
    // Set by hand, since there are no entry objects to work it out from. Initialise clears it
    // again for the same reason.
    implicit->enumerationFlags |= gcEnumeration::kSomeReplicated;
    EXPECT_TRUE(implicit->IsEntryReplicated(7));  // the root's flag, for any index
    implicit->Initialise(&kit.pool, 0);           // no entry objects: cleared
    EXPECT_FALSE(implicit->IsEntryReplicated(0));
}

// An enumeration's chunk of an older version, written field by field.
std::vector<uint8_t> Stored(const gcEnumeration& enumeration, uint32_t version) {
    cMemoryStream stream;
    cChunkWriter chunk;
    chunk.Begin(stream, version);
    enumeration.cObject::Write(stream);
    enumeration.entries.Write(chunk);
    if (version >= 2) {
        chunk.WriteUInt8(enumeration.enumerationFlags);
        chunk.WriteUInt32(enumeration.implicitCount);
    }
    if (version >= 3) {
        enumeration.base.Write(chunk);
    }
    chunk.End();
    return stream.Bytes();
}

TEST_F(Enumerations, VersionsOneToThreeReadAndAFourthIsSkipped) {
    gcEnumeration* root = kit.Enumeration("Root", {"R"});
    gcEnumeration* source = kit.Derived("Moves", root);
    // Slot 0 stays null, to check that an empty slot is stored and comes back as null.
    ASSERT_TRUE(source->entries.Resize(2));
    auto* entry = static_cast<gcEnumerationEntry*>(CreateInPool<gcEnumerationEntry>(&kit.pool, nullptr));
    entry->SetName("Jab");
    // A key with index 0 and a unique part, inside an enumeration flagged as plain-keyed. Reading
    // must keep an entry's stored key as it is and not rebuild it.
    entry->key = 0x12340000u;
    source->entries.SetElement(1, entry);
    source->enumerationFlags = gcEnumeration::kPlainKeys | gcEnumeration::kSomeReplicated;
    source->implicitCount = 9;
    // Ties the helper to the real writer: at version 3 the bytes must be equal. Without this the
    // older forms made by the same helper would prove little.
    EXPECT_TRUE(kit::SameBytes(Stored(*source, 3), kit::Written(*source)));

    for (uint32_t version : {1u, 2u, 3u}) {
        SCOPED_TRACE(version);
        gcEnumeration* read = kit.Enumeration("Before", {});
        cMemoryStream stream(Stored(*source, version));
        ASSERT_TRUE(read->Read(stream, &kit.pool));
        EXPECT_EQ(stream.GetPosition(), stream.GetSize());
        EXPECT_STREQ(read->name.text, "Moves");
        ASSERT_EQ(read->entries.GetCount(), 2u);
        EXPECT_EQ(read->entries.GetElement(0), nullptr);
        const auto* back = gcEnumerationEntry::Cast(read->entries.GetElement(1));
        ASSERT_NE(back, nullptr);
        EXPECT_STREQ(back->name.text, "Jab");
        EXPECT_EQ(back->key, 0x12340000u);
        EXPECT_EQ(back->entryFlags, 1);
        // Version 1 has no flags: reading recomputes the replicated bit of a root.
        EXPECT_EQ(read->enumerationFlags, version >= 2 ? source->enumerationFlags : gcEnumeration::kSomeReplicated);
        // Fields that a version lacks fall back to zero or an empty handle.
        EXPECT_EQ(read->implicitCount, version >= 2 ? 9u : 0u);
        EXPECT_EQ(read->base, version >= 3 ? root->GetHandle() : cObjectHandle{});
    }

    gcEnumeration* kept = kit.Enumeration("Kept", {"K"});
    // The chunk is five words long: begin marker, end offset, version 4, one word of content and
    // the end marker, 20 bytes in all. The word after it shows that the skip stops there and not
    // at the end of the stream.
    cMemoryStream stream(kit::Bytes().Open(4).U32(1).Close().U32(0xABCD).Get());
    EXPECT_FALSE(kept->Read(stream, &kit.pool));
    EXPECT_EQ(stream.GetPosition(), 20u);  // past the chunk
    EXPECT_STREQ(kept->name.text, "Kept");
    EXPECT_EQ(kept->entries.GetCount(), 1u);
    // The refusal is reported with exactly one line.
    EXPECT_EQ(lines.size(), 1u);
}

TEST_F(Enumerations, ReadRecomputesTheReplicationFlagOfARoot) {
    gcEnumeration* source = kit.Enumeration("Moves", {"Jab"});
    // The kit's entry is replicated, so a cleared flag contradicts it. After reading, the bit must
    // follow the entries and not the stored byte.
    source->enumerationFlags = 0;  // stale: the entry is replicated
    gcEnumeration* read = kit.Enumeration("Read", {});
    cMemoryStream stream(kit::Written(*source));
    ASSERT_TRUE(read->Read(stream, &kit.pool));
    EXPECT_EQ(read->enumerationFlags, gcEnumeration::kSomeReplicated);
}

TEST_F(Enumerations, CopiesCloneTheEntries) {
    gcEnumeration* source = kit.Enumeration("Moves", {"Jab", "Hook"}, gcEnumeration::kPlainKeys);
    source->base = kit.Enumeration("Base", {})->GetHandle();
    gcEnumeration* copy = kit.Enumeration("Copy", {});
    copy->CopyFrom(source);
    ASSERT_EQ(copy->entries.GetCount(), 2u);
    // The entries are cloned and owned by the copy, so the two enumerations can change or be
    // deleted apart. The base is only a handle, and both share it.
    EXPECT_NE(copy->entries.GetElement(0), source->entries.GetElement(0));
    EXPECT_EQ(copy->entries.GetElement(0)->owner, copy);
    EXPECT_STREQ(static_cast<gcEnumerationEntry*>(copy->entries.GetElement(1))->name.text, "Hook");
    EXPECT_EQ(copy->base, source->base);
    EXPECT_EQ(copy->enumerationFlags, source->enumerationFlags);
    EXPECT_STREQ(copy->name.text, "Moves");
}

TEST_F(Enumerations, VisitsTheEntriesAndTheBase) {
    gcEnumeration* base = kit.Enumeration("Base", {});
    gcEnumeration* moves = kit.Enumeration("Moves", {"Jab"});
    cBase* entry = moves->entries.GetElement(0);
    moves->base = base->GetHandle();
    std::vector<cBase*> seen;
    // The callback captures nothing, since it goes in as a plain function; the vector reaches it
    // through the context pointer.
    moves->VisitReferences(0x800, nullptr, [](cBase*, cBase* object, void* context) {
        static_cast<std::vector<cBase*>*>(context)->push_back(object);
    }, &seen, nullptr);
    // The order is part of the check: the enumeration itself, then its entry, then its base. The
    // 0x800 passed in is left as a mark in the flags of the objects visited.
    EXPECT_EQ(seen, (std::vector<cBase*>{moves, entry, base}));
    EXPECT_NE(moves->flags & 0x800, 0);
    EXPECT_NE(base->flags & 0x800, 0);
}

// Keys stored in the generated form: a loaded, listed enumeration keeps
// them; a plain-keyed one takes them as the plain key of the same index.
TEST_F(Enumerations, ReadingAReferenceMarksKeysOnlyForPlainKeyedRoots) {
    gcEnumeration* listed = kit.Enumeration("Listed", {"A", "B"});
    listed->flags |= cObject::kListed;  // as every member read from a group
    const gcEnumerationEntryRef b = listed->GetEntryRef(1);

    // The holder is placed in the kit's pool because a reference resolves through the factory of
    // the pool it lives in. The allocation gives raw memory, so the object is constructed in place
    // on the next line.
    auto* holder = static_cast<cEntryRef*>(PoolAllocAligned(sizeof(cEntryRef), 4, &kit.pool));
    ::new (holder) cEntryRef();
    // The lambda captures holder by reference, so pointing it at another pool further down changes
    // where later reads resolve without a second lambda.
    const auto roundTrip = [&](const cEntryRef& ref) {
        cMemoryStream stream;
        cChunkWriter writer(stream);
        ref.Write(writer);
        // Writing leaves the position at the end, so the stream is rewound before it is read.
        stream.Seek(0);
        cChunkReader reader(stream);
        EXPECT_TRUE(holder->ReadAndMark(reader));
        return gcEnumerationEntryRef{*holder};
    };
    const gcEnumerationEntryRef back = roundTrip(b);
    EXPECT_EQ(back.key, b.key);
    EXPECT_EQ(back.GetIndex(0), 1);
    EXPECT_STREQ(back.GetEntry(0)->name.text, "B");

    cDynamicMemPool globalsPool("globals", 1 << 16, 0);
    gcGameGlobals* globals = CreateGameGlobals(&globalsPool);
    ASSERT_NE(globals, nullptr);
    // References resolve in the factory of their own pool: the globals'.
    MemFree(holder);
    holder = static_cast<cEntryRef*>(PoolAllocAligned(sizeof(cEntryRef), 4, cMemPool::FindOwner(globals)));
    ::new (holder) cEntryRef();
    // A key in the generated form with index 12, aimed at an enumeration with plain keys. Reading
    // drops the unique part and keeps bit 16 and the index: 0x1000C, as 12 is 0xC.
    const gcEnumerationEntryRef generated{globals->eventsEnumeration, GenerateEntryKey(12)};
    const gcEnumerationEntryRef marked = roundTrip(generated);
    EXPECT_EQ(marked.key, 0x1000Cu);
    EXPECT_EQ(marked.GetIndex(0), 12);
    EXPECT_TRUE(marked.IsValid(0));
    MemFree(holder);
    delete globals;
}

TEST(EnumerationBounds, NoEntryIsAddedPastTheLastIndex) {
    // This test stands outside the fixture because it constructs the kit with an argument of its
    // own. It therefore sets and removes the log sink itself; the lambda refers to the local lines
    // and must not outlast them.
    kit::DataKit kit(1u << 25);
    std::vector<std::string> lines;
    SetDataLogSink([&lines](const std::string& line) { lines.push_back(line); });
    const cGUID id = kit.NextId();
    // Asks for 0x10001 entries, one more than a 16-bit index can number. The enumeration stops at
    // 0x10000, the last key is 0x10000 with index 0xFFFF, which is 0x1FFFF, and the excess is
    // logged once.
    const cObjectHandle handle = gcEnumeration::CreateBuiltIn(kit.factory, 0x10001, "Huge", id);
    gcEnumeration* huge = gcEnumeration::Cast(handle.Get());
    ASSERT_NE(huge, nullptr);
    EXPECT_EQ(huge->GetEntryCount(), 0x10000);
    EXPECT_EQ(huge->GetEntryRef(0xFFFF).key, 0x1FFFFu);
    EXPECT_EQ(lines.size(), 1u);
    // This entry is a local variable, so a full enumeration must turn it away without becoming its
    // owner.
    gcEnumerationEntry extra;
    EXPECT_EQ(huge->AddEntry(&extra).key, 0u);
    EXPECT_EQ(huge->GetEntryCount(), 0x10000);
    EXPECT_EQ(extra.owner, nullptr);  // still the caller's
    SetDataLogSink({});
}

TEST_F(Enumerations, BuiltInEnumerationsAreNamedPlainKeyedAndNeverSaved) {
    const cObjectHandle handle = gcEnumeration::CreateBuiltIn(kit.factory, 3, "Errors", cGUID{7, 9});
    const gcEnumeration* errors = gcEnumeration::Cast(handle.Get());
    ASSERT_NE(errors, nullptr);
    EXPECT_STREQ(errors->name.text, "Errors");
    EXPECT_EQ(errors->id, (cGUID{7, 9}));
    EXPECT_NE(errors->flags & cObject::kNeverSaved, 0);
    EXPECT_FALSE(errors->CanSave());
    EXPECT_TRUE(errors->HasPlainKeys());
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(errors->GetEntryRef(i).key, 0x10000u + static_cast<uint32_t>(i));
        // Only the count is given at creation, so the entries exist as objects but carry a
        // placeholder name.
        EXPECT_STREQ(errors->FindEntry(errors->GetEntryRef(i).key, 0)->name.text, "???");
    }
    // Without a factory nothing is created, and the answer is an empty handle that the caller can
    // test for.
    EXPECT_EQ(gcEnumeration::CreateBuiltIn(nullptr, 3, "X", cGUID{7, 10}).value, 0u);

    // A peer's reference to it, sent as its network id, resolves.
    uint8_t buffer[16] = {};
    cBitStream out(buffer, sizeof buffer);
    handle.WriteBits(out);
    cBitStream in(buffer, sizeof buffer);
    cObjectHandle read;
    ASSERT_TRUE(read.ReadBits(in));
    EXPECT_EQ(read.value, handle.value);
}

}  // namespace
