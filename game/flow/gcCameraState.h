#pragma once
// A viewport's camera: a stack of up to six modes blended from the oldest to
// the newest into the pose its eCamera gets each frame, smoothed field of
// view, orthographic size, fog and tint, a shake amount, the free-fly debug
// camera, the entity that owns the viewport and the viewport's interface
// object (made through the interface entries; null without them, and then
// interface calls are skipped). Times are ticks of 1/600 second. Main thread
// only.
#include "cCore/cObjectHandle.h"
#include "engine/video/eCamera.h"
#include "game/flow/cSmoothedFloat.h"
#include "game/flow/gcCameraMode.h"

#include <cstdint>

class cBitStream;
class cBase;
class cObject;

class alignas(16) gcCameraState {
public:
    static constexpr int32_t kMaxModes = 6;

    cVector3 posePosition = {0, 0, 0, 0};
    cVector3 poseAngles = {0, 0, 0, 0};
    int32_t modeCount = 0;
    gcCameraMode modes[kMaxModes];
    int32_t castMask = -1;
    int32_t eyeCastMask = -1;
    float shake = 0.0f;
    cSmoothedFloat fieldOfView;
    cSmoothedFloat orthoSize;
    cSmoothedFloat fogStart;
    cSmoothedFloat fogEnd;
    cSmoothedVector fogColour;
    cSmoothedFloat fogAmount;
    cSmoothedVector tintColour;
    uint8_t freeCamera = 0;
    uint8_t noTargetEvent = 0;
    uint8_t orthographic = 0;
    uint8_t snap = 0;
    eCamera camera;
    cObjectHandle ownerEntity;
    cBase* interface = nullptr;  // owned; null without the interface entries

    // The interface is made with owner as its owner.
    explicit gcCameraState(cBase* interfaceOwner = nullptr);
    ~gcCameraState();
    gcCameraState(const gcCameraState&) = delete;
    gcCameraState& operator=(const gcCameraState&) = delete;

    void Reset();
    void Update(int32_t ticks);
    void UpdateModes(int32_t ticks);
    void UpdateFog(int32_t ticks, bool roomChanged);
    void ResetFog();
    void UpdateProjection(int32_t ticks);
    // Runs first in each update; true when it drove the camera.
    bool UpdateFreeCamera(int32_t ticks);
    void SetFieldOfView(float degrees, int32_t ticks);
    // The orthographic flag set (a perspective projection becomes
    // orthographic at the present size); nothing when it is already set.
    void EnterOrthographic();
    // The flag cleared (an orthographic projection becomes perspective with
    // the present field of view and the configured near and far distances);
    // nothing when it is clear.
    void LeaveOrthographic();
    void AddShake(float amount);
    void ApplyShake(gcCameraMode& accumulator);
    bool AreModesSettled() const;
    void Assign(const gcCameraState& other);
    void WriteBits(cBitStream& stream) const;
    // A state that fails to read, or holds a value that is not finite, is
    // read to its end and not applied.
    bool ReadBits(cBitStream& stream);

    // Starts a mode: the new top record, which the caller fills further.
    gcCameraMode& PushMode(uint32_t kind, int32_t blendTicks, cObjectHandle target);
    // Kind 5 and kind 6 on the entity, placed and clipped at once.
    gcCameraMode& SetUpFollowCamera(int32_t blendTicks, cObjectHandle entity);
    gcCameraMode& SetUpChaseCamera(int32_t blendTicks, cObjectHandle entity);

    gcCameraMode& Top() { return modes[modeCount > 0 ? modeCount - 1 : 0]; }
    float NearDistance() const;
    float FarDistance() const;
    // Sets the pose and the camera's view transform from it.
    void SetPose(const cVector3& position, const cVector3& angles, bool cut);

private:
    gcCameraMode& PlaceStartedMode(gcCameraMode& mode);
};

// The camera state whose modes are being updated (or, during a push's
// message, pushed); null outside.
extern gcCameraState* UpdatingCameraState;

// The free camera holds still (the normal update runs) while set.
extern uint8_t FreeCameraHold;

// The update of the mode's kind: targets followed, anchors and eyes placed.
void UpdateCameraModeOfKind(gcCameraState& state, gcCameraMode& mode, int32_t ticks);

// The entity when the handle resolves to an entity; else null.
cObject* ResolveEntity(cObjectHandle handle);
