/*
 * Solves two separate aiming problems and applies the second to entities. SolveLaunchPitch bends
 * the straight pitch to the target for the vertical part of the map's gravity; SolveInterceptPoint
 * leaves gravity out and treats both shot and target as moving in straight lines. AimAtEntityPoint
 * feeds the intercept solver with entity positions and velocities and returns the offset to the
 * meeting point.
 */
#include "game/entity/gcAimSolvers.h"

#include "cCore/cMath.h"
#include "game/entity/gcEntity.h"
#include "game/flow/gcMap.h"

#include <cmath>

cVector3 MapGravity() {
    const gcMap* map = GetCurrentMap();
    if (map == nullptr) return cVector3{0.0f, 0.0f, 0.0f, 0.0f};
    auto finite = [](float v) { return std::isfinite(v) ? v : 0.0f; };
    return cVector3{finite(map->gravity[0]), finite(map->gravity[1]), finite(map->gravity[2]), 0.0f};
}

float SolveLaunchPitch(const cVector3& origin, const cVector3& target, float speed, float gravityScale, bool highArc,
                       bool correct) {
    const float g = MapGravity().z * gravityScale;
    const cVector3 d3{target.x - origin.x, target.y - origin.y, target.z - origin.z, 0.0f};
    const float d = d3.Length();
    // The negated test also turns away a distance that is not a number.
    if (!(d > 0.0f)) return 0.0f;
    // Rounding could push the ratio just past 1, outside the range of the arcsine.
    const float h = std::fmax(-1.0f, std::fmin(1.0f, d3.z / d));
    const float a0 = AsinDegrees(h);
    const float c = std::cos(a0 * kDegreesToRadians);
    if (!std::isfinite(speed) || !(speed > 0.0f)) return a0;
    // For a launch pitch theta, s is the sine of 2 * theta - a0. A level target 10 away at speed
    // 14 and gravity -9.8 gives 98 / 196 = 0.5, so b is 30 and theta is 15 on the low arc or 75 on
    // the high one. At speed 7, s is 2 and no pitch reaches.
    const float s = (-g * d * c * c) / (speed * speed) + h;
    if (!(std::fabs(s) <= 1.0f)) return a0;
    const float b = AsinDegrees(s);
    const float theta = ((highArc ? 180.0f - b : b) + a0) / 2.0f;
    if (!correct) return theta;
    cVector3 aim{0.0f, c, std::sin(theta * kDegreesToRadians), 0.0f};
    aim.Normalise();
    return Vec3PitchDegrees(aim);
}

bool SolveInterceptPoint(const cVector3& origin, const cVector3& shooterVelocity, const cVector3& targetPosition,
                         const cVector3& targetVelocity, float speed, cVector3& outPoint) {
    outPoint = targetPosition;
    const cVector3 r{targetVelocity.x - shooterVelocity.x, targetVelocity.y - shooterVelocity.y,
                     targetVelocity.z - shooterVelocity.z, 0.0f};
    const cVector3 d{targetPosition.x - origin.x, targetPosition.y - origin.y, targetPosition.z - origin.z, 0.0f};
    float t = 0.0f;
    // The roots are the times at which the target's distance, moving at the relative velocity r,
    // equals speed * t. A target 30 ahead, receding at 5 from a resting shooter, gives -200t² +
    // 300t + 900 = 0 for speed 15, so t is 3 and they meet at 45.
    if (!SmallestNonNegativeRoot(r.Dot(r) - speed * speed, 2.0f * d.Dot(r), d.Dot(d), t)) return false;
    outPoint = cVector3{targetPosition.x + t * targetVelocity.x, targetPosition.y + t * targetVelocity.y,
                        targetPosition.z + t * targetVelocity.z, 0.0f};
    return true;
}

namespace {
// The transform of the model point of that name; the model's own (the
// entity's) while models carry no named points.
cVector3 PointPosition(gcEntity& entity, const char*) {
    return entity.GetTransform().translation;
}

// An entity without a movement state counts as standing still.
cVector3 VelocityOf(const gcEntity& entity) {
    return entity.movementState != nullptr ? entity.movementState->velocity : cVector3{0.0f, 0.0f, 0.0f, 0.0f};
}
}  // namespace

void gcEntity::SetAttractor(gcEntity* target, const char* pointName) {
    if (movementState == nullptr) return;
    // A null target clears the attractor, and the point index falls back to -1.
    movementState->attractor = target != nullptr ? target->GetHandle() : cObjectHandle{};
    const bool named = target != nullptr && pointName != nullptr && pointName[0] != '\0';
    movementState->attractorPoint = int16_t(named ? target->model.FindBone(pointName, 0) : -1);
}

bool gcEntity::AimAtEntityPoint(const char* pointName, gcEntity* target, const char* targetPointName, float speed,
                                cVector3& outAim) {
    outAim = cVector3{0.0f, 0.0f, 0.0f, 0.0f};
    if (target == nullptr) return false;
    const cVector3 origin = PointPosition(*this, pointName);
    cVector3 meet{0.0f, 0.0f, 0.0f, 0.0f};
    const bool met = SolveInterceptPoint(origin, VelocityOf(*this), PointPosition(*target, targetPointName),
                                         VelocityOf(*target), speed, meet);
    // When they never meet, meet is the target's present position, so the aim still points there
    // while the result is false. The aim is not normalised: its length is the distance.
    outAim = cVector3{meet.x - origin.x, meet.y - origin.y, meet.z - origin.z, 0.0f};
    return met;
}
