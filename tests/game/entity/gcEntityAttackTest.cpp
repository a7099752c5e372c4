// Attacks, their hit points, sets and custom attacks: chunks, look-ups, the
// attack record's queue, its hit window and sweeps, and its network form.
#include "cCore/cBitStream.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemoryStream.h"
#include "engine/geometry/eAnimation.h"
#include "engine/geometry/eDynamicModelTemplate.h"
#include "game/data/gcEnumeration.h"
#include "game/data/gcGameGlobals.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityAttack.h"
#include "game/entity/gcEntityAttackState.h"
#include "game/entity/gcEntityLog.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/entity/gcPartialBodyController.h"
#include "game/entity/gcSimpleController.h"
#include "game/flow/gcSurface.h"
#include "engine/world/eSurfaceSet.h"
#include "tests/kit/kitQueries.h"
#include "tests/kit/kitShapes.h"
#include "game/flow/gcGame.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitAnimations.h"
#include "tests/kit/kitEntity.h"
#include "tests/kit/kitScript.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using kit::Written;

// Each call gets a fresh stream over the bytes, so reading starts at the first byte. The stream is
// gone on return, so a test that also checks where reading stopped has to build its own.
bool ReadInto(cBase& object, const std::vector<uint8_t>& bytes) {
    cMemoryStream stream(bytes);
    return object.Read(stream, GetGamePool());
}

// The raw new is handed to the event's list and is not deleted here. The label opens the line that
// kit::EntityLog() collects when the event runs, as in "touched 0 by a".
void AddLog(gcEvent& event, const std::string& label) {
    auto* statement = new kit::ScriptLogStatement;
    statement->label = label;
    statement->entry = 0;
    event.list.Append(statement);
}

// Grows the array by one and puts the new point at the old count, so points keep the order of the
// calls: the first call fills index 0, the second index 1. The returned pointer is for setting
// further fields and stays owned by the attack.
gcEntityAttackHelper* AddPoint(gcEntityAttack& attack, const char* bone, float radius) {
    const uint32_t at = attack.hitPoints.GetCount();
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so only
    // compile in functions returning void.
    EXPECT_TRUE(attack.hitPoints.Resize(at + 1));
    auto* point = new gcEntityAttackHelper;
    point->bone.SetText(bone);
    point->radius = radius;
    attack.hitPoints.SetElement(at, point);
    return point;
}

// A set of count attacks (each a new attack) keyed by no enumeration.
gcEntityAttackSet* MakeSet(int32_t count) {
    auto* set = new gcEntityAttackSet;
    EXPECT_TRUE(set->Resize(count));
    for (int32_t i = 0; i < count; ++i) set->elements.SetElement(uint32_t(i), new gcEntityAttack);
    return set;
}

// gtest builds a new fixture for each test, so no entity or buffer content passes from one test to
// the next.
class Attacks : public testing::Test {
protected:
    kit::EntityWorld world;
    // Writer and reader bit streams are laid over this same memory. A reference must therefore be
    // read back before the next one is written, as the new writer overwrites it.
    uint8_t buffer[256] = {};
};

// ---- Chunks ----

TEST_F(Attacks, AttacksHitPointsSetsAndCustomAttacksComeBackByteForByte) {
    gcEntityAttack attack;
    attack.config.configFlags = 0x9;
    attack.windowStart = 30;
    attack.windowEnd = 50;
    attack.collisionMask = 0x00F0;
    attack.sweepMode = 1;
    attack.surfaceEvent = 1;
    AddLog(attack.onHit, "hit");
    // Only the first point gets the flag, and bones and radii differ too, so points that came back
    // swapped or merged would show.
    AddPoint(attack, "hand", 0.5f)->helperFlag = 1;
    AddPoint(attack, "foot", 0.25f);
    const std::vector<uint8_t> bytes = Written(attack);
    gcEntityAttack read;
    ASSERT_TRUE(ReadInto(read, bytes));
    // Writing the copy again finds fields that only one of Write and Read handles. A field that
    // both leave out would still give equal bytes, which is why the values are also checked one by
    // one.
    EXPECT_TRUE(kit::SameBytes(bytes, Written(read)));
    EXPECT_EQ(read.windowStart, 30);
    EXPECT_EQ(read.windowEnd, 50);
    EXPECT_EQ(read.collisionMask, 0xF0u);
    EXPECT_EQ(read.sweepMode, 1);
    EXPECT_EQ(read.surfaceEvent, 1);
    EXPECT_EQ(read.config.configFlags, 0x9u);
    ASSERT_NE(read.GetHitPoint(1), nullptr);
    EXPECT_STREQ(read.GetHitPoint(0)->bone.text, "hand");
    EXPECT_EQ(read.GetHitPoint(0)->helperFlag, 1);
    EXPECT_EQ(read.GetHitPoint(1)->radius, 0.25f);
    EXPECT_EQ(read.onHit.list.GetCount(), 1);

    // Copies clone the hit points.
    gcEntityAttack copy;
    copy.CopyFrom(&attack);
    // Equal size shows that nothing was dropped; the differing pointers below show that the copy
    // has its own points, so changing one attack's points leaves the other's alone.
    EXPECT_EQ(Written(copy).size(), bytes.size());
    EXPECT_NE(copy.GetHitPoint(0), attack.GetHitPoint(0));
    EXPECT_STREQ(copy.GetHitPoint(1)->bone.text, "foot");

    // A helper's flag byte reads as 0 or 1.
    gcEntityAttackHelper helper;
    helper.helperFlag = 1;
    std::vector<uint8_t> helperBytes = Written(helper);
    helperBytes[helperBytes.size() - 5] = 7;  // the flag, before the end marker
    gcEntityAttackHelper readHelper;
    ASSERT_TRUE(ReadInto(readHelper, helperBytes));
    // The byte was overwritten with 7, so a reader that merely stored it would give 7 here.
    EXPECT_EQ(readHelper.helperFlag, 1);

    // A set: the elements, then its name from the key.
    gcEntityAttackSet set;
    ASSERT_TRUE(set.Resize(2));
    // Only element 1 is assigned, so the attack has to come back at its own index and not merely
    // somewhere in the set.
    set.elements.SetElement(1, new gcEntityAttack);
    set.GetAttack(1)->CopyFrom(&attack);
    const std::vector<uint8_t> setBytes = Written(set);
    gcEntityAttackSet readSet;
    ASSERT_TRUE(ReadInto(readSet, setBytes));
    EXPECT_TRUE(kit::SameBytes(setBytes, Written(readSet)));
    ASSERT_NE(readSet.GetAttack(1), nullptr);
    EXPECT_EQ(readSet.GetAttack(1)->windowEnd, 50);

    gcEntityCustomAttack custom;
    custom.GetAttack()->windowStart = 12;
    const std::vector<uint8_t> customBytes = Written(custom);
    gcEntityCustomAttack readCustom;
    ASSERT_TRUE(ReadInto(readCustom, customBytes));
    EXPECT_TRUE(kit::SameBytes(customBytes, Written(readCustom)));
    EXPECT_EQ(readCustom.GetAttack()->windowStart, 12);
}

