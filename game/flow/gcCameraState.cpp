/*
 * Runs a viewport camera for each frame: it updates the stacked modes, blends them from the bottom
 * up into one pose, adds shake and hands the result to the eCamera, followed by fog and
 * projection. PushMode is the way modes enter the stack, and UpdateModes removes those that a
 * finished blend has covered. The snap flag links the two: a push without blend time sets it, the
 * pose and fog updates read it, and Update clears it at the end. Entity messages sent on the way
 * can run scripts that push modes, so stack records are looked up again by index afterwards.
 */
#include "game/flow/gcCameraState.h"

#include "cCore/cBitStream.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cMath.h"
#include "cCore/cRandom.h"
#include "cCore/cGUID.h"
#include "cCore/cTransform.h"
#include "engine/world/eConfigBase.h"
#include "engine/world/eRoom.h"
#include "engine/world/eRoomEnvironment.h"
#include "game/flow/gcFlowLog.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcServices.h"
#include "game/flow/gcViewport.h"

#include <cmath>
#include <initializer_list>

gcCameraState* UpdatingCameraState = nullptr;

namespace {

// Entries of the game's events the cameras send.
constexpr int32_t kModeStartedEvent = 45;
constexpr int32_t kCameraFrameEvent = 46;
// Fog counts as off once its start is within this margin of the far distance: with far at 600, a
// start of 599.9995 is off and 599 is on.
constexpr float kFogOffMargin = 0.001f;

// Names the state as the one being updated for a scope.
class UpdatingScope {
public:
    // Scopes nest, for example when a script run from UpdateModes pushes a mode. Restoring the
    // previous pointer instead of null keeps the outer update visible after the inner scope ends.
    explicit UpdatingScope(gcCameraState* state) : previous(UpdatingCameraState) { UpdatingCameraState = state; }
    ~UpdatingScope() { UpdatingCameraState = previous; }
    UpdatingScope(const UpdatingScope&) = delete;
    UpdatingScope& operator=(const UpdatingScope&) = delete;

private:
    gcCameraState* previous;
};

float ConfigFieldOfView() {
    const eConfigBase* config = GetEngineConfiguration();
    return config != nullptr ? config->fieldOfView : 75.0f;
}

eRoomEnvironment* RoomEnvironment(const eCamera& camera) {
    eRoom* room = eRoom::Cast(camera.room.Get());
    return room != nullptr ? room->GetEnvironment(true) : nullptr;
}

cVector3 EnvironmentColour(const eRoomEnvironment& environment) {
    cVector3 colour = {0, 0, 0, 0};
    environment.GetFogColour(&colour.x, &colour.y, &colour.z);
    return colour;
}

// Builds 0xFFRRGGBB, with channel 0 shifted by 16, channel 1 by 8 and channel 2 by 0; (1, 0, 0)
// gives 0xFFFF0000.
uint32_t PackRgb(const cVector3& colour) {
    uint32_t packed = 0xFF000000u;
    for (int channel = 0; channel < 3; ++channel) {
        const int32_t byte = FloatToInt32(ClampToRange(colour.Get(channel), 0.0f, 1.0f) * 255.0f);
        // Bounds the converted integer as well, so that it cannot spill into a neighbouring
        // channel.
        packed |= uint32_t(byte < 0 ? 0 : byte > 255 ? 255 : byte) << (16 - 8 * channel);
    }
    return packed;
}

cBase* Interface(const gcCameraState& state) { return state.interface; }

}  // namespace

cObject* ResolveEntity(cObjectHandle handle) {
    cObject* object = handle.Get();
    return object != nullptr ? Call(FlowServices().entities.cast, nullptr, object) : nullptr;
}

gcCameraState::gcCameraState(cBase* interfaceOwner) {
    // Has to exist before Reset, which also resets the interface's fades.
    interface = Call(FlowServices().interface.createInterface, nullptr, interfaceOwner);
    Reset();
}

gcCameraState::~gcCameraState() {
    if (interface != nullptr) Call(FlowServices().interface.destroyInterface, interface);
}

// The near plane stores its distance as a positive d and the far plane as a negative one, hence
// the sign change in FarDistance.
float gcCameraState::NearDistance() const { return camera.localFrustum.planes[kFrustumNear].d; }
float gcCameraState::FarDistance() const { return -camera.localFrustum.planes[kFrustumFar].d; }

