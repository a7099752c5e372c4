// The controllers' shared movement forms and facing.
#include "cCore/cBitStream.h"
#include "cCore/cMath.h"
#include "cCore/cQuaternion.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityController.h"
#include "game/entity/gcEntityAnimationConfig.h"
#include "engine/world/nav/eNavMesh.h"
#include "engine/world/path/ePath.h"
#include "game/entity/gcEntityLog.h"
#include "game/script/gcScriptFrame.h"
#include "game/script/gcStatementList.h"

#include <cmath>

namespace {
// Moves an entity by root motion, along paths and over the navigation mesh, and carries its
// position, angles and velocity over a bit stream. TransformStep places the model and derives the
// velocity from the distance covered; PathStep and ApplyFreeRootMotion read that velocity for path
// speed and steering direction. Facing chases the target angles in gcMovementState, whose
// moveFlags also decide whether the path or the mesh is consulted. FollowPath starts a path,
// PathStep advances and ends it, and StopPath breaks it off.
struct FixedField {
    int32_t integerBits;
    int32_t fractionBits;
    bool compact;
};
constexpr FixedField kPosition{14, 11, false};
// Two fraction bits carry an angle in steps of a quarter degree, while the 11 of a position give
// 1/2048 of a unit. Writing and reading share these constants, so changing one changes the stream
// layout for both sides.
constexpr FixedField kAngle{9, 2, true};
constexpr FixedField kVelocity{12, 10, true};

bool WriteVector(cBitStream& stream, const cVector3& v, const FixedField& field) {
    bool clamped = false;
    for (const float value : {v.x, v.y, v.z}) {
        // The compound assignment does not short-circuit, so the remaining components are written
        // even after one was clamped.
        clamped |= stream.WriteFixedSaturated(value, field.integerBits, field.fractionBits, field.compact);
    }
    return clamped;
}

bool ReadVector(cBitStream& stream, cVector3& v, const FixedField& field) {
    bool ok = stream.ReadFixed(&v.x, field.integerBits, field.fractionBits, field.compact);
    // The read stands before the test of ok, so a failed component does not keep the next one from
    // being read.
    ok = stream.ReadFixed(&v.y, field.integerBits, field.fractionBits, field.compact) && ok;
    ok = stream.ReadFixed(&v.z, field.integerBits, field.fractionBits, field.compact) && ok;
    v.w = 0.0f;
    return ok;
}
}  // namespace

// Writes position, Euler angles and velocity in the order ReadMovement expects. An entity without
// a movement state sends zero velocity, which keeps the layout the same.
void gcEntityController::WriteMovement(cBitStream& stream, bool) {
    gcEntity* entity = GetEntity();
    if (entity == nullptr) return;
    const cTransform& transform = entity->GetTransform();
    cVector3 angles{0.0f, 0.0f, 0.0f, 0.0f};
    transform.rotation.GetEulerVector(angles);
    const cVector3 velocity = entity->movementState != nullptr ? entity->movementState->velocity
                                                               : cVector3{0.0f, 0.0f, 0.0f, 0.0f};
    bool clamped = WriteVector(stream, transform.translation, kPosition);
    clamped |= WriteVector(stream, angles, kAngle);
    clamped |= WriteVector(stream, velocity, kVelocity);
    if (clamped && !movementClampLogged) {
        movementClampLogged = true;
        EntityLog("entity \"%s\": movement beyond what the stream carries was clamped", entity->name.text);
    }
}

void gcEntityController::ReadMovement(cBitStream& stream, bool) {
    cVector3 position{}, angles{}, velocity{};
    bool ok = ReadVector(stream, position, kPosition);
    ok = ReadVector(stream, angles, kAngle) && ok;
    ok = ReadVector(stream, velocity, kVelocity) && ok;
    gcEntity* entity = GetEntity();
    // All nine values are read before this test, and nothing is applied unless each of them
    // arrived.
    if (!ok || entity == nullptr) return;
    if (entity->movementState != nullptr) entity->movementState->velocity = velocity;
    cTransform transform;
    transform.rotation.SetFromEulerVector(angles);
    transform.translation = position;
    entity->SetTransform(transform, false);
}

