// The session, player and map messages over a connected loopback pair: the
// bodies as written and read, who may make each apply, the player records a
// request binds, the join's steps, the leave, the region filter bits and the
// loaded-state answers.
#include "cCore/cBitStream.h"
#include "cCore/cRandom.h"
#include "game/entity/gcEntity.h"
#include "game/flow/gcCinematicInstance.h"
#include "game/flow/gcFlowLog.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcPlayer.h"
#include "game/flow/gcRegion.h"
#include "game/flow/gcRegionSet.h"
#include "game/script/gcScriptGlobals.h"
#include "network/nwConnection.h"
#include "network/nwMapMessages.h"
#include "network/nwMapSession.h"
#include "network/nwNetwork.h"
#include "network/nwPlayerMessages.h"
#include "network/nwSession.h"
#include "network/nwTimings.h"
#include "tests/game/flow/FlowTestKit.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitNet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

// A non-entity registered under a network id.
class NotAnEntity final : public cObject {
public:
    explicit NotAnEntity(cBase* owner = nullptr) : cObject(owner) {}
    BRZ_DECLARE_CLASS(NotAnEntity);
    void CopyFrom(const cBase*) override {}
};
BRZ_IMPLEMENT_CLASS(NotAnEntity, cObject, TypeId::gcEntityTemplate);

template <class T>
T* Registered(cGUID id) {
    auto* object = new T();
    object->id = id;
    object->flags |= cObject::kLoaded;
    EXPECT_TRUE(object->RegisterHandle());
    return object;
}

// One framed message: the body written by the message, then the header.
std::vector<uint8_t> Framed(nwMsg& message, uint32_t connection = 0) {
    uint8_t body[nwMsg::kScratchBytes] = {};
    cBitStream stream(body, sizeof body);
    stream.send = 1;
    message.Write(stream, 0, nwAddress{}, connection);
    const uint32_t length = uint32_t(stream.position + 7) / 8;
    const uint32_t id = message.GetMsgType()->id;
    std::vector<uint8_t> framed(length + 2);
    framed[0] = uint8_t(id | (length & 3) << 6);
    framed[1] = uint8_t(length >> 2);
    std::memcpy(framed.data() + 2, body, length);
    return framed;
}

// The ids of the framed messages queued on a connection's channel.
std::vector<uint32_t> QueuedIds(const nwConnection& connection, uint32_t channel = kGameChannel) {
    const nwChannel& c = connection.channels[channel];
    cBitStream stream(const_cast<uint8_t*>(c.buffer), c.ByteCount());
    std::vector<uint32_t> ids;
    while (stream.position + 16 <= c.stream.position) {
        uint32_t id = 0, length = 0;
        stream.ReadUInt(&id, 6, false);
        stream.ReadUInt(&length, 10, false);
        ids.push_back(id);
        stream.position = ((stream.position + 7) / 8 + int32_t(length)) * 8;
    }
    return ids;
}

class PlayerMessages : public FlowTest {
protected:
    kit::ConnectedPair pair;

    void SetUp() override {
        gcEntity::GetStaticType();
        NotAnEntity::GetStaticType();
        FlowTest::SetUp();
        ResetNetworkSeams();
        SetNetworkTimings();
        RegisterMessageTypes();
        ASSERT_TRUE(pair.Open());
        CurrentNetworkHandle = pair.hostNetwork;
        Host();
        for (int32_t i = 0; i < kPlayerCount; ++i) {
            gcPlayer& player = GetPlayer(i);
            player.controller = -1;
            player.connection = 0;
            player.entity = cObjectHandle{};
            player.isLocal = 1;
            player.isRemote = 0;
            player.remoteController = -1;
        }
    }
    void TearDown() override {
        delete map;
        for (cObject* object : objects) delete object;
        pair.Close();
        NetworkSessionFlags = 0;
        ResetNetworkSeams();
        FlowTest::TearDown();
    }
    void Host() {
        NetworkSessionFlags = NetworkSessionRunning | NetworkSessionHost;
        ServerConnectionHandle = 0;
    }
    void Client() {
        NetworkSessionFlags = NetworkSessionRunning | NetworkSessionClient;
        ServerConnectionHandle = pair.hostConnection;  // the peer in entry 0 plays the host
    }
    gcMap* LoadedMap(uint32_t serial) {
        map = new gcMap();
        map->flags |= cObject::kLoaded;
        map->id = {0xAB, 1};
        map->loadSerial = serial;
        return map;
    }
    gcEntity* Entity(cGUID id) {
        auto* entity = Registered<gcEntity>(id);
        objects.push_back(entity);
        return entity;
    }
    // Read as received on the host's connection to the client.
    void Deliver(nwMsg& message) {
        const std::vector<uint8_t> framed = Framed(message);
        cBitStream stream(const_cast<uint8_t*>(framed.data()), int32_t(framed.size()));
        nwReadMessage(stream, pair.hostNetwork, nwAddress{}, pair.hostConnection, nwMsgSource::Block);
    }
    nwConnection& Peer() { return *pair.HostSide(); }

