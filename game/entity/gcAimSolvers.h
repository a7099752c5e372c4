#pragma once
// Aiming of launched objects: the launch pitch that lands a ballistic flight
// on a target, and the point where a straight shot meets a moving target.
#include "cCore/cVector3.h"

// The pitch in degrees of a launch at speed from origin that falls onto
// target under the current map's gravity times gravityScale; the low arc, or
// the high one. Out of reach (or a zero speed): the straight pitch. With
// correct, the pitch of (0, cos a0, sin theta) normalised instead of theta.
float SolveLaunchPitch(const cVector3& origin, const cVector3& target, float speed, float gravityScale, bool highArc,
                       bool correct);
// The point where a shot at speed from origin, carried by the shooter's
// velocity, meets a target moving at targetVelocity: the target position
// advanced by the smallest non-negative time of meeting. False, with out
// the target position, when they never meet.
bool SolveInterceptPoint(const cVector3& origin, const cVector3& shooterVelocity, const cVector3& targetPosition,
                         const cVector3& targetVelocity, float speed, cVector3& out);