// Walks one set through the four states of its key: no enumeration, one without a name, one with a
// name and one that is gone. The set keeps a handle and GetDisplayName looks it up at each call,
// so a later SetName shows at once.
TEST_F(Attacks, SetNamesFollowTheirKey) {
    auto moves = std::make_unique<gcEnumeration>();
    ASSERT_TRUE(moves->RegisterHandle());
    gcEntityAttackSet set;
    char name[64] = {};
    set.GetDisplayName(name);
    EXPECT_STREQ(name, "<none>");
    set.enumeration = moves->GetHandle();
    set.GetDisplayName(name);
    EXPECT_STREQ(name, "( Unnamed )");
    moves->SetName("moves");
    set.GetDisplayName(name);
    EXPECT_STREQ(name, "moves");
    moves.reset();
    set.GetDisplayName(name);
    EXPECT_STREQ(name, "[???]");
}

TEST_F(Attacks, AVersionFiveAttackHasNeitherOptionByteNorEntryAndOtherVersionsAreSkipped) {
    gcEntityAttack source;
    source.windowEnd = 44;
    source.collisionMask = 0x3;
    AddPoint(source, "hand", 0.4f);
    cMemoryStream stream;
    {
        cChunkWriter chunk;
        // The older layout is written by hand: configuration, window start and end, hit points,
        // hit event and mask, in that order and with nothing after the mask. The order is the
        // format, so these lines must not be rearranged.
        chunk.Begin(stream, 5);
        source.config.Write(stream);
        chunk.WriteInt32(source.windowStart);
        chunk.WriteInt32(source.windowEnd);
        source.hitPoints.Write(chunk);
        source.onHit.Write(stream);
        chunk.WriteUInt32(source.collisionMask);
        chunk.End();
    }
    gcEntityAttack read;
    // Both options start at 1 so that the zeros expected below prove Read resets them. With the
    // default values, a Read that left them untouched would pass as well.
    read.sweepMode = 1;
    read.surfaceEvent = 1;
    ASSERT_TRUE(ReadInto(read, stream.Bytes()));
    EXPECT_EQ(read.windowEnd, 44);
    EXPECT_EQ(read.collisionMask, 0x3u);
    EXPECT_EQ(read.sweepMode, 0);
    EXPECT_EQ(read.surfaceEvent, 0);
    ASSERT_NE(read.GetHitPoint(0), nullptr);

    struct Case {
        const char* name;
        std::unique_ptr<cBase> object;
    };
    // One object of each chunk class, held through cBase, so that all four go through the same
    // version check.
    Case cases[] = {{"attack", std::make_unique<gcEntityAttack>()},
                    {"helper", std::make_unique<gcEntityAttackHelper>()},
                    {"set", std::make_unique<gcEntityAttackSet>()},
                    {"custom", std::make_unique<gcEntityCustomAttack>()}};
    for (Case& c : cases) {
        std::vector<uint8_t> changed = Written(*c.object);
        // Byte 8 lies in the chunk's 12-byte head. Changing it turns the version into one that
        // Read does not know, while the rest of the chunk stays intact.
        changed[8] ^= 0x40;
        cMemoryStream in(changed);
        EXPECT_FALSE(c.object->Read(in, GetGamePool())) << c.name;
        // Although Read fails, it must leave the stream at the chunk's end, so that whoever reads
        // the surrounding data can go on with what follows.
        EXPECT_EQ(in.GetPosition(), changed.size()) << c.name;
    }
}

