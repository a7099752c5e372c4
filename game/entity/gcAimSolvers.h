#pragma once
// The aiming solvers scripts launch projectiles with: the pitch that lands a
// shot of a given speed under the map's gravity, and the point where a shot
// meets a moving target.
#include "cCore/cVector3.h"

// The pitch in degrees that takes a shot of speed from origin to target
// under the map's gravity scaled by gravityScale, on the high or low arc;
// with correct, the pitch of (0, cos a0, sin theta). A target out of reach
// (or a speed that is not finite and above 0) gives the straight pitch; a
// target at the origin gives 0.
float SolveLaunchPitch(const cVector3& origin, const cVector3& target, float speed, float gravityScale, bool highArc,
                       bool correct);

// Where a shot of speed from origin, carried by the shooter's velocity,
// first meets a target moving at its own velocity: true with the point;
// false with the target's position when they never meet.
bool SolveInterceptPoint(const cVector3& origin, const cVector3& shooterVelocity, const cVector3& targetPosition,
                         const cVector3& targetVelocity, float speed, cVector3& outPoint);

// The map's gravity, (0, 0, -9.8) by default; none without a map, and a
// component that is not finite counts as 0.
cVector3 MapGravity();
