// Who gets which entity's state: the state and acknowledgement walks, the
// join snapshot and the end of a local cinematic, over the recording
// network calls with a seeded NewUniqueWord.
#include "cCore/cGUID.h"
#include "cCore/cRandom.h"
#include "game/data/gcEnumeration.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityReplication.h"
#include "game/script/gcScriptGlobals.h"
#include "tests/kit/kitEntity.h"
#include "tests/kit/kitFlow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Host and client sessions differ by one flag beside the running one. Tests switch sides by
// assigning these to the global session flags.
constexpr uint32_t kHost = NetworkSessionRunning | NetworkSessionHost;
constexpr uint32_t kClient = NetworkSessionRunning | NetworkSessionClient;
// The recording calls' connections: player p is 100 + p, the server 77.
constexpr uint32_t kToPlayer1 = 101, kToPlayer2 = 102, kServer = 77;

class EntitySends : public testing::Test {
protected:
    void SetUp() override {
        kit::InstallRecordingFlow();
        // The connections the recording layer treats as present. A target outside this list, such
        // as 105 for player 5, receives nothing.
        kit::Recorder().liveConnections = {kToPlayer1, kToPlayer2, kServer};
        NetworkSessionFlags = kHost;
        SeedUniqueWord(1234);
        t = world.MakeTemplate("replicated");
        // These two values are a marker: TearDown expects to read exactly 5 and 6 again, which
        // holds only if no test code in between drew from the shared generator. The sends take
        // their chances from the unique words seeded above.
        SeedRandom(5, 6);
    }
    void TearDown() override {
        uint32_t seed = 0, counter = 0;
        GetRandomState(seed, counter);
        EXPECT_EQ(seed, 5u) << "the sends never draw from the shared generator";
        EXPECT_EQ(counter, 6u);
        NetworkSessionFlags = 0;
        kit::RemoveRecordingFlow();
    }
    gcEntity* Make(const char* name, uint32_t role = entityflags::RoleReplicated, int8_t owner = 0) {
        gcEntity* entity = world.Place(t, name);
        // The role bits are replaced and not added to, so the entity has exactly the role the test
        // names, whatever placing it had set. An owner of 0 is the host.
        entity->entityFlags = (entity->entityFlags & ~entityflags::Roles) | role;
        entity->networkOwner = owner;
        return entity;
    }
    // A spawned entity (the world deletes it), or one to delete by hand.
    gcEntity* Spawn(const char* name, uint32_t role = entityflags::RoleReplicated, bool spawned = true) {
        auto* entity = new gcEntity;
        entity->entityTemplate = t->GetHandle();
        entity->Initialise(nullptr, 0);
        entity->SetName(name);
        entity->ApplyTemplateState(nullptr, nullptr);
        // Set after the template state has been applied, so the requested role is the one that
        // stays.
        entity->entityFlags = (entity->entityFlags & ~entityflags::Roles) | role | (spawned ? entityflags::Spawned : 0);
        return entity;
    }
    static std::vector<std::string>& Log() { return kit::EntityLog(); }
    static int32_t Count(const std::string& line) {
        return int32_t(std::count(Log().begin(), Log().end(), line));
    }
    // Looks for the name between two spaces, where the log lines have it, so a longer name that
    // merely contains it does not count.
    static bool Mentions(const std::string& name) {
        return std::any_of(Log().begin(), Log().end(),
                           [&name](const std::string& line) { return line.find(" " + name + " ") != std::string::npos; });
    }

    kit::EntityWorld world;
    gcEntityTemplate* t = nullptr;
};

TEST_F(EntitySends, ALocalOnlyEntityIsNeverSentAcknowledgedOrAnnounced) {
    gcEntity* local = Spawn("local", entityflags::RoleLocal);
    // An owner and a steering player would make a replicated entity a candidate for states and
    // acknowledgements. Here only the local role keeps it out, on the host as well as on a client.
    local->networkOwner = 1;
    local->player = 0;
    const uint32_t connections[] = {kToPlayer1, kToPlayer2};
    for (uint32_t flags : {kHost, kClient}) {
        NetworkSessionFlags = flags;
        SendEntityStates(2, connections, true);
        // A connection gets its turn at acknowledgements with probability 1/2. Twenty walks make
        // it nearly certain that both had one, so the empty log means refusal and not chance.
        for (int32_t i = 0; i < 20; ++i) SendEntityAcks(2, connections);
        EXPECT_FALSE(SendEntityAckOrSpawn(local, kToPlayer1));
        SendJoinSnapshot(kToPlayer2);
    }
    EXPECT_FALSE(Mentions("local"));
}