    gcMap* map = nullptr;
    std::vector<cObject*> objects;
};

TEST_F(PlayerMessages, BodiesRoundTripAndANameKeepsItsFirstNineteen) {
    LoadedMap(6);
    gcMsgRequestPlayerId request;
    request.controllerSlot = -1;
    std::strcpy(request.name, "abcdefghijklmnopqrs");
    request.joinValue = 0.75f;
    request.loadSerial = 5;  // stale: read, not honoured
    // A 25-character name as a peer would send it.
    uint8_t body[64] = {};
    cBitStream out(body, sizeof body);
    out.WriteInt(2, 5, true);
    out.WriteString("ABCDEFGHIJKLMNOPQRSTUVWXY");
    out.WriteFloat(0.75f, true);
    out.WriteInt(5, 32, true);
    cBitStream in(body, (out.position + 7) / 8);
    gcMsgRequestPlayerId read;
    read.ReadAndApply(in, pair.hostNetwork, nwAddress{}, pair.hostConnection);
    EXPECT_FALSE(in.overflow);
    EXPECT_STREQ(read.name, "ABCDEFGHIJKLMNOPQRS");
    EXPECT_EQ(read.controllerSlot, 2);
    EXPECT_EQ(read.joinValue, 0.75f);
    EXPECT_EQ(read.loadSerial, 5u) << "the fields after the cut name read correctly";
    EXPECT_EQ(FindFreePlayerRecord(), 0) << "a stale serial gets no player";

    gcMsgLoadMap load;
    load.mapId = {1, 2};
    load.loadSerial = 0x80000001u;
    load.loadingScreenId = {3, 4};
    load.regionIds[0] = {5, 6};
    Client();
    Deliver(load);
    EXPECT_EQ(game->wantedMap, (cGUID{1, 2}));
    EXPECT_EQ(game->wantedLoadingScreen, (cGUID{3, 4}));
    EXPECT_EQ(game->loadSerial, 0x80000001u);
    EXPECT_NE(map->mapFlags & gcMap::kEndRequested, 0u) << "another serial ends the client's map";
}

