/*
 * Exercises the global table of player records: giving controllers and seats to players, finding
 * join presses, sending a record through bit streams, and reading or writing player names from
 * script expressions. The Players fixture puts the shared records, seat arrays and session flags
 * back to a known state before a test, since the tests write those globals directly. Events are
 * observed through numbered marks on a trace, and calls into the rest of the game through the
 * kit's recorder. PlayerStrings builds on the same fixture and adds expressions created in the
 * script pool.
 */
#include "game/flow/gcPlayer.h"

#include "cCore/cBitStream.h"
#include "cCore/cMemoryStream.h"
#include "cCore/cTypeTable.h"
#include "game/entity/gcEntity.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcMap.h"
#include "game/script/gcScriptGlobals.h"
#include "tests/game/flow/FlowTestKit.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitClasses.h"
#include "tests/kit/kitFlow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

namespace {

// Stands in for the entity templates, so player blocks can name one.
class TestEntityTemplate final : public cObject {
public:
    explicit TestEntityTemplate(cBase* owner = nullptr) : cObject(owner) {}
    BRZ_DECLARE_CLASS(TestEntityTemplate);
    void CopyFrom(const cBase*) override {}
};
// The class is registered under the entity template's type id, so a check of a resolved object
// against that id accepts it.
BRZ_IMPLEMENT_CLASS(TestEntityTemplate, cObject, TypeId::gcEntityTemplate);

// An object registered for the handle table, findable by network id.
template <class T>
T* Registered(cGUID id) {
    // The caller owns the result. Tests push it onto the fixture's objects list, which TearDown
    // deletes.
    auto* object = new T();
    object->id = id;
    object->flags |= cObject::kLoaded;
    // A fatal ASSERT needs a function returning void, so a failed registration is reported here
    // and the object is still returned.
    EXPECT_TRUE(object->RegisterHandle());
    return object;
}

// Owns the map and the objects in its list. Tests change the records in place, so anything a new
// test alters has to be covered by SetUp or TearDown.
class Players : public FlowTest {
protected:
    void SetUp() override {
        gcEntity::GetStaticType();
        TestEntityTemplate::GetStaticType();
        FlowTest::SetUp();
        // Button presses are made through this pointer. A test that calls FreshInput again must
        // use the records it gets back from that call.
        input = &FreshInput();
        for (int32_t i = 0; i < kPlayerCount; ++i) {
            // -1 marks a seat without a controller. Seat i belongs with player i, so both are
            // reset in the same pass.
            SeatControllers[i] = -1;
            SeatJoinValues[i] = 0.0f;
            // The records outlive a test, so they are overwritten from untouched copies. Their
            // index survives this, because it does not come from the copied values.
            GetPlayer(i).CopyFrom(&fresh[i]);
        }
        PrimaryController = 0;
        NetworkSessionFlags = 0;
    }
    void TearDown() override {
        delete map;
        for (cObject* object : objects) delete object;
        // The session flags are global too. Left set, they would put later tests of other fixtures
        // into a network session.
        NetworkSessionFlags = 0;
        FlowTest::TearDown();
    }

    gcEntity* Entity(cGUID id) {
        gcEntity* entity = Registered<gcEntity>(id);
        objects.push_back(entity);
        return entity;
    }
    // Call this at most once per test: the fixture holds one map pointer and TearDown deletes just
    // that map. The loaded flag decides whether the map's own events run beside the game's.
    gcMap* MakeMap(bool loaded) {
        map = new gcMap();
        if (loaded) map->flags |= cObject::kLoaded;
        return map;
    }

