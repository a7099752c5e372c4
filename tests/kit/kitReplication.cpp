#include "tests/kit/kitReplication.h"

#include "game/flow/gcSyncContext.h"
#include "game/script/gcScriptGlobals.h"
#include "tests/kit/kitEntity.h"

#include <algorithm>
#include <string>

namespace kit {

ReplicationPeers::ReplicationPeers(EntityWorld& world, gcEntityTemplate* entityTemplate, eScene* scene, uint32_t seed)
    : world(world), state(seed != 0 ? seed : 1u) {
    peers[0].sessionFlags = NetworkSessionRunning | NetworkSessionHost;
    peers[1].sessionFlags = NetworkSessionRunning | NetworkSessionClient;
    peers[1].localPlayer = 1;
    for (int32_t p = 0; p < 2; ++p) {
        for (int32_t i = 0; i < kEntities; ++i) {
            const std::string name = (p == 0 ? "owner" : "copy") + std::to_string(i);
            gcEntity* entity = world.Place(entityTemplate, name.c_str());
            entity->model.scene = scene;
            entity->entityFlags |= entityflags::Started;
            peers[p].entities.push_back(entity);
        }
    }
}

void ReplicationPeers::InScope(int32_t peer, const std::function<void()>& step) {
    ReplicationPeer& p = peers[peer];
    const uint16_t frameWas = SyncFrameCounter;
    const uint32_t flagsWas = NetworkSessionFlags;
    const int32_t playerWas = world.localPlayer;
    SyncFrameCounter = p.syncFrame;
    NetworkSessionFlags = p.sessionFlags;
    world.localPlayer = p.localPlayer;
    step();
    p.syncFrame = SyncFrameCounter;
    SyncFrameCounter = frameWas;
    NetworkSessionFlags = flagsWas;
    world.localPlayer = playerWas;
}

uint32_t ReplicationPeers::Draw() {
    // xorshift32: the link's own sequence, apart from every generator of the game.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

void ReplicationPeers::Send(int32_t toPeer, ReplicationMessage message) {
    ++sentMessages;
    int32_t copies = 1;
    if (lossy) {
        const uint32_t roll = Draw() % 100;
        if (roll < 10) copies = 0;       // dropped
        else if (roll < 15) copies = 2;  // duplicated
    }
    if (copies == 0) ++droppedMessages;
    for (int32_t i = 0; i < copies; ++i) {
        const uint32_t delay = 1 + (lossy ? Draw() % 3 : 0);
        queues[toPeer].push_back(Queued{frame + delay, order++, message});
    }
}

std::vector<ReplicationMessage> ReplicationPeers::Deliver(int32_t toPeer) {
    std::vector<Queued>& queue = queues[toPeer];
    // (due, order) is unique: a plain sort keeps the order of sending among equals.
    std::sort(queue.begin(), queue.end(),
              [](const Queued& a, const Queued& b) { return a.due != b.due ? a.due < b.due : a.order < b.order; });
    std::vector<ReplicationMessage> due;
    auto it = queue.begin();
    for (; it != queue.end() && it->due <= frame; ++it) due.push_back(std::move(it->message));
    queue.erase(queue.begin(), it);
    return due;
}

}  // namespace kit
