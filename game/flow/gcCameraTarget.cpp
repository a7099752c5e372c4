// The per-frame updates of the camera mode kinds that follow a target, and
// the set-ups of the follow and chase cameras: anchors, distances and view
// angles smoothed, the eye kept out of walls by sphere casts.
#include "cCore/cMath.h"
#include "cCore/cTransform.h"
#include "engine/physics/eSphereQuery.h"
#include "game/flow/gcCameraState.h"
#include "game/flow/gcServices.h"
#include "game/flow/gcViewport.h"

#include <cmath>

namespace {

// Lengths, movements and denominators below this count as zero, so nothing is divided by a
// near-zero value or steered by noise.
constexpr float kTiny = 0.00001f;

float Distance(const cVector3& a, const cVector3& b) {
    cVector3 d;
    d.SetSubtract(a, b);
    return d.Length();
}

// a - s * d, w 0.
cVector3 Back(const cVector3& a, const cVector3& d, float s) {
    // A negative s moves forward along d instead, which the chase update uses to walk a distance t
    // along a ray.
    cVector3 out;
    out.SetAddScaled(a, d, -s);
    out.w = 0.0f;
    return out;
}

// Heading and pitch of a direction.
void AnglesOf(const cVector3& direction, float* heading, float* pitch) {
    // The direction is scaled to unit length on a copy, because the arcsine reads z as the sine of
    // the pitch. The caller's vector stays as it was.
    cVector3 unit = direction;
    unit.w = 0.0f;
    unit.Normalise();
    *heading = HeadingDegreesFromXY(unit.x, unit.y);
    *pitch = AsinDegrees(unit.z);
}

// Where the ray from origin along unit direction meets the plane; false when
// it runs parallel or the plane lies behind it (or beyond maxLength).
bool RayMeetsPlane(const cVector3& origin, const cVector3& direction, const cVector3& planePoint,
                   const cVector3& normal, float maxLength, float* outT) {
    // Solves t = ((planePoint - origin) . normal) / (direction . normal). From the origin along +x
    // to a plane through x = 5 with normal -x, that is -5 / -1 = 5. The sign of the normal cancels
    // out, and outT is written only on success.
    const float denominator = direction.Dot(normal);
    if (std::fabs(denominator) < kTiny) return false;
    cVector3 toPlane;
    toPlane.SetSubtract(planePoint, origin);
    const float t = toPlane.Dot(normal) / denominator;
    if (t < 0.0f || t > maxLength) return false;
    *outT = t;
    return true;
}

struct Seconds {
    float dt = 0.0f, inv = 0.0f;
    explicit Seconds(int32_t ticks) { TicksToSeconds(ticks, &dt, &inv); }
};

// Turns a camera that stays where it is: only the angles move, easing towards the direction from
// the eye to the anchor.
void UpdateLookAt(gcCameraState& state, gcCameraMode& mode, int32_t ticks) {
    gcCameraTarget& target = mode.target;
    const Seconds s(ticks);
    cVector3 anchor;
    target.UpdateAnchor(state, s.dt, s.inv, &anchor);
    cVector3 direction;
    direction.SetSubtract(anchor, mode.position);
    direction.w = 0.0f;
    // With the anchor exactly on the eye there is no direction, so the previous goals stand and
    // the smoothing below still runs.
    if (direction.Length() > 0.0f) {
        float heading = 0.0f, pitch = 0.0f;
        AnglesOf(direction, &heading, &pitch);
        // Keeps the goal heading above -180, so that -180 itself becomes 180 and one direction has
        // one value.
        if (heading <= -180.0f) heading += 360.0f;
        target.viewAngles.goal.x = heading;
        target.viewAngles.goal.y = pitch;
    }
    target.viewAngles.StepAngles(s.dt, s.inv);
    mode.baseAngles = target.viewAngles.current;
}

void UpdateAttach(gcCameraState&, gcCameraMode& mode, int32_t) {
    cTransform matrix;
    matrix.SetIdentity();
    // When no matrix is obtained, the mode keeps the position and angles of its last update.
    if (!Call(FlowServices().entities.nodeMatrix, false, mode.target.GetEntity(), mode.target.node, &matrix)) return;
    mode.position = matrix.translation;
    mode.position.w = 0.0f;
    matrix.rotation.GetEulerVector(mode.baseAngles);
    mode.baseAngles.w = 0.0f;
}

void UpdateOrbit(gcCameraState& state, gcCameraMode& mode, int32_t ticks) {
    if (ticks <= 0) return;
    gcCameraTarget& target = mode.target;
    const Seconds s(ticks);
    cVector3 anchor;
    target.UpdateAnchor(state, s.dt, s.inv, &anchor);
    // Only the anchor and the distance are smoothed here. The view angles are not stepped, and the
    // eye is not cast against walls.
    target.distance.Step(s.dt, s.inv);
    const cVector3 noOffset = {0, 0, 0, 0};
    target.Evaluate(&mode.position, &mode.baseAngles, nullptr, noOffset);
}

// Kind 5 after its anchor: the eye placed and clipped by a sphere from the anchor.
void PlaceFollowEye(gcCameraState& state, gcCameraMode& mode, const cVector3& anchor, const cVector3& offset) {
    gcCameraTarget& target = mode.target;
    target.Evaluate(&mode.position, &mode.baseAngles, nullptr, offset);
    const float radius = gcViewport::GetNearClipRadius(state, target.radiusMinimum);
    // On a hit the cast moves mode.position, and the distance is then measured again from it. Only
    // current is shortened: with 10 desired and a wall at 4, current becomes 4 and later updates
    // ease it back out from there.
    if (gcViewport::CastCameraSphere(state, target.GetEntity(), state.castMask, anchor, &mode.position, radius, 0,
                                     nullptr))
        target.distance.current = Distance(anchor, mode.position);
}

void UpdateFollow(gcCameraState& state, gcCameraMode& mode, int32_t ticks) {
    if (ticks <= 0) return;
    gcCameraTarget& target = mode.target;
    const Seconds s(ticks);
    cVector3 anchor;
    target.UpdateAnchor(state, s.dt, s.inv, &anchor);
    // The goal is renewed on each update, so a distance cut short by a wall recovers once the way
    // is clear.
    target.distance.goal = target.desiredDistance;
    target.distance.Step(s.dt, s.inv);
    target.viewAngles.StepAngles(s.dt, s.inv);
    target.orbitOffset.StepAngles(s.dt, s.inv);
    PlaceFollowEye(state, mode, anchor, target.orbitOffset.current);
}

// Trails the anchor from last update's eye: first the angles that keep the eye behind the anchor,
// then the view goals and the turn rate, then a cast from the anchor for the distance, and last a
// sliding cast from the old eye to the new one. The steps share the target's smoothed values, so
// their order matters.
void UpdateChase(gcCameraState& state, gcCameraMode& mode, int32_t ticks) {
    if (ticks <= 0) return;
    gcCameraTarget& target = mode.target;
    cObject* entity = target.GetEntity();
    const Seconds s(ticks);
    const cVector3 p0 = mode.position;

    cVector3 anchor;
    const bool anchorHit = target.UpdateAnchor(state, s.dt, s.inv, &anchor);
    const float r = gcViewport::GetNearClipRadius(state, target.radiusMinimum);
    cVector3 e = p0;

    // The old eye is tested against walls only when it lies further from the anchor than the
    // current distance and the anchor update reported no hit.
    if (!anchorHit && Distance(p0, anchor) > target.distance.current + kTiny) {
        cVector3 normal;
        if (gcViewport::CastCameraSphere(state, entity, state.eyeCastMask, anchor, &e, r, 0, &normal)) {
            cVector3 along;
            along.SetSubtract(p0, target.previousAnchor);
            along.w = 0.0f;
            const float length = along.Normalise();
            float t = 0.0f;
            // Moves e to where the line from the previous anchor to the old eye meets the wall's
            // plane, so the eye stays on its old line of sight. Without such a point, e remains
            // where the cast put it.
            if (length > 0.0f && RayMeetsPlane(target.previousAnchor, along, e, normal, 3.4028235e38f, &t))
                e = Back(target.previousAnchor, along, -t);
        }
    }

    cVector3 toAnchor;
    toAnchor.SetSubtract(anchor, e);
    target.distance.Step(s.dt, s.inv);
    float goalHeading = 0.0f, goalPitch = 0.0f;
    AnglesOf(toAnchor, &goalHeading, &goalPitch);
    target.orbitAngles.goal.x = goalHeading;
    target.orbitAngles.goal.y = goalPitch;

    // The camera pitches only with the anchor's vertical movement.
    const float vertical = std::fabs(anchor.z - target.previousAnchor.z);
    const float dx = anchor.x - target.previousAnchor.x, dy = anchor.y - target.previousAnchor.y;
    // Sideways movement weighs ten times as much as vertical. If the anchor rises 0.1 while moving
    // 0.1 sideways, the pitch goal covers 0.1 / 1.1, about 9 percent, of the way; a purely
    // vertical move covers all of it.
    const float horizontal = 10.0f * std::sqrt(dx * dx + dy * dy);
    if (vertical + horizontal >= kTiny) {
        const float viewPitch = target.viewAngles.current.y;
        target.orbitAngles.goal.y = viewPitch + (goalPitch - viewPitch) * vertical / (vertical + horizontal);
    }
    // Stored only now, since the wall test and the pitch share above still need the anchor of the
    // last update.
    target.previousAnchor = anchor;

    // The orbit step starts from the view angles and hands its result back to them, so the view
    // step below continues from there. orbitAngles.current keeps the value from before that step
    // and the turn, as a fallback for the wall case.
    target.orbitAngles.current = target.viewAngles.current;
    target.orbitAngles.StepAngles(s.dt, s.inv);
    target.viewAngles.current = target.orbitAngles.current;
    target.turnRate.Step(s.dt, s.inv);

    cSmoothedVector& view = target.viewAngles;
    // Making the goal equal to the current heading asks the smoothing for no turn.
    if (target.headingGoalOn == 0 || target.anglesHeld != 0) view.goal.x = view.current.x;
    if (target.anglesHeld != 0) {
        // While the angles are held, the pitch goal is swapped out for the step and put back
        // afterwards, so it takes effect again when the hold ends.
        const float heldPitch = view.goal.y;
        view.goal.y = view.current.y;
        view.StepAngles(s.dt, s.inv);
        view.goal.y = heldPitch;
    } else {
        view.StepAngles(s.dt, s.inv);
    }

    view.current.x = WrapAngleDegrees(view.current.x + target.turnRate.current.x);
    // Limits the turn so that the pitch ends between -85 and 60. At pitch 50 at most 10 may be
    // added; at 70 the upper limit is 0, so the turn can only lower it and the pitch is not pulled
    // back at once.
    const float lowest = std::fmin(-85.0f - view.current.y, 0.0f);
    const float highest = std::fmax(60.0f - view.current.y, 0.0f);
    float& turnPitch = target.turnRate.current.y;
    // turnPitch is a reference, so the clamped value also stays in turnRate as the start of its
    // next step.
    turnPitch = ClampToRange(turnPitch, lowest, highest);
    view.current.y = ClampPitch(view.current.y + turnPitch);

    cVector3 direction = DirectionFromAngles(view.current.x, view.current.y);
    // The cast covers the full desired distance, not the current one, so a wall is noticed before
    // the eye has eased out to it.
    cVector3 wanted = Back(anchor, direction, target.desiredDistance);
    cVector3 normal;
    if (gcViewport::CastCameraSphere(state, entity, state.eyeCastMask, anchor, &wanted, r, 0, &normal)) {
        float hitDistance = Distance(anchor, wanted);
        const cVector3 orbitDirection = DirectionFromAngles(target.orbitAngles.current.x, target.orbitAngles.current.y);
        // The ray from the anchor through the orbit eye, shortened by half the radius.
        const cVector3 towards = Back({0, 0, 0, 0}, orbitDirection, 1.0f);
        const float shortened = target.distance.current - 0.5f * r;
        float t = 0.0f;
        // Too little room along the new view: the eye goes back to the orbit angles, dropping this
        // update's view step and turn, and keeps the minimum distance.
        if (target.minimumDistance > hitDistance) {
            hitDistance = target.minimumDistance;
            view.current = target.orbitAngles.current;
        } else if (shortened > 0.0f && RayMeetsPlane(anchor, towards, wanted, normal, shortened, &t)) {
            // The orbit direction meets the same wall plane within reach, so its angles are used
            // with the distance to that plane, but no less than the minimum.
            hitDistance = std::fmax(target.minimumDistance, t);
            view.current = target.orbitAngles.current;
        }
        const bool turning = std::fabs(target.turnRate.current.x) > kTiny || std::fabs(turnPitch) > kTiny;
        // Without a turn the goal can only grow here: a goal of 4 rises to a hit at 6, while a
        // goal of 8 stays. A turn takes the hit distance either way.
        if (turning || target.distance.goal < hitDistance) target.distance.goal = hitDistance;
        // The branches above may have replaced the view angles, so the direction is worked out
        // again.
        direction = DirectionFromAngles(view.current.x, view.current.y);
    } else {
        target.distance.goal = target.desiredDistance;
    }

    cVector3 position = Back(anchor, direction, target.distance.current);
    // Moves shorter than 0.001 are dropped, which keeps a resting camera still.
    if (Distance(position, p0) < 0.001f) {
        position = p0;
    } else {
        cVector3 wantedMove;
        wantedMove.SetSubtract(position, p0);
        wantedMove.w = 0.0f;
        cVector3 clipped = position;
        if (gcViewport::CastCameraSphere(state, entity, state.castMask, p0, &clipped, r, eSphereQuery::kModeSlide,
                                         nullptr)) {
            position = Distance(clipped, p0) <= 0.001f ? p0 : clipped;
            const float wantedLength = wantedMove.Normalise();
            cVector3 moved;
            moved.SetSubtract(position, p0);
            // Lets a camera that is stuck far behind catch up. With 4 desired and 7 current, a
            // wanted move of 1 that gains less than 0.25 in its direction is replaced by the
            // unclipped position.
            if (target.distance.current > 1.5f * target.desiredDistance &&
                moved.Dot(wantedMove) < 0.25f * wantedLength)
                position = Back(anchor, direction, target.distance.current);
            // The eye may have slid off the computed line, so distance and angles are taken anew
            // from where it ended up, and the goal may not exceed that distance.
            target.distance.current = Distance(anchor, position);
            if (target.distance.goal > target.distance.current) target.distance.goal = target.distance.current;
            cVector3 look;
            look.SetSubtract(anchor, position);
            AnglesOf(look, &view.current.x, &view.current.y);
        }
    }
    mode.position = position;
    mode.position.w = 0.0f;
    mode.baseAngles = view.current;
}

using ModeUpdate = void (*)(gcCameraState& state, gcCameraMode& mode, int32_t ticks);
// Indexed by mode.kind, so the order must match the kind numbers. A null entry means the kind is
// not updated here.
constexpr ModeUpdate kModeUpdates[gcCameraMode::kKindCount] = {
    nullptr, nullptr, UpdateLookAt, UpdateAttach, UpdateOrbit, UpdateFollow, UpdateChase,
};

}  // namespace

