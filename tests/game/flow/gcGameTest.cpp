/*
 * Checks the game object that sessions run on: its stored form across format versions, its groups
 * and memory pools, and the syncing of its time scale and variables. The fixture supplies one
 * game, and several tests make a second one to read into or copy from, which they delete
 * themselves. Stored data is judged by stream positions and raw bytes as well as by fields, since
 * a read that stops in the wrong place can still give fields that look right.
 */
#include "game/flow/gcGame.h"

#include "cCore/cBitStream.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemoryStream.h"
#include "cCore/cTypeTable.h"
#include "game/data/gcConfig.h"
#include "game/flow/gcFlowLog.h"
#include "game/flow/gcFrameLoop.h"
#include "game/flow/gcGroupSlots.h"
#include "game/flow/gcMap.h"
#include "game/script/gcResource.h"
#include "tests/game/flow/FlowTestKit.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitClasses.h"
#include "tests/kit/kitFlow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

class Game : public FlowTest {
protected:
    void SetUp() override {
        // The sink goes in before the base set-up, so a line logged there is caught as well. Tests
        // that expect an exact number of lines without clearing them first rely on there being
        // none.
        SetFlowLogSink([this](const std::string& line) { lines.push_back(line); });
        FlowTest::SetUp();
    }
    void TearDown() override {
        if (game != GetCurrentGame()) delete game;  // a copy made in the test was current last
        SetFlowLogSink(nullptr);
        // The time scale is global and the sync tests change it.
        SetTimeScale(1.0f);
        FlowTest::TearDown();
    }

    // Gives the object's stored form, so that two objects can be compared byte by byte, including
    // fields a test doesn't name.
    std::vector<uint8_t> Written(const cBase& object) {
        cMemoryStream stream;
        object.Write(stream);
        return stream.Bytes();
    }

    std::vector<std::string> lines;
};

// Where the 8 bytes of the id start in bytes; -1 when absent.
long Find(const std::vector<uint8_t>& bytes, const cGUID& id) {
    uint8_t needle[8];
    // The needle is laid out the way the search expects an id in the stream: word0 before word1,
    // each in this machine's byte order.
    std::memcpy(needle, &id.word0, 4);
    std::memcpy(needle + 4, &id.word1, 4);
    // Written as a sum, the bound also holds for fewer than eight bytes, where size() - 8 would
    // wrap around to a huge number.
    for (size_t i = 0; i + 8 <= bytes.size(); ++i) {
        if (std::memcmp(bytes.data() + i, needle, 8) == 0) return static_cast<long>(i);
    }
    return -1;
}

// The second loading screen is left null, so a round trip covers a null entry as well. A failed
// ASSERT leaves this helper but not the test that called it, which goes on with a game filled in
// part.
void Fill(gcGame& game) {
    ASSERT_TRUE(game.maps.Resize(2));
    game.maps[0] = {0x12, 0x34};
    game.maps[1] = {0x56, 0x78};
    game.startMap = {0x56, 0x78};
    game.reservedId = {9, 10};
    game.defaultLoadingScreen = {0xD, 0xE};
    ASSERT_TRUE(game.mapLoadingScreens.Resize(2));
    game.mapLoadingScreens[0] = {0xA, 0xB};
    game.voiceOverTextWidget.key = 0x10003;
    game.cinematicVoiceOverTextWidget.key = 0x20005;
}

