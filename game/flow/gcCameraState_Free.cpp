// The free-fly debug camera: while debug mode is on, a viewport's player (or
// every pad when it has none) toggles it, flies it and can drop player 0's
// entity where it stands.
#include "cCore/cMath.h"
#include "cCore/cTransform.h"
#include "engine/audio_input/eInputDeviceValues.h"
#include "game/flow/gcCameraState.h"
#include "game/flow/gcFrameLoop.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcPlayer.h"
#include "game/flow/gcServices.h"
#include "game/flow/gcViewport.h"

// One hold shared by all camera states: while it is set, a free camera stays switched on, but
// UpdateFreeCamera leaves the pose alone and returns false.
uint8_t FreeCameraHold = 0;

namespace {

// The pad controls the free camera reads.
constexpr int32_t kSideControl = 0, kLookUpControl = 1, kForwardControl = 2, kTurnControl = 3,
                  kPlaceControl = 8, kHoldControl = 10, kFastControl = 11, kUpControl = 14, kToggleControl = 18,
                  kToggleControlFirst = 21;

// One control of the device, or of every pad summed for a negative device.
struct ControlReader {
    static constexpr int32_t kPressedQuery = 0, kValueQuery = 1;
    int32_t device = -1;

    bool Pressed(int32_t control) const { return GetControllerInputValue(kPressedQuery, control, device) != 0.0f; }
    float Value(int32_t control) const { return GetControllerInputValue(kValueQuery, control, device); }
};

}  // namespace

// Returns true only when it has set the pose itself in this call. Steps are per call: a control
// value of 1 moves 0.1 units, or 1.0 with the fast control.
bool gcCameraState::UpdateFreeCamera(int32_t) {
    if (DebugModeEnabled == 0) return false;
    gcPlayer* player = nullptr;
    ControlReader input;
    if (FindPlayerByViewport(this, &player) < kPlayerCount && player != nullptr) input.device = player->controller;

    if (input.Pressed(kToggleControlFirst) || input.Pressed(kToggleControl)) {
        freeCamera = freeCamera != 0 ? 0 : 1;
        gcMap* map = GetCurrentMap();
        // Switched on during a cinematic, the free camera starts held, so it does not take over
        // the view until kHoldControl releases it.
        if (freeCamera != 0 && map != nullptr && map->IsCinematicPlaying()) FreeCameraHold = 1;
    }
    if (freeCamera == 0) return false;

    float moveScale = 0.1f, turnScale = 1.0f;
    if (input.Value(kFastControl) != 0.0f) {
        moveScale *= 10.0f;
        turnScale *= 2.0f;
    }
    const float side = input.Value(kSideControl) * moveScale;
    float forward = input.Value(kForwardControl) * moveScale, up = 0.0f;
    // This control redirects the forward input to vertical movement, so the two never mix in one
    // call.
    if (input.Value(kUpControl) != 0.0f) {
        up = forward;
        forward = 0.0f;
    }
    // x is the heading change and y the pitch change, as ClampPitch and SetFromHeading below show.
    // A kLookUpControl value of 0.5 at fast speed gives -2.0 * 0.5 * 2.0 = -2.0.
    const cVector3 turn = {-2.0f * input.Value(kLookUpControl) * turnScale, -input.Value(kTurnControl) * turnScale,
                           0.0f, 0.0f};
    if (input.Pressed(kHoldControl)) FreeCameraHold = FreeCameraHold != 0 ? 0 : 1;
    if (FreeCameraHold != 0) return false;

    const cTransform& view = camera.view;
    cVector3 position = view.translation;
    // Movement follows the view's own axes, so forward goes where the camera looks, pitch
    // included.
    position.SetWeightedSum(position, 1.0f, view.rotation.row0, side, view.rotation.row1, forward);
    position.SetAddScaled(position, view.rotation.row2, up);
    position.w = 0.0f;
    cVector3 angles = {0, 0, 0, 0};
    view.rotation.GetEulerVector(angles);
    angles.x += turn.x;
    angles.y = ClampPitch(angles.y + turn.y);
    angles.z += turn.z;
    angles.w = 0.0f;
    SetPose(position, angles, true);

    if (input.Pressed(kPlaceControl)) {
        // The loop climbs to the outermost parent, so the transform is given to the root and not
        // to an attached part.
        if (cObject* entity = ResolveEntity(GetPlayer(0).entity)) {
            while (cObject* parent = Call(FlowServices().entities.attachmentParent, nullptr, entity)) entity = parent;
            cTransform placed;
            // Only the heading is taken over, so a camera looking down does not tilt the entity.
            placed.rotation.SetFromHeading(angles.x);
            placed.translation = position;
            placed.translation.w = 1.0f;
            Call(FlowServices().entities.setTransform, entity, placed);
            freeCamera = 0;
        }
    }
    return true;
}
