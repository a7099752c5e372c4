#pragma once
// Where objects stand on the navigation meshes, for the navigation values.
#include "engine/world/nav/eNavLocation.h"

class cBase;
struct gcMovementState;

// The state tracks the meshes: bit value 4, and bit value 1 clear or 16 set.
bool TracksNavMesh(const gcMovementState& state);
// An entity tracking the meshes with a stored location on a live mesh and a
// triangle gives that location; otherwise the object's position (of the
// named bone, empty for none) is placed on the nearest registered mesh.
bool GetObjectNavLocation(cBase* object, eNavLocation& out, const char* boneName);
// own false: the location becomes the stored destination. own true: it
// becomes the state's own location, marked valid, only while the state
// tracks the meshes (bit value 4).
void SetMoveRecordLocation(gcMovementState& state, const eNavLocation& location, bool own);
