#pragma once
// The bases of the constraints and motors a simulated controller makes from
// its template's two lists: each configuration names the class of the
// object made from it, and each object is bound to its configuration and
// controller. Objects of the motor list are linked into the world's
// constraint ring while their controller is in the world and are updated
// every substep before the contact solver; objects of the constraint list
// act when re-anchored.
#include "cCore/cBase.h"
#include "cCore/cNameKey.h"

#include <cstdint>

class eSimulatedController;

// What both kinds of configuration share: the object's name and the class
// of the object made from it.
class ePhysicsStepConfig : public cBase {
public:
    cNameKey name;  // by which script finds the object

    virtual cType* GetObjectType() const = 0;  // 13
    void GetDisplayName(char* buffer) const override;  // 7: the name

    // The configuration when it is a constraint's or a motor's, else null.
    static const ePhysicsStepConfig* Cast(const cBase* object);

protected:
    static constexpr uint32_t kBaseVersion = 1;

    explicit ePhysicsStepConfig(cBase* owner) : cBase(owner) {}
    // The base chunk every configuration's chunk opens with: version 1, the
    // name key. Reading another version skips it with one line; false
    // leaves the name unchanged.
    void WriteBase(cObjectStream& stream) const;
    [[nodiscard]] bool ReadBase(cObjectStream& stream, cNameKey* outName) const;
};

class ePhysicsConstraintConfig : public ePhysicsStepConfig {
public:
    BRZ_DECLARE_CLASS(ePhysicsConstraintConfig);

protected:
    explicit ePhysicsConstraintConfig(cBase* owner = nullptr) : ePhysicsStepConfig(owner) {}
};

class ePhysicsMotorConfig : public ePhysicsStepConfig {
public:
    BRZ_DECLARE_CLASS(ePhysicsMotorConfig);

protected:
    explicit ePhysicsMotorConfig(cBase* owner = nullptr) : ePhysicsStepConfig(owner) {}
};

// What both kinds of object share: the ring links, the per-substep update
// and the binding.
class ePhysicsStepObject : public cBase {
public:
    ePhysicsStepObject* ringNext = nullptr;  // the world's constraint ring
    ePhysicsStepObject* ringPrev = nullptr;
    const cBase* config = nullptr;           // set by Bind

    virtual bool Update(float dt) = 0;                                               // 13
    // Returns the enabled byte (motors; 1 for constraints).
    virtual uint8_t Bind(const cBase* config, eSimulatedController* controller) = 0;  // 14

    // The object when it is a constraint or a motor, else null.
    static ePhysicsStepObject* Cast(cBase* object);

protected:
    explicit ePhysicsStepObject(cBase* owner) : cBase(owner) {}
    // The configured part index when the controller has that part, else -1
    // (the object inert) with one line naming className.
    static int32_t BindPart(const char* className, uint32_t index, const eSimulatedController* controller);
};

class eSimulatedConstraint : public ePhysicsStepObject {
public:
    BRZ_DECLARE_CLASS(eSimulatedConstraint);
    virtual void Reanchor() = 0;  // 15

protected:
    explicit eSimulatedConstraint(cBase* owner = nullptr) : ePhysicsStepObject(owner) {}
};

class eSimulatedMotor : public ePhysicsStepObject {
public:
    uint8_t enabled = 0;

    BRZ_DECLARE_CLASS(eSimulatedMotor);

protected:
    explicit eSimulatedMotor(cBase* owner = nullptr) : ePhysicsStepObject(owner) {}
};

