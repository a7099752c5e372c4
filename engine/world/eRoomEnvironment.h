#pragma once
// The atmosphere of a room: distance fog, a second switch, a sky and the
// time the camera takes to blend to these settings. The portal walk binds the
// environment of every room it draws; the sky is drawn at most once a frame
// however many rooms share it. The sky draw is installed by the effects
// layer; without it nothing is drawn. Main thread only.
#include "cCore/cObject.h"
#include "cCore/cObjectHandle.h"

#include <cstdint>

class eCamera;
class eRenderQueue;
struct cFrustum;

// Draws a sky for one frame: (sky, frame stamp, camera, frustum, queue).
using eSkySubmitHook = void (*)(cObject* sky, uint32_t stamp, eCamera* camera, const cFrustum& frustum,
                                eRenderQueue* queue);
void SetSkySubmitHook(eSkySubmitHook hook);  // null: skies are not drawn

class eRoomEnvironment final : public cObject {
public:
    static constexpr uint32_t kVersion = 2;

    int32_t blendTime = 600;  // ticks
    uint8_t fogOn = 0;
    float fogStart = 50.0f;
    float fogEnd = 400.0f;
    uint32_t fogColour = 0;   // byte 0 blue, 1 green, 2 red
    cObjectHandle sky;
    uint8_t secondSwitch = 0;
    uint32_t bindStamp = 0;   // frame stamp of the last binding

    explicit eRoomEnvironment(cBase* owner = nullptr) : cObject(owner) {}

    BRZ_DECLARE_CLASS(eRoomEnvironment);
    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                           // 11
    // Every field, the bind stamp included.
    void CopyFrom(const cBase* other) override;                               // 12

    // Once per frame stamp: draws the sky when it resolves.
    void Bind(uint32_t stamp, eCamera* camera, const cFrustum& frustum, eRenderQueue* queue);

    // What the camera blends towards.
    bool IsFogOn() const { return fogOn != 0; }
    float GetFogStart() const { return fogStart; }
    float GetFogEnd() const { return fogEnd; }
    // Each component 0 to 1.
    void GetFogColour(float* outRed, float* outGreen, float* outBlue) const;
    // 1.0 when the second switch is set, else 0.0.
    float GetSecondSwitchValue() const { return secondSwitch != 0 ? 1.0f : 0.0f; }
    int32_t GetBlendTime() const { return blendTime; }
};
