#pragma once
// What entities ask of the parts of the game built above them: the network
// session. Each provider installs its table at start-up; an entry not
// installed gives the "nothing there" result its comment names. Main thread
// only.
#include <cstdint>

class gcEntity;

// The network session's entity messages.
struct gcEntityNetworkCalls {
    // The player id of this machine; 0.
    int32_t (*localPlayerNumber)() = nullptr;
    // A cinematic runs on this machine alone; false.
    bool (*isLocalCinematicActive)() = nullptr;
    // The connection to the server (0 on the host or without a session); 0.
    uint32_t (*serverConnection)() = nullptr;
    // The connection to the machine of the player id; 0.
    uint32_t (*connectionToPlayer)(int32_t player) = nullptr;
    // The messages, sent on the channel to the connection (0: as the
    // session's role asks: a client to the host, the host to every peer).
    void (*sendUpdateEntityState)(gcEntity* entity, bool force, uint32_t connection, int32_t channel) = nullptr;
    void (*sendUpdateEntityStateSimulated)(gcEntity* entity, bool force, int32_t channel) = nullptr;
    void (*sendEntityDestroy)(gcEntity* entity, int32_t channel) = nullptr;
    void (*sendAttachEntity)(gcEntity* entity, gcEntity* parent, int32_t bone, bool activate) = nullptr;
    void (*sendAckEntityState)(gcEntity* entity, uint32_t connection, int32_t channel) = nullptr;
    void (*sendEntitySpawn)(gcEntity* entity, uint32_t connection, int32_t channel) = nullptr;
    // The connection's outgoing channel is congested; false.
    bool (*isCongested)(uint32_t connection) = nullptr;
};

struct gcEntitySeams {
    gcEntityNetworkCalls network;
};

const gcEntitySeams& EntitySeams();
void InstallEntityNetworkCalls(const gcEntityNetworkCalls& table);
// Every table back to empty.
void ResetEntitySeams();
