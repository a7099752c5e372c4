#pragma once
// What the entity message units share: the receive gate, the role, the
// relay callback and the wire form of a transform. Main thread only.
#include "cCore/cTransform.h"

#include <cstdint>

class cBitStream;
class gcEntity;

namespace entitymessages {

inline constexpr uint32_t kHeldFilter = 1;  // peers holding the current map

bool IsClientMachine();
// The current map when it is ready and no local cinematic runs; with
// running, only while the map runs.
bool EntityMessagesHeld(bool running);
// A SendToOwner callback: the message (context) to the connection.
void SendThrough(gcEntity* entity, uint32_t connection, int32_t channel, void* message);
// Position 14.11 saturated, the rotation's Euler angles 9.2 compact.
void WriteWireTransform(cBitStream& stream, const cTransform& transform);
void ReadWireTransform(cBitStream& stream, cTransform& transform);

}  // namespace entitymessages