// Order matters: the camera is reset before the fog settles on its far distance, and the pose and
// owner are cleared before PushMode copies the pose and looks for a receiver. With no owner and no
// target, that push sends no message.
void gcCameraState::Reset() {
    camera.Reset();
    fieldOfView.Settle(ConfigFieldOfView());
    orthoSize.Settle(1.0f);
    fogStart.Settle(camera.deviceFarDistance);
    fogEnd.Settle(camera.deviceFarDistance);
    fogColour.Settle({0, 0, 0, 0});
    fogAmount.Settle(0.0f);
    tintColour = cSmoothedVector{};
    castMask = -1;
    eyeCastMask = -1;
    // Passes each value's own maxSpeed back in, so only the two factors change.
    for (cSmoothedFloat* value : {&fieldOfView, &orthoSize, &fogStart, &fogEnd, &fogAmount}) value->SetFactors(0.5f, 0.85f, value->maxSpeed);
    for (cSmoothedVector* value : {&fogColour, &tintColour}) value->SetFactors(0.5f, 0.85f, value->maxSpeed);
    shake = 0.0f;
    freeCamera = noTargetEvent = orthographic = snap = 0;
    posePosition = {0, 0, 0, 0};
    poseAngles = {0, 0, 0, 0};
    ownerEntity = {};
    modeCount = 0;
    // Comes after snap was cleared, because a push with 0 blend ticks sets it again; the next
    // update therefore cuts to the new pose.
    PushMode(gcCameraMode::kFixed, 0, {});
    if (interface != nullptr) Call(FlowServices().interface.resetFades, interface);
}

// Chooses a slot, fills it with defaults that hold the present pose, then tells the owner or
// target. The returned reference points into the stack, so a later push or update can put another
// mode in its place.
gcCameraMode& gcCameraState::PushMode(uint32_t kind, int32_t blendTicks, cObjectHandle target) {
    int32_t slot = 0;
    if (blendTicks <= 0) {
        // A push without blend time drops the whole stack and takes slot 0.
        modeCount = 1;
        snap = 1;
    } else if (modeCount > 0 && Top().elapsed <= 0) {
        // The top mode has not started to show yet, so it is replaced instead of stacking another
        // one on it.
        slot = modeCount - 1;
    } else if (modeCount < kMaxModes) {
        slot = modeCount++;
    } else {
        // With a full stack, the two oldest modes are frozen into one at their present blend, and
        // the rest move down to free the last slot.
        modes[0] = gcCameraMode::Blend(modes[0], modes[1], NearDistance());
        for (int32_t i = 1; i < kMaxModes - 1; ++i) modes[i] = modes[i + 1];
        slot = kMaxModes - 1;
    }
    gcCameraMode& mode = modes[slot];
    // Also zeroes the blend memory, which would otherwise carry turns over from the slot's former
    // mode.
    mode = gcCameraMode{};
    mode.kind = kind;
    mode.blendTicks = blendTicks;
    mode.target.entity = target;
    // Starting from the present pose means a mode that is given no position of its own holds the
    // view still.
    mode.position = mode.eye = posePosition;
    mode.baseAngles = mode.angles = poseAngles;
    mode.offsetAngles.SetFactors(0.7f, 0.7f, 15.0f);
    gcCameraTarget& t = mode.target;
    t.distance.Settle(5.0f);
    t.distance.SetFactors(0.25f, 0.25f, 5.0f);
    t.heightOffset.SetFactors(0.75f, 0.75f, 5.0f);
    t.anchorHeight.SetFactors(0.1f, 0.7f, 7.5f);
    t.viewAngles.Settle({poseAngles.x, poseAngles.y, 0.0f, 0.0f});
    t.viewAngles.SetFactors(0.1f, 0.1f, 30.0f);
    t.orbitAngles.SetFactors(0.5f, 0.85f, 240.0f);
    t.turnRate.SetFactors(0.925f, 0.925f, 10.0f);
    if (slot > 0) {
        // Negative elapsed time is a wait that keeps starts 300 ticks, half a second, apart. If
        // the mode below has run 120 ticks, this one starts at -180; if it has run 400, this one
        // starts at 0.
        const int32_t below = modes[slot - 1].elapsed - 300;
        mode.elapsed = below < 0 ? below : 0;
    }
    // The owner takes precedence; the target is told only when the owner does not resolve.
    cObject* receiver = ResolveEntity(ownerEntity);
    if (receiver == nullptr) receiver = ResolveEntity(target);
    if (receiver != nullptr) {
        UpdatingScope scope(this);
        Call(FlowServices().entities.sendMessage, receiver, kModeStartedEvent, blendTicks == 0 ? 1.0f : 0.0f);
    }
    // The message's scripts may have pushed further modes: the record by index.
    return modes[slot];
}

