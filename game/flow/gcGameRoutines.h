#pragma once
// Small routines of the game layer that several parts call: id tests, the
// pad and mouse queries of the interface, and the identity rotation.
#include "cCore/cGUID.h"
#include "cCore/cQuaternion.h"

#include <cstdint>

// Either word of the id is not 0.
bool IsObjectIdSet(const cGUID& id);
// The first words or the second words differ.
bool IsObjectIdDifferent(const cGUID& a, const cGUID& b);

// The pad's connected byte; false for a pad outside 0..3 or while input is not started.
bool IsPadConnected(int32_t pad);
// The pad is connected and can drive a pointer; this platform's pads drive
// none (their pointer controls stay 0), so the pointer byte is never set.
bool IsPadPointerAvailable(int32_t pad);
// The mouse cursor in 2-D units, (0, 0) at the screen centre, y up.
void GetMousePosition(float* outX, float* outY);

// (0, 0, 0, 1).
const cQuaternion& IdentityQuaternion();