TEST_F(Game, WriteThenReadGivesEqualFields) {
    Fill(*game);
    const std::vector<uint8_t> bytes = Written(*game);
    gcGame* copy = new gcGame();
    cMemoryStream stream(bytes);
    ASSERT_TRUE(copy->Read(stream, nullptr));
    // The read has to use up all the bytes; a field read with the wrong size would show here.
    EXPECT_EQ(stream.GetPosition(), bytes.size());
    ASSERT_EQ(copy->maps.GetCount(), 2);
    EXPECT_EQ(copy->maps[0], game->maps[0]);
    EXPECT_EQ(copy->maps[1], game->maps[1]);
    EXPECT_EQ(copy->startMap, game->startMap);
    EXPECT_EQ(copy->reservedId, game->reservedId);
    EXPECT_EQ(copy->defaultLoadingScreen, game->defaultLoadingScreen);
    ASSERT_EQ(copy->mapLoadingScreens.GetCount(), 2);
    EXPECT_EQ(copy->mapLoadingScreens[0], game->mapLoadingScreens[0]);
    EXPECT_TRUE(copy->mapLoadingScreens[1].IsNull());
    EXPECT_EQ(copy->voiceOverTextWidget.key, 0x10003u);
    EXPECT_EQ(copy->cinematicVoiceOverTextWidget.key, 0x20005u);
    for (uint32_t i = 0; i < gcGame::kEventCount; ++i) {
        EXPECT_EQ(copy->events[i].id, game->events[i].id) << gcGame::kEventNames[i];
        EXPECT_STREQ(copy->events[i].name, gcGame::kEventNames[i]);
    }
    // Writing the copy again catches differences in stored fields that are not compared one by one
    // above.
    EXPECT_TRUE(kit::SameBytes(bytes, Written(*copy)));
    delete copy;
}

// The stored order is not the index order: event 24 stands after 27, and 37 after 38. Each id is
// looked up in the written bytes and must lie behind the one before it. Find gives the first
// match, so this also needs the ids to differ from each other.
TEST_F(Game, EventsStandInTheStoredOrder) {
    const std::vector<uint8_t> bytes = Written(*game);
    long previous = -1;
    for (uint32_t index : {23u, 25u, 26u, 27u, 24u, 28u, 36u, 38u, 37u, 39u}) {
        const long at = Find(bytes, game->events[index].id);
        ASSERT_GE(at, 0) << index;
        EXPECT_GT(at, previous) << "event " << index;
        previous = at;
    }
}

// A version-30 chunk written field by field: no reserved id, no streamed
// cinematic configurations, two dropped references and 31 events.
std::vector<uint8_t> Version30Game(gcGame& source, const std::vector<uint32_t>& eventsStored) {
    cMemoryStream stream;
    cChunkWriter chunk;
    chunk.Begin(stream, 30);
    // The qualified call writes the factory part alone. A plain call would reach the game's own
    // Write and put a complete chunk of the current version inside this one.
    source.cFactory::Write(stream);
    source.WriteGroups(stream);
    source.maps.Write(chunk);
    source.startMap.Write(chunk);
    source.defaultLoadingScreen.Write(chunk);
    source.mapLoadingScreens.Write(chunk);
    chunk.WriteUInt32(0xFFFFFFFF);  // the two references version 30 still carries
    chunk.WriteUInt32(0xFFFFFFFF);
    source.voiceOverTextWidget.Write(chunk);
    source.cinematicVoiceOverTextWidget.Write(chunk);
    // These words keep the place of data that stands before the settings; without them the reader
    // would take the settings from the wrong position.
    for (int i = 0; i < 5; ++i) chunk.WriteUInt32(0xFFFFFFFF);
    source.settings.Write(stream);
    for (uint32_t index : eventsStored) source.events[index].Write(stream);
    source.viewportDialogs.Write(chunk);
    chunk.End();
    return stream.Bytes();
}