// Every body cut at every length applies nothing: a peer's load, request,
// assignment and seed, each checked by what it would change.
TEST_F(PlayerMessages, ABodyCutAtAnyLengthAppliesNothing) {
    LoadedMap(6);
    gcEntity* entity = Entity({7, 1});
    gcMsgLoadMap load;
    load.mapId = {1, 2};
    load.loadSerial = 9;
    load.regionIds[1] = {3, 4};
    gcMsgRequestPlayerId request;
    request.loadSerial = 6;
    std::strcpy(request.name, "Guest");
    gcMsgAssignPlayerId assign;
    assign.playerIndex = 1;
    assign.entity = cObjectHandle::FromObject(entity);
    std::strcpy(assign.name, "Remote");
    gcMsgSynchronize sync;
    SeedRandom(99, 3);
    const std::vector<uint8_t> syncFramed = Framed(sync);  // carries (99, 3)
    struct Case {
        nwMsg* message;
        bool client;
        bool (*changed)(gcGame& game);
    };
    const Case cases[] = {
        {&load, true, [](gcGame& g) { return g.wantedMap == cGUID{1, 2} || g.loadSerial == 9u; }},
        {&request, false, [](gcGame&) { return FindFreePlayerRecord() != 0; }},
        {&assign, true, [](gcGame&) { return GetPlayer(1).entity.Get() != nullptr || GetPlayer(1).controller != -1; }},
        {&sync, true, [](gcGame&) {
             uint32_t seed = 0, counter = 0;
             GetRandomState(seed, counter);
             return seed != 1u || counter != 0u;
         }},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> framed = c.message == &sync ? syncFramed : Framed(*c.message);
        const uint32_t body = uint32_t(framed.size()) - 2;
        c.client ? Client() : Host();
        for (uint32_t cut = 0; cut < body; ++cut) {
            SeedRandom(1, 0);
            std::vector<uint8_t> bytes(framed.begin(), framed.begin() + 2 + cut);
            bytes[0] = uint8_t((bytes[0] & 0x3F) | (cut & 3) << 6);
            bytes[1] = uint8_t(cut >> 2);
            nwReadMessages(bytes.data(), uint32_t(bytes.size()), pair.hostNetwork, nwAddress{}, pair.hostConnection);
            EXPECT_FALSE(c.changed(*game)) << "id " << int(c.message->GetMsgType()->id) << " cut to " << cut;
        }
        SeedRandom(1, 0);
        nwReadMessages(framed.data(), uint32_t(framed.size()), pair.hostNetwork, nwAddress{}, pair.hostConnection);
        EXPECT_TRUE(c.changed(*game)) << "id " << int(c.message->GetMsgType()->id) << " whole";
    }
}

TEST_F(PlayerMessages, SynchronizeBringsTheGeneratorsIntoStep) {
    Peer().filterMask = 1;
    BroadcastSynchronize(12345, 7);
    EXPECT_NE(NetworkSessionFlags & NetworkSessionRandomSeeded, 0u);
    const nwChannel& channel = Peer().channels[kGameChannel];
    std::vector<uint8_t> block(channel.buffer, channel.buffer + channel.ByteCount());
    EXPECT_EQ(QueuedIds(Peer()), (std::vector<uint32_t>{gcMsgSynchronize::kId}));
    std::vector<uint32_t> host;
    for (int i = 0; i < 1000; ++i) host.push_back(Random());
    SeedRandom(1, 0);  // the client's own state
    Client();
    nwReadMessages(block.data(), uint32_t(block.size()), pair.hostNetwork, nwAddress{}, pair.hostConnection);
    std::vector<uint32_t> client;
    for (int i = 0; i < 1000; ++i) client.push_back(Random());
    EXPECT_EQ(client, host);
}

// Host-to-client messages sent by a client to the host change nothing there.
TEST_F(PlayerMessages, HostToClientMessagesFromAClientChangeNothingOnTheHost) {
    LoadedMap(6);
    game->wantedMap = {9, 9};
    game->loadSerial = 6;
    Host();
    gcMsgLoadMap load;
    load.mapId = {1, 1};
    load.loadSerial = 3;
    Deliver(load);
    gcEntity* entity = Entity({7, 1});
    gcMsgAssignPlayerId assign;
    assign.playerIndex = 0;
    assign.controllerSlot = 0;
    assign.entity = cObjectHandle::FromObject(entity);
    gcMsgConnected connected;
    connected.playerNumber = 3;
    gcMsgSynchronize sync;
    gcMsgCheckSynchronization check;
    std::vector<uint8_t> block;
    for (nwMsg* message : std::initializer_list<nwMsg*>{&assign, &connected, &sync, &check}) {
        const std::vector<uint8_t> framed = Framed(*message);  // writing 34 and 35 reads the generator
        block.insert(block.end(), framed.begin(), framed.end());
    }
    SeedRandom(44, 0);
    const uint32_t expected = Random();
    SeedRandom(44, 0);
    nwReadMessages(block.data(), uint32_t(block.size()), pair.hostNetwork, nwAddress{}, pair.hostConnection);

    EXPECT_EQ(game->wantedMap, (cGUID{9, 9}));
    EXPECT_EQ(game->loadSerial, 6u);
    EXPECT_EQ(map->mapFlags & gcMap::kEndRequested, 0u);
    EXPECT_EQ(Random(), expected) << "the generator was not reseeded, nor drawn from";
    EXPECT_EQ(GetPlayer(0).entity.Get(), nullptr);
    EXPECT_EQ(LocalPlayerNumber, 0);
}

