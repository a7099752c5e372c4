#pragma once
// Script statements and values that steer a viewport's camera state. Each
// acts only while its override operand equals the state's no-target-event
// byte (the override flag); every change goes through gcCameraState's own
// operations.
#include "game/data/gcDesiredCamera.h"
#include "game/data/gcDesiredEntity.h"
#include "game/script/gcAction.h"
#include "game/script/gcValue.h"

#include <cstdint>
#include <string>

class gcCameraState;
class gcCameraMode;

// Where variable index of the mode lives: a float or a flag byte (null
// both for an index outside 3 to 32); read-only indices are marked.
struct gcCameraVariableField {
    float* value = nullptr;
    uint8_t* flag = nullptr;
    bool readOnly = false;
};
gcCameraVariableField CameraVariableField(gcCameraMode& mode, uint32_t index);

// The camera state the reference names; null for none.
gcCameraState* ResolveCameraState(gcDesiredCamera& camera);

// The base of the mode statements: camera, blend time in seconds, override.
class gcDoCameraMode : public gcAction {
public:
    static constexpr uint32_t kBaseVersion = 1;

    gcDesiredCamera camera{this};
    gcOperand blendTime{this};  // empty: 0
    uint8_t override = 0;

    explicit gcDoCameraMode(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoCameraMode);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12

    int32_t BlendTicks() const;
};

class gcDoCameraFollowEntity final : public gcDoCameraMode {
public:
    static constexpr uint32_t kVersion = 2;
    enum Variant : int32_t { kFollow = 0, kChase = 1 };

    gcDesiredEntity target{this};
    int32_t variant = kFollow;

    explicit gcDoCameraFollowEntity(cBase* owner = nullptr) : gcDoCameraMode(owner) {}

    BRZ_DECLARE_CLASS(gcDoCameraFollowEntity);
    // Version 2: the mode base, the target, the variant; version 1 has no
    // variant and reads as the chase.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // 0.0 without a camera, a live target or a matching override.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};

class gcValCameraIsValid final : public gcValue {
public:
    static constexpr uint32_t kVersion = 1;

    gcDesiredCamera camera{this};

    explicit gcValCameraIsValid(cBase* owner = nullptr) : gcValue(owner) {}

    BRZ_DECLARE_CLASS(gcValCameraIsValid);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
};

// One setting of the camera state by operation (0 to 15; others do
// nothing). Values or times that would put a non-finite or impossible value
// into the camera change nothing and log a line.
class gcDoCameraOp final : public gcAction {
public:
    static constexpr uint32_t kVersion = 2;
    enum Operation : int32_t {
        kSetFogColor = 0,
        kSetFieldOfView = 1,
        kSetOrthographicSize = 2,
        kSetFarDistance = 3,
        kSetMaterialSetIndex = 4,
        kSetCollisionMask = 5,
        kBeginOverride = 6,
        kEndOverride = 7,
        kStartEffect = 8,
        kStopEffect = 9,
        kSetSecondaryCollisionMask = 10,
        kSetListenerEntity = 11,
        kClearViewFlag = 12,
        kSetViewFlag = 13,
        kSetNearDistance = 14,
        kSetDrawDistance = 15,
    };

    gcDesiredCamera camera{this};
    int32_t operation = kSetFogColor;
    uint8_t override = 0;
    gcOperand value{this};  // empty: 0, or the default distance
    gcOperand time{this};   // seconds; empty: 0
    uint32_t mask = 0;
    uint32_t colour = 0;    // 0x00RRGGBB
    cObjectHandle effect;   // an eCameraEffect
    gcDesiredEntity listener{this};

    explicit gcDoCameraOp(cBase* owner = nullptr) : gcAction(owner) {}

    BRZ_DECLARE_CLASS(gcDoCameraOp);
    // Version 2: the statement base, camera, operation, override, value,
    // time, mask, colour, effect, listener; version 1 has no listener.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // 0.0 without a camera or a matching override; else 1.0.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24

private:
    void Apply(gcCameraState& state);
};

// The camera's near, far and draw distances: near and far rebuild the
// projection (perspective or orthographic) keeping the other distance.
void SetCameraNearDistance(gcCameraState& state, float distance);
void SetCameraFarDistance(gcCameraState& state, float distance);
void SetCameraDrawDistance(gcCameraState& state, float distance);

// A parameter of the top mode of the camera state (0 to 2: the present view
// angles, read only). Reads ignore the override; writes need it.
class gcValCameraVariable final : public gcLValue {
public:
    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kLastIndex = 32;

    gcDesiredCamera camera{this};
    uint8_t override = 0;
    int32_t index = 0;

    explicit gcValCameraVariable(cBase* owner = nullptr) : gcLValue(owner) {}

    BRZ_DECLARE_CLASS(gcValCameraVariable);
    // Version 1: the value base, the camera, the override, the index.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // 0.0 without a camera or for an index outside 0 to 32.
    float Evaluate() override;                                                 // 13
    void ToScriptText(std::string& text) const override;                       // 24
    void Assign(float value) override;                                         // 27
};

// Kept so that old scripts load: no operands, 0.0.
class gcValCameraValue final : public gcValue {
public:
    static constexpr uint32_t kVersion = 3;

    explicit gcValCameraValue(cBase* owner = nullptr) : gcValue(owner) {}

    BRZ_DECLARE_CLASS(gcValCameraValue);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void CopyFrom(const cBase*) override {}                                    // 12
    float Evaluate() override { return 0.0f; }                                 // 13
    void ToScriptText(std::string& text) const override { text += "CameraValue(Old)"; }  // 24
};

class gcValCameraFollowEntity3rdVariable final : public gcLValue {
public:
    static constexpr uint32_t kVersion = 2;

    explicit gcValCameraFollowEntity3rdVariable(cBase* owner = nullptr) : gcLValue(owner) {}

    BRZ_DECLARE_CLASS(gcValCameraFollowEntity3rdVariable);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void CopyFrom(const cBase*) override {}                                    // 12
    float Evaluate() override { return 0.0f; }                                 // 13
    void ToScriptText(std::string& text) const override { text += "FollowEntity3rd(Old)"; }  // 24
    void Assign(float) override {}                                             // 27
};