TEST_F(Attacks, DamagedAttacksFailWithoutAllocatingFromTheHitPointCount) {
    gcEntityAttack attack;
    AddPoint(attack, "hand", 0.4f);
    const std::vector<uint8_t> bytes = Written(attack);
    // The cuts fall inside the head (4), right behind it (12), in the middle of the body, and just
    // before the four-byte end marker. The last one shows that a complete body without its marker
    // is still refused.
    for (size_t cut : {size_t(4), size_t(12), bytes.size() / 2, bytes.size() - 4}) {
        gcEntityAttack read;
        EXPECT_FALSE(ReadInto(read, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut)))) << cut;
    }
    // The hit point count follows the configuration chunk and the two window words.
    const std::vector<uint8_t> configBytes = Written(attack.config);
    std::vector<uint8_t> counted = bytes;
    // This is 2147483632, still positive as a signed 32-bit number, so a test for negative counts
    // would not stop it. Eight-byte pointers for that many points would take about 17 GB.
    const uint32_t huge = 0x7FFFFFF0u;
    // The offset is the 12-byte head, the whole configuration chunk and two 4-byte window words.
    // With a configuration of 40 bytes, for example, the count would be at 12 + 40 + 8 = 60.
    // memcpy is used since that place need not be aligned.
    std::memcpy(counted.data() + 12 + configBytes.size() + 8, &huge, 4);
    gcEntityAttack read;
    EXPECT_FALSE(ReadInto(read, counted));
    // One point is really in the data, so at most one may have been made before the read failed. A
    // larger count would mean the array had been sized from the number in the stream.
    EXPECT_LE(read.hitPoints.GetCount(), 1u);
}

// Initialise runs three times on one object: without an animation the name stays empty, with one
// it is filled from the animation, and a name that is already set is kept.
TEST_F(Attacks, ANamelessCustomAttackTakesItsAnimationsName) {
    std::unique_ptr<eAnimation> swing = kit::MakeTimedAnimation("swing", 40, false);
    gcEntityCustomAttack custom;
    custom.Initialise(GetGamePool(), 0);
    EXPECT_STREQ(custom.name.text, "");
    custom.GetAttack()->config.animation = swing->GetHandle();
    custom.Initialise(GetGamePool(), 0);
    EXPECT_STREQ(custom.name.text, "swing");
    custom.SetName("mine");
    custom.Initialise(GetGamePool(), 0);
    EXPECT_STREQ(custom.name.text, "mine");
}

// ---- Look-ups and the queue ----

TEST_F(Attacks, AttacksAreFoundByEntryAndByPlaceOverTwoSets) {
    auto moves = std::make_unique<gcEnumeration>();
    for (int32_t i = 0; i < 3; ++i) moves->AddEntry(new gcEnumerationEntry);
    ASSERT_TRUE(moves->RegisterHandle());
    gcSimpleControllerTemplate controllerTemplate;
    ASSERT_TRUE(controllerTemplate.attackSets.Resize(2));
    gcEntityAttackSet* first = MakeSet(1);
    gcEntityAttackSet* second = MakeSet(3);
    // Only the second set gets a key. The first one stays without, so a look-up by entry has to
    // pass over it and find element 2 of the second set for entry 2.
    second->enumeration = moves->GetHandle();
    controllerTemplate.attackSets.SetElement(0, first);
    controllerTemplate.attackSets.SetElement(1, second);
    EXPECT_EQ(controllerTemplate.FindAttack(moves->GetEntryRef(2)), second->GetAttack(2));
    // An empty reference must not be matched with the first set merely because that set has no
    // enumeration either.
    EXPECT_EQ(controllerTemplate.FindAttack(cEntryRef{}), nullptr);

    // Starting at -1, a value no place can have, shows that a successful search really writes both
    // results.
    int32_t set = -1, element = -1;
    ASSERT_TRUE(FindAttackInSets(controllerTemplate.attackSets, second->GetAttack(1), &set, &element));
    EXPECT_EQ(set, 1);
    EXPECT_EQ(element, 1);
    ASSERT_TRUE(FindAttackInSets(controllerTemplate.attackSets, first->GetAttack(0), &set, &element));
    EXPECT_EQ(set, 0);
    gcEntityAttack stray;
    // An attack that is in neither set, and a null pointer, both give false rather than some
    // place.
    EXPECT_FALSE(FindAttackInSets(controllerTemplate.attackSets, &stray, &set, &element));
    EXPECT_FALSE(FindAttackInSets(controllerTemplate.attackSets, nullptr, &set, &element));
}

TEST_F(Attacks, TakingTheNextQueuedAttackTakesTheFirstUntakenPlaceAndClearsAllButThePositions) {
    gcEntityAttack a, b, current;
    struct Case {
        gcEntityAttack* queued0;
        gcEntityAttack* queued1;
        uint8_t mask;
        gcEntityAttack* expected;
    };
    // Bit i of the mask marks queued[i] as taken. With a and b queued, mask 0 gives a, mask 1
    // gives b, mask 2 gives a again and mask 3 gives nothing. An empty place is passed over, and
    // with a alone and mask 1 nothing is left.
    const Case cases[] = {{&a, &b, 0, &a},       {&a, &b, 1, &b},       {&a, &b, 3, nullptr},
                          {nullptr, &b, 0, &b},  {&a, nullptr, 1, nullptr}, {nullptr, nullptr, 0, nullptr},
                          {&a, &b, 2, &a}};
    for (const Case& c : cases) {
        gcAttackState state;
        state.current = &current;
        // pending starts as b so that the cases expecting a or nothing show it being overwritten.
        // The other fields are filled for the same reason: a field left uncleared would be seen.
        state.pending = &b;
        state.queued[0] = c.queued0;
        state.queued[1] = c.queued1;
        state.takenMask = c.mask;
        state.hits[2] = world.MakeScriptObject("hit")->GetHandle();
        state.positions[3] = {1.0f, 2.0f, 3.0f, 0.0f};
        gcEntityAnimationConfig* next = gcEntityAttack::TakeNextQueued(state);
        const std::string name = std::to_string(c.mask) + (c.queued0 ? "a" : "-") + (c.queued1 ? "b" : "-");
        // The call returns the configuration inside the attack, while pending holds the attack
        // itself. The null case is split off because no member address may be taken through a null
        // pointer.
        EXPECT_EQ(next, c.expected != nullptr ? &c.expected->config : nullptr) << name;
        EXPECT_EQ(state.pending, c.expected) << name;
        EXPECT_EQ(state.current, nullptr) << name;
        EXPECT_EQ(state.queued[0], nullptr) << name;
        EXPECT_EQ(state.queued[1], nullptr) << name;
        EXPECT_EQ(state.takenMask, 0) << name;
        EXPECT_EQ(state.hits[2].value, 0u) << name;
        // The positions are where the next sweep starts from, so they outlive the change of attack
        // while the list of hit objects does not.
        EXPECT_EQ(state.positions[3].y, 2.0f) << name;
    }
}

