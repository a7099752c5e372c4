#pragma once
// Rigid-body configurations and templates: game data from which rigid-body
// controllers are made. A configuration gives one model part its mass,
// damping, fluid response and flags; the template lists them, with the
// gravity scale. Binding the template to a model's mesh derives every
// configuration's inverse mass and inertia from the mesh's shape of the
// configuration's name. Chunks read every older version they still meet.
#include "engine/physics/ePhysicsControllerTemplate.h"

#include "cCore/cVector3.h"

#include <cstdint>

class eSimulatedControllerConfig : public ePhysicsControllerConfig {
public:
    static constexpr uint32_t kVersion = 7;
    // Flag bits.
    static constexpr uint32_t kReportsContacts = 0x001;
    static constexpr uint32_t kTouchesSensors = 0x002;
    static constexpr uint32_t kNoRotation = 0x004;
    static constexpr uint32_t kNoRotationX = 0x008;
    static constexpr uint32_t kNoRotationY = 0x010;
    static constexpr uint32_t kNoRotationZ = 0x020;
    static constexpr uint32_t kImmovable = 0x040;
    static constexpr uint32_t kSplitDrag = 0x080;
    static constexpr uint32_t kNeverSleeps = 0x100;

    float mass = 1.0f;
    float airLinearDamping = 1.0f;
    float airAngularDamping = 1.0f;
    float fluidLinearDamping = 0.98f;
    float fluidAngularDamping = 0.96f;
    float drag = 0.25f;
    float verticalDrag = 0.25f;
    float buoyancy = 1.3f;
    uint32_t flags = 0;
    float inverseMass = 0.0f;                           // derived
    cVector3 inverseInertia = {0.0f, 0.0f, 0.0f, 0.0f};  // derived, body frame

    BRZ_DECLARE_CLASS(eSimulatedControllerConfig);

    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void GetDisplayName(char* buffer) const override;                         // 7
    void CopyFrom(const cBase* other) override;                               // 12

protected:
    explicit eSimulatedControllerConfig(cBase* owner = nullptr) : ePhysicsControllerConfig(owner) {}
};

class eRigidBodyControllerConfig final : public eSimulatedControllerConfig {
public:
    static constexpr uint32_t kVersion = 1;

    explicit eRigidBodyControllerConfig(cBase* owner = nullptr) : eSimulatedControllerConfig(owner) {}
    BRZ_DECLARE_CLASS(eRigidBodyControllerConfig);

    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void CopyFrom(const cBase* other) override;                               // 12
};

class eSimulatedControllerTemplate : public ePhysicsControllerTemplate {
public:
    static constexpr uint32_t kVersion = 6;

    float gravityScale = 1.0f;  // multiplies gravity for every part

    BRZ_DECLARE_CLASS(eSimulatedControllerTemplate);

    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void CopyFrom(const cBase* other) override;                               // 12

protected:
    explicit eSimulatedControllerTemplate(cBase* owner = nullptr) : ePhysicsControllerTemplate(owner) {}
};

class eRigidBodyControllerTemplate final : public eSimulatedControllerTemplate {
public:
    static constexpr uint32_t kVersion = 2;

    explicit eRigidBodyControllerTemplate(cBase* owner = nullptr) : eSimulatedControllerTemplate(owner) {}
    BRZ_DECLARE_CLASS(eRigidBodyControllerTemplate);

    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void CopyFrom(const cBase* other) override;                               // 12
    // The model template's mesh: a new handle derives the mass properties.
    void SetMesh(cObjectHandle meshHandle) override;                          // 13
    cType* GetControllerType() const override;                                // 14
    ePhysicsControllerConfig* NewPartConfig() override;

    eSimulatedControllerConfig* GetConfig(int32_t index) const;
    // Every configuration's inverse mass and inertia from the mesh's shapes.
    void DeriveMassProperties();
};
