/*
 * Decides which entities of the global ring get a state, acknowledgement or spawn message on each
 * connection, and hands the messages to the installed network calls. SendEntityStates and
 * SendEntityAcks walk the ring through WalkFromCursor, each with its own cursors, so a walk cut
 * short resumes where it stopped. The cursors are plain pointers into the ring, so
 * MoveEntitySendCursorsPast must run while a leaving entity still has its ringNext.
 * SendJoinSnapshot and ResolveCinematicEntities walk the whole ring without cursors, and
 * gcEntity::SendToOwner routes one entity's message by role and ownership.
 */
#include "game/entity/gcEntityReplication.h"

#include "cCore/cGUID.h"
#include "game/data/gcEnumeration.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityPass.h"
#include "game/entity/gcEntitySeams.h"
#include "game/flow/gcServices.h"
#include "game/script/gcScriptGlobals.h"

#include <cstdio>

namespace {

constexpr uint32_t kReplicationOff = 0x8;
constexpr int32_t kStateChannel = 0, kReliableChannel = 2;
constexpr int32_t kAcksPerConnection = 2;
// Parent chains are bounded, so a damaged hierarchy cannot hold a walk.
constexpr int32_t kMaxDepth = 64;

// A null cursor stands for the ring head. The index is the position in the caller's connection
// array, so a reordered array hands a cursor to another connection.
gcEntity* stateCursors[kEntitySendPositions] = {};
gcEntity* ackCursors[kEntitySendPositions] = {};

const gcEntityNetworkCalls& Network() {
    return EntitySeams().network;
}

bool IsClient() {
    return (NetworkSessionFlags & NetworkSessionClient) != 0;
}

int32_t LocalPlayer() {
    return Call(Network().localPlayerNumber, 0);
}

bool ConnectionExists(uint32_t connection) {
    return Call(FlowServices().network.connectionExists, false, connection);
}

bool IsLocalOnly(const gcEntity& entity) {
    return (entity.entityFlags & entityflags::RoleLocal) != 0;
}

// True with probability 1 / 2^bits, from this machine's own word.
bool OneIn(uint32_t mask) {
    // The mask must be a run of low one bits: 1 tests one bit and passes one word in two, 3 tests
    // two and passes one in four.
    return (NewUniqueWord() & mask) == 0;
}

// Some ancestor (parents upwards, not the entity) is steered by player 1 or more.
bool HasPlayerSteeredAncestor(const gcEntity& entity) {
    // Player 0 does not count here, so an unsteered child of an entity that player 0 steers is
    // still thinned by ChosenForState.
    int32_t steps = 0;
    for (const gcEntity* up = entity.parent; up != nullptr && steps < kMaxDepth; up = up->parent, ++steps) {
        if (up->player >= 1) return true;
    }
    return false;
}

// The state walk's choice for one replicated entity.
bool ChosenForState(const gcEntity& entity) {
    // Inactivity is tested first, so even a steered entity gets the one-in-two draw while
    // inactive.
    if (!entity.IsActive()) return OneIn(1);
    if (entity.player >= 0 || HasPlayerSteeredAncestor(entity)) return true;
    return !OneIn(3);
}

// The connection leads to the machine that owns the entity.
bool LeadsToOwner(const gcEntity& entity, uint32_t connection) {
    // A client does not look at the connection: whatever this machine does not own counts as owned
    // at the other end. On the host an owner of 0 or less never matches.
    if (IsClient()) return entity.networkOwner != LocalPlayer();
    return entity.networkOwner > 0 && Call(Network().connectionToPlayer, 0u, int32_t(entity.networkOwner)) == connection;
}

gcEntity* Next(gcEntity* entity) {
    return entity->ringNext != nullptr ? entity->ringNext : GetEntityRingHead();
}

// Walks the ring once from the cursor (the head when none): visit answers
// false to stop at the entity, which the cursor then names; else the
// cursor names the entity after the last visited.
template <class Visit>
void WalkFromCursor(gcEntity*& cursor, Visit visit) {
    gcEntity* head = GetEntityRingHead();
    if (head == nullptr) {
        cursor = nullptr;
        return;
    }
    // MoveEntitySendCursorsPast cannot move this local pointer, so visit must not take entities
    // off the ring. In a ring A, B, C, D with the cursor at C, a stop at A leaves the cursor at A;
    // a full lap leaves it at C.
    gcEntity* start = cursor != nullptr ? cursor : head;
    gcEntity* entity = start;
    do {
        if (!visit(*entity)) {
            cursor = entity;
            return;
        }
        entity = Next(entity);
    } while (entity != start);
    cursor = entity;
}

template <class Visit>
void ForEachInRing(Visit visit) {
    gcEntity* head = GetEntityRingHead();
    for (gcEntity* entity = head; entity != nullptr; entity = entity->ringNext != head ? entity->ringNext : nullptr) {
        visit(*entity);
    }
}

}  // namespace