TEST_F(Attacks, TheWindowIsRoundedToWholeFrames) {
    gcEntityAttack attack;
    attack.windowStart = 30;
    attack.windowEnd = 50;
    struct Case {
        int32_t frame;
        int32_t time;
        bool holds;
    };
    // With 20-tick frames the window 30 to 50 becomes 40 to 60, with the start excluded and the
    // end included: 40 fails, 41 and 60 hold, 61 fails. With 10-tick frames 30 and 50 already lie
    // on frames and stay as they are. A frame length of 0 gives nothing to round to and must
    // answer false.
    const Case cases[] = {{20, 40, false}, {20, 41, true}, {20, 60, true}, {20, 61, false},
                          {10, 30, false}, {10, 31, true}, {10, 50, true}, {10, 51, false},
                          {0, 45, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(attack.WindowHolds(c.time, c.frame), c.holds) << c.frame << " " << c.time;
    }
}

TEST_F(Attacks, OnlyTheFirstEightHitPointsArePlacedAndAnAttackWithMoreLogsOnce) {
    gcEntityAttack attack;
    for (int32_t i = 0; i < 10; ++i) AddPoint(attack, "root", 0.1f);
    const std::vector<uint8_t> bytes = Written(attack);
    std::vector<std::string> lines;
    SetEntityLogSink([&lines](const std::string& line) { lines.push_back(line); });
    gcEntityAttack read;
    const bool ok = ReadInto(read, bytes);
    // The sink holds a reference to the local lines, so it is removed before the first ASSERT. A
    // failing ASSERT returns at once and would otherwise leave a sink that writes to a destroyed
    // vector.
    SetEntityLogSink(nullptr);
    ASSERT_TRUE(ok);
    // All ten points are kept; the limit of eight applies to sweeping, not to storage.
    EXPECT_EQ(read.hitPoints.GetCount(), 10u);
    EXPECT_EQ(read.SweptPointCount(), 8);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("only the first 8"), std::string::npos);

    gcEntity* entity = world.Place(world.MakeTemplate("statue"), "e");
    ASSERT_NE(entity, nullptr);
    gcAttackState state;
    state.current = &read;
    // Ten slots for a call that may fill eight: the last two are guards that show any write past
    // the limit.
    struct alignas(16) Guarded {
        cVector3 slots[10];
    } out;
    const cVector3 mark = {-7.0f, -7.0f, -7.0f, -7.0f};
    for (cVector3& slot : out.slots) slot = mark;
    gcEntityAttack::PlaceHitPoints(state, *entity, out.slots);
    // Slot 7 is the last that must be written and slot 8 the first that must keep the mark, so an
    // error of one in either direction fails.
    EXPECT_NE(out.slots[7].x, mark.x);
    EXPECT_EQ(out.slots[8].x, mark.x);
    EXPECT_EQ(out.slots[9].w, mark.w);
}

// ---- The wire ----

