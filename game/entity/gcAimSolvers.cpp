#include "game/entity/gcAimSolvers.h"

#include "cCore/cMath.h"
#include "game/flow/gcMap.h"

#include <cmath>

float SolveLaunchPitch(const cVector3& origin, const cVector3& target, float speed, float gravityScale, bool highArc,
                       bool correct) {
    const gcMap* map = GetCurrentMap();
    const float g = (map != nullptr ? map->gravity[2] : -9.8f) * gravityScale;
    cVector3 d;
    d.SetSubtract(target, origin);
    const float distance = d.Length();
    if (distance == 0.0f) return 0.0f;
    const float h = d.z / distance;
    const float a0 = AsinDegrees(h);
    const float c = std::cos(a0 * kDegreesToRadians);
    const float s = (-g * distance * c * c) / (speed * speed) + h;
    // Also false for the NaN of a zero speed: aim straight then.
    if (!(std::fabs(s) <= 1.0f)) return a0;
    const float b = AsinDegrees(s);
    const float theta = ((highArc ? 180.0f - b : b) + a0) * 0.5f;
    if (!correct) return theta;
    cVector3 v{0.0f, c, std::sin(theta * kDegreesToRadians), 0.0f};
    v.Normalise();
    return Vec3PitchDegrees(v);
}

bool SolveInterceptPoint(const cVector3& origin, const cVector3& shooterVelocity, const cVector3& targetPosition,
                         const cVector3& targetVelocity, float speed, cVector3& out) {
    out = targetPosition;
    cVector3 r, d;
    r.SetSubtract(targetVelocity, shooterVelocity);
    d.SetSubtract(targetPosition, origin);
    float t = 0.0f;
    if (!SmallestNonNegativeRoot(r.Dot(r) - speed * speed, 2.0f * d.Dot(r), d.Dot(d), t)) return false;
    out.AddScaled(targetVelocity, t);
    return true;
}