TEST_F(PlayerMessages, AssignPlayerIdChecksIndexSlotAndTheEntitysClass) {
    LoadedMap(6);
    Client();
    gcEntity* entity = Entity({7, 1});
    auto* impostor = Registered<NotAnEntity>({8, 0});  // network id 8
    objects.push_back(impostor);
    struct Case {
        int32_t index, slot;
        bool applies;
    };
    for (const Case c : {Case{8, 0, false}, Case{-1, 0, false}, Case{2, 4, false}, Case{2, 0, true}}) {
        gcMsgAssignPlayerId assign;
        assign.playerIndex = c.index;
        assign.controllerSlot = c.slot;
        assign.entity = cObjectHandle::FromObject(entity);
        std::strcpy(assign.name, "Remote");
        Deliver(assign);
        for (int32_t i = 0; i < kPlayerCount; ++i) {
            const bool bound = GetPlayer(i).entity.Get() == entity;
            EXPECT_EQ(bound, c.applies && i == c.index) << c.index << " " << c.slot << " player " << i;
        }
    }
    EXPECT_STREQ(GetPlayer(2).name, "Remote");
    // An id that names another class binds no entity.
    gcMsgAssignPlayerId assign;
    assign.playerIndex = 3;
    assign.controllerSlot = 0;
    assign.entity = cObjectHandle::FromObject(impostor);
    Deliver(assign);
    EXPECT_EQ(GetPlayer(3).entity.Get(), nullptr);

    gcMsgConnected connected;
    for (int32_t number : {0, -1, 9}) {
        connected.playerNumber = number;
        Deliver(connected);
        EXPECT_EQ(LocalPlayerNumber, 0) << number;
    }
    connected.playerNumber = 2;
    Deliver(connected);
    EXPECT_EQ(LocalPlayerNumber, 2);
}

TEST_F(PlayerMessages, RequestsBindRecordsOncePerSlotAndAFullHostCloses) {
    LoadedMap(6);
    gcMsgRequestPlayerId request;
    request.loadSerial = 6;
    request.controllerSlot = 0;
    std::strcpy(request.name, "Guest");
    request.joinValue = 2.0f;
    Deliver(request);
    Deliver(request);  // a repeat reuses the record
    EXPECT_EQ(GetPlayer(0).connection, pair.hostConnection);
    EXPECT_EQ(GetPlayer(0).isRemote, 1);
    EXPECT_EQ(GetPlayer(0).isLocal, 0);
    EXPECT_EQ(GetPlayer(0).remoteController, 0);
    EXPECT_STREQ(GetPlayer(0).name, "Guest");
    EXPECT_EQ(GetPlayer(0).joinValue, 2.0f);
    EXPECT_EQ(FindFreePlayerRecord(), 1);
    request.controllerSlot = 9;  // outside -1..3
    Deliver(request);
    EXPECT_EQ(FindFreePlayerRecord(), 1);

    // The join waits for the map bit; a disconnect frees the record next frame.
    UpdateNetworkPlayers(20);
    EXPECT_EQ(GetPlayer(0).isRemote, 1) << "no filter bit 0: the join waits";
    Peer().Close();
    pair.Host()->Update(1);
    UpdateNetworkPlayers(20);
    EXPECT_EQ(GetPlayer(0).isRemote, 0);
    EXPECT_EQ(GetPlayer(0).isLocal, 1);
    EXPECT_EQ(FindFreePlayerRecord(), 0);
}

TEST_F(PlayerMessages, NoFreeRecordClosesTheRequester) {
    LoadedMap(6);
    for (int32_t i = 0; i < kPlayerCount; ++i) GetPlayer(i).controller = 0;
    gcMsgRequestPlayerId request;
    request.loadSerial = 6;
    Deliver(request);
    EXPECT_EQ(Peer().state, nwConnection::kClosed);
}