void gcEntityController::SmoothFacing(cVector3& angles, int32_t) const {
    gcEntity* entity = GetEntity();
    if (entity == nullptr || entity->movementState == nullptr) return;
    cVector3 current{0.0f, 0.0f, 0.0f, 0.0f};
    entity->GetTransform().rotation.GetEulerVector(current);
    SmoothFacingFrom(current, angles);
}

// Turns each angle from current towards the target by the share 1 minus its facing factor, per
// call and regardless of ticks. angles is overwritten with the target before current is read, so
// the two must be different objects. Without a movement state angles stays as passed in; without a
// current controller it snaps to the target.
void gcEntityController::SmoothFacingFrom(const cVector3& current, cVector3& angles) const {
    gcEntity* entity = GetEntity();
    const gcMovementState* state = entity != nullptr ? entity->movementState : nullptr;
    if (state == nullptr) return;
    angles = state->targetAngles;
    if (entity->GetCurrentController() == nullptr) return;
    float* out[3] = {&angles.x, &angles.y, &angles.z};
    const float from[3] = {current.x, current.y, current.z};
    const float to[3] = {state->targetAngles.x, state->targetAngles.y, state->targetAngles.z};
    for (int32_t i = 0; i < 3; ++i) {
        float d = to[i] - from[i];
        // Takes the shorter way round: from 350 to 10 the difference of -340 becomes 20, and a
        // factor of 0.85 gives 353. The result is not wrapped, so it can pass 360 or fall below 0.
        if (d > 180.0f) {
            d -= 360.0f;
        } else if (d < -180.0f) {
            d += 360.0f;
        }
        *out[i] = std::fabs(d) <= 0.00001f ? to[i] : from[i] + d * (1.0f - state->facingFactors[i]);
    }
}

void gcEntityController::TransformStep(int32_t ticks, cTransform& transform) {
    gcEntity* entity = GetEntity();
    if (entity == nullptr || ticks <= 0 || (entity->entityFlags & entityflags::Moved) != 0) return;
    gcMovementState* state = entity->movementState;
    const cVector3 from = entity->GetTransform().translation;
    auto place = [entity, &transform] {
        if (entity->model.IsDirty() || TransformDiffers(entity->model.worldMatrix, transform)) {
            entity->model.SetTransform(transform);
        }
    };
    if (state != nullptr && (state->moveFlags & (gcMovementState::kMoveToTarget | gcMovementState::kMoveToTransform)) != 0) {
        entity->StepMoveTo(ticks, transform);
        place();
        // The target angles are saved around OnTransformSet, so the facing that the move asked for
        // holds whatever that call does to them.
        const cVector3 angles = state->targetAngles;
        OnTransformSet(transform, true);
        state->targetAngles = angles;
    } else {
        place();
    }
    const cVector3 to = entity->GetTransform().translation;
    if (controllerTemplate != nullptr && (controllerTemplate->templateFlags & gcEntityControllerTemplate::kSweepsTriggers) != 0) {
        entity->UpdateTriggers(from, to, 0);
    }
    if (state == nullptr) return;
    const cVector3 d{to.x - from.x, to.y - from.y, to.z - from.z, 0.0f};
    if (d.x * d.x + d.y * d.y + d.z * d.z <= 1e-10f) {
        state->velocity = cVector3{0.0f, 0.0f, 0.0f, 0.0f};
    } else {
        // Velocity is in units per second at 600 ticks a second: 3 units in 60 ticks, or 0.1
        // seconds, give 30. The check at the top keeps ticks above 0 for this division.
        const float seconds = float(ticks) / 600.0f;
        state->velocity = cVector3{d.x / seconds, d.y / seconds, d.z / seconds, 0.0f};
        state->moveFlags &= ~gcMovementState::kMovedSinceNavigation;
    }
    if ((state->moveFlags & gcMovementState::kNavigates) == 0) return;
    const uint32_t pathFlags = gcMovementState::kFollowsPath | gcMovementState::kNavigationTargetLocated;
    // An entity on a path without a located navigation target is led by the path alone, so its
    // mesh location is not refreshed.
    if ((state->moveFlags & pathFlags) == gcMovementState::kFollowsPath) return;
    if (UpdateNavLocation()) return;
    state->navLocation.mesh = cObjectHandle{};
    state->navLocation.triangle = 255;
    state->moveFlags &= ~(gcMovementState::kNavigates | gcMovementState::kMovedSinceNavigation);
    entity->SendInternalEvent(true, 1, 18);
}

