#pragma once
// Two replicating peers in one process: each holds its own entities (made
// from one template, naming only objects both share), its sync frame
// counter, session flags and local player id, which InScope puts in place
// around the peer's step. A link between them carries messages one frame
// or more later and, while lossy, drops, duplicates and reorders them
// (within three frames) from its own seeded generator.
#include "game/entity/gcEntity.h"

class eSkin;
class eSoundDataMap;
class gcEnumeration;

#include <cstdint>
#include <functional>
#include <vector>

namespace kit {

class EntityWorld;
class FakeScriptObject;

// The template whose state replicates a little of every kind, and what it
// names: variables of "vars" (defaults 10, 0, 5; "hidden" not replicated)
// and of "quiet" (a non-replicated enumeration), relations of "friends"
// ("secret" not replicated), time-since counters of "timers", two sounds
// (config 0 the looping "loop", config 1 "shot"; "other" to play instead),
// a skin of three variants and one part set, and "point", an object of no
// class the blocks expect.
struct ReplicationTemplate {
    gcEnumeration* vars = nullptr;
    gcEnumeration* quiet = nullptr;
    gcEnumeration* friends = nullptr;
    gcEnumeration* timers = nullptr;
    eSkin* skin = nullptr;
    eSoundDataMap* loop = nullptr;
    eSoundDataMap* shot = nullptr;
    eSoundDataMap* other = nullptr;
    FakeScriptObject* point = nullptr;
    gcEntityTemplate* entityTemplate = nullptr;
};
// Made in the world with the classes' own fields.
ReplicationTemplate MakeReplicationTemplate(EntityWorld& world);

struct ReplicationPeer {
    std::vector<gcEntity*> entities;
    uint16_t syncFrame = 0;
    uint32_t sessionFlags = 0;
    int32_t localPlayer = 0;
};

struct ReplicationMessage {
    int32_t entity = 0;  // index into the receiving peer's entities
    uint8_t half = 0;    // the checksum half a checksum message carries
    std::vector<uint8_t> bytes;
};

class ReplicationPeers {
public:
    static constexpr int32_t kEntities = 20;

    // Each peer's entities placed from the template, with their model in
    // scene and started (their sounds play); the host is peer 0, the
    // client peer 1 with player id 1.
    ReplicationPeers(EntityWorld& world, gcEntityTemplate* entityTemplate, eScene* scene, uint32_t seed);

    ReplicationPeer peers[2];
    bool lossy = true;
    uint32_t sentMessages = 0, droppedMessages = 0;

    // Runs step with the peer's globals in place; they are taken back after.
    void InScope(int32_t peer, const std::function<void()>& step);
    // Queues a message for the peer, due one frame from now or (lossy) later, twice or not at all.
    void Send(int32_t toPeer, ReplicationMessage message);
    // The messages due for the peer at this link frame, in their order.
    std::vector<ReplicationMessage> Deliver(int32_t toPeer);
    // One frame of the link on.
    void Advance() { ++frame; }
    // The link's generator: the next of its seeded sequence.
    uint32_t Draw();

private:
    EntityWorld& world;
    struct Queued {
        uint32_t due;
        uint32_t order;
        ReplicationMessage message;
    };
    std::vector<Queued> queues[2];
    uint32_t frame = 0;
    uint32_t order = 0;
    uint32_t state;
};

}  // namespace kit