TEST_F(EntitySends, OnTheHostThePeersOwnEntityGetsOnlyAcknowledgementsFromIt) {
    gcEntity* theirs = Make("theirs", entityflags::RoleReplicated, 1);
    theirs->player = 0;
    const uint32_t connections[] = {kToPlayer1, kToPlayer2};
    SendEntityStates(2, connections, true);
    // The owner already has the true state, so player 1 at connection 101 is left out while player
    // 2 at 102 gets it. Forced states use channel 2.
    EXPECT_EQ(Count("state theirs force 1 to 101 channel 2"), 0);
    EXPECT_EQ(Count("state theirs force 1 to 102 channel 2"), 1);
    Log().clear();
    EXPECT_TRUE(SendEntityAckOrSpawn(theirs, kToPlayer1));
    EXPECT_FALSE(SendEntityAckOrSpawn(theirs, kToPlayer2));
    EXPECT_EQ(Log(), std::vector<std::string>{"ack theirs to 101 channel 0"});
}

TEST_F(EntitySends, AClientSendsStateOnlyForWhatItOwnsAndAcknowledgesTheRest) {
    NetworkSessionFlags = kClient;
    // The local player decides ownership on a client: the entity with owner 2 is its own and goes
    // out as state, while the one with owner 0 is the host's and is only acknowledged.
    world.localPlayer = 2;
    gcEntity* mine = Make("mine", entityflags::RoleReplicated, 2);
    gcEntity* hosts = Make("hosts", entityflags::RoleReplicated, 0);
    mine->player = hosts->player = 0;
    const uint32_t connections[] = {kServer};
    SendEntityStates(1, connections, false);
    EXPECT_EQ(Log(), std::vector<std::string>{"state mine force 0 to 77 channel 0"});
    Log().clear();
    EXPECT_TRUE(SendEntityAckOrSpawn(hosts, kServer));
    EXPECT_FALSE(SendEntityAckOrSpawn(mine, kServer)) << "not spawned: nothing to announce";
    EXPECT_EQ(Log(), std::vector<std::string>{"ack hosts to 77 channel 0"});
}

TEST_F(EntitySends, StateWalksChooseByActivityAndSteering) {
    gcEntity* inactive = Make("inactive");
    gcEntity* unsteered = Make("unsteered");
    gcEntity* steered = Make("steered");
    gcEntity* carried = Make("carried");
    gcEntity* carrier = Make("carrier");
    for (gcEntity* entity : {unsteered, steered, carried, carrier}) {
        entity->entityFlags |= entityflags::Active;
    }
    steered->player = 0;
    carrier->player = 1;
    carried->AttachTo(carrier, -1, false);
    // Set again after attaching, so the entity counts as active whatever the attachment did to the
    // flag.
    carried->entityFlags |= entityflags::Active;
    const uint32_t connections[] = {kToPlayer2};
    constexpr int32_t kWalks = 400;
    // Seeded after the entities exist, so the first run starts from the same random state as the
    // repeat below however many words their creation used.
    SeedUniqueWord(1234);
    for (int32_t i = 0; i < kWalks; ++i) SendEntityStates(1, connections, false);
    EXPECT_EQ(Count("state steered force 0 to 102 channel 0"), kWalks);
    EXPECT_EQ(Count("state carried force 0 to 102 channel 0"), kWalks) << "its carrier is steered by player 1";
    // Out of 400 walks an inactive entity should be sent about 200 times and an active but
    // unsteered one about 300, each within 50. Steered ones are sent on every walk.
    EXPECT_NEAR(Count("state inactive force 0 to 102 channel 0"), kWalks / 2, kWalks / 8);
    EXPECT_NEAR(Count("state unsteered force 0 to 102 channel 0"), kWalks * 3 / 4, kWalks / 8);
    // The same seed gives the same choices.
    const std::vector<std::string> first = Log();
    Log().clear();
    SeedUniqueWord(1234);
    // The cursors decide where a walk starts, so they must be reset along with the seed. Otherwise
    // the same random words would fall on other entities.
    ResetEntitySendCursors();
    for (int32_t i = 0; i < kWalks; ++i) SendEntityStates(1, connections, false);
    EXPECT_EQ(Log(), first);
}

