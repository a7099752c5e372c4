#include "engine/physics/eSimulatedConstraint.h"

#include "cCore/cTypeTable.h"

BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(ePhysicsConstraintConfig, cBase, TypeId::ePhysicsConstraintConfig);
BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(ePhysicsMotorConfig, cBase, TypeId::ePhysicsMotorConfig);
BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(eSimulatedConstraint, cBase, TypeId::eSimulatedConstraint);
BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(eSimulatedMotor, cBase, TypeId::eSimulatedMotor);

ePhysicsStepObject* ePhysicsStepObject::Cast(cBase* object) {
    if (eSimulatedConstraint* constraint = eSimulatedConstraint::Cast(object)) return constraint;
    if (eSimulatedMotor* motor = eSimulatedMotor::Cast(object)) return motor;
    return nullptr;
}

const ePhysicsStepConfig* ePhysicsStepConfig::Cast(const cBase* object) {
    if (const ePhysicsConstraintConfig* constraint = ePhysicsConstraintConfig::Cast(object)) return constraint;
    if (const ePhysicsMotorConfig* motor = ePhysicsMotorConfig::Cast(object)) return motor;
    return nullptr;
}
