/*
 * Moves an entity to a destination over a countdown of ticks kept in its movement state. Each step
 * lowers the countdown, looks the destination up again so that a moving target is followed, and
 * blends the caller's transform part of the way there. The last step puts the transform exactly on
 * the destination and clears the move target.
 */
#include "cCore/cMath.h"
#include "game/entity/gcEntity.h"

#include <algorithm>
#include <cstdint>

namespace {
// Where the move goes: the stored transform, or the target entity's own
// transform. Models carry no named points, so a move to a point of the
// target (index 0 or more) finds no target.
bool FindMoveTarget(const gcMovementState& state, cTransform& out) {
    if ((state.moveFlags & gcMovementState::kMoveToTransform) != 0) {
        out = state.targetTransform;
        return true;
    }
    gcEntity* target = gcEntity::Cast(state.target.Get());
    if (target == nullptr || state.pointIndex >= 0) return false;
    out = target->GetTransform();
    return true;
}
}  // namespace

void gcEntity::StepMoveTo(int32_t ticks, cTransform& transform) {
    gcMovementState* state = movementState;
    if (state == nullptr || ticks <= 0) return;
    if ((state->moveFlags & (gcMovementState::kMoveToTarget | gcMovementState::kMoveToTransform)) == 0) return;
    // The subtraction is done in 64 bits and clamped on storing, so a countdown far below zero
    // cannot wrap round to a positive one.
    const int64_t remaining = int64_t(int32_t(state->moveParameter)) - ticks;
    state->moveParameter = uint32_t(int32_t(std::max<int64_t>(remaining, INT32_MIN)));
    cTransform target;
    const bool found = FindMoveTarget(*state, target);
    const bool keepsRotation = (state->moveFlags & gcMovementState::kFace) != 0;
    // The divisor is the time left after this step. With 100 left and steps of 20 the fractions
    // are 20/80, 20/60, 20/40 and 20/20, and the fifth step, with 0 left, falls through to the
    // exact placement. Since ticks is positive, this test also rules out division by zero and a
    // fraction above 1.
    if (found && remaining >= ticks) {
        const float fraction = float(ticks) / float(remaining);
        cVector3& at = transform.translation;
        const cVector3& to = target.translation;
        at.x += (to.x - at.x) * fraction;
        at.y += (to.y - at.y) * fraction;
        at.z += (to.z - at.z) * fraction;
        if (!keepsRotation) {
            target.rotation.GetEulerVector(state->targetAngles);
            float yaw = 0.0f, pitch = 0.0f, roll = 0.0f;
            transform.rotation.GetEuler(yaw, pitch, roll);
            // Only yaw is blended; pitch and roll stay as they are until the final step copies the
            // whole transform.
            yaw += fraction * AngleDifferenceDegrees(yaw, state->targetAngles.x);
            transform.rotation.SetFromEuler(yaw, pitch, roll);
        }
        return;
    }
    if (found) {
        if (keepsRotation) {
            transform.translation = target.translation;
        } else {
            transform = target;
        }
    }
    // Also reached when no destination was found: the move then ends at once and the transform
    // stays untouched.
    state->ClearMoveTarget();
}