TEST_F(EntitySends, ACongestedChannelStopsTheWalkWhichResumesThereAndADestroyedEntityMovesTheCursorOn) {
    // Steered and active: each is sent whenever the walk reaches it.
    std::vector<gcEntity*> entities{Make("a"), Make("b"), Spawn("gone", entityflags::RoleReplicated, false), Make("c")};
    for (gcEntity* entity : entities) {
        entity->player = 0;
        entity->entityFlags |= entityflags::Active;
    }
    gcEntity* gone = entities[2];
    int32_t room = 2;
    // Counts down only when asked about player 2. With room at 2 the first two questions pass and
    // the third reports congestion, so exactly two states go out.
    world.congested = [&room](uint32_t connection) { return connection == kToPlayer2 && room-- <= 0; };
    const uint32_t connections[] = {kToPlayer2};
    SendEntityStates(1, connections, false);
    EXPECT_EQ(Log(), (std::vector<std::string>{"state a force 0 to 102 channel 0", "state b force 0 to 102 channel 0"}));
    // The cursor stands at the next entity; it leaves the ring and the cursor moves on to c.
    delete gone;
    Log().clear();
    room = 1;
    SendEntityStates(1, connections, false);
    EXPECT_EQ(Log(), std::vector<std::string>{"state c force 0 to 102 channel 0"});
    // Forced, congestion does not stop it: the snapshot, then every replicated entity.
    Log().clear();
    room = 0;
    SendEntityStates(1, connections, true);
    for (const char* name : {"a", "b", "c"}) {
        EXPECT_EQ(Count(std::string("state ") + name + " force 1 to 102 channel 2"), 1) << name;
    }
}

TEST_F(EntitySends, AtMostTwoAcknowledgementsAConnectionAndAFrame) {
    // Five entities at two acknowledgements a turn need three turns before each has had one, as
    // the last loop demands. A cursor that did not advance would keep serving the first two.
    for (const char* name : {"p", "q", "r", "s", "u"}) Make(name, entityflags::RoleReplicated, 1);
    const uint32_t connections[] = {kToPlayer1};
    int32_t walked = 0;
    for (int32_t i = 0; i < 10; ++i) {
        const size_t before = Log().size();
        SendEntityAcks(1, connections);
        const size_t sent = Log().size() - before;
        EXPECT_TRUE(sent == 0 || sent == 2) << sent;
        walked += sent != 0 ? 1 : 0;
    }
    EXPECT_GT(walked, 0);
    EXPECT_LT(walked, 10) << "each connection's turn comes with probability 1/2";
    // The cursor moves on: every entity got its acknowledgements in turn.
    for (const char* name : {"p", "q", "r", "s", "u"}) {
        EXPECT_GE(Count(std::string("ack ") + name + " to 101 channel 0"), 1) << name;
    }
}

TEST_F(EntitySends, TheJoinSnapshotAnnouncesSpawnsSendsSteeredStateAndSimulatedEntities) {
    Spawn("spawned");
    gcEntity* steered = Make("steered");
    steered->entityFlags |= entityflags::Active;
    steered->player = 0;
    // Active but steered by nobody, so it is missing from the expected log. The snapshot leaves
    // such an entity to the ordinary walks.
    Make("idle")->entityFlags |= entityflags::Active;
    Make("simulated", entityflags::RoleSimulated);
    Make("announced", entityflags::RoleSimulated | entityflags::RoleAnnounced);
    SendJoinSnapshot(kToPlayer2);
    // The order is part of the check: the spawn comes first, then the steered state, then the
    // simulated entities. The announced role moves a simulated entity from channel 0 to channel 2.
    EXPECT_EQ(Log(), (std::vector<std::string>{"spawn spawned to 102 channel 2", "state steered force 0 to 102 channel 0",
                                               "simulated simulated channel 0", "simulated announced channel 2"}));
}