TEST_F(Attacks, AttackReferencesTravelAndWhatCannotBeNamedOrFoundReadsAsNone) {
    cObjectArray writerSets{nullptr}, readerSets{nullptr};
    // The sizes lie one past what a reference can carry: 33 sets give a set 32, and 65 elements
    // give an element 64. Element 63 still travels, while element 64 and set 32 are read as none.
    ASSERT_TRUE(writerSets.Resize(33));
    writerSets.SetElement(0, MakeSet(2));
    writerSets.SetElement(1, MakeSet(65));
    writerSets.SetElement(32, MakeSet(1));
    // The copy plays the receiving side. Expected attacks are taken from it at the same set and
    // element, since places are what a reference to an attack in a set carries.
    readerSets.CopyFrom(writerSets);
    auto* writerFirst = gcEntityAttackSet::Cast(writerSets.GetElement(0));
    auto* writerWide = gcEntityAttackSet::Cast(writerSets.GetElement(1));
    auto* readerFirst = gcEntityAttackSet::Cast(readerSets.GetElement(0));
    auto* readerWide = gcEntityAttackSet::Cast(readerSets.GetElement(1));

    auto custom = std::make_unique<gcEntityCustomAttack>();
    // A custom attack is in no set and travels by its handle. The loaded flag, the id and the
    // registration are set up here by hand so that the reader can find it again.
    custom->flags |= cObject::kLoaded;
    custom->id = cGUID{0x1234, 0x5678};
    ASSERT_TRUE(custom->RegisterHandle());
    gcEntityAttack stray;
    struct Case {
        const char* name;
        gcEntityAttack* written;
        gcEntityAttack* expected;
    };
    const Case cases[] = {{"absent", nullptr, nullptr},
                          {"custom", custom->GetAttack(), custom->GetAttack()},
                          {"set", writerFirst->GetAttack(1), readerFirst->GetAttack(1)},
                          {"element 63", writerWide->GetAttack(63), readerWide->GetAttack(63)},
                          {"element 64", writerWide->GetAttack(64), nullptr},
                          {"set 32", gcEntityAttackSet::Cast(writerSets.GetElement(32))->GetAttack(0), nullptr},
                          {"not found", &stray, nullptr}};
    for (const Case& c : cases) {
        cBitStream out(buffer, sizeof buffer);
        WriteAttackRef(out, writerSets, c.written);
        cBitStream in(buffer, sizeof buffer);
        // read starts at a real attack, so "none" only passes if ReadAttackRef stores a null and
        // does not just leave the variable alone.
        gcEntityAttack* read = &stray;
        EXPECT_TRUE(ReadAttackRef(in, readerSets, &read)) << c.name;
        EXPECT_EQ(read, c.expected) << c.name;
        // The reader must use up exactly the bits that were written, even when it ends with none;
        // otherwise everything after the reference in the same stream would be read out of step.
        EXPECT_EQ(in.position, out.position) << c.name;
    }

    // A custom attack deleted between writing and reading; an id naming another class.
    cBitStream out(buffer, sizeof buffer);
    WriteAttackRef(out, writerSets, custom->GetAttack());
    custom.reset();
    gcEntityAttack* read = &stray;
    cBitStream in(buffer, sizeof buffer);
    EXPECT_TRUE(ReadAttackRef(in, readerSets, &read));
    EXPECT_EQ(read, nullptr);
    kit::FakeScriptObject* other = world.MakeScriptObject("other");
    cBitStream named(buffer, sizeof buffer);
    // Built by hand, because WriteAttackRef only takes attacks. The two set bits announce that a
    // reference is present and that a handle follows instead of places; the handle then belongs to
    // an object that is no custom attack.
    named.WriteBit(true);
    named.WriteBit(true);
    other->GetHandle().WriteBits(named);
    cBitStream readNamed(buffer, sizeof buffer);
    read = &stray;
    EXPECT_TRUE(ReadAttackRef(readNamed, readerSets, &read));
    EXPECT_EQ(read, nullptr);

    // Places the reader's sets do not have.
    cObjectArray fewer{nullptr};
    ASSERT_TRUE(fewer.Resize(1));
    fewer.SetElement(0, MakeSet(1));
    // The first reference names set 1, and fewer has only set 0. The second names element 1 of set
    // 0, which here has a single element. So both the set and the element have to be checked
    // against the reader's own arrays.
    for (gcEntityAttack* written : {writerWide->GetAttack(3), writerFirst->GetAttack(1)}) {
        cBitStream far(buffer, sizeof buffer);
        WriteAttackRef(far, writerSets, written);
        cBitStream back(buffer, sizeof buffer);
        read = &stray;
        EXPECT_TRUE(ReadAttackRef(back, fewer, &read));
        EXPECT_EQ(read, nullptr);
    }
    // A stream that runs out.
    cBitStream empty(buffer, 0);
    // Only a stream that ends too early is an error. A reference that was read in full but leads
    // nowhere returns true with none, as above.
    EXPECT_FALSE(ReadAttackRef(empty, readerSets, &read));
}

// Writes the same state in the short and in the full form. Writer and reader must be given the
// same value of full, as it decides which fields are in the stream.
TEST_F(Attacks, TheStateCarriesQueuedAttacksAndTheMaskOnlyWhenFull) {
    cObjectArray writerSets{nullptr}, readerSets{nullptr};
    ASSERT_TRUE(writerSets.Resize(1));
    writerSets.SetElement(0, MakeSet(4));
    readerSets.CopyFrom(writerSets);
    auto* w = gcEntityAttackSet::Cast(writerSets.GetElement(0));
    auto* r = gcEntityAttackSet::Cast(readerSets.GetElement(0));
    gcAttackState written;
    written.current = w->GetAttack(0);
    written.pending = w->GetAttack(1);
    written.queued[0] = w->GetAttack(2);
    written.queued[1] = w->GetAttack(3);
    written.takenMask = 2;
    for (const bool full : {false, true}) {
        cBitStream out(buffer, sizeof buffer);
        WriteAttackState(written, out, writerSets, full);
        gcAttackState read;
        // The reader starts with a queue and a mask of its own that differ from the written ones.
        // The short form must leave them as they are, and the full form must replace them with
        // attacks 2 and 3 and mask 2.
        read.queued[0] = r->GetAttack(1);
        read.takenMask = 1;
        cBitStream in(buffer, sizeof buffer);
        ASSERT_TRUE(ReadAttackState(read, in, readerSets, full));
        EXPECT_EQ(in.position, out.position);
        EXPECT_EQ(read.current, r->GetAttack(0));
        EXPECT_EQ(read.pending, r->GetAttack(1));
        EXPECT_EQ(read.queued[0], full ? r->GetAttack(2) : r->GetAttack(1));
        EXPECT_EQ(read.queued[1], full ? r->GetAttack(3) : nullptr);
        EXPECT_EQ(read.takenMask, full ? 2 : 1);
    }
}

// ---- In the controller ----