void gcCameraState::SetPose(const cVector3& position, const cVector3& angles, bool cut) {
    posePosition = position;
    poseAngles = angles;
    cTransform view;
    view.rotation.SetFromEuler(angles.x, angles.y, angles.z);
    view.translation = position;
    view.translation.w = 1.0f;
    camera.SetViewTransform(view, cut);
}

// Nothing happens for zero or negative ticks, and a frame driven by the free camera ends early
// with snap left as it is. Otherwise modes come first, since fog depends on the room the new pose
// leads to.
void gcCameraState::Update(int32_t ticks) {
    if (ticks <= 0) return;
    if (UpdateFreeCamera(ticks)) return;
    gcMap* map = GetCurrentMap();
    // A paused map stops modes and fog, while effects, projection and interface go on. No current
    // map counts as not paused.
    if (map == nullptr || (map->mapFlags & gcMap::kPaused) == 0) {
        // Copied before UpdateModes moves the camera, so that the comparison afterwards shows a
        // change of room.
        const cObjectHandle room = camera.room;
        UpdateModes(ticks);
        UpdateFog(ticks, !(camera.room == room));
    }
    camera.UpdateEffectSlots(ticks);
    UpdateProjection(ticks);
    camera.ClearCut();
    if (interface != nullptr) Call(FlowServices().interface.updateInterface, interface, ticks);
    // Cleared only after UpdateModes and UpdateFog have both read it.
    snap = 0;
}

// Walks from the oldest mode to the newest, with the accumulator holding the blend of those
// already passed. For each mode the kind's update runs first, then the angle offset, then the eye,
// as each uses the result of the one before.
void gcCameraState::UpdateModes(int32_t ticks) {
    UpdatingScope scope(this);
    float dt = 0.0f, inv = 0.0f;
    TicksToSeconds(ticks, &dt, &inv);
    const float nearDistance = NearDistance();
    gcCameraMode accumulator;
    for (int32_t i = 0; i < modeCount; ++i) {
        modes[i].elapsed += ticks;
        // A mode still waiting ends the walk. Its own wait has just been shortened by ticks, but
        // modes above it do not advance.
        if (modes[i].elapsed < 0) break;
        if (i == modeCount - 1 && noTargetEvent == 0 && modes[i].target.GetEntity() != nullptr) {
            cObject* receiver = ResolveEntity(ownerEntity);
            if (receiver == nullptr) receiver = modes[i].target.GetEntity();
            // The context names the receiver, its EventHandled byte set.
            Call(FlowServices().entities.sendInternalEvent, receiver, kCameraFrameEvent, receiver, 0.0f,
                 uint8_t{1});
            // the event's scripts may have changed the stack
            if (i >= modeCount) break;
        }
        // Taken only after the event, whose scripts can put a different record at this index.
        gcCameraMode& mode = modes[i];
        UpdateCameraModeOfKind(*this, mode, ticks);
        mode.offsetAngles.StepAngles(dt, inv);
        mode.ApplyAngleOffset();
        mode.eye = mode.position;
        if (mode.pullBack != 0) mode.PlaceEye(mode.position, nearDistance);
        // The bottom mode has nothing beneath it, so its blend time is not used.
        if (i == 0) {
            accumulator = mode;
            continue;
        }
        accumulator = gcCameraMode::Blend(accumulator, mode, nearDistance);
        if (mode.elapsed >= mode.blendTicks) {
            // The modes below the completed one go; the loop goes on above it.
            for (int32_t j = i; j < modeCount; ++j) modes[j - i] = modes[j];
            // With three modes and the middle one complete at i = 1, the upper two move to slots 0
            // and 1 and the count becomes 2. The loop's increment then goes on at 1, the old top,
            // so no mode is advanced twice.
            modeCount -= i;
            i = 0;
        }
    }
    // Shakes only the blended result, so the offset never gets into a stored mode and cannot build
    // up over frames.
    ApplyShake(accumulator);
    SetPose(accumulator.eye, accumulator.angles, snap != 0);
}