TEST_F(EntitySends, TheEndOfALocalCinematicKeepsOrDestroysWhatItSpawned) {
    gcEntity* hostRoot = Make("hostRoot", entityflags::RoleReplicated, 0);
    gcEntity* peerRoot = Make("peerRoot", entityflags::RoleReplicated, 1);
    gcEntity* root = Make("root");
    gcEntity* underHost = Make("underHost");
    gcEntity* underPeer = Make("underPeer");
    underHost->AttachTo(hostRoot, -1, false);
    underPeer->networkOwner = 1;  // attached as the peer's, with its parent
    underPeer->AttachTo(peerRoot, -1, false);
    // Only the three entities under test are marked as spawned by the cinematic. The two parents
    // are not, which is why they count as lasting ones.
    for (gcEntity* entity : {root, underHost, underPeer}) entity->entityFlags |= entityflags::LocalCinematic;
    ResolveCinematicEntities();
    EXPECT_EQ(root->entityFlags & entityflags::LocalCinematic, 0u);
    EXPECT_EQ(underHost->entityFlags & entityflags::LocalCinematic, 0u);
    EXPECT_FALSE(root->IsDestroyed());
    EXPECT_TRUE(underPeer->IsDestroyed()) << "its parent is the peer's";

    // On a client (player 1): a root spawned in the cinematic goes; one under an entity the client
    // controls and that was not spawned in the cinematic stays.
    NetworkSessionFlags = kClient;
    world.localPlayer = 1;
    gcEntity* clientRoot = Make("clientRoot");
    gcEntity* underOwn = Make("underOwn");
    gcEntity* underCinematic = Make("underCinematic");
    gcEntity* cinematicParent = Make("cinematicParent", entityflags::RoleReplicated, 1);
    underOwn->networkOwner = underCinematic->networkOwner = 1;
    // peerRoot belongs to player 1, who is now the local player, so the parent that condemned
    // underPeer on the host keeps this child alive here.
    underOwn->AttachTo(peerRoot, -1, false);
    underCinematic->AttachTo(cinematicParent, -1, false);
    ASSERT_EQ(underOwn->parent, peerRoot);
    for (gcEntity* entity : {clientRoot, underOwn, underCinematic, cinematicParent}) {
        // cinematicParent is owned by the client just like peerRoot, but it is marked as well.
        // That alone makes the difference between underCinematic going and underOwn staying.
        entity->entityFlags |= entityflags::LocalCinematic;
    }
    ResolveCinematicEntities();
    EXPECT_TRUE(clientRoot->IsDestroyed());
    EXPECT_FALSE(underOwn->IsDestroyed());
    EXPECT_EQ(underOwn->entityFlags & entityflags::LocalCinematic, 0u);
    EXPECT_TRUE(underCinematic->IsDestroyed());
}

TEST_F(EntitySends, SendToOwnerRoutesByRoleAndSession) {
    auto record = [](gcEntity* entity, uint32_t connection, int32_t channel, void*) {
        kit::EntityLog().push_back("to owner " + kit::NameOf(entity) + " " + std::to_string(connection) + " " +
                                   std::to_string(channel));
    };
    gcEntity* hosts = Make("hosts", entityflags::RoleReplicated, 0);
    gcEntity* peers = Make("peers", entityflags::RoleReplicated, 2);
    gcEntity* gone = Make("gone", entityflags::RoleReplicated, 5);  // no such connection
    gcEntity* shared = Make("shared", entityflags::RoleSimulated, 0);
    // On the host an entity owned by 0 needs no message, and player 5 has no live connection, so
    // only peers reaches 102.
    for (gcEntity* entity : {hosts, peers, gone}) entity->SendToOwner(record, nullptr, 0);
    // The last argument excludes a connection. The owner is the excluded one here, so nothing is
    // sent. For the simulated entity it leaves out 101 and the call goes to the other live
    // connections, 102 and 77.
    peers->SendToOwner(record, nullptr, kToPlayer2);
    shared->SendToOwner(record, nullptr, kToPlayer1);
    NetworkSessionFlags = kClient;
    // On a client the path to the host's entity is the server connection, 77.
    hosts->SendToOwner(record, nullptr, 0);
    EXPECT_EQ(Log(), (std::vector<std::string>{"to owner peers 102 2", "to owner shared 102 2", "to owner shared 77 2",
                                               "to owner hosts 77 2"}));
}

TEST(EnumerationEntryText, NamesTheRootsEntryOrTheIndex) {
    gcEnumeration named;
    auto* entry = new gcEnumerationEntry;
    entry->SetName("sword");
    named.AddEntry(entry);
    gcEnumeration implicitOne;
    implicitOne.enumerationFlags = gcEnumeration::kImplicit;
    implicitOne.implicitCount = 4;
    char text[32] = {};
    GetEnumerationEntryText(&named, 0, text, sizeof text);
    EXPECT_STREQ(text, "sword");
    GetEnumerationEntryText(&named, 3, text, sizeof text);
    EXPECT_STREQ(text, "<none>");
    GetEnumerationEntryText(&implicitOne, 3, text, sizeof text);
    EXPECT_STREQ(text, "3");
}

}  // namespace