void UpdateCameraModeOfKind(gcCameraState& state, gcCameraMode& mode, int32_t ticks) {
    if (mode.kind >= gcCameraMode::kKindCount || kModeUpdates[mode.kind] == nullptr) return;
    // A target that is gone leaves the mode as it is.
    if (mode.target.GetEntity() == nullptr) return;
    kModeUpdates[mode.kind](state, mode, ticks);
}

gcCameraMode& gcCameraState::PlaceStartedMode(gcCameraMode& mode) {
    mode.ApplyAngleOffset();
    mode.eye = mode.position;
    // Replaces the eye just copied from the position, so it must come after that copy. Both
    // set-ups below switch pullBack on before they get here.
    if (mode.pullBack != 0) mode.PlaceEye(mode.position, NearDistance());
    return mode;
}

gcCameraMode& gcCameraState::SetUpFollowCamera(int32_t blendTicks, cObjectHandle entity) {
    const int32_t slot = &PushMode(gcCameraMode::kFollow, blendTicks, entity) - modes;
    gcCameraMode& mode = modes[slot];
    gcCameraTarget& target = mode.target;
    mode.orbitBlend = 0;
    mode.pullBack = 1;
    // Current values jump to their goals, so the new camera starts in its final pose rather than
    // easing in from old values.
    mode.offsetAngles.current = mode.offsetAngles.goal;
    target.heightOffset.current = target.heightOffset.goal;
    target.viewAngles.current = target.viewAngles.goal;
    target.orbitOffset.current = target.orbitOffset.goal;
    target.distance.current = target.distance.goal = target.desiredDistance;
    const cVector3 anchor = target.GetAnchorPosition();
    target.anchorHeight.current = target.anchorHeight.goal = anchor.z;
    PlaceFollowEye(*this, mode, anchor, target.orbitOffset.current);
    return PlaceStartedMode(mode);
}