TEST_F(Attacks, AnEndedAttackStartsTheNextQueuedAttacksConfigurationAtOnce) {
    gcEntityTemplate* entityTemplate = world.MakeTemplate("fighter");
    ASSERT_TRUE(entityTemplate->controllerTemplates.Resize(1));
    auto* controllerTemplate = new gcStationaryControllerTemplate;
    ASSERT_TRUE(controllerTemplate->attackSets.Resize(1));
    controllerTemplate->attackSets.SetElement(0, MakeSet(2));
    // The template is complete before Place, since the entity gets from it the controller and
    // attack state that are looked up below.
    entityTemplate->controllerTemplates.SetElement(0, controllerTemplate);
    gcEntity* entity = world.Place(entityTemplate, "e");
    ASSERT_NE(entity, nullptr);
    auto* controller = gcStationaryController::Cast(entity->controllers.GetElement(0));
    ASSERT_NE(controller, nullptr);
    auto* state = static_cast<gcAttackState*>(controller->attackState);
    ASSERT_NE(state, nullptr);

    std::unique_ptr<eAnimation> once = kit::MakeTimedAnimation("once", 100, false);
    auto* set = gcEntityAttackSet::Cast(controllerTemplate->attackSets.GetElement(0));
    gcEntityAttack* swing = set->GetAttack(0);
    gcEntityAttack* follow = set->GetAttack(1);
    swing->config.animation = once->GetHandle();
    follow->config.animation = once->GetHandle();
    auto* events = new gcAnimationEvents;
    AddLog(events->onStarted, "follow started");
    follow->config.events.Set(events);
    // The controller's configuration and the record's current attack have to name the same attack,
    // so both are set by hand to swing.
    controller->currentConfig = &swing->config;
    state->current = swing;
    // Place 0 with an empty mask is what TakeNextQueued picks first.
    state->queued[0] = follow;
    eAnimationLayer layer;
    layer.animation = once->GetHandle();
    layer.time = 25;
    kit::EntityLog().clear();
    EXPECT_FALSE(gcEntityController::StepAnimationConfig(*entity, 20, controller->currentConfig,
                                                         controller->pendingConfig, &layer, controller->attackState,
                                                         controller->stateMachines, 2));
    // The queued attack passes through pending and becomes current within this one call. That is
    // why both pending fields are empty again and the start event of the follow-up is already
    // logged.
    EXPECT_EQ(controller->currentConfig, &follow->config);
    EXPECT_EQ(controller->pendingConfig, nullptr);
    EXPECT_EQ(state->current, follow);
    EXPECT_EQ(state->pending, nullptr);
    EXPECT_EQ(kit::EntityLog(), (std::vector<std::string>{"follow started 0 by e"}));
}

// ---- The sweeps ----

// An attacker at the origin and three targets, each on the lane of one hit
// point: point i sweeps from its old place to the attacker's root, passing
// target i; point 3 reaches only the attacker's own model.
class AttackHits : public testing::Test {
protected:
    void SetUp() override {
        for (gcSurface* surface : {&plain, &sensor}) {
            surface->collisionMask = 0xFFFFFFFFu;
            ASSERT_TRUE(surface->RegisterHandle());
        }
        sensor.flags |= eSurface::kSensor;
        // Only the plain surface has this event, so a "touched" line can only come from a body
        // that carries the plain set.
        AddLog(plain.events[gcSurface::OnTouchedAttack], "touched");
        for (auto& [set, surface] : {std::pair{&plainSet, &plain}, std::pair{&sensorSet, &sensor}}) {
            ASSERT_TRUE(set->surfaces.Resize(1));
            set->surfaces[0] = surface->GetHandle();
            ASSERT_TRUE(set->RegisterHandle());
        }
        entityTemplate = world.MakeTemplate("fighter");
        attacker = Make("a", 0.0f, 0.0f, 1.0f, plainSet);
        const float lanes[3] = {-6.0f, 0.0f, 6.0f};
        for (int32_t i = 0; i < 3; ++i) {
            // Each target sits halfway along its lane: point 0 goes from (-6, -3) to (0, 0) and
            // passes (-3, -1.5). The middle target is about 1.34 from the outer lanes, more than
            // the 0.5 and 0.2 of the two radii together, so each point meets only its own target.
            targets[i] = Make(("t" + std::to_string(i + 1)).c_str(), lanes[i] / 2.0f, -1.5f, 0.5f,
                              i == 2 ? sensorSet : plainSet);
            state.positions[i] = {lanes[i], -3.0f, 0.0f, 0.0f};
        }
        state.positions[3] = {0.0f, 3.0f, 0.0f, 0.0f};
        attack.windowStart = 0;
        attack.windowEnd = 100;
        for (int32_t i = 0; i < 4; ++i) AddPoint(attack, "root", 0.2f);
        auto* hit = new kit::ScriptLogStatement;
        hit->label = "hit";
        hit->entry = 0;
        // Adds the object that was hit to the line, the "with t1" by which the tests tell the
        // targets apart.
        hit->showParticipant = true;
        attack.onHit.list.Append(hit);
        state.current = &attack;
        kit::EntityLog().clear();
    }
    void TearDown() override {
        // The hook is static and the tests put in lambdas that refer to their own locals or to the
        // fixture, so it must not outlive the test that set it.
        kit::ScriptLogStatement::onRun = nullptr;
        // Takes the models out of collision while all members still exist. A test that swaps the
        // attacker has to do the same for the old one, as only the entity now in attacker is
        // handled here.
        for (gcEntity* entity : {attacker, targets[0], targets[1], targets[2]}) {
            entity->model.SetActiveController(nullptr);
            entity->model.SetFlags(0, geomflags::Collidable | geomflags::Active);
        }
    }
    // Places an entity and gives its model a single sphere body at the same pose. Without a source
    // it uses the shared "fighter" template, which brings no controller; the controller tests pass
    // their own.
    gcEntity* Make(const char* name, float x, float y, float radius, eSurfaceSet& surfaces,
                   gcEntityTemplate* source = nullptr) {
        gcEntity* entity = world.Place(source != nullptr ? source : entityTemplate, name);
        const cTransform pose = kit::Placed(x, y, 0.0f);
        std::vector<std::unique_ptr<eShape>> shapes;
        shapes.push_back(kit::MakeSphere(radius));
        scene.AddParts(std::move(shapes), 0, pose, kit::BodyOptions{}, &entity->model);
        entity->model.SetActiveController(nullptr);
        entity->model.partSet = surfaces.GetHandle();
        entity->SetTransform(pose, true);
        return entity;
    }
    // The hit test at time 40 of 20-tick frames, inside the window.
    void Test() { gcEntityAttack::TestHits(state, *attacker, 40, 20); }
    using Lines = std::vector<std::string>;

