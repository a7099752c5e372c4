#pragma once
// The keyframed controller: animation moves the model's bodies and physics
// only reads them. To contacts a keyframed part is immovable but moving: it
// reports its velocities. The model's pose hands each unsimulated body its
// target through DriveBody.
#include "cCore/cArray.h"
#include "engine/physics/eCollisionBody.h"
#include "engine/physics/ePhysicsController.h"
#include "engine/physics/ePhysicsControllerTemplate.h"

class eKeyframedControllerConfig final : public ePhysicsControllerConfig {
public:
    static constexpr uint32_t kVersion = 1;

    explicit eKeyframedControllerConfig(cBase* owner = nullptr) : ePhysicsControllerConfig(owner) {}
    BRZ_DECLARE_CLASS(eKeyframedControllerConfig);

    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void CopyFrom(const cBase* other) override;                               // 12
};

class eKeyframedControllerTemplate final : public ePhysicsControllerTemplate {
public:
    static constexpr uint32_t kVersion = 1;

    explicit eKeyframedControllerTemplate(cBase* owner = nullptr) : ePhysicsControllerTemplate(owner) {}
    BRZ_DECLARE_CLASS(eKeyframedControllerTemplate);

    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void CopyFrom(const cBase* other) override;                               // 12
    cType* GetControllerType() const override;                                // 14
    ePhysicsControllerConfig* NewPartConfig() override;
};

class eKeyframedController final : public ePhysicsController {
public:
    // At most this many resting simulated neighbours are woken per moved body.
    static constexpr uint32_t kMaxWoken = 4096;

    cArray<eCollisionBody>* bodies = nullptr;  // the model's, bound by Initialise
    int32_t activePart = 0;                    // entry of the template's part list for the ground offset

    explicit eKeyframedController(cBase* owner = nullptr) : ePhysicsController(owner) {}
    BRZ_DECLARE_CLASS(eKeyframedController);

    void Initialise(cMemPool* pool, uint32_t flag) override;                                           // 6
    void CopyFrom(const cBase* other) override;                                                        // 12
    float GetGroundOffset() override;                                                                  // 16
    void GetVelocities(int32_t part, cVector3* outLinear, cVector3* outAngular) const override;        // 17
    void GetPointVelocity(int32_t part, const cVector3& point, cVector3* outVelocity) const override;  // 18

    // Moves body index towards target over ticks: an unmoved body comes to
    // rest, a moved one gets the velocities that carry it there, wakes the
    // resting simulated bodies it touched, and is placed at the target.
    void DriveBody(int32_t index, const cTransform& target, int32_t ticks);

private:
    const eCollisionBody* FindPartBody(int32_t part) const;
};
