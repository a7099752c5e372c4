#pragma once
// Controller templates and configurations: shared game data from which the
// controllers of model instances are made. A template lists one configuration
// per model part its controller drives, the constraint and motor
// configurations of simulated controllers, and the collision mask.
#include "cCore/cBase.h"
#include "cCore/cNameKey.h"
#include "cCore/cObjectArray.h"
#include "cCore/cObjectHandle.h"

#include <cstdint>

class ePhysicsControllerConfig : public cBase {
public:
    static constexpr uint32_t kVersion = 1;

    cNameKey name;  // the model part the configuration binds

    explicit ePhysicsControllerConfig(cBase* owner = nullptr) : cBase(owner) {}
    BRZ_DECLARE_CLASS(ePhysicsControllerConfig);

    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void CopyFrom(const cBase* other) override;                               // 12
};

class ePhysicsControllerTemplate : public cBase {
public:
    static constexpr uint32_t kVersion = 5;

    cObjectArray partList{this};        // ePhysicsControllerConfig
    cObjectArray constraintList{this};  // constraint configurations
    cObjectArray motorList{this};       // motor configurations
    uint32_t collisionMask = 1;         // given to the controller's bodies
    cObjectHandle mesh;                 // the model template's mesh

    explicit ePhysicsControllerTemplate(cBase* owner = nullptr) : cBase(owner) {}
    BRZ_DECLARE_CLASS(ePhysicsControllerTemplate);

    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void CopyFrom(const cBase* other) override;                               // 12
    virtual void SetMesh(cObjectHandle meshHandle);                           // 13
    virtual cType* GetControllerType() const;                                 // 14
    // A fresh configuration of the kind's part list (a version 1 chunk names its one part inline).
    virtual ePhysicsControllerConfig* NewPartConfig();

    const ePhysicsControllerConfig* GetPartConfig(int32_t index) const;
};
