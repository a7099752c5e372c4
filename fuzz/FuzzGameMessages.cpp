// A peer's block of framed game messages as the session reads it, into a
// host or into a client with a game, an entity template and a loaded current
// map. The input's first byte picks the side (bit 0: a client whose server
// connection is the peer, else a host) and whether the map runs (bit 1); the
// rest is the block. The entities the block spawned go after it. Every message reads its body
// under the receive rules; afterwards the player records must hold their
// invariants and the peer's connection its queues.
#include "cCore/cBitStream.h"
#include "fuzz/FuzzScene.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcPlayer.h"
#include "game/flow/gcServices.h"
#include "game/script/gcScriptGlobals.h"
#include "network/nwConnection.h"
#include "network/nwEntityMessages.h"
#include "network/nwNetwork.h"
#include "network/nwSession.h"
#include "network/nwTimings.h"
#include "network/nwTransport.h"
#include "platform/net/LinkShim.h"
#include "tests/kit/kitClasses.h"
#include "tests/kit/kitFlow.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr uint32_t kQueueBytes = 4096;
gcMap* map = nullptr;

[[noreturn]] void Stop(const char* what) {
    std::fprintf(stderr, "fuzz: gamemessages: %s\n", what);
    std::abort();
}

void CheckPlayers() {
    for (int32_t i = 0; i < kPlayerCount; ++i) {
        const gcPlayer& player = GetPlayer(i);
        if (player.name[gcPlayer::kNameSize - 1] != '\0') Stop("a player name without its end");
        if (player.remoteController < -1 || player.remoteController > 3) Stop("a remote controller outside -1..3");
    }
    if (LocalPlayerNumber < -1 || LocalPlayerNumber > kPlayerCount) Stop("a player number outside the table");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::StartEngine();
    static kit::FlowWorld world;
    kit::RegisterKitClasses();
    kit::InstallRecordingFlow();
    gcGame* game = CreateGame();
    if (game == nullptr) Stop("no game");
    const cGUID templateId{0x7E01, 1};  // the seeds' template
    cGroup* templates = game->FindGroup(gcEntityTemplate::GetStaticType());
    cObject* made = templates != nullptr ? templates->CreateItem(gcEntityTemplate::GetStaticType(), &templateId,
                                                                 GetGamePool(), false, true)
                                         : nullptr;
    if (made == nullptr) Stop("no entity template");
    made->flags |= cObject::kLoaded;
    SetNetworkTimings();
    platform::SetNetDestinationGuard(true);
    RegisterMessageTypes();
    map = new gcMap();
    map->flags |= cObject::kLoaded;
    map->id = {0xAB, 1};
    std::atexit([] {
        delete map;
        delete GetCurrentGame();
        kit::RemoveRecordingFlow();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1024) return 0;
    const bool clientSide = (data[0] & 1) != 0;
    map->mapFlags = (data[0] & 2) != 0 ? gcMap::kRunning : 0;
    map->loadSerial = 6;
    GetCurrentGame()->loadSerial = 6;
    for (int32_t i = 0; i < kPlayerCount; ++i) {
        const gcPlayer fresh(nullptr, i);
        GetPlayer(i).CopyFrom(&fresh);
    }
    const uint32_t host = nwNetwork::Create(1, 0, 101, 1, kQueueBytes, 0);
    const uint32_t client = nwNetwork::Create(1, 0, 101, 1, kQueueBytes, 1);
    nwNetwork* hostNetwork = nwGetNetwork(host);
    if (hostNetwork == nullptr || nwGetNetwork(client) == nullptr) Stop("no loopback networks");
    const nwAddress peer = nwAddress::Udp(127, 0, 0, 1, nwGetNetwork(client)->transport->GetLocalPort());
    const uint32_t connection = hostNetwork->CreateConnection(peer, nullptr);
    nwConnection* open = nwGetConnection(connection);
    if (open == nullptr || !open->AllocateQueues()) Stop("no connection");
    open->state = nwConnection::kConnected;
    NetworkSessionFlags = NetworkSessionRunning | (clientSide ? NetworkSessionClient : NetworkSessionHost);
    ServerConnectionHandle = clientSide ? connection : 0;
    CurrentNetworkHandle = host;

    nwReadMessages(data + 1, uint32_t(size - 1), host, peer, connection);
    CheckPlayers();
    UpdateNetworkPlayers(20);
    CheckPlayers();
    if (nwConnection* after = nwGetConnection(connection)) {
        if (after->holdUsed > after->queueCapacity || after->resendUsed > after->queueCapacity) {
            Stop("a queue past its area");
        }
        after->Flush();
    }
    DestroyFlaggedEntities();
    NetworkSessionFlags = 0;
    ServerConnectionHandle = 0;
    CurrentNetworkHandle = 0;
    LocalPlayerNumber = 0;
    nwNetwork::Destroy(client);
    nwNetwork::Destroy(host);
    nwReleaseNetworkPool();
    platform::GetLinkShim().Reset();
    return 0;
}