// Refreshes the mesh location from the entity's position. The known mesh is searched while its
// triangle is valid (255 means none) and navigationTicks is at most 1200, two seconds at 600 ticks
// a second; otherwise the counter restarts and the location is resolved afresh. Returns false when
// no location was found.
bool gcEntityController::UpdateNavLocation() {
    gcEntity* entity = GetEntity();
    gcMovementState* state = entity != nullptr ? entity->movementState : nullptr;
    if (state == nullptr) return false;
    const cVector3 at = entity->GetTransform().translation;
    eNavLocation& location = state->navLocation;
    location.position = at;
    const eNavMesh* mesh = location.GetMesh();
    if (mesh != nullptr && location.triangle < 255 && navigationTicks <= 1200) {
        bool inside = false;
        if (!mesh->LocatePoint(location, false, inside)) return false;
        // LocatePoint works on the location itself, so the entity's own height is put back
        // afterwards.
        location.position.z = at.z;
        return true;
    }
    navigationTicks = 0;
    return location.Resolve();
}

// Ignores height and returns the square, so a limit compared with it has to be squared as well.
float DistanceSquared2D(const cVector3& a, const cVector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

namespace {
// Leaves neither mesh nor triangle, which makes UpdateNavLocation resolve from scratch instead of
// searching the old mesh.
void ResetNavLocation(eNavLocation& location) {
    location.mesh = cObjectHandle{};
    location.triangle = 255;
}
}  // namespace

void gcEntityController::PathStep(int32_t ticks) {
    gcEntity* entity = GetEntity();
    gcMovementState* state = entity != nullptr ? entity->movementState : nullptr;
    if (state == nullptr) return;
    const cVector3& v = state->velocity;
    const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z) * state->pathSpeedFactor;
    const cVector3 at = entity->GetTransform().translation;
    const bool useHeight = (state->moveFlags & gcMovementState::kPathUsesGroundOffset) != 0;
    bool arrived = state->pathFollower.Advance(float(ticks), speed, at, useHeight);
    if ((state->moveFlags & gcMovementState::kPathWithoutArrival) != 0) arrived = false;
    if (!arrived) {
        // Before arrival, the navigation target is dropped once it is invalid or within one unit
        // horizontally; from then on TransformStep leaves the mesh location alone and the path
        // leads.
        if (ticks > 0 && (state->moveFlags & gcMovementState::kNavigationTargetLocated) != 0 &&
            (!state->navDestination.IsValid() || DistanceSquared2D(at, state->navDestination.position) <= 1.0f)) {
            state->moveFlags &= ~(gcMovementState::kNavigationTargetLocated | gcMovementState::kMovedSinceNavigation);
            ResetNavLocation(state->navDestination);
        }
        state->moveFlags |= gcMovementState::kFollowsPath;
        return;
    }
    // Flags and action are cleared before the event is sent and the action runs, because either
    // may start a new path whose flags and action must not be wiped.
    state->moveFlags &= ~(gcMovementState::kFollowsPath | gcMovementState::kNavigationTargetLocated);
    gcStatementList* action = state->arrivalAction;
    state->arrivalAction = nullptr;
    entity->SendInternalEvent(true, 3, 16);
    if (action != nullptr) {
        gcEventContext context;
        context.initiator = entity;
        gcEventParams params(0.0f, 0.0f, 0.0f, 0.0f);
        gcScriptFrame frame;
        gcScriptFrame::Push(frame, &context, &params, nullptr);
        action->Execute();
        gcScriptFrame::Pop(frame);
    }
    if ((state->moveFlags & gcMovementState::kNavigates) != 0) {
        ResetNavLocation(state->navLocation);
        state->moveFlags &= ~gcMovementState::kMovedSinceNavigation;
        // The controller is asked for again because the event or the action may have made another
        // one current.
        if (gcEntityController* current = entity->GetCurrentController()) current->UpdateNavLocation();
    }
}

