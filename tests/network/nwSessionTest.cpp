// The network session without a network object: the globals, the start and
// end with the program, the authority under each flag combination, the
// options that would start a session, and the per-frame steps' paths.
#include "network/nwNetwork.h"
#include "network/nwSession.h"

#include "cCore/cCommandLine.h"
#include "cCore/cMemPool.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcPlayer.h"
#include "game/script/gcScriptGlobals.h"
#include "network/nwLobby.h"
#include "tests/game/flow/FlowTestKit.h"
#include "tests/kit/kit.h"

#include <gtest/gtest.h>

namespace {

// The session flags and seams are globals that outlive a test, so they are cleared both before and
// after each one.
class NetworkSession : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        ResetNetworkSeams();
        NetworkSessionFlags = 0;
    }
    void TearDown() override {
        NetworkSessionFlags = 0;
        ResetNetworkSeams();
        SetCommandLine(nullptr);
        FlowTest::TearDown();
    }
};

struct Authority {
    const char* name;
    uint32_t flags;
    bool authority;
};
// The running bit decides first: without it the local game has authority, even with a stale host
// bit. While a session runs, the host bit is needed, so running without a role gives none.
const Authority kAuthority[] = {
    {"NoSession", 0, true},
    {"Host", NetworkSessionRunning | NetworkSessionHost, true},
    {"Client", NetworkSessionRunning | NetworkSessionClient, false},
    {"RunningWithoutRole", NetworkSessionRunning, false},
    {"StaleHostBitWithoutSession", NetworkSessionHost, true},
};
class AuthorityCase : public testing::TestWithParam<Authority> {};

TEST_P(AuthorityCase, FollowsTheSessionBits) {
    NetworkSessionFlags = GetParam().flags;
    EXPECT_EQ(IsNetworkAuthority(), GetParam().authority);
    // This suite does not use the fixture above, so it puts the flags back itself.
    NetworkSessionFlags = 0;
}
INSTANTIATE_TEST_SUITE_P(nwSession, AuthorityCase, testing::ValuesIn(kAuthority), kit::CaseName());

TEST_F(NetworkSession, StartUpMakesThePoolAndAStartedLobbyShutdownReleasesThem) {
    auto& lobby = static_cast<nwLobby&>(GetLobby());
    // Both error codes start nonzero so that the zeros below can only come from the initialise
    // call.
    lobby.errorCode = 7;
    NetworkErrorCode = 3;
    ASSERT_TRUE(nwInitialise());
    EXPECT_EQ(lobby.errorCode, 0u);
    EXPECT_EQ(NetworkErrorCode, 0u);
    cMemPool* pool = nwGetNetworkPool();
    ASSERT_NE(pool, nullptr);
    EXPECT_STREQ(pool->name, "nwNetwork");
    EXPECT_EQ(nwGetNetworkPool(), pool) << "one pool, made once";
    // A joined game is faked in the lobby; shutdown must leave it and set the selection back to
    // -1, meaning none.
    lobby.inGame = 1;
    lobby.selectedGame = 2;
    nwShutdown();
    EXPECT_EQ(lobby.inGame, 0u);
    EXPECT_EQ(lobby.selectedGame, -1);
    EXPECT_EQ(CurrentNetworkHandle, 0u);
}

TEST_F(NetworkSession, EndingWithoutASessionChangesNothingWithOneKeepsTheConfiguredBit) {
    // The running bit is missing, so ending returns without touching the host bit or the player
    // number.
    NetworkSessionFlags = NetworkSessionConfigured | NetworkSessionHost;
    LocalPlayerNumber = -1;
    EndNetworkSession();
    EXPECT_EQ(NetworkSessionFlags, NetworkSessionConfigured | NetworkSessionHost) << "no session: nothing";
    EXPECT_EQ(LocalPlayerNumber, -1);
    // 0x1F sets the five lowest flags, the running bit among them; after the end only the
    // configured bit remains.
    NetworkSessionFlags = 0x1F;
    auto& lobby = static_cast<nwLobby&>(GetLobby());
    lobby.inGame = 1;
    EndNetworkSession();
    EXPECT_EQ(NetworkSessionFlags, NetworkSessionConfigured);
    EXPECT_EQ(LocalPlayerNumber, 0);
    EXPECT_EQ(lobby.inGame, 0u) << "the lobby's game is left";
}

TEST_F(NetworkSession, PerFrameStepsWithoutANetworkSayNothing) {
    kit::CoreLogLines log;
    const gcNetworkServices network = NetworkSessionServices();
    // The three rows are no session, a host and a session without a role. In each the session has
    // no network object, and the calls must neither fail nor log.
    for (uint32_t flags :
         {0u, uint32_t(NetworkSessionRunning | NetworkSessionHost), uint32_t(NetworkSessionRunning)}) {
        NetworkSessionFlags = flags;
        network.updateSession(20);
        network.setConnectionFilterBits(1, 0xFFFF);
        network.sendGameStateToPeers(true);
        network.flushAll();
        EXPECT_FALSE(network.hasNetwork());
    }
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(NetworkSession, APlayersEntityCountsTicksOnlyWhileNoCinematicPlaysAndTheMapIsNotReady) {
    kit::PlainObject entity;
    entity.id = {0x50, 1};
    // The handle must be registered before the player can refer to the entity through it.
    ASSERT_TRUE(entity.RegisterHandle());
    GetPlayer(2).entity = entity.GetHandle();
    GetPlayer(2).savedWord = 0;
    GetPlayer(3).savedWord = 0;  // no entity: never counts
    gcMap* map = new gcMap();
    // The map takes the id the game wants, which ties its flags to the tick check.
    map->id = game->wantedMap = {0x51, 1};
    struct Case {
        uint32_t mapFlags;
        uint32_t loaded;
        uint32_t added;
    };
    // A local cinematic stops the count only together with the streamed one running; alone it
    // still adds 20. A queued local cinematic stops it by itself.
    const Case cases[] = {
        {0, 0, 20},
        {gcMap::kCinematicLocal | gcMap::kStreamedCinematicRuns, 0, 0},
        {gcMap::kQueuedCinematicLocal, 0, 0},
        {gcMap::kCinematicLocal, 0, 20},
        {0, cObject::kLoaded, 0},  // a ready map: the player's time is not counted
    };
    for (const Case& c : cases) {
        map->mapFlags = c.mapFlags;
        // Only the loaded bit is replaced, so the map's other object flags survive from case to
        // case.
        map->flags = (map->flags & ~cObject::kLoaded) | c.loaded;
        // The word keeps growing over the cases, to 20 after the first and 40 after the fourth, so
        // each case compares the difference.
        const uint32_t before = GetPlayer(2).savedWord;
        UpdateNetworkPlayers(20);
        EXPECT_EQ(GetPlayer(2).savedWord - before, c.added) << std::hex << c.mapFlags << " " << c.loaded;
    }
    EXPECT_EQ(GetPlayer(3).savedWord, 0u);
    delete map;
    // The entity is a local object, so the player lets go of it before it is destroyed.
    GetPlayer(2).entity = cObjectHandle{};
}

}  // namespace