    gcMap* map = nullptr;
    eInputRecords* input = nullptr;
    std::vector<cObject*> objects;
    // Reference records outside the global table. They restore the table in SetUp and give the
    // expected names where a test must show that no record was renamed.
    gcPlayer fresh[kPlayerCount] = {gcPlayer{nullptr, 0}, gcPlayer{nullptr, 1}, gcPlayer{nullptr, 2},
                                    gcPlayer{nullptr, 3}, gcPlayer{nullptr, 4}, gcPlayer{nullptr, 5},
                                    gcPlayer{nullptr, 6}, gcPlayer{nullptr, 7}};
};

// GetIndex goes by the place in the table and not by the number given at construction: fresh[3]
// was built with 3 and still answers -1.
TEST_F(Players, RecordsStartNamedAfterTheirIndex) {
    EXPECT_STREQ(GetPlayer(0).name, "Player0");
    EXPECT_STREQ(GetPlayer(7).name, "Player7");
    EXPECT_EQ(GetPlayer(3).GetIndex(), 3);
    EXPECT_EQ(fresh[3].GetIndex(), -1);
    EXPECT_EQ(GetPlayer(5).controller, -1);
    EXPECT_EQ(GetPlayer(5).isLocal, 1);
}

// The marks are numbered in the expected running order. For joining, joined and assigned in turn,
// the game's event comes first and the map's second, which gives "123456" when all of them run.
TEST_F(Players, AssignControllerRaisesTheJoinEventsInOrder) {
    trace.Mark(game->GetEvent(gcGame::OnPlayerJoining), 1);
    trace.Mark(game->GetEvent(gcGame::OnPlayerJoined), 3);
    trace.Mark(game->GetEvent(gcGame::OnPlayerAssigned), 5);
    MakeMap(true);
    trace.Mark(map->events[gcMap::OnPlayerJoining], 2);
    trace.Mark(map->events[gcMap::OnPlayerJoined], 4);
    trace.Mark(map->events[gcMap::OnPlayerAssigned], 6);
    gcPlayer& player = GetPlayer(2);
    // The entity is required: without one the assigned events, marks 5 and 6, do not run.
    player.entity = cObjectHandle::FromObject(Entity({2, 2}));
    player.joinValue = 0.5f;

    struct Case {
        const char* name;
        uint32_t session;
        std::string order;
    };
    // Hosting or playing without a session runs all six events. In a session hosted elsewhere the
    // four join events are left out, so the order shrinks to "56".
    const Case cases[] = {
        {"NoSession", 0, "123456"},
        {"Host", NetworkSessionRunning | NetworkSessionHost, "123456"},
        // A session this machine does not host (assignments are still run by scripts here).
        {"NotHosting", NetworkSessionRunning, "56"},
    };
    for (const Case& c : cases) {
        trace.Clear();
        NetworkSessionFlags = c.session;
        // The return value is the player's index, not the controller. From the second case on the
        // record already holds controller 3, so these cases also show that assigning the same
        // controller again still raises the events.
        EXPECT_EQ(player.AssignController(3, true), 2);
        EXPECT_EQ(trace.Order(), c.order) << c.name;
        EXPECT_FLOAT_EQ(trace.first->value, 2.0f) << c.name;   // the player's index
        EXPECT_FLOAT_EQ(trace.second->value, 3.0f) << c.name;  // the controller, last
        EXPECT_EQ(player.controller, 3);
        // The flag must be down again once the call has returned, whichever events ran.
        EXPECT_EQ(player.isAssigning, 0);
    }
}

// Marks are set on the assigned events alone, so the trace says nothing about joining or joined
// here.
TEST_F(Players, AnUnloadedMapHasNoAssignedEventWhileTheGamesStillRuns) {
    trace.Mark(game->GetEvent(gcGame::OnPlayerAssigned), 1);
    MakeMap(false);
    trace.Mark(map->events[gcMap::OnPlayerAssigned], 2);
    gcPlayer& player = GetPlayer(0);
    player.entity = cObjectHandle::FromObject(Entity({0, 9}));
    player.AssignController(1, false);
    EXPECT_EQ(trace.Order(), "1");
    // Without an entity neither runs.
    trace.Clear();
    player.entity = {};
    player.AssignController(1, false);
    EXPECT_EQ(trace.Order(), "");
}

// Seat and record are set by hand to a matching pair, both with controller 2. Passing -1 clears
// the controller in both places and the seat's join value, and the call still returns the player's
// index.
TEST_F(Players, ReleasingAControllerFreesTheSeat) {
    SeatControllers[4] = 2;
    SeatJoinValues[4] = 1.5f;
    GetPlayer(4).controller = 2;
    EXPECT_EQ(GetPlayer(4).AssignController(-1, true), 4);
    EXPECT_EQ(GetPlayer(4).controller, -1);
    EXPECT_EQ(SeatControllers[4], -1);
    EXPECT_FLOAT_EQ(SeatJoinValues[4], 0.0f);
}

// Without a session the ownership fields go back to their defaults. On a client isLocal, isRemote,
// connection and remoteController are kept, while controller, viewport, join value and entity are
// reset in both cases. The viewport returns to the player's own index, here 6.
TEST_F(Players, ResetPlayersKeepsWhoOwnsEachSeatOnAClient) {
    for (uint32_t session : {0u, uint32_t(NetworkSessionRunning | NetworkSessionClient)}) {
        NetworkSessionFlags = session;
        gcPlayer& player = GetPlayer(6);
        // Each field gets a value unlike its default, so that a kept field and a reset one can be
        // told apart.
        player.isLocal = 0;
        player.isRemote = 1;
        player.connection = 0x10002;
        player.remoteController = 3;
        player.controller = 1;
        player.viewport = 2;
        player.joinValue = 4.0f;
        player.entity = cObjectHandle::FromObject(Entity({6, 6}));
        ResetPlayers();
        const bool client = session != 0;
        EXPECT_EQ(player.isLocal, client ? 0 : 1);
        EXPECT_EQ(player.isRemote, client ? 1 : 0);
        EXPECT_EQ(player.connection, client ? 0x10002u : 0u);
        EXPECT_EQ(player.remoteController, client ? 3 : -1);
        EXPECT_EQ(player.controller, -1);
        EXPECT_EQ(player.viewport, 6);
        EXPECT_FLOAT_EQ(player.joinValue, 0.0f);
        EXPECT_EQ(player.entity.value, 0u);
    }
}

// A pad press returns the pad's number, so pad 2 gives controller 2. Pad controls 30 and 32 count
// as a join and 31 does not. Keyboard and mouse both answer 0, and no press gives -1.
TEST_F(Players, JoinPressesComeFromPadsThenKeyboardAndMouseAsController0) {
    struct Press {
        const char* name;
        int32_t pad;       // -1: none
        int32_t control;
        int32_t key;       // keyboard control, -1 none
        bool mouse;
        int32_t expected;
    };
    const Press cases[] = {
        {"Nothing", -1, 0, -1, false, -1},   {"Pad2Accept", 2, 30, -1, false, 2},
        {"Pad3Start", 3, 32, -1, false, 3},  {"Pad1Back", 1, 31, -1, false, -1},
        {"KeyboardConfirm", -1, 0, 105, false, 0}, {"OtherConfirm", -1, 0, 106, false, 0},
        {"MouseConfirm", -1, 0, -1, true, 0},
    };
    for (const Press& c : cases) {
        // New records for each case, or the press of the case before would still be found.
        eInputRecords& records = FreshInput();
        if (c.pad >= 0) records.gamepads[c.pad].controls[c.control].pressed = 1;
        if (c.key >= 0) records.keyboard.controls[c.key].pressed = 1;
        if (c.mouse) records.mouse.controls[1].pressed = 1;
        EXPECT_EQ(FindJoinPressedController(), c.expected) << c.name;
    }
}

// The return value is the seat taken, or -1 when nothing was seated. The button stays pressed
// between the first two calls, so the second shows that a held button does not take another seat.
TEST_F(Players, PendingControllersJoinFreeSeatsOnce) {
    input->gamepads[1].controls[30].pressed = 1;
    EXPECT_EQ(AddPendingController(), 0);
    EXPECT_EQ(AddPendingController(), -1);  // already seated
    EXPECT_EQ(SeatControllers[0], 1);
    // Seats 1 to 7 get the values 11 to 17, none of them a pad under test. The refusal below
    // therefore comes from the full table and not from a controller that is already seated.
    for (int32_t seat = 1; seat < kPlayerCount; ++seat) SeatControllers[seat] = 10 + seat;
    // Pad 1 is let go so that the search finds pad 2, which has no seat yet.
    input->gamepads[1].controls[30].pressed = 0;
    input->gamepads[2].controls[32].pressed = 1;
    EXPECT_EQ(AddPendingController(), -1);  // every seat taken
    // Seven of the eight were written straight into the seat array, so the count goes by the seats
    // and not by the player records.
    EXPECT_EQ(CountAssignedControllers(), 8);
}

// With all seats empty the primary controller is put into seat 0 and passed on to player 0 in the
// same call. The second call finds seat 0 taken and leaves controller 2 there, although the
// primary controller is now 3.
TEST_F(Players, WithNoSeatTakenThePrimaryControllerTakesSeat0) {
    PrimaryController = 2;
    AssignPendingControllers(false);
    EXPECT_EQ(SeatControllers[0], 2);
    EXPECT_EQ(GetPlayer(0).controller, 2);
    EXPECT_EQ(CountAssignedControllers(), 1);
    // A seat already taken keeps the primary controller out.
    PrimaryController = 3;
    AssignPendingControllers(false);
    EXPECT_EQ(SeatControllers[0], 2);
}

// The request names the pressed pad, the lobby and the serial of the loaded map: 3, 'Host' and 77.
// No local record may change, since on a client the seat is the host's to give.
TEST_F(Players, AClientAsksTheHostForASeatAndAssignsNothing) {
    NetworkSessionFlags = NetworkSessionRunning | NetworkSessionClient;
    kit::Recorder().lobbyName = "Host";
    MakeMap(true)->loadSerial = 77;
    input->gamepads[3].controls[30].pressed = 1;
    EXPECT_EQ(JoinFromInput(), 0);
    EXPECT_EQ(kit::Recorder().Matching({"requestPlayerId"}), std::vector<std::string>{"requestPlayerId 3 'Host' 77"});
    for (int32_t i = 0; i < kPlayerCount; ++i) EXPECT_EQ(GetPlayer(i).controller, -1);
}

// Seat 0 holds the pending controller 2, but player 0 belongs to a connection the recorder lists
// as live. The controller goes to the next free record, player 1, and takes the seat's join value
// of 0.25 with it.
TEST_F(Players, APlayerOwnedByALiveConnectionIsNotFree) {
    kit::Recorder().liveConnections = {0x10001};
    GetPlayer(0).connection = 0x10001;
    SeatControllers[0] = 2;
    SeatJoinValues[0] = 0.25f;
    AssignPendingController(0, false);
    EXPECT_EQ(GetPlayer(0).controller, -1);
    EXPECT_EQ(GetPlayer(1).controller, 2);
    EXPECT_FLOAT_EQ(GetPlayer(1).joinValue, 0.25f);
}

// A full write of the player's block, the entity dropped, then a full read of
// it; the bits written and read.
std::pair<int32_t, int32_t> FullRoundTrip(gcPlayer& player) {
    uint8_t buffer[64] = {};
    cBitStream out(buffer, sizeof buffer);
    gcSyncContext writing(gcSyncContext::kFullWrite);
    writing.BindWriter(&out, 0, true, 0);
    player.SyncState(writing);
    // Without this the check of the entity after the read would pass even if the read did nothing.
    player.entity = {};
    cBitStream in(buffer, sizeof buffer);
    gcSyncContext reading(gcSyncContext::kFullRead);
    reading.BindReader(&in, 0, false, 0);
    player.SyncState(reading);
    // Equal positions mean that the reader took exactly the bits the writer produced, so a block
    // following this one would start at the right bit.
    return {out.position, in.position};
}

TEST_F(Players, SyncStateRoundTripsTheEntityAndTheName) {
    gcEntity* entity = Entity({0x40, 0x41});
    gcPlayer& player = GetPlayer(1);
    player.entity = cObjectHandle::FromObject(entity);
    const auto [written, read] = FullRoundTrip(player);
    EXPECT_EQ(read, written);
    EXPECT_EQ(player.entity.Get(), entity);
    // SyncState ran twice, for the write and for the read, yet the player is set once and scripts
    // are enabled once.
    EXPECT_EQ(kit::Recorder().Matching({"setPlayer"}), std::vector<std::string>{"setPlayer 1"});
    EXPECT_EQ(ScriptEnableCount, 1);
}

// A player block as a peer sends it: present, not spawned, the entity's
// network id, then the name.
std::vector<uint8_t> PeerBlock(uint32_t entityNetId, const char* name) {
    std::vector<uint8_t> bytes(64);
    cBitStream out(bytes.data(), static_cast<int32_t>(bytes.size()));
    out.WriteBit(true);
    out.WriteBit(false);
    WriteCompactUInt32(out, entityNetId);
    out.WriteString(name);
    // Rounds the bit position up to whole bytes: 17 bits give (17 + 7) / 8 = 3. Cutting the spare
    // bytes off makes the end of the vector the end of the message, which the overflow test
    // depends on.
    bytes.resize(static_cast<size_t>((out.position + 7) / 8));
    return bytes;
}

// The name sent has 25 letters, A to Y, and the record keeps A to S. A long name is shortened and
// not refused, so the entity is taken as well and the stream reports no overflow.
TEST_F(Players, ANetworkReadTakesTheEntityAndNineteenCharactersOfTheName) {
    gcEntity* entity = Entity({0x50, 0x05});
    std::vector<uint8_t> bytes = PeerBlock(entity->id.NetId(), "ABCDEFGHIJKLMNOPQRSTUVWXY");
    cBitStream in(bytes.data(), static_cast<int32_t>(bytes.size()));
    gcSyncContext reading(gcSyncContext::kDeltaRead);
    reading.BindReader(&in, 0, false, 0);
    gcPlayer& player = GetPlayer(3);
    player.SyncState(reading);
    EXPECT_STREQ(player.name, "ABCDEFGHIJKLMNOPQRS");
    EXPECT_EQ(player.entity.Get(), entity);
    EXPECT_EQ(in.overflow, 0);
}

// The entity id comes before the name and is read whole, yet the entity stays empty too. A block
// is applied as a unit: the record may change only after the complete block was read without
// overflow.
TEST_F(Players, ABlockFromAnOverflowedStreamChangesNothing) {
    gcEntity* entity = Entity({0x60, 0x06});
    std::vector<uint8_t> bytes = PeerBlock(entity->id.NetId(), "Renamed");
    bytes.resize(bytes.size() - 2);  // the name runs past the end
    cBitStream in(bytes.data(), static_cast<int32_t>(bytes.size()));
    gcSyncContext reading(gcSyncContext::kDeltaRead);
    reading.BindReader(&in, 0, false, 0);
    gcPlayer& player = GetPlayer(4);
    player.SyncState(reading);
    EXPECT_NE(in.overflow, 0);
    EXPECT_STREQ(player.name, "Player4");
    EXPECT_EQ(player.entity.value, 0u);
}

// The recorder answers for the entity: its flags mark it as spawned, its template handle is the
// registered template, and the spawn call hands back the same entity. The read must resolve the
// template and then spawn with the entity's network id, once.
TEST_F(Players, SpawnedEntitiesTravelByTemplateAndNetworkId) {
    TestEntityTemplate* entityTemplate = Registered<TestEntityTemplate>({0x70, 0x07});
    objects.push_back(entityTemplate);
    gcEntity* entity = Entity({0x71, 0x17});
    kit::FlowRecorder& recorder = kit::Recorder();
    recorder.entityFlags = gcPlayer::kSpawnedEntity;
    recorder.entityTemplate = entityTemplate->GetHandle().value;
    recorder.spawned = entity;
    gcPlayer& player = GetPlayer(5);
    player.entity = cObjectHandle::FromObject(entity);
    FullRoundTrip(player);
    EXPECT_EQ(recorder.Matching({"spawnFromNetwork"}),
              std::vector<std::string>{"spawnFromNetwork " + std::to_string(entity->id.NetId())});
    EXPECT_EQ(player.entity.Get(), entity);
}

// Finding an object by its id is not enough, its class has to fit as well. Both halves name
// registered objects of the wrong class and must end with an empty entity handle.
TEST_F(Players, ObjectsOfOtherClassesCountAsUnresolved) {
    kit::StandaloneObject* notATemplate = Registered<kit::StandaloneObject>({0x80, 0x08});
    TestEntityTemplate* notAnEntity = Registered<TestEntityTemplate>({0x81, 0x18});
    objects.push_back(notATemplate);
    objects.push_back(notAnEntity);
    kit::FlowRecorder& recorder = kit::Recorder();
    gcPlayer& player = GetPlayer(6);

    // A plain entity id naming a template.
    std::vector<uint8_t> bytes = PeerBlock(notAnEntity->id.NetId(), "x");
    cBitStream in(bytes.data(), static_cast<int32_t>(bytes.size()));
    gcSyncContext reading(gcSyncContext::kDeltaRead);
    reading.BindReader(&in, 0, false, 0);
    player.SyncState(reading);
    EXPECT_EQ(player.entity.value, 0u);

    // A spawned entity whose template id names another class: nothing is spawned.
    recorder.entityFlags = gcPlayer::kSpawnedEntity;
    recorder.entityTemplate = notATemplate->GetHandle().value;
    gcEntity* entity = Entity({0x82, 0x28});
    // A spawn would deliver this valid entity, so the empty handle at the end shows that the spawn
    // was never asked for.
    recorder.spawned = entity;
    player.entity = cObjectHandle::FromObject(entity);
    FullRoundTrip(player);
    EXPECT_TRUE(recorder.Matching({"spawnFromNetwork"}).empty());
    EXPECT_EQ(player.entity.value, 0u);
}

// Connection 0x10002 is live and owns player 2, so it is sent the other seven records. 0x30003 is
// not live and gets nothing, and 0x10001 is live but not among the targets.
TEST_F(Players, SendingStatesSkipsConnectionsWithoutTheMapAndSeatsTheyOwn) {
    kit::FlowRecorder& recorder = kit::Recorder();
    recorder.liveConnections = {0x10001, 0x10002};
    GetPlayer(2).connection = 0x10002;
    const uint32_t targets[] = {0x10002, 0x30003};
    SendPlayerStates(2, targets, false);
    std::vector<std::string> expected;
    for (int32_t i = 0; i < kPlayerCount; ++i) {
        if (i != 2) expected.push_back("queuePlayerState " + std::to_string(0x10002) + " " + std::to_string(i));
    }
    EXPECT_EQ(recorder.Matching({"queuePlayerState"}), expected);
    recorder.calls.clear();
    recorder.connectionFilter = 0;  // the map is not loaded there
    SendPlayerStatesToAll(true);
    EXPECT_TRUE(recorder.calls.empty());
}

// ---- player strings ----

class PlayerStrings : public Players {
protected:
    // The expression lives in the script pool and the caller deletes it. A null index leaves the
    // expression without one, the case that PlayerIndex answers with -1.
    gcPlayerStrings* Strings(gcExpression* index) {
        auto* strings = static_cast<gcPlayerStrings*>(CreateInPool<gcPlayerStrings>(&trace.script.pool, nullptr));
        if (index != nullptr) strings->index.Set(index);
        return strings;
    }
};

// Script indices start at 1 and records at 0, so 8 names record 7. The name is cut to 19
// characters, "Renamed Player With", both in the record and in the text read back.
TEST_F(PlayerStrings, IndexOneIsTheFirstPlayerAndEightTheLast) {
    for (float value : {1.0f, 8.0f}) {
        gcPlayerStrings* strings = Strings(trace.script.Number(value));
        const int32_t player = static_cast<int32_t>(value) - 1;
        strings->SetText(u"Renamed Player With A Long Name");
        EXPECT_STREQ(GetPlayer(player).name, "Renamed Player With");
        // The dash shows whether GetText wrote to the buffer at all.
        char16_t text[32] = {u'-', 0};
        strings->GetText(text, 32);
        EXPECT_EQ(std::u16string(text), u"Renamed Player With");
        delete strings;
    }
}

TEST_F(PlayerStrings, IndicesOutsideThePlayersAddressNoRecord) {
    // 0 and 9 lie just outside 1 to 8. NaN and the values of 3e9 in size do not fit an int32_t,
    // and converting them is undefined in C++, so the range has to be checked on the float before
    // it is converted.
    for (float value : {0.0f, 9.0f, -3.0f, std::nanf(""), 3e9f, -3e9f}) {
        gcPlayerStrings* strings = Strings(trace.script.Number(value));
        strings->SetText(u"Nobody");
        char16_t text[8] = {u'-', 0};
        strings->GetText(text, 8);
        EXPECT_EQ(std::u16string(text), u"") << value << ": no player, the empty text";
        delete strings;
    }
    gcPlayerStrings* none = Strings(nullptr);
    EXPECT_EQ(none->PlayerIndex(), -1);
    delete none;
    // No "Nobody" may have landed in a neighbouring record, so all names are compared with the
    // untouched copies.
    for (int32_t i = 0; i < kPlayerCount; ++i) EXPECT_STREQ(GetPlayer(i).name, fresh[i].name);
}

TEST_F(PlayerStrings, TextShowsTheIndexAndAnUnnamedField) {
    gcValNumber* two = trace.script.Number(2.0f);
    std::string index;
    // The number's own text is used for the expectation, so the test does not depend on how
    // numbers are formatted.
    two->AppendText(index);
    gcPlayerStrings* strings = Strings(two);
    std::string text;
    strings->ToScriptText(text);
    EXPECT_EQ(text, "Player[" + index + "].???");
    gcPlayerStrings* none = Strings(nullptr);
    text.clear();
    none->ToScriptText(text);
    EXPECT_EQ(text, "Player[0].???");
    delete strings;
    delete none;
}

TEST_F(PlayerStrings, WriteThenReadKeepsTheIndexAndField) {
    gcPlayerStrings* strings = Strings(trace.script.Number(5.0f));
    strings->field = 0;
    cMemoryStream stream;
    strings->Write(stream);
    gcPlayerStrings* copy = Strings(nullptr);
    // A value unlike the written 0, so the field checked below must have come from the stream.
    copy->field = 9;
    cMemoryStream in(stream.Bytes());
    ASSERT_TRUE(copy->Read(in, &trace.script.pool));
    EXPECT_EQ(in.GetPosition(), in.GetSize());
    EXPECT_EQ(copy->field, 0u);
    EXPECT_EQ(copy->PlayerIndex(), 4);
    // Another version is skipped.
    std::vector<uint8_t> bytes = stream.Bytes();
    bytes[8] = 3;  // the outer chunk's version
    cMemoryStream other(bytes);
    EXPECT_FALSE(copy->Read(other, &trace.script.pool));
    // A refused chunk is still skipped to its end, so a reader can go on with whatever follows it.
    EXPECT_EQ(other.GetPosition(), other.GetSize());
    delete strings;
    delete copy;
}

}  // namespace
