#pragma once
// The motor that spins one part about an axis fixed in the part: by a torque
// that drives the spin about the axis toward speed x dt and damps the spin
// across it, or by setting the spin outright. Script switches it through its
// enabled byte.
#include "cCore/cVector3.h"
#include "engine/physics/eSimulatedConstraint.h"

#include <cstdint>

class alignas(16) eSimpleMotorConfig final : public ePhysicsMotorConfig {
public:
    static constexpr uint32_t kVersion = 3;

    cVector3 axis = {0.0f, 0.0f, 1.0f, 0.0f};  // body frame
    float speed = 45.0f;
    float strength = 0.1f;
    uint32_t partIndex = 0;
    uint8_t enabledAtStart = 1;
    uint8_t velocityMode = 0;  // 0 drives by torque, 1 sets the spin

    explicit eSimpleMotorConfig(cBase* owner = nullptr) : ePhysicsMotorConfig(owner) {}
    BRZ_DECLARE_CLASS(eSimpleMotorConfig);

    void Write(cObjectStream& stream) const override;                         // 4
    // Versions 1 to 3, the fields an older version lacks at their defaults;
    // another version or a damaged chunk: skipped, false, nothing changed.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void CopyFrom(const cBase* other) override;                               // 12
    cType* GetObjectType() const override;                                    // 13
};

class eSimpleMotor final : public eSimulatedMotor {
public:
    eSimulatedController* controller = nullptr;
    int32_t part = -1;  // of the controller; -1 while inert

    explicit eSimpleMotor(cBase* owner = nullptr) : eSimulatedMotor(owner) {}
    BRZ_DECLARE_CLASS(eSimpleMotor);

    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void CopyFrom(const cBase* other) override;                               // 12
    // Nothing while disabled. Torque mode with speed 0 applies no torque.
    bool Update(float dt) override;                                           // 13
    // A part index outside the controller's parts leaves the motor inert, with one line.
    uint8_t Bind(const cBase* configuration, eSimulatedController* bound) override;  // 14
};