TEST_F(PlayerMessages, TheJoinSendsStateSnapshotAndAssignmentThenHandsTheEntityOver) {
    LoadedMap(6);
    gcEntity* entity = Entity({5, 0});
    gcPlayer& player = GetPlayer(0);
    player.entity = cObjectHandle::FromObject(entity);
    ASSERT_TRUE(AssignPlayerRecord(pair.hostConnection, 1, "Guest", 0.5f));
    std::vector<float> joining;
    trace.Mark(game->GetEvent(gcGame::OnPlayerJoining), 1);
    trace.Mark(map->events[gcMap::OnPlayerJoining], 2);
    trace.Mark(game->GetEvent(gcGame::OnPlayerJoined), 3);
    trace.Mark(map->events[gcMap::OnPlayerJoined], 4);
    Peer().filterMask |= 1;
    UpdateNetworkPlayers(20);
    EXPECT_EQ(trace.Order(), "1234");
    EXPECT_EQ(player.isRemote, 0);
    EXPECT_EQ(player.isAssigning, 0);
    EXPECT_EQ(entity->networkOwner, int8_t((pair.hostConnection & 0xFF) + 1));
    const std::vector<uint32_t> ids = QueuedIds(Peer());
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.front(), gcMsgUpdateGameState::kId);
    EXPECT_NE(std::find(ids.begin(), ids.end(), gcMsgUpdateMapState::kId), ids.end());
    EXPECT_NE(std::find(ids.begin(), ids.end(), gcMsgAssignPlayerId::kId), ids.end());
}

TEST_F(PlayerMessages, WithSessionBitThreeTheJoinSendsNoState) {
    LoadedMap(6);
    NetworkSessionFlags |= NetworkSessionConfigured;
    GetPlayer(0).entity = cObjectHandle::FromObject(Entity({5, 0}));
    ASSERT_TRUE(AssignPlayerRecord(pair.hostConnection, 0, "Guest", 0.0f));
    Peer().filterMask |= 1;
    UpdateNetworkPlayers(20);
    const std::vector<uint32_t> ids = QueuedIds(Peer());
    EXPECT_EQ(std::count(ids.begin(), ids.end(), uint32_t(gcMsgUpdateGameState::kId)), 0);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), uint32_t(gcMsgUpdateMapState::kId)), 0);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), uint32_t(gcMsgAssignPlayerId::kId)), 1);
}

TEST_F(PlayerMessages, TheGreetingNamesThePlayerTheStateAndTheMap) {
    OnClientAccepted(pair.hostConnection);
    const std::vector<uint32_t> ids = QueuedIds(Peer());
    // The game state goes only when the game wrote something.
    ASSERT_GE(ids.size(), 2u);
    EXPECT_EQ(ids.front(), gcMsgConnected::kId);
    EXPECT_EQ(ids.back(), gcMsgLoadMap::kId);
}

TEST_F(PlayerMessages, RegionFilterBitsStopAtIndexFourteen) {
    const std::pair<int32_t, uint32_t> cases[] = {{-1, 0}, {0, 2}, {1, 4}, {14, 0x8000}, {15, 0}, {30, 0}, {31, 0}, {400, 0}};
    for (const auto& [index, bit] : cases) EXPECT_EQ(RegionFilterBit(index), bit) << index;
}

TEST_F(PlayerMessages, ALoadedStateWithAnOldSerialIsAnsweredWithTheMap) {
    LoadedMap(6);
    game->loadSerial = 6;
    gcMsgLoadedState state;
    state.requestReply = 1;
    state.mapId = map->id;
    state.loadSerial = 5;
    Deliver(state);
    EXPECT_EQ(QueuedIds(Peer()), (std::vector<uint32_t>{gcMsgLoadMap::kId}));
    EXPECT_EQ(Peer().filterMask & 0xFFFFu, 0u);
    state.requestReply = 0;
    Deliver(state);
    EXPECT_EQ(QueuedIds(Peer()).size(), 1u) << "without the reply bit no answer";
    EXPECT_EQ(Peer().filterMask & 1u, 1u) << "and the map bit is set";
}

