#include "network/nwEntityMessages_Local.h"

#include "cCore/cBitStream.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcMapLoading.h"
#include "game/script/gcScriptGlobals.h"
#include "network/nwConnection.h"
#include "network/nwNetwork.h"
#include "network/nwSession.h"

namespace entitymessages {

bool IsClientMachine() {
    return (NetworkSessionFlags & NetworkSessionClient) != 0;
}

// The current map when it is ready and no local cinematic runs; with
// running, only while the map runs.
bool EntityMessagesHeld(bool running) {
    gcMap* map = IsCurrentMapReady(false) ? GetCurrentMap() : nullptr;
    if (map == nullptr) return false;
    constexpr uint32_t localCinematic = gcMap::kStreamedCinematicState | gcMap::kCinematicLocal;
    if ((map->mapFlags & localCinematic) == localCinematic) return false;
    return !running || (map->mapFlags & gcMap::kRunning) != 0;
}

// A SendToOwner callback: the message (context) to the connection.
void SendThrough(gcEntity*, uint32_t connection, int32_t channel, void* message) {
    if (nwConnection* to = nwGetConnection(connection)) {
        to->SendMessage(uint32_t(channel), *static_cast<nwMsg*>(message), kHeldFilter);
    }
}

// Position 14.11 saturated, the rotation's Euler angles 9.2 compact.
void WriteWireTransform(cBitStream& stream, const cTransform& transform) {
    for (int32_t i = 0; i < 3; ++i) stream.WriteFixedSaturated(transform.translation.Get(i), 14, 11, false);
    float angles[3] = {};
    transform.rotation.GetEuler(angles[0], angles[1], angles[2]);
    for (float angle : angles) stream.WriteFixedSaturated(angle, 9, 2, true);
}

void ReadWireTransform(cBitStream& stream, cTransform& transform) {
    float position[3] = {}, angles[3] = {};
    for (float& value : position) stream.ReadFixed(&value, 14, 11, false);
    for (float& value : angles) stream.ReadFixed(&value, 9, 2, true);
    transform.rotation.SetFromEuler(angles[0], angles[1], angles[2]);
    transform.translation = cVector3{position[0], position[1], position[2], 0.0f};
}

}  // namespace entitymessages
