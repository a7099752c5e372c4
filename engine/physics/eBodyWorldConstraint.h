#pragma once
// The constraint that ties a point of one part to a fixed point in the world,
// with a free play per world axis, and may keep an axis of the part within a
// cone about its rest direction. Each update corrects the point by a single
// impulse that cancels its velocity and error in one substep; the cone only
// removes the motion that carries the axis further out.
#include "cCore/cVector3.h"
#include "engine/physics/eSimulatedConstraint.h"

#include <cstdint>

class alignas(16) eBodyWorldConstraintConfig final : public ePhysicsConstraintConfig {
public:
    static constexpr uint32_t kVersion = 1;

    cVector3 axis = {0.0f, 0.0f, 1.0f, 0.0f};        // body frame
    cVector3 localPoint = {0.0f, 0.0f, 0.0f, 0.0f};  // body frame
    cVector3 freePlay = {0.0f, 0.0f, 0.0f, 0.0f};    // per world axis
    float coneAngle = 45.0f;                         // degrees
    uint32_t partIndex = 0;
    uint8_t positionEnabled = 1;
    uint8_t coneEnabled = 0;

    explicit eBodyWorldConstraintConfig(cBase* owner = nullptr) : ePhysicsConstraintConfig(owner) {}
    BRZ_DECLARE_CLASS(eBodyWorldConstraintConfig);

    void Write(cObjectStream& stream) const override;                         // 4
    // Another version or a damaged chunk: skipped, false, nothing changed.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void CopyFrom(const cBase* other) override;                               // 12
    cType* GetObjectType() const override;                                    // 13
};

// The stored form of the constraint and motor objects, which store nothing:
// a version-1 chunk around the base's empty version-1 chunk. Another version
// is skipped with one line naming className and reads false.
void WriteEmptyStepObject(cObjectStream& stream);
[[nodiscard]] bool ReadEmptyStepObject(cObjectStream& stream, const char* className);

class alignas(16) eBodyWorldConstraint final : public eSimulatedConstraint {
public:
    eSimulatedController* controller = nullptr;
    int32_t part = -1;  // of the controller; -1 while inert
    float inverseMass = 0.0f;
    cVector3 inverseInertia = {0.0f, 0.0f, 0.0f, 0.0f};
    cVector3 anchor = {0.0f, 0.0f, 0.0f, 0.0f};  // world

    explicit eBodyWorldConstraint(cBase* owner = nullptr) : eSimulatedConstraint(owner) {}
    BRZ_DECLARE_CLASS(eBodyWorldConstraint);

    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void CopyFrom(const cBase* other) override;                               // 12
    bool Update(float dt) override;                                           // 13
    // A part index outside the controller's parts leaves the constraint inert, with one line.
    uint8_t Bind(const cBase* configuration, eSimulatedController* bound) override;  // 14
    // The attached point's place now becomes the anchor.
    void Reanchor() override;                                                 // 15

private:
    const eBodyWorldConstraintConfig* GetConfig() const;
    void CorrectPosition(const eBodyWorldConstraintConfig& config, float dt);
    void KeepInCone(const eBodyWorldConstraintConfig& config);
    // The body-frame impulse at the body-frame lever, as velocity changes.
    void ApplyImpulse(const cTransform& x, const cVector3& lever, const cVector3& impulse);
};
