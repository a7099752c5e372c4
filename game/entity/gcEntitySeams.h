#pragma once
// What entities ask of the parts of the game built beside or above them: the
// script's triggers, and the network
// session. Each provider installs its table at start-up; an entry not
// installed gives the "nothing there" result its comment names. Main thread
// only.
#include "cCore/cEntryRef.h"
#include "cCore/cObjectHandle.h"

#include <cstdint>

class cBase;
class cBitStream;
class eVolume;
class gcEntity;
struct gcEventContext;
struct gcEventParams;

// Triggers of the script.
struct gcEntityScriptCalls {
    // Triggers (the owners of trigger volumes). Bit 0 of the trigger's flags; false.
    bool (*triggerEnabled)(cBase* trigger) = nullptr;
    // The trigger's categories: their count, the first in *first; 0.
    int32_t (*triggerCategories)(cBase* trigger, const cEntryRef** first) = nullptr;
    // Runs the trigger's event with the context.
    void (*runTriggerEvent)(cBase* trigger, int32_t event, gcEventContext& context) = nullptr;
    // The trigger's volume; null.
    eVolume* (*triggerVolume)(cBase* trigger) = nullptr;
};

// The events of a trigger.
enum class gcTriggerEvent : int32_t { OnExit = 0, OnEnter = 1, OnInside = 2 };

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
};

struct gcEntitySeams {
    gcEntityScriptCalls script;
    gcEntityNetworkCalls network;
};

const gcEntitySeams& EntitySeams();
void InstallEntityScriptCalls(const gcEntityScriptCalls& table);
void InstallEntityNetworkCalls(const gcEntityNetworkCalls& table);
// Every table back to empty.
void ResetEntitySeams();