// A null or empty path changes nothing, so a path in progress goes on. Without teleport the entity
// is not moved here: the point where the path is joined becomes the navigation destination if the
// entity navigates and locateNavigation is set.
void gcEntityController::FollowPath(ePath* path, float startFraction, float endFraction, bool startAtNearest,
                                    bool teleport, bool useGroundOffset, bool locateNavigation, bool noArrival,
                                    gcStatementList* arrivalEvent) {
    gcEntity* entity = GetEntity();
    gcMovementState* state = entity != nullptr ? entity->movementState : nullptr;
    if (state == nullptr || path == nullptr || path->nodes.GetCount() == 0) return;
    ePathLocation& follower = state->pathFollower;
    follower.Set(path->GetHandle(), entity->GetTransform().translation, startFraction, endFraction, startAtNearest,
                 useGroundOffset);
    auto setFlag = [state](uint32_t flag, bool on) {
        state->moveFlags = on ? state->moveFlags | flag : state->moveFlags & ~flag;
    };
    setFlag(gcMovementState::kPathUsesGroundOffset, useGroundOffset);
    setFlag(gcMovementState::kFollowsPath, true);
    setFlag(gcMovementState::kPathWithoutArrival, noArrival);
    // The list is kept by pointer, so it must live until the path arrives or is stopped; an empty
    // list counts as none.
    state->arrivalAction = arrivalEvent != nullptr && !arrivalEvent->IsEmpty() ? arrivalEvent : nullptr;
    cTransform start;
    start.rotation = path->GetOrientationAt(follower.current, follower.end < follower.current);
    start.translation = path->GetPositionAt(follower.current);
    if (useGroundOffset) start.translation.z += entity->model.GetBaseHeight();
    if (teleport) {
        entity->SetTransform(start, true);
        return;
    }
    if ((state->moveFlags & gcMovementState::kNavigates) != 0 && locateNavigation) {
        state->navDestination.position = start.translation;
        setFlag(gcMovementState::kNavigationTargetLocated, state->navDestination.Resolve());
    }
}

void gcEntityController::FollowPathHeight(cVector3& position) const {
    gcEntity* entity = GetEntity();
    const gcMovementState* state = entity != nullptr ? entity->movementState : nullptr;
    if (state == nullptr || (state->moveFlags & gcMovementState::kFollowsPath) == 0) return;
    const ePath* path = state->pathFollower.GetPath();
    if (path == nullptr || path->nodes.GetCount() == 0) return;
    float height = path->GetPositionAt(state->pathFollower.current).z;
    if ((state->moveFlags & gcMovementState::kPathUsesGroundOffset) != 0) height += entity->model.GetBaseHeight();
    // Eases the height instead of snapping it: each call closes 15 percent of the gap, so a z of
    // 10 with a path height of 20 becomes 11.5.
    position.z = 0.85f * position.z + 0.15f * height;
}