TEST_F(Game, Version30ChunkLacksItsLaterFields) {
    Fill(*game);
    // The indices stand in the order in which version 30 stores them, not in rising order. These
    // 31 and the nine checked as missing further down cover the indices 0 to 39 once each.
    const std::vector<uint32_t> stored = {0,  1,  2,  5,  6,  7,  10, 12, 13, 14, 15, 16, 19, 20, 21, 22,
                                          23, 25, 26, 27, 24, 28, 29, 30, 31, 32, 33, 34, 36, 38, 37};
    const std::vector<uint8_t> bytes = Version30Game(*game, stored);
    gcGame* copy = new gcGame();
    // The chunk holds no reserved id, so the value set here must still be there after the read.
    copy->reservedId = {1, 2};
    cMemoryStream stream(bytes);
    ASSERT_TRUE(copy->Read(stream, nullptr));
    EXPECT_EQ(stream.GetPosition(), bytes.size());
    EXPECT_EQ(copy->reservedId, (cGUID{1, 2}));
    EXPECT_EQ(copy->startMap, game->startMap);
    EXPECT_EQ(copy->voiceOverTextWidget.key, 0x10003u);
    EXPECT_EQ(copy->streamedCinematicConfigs.GetCount(), 0u);
    for (uint32_t index : stored) EXPECT_EQ(copy->events[index].id, game->events[index].id) << index;
    for (uint32_t missing : {3u, 4u, 8u, 9u, 11u, 17u, 18u, 35u, 39u}) {
        EXPECT_TRUE(copy->events[missing].id.IsNull()) << missing;
    }
    delete copy;
}

class OtherVersions : public Game, public testing::WithParamInterface<uint32_t> {};

