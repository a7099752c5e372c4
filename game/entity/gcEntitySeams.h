#pragma once
// What entities ask of the parts of the game built above them: the network
// session and the attacks' record of a controller. Each provider installs its table at start-up; an entry not
// installed gives the "nothing there" result its comment names. Main thread
// only.
#include "cCore/cTransform.h"

#include <cstdint>

class cBitStream;
class cEntryRef;
class cMemPool;
class cObjectArray;
class gcEntity;
class gcEntityAnimationConfig;

struct gcEventContext;
struct gcEventParams;

// A move asked of the machine that controls the entity: kind 0 puts it at
// the transform, kind 1 moves it in ticks to the target's point (bone).
struct gcEntityMoveTo {
    int32_t kind = 0;
    cTransform transform;
    gcEntity* target = nullptr;
    int16_t pointIndex = -1;
    int32_t ticks = 0;
    bool keep = false;
};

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
    void (*sendEntityMoveTo)(gcEntity* entity, uint32_t connection, int32_t channel, const gcEntityMoveTo& move) = nullptr;
    // A message to the entity, sent to the machine that controls it (the
    // entity's SendToOwner, channel 2); not installed, nothing goes.
    void (*sendEntityMessage)(gcEntity* receiver, int32_t mode, const cEntryRef& message,
                              const gcEventContext& context, const gcEventParams& params) = nullptr;
    // The connection's outgoing channel is congested; false.
    bool (*isCongested)(uint32_t connection) = nullptr;
};

// A controller's attack state (current, pending and queued attacks, the
// objects hit): opaque here. Without create no attack state is made.
struct gcAttackStateCalls {
    // A cleared state from the pool; null when it cannot be had.
    void* (*create)(cMemPool* pool) = nullptr;
    void (*destroy)(void* state) = nullptr;
    // Every field but the previous hit-point positions.
    void (*clear)(void* state) = nullptr;
    bool (*hasCurrentAttack)(const void* state) = nullptr;
    // The first untaken queued attack becomes pending, the rest cleared; its
    // configuration, or null when none was queued.
    gcEntityAnimationConfig* (*takeNextQueued)(void* state) = nullptr;
    // The pending attack becomes the current one.
    void (*promotePending)(void* state) = nullptr;
    // The current attack's hit points at their bones on the entity's model.
    void (*placeHitPoints)(void* state, gcEntity& entity) = nullptr;
    // The current attack's sweeps at the animation time, frames of ticks.
    void (*testHits)(void* state, gcEntity& entity, int32_t time, int32_t ticks) = nullptr;
    // The configuration of the current attack, or null.
    gcEntityAnimationConfig* (*currentConfig)(const void* state) = nullptr;
    // The current and pending attacks as references into the template's
    // attack sets; with full also the queued ones and the taken mask.
    void (*write)(const void* state, cBitStream& stream, const cObjectArray& attackSets, bool full) = nullptr;
    // The mirror of write; false when the stream ran out.
    bool (*read)(void* state, cBitStream& stream, const cObjectArray& attackSets, bool full) = nullptr;
    // Whether one of its attack references is released with the pool or mask.
    bool (*refersToReleased)(const void* state, cMemPool* pool, uint32_t mask) = nullptr;
};

struct gcEntitySeams {
    gcEntityNetworkCalls network;
    gcAttackStateCalls attackState;
};

const gcEntitySeams& EntitySeams();
void InstallEntityNetworkCalls(const gcEntityNetworkCalls& table);
void InstallAttackStateCalls(const gcAttackStateCalls& table);
// Every table back to empty.
void ResetEntitySeams();