// A client sends to the server alone; the host sends a simulated entity's message to up to 32 live
// connections, another entity's to its owner. exceptConnection is left out on each route.
void gcEntity::SendToOwner(void (*send)(gcEntity* entity, uint32_t connection, int32_t channel, void* context),
                           void* context, uint32_t exceptConnection) {
    if (send == nullptr) return;
    const bool simulated = (entityFlags & entityflags::RoleSimulated) != 0;
    if (IsClient()) {
        const uint32_t server = Call(Network().serverConnection, 0u);
        if (server != exceptConnection && ConnectionExists(server)) send(this, server, kReliableChannel, context);
        return;
    }
    if (simulated) {
        uint32_t connections[kEntitySendPositions * 4] = {};
        const int32_t count = Call(FlowServices().network.liveConnections, 0, connections,
                                   int32_t(sizeof connections / sizeof connections[0]));
        for (int32_t i = 0; i < count; ++i) {
            if (connections[i] != exceptConnection) send(this, connections[i], kReliableChannel, context);
        }
        return;
    }
    // An owner of 0 or less has no connection to look up. The replication flag stops this route
    // alone; the two above do not test it.
    if ((NetworkSessionFlags & kReplicationOff) != 0 || networkOwner <= 0) return;
    const uint32_t connection = Call(Network().connectionToPlayer, 0u, int32_t(networkOwner));
    if (connection != exceptConnection && ConnectionExists(connection)) send(this, connection, kReliableChannel, context);
}

void SendEntityState(gcEntity* entity, uint32_t connection, bool force) {
    if (entity == nullptr || IsLocalOnly(*entity) || Network().sendUpdateEntityState == nullptr) return;
    if (IsClient() ? entity->networkOwner != LocalPlayer() : LeadsToOwner(*entity, connection)) return;
    Network().sendUpdateEntityState(entity, force, connection, force ? kReliableChannel : kStateChannel);
}

bool SendEntityAckOrSpawn(gcEntity* entity, uint32_t connection) {
    if (entity == nullptr || IsLocalOnly(*entity)) return false;
    // On a client this holds for every entity owned elsewhere, so the announcement below is left
    // with its own entities.
    if (LeadsToOwner(*entity, connection)) {
        Call(Network().sendAckEntityState, entity, connection, kStateChannel);
        return true;
    }
    if ((entity->entityFlags & entityflags::Spawned) == 0) return false;
    if (IsClient() && entity->networkOwner != LocalPlayer()) return false;
    if (!OneIn(3)) return false;
    Call(Network().sendEntitySpawn, entity, connection, kStateChannel);
    return true;
}

void SendEntityStates(int32_t count, const uint32_t* connections, bool force) {
    for (int32_t i = 0; i < count && i < kEntitySendPositions; ++i) {
        const uint32_t connection = connections[i];
        if (!ConnectionExists(connection)) continue;
        if (force) SendJoinSnapshot(connection);
        // Both stops come before the send, so the cursor rests on an entity not yet handled and
        // the next call begins with it.
        WalkFromCursor(stateCursors[i], [connection, force](gcEntity& entity) {
            if (!ConnectionExists(connection)) return false;
            if (!force && Call(Network().isCongested, false, connection)) return false;
            if ((entity.entityFlags & entityflags::RoleReplicated) != 0 && (force || ChosenForState(entity))) {
                SendEntityState(&entity, connection, force);
            }
            return true;
        });
    }
}

void SendEntityAcks(int32_t count, const uint32_t* connections) {
    for (int32_t i = 0; i < count && i < kEntitySendPositions; ++i) {
        const uint32_t connection = connections[i];
        if (!OneIn(1) || !ConnectionExists(connection)) continue;
        int32_t sent = 0;
        WalkFromCursor(ackCursors[i], [connection, &sent](gcEntity& entity) {
            // The limit is tested on the entity after the second message: if A and C of a ring A
            // to D are answered, the walk stops at D and resumes there. Stopping right after the
            // count would visit C twice.
            if (sent >= kAcksPerConnection || !ConnectionExists(connection)) return false;
            if ((entity.entityFlags & entityflags::RoleReplicated) != 0 && SendEntityAckOrSpawn(&entity, connection)) {
                ++sent;
            }
            return true;
        });
    }
}