// A version the reader doesn't accept must fail and log one line, yet still leave the stream
// behind the chunk. The last word is written after the chunk is closed, so the right position is
// four bytes before the end, where a caller could go on reading.
TEST_P(OtherVersions, AreSkippedAndFail) {
    cMemoryStream stream;
    cChunkWriter chunk;
    chunk.Begin(stream, GetParam());
    chunk.WriteUInt32(0x11111111);
    chunk.End();
    chunk.WriteUInt32(0xCAFEF00D);  // what follows the chunk
    cMemoryStream in(stream.Bytes());
    kit::CoreLogLines reported;
    EXPECT_FALSE(game->Read(in, nullptr));
    EXPECT_EQ(in.GetPosition(), in.GetSize() - 4);
    EXPECT_EQ(reported.lines.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(gcGame, OtherVersions, testing::Values(29u, 40u));

TEST_F(Game, CountsPastTheChunkFailTheRead) {
    std::vector<uint8_t> bytes = Written(*game);
    // The map count follows the factory part and the groups.
    cMemoryStream prefix;
    // The prefix repeats the start of a real write up to the point where the maps follow. Its
    // length is therefore the offset of the map count in the full bytes.
    cChunkWriter chunk;
    chunk.Begin(prefix, gcGame::kVersion);
    game->cFactory::Write(prefix);
    game->WriteGroups(prefix);
    const size_t countAt = prefix.Bytes().size();
    ASSERT_LT(countAt + 4, bytes.size());
    // This is the largest signed 32-bit number, far more entries than the chunk has bytes. The
    // read has to fail and leave the map array empty rather than sized by this count.
    const uint32_t huge = 0x7FFFFFFF;
    std::memcpy(bytes.data() + countAt, &huge, 4);
    gcGame* copy = new gcGame();
    cMemoryStream stream(bytes);
    EXPECT_FALSE(copy->Read(stream, nullptr));
    EXPECT_EQ(copy->maps.GetCount(), 0);
    delete copy;
}

TEST_F(Game, GroupsComeFromTheRegisteredClasses) {
    uint32_t count = 0;
    cGroup** groups = game->GetGroups(&count);
    ASSERT_EQ(count, 28u);
    for (uint32_t i = 0; i < count; ++i) {
        // The loop asks the type table which classes can be made instead of naming the slots. A
        // class that isn't registered, or has no factory, must leave its slot null, so code that
        // uses a group has to allow for null.
        const cType* type = cType::Find(gcGame::kGroupTypes[i]);
        if (type == nullptr || type->factory == nullptr) {
            EXPECT_EQ(groups[i], nullptr) << i;
        } else {
            ASSERT_NE(groups[i], nullptr) << i;
            EXPECT_EQ(groups[i]->GetType()->id, gcGame::kGroupTypes[i]);
            EXPECT_EQ(groups[i]->owner, game);
        }
    }
    EXPECT_EQ(cType::Find(TypeId::gcUIDialogGroup), nullptr);
    // Variables are created in these two groups by other tests here, so both must exist in this
    // test program.
    ASSERT_NE(groups[gcGame::kVariableGroupSlot], nullptr);
    ASSERT_NE(groups[gcGame::kExternalVariableGroupSlot], nullptr);
    EXPECT_EQ(groups[gcGame::kExternalVariableGroupSlot]->listsAll, 1);
}

TEST_F(Game, StoredGroupsOfUnbuiltOrUnknownClassesAreSkippedAndTheRestReads) {
    cGroup* externals = game->groups[gcGame::kExternalVariableGroupSlot];
    const cGUID id{0x77, 0x88};
    ASSERT_NE(externals->CreateItem(gcExternalVariable::GetStaticType(), &id, cMemPool::FindOwner(game), false, true),
              nullptr);
    // In slot order: a group of a class not built, one of no slot's class, an
    // absent one, then the external variables, listing one by reference.
    cMemoryStream stream;
    cChunkWriter plain(stream);
    plain.WriteUInt32(4);
    for (uint32_t classId : {uint32_t(TypeId::gcUIDialogGroup), uint32_t(kit::TestTypeId::Unregistered)}) {
        // A stored group is a presence byte, its class id and then its own chunk. The chunk can be
        // stepped over as a whole, which is how a group whose class can't be made is skipped
        // without losing the place of the next one.
        plain.WriteUInt8(1);
        plain.WriteUInt32(classId);
        cChunkWriter skipped;
        skipped.Begin(stream, 1);
        skipped.WriteUInt32(0xDEADBEEF);
        skipped.End();
    }
    // An absent group is this byte alone, with no class id and no chunk behind it.
    plain.WriteUInt8(0);
    plain.WriteUInt8(1);
    plain.WriteUInt32(TypeId::gcExternalVariableGroup);
    externals->Write(stream);

    cMemoryStream in(stream.Bytes());
    EXPECT_TRUE(ReadGroupsByClass(gcGame::kGroupTypes, game->groups, gcGame::kGroupCount, in,
                                  cMemPool::FindOwner(game), "gcGame"));
    // Ending exactly at the last byte proves that both skipped chunks were passed in full.
    EXPECT_EQ(in.GetPosition(), in.GetSize());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("class not built"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("no such group"), std::string::npos) << lines[1];
    const cObject* read = externals->FindById(&id);
    ASSERT_NE(read, nullptr);
    EXPECT_NE(read->flags & cObject::kListed, 0);
}

TEST_F(Game, PoolsAreNamedSizedAndLinked) {
    const gcConfig& config = world.Config();
    struct PoolCase {
        cMemPool* pool;
        const char* name;
        uint32_t field;  // 0: no region of its own
        uint32_t flags;
        bool ownedByGame;
    };
    const PoolCase cases[] = {
        {&game->videoPool, "Game Video", 2, 2, true},
        {&game->audioPool, "Game Audio", 4, 4, true},
        {&game->loadingPool, "Loading/Cinematic", 5, 0, false},
        {&game->loadingVideoPool, "Loading/Cinematic Video", 6, 2, false},
        {&game->loadingAudioPool, "Loading/Cinematic Audio", 8, 4, false},
        {&game->mapPool, "Map", 0, 0, false},
        {&game->mapAudioPool, "Map Audio", 0, 4, false},
        {&game->mapVideoPool, "Map Video", 0, 2, false},
        {&game->dynamicInstancesPool, "Dynamic Instances", 25, 0, true},
    };
    for (const PoolCase& c : cases) {
        EXPECT_STREQ(c.pool->name, c.name);
        // Just bits 1 and 2 are compared. The video pools carry 2, the audio pools 4, and the
        // others neither.
        EXPECT_EQ(c.pool->allocator->flags & 0x6, c.flags) << c.name;
        // The configured amount is scaled and then rounded down to a multiple of 256 by clearing
        // the low eight bits: 1000 would become 768. A pool with no region of its own must have
        // size 0.
        const uint32_t expected = c.field == 0 ? 0 : (config.GetField(c.field) * kMemoryScale) & ~255u;
        EXPECT_EQ(c.pool->allocator->size, expected) << c.name;
        EXPECT_EQ(c.pool->ownerFactory == game, c.ownedByGame) << c.name;
    }
    uintptr_t value = 0;
    cMemPool* own = cMemPool::FindOwner(game);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->ownerFactory, game);
    // A pool's property holds the address of another pool as a plain integer. Through these two,
    // the game's video and audio pools can be reached from the pool the game itself lives in.
    ASSERT_TRUE(own->GetProperty(cGUID{0x812D2B72u, 0xB1E8A1F9u}, &value));
    EXPECT_EQ(value, reinterpret_cast<uintptr_t>(&game->videoPool));
    ASSERT_TRUE(own->GetProperty(cGUID{0x912D2B72u, 0xB1E8A1FAu}, &value));
    EXPECT_EQ(value, reinterpret_cast<uintptr_t>(&game->audioPool));
    ASSERT_TRUE(game->loadingPool.GetProperty(kRenderDataPoolProperty, &value));
    EXPECT_EQ(value, reinterpret_cast<uintptr_t>(&game->loadingVideoPool));
    for (int i = 0; i < 2; ++i) {
        char expected[3][32];
        std::snprintf(expected[0], sizeof expected[0], "Cinematic[%d]", i);
        std::snprintf(expected[1], sizeof expected[1], "CinematicVideo[%d]", i);
        std::snprintf(expected[2], sizeof expected[2], "CinematicAudio[%d]", i);
        EXPECT_STREQ(game->cinematicPools[i].name, expected[0]);
        EXPECT_STREQ(game->cinematicVideoPools[i].name, expected[1]);
        EXPECT_STREQ(game->cinematicAudioPools[i].name, expected[2]);
        ASSERT_TRUE(game->cinematicPools[i].GetProperty(kSoundDataPoolProperty, &value));
        EXPECT_EQ(value, reinterpret_cast<uintptr_t>(&game->cinematicAudioPools[i]));
        // Each cinematic pool is its half of the loading pool.
        EXPECT_EQ(game->cinematicPools[i].fastAllocator.base,
                  game->loadingPool.fastAllocator.base + i * game->cinematicPools[0].fastAllocator.size);
    }
    // The division comes first, so it is the half that is rounded down: a capacity of 1000 would
    // give 500 and then 256. Both halves have to start on such a boundary for the base addresses
    // above to fit.
    EXPECT_EQ(game->cinematicPools[0].fastAllocator.size, game->loadingPool.fastAllocator.capacity / 2 & ~255u);
    EXPECT_STREQ(game->name.text, "Game");
    EXPECT_EQ(game->id, gcGame::kGameId);
    EXPECT_EQ(game->factoryFlags & 1u, 0u);
}

// The pool outlives the game made in it. A game puts its own sub-pools into the pool's properties,
// so deleting it has to bring back the earlier ones, or the pool would keep pointing into a
// deleted object. The render property returns to the pool set here, and the sound property, which
// was not set before, to 0.
TEST_F(Game, ADeletedGameGivesItsPoolBackTheSubPoolsItNamedBefore) {
    cStaticMemPool pool("Elsewhere", 1u << 20, 0);
    cStaticMemPool video("Elsewhere Video", 4096, 0);
    ASSERT_TRUE(pool.SetProperty(kRenderDataPoolProperty, reinterpret_cast<uintptr_t>(&video)));
    auto* other = static_cast<gcGame*>(CreateInPool<gcGame>(&pool, nullptr));
    ASSERT_NE(other, nullptr);
    uintptr_t value = 0;
    ASSERT_TRUE(pool.GetProperty(kRenderDataPoolProperty, &value));
    EXPECT_EQ(value, reinterpret_cast<uintptr_t>(&other->videoPool));
    delete other;
    ASSERT_TRUE(pool.GetProperty(kRenderDataPoolProperty, &value));
    EXPECT_EQ(value, reinterpret_cast<uintptr_t>(&video));
    // Until this call value still holds the address of the video pool, so the 0 checked next was
    // written by the call.
    static_cast<void>(pool.GetProperty(kSoundDataPoolProperty, &value));
    EXPECT_EQ(value, 0u);
}

TEST_F(Game, ReleasingTheLoadingPoolsEmptiesThemAndMarksTheCinematicPools) {
    CinematicSlots[0] = new kit::StandaloneObject();
    HeldLoadingScreen = new kit::StandaloneObject();
    // One block in use gives the later check for zero used bytes something to prove.
    ASSERT_NE(PoolAlloc(64, &game->loadingPool), nullptr);
    EXPECT_EQ(game->ReleaseLoadingPools(), &game->loadingPool);
    EXPECT_EQ(CinematicSlots[0], nullptr);
    EXPECT_EQ(HeldLoadingScreen, nullptr);
    EXPECT_EQ(game->loadingPool.fastAllocator.GetUsedBytes(), 0u);
    for (int i = 0; i < 2; ++i) {
        // The cinematic pools lie inside the loading pool, so releasing it takes their memory away
        // as well. The flag marks them as no longer usable until a set is chosen again.
        EXPECT_NE(game->cinematicPools[i].allocator->flags & kAllocatorDiscarded, 0u);
        EXPECT_NE(game->cinematicVideoPools[i].allocator->flags & kAllocatorDiscarded, 0u);
        EXPECT_NE(game->cinematicAudioPools[i].allocator->flags & kAllocatorDiscarded, 0u);
    }
}

// Slot 0 gives set 1 and slot 1 gives set 0, so the current cinematic keeps its memory while the
// next one is prepared. The chosen set loses its discarded mark, and the loading pool carries it
// instead, because both use the same memory.
TEST_F(Game, TheNextCinematicTakesThePoolSetTheCurrentSlotDoesNotUse) {
    for (int32_t slot : {0, 1}) {
        CurrentCinematicSlot = slot;
        cMemPool* next = game->GetNextCinematicPool();
        const int other = 1 - slot;
        EXPECT_EQ(next, &game->cinematicPools[other]);
        EXPECT_EQ(game->cinematicPools[other].allocator->flags & kAllocatorDiscarded, 0u);
        EXPECT_NE(game->loadingPool.allocator->flags & kAllocatorDiscarded, 0u);
    }
    CurrentCinematicSlot = 0;
}

TEST_F(Game, FullSyncRestoresTheTimeScaleAndTheVariables) {
    const cGUID ids[] = {{1, 11}, {1, 12}};
    cGroup* variables = game->groups[gcGame::kVariableGroupSlot];
    cGroup* externals = game->groups[gcGame::kExternalVariableGroupSlot];
    auto* first = static_cast<gcVariable*>(
        variables->CreateItem(gcVariable::GetStaticType(), &ids[0], nullptr, false, true));
    auto* second = static_cast<gcExternalVariable*>(
        externals->CreateItem(gcExternalVariable::GetStaticType(), &ids[1], nullptr, false, true));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    first->value = -3.5f;
    second->value = 1.0f;
    SetTimeScale(0.5f);
    uint8_t buffer[64] = {};
    cBitStream out(buffer, sizeof buffer);
    gcSyncContext writing(gcSyncContext::kFullWrite);
    writing.BindWriter(&out, 0, true, 0);
    game->SyncState(writing);
    EXPECT_EQ(out.overflow, 0);

    // The values are changed after the write, so a field that the read leaves alone can't pass for
    // a restored one.
    first->value = 0.0f;
    second->value = 0.0f;
    SetTimeScale(2.0f);
    cBitStream in(buffer, sizeof buffer);
    gcSyncContext reading(gcSyncContext::kFullRead);
    reading.BindReader(&in, 0, false, 0);
    game->SyncState(reading);
    // Equal positions show that the reader took exactly as many bits as the writer produced.
    EXPECT_EQ(in.position, out.position);
    EXPECT_FLOAT_EQ(GetTimeScale(), 0.5f);
    EXPECT_FLOAT_EQ(first->value, -3.5f);
    EXPECT_FLOAT_EQ(second->value, 1.0f);

    // A stream that ends inside the variables' block changes none of them.
    first->value = 7.0f;
    // Five bytes are 40 bits; after 34 and 1 just 5 are left for the first value. The time scale
    // is complete, but a variables' block that can't be read to its end must not be applied in
    // part.
    cBitStream cut(buffer, 5);  // ends inside the first value: 34 bits of time scale, then a presence bit
    reading.BindReader(&cut, 0, false, 0);
    game->SyncState(reading);
    EXPECT_FLOAT_EQ(first->value, 7.0f);
}

// The bad value is sent through a real write. The scale is then set to 0.75, which must survive
// the read. Infinity is refused just like a value that is not a number, and the lines are cleared
// for each pass because each bad value has to log one.
TEST_F(Game, ATimeScaleThatIsNotANumberIsIgnoredWithOneLine) {
    for (float bad : {std::nanf(""), INFINITY}) {
        lines.clear();
        SetTimeScale(bad);
        uint8_t buffer[16] = {};
        cBitStream out(buffer, sizeof buffer);
        gcSyncContext writing(gcSyncContext::kFullWrite);
        writing.BindWriter(&out, 0, true, 0);
        game->SyncState(writing);
        SetTimeScale(0.75f);
        cBitStream in(buffer, sizeof buffer);
        gcSyncContext reading(gcSyncContext::kFullRead);
        reading.BindReader(&in, 0, false, 0);
        game->SyncState(reading);
        EXPECT_FLOAT_EQ(GetTimeScale(), 0.75f);
        EXPECT_EQ(lines.size(), 1u);
    }
}

// Copying between two games does nothing in either direction: the new game keeps the bytes it had
// when it was made, and the filled one keeps its two maps even after copying from an empty one.
TEST_F(Game, CopyFromLeavesBothUnchanged) {
    Fill(*game);
    gcGame* other = new gcGame();
    const std::vector<uint8_t> before = Written(*other);
    other->CopyFrom(game);
    game->CopyFrom(other);
    EXPECT_TRUE(kit::SameBytes(before, Written(*other)));
    EXPECT_EQ(game->maps.GetCount(), 2);
    delete other;
}

TEST_F(Game, CreatingTheGameTwiceLeavesOneGameAtTheStartOfItsPool) {
    cMemPool* pool = world.GamePool();
    const uint8_t* start = static_cast<cStaticMemPool*>(pool)->fastAllocator.base;
    EXPECT_EQ(reinterpret_cast<uint8_t*>(game), start);
    gcGame* again = CreateGame();
    // The fixture's pointer moves on before the first check that can leave the test, so tear-down
    // doesn't work with the pointer to the replaced game.
    game = again;
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(GetCurrentGame(), again);
    // The new game stands at the same address as the first, so the first must have given up its
    // memory before the second was made.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(again), static_cast<cStaticMemPool*>(pool)->fastAllocator.base);
    EXPECT_EQ(again->owner, nullptr);  // no game globals were made
    EXPECT_EQ(pool->allocator->size, (world.Config().GetField(1) * kMemoryScale) & ~255u);
}

// Fill puts the first id in entry 1. An id that is not in the list gives -1, and so does the null
// id.
TEST_F(Game, FindMapIndex) {
    Fill(*game);
    EXPECT_EQ(game->FindMapIndex({0x56, 0x78}), 1);
    EXPECT_EQ(game->FindMapIndex({}), -1);
    EXPECT_EQ(game->FindMapIndex({1, 1}), -1);
}

}  // namespace