// The ids a running map reports while a region request is pending: each
// pending id (listed in request order) at the slot listed with it, every
// other slot as it holds. A streamed region for slot 1 must not be reported
// as wanted in slot 0, or a client unloads the region it shares with the host.
TEST_F(PlayerMessages, ALoadedStateReportsEachPendingRegionAtItsListedSlot) {
    LoadedMap(6);
    map->mapFlags |= gcMap::kRunning;
    gcRegion held;
    held.id = {0x52, 1};
    const cGUID far = {0x52, 2}, other = {0x52, 3};
    struct Case {
        const char* name;
        bool slotZeroHeld;
        int32_t count;
        cGUID pending[2];
        int32_t slots[2];
        cGUID reported[2];
    };
    const Case cases[] = {
        {"streamed into the empty second slot", true, 1, {far, {}}, {1, -1}, {held.id, far}},
        {"replacing the first slot", true, 1, {far, {}}, {0, -1}, {far, {}}},
        {"both slots, listed in slot order", false, 2, {far, other}, {0, 1}, {far, other}},
        {"nothing pending", true, 0, {}, {-1, -1}, {held.id, {}}},
    };
    for (const Case& c : cases) {
        map->regionSlots[0] = c.slotZeroHeld ? &held : nullptr;
        map->pendingLoadCount = map->pendingUnloadCount = c.count;
        for (int32_t k = 0; k < gcMap::kSlotCount; ++k) {
            map->pendingRegionIds[k] = c.pending[k];
            map->pendingSlots[k] = c.slots[k];
        }
        const gcMsgLoadedState state = LoadedStateFromMap(false);
        EXPECT_EQ(state.running, 1u) << c.name;
        EXPECT_EQ(state.regionIds[0], c.reported[0]) << c.name;
        EXPECT_EQ(state.regionIds[1], c.reported[1]) << c.name;
    }
    map->regionSlots[0] = nullptr;
    map->pendingLoadCount = map->pendingUnloadCount = 0;
}

// The host reports its map before it runs with zero region ids: a client
// must keep its regions then, and follow the ids once the host's map runs.
TEST_F(PlayerMessages, AClientFollowsOnlyARunningHostsRegions) {
    Client();
    LoadedMap(6);
    gcRegion held;
    held.id = {0x52, 1};
    for (const uint8_t running : {uint8_t{0}, uint8_t{1}}) {
        map->regionSlots[0] = &held;
        map->pendingLoadCount = map->pendingUnloadCount = 0;
        gcMsgLoadedState state;
        state.mapId = map->id;
        state.loadSerial = map->loadSerial;
        state.running = running;
        Deliver(state);
        EXPECT_EQ(map->pendingUnloadCount > 0, running != 0) << "running " << int(running);
        EXPECT_EQ((map->mapFlags & gcMap::kPeersLoaded) != 0, running != 0) << "running " << int(running);
    }
    map->regionSlots[0] = nullptr;
    map->pendingLoadCount = map->pendingUnloadCount = 0;
    map->mapFlags &= ~gcMap::kBlockingRegionLoad;
}

// A running client told the regions it already has reports its loaded state
// back as a plain report: asking for an answer again would make the host's
// answer start the same request, and the two machines would echo reports
// every frame until the client's resend queue overflowed.
TEST_F(PlayerMessages, AClientsReportAfterARegionRequestAsksForNoAnswer) {
    const gcNetworkServices saved = FlowServices().network;
    InstallNetworkServices(NetworkSessionServices());  // the map's report goes through the session
    Client();
    LoadedMap(6);
    map->mapFlags |= gcMap::kRunning;
    gcMsgLoadedState state;  // the host's answer: no reply asked
    state.mapId = map->id;
    state.loadSerial = map->loadSerial;
    state.running = 1;
    state.regionIds[0] = {0x52, 1};  // in none of the map's sets: nothing to load
    state.regionIds[1] = {0x52, 2};
    Deliver(state);
    ASSERT_EQ(map->pendingLoadCount, 0);
    const std::vector<uint32_t> queued = QueuedIds(Peer());
    ASSERT_EQ(std::count(queued.begin(), queued.end(), gcMsgLoadedState::kId), 1) << "the request's report";
    // Each queued report's first body bit is its request-reply bit.
    const nwChannel& c = Peer().channels[kGameChannel];
    cBitStream stream(const_cast<uint8_t*>(c.buffer), c.ByteCount());
    std::vector<uint32_t> replyBits;
    while (stream.position + 16 <= c.stream.position) {
        uint32_t id = 0, length = 0, reply = 0;
        stream.ReadUInt(&id, 6, false);
        stream.ReadUInt(&length, 10, false);
        const int32_t next = ((stream.position + 7) / 8 + int32_t(length)) * 8;
        stream.ReadUInt(&reply, 1, false);
        if (id == gcMsgLoadedState::kId) replyBits.push_back(reply);
        stream.position = next;
    }
    EXPECT_EQ(replyBits, (std::vector<uint32_t>{0u}));
    InstallNetworkServices(saved);
}