gcCameraMode& gcCameraState::SetUpChaseCamera(int32_t blendTicks, cObjectHandle entity) {
    const int32_t slot = &PushMode(gcCameraMode::kChase, blendTicks, entity) - modes;
    gcCameraMode& mode = modes[slot];
    gcCameraTarget& target = mode.target;
    mode.orbitBlend = AreModesSettled() ? 1 : 0;
    mode.pullBack = 1;
    mode.offsetAngles.current = mode.offsetAngles.goal;
    target.heightOffset.current = target.heightOffset.goal;
    target.distance.current = target.distance.goal = target.desiredDistance;
    const cVector3 anchor = target.GetAnchorPosition();
    target.anchorHeight.current = target.anchorHeight.goal = anchor.z;
    float heading = target.viewAngles.goal.x;
    // Without a heading goal, a blended start looks from the present camera pose towards the
    // anchor, so the blend need not swing round the target. Only the heading is taken; the pitch
    // still comes from its goal.
    if (target.headingGoalOn == 0 && blendTicks > 0 && Distance(anchor, posePosition) > kTiny) {
        cVector3 toAnchor;
        toAnchor.SetSubtract(anchor, posePosition);
        float pitch = 0.0f;
        AnglesOf(toAnchor, &heading, &pitch);
    }
    target.viewAngles.current.x = heading;
    target.viewAngles.current.y = target.viewAngles.goal.y;
    const cVector3 noOffset = {0, 0, 0, 0};
    target.Evaluate(&mode.position, &mode.baseAngles, nullptr, noOffset);
    const float radius = gcViewport::GetNearClipRadius(*this, target.radiusMinimum);
    if (gcViewport::CastCameraSphere(*this, target.GetEntity(), castMask, anchor, &mode.position, radius, 0,
                                     nullptr))
        target.distance.current = Distance(anchor, mode.position);
    // Gives the first chase update a starting point, so that it measures the anchor's movement
    // from here.
    target.previousAnchor = anchor;
    return PlaceStartedMode(mode);
}