void SendJoinSnapshot(uint32_t connection) {
    // Spawns are issued first, so the peer is told of the spawned entities before any state that
    // concerns them.
    ForEachInRing([connection](gcEntity& entity) {
        if ((entity.entityFlags & entityflags::Spawned) != 0 && !IsLocalOnly(entity)) {
            Call(Network().sendEntitySpawn, &entity, connection, kReliableChannel);
        }
    });
    ForEachInRing([connection](gcEntity& entity) {
        if ((entity.entityFlags & entityflags::RoleReplicated) != 0 && entity.IsActive() &&
            (entity.player >= 0 || HasPlayerSteeredAncestor(entity))) {
            SendEntityState(&entity, connection, false);
        }
    });
    // This call takes no connection, so the walk does not single out the joining peer.
    ForEachInRing([](gcEntity& entity) {
        if ((entity.entityFlags & entityflags::RoleSimulated) == 0) return;
        const bool reliable = (entity.entityFlags & entityflags::RoleAnnounced) != 0;
        Call(Network().sendUpdateEntityStateSimulated, &entity, true, reliable ? kReliableChannel : kStateChannel);
    });
}

void ResolveCinematicEntities() {
    // Collected first, because destroying or removing entities may change the ring under a walk.
    gcEntity* listed[kActiveEntityCapacity];
    int32_t count = 0;
    ForEachInRing([&listed, &count](gcEntity& entity) {
        if ((entity.entityFlags & entityflags::LocalCinematic) != 0 && count < kActiveEntityCapacity) {
            listed[count++] = &entity;
        }
    });
    const bool client = IsClient();
    for (int32_t i = 0; i < count; ++i) {
        gcEntity& entity = *listed[i];
        bool foreignAncestor = false, ownPlainAncestor = false;
        int32_t steps = 0;
        for (const gcEntity* up = entity.parent; up != nullptr && steps < kMaxDepth; up = up->parent, ++steps) {
            const bool local = up->IsLocallyControlled();
            foreignAncestor = foreignAncestor || !local;
            ownPlainAncestor = ownPlainAncestor || (local && (up->entityFlags & entityflags::LocalCinematic) == 0);
        }
        // The host keeps whatever has no foreign ancestor, a client only what hangs under an own
        // entity not marked as cinematic. Without a parent, an entity is therefore kept on the
        // host and destroyed on a client.
        const bool keep = client ? ownPlainAncestor : !foreignAncestor;
        if (keep) {
            entity.entityFlags &= ~entityflags::LocalCinematic;
        } else {
            entity.Destroy(0);
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        gcEntity* entity = listed[i];
        // Kept entities are removed here too when inactive. The index is searched anew each time,
        // because a removal shifts the list.
        if (entity->IsActive() || (entity->entityFlags & entityflags::Listed) == 0) continue;
        gcActiveEntityList& active = ActiveEntities();
        for (int32_t at = 0; at < active.count; ++at) {
            if (active.entities[at] != entity) continue;
            // The entity may be deleted here; listed holds no other pointer to it.
            RemoveEntity(entity, at);
            break;
        }
    }
}

void MoveEntitySendCursorsPast(gcEntity* entity) {
    // A sole entity links to itself, so its cursors become null and the next walk begins at the
    // head.
    gcEntity* next = entity->ringNext != entity ? entity->ringNext : nullptr;
    for (gcEntity** cursors : {stateCursors, ackCursors}) {
        for (int32_t i = 0; i < kEntitySendPositions; ++i) {
            if (cursors[i] == entity) cursors[i] = next;
        }
    }
}

void ResetEntitySendCursors() {
    for (int32_t i = 0; i < kEntitySendPositions; ++i) stateCursors[i] = ackCursors[i] = nullptr;
}

void GetEnumerationEntryText(const gcEnumeration* enumeration, int32_t index, char* buffer, int32_t size) {
    if (buffer == nullptr || size <= 0) return;
    const gcEnumeration* root = enumeration != nullptr ? enumeration->GetRoot() : nullptr;
    if (root != nullptr && root->HasImplicitEntries()) {
        std::snprintf(buffer, size_t(size), "%i", index);
        return;
    }
    const gcEnumerationEntry* entry =
        root != nullptr && index >= 0 && uint32_t(index) < root->entries.GetCount() ? gcEnumerationEntry::Cast(root->entries.GetElement(uint32_t(index))) : nullptr;
    std::snprintf(buffer, size_t(size), "%s", entry != nullptr && entry->name.text[0] != 0 ? entry->name.text : "<none>");
}