// A map of 20 region ids: regions past index 14 have no filter bit and are
// neither required nor reported.
TEST_F(PlayerMessages, APeerLackingARegionMakesAreAllPeersLoadedFalse) {
    SetMaxConnections(1);
    map = game->CreateMap({0xAB, 1}, 1);
    ASSERT_NE(map, nullptr);
    map->flags |= cObject::kLoaded;
    ASSERT_TRUE(map->regionSetGroups.Resize(1));
    auto* group = static_cast<gcRegionSetGroup*>(CreateInPool<gcRegionSetGroup>(cMemPool::FindOwner(map), map));
    map->regionSetGroups.SetElement(0, group);
    ASSERT_TRUE(group->elements.Resize(10));
    for (uint32_t i = 0; i < 10; ++i) {
        auto* set = static_cast<gcRegionSet*>(CreateInPool<gcRegionSet>(cMemPool::FindOwner(group), group));
        set->regionIds[0] = {0x52, 2 * i};
        set->regionIds[1] = {0x52, 2 * i + 1};
        group->elements.SetElement(i, set);
    }
    ASSERT_EQ(map->FindLoadedObjectIndex({0x52, 17}), 17);
    gcRegion first, far;
    first.id = {0x52, 1};
    far.id = {0x52, 17};
    map->regionSlots[0] = &first;
    map->regionSlots[1] = &far;
    EXPECT_EQ(RequiredFilterBits(*map), 1u | 4u);
    struct Case {
        uint32_t mask;
        bool loaded;
    };
    for (const Case c : {Case{1u | 4u, true}, Case{1u, false}, Case{0u, true}, Case{4u, true}}) {
        Peer().filterMask = c.mask;
        EXPECT_EQ(AreAllPeersLoaded(), c.loaded) << c.mask;
    }
    // The client reports both: only the region with a bit is recorded.
    gcMsgLoadedState state;
    state.mapId = map->id;
    state.loadSerial = map->loadSerial;
    game->loadSerial = map->loadSerial;
    state.regionIds[0] = first.id;
    state.regionIds[1] = far.id;
    Peer().filterMask = 0x10000u;  // above the low 16 bits: kept
    Deliver(state);
    EXPECT_EQ(Peer().filterMask, 0x10000u | 1u | 4u);
    map->regionSlots[0] = map->regionSlots[1] = nullptr;
}

// The sender's connection must exist: a cinematic's end from a connection
// gone by then resets nothing.
TEST_F(PlayerMessages, ACinematicEndResetsOnlyALiveSendersState) {
    gcMsgCinematicEnded ended;
    uint8_t byte = 0;
    cBitStream empty(&byte, 0);
    GetPlayer(0).syncRecord.slots[0].checksum = 77;
    GetPlayer(0).syncRecord.slots[1].checksum = 77;
    ended.ReadAndApply(empty, pair.hostNetwork, nwAddress{}, 0x12345601u);  // no such connection
    EXPECT_EQ(GetPlayer(0).syncRecord.slots[1].checksum, 77);
    const int32_t slot = int32_t(pair.hostConnection & 0xFF);
    GetPlayer(0).syncRecord.slots[slot].checksum = 77;
    ended.ReadAndApply(empty, pair.hostNetwork, nwAddress{}, pair.hostConnection);
    EXPECT_EQ(GetPlayer(0).syncRecord.slots[slot].checksum, 0) << "the live sender's slot is forgotten";
}

