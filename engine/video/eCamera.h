#pragma once
// The record every drawing pass is made through: viewport, projection as a
// camera-space frustum, view transform, the device matrices derived from them
// (recomputed lazily while flag bit 2 is set), fog, render target, scene and
// room, and the camera-effect block. A plain record without virtual
// operations; copies are independent. Main thread only.
//
// Engine axes are x right, y forward, z up; DeviceAxes carries them to the
// device's (x, -z, y is engine z), whose projections are right-handed.
#include "cCore/cFrustum.h"
#include "cCore/cMatrix4.h"
#include "cCore/cObjectHandle.h"
#include "cCore/cTransform.h"
#include "engine/video/eVideoDevice.h"
#include <cstdint>

class cBitStream;
class cObject;
class eRenderQueue;
class eScene;

// One timed camera effect; its operations beyond the bit form belong to the
// camera effects.
struct eCameraEffectSlot {
    uint8_t active = 0;
    float strength = 1.0f;
    float direction = 0.0f;
    int32_t duration = 0;
    cObjectHandle effect;

    void WriteBits(cBitStream& stream) const;
    // Reads one slot; false when the stream ran out.
    bool ReadBits(cBitStream& stream);
};

inline constexpr uint32_t kFixedCameraEffects = 4;
inline constexpr uint32_t kCameraEffectSlots = 8;

struct eCameraEffectBlock {
    cObjectHandle fixedEffects[kFixedCameraEffects];
    eCameraEffectSlot slots[kCameraEffectSlots];

    // Fixed effects none; slots inactive with strength 1.
    void Reset();
};

// A rectangle in screen-space units (x, y of the lower left corner).
struct eScreenRectF {
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
};

class alignas(16) eCamera {
public:
    static constexpr uint32_t kFlag2D = 0x1;        // orthographic extents in pixels
    static constexpr uint32_t kFlagFog = 0x2;
    static constexpr uint32_t kFlagDirty = 0x4;     // device matrices out of date
    static constexpr uint32_t kFlagCut = 0x8;       // the next view change is not smoothed
    static constexpr uint32_t kFlagNearFade = 0x10; // set by camera statements, read by near fades

    uint32_t flags = kFlagDirty;
    int32_t viewport[4] = {0, 0, kDefaultScreenWidth, kDefaultScreenHeight};  // x, y, width, height
    cFrustum localFrustum;
    cFrustum worldFrustum;
    cTransform view;
    cMatrix4 deviceProjection;
    cMatrix4 deviceViewProjection;
    cMatrix4 deviceView;
    float deviceFarDistance = 2048.0f;
    float lodScale = 1.0f;
    uint32_t fogColor = 0xFFFFFFFF;
    float fogStart = 0.0f, fogEnd = 1000.0f;
    float weatherFactor = 1.0f;
    cVector3 previousPosition;
    cVector3 smoothedMovement;
    float previousAngles[3] = {};  // heading, pitch, roll
    float turn = 0.0f;
    int32_t spareWord = -1;  // the material-set index camera statements choose; -1 none
    cVector3 ambient;
    cObjectHandle renderTarget;
    eScene* scene = nullptr;
    cObjectHandle room;
    eCameraEffectBlock effects;

    eCamera();
    eCamera(const eCamera& other) { Assign(other); }
    eCamera& operator=(const eCamera& other) {
        Assign(other);
        return *this;
    }

    void Reset();
    void Assign(const eCamera& other);
    // Null: the whole screen.
    void SetViewport(const eScreenRect* rect, bool refresh);
    void SetPerspective(float fieldOfView, float nearDistance, float farDistance);
    // size belongs to the longer side of the viewport.
    void SetOrthographic(float size);
    void SetProjectionMatrix(const cFrustum& frustum);
    void RefreshProjection();
    void SetViewTransform(const cTransform& transform, bool cut);
    void UpdateDeviceMatrices();
    void ApplyToDevice();
    void Setup2D(const eCamera* source);
    void GetScreenRect(eScreenRectF* outRect) const;
    // The given field of view belongs to the viewport's longer side.
    void ComputeFieldsOfView(float fieldOfView, float* outHorizontal, float* outVertical) const;
    // screen: pixels from the viewport centre, x right, y up; out: a point on the near plane.
    void ScreenToWorld(float x, float y, cVector3* outPoint) const;
    // Size (width, height) when both are >= 0, else that of a 2-D copy of this camera.
    bool WorldToScreen(const cVector3& point, cVector3* outScreen, int32_t width = -1, int32_t height = -1);
    void ClearCut() { flags &= ~kFlagCut; }
    void WriteEffectSlots(cBitStream& stream) const;
    bool ReadEffectSlots(cBitStream& stream);
    // Slot 0..7 fades the effect in or out over ticks (0: at once); other slots are ignored.
    void SetEffectSlot(uint32_t slot, bool fadeIn, int32_t ticks, cObjectHandle effect);
    // Every active slot with a duration moves its strength by ticks; a slot
    // faded to 0 stops.
    void UpdateEffectSlots(int32_t ticks);
    void UpdateLodScale();
    bool IsOrthographic() const;
    // Distance from the camera position to point times the LOD scale; 0 for
    // an orthographic projection.
    float GetLodDistance(const cVector3& point) const;
    // The plain distance from the camera position to point, orthographic or not.
    float GetDistance(const cVector3& point) const;
    // The camera's effects add their items to the queue (through the effects hook).
    void SubmitEffects(uint32_t stamp, const cFrustum& frustum, eRenderQueue* queue);

private:
    void FrustumChanged();
    void BuildDeviceProjection(const cFrustum& frustum, cMatrix4* out) const;
};

// Engine axes to device axes as a 4 x 4 matrix.
const cMatrix4& DeviceAxes();
// Device projection of a frustum (perspective or orthographic as the frustum is).
void BuildProjectionMatrix(const cFrustum& frustum, float farDistance, cMatrix4* out);
// Identity with m00 0.5, m11 -0.5, m30 0.5, m31 0.5.
const cMatrix4& TextureBiasMatrix();
// From device view space of view to the texture space of a projector with
// the given device projection.
void BuildProjectorTextureMatrix(cMatrix4* out, const cTransform& view, const cTransform& projector,
                                 const cMatrix4& projection, bool orthographic);
// Scales (width, height) to keep its aspect and match the target in one side.
// Sizes of 0 or less leave both unchanged.
void FitSizeToAspect(int32_t targetWidth, int32_t targetHeight, int32_t* width, int32_t* height);

// Puts the camera's fog on the device (null turns fog off); nothing when the
// camera is the one whose fog is already on the device.
void VideoSetFog(const eCamera* camera);

// The world's services the camera and the queue use; the world subsystem
// installs them. Without them rooms are not looked up.
struct eSceneServices {
    // The room of the scene holding the point, trying hint first; null when none.
    cObject* (*findRoomAtPoint)(eScene* scene, cObject* hint, const cVector3& point) = nullptr;
};
void SetSceneServices(const eSceneServices& services);
const eSceneServices& GetSceneServices();

// What SubmitEffects runs; installed by the camera effects (tests install a
// recording one). Null: the camera has no effects to submit.
using eCameraEffectsSubmit = void (*)(eCamera* camera, uint32_t stamp, const cFrustum& frustum, eRenderQueue* queue);
void SetCameraEffectsSubmit(eCameraEffectsSubmit submit);