void gcCameraState::ApplyShake(gcCameraMode& accumulator) {
    if (shake <= 0.0f) return;
    cVector3 direction = {0, 0, 0, 0};
    RandomDirectionInCone(180.0f, direction);
    const float u = UnitFromWord(NewUniqueWord());
    // The factor in brackets runs from 1 down to -1 as u goes from 0 to 1. A shake of 0.5 with u =
    // 0.25 gives a scale of 1 degree.
    const float scale = (1.0f - 2.0f * u) * shake * 4.0f;
    accumulator.angles.x = WrapAngleDegrees(accumulator.angles.x + direction.x * scale);
    accumulator.angles.y = ClampPitch(accumulator.angles.y + direction.y * scale);
    accumulator.angles.z = WrapAngleDegrees(accumulator.angles.z + direction.z * scale);
    // The amount is used up in one update, so a lasting shake needs AddShake again for each frame.
    shake = 0.0f;
}

void gcCameraState::AddShake(float amount) { shake = std::fmin(shake + amount, 1.0f); }

// Sets fog goals from the camera's room with a time of 0. Fog that is off is expressed as start
// and end at the far distance, and its colour is left alone.
void gcCameraState::ResetFog() {
    const float far = FarDistance();
    if (const eRoomEnvironment* environment = RoomEnvironment(camera)) {
        if (environment->IsFogOn()) {
            fogStart.SetGoal(environment->GetFogStart(), 0);
            fogEnd.SetGoal(environment->GetFogEnd(), 0);
            fogColour.SetGoal(EnvironmentColour(*environment), 0);
        } else {
            fogStart.SetGoal(far, 0);
            fogEnd.SetGoal(far, 0);
        }
        fogAmount.SetGoal(environment->GetSecondSwitchValue(), 0);
    } else {
        fogStart.SetGoal(far, 0);
        fogEnd.SetGoal(far, 0);
        fogAmount.SetGoal(0.0f, 0);
    }
}

void gcCameraState::UpdateFog(int32_t ticks, bool roomChanged) {
    const float far = FarDistance();
    if (snap != 0) ResetFog();
    if (roomChanged) {
        if (const eRoomEnvironment* environment = RoomEnvironment(camera)) {
            const int32_t time = environment->GetBlendTime();
            if (environment->IsFogOn()) {
                // Fog that was invisible takes its new colour at once, so it does not fade in with
                // the colour of an earlier room. Fog already in view changes colour over the blend
                // time.
                const bool fogWasOff = fogStart.current >= far - kFogOffMargin;
                fogStart.SetGoal(environment->GetFogStart(), time);
                fogEnd.SetGoal(environment->GetFogEnd(), time);
                fogColour.SetGoal(EnvironmentColour(*environment), fogWasOff ? 0 : time);
            } else {
                fogStart.SetGoal(far, time);
                fogEnd.SetGoal(far, time);
            }
            fogAmount.SetGoal(environment->GetSecondSwitchValue(), time);
        } else {
            // Without an environment there is no blend time to take, so fog goes with a time of 0.
            fogStart.SetGoal(far, 0);
            fogEnd.SetGoal(far, 0);
            fogAmount.SetGoal(0.0f, 0);
        }
    }
    float dt = 0.0f, inv = 0.0f;
    TicksToSeconds(ticks, &dt, &inv);
    fogStart.Step(dt, inv);
    fogEnd.Step(dt, inv);
    fogColour.Step(dt, inv);
    fogAmount.Step(dt, inv);
    tintColour.Step(dt, inv);
    // Tests the smoothed start and not the room's switch, so fog that is fading out stays enabled
    // until its start has reached the far distance.
    if (fogStart.current < far - kFogOffMargin) {
        camera.flags |= eCamera::kFlagFog;
    } else {
        camera.flags &= ~eCamera::kFlagFog;
    }
    camera.fogColor = PackRgb(fogColour.current);
    camera.fogStart = fogStart.current;
    camera.fogEnd = fogEnd.current;
    camera.weatherFactor = fogAmount.current;
    // Goes through the packed form, so the ambient colour is limited to 0..1 in steps of 1/255.
    const uint32_t tint = PackRgb(tintColour.current);
    camera.ambient = {float((tint >> 16) & 0xFF) / 255.0f, float((tint >> 8) & 0xFF) / 255.0f,
                      float(tint & 0xFF) / 255.0f, 0.0f};
}