    // As the first member the scene is destroyed last, so it is still there while world and the
    // surfaces go.
    kit::QueryScene scene;
    gcSurface plain, sensor;
    eSurfaceSet plainSet, sensorSet;
    kit::EntityWorld world;
    gcEntityTemplate* entityTemplate = nullptr;
    gcEntity* attacker = nullptr;
    gcEntity* targets[3] = {};
    gcEntityAttack attack;
    gcAttackState state;
};

TEST_F(AttackHits, EachObjectIsHitOnceAndTheOwnModelNeverAndSensorsOnlyWithSweepModeOne) {
    Test();
    EXPECT_EQ(kit::EntityLog(), (Lines{"hit 0 by a with t1", "hit 0 by a with t2"}));
    EXPECT_EQ(state.hits[0].Get(), targets[0]);
    EXPECT_EQ(state.hits[1].Get(), targets[1]);
    kit::EntityLog().clear();
    Test();
    // The lanes still cross both targets, but they are in state.hits now, so the same attack does
    // not hit them again.
    EXPECT_TRUE(kit::EntityLog().empty());
    attack.sweepMode = 1;
    // t3 can only be reached from the old start at (6, -3), so this hit also shows that TestHits
    // leaves the positions alone. t1 and t2 are still remembered and stay silent.
    Test();
    EXPECT_EQ(kit::EntityLog(), (Lines{"hit 0 by a with t3"}));
    // Outside the window nothing is swept.
    state.Clear();
    kit::EntityLog().clear();
    gcEntityAttack::TestHits(state, *attacker, 40, 20);
    state.current = &attack;
    gcEntityAttack::TestHits(state, *attacker, 120, 20);
    EXPECT_TRUE(kit::EntityLog().empty());
}

TEST_F(AttackHits, TheSurfaceEventRunsOnlyWithItsFlagAndWithTheAttacksEntry) {
    auto moves = std::make_unique<gcEnumeration>();
    for (int32_t i = 0; i < 3; ++i) moves->AddEntry(new gcEnumerationEntry);
    ASSERT_TRUE(moves->RegisterHandle());
    CopyEnumerationEntryRef(attack.entry.entry, moves->GetEntryRef(2));
    std::vector<uint32_t> entries;
    kit::ScriptLogStatement::onRun = [&entries](gcEventContext&, const gcEventParams& params) {
        // The hook runs for each log statement, so entries lines up with the log: one key for each
        // "touched" or "hit" line.
        entries.push_back(params.enumParam[0].key);
    };
    attack.surfaceEvent = 1;
    Test();
    EXPECT_EQ(kit::EntityLog(),
              (Lines{"touched 0 by a", "hit 0 by a with t1", "touched 0 by a", "hit 0 by a with t2"}));
    const uint32_t key = moves->GetEntryRef(2).key;
    // The surface event carries the attack's entry and the attack's own hit event carries none, in
    // turn for t1 and t2.
    EXPECT_EQ(entries, (std::vector<uint32_t>{key, 0u, key, 0u}));
    // Clear forgets the hits, without which t1 and t2 would not be hit again, but keeps the
    // positions: the same lanes work below without being set up anew.
    state.Clear();
    state.current = &attack;
    attack.surfaceEvent = 0;
    kit::EntityLog().clear();
    Test();
    EXPECT_EQ(kit::EntityLog(), (Lines{"hit 0 by a with t1", "hit 0 by a with t2"}));
}

TEST_F(AttackHits, AnAttackRemovedByItsHitStopsTheTestAndARemoteEntityIsNeverTested) {
    // Stands for a hit event that ends the attack. The sweep has to look at state.current again
    // after running events, and so it stops before point 1 reaches t2.
    kit::ScriptLogStatement::onRun = [this](gcEventContext&, const gcEventParams&) { state.current = nullptr; };
    Test();
    EXPECT_EQ(kit::EntityLog(), (Lines{"hit 0 by a with t1"}));
    kit::ScriptLogStatement::onRun = nullptr;

    // Without this t1 would still count as hit, and the silence expected below would prove less
    // about the remote entity.
    state.Clear();
    state.current = &attack;
    kit::EntityLog().clear();
    NetworkSessionFlags = 0x1;
    attacker->networkOwner = 3;
    Test();
    // The session flags are global, so they are put back before the check and no later test runs
    // as if in a session.
    NetworkSessionFlags = 0;
    attacker->networkOwner = 0;
    EXPECT_TRUE(kit::EntityLog().empty());
}