// The flow's cinematic entries: the play message goes only to peers that
// hold the map (filter 1), the end of a local cinematic to every peer, both
// on the game channel.
TEST_F(PlayerMessages, TheCinematicEntriesQueueOnTheGameChannelByFilter) {
    const gcNetworkServices entries = NetworkSessionServices();
    ASSERT_NE(entries.broadcastPlayCinematic, nullptr);
    ASSERT_NE(entries.broadcastCinematicEnded, nullptr);
    gcPlayCinematicFields fields;
    fields.kind = 1;
    fields.streamedId = {0xC1, 3};
    fields.streamed = true;
    constexpr uint32_t kPlay = gcMsgPlayCinematic::kId, kEnded = gcMsgCinematicEnded::kId;
    Peer().filterMask = 0;
    entries.broadcastPlayCinematic(fields);
    entries.broadcastCinematicEnded();
    EXPECT_EQ(QueuedIds(Peer()), (std::vector<uint32_t>{kEnded})) << "no map: no play message";
    Peer().filterMask = 1;
    entries.broadcastPlayCinematic(fields);
    entries.broadcastCinematicEnded();
    EXPECT_EQ(QueuedIds(Peer()), (std::vector<uint32_t>{kEnded, kPlay, kEnded}));
}

// A reset clears the low filter bits of the one connection it is written
// for, and the sender's on receipt; the body reads back whole.
TEST_F(PlayerMessages, APlayedCinematicsResetClearsTheLowFilterBits) {
    std::vector<std::string> flowLines;
    SetFlowLogSink([&flowLines](const std::string& line) { flowLines.push_back(line); });
    LoadedMap(6);
    gcEntity* subject = Entity({7, 1});
    gcMsgPlayCinematic play;
    play.kind = 1;
    play.streamedId = {0xC1, 2};
    play.subject = cObjectHandle::FromObject(subject);
    play.reset = 1;
    play.argument = 2.5f;
    Peer().filterMask = 0x10003u;
    Peer().SendMessage(kGameChannel, play, 0);
    EXPECT_EQ(Peer().filterMask, 0x10000u) << "written for the connection";
    const std::vector<uint8_t> framed = Framed(play);
    Peer().filterMask = 0x10003u;
    Client();
    gcMsgPlayCinematic read;
    cBitStream body(const_cast<uint8_t*>(framed.data()) + 2, int32_t(framed.size()) - 2);
    read.ReadAndApply(body, pair.hostNetwork, nwAddress{}, pair.hostConnection);
    EXPECT_EQ(Peer().filterMask, 0x10000u) << "the sender's on receipt";
    EXPECT_EQ(read.streamedId, (cGUID{0xC1, 2}));
    EXPECT_EQ(read.subject.Get(), subject);
    EXPECT_EQ(read.argument, 2.5f);
    // The flow plays what the message names: here no cinematic, so one line.
    SetFlowLogSink(nullptr);
    EXPECT_EQ(flowLines, std::vector<std::string>{"play-cinematic message: the handle names no cinematic, ignored"});
}

// A region's state for a region not held, and a region load on a map that
// does not run, apply nothing; the block reads on after each.
TEST_F(PlayerMessages, RegionMessagesForRegionsNotHeldOrAMapNotRunningSkip) {
    LoadedMap(6);
    Client();
    gcMsgUpdateRegionState region;
    region.regionId = {0x52, 9};
    region.force = 1;
    gcMsgLoadRegions load;
    load.regionIds[0] = {0x52, 1};
    gcMsgConnected connected;
    connected.playerNumber = 2;
    std::vector<uint8_t> block;
    for (nwMsg* message : std::initializer_list<nwMsg*>{&region, &load, &connected}) {
        std::vector<uint8_t> framed = Framed(*message);
        if (message == &region) framed.push_back(0xFF);  // a state the reader must not reach
        framed[0] = uint8_t((framed[0] & 0x3F) | ((framed.size() - 2) & 3) << 6);
        framed[1] = uint8_t((framed.size() - 2) >> 2);
        block.insert(block.end(), framed.begin(), framed.end());
    }
    nwReadMessages(block.data(), uint32_t(block.size()), pair.hostNetwork, nwAddress{}, pair.hostConnection);
    EXPECT_TRUE(map->pendingRegionIds[0].IsNull()) << "the map does not run";
    EXPECT_EQ(LocalPlayerNumber, 2) << "the block read on past both";
}

}  // namespace