void gcCameraState::UpdateProjection(int32_t ticks) {
    float dt = 0.0f, inv = 0.0f;
    TicksToSeconds(ticks, &dt, &inv);
    // Only the value of the active projection is stepped; the other keeps its place until the
    // projection changes. The near and far distances are read from the camera and passed back
    // unchanged.
    if (orthographic == 0) {
        fieldOfView.Step(dt, inv);
        camera.SetPerspective(fieldOfView.current, NearDistance(), FarDistance());
    } else {
        orthoSize.Step(dt, inv);
        camera.SetOrthographic(orthoSize.current);
    }
}

void gcCameraState::EnterOrthographic() {
    if (orthographic != 0) return;
    orthographic = 1;
    if (!camera.IsOrthographic()) camera.SetOrthographic(orthoSize.current);
}

void gcCameraState::LeaveOrthographic() {
    if (orthographic == 0) return;
    orthographic = 0;
    if (camera.IsOrthographic()) {
        const eConfigBase* config = GetEngineConfiguration();
        camera.SetPerspective(fieldOfView.current, config != nullptr ? config->nearPlane : 0.05f,
                              config != nullptr ? config->farPlane : 600.0f);
    }
}

void gcCameraState::SetFieldOfView(float degrees, int32_t ticks) {
    LeaveOrthographic();
    fieldOfView.SetGoal(degrees, ticks);
    // Velocity pointing away from the new goal is dropped, so the view does not first drift the
    // wrong way. Going from 75 to 50 while still widening restarts from rest; already narrowing,
    // it keeps its speed.
    const bool towardsPositive = fieldOfView.goal - fieldOfView.current >= 0.0f;
    const bool movingPositive = fieldOfView.velocity > 0.0f;
    if (towardsPositive != movingPositive) fieldOfView.velocity = 0.0f;
}

// Tests the modes below the top one: each must be an orbit, follow or chase kind on the bottom
// mode's entity and node. With three modes, slots 0 and 1 are checked, and the top may be of
// another kind.
bool gcCameraState::AreModesSettled() const {
    if (modeCount <= 1) return true;
    const gcCameraTarget& bottom = modes[0].target;
    for (int32_t i = 0; i <= modeCount - 2; ++i) {
        const gcCameraMode& mode = modes[i];
        if (mode.kind < gcCameraMode::kOrbit || !(mode.target.entity == bottom.entity) ||
            mode.target.node != bottom.node)
            return false;
    }
    return true;
}

void gcCameraState::Assign(const gcCameraState& other) {
    if (this == &other) return;
    posePosition = other.posePosition;
    poseAngles = other.poseAngles;
    modeCount = other.modeCount;
    for (int32_t i = 0; i < kMaxModes; ++i) modes[i].Assign(other.modes[i]);
    castMask = other.castMask;
    eyeCastMask = other.eyeCastMask;
    shake = other.shake;
    fieldOfView = other.fieldOfView;
    orthoSize = other.orthoSize;
    fogStart = other.fogStart;
    fogEnd = other.fogEnd;
    fogColour = other.fogColour;
    fogAmount = other.fogAmount;
    tintColour = other.tintColour;
    freeCamera = other.freeCamera;
    noTargetEvent = other.noTargetEvent;
    orthographic = other.orthographic;
    snap = other.snap;
    camera.Assign(other.camera);
    ownerEntity = other.ownerEntity;
    // Each state owns its interface and destroys it, so the contents are copied and the pointer is
    // not. If either side has none, this step is skipped.
    if (interface != nullptr && other.interface != nullptr)
        Call(FlowServices().interface.copyInterface, interface, Interface(other));
}
