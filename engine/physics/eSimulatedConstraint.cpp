/*
 * Holds what constraints and motors have in common: casts to their two shared bases, the stored
 * name, and the check of a configured part index. The shared bases have no class entry of their
 * own, so each Cast tries the constraint class and then the motor class.
 */
#include "engine/physics/eSimulatedConstraint.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"
#include "engine/physics/ePhysicsLog.h"
#include "engine/physics/eSimulatedController.h"

#include <cstring>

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

// Copies the whole fixed-size text, so the buffer must hold cNameKey::kTextSize bytes however
// short the name is.
void ePhysicsStepConfig::GetDisplayName(char* buffer) const { std::memcpy(buffer, name.text, cNameKey::kTextSize); }

void ePhysicsStepConfig::WriteBase(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kBaseVersion);
    name.Write(chunk);
    chunk.End();
}

bool ePhysicsStepConfig::ReadBase(cObjectStream& stream, cNameKey* outName) const {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kBaseVersion, 0)) return false;
    if (chunk.version != kBaseVersion) {
        PhysicsLog("ePhysicsStepConfig: version %u unknown, skipped", chunk.version);
        chunk.Skip();
        return false;
    }
    // Read into a local first, so a chunk cut short leaves the caller's name alone.
    cNameKey read;
    read.Read(chunk);
    if (!chunk.IsOk()) {
        chunk.Skip();
        return false;
    }
    *outName = read;
    return chunk.End();
}

int32_t ePhysicsStepObject::BindPart(const char* className, uint32_t index, const eSimulatedController* controller) {
    if (controller == nullptr) return -1;
    // Compared as unsigned, so an index such as 0xFFFFFFFF is refused too. With 3 parts, 0 to 2
    // pass and 3 gives -1. Only the range is checked here; whether the part has a body is left to
    // GetLivePart at each use.
    if (index >= uint32_t(controller->GetPartCount())) {
        PhysicsLog("%s: part %u of a controller of %d parts, left inert", className, index, controller->GetPartCount());
        return -1;
    }
    return int32_t(index);
}