// Overwrites transform with the entity's present one, then adds the motion and turn of bone 0 for
// this step. The entity itself is not moved here, though its target angles can change.
void gcEntityController::ApplyFreeRootMotion(int32_t ticks, cTransform& transform, cVector3* facing) {
    gcEntity* entity = GetEntity();
    if (entity == nullptr) return;
    transform = entity->GetTransform();
    gcMovementState* state = entity->movementState;
    const int32_t scaled = entity->OwnTicks(ticks);
    cVector3 current{0.0f, 0.0f, 0.0f, 0.0f};
    transform.rotation.GetEulerVector(current);
    cVector3 motion{0.0f, 0.0f, 0.0f, 0.0f};
    cQuaternion turn{0.0f, 0.0f, 0.0f, 1.0f};
    entity->model.GetBoneMotion(scaled, 0, &motion, &turn);
    const uint32_t flags = currentConfig != nullptr ? currentConfig->configFlags : 0;
    const float lengthSquared = motion.x * motion.x + motion.y * motion.y + motion.z * motion.z;
    if (lengthSquared > 1e-10f) {
        const bool modelAxes = (flags & gcEntityAnimationConfig::kModelAxes) != 0;
        if (modelAxes) {
            cVector3 world;
            world.SetRotated(motion, transform.rotation);
            motion = world;
        } else if (state != nullptr) {
            // Without model axes only the length of the motion counts. Its direction starts from
            // the velocity, or from the facing when nearly still, and bends towards the steering
            // angles: a heading difference of 90 degrees and a factor of 0.85 turn it by 13.5.
            float heading = current.x, pitch = current.y;
            const cVector3& v = state->velocity;
            if (v.x * v.x + v.y * v.y + v.z * v.z > 0.00001f) Vec3YawPitchDegrees(v, heading, pitch);
            const float ky = controllerTemplate != nullptr ? controllerTemplate->steeringFactors[0] : 0.85f;
            const float kp = controllerTemplate != nullptr ? controllerTemplate->steeringFactors[1] : 0.85f;
            pitch += (state->steeringPitch - pitch) * (1.0f - kp);
            heading += AngleDifferenceDegrees(heading, state->steeringYaw) * (1.0f - ky);
            cVector3 direction;
            direction.SetFromHeadingPitch(heading, pitch);
            const float length = std::sqrt(lengthSquared);
            motion = cVector3{direction.x * length, direction.y * length, direction.z * length, 0.0f};
        }
        motion = cVector3{motion.x * speedScale, motion.y * speedScale, motion.z * speedScale, 0.0f};
        // With neither model axes nor a movement state there is no direction to apply the motion
        // in, so it is dropped.
        if (modelAxes || state != nullptr) {
            transform.translation.x += motion.x;
            transform.translation.y += motion.y;
            transform.translation.z += motion.z;
        }
    }
    if ((flags & gcEntityAnimationConfig::kRootRotation) != 0) {
        cVector3 angles = current;
        if (facing != nullptr) *facing = current;
        if (turn.x == 0.0f && turn.y == 0.0f && turn.z == 0.0f && turn.w == 1.0f) return;
        cMatrix3 rootTurn;
        rootTurn.SetFromQuaternion(turn);
        cVector3 delta{0.0f, 0.0f, 0.0f, 0.0f};
        rootTurn.GetEulerVector(delta);
        angles = cVector3{WrapAngleDegrees(angles.x + delta.x), angles.y + delta.y, WrapAngleDegrees(angles.z + delta.z),
                          0.0f};
        transform.rotation.SetFromEulerVector(angles);
        // The target follows the animated turn; otherwise later smoothing would pull the facing
        // back to the old target.
        if (state != nullptr) state->targetAngles = angles;
        if (facing != nullptr) *facing = angles;
        return;
    }
    cVector3 angles = current;
    SmoothFacingFrom(current, angles);
    // A facing that stays keeps the rotation exactly as it is.
    if (angles.x != current.x || angles.y != current.y || angles.z != current.z) {
        transform.rotation.SetFromEulerVector(angles);
    }
    if (facing != nullptr) *facing = angles;
}

// Breaks the path off: unlike an arrival in PathStep, this sends no event and runs no arrival
// action. A navigating entity then has its mesh location looked up afresh.
void gcEntity::StopPath() {
    gcMovementState* state = movementState;
    if (state == nullptr) return;
    state->moveFlags &= ~(gcMovementState::kFollowsPath | gcMovementState::kNavigationTargetLocated);
    state->pathFollower = ePathLocation{};
    state->arrivalAction = nullptr;
    if ((state->moveFlags & gcMovementState::kNavigates) == 0) return;
    ResetNavLocation(state->navLocation);
    state->moveFlags &= ~gcMovementState::kMovedSinceNavigation;
    if (gcEntityController* current = GetCurrentController()) current->UpdateNavLocation();
}