TEST_F(AttackHits, TheEntitysStepAfterPhysicsSweepsItsControllersCurrentAttackAtTheTopLayersTime) {
    gcEntityTemplate* boxerTemplate = world.MakeTemplate("boxer");
    ASSERT_TRUE(boxerTemplate->controllerTemplates.Resize(1));
    auto* controllerTemplate = new gcStationaryControllerTemplate;
    gcEntityAttackSet* set = MakeSet(1);
    // The fixture's attack is copied with its points, window and hit event, because here the
    // controller has to sweep an attack of its own template's set.
    set->GetAttack(0)->CopyFrom(&attack);
    ASSERT_TRUE(controllerTemplate->attackSets.Resize(1));
    controllerTemplate->attackSets.SetElement(0, set);
    boxerTemplate->controllerTemplates.SetElement(0, controllerTemplate);
    attacker->model.SetActiveController(nullptr);  // the fixture's attacker leaves the scene
    attacker->model.SetFlags(0, geomflags::Collidable | geomflags::Active);
    attacker = Make("b", 0.0f, 0.0f, 1.0f, plainSet, boxerTemplate);
    gcEntityController* controller = attacker->GetCurrentController();
    ASSERT_NE(controller, nullptr);
    auto* record = static_cast<gcAttackState*>(controller->attackState);
    ASSERT_NE(record, nullptr);
    *record = state;
    // The copied record still points to the fixture's attack; it is turned to the one in the set.
    record->current = set->GetAttack(0);
    ASSERT_TRUE(attacker->model.layers.Resize(4));
    // PostSimulate is called directly here, so the entity is marked as started by hand.
    attacker->entityFlags |= entityflags::Started;
    attacker->PostSimulate(20);  // no layer: time 0 is before the window
    EXPECT_TRUE(kit::EntityLog().empty());
    std::unique_ptr<eAnimation> swing = kit::MakeTimedAnimation("swing", 200, false);
    int32_t length = 0;
    attacker->model.PlayAnimation(&length, swing->GetHandle(), 20);
    attacker->PostSimulate(20);
    EXPECT_EQ(kit::EntityLog(), (Lines{"hit 0 by b with t1", "hit 0 by b with t2"}));
    // The animation is a local and is destroyed before TearDown runs, so the model must stop
    // playing it first.
    attacker->model.StopAnimations();
}

TEST_F(AttackHits, APartialBodySweepsItsCurrentAttackAfterItsUpdateAtItsSlotsTime) {
    eDynamicModelTemplate armed;  // one partial slot
    armed.partialSlotCount = 1;
    ASSERT_TRUE(armed.RegisterHandle());
    gcEntityTemplate* armedTemplate = world.MakeTemplate("armed");
    armedTemplate->geometryTemplate = armed.GetHandle();
    attacker->model.SetActiveController(nullptr);  // the fixture's attacker leaves the scene
    attacker->model.SetFlags(0, geomflags::Collidable | geomflags::Active);
    attacker = Make("b", 0.0f, 0.0f, 1.0f, plainSet, armedTemplate);
    ASSERT_TRUE(attacker->model.partialSlots.Resize(1));
    gcPartialBodyControllerTemplate bodyTemplate;
    ASSERT_TRUE(bodyTemplate.attackSets.Resize(1));  // sets make the body keep an attack state
    bodyTemplate.attackSets.SetElement(0, MakeSet(1));
    gcPartialBodyController body(attacker);
    // The template has to be set before Initialise, which makes the attack state looked up below
    // because of the sets. The attack that is swept is still the fixture's, through the copied
    // state; the set's own attack is not used.
    body.controllerTemplate = &bodyTemplate;
    body.Initialise(GetGamePool(), 0);
    body.SetActive(true);
    auto* record = static_cast<gcAttackState*>(body.attackState);
    ASSERT_NE(record, nullptr);
    *record = state;
    kit::EntityLog().clear();

    body.PostUpdate(20);  // the slot plays nothing
    std::unique_ptr<eAnimation> swing = kit::MakeTimedAnimation("swing", 400, false);
    swing->partial = 1;
    int32_t length = 0;
    attacker->model.PlayPartialAnimation(&length, swing->GetHandle(), 0, 300);  // past the window
    body.PostUpdate(20);
    // Covers both calls above: a slot that plays nothing gives no time to test, and 300 lies past
    // the window's end at 100.
    EXPECT_TRUE(kit::EntityLog().empty());
    attacker->model.StopPartialAnimation(0);
    // Same slot and same record, but started at 40, within the window from 0 to 100. The time
    // alone makes the difference to the silent call before.
    attacker->model.PlayPartialAnimation(&length, swing->GetHandle(), 0, 40);
    body.PostUpdate(20);
    EXPECT_EQ(kit::EntityLog(), (Lines{"hit 0 by b with t1", "hit 0 by b with t2"}));
}

TEST_F(AttackHits, AFifthObjectTakesTheFirstPlaceAndAReplacedObjectIsNotAlreadyHit) {
    gcAttackState record;
    kit::FakeScriptObject* objects[5];
    for (int32_t i = 0; i < 5; ++i) {
        objects[i] = world.MakeScriptObject(("o" + std::to_string(i)).c_str());
        record.AddHit(objects[i]);
    }
    // The record has four places. o0 to o3 fill them in order and o4 goes back to place 0, pushing
    // out o0, which may therefore be hit again by the same attack.
    EXPECT_EQ(record.hits[0].Get(), objects[4]);
    EXPECT_EQ(record.hits[1].Get(), objects[1]);
    EXPECT_FALSE(record.IsHit(objects[0]));
    EXPECT_TRUE(record.IsHit(objects[3]));
    // A handle no longer resolving frees its place.
    cObjectHandle stale;
    stale.value = 0xDEAD0001u;
    record.hits[2] = stale;
    // o0 goes into place 2, whose handle leads to nothing, instead of pushing out one of the
    // objects that can still be found.
    record.AddHit(objects[0]);
    EXPECT_EQ(record.hits[2].Get(), objects[0]);
}

}  // namespace
