/*
 * Gives scripts numbered variables on an entity's controllers. Evaluate and Assign find the target
 * entity, narrow its controller to the kind the class covers and pick by number; a missing entity,
 * a controller of another kind or an unknown number reads as 0 and takes no assignment. The shared
 * base stores target, optional entry and number, and leaves room for a subclass's own data through
 * WriteTail and ReadTail, which have to stay in step with each other. Biped and look-at
 * assignments pass on to the controllers' own methods, while the movement state's fields are set
 * directly.
 */
#include "game/entity/gcControllerVariableValues.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cMath.h"
#include "cCore/cTypeTable.h"
#include "engine/physics/eCollisionBody.h"
#include "engine/physics/eSimulatedConstraint.h"
#include "engine/physics/eSimulatedController.h"
#include "game/entity/gcBipedController.h"
#include "game/entity/gcEntityController.h"
#include "game/entity/gcFlyingController.h"
#include "game/entity/gcLookAtController.h"
#include "game/entity/gcObjectNavLocation.h"
#include "game/entity/gcPartialBodyController.h"

BRZ_IMPLEMENT_CLASS(gcValEntityControllerVariable, gcLValue, TypeId::gcValEntityControllerVariable);
BRZ_IMPLEMENT_CLASS(gcValBipedControllerVariable, gcLValue, TypeId::gcValBipedControllerVariable);
BRZ_IMPLEMENT_CLASS(gcValFlyingControllerVariable, gcLValue, TypeId::gcValFlyingControllerVariable);
BRZ_IMPLEMENT_CLASS(gcValRigidBodyControllerVariable, gcLValue, TypeId::gcValRigidBodyControllerVariable);
BRZ_IMPLEMENT_CLASS(gcValEntityPartialControllerVariable, gcLValue, TypeId::gcValEntityPartialControllerVariable);
BRZ_IMPLEMENT_CLASS(gcValLookAtControllerVariable, gcLValue, TypeId::gcValLookAtControllerVariable);

namespace {

// Kept short of straight up or down, where yaw and roll turn about the same axis.
constexpr float kPitchLimit = 89.9f;

// The word standing for every variable number in the texts.
constexpr const char* kVariableWord = "???";

float Flag(bool on) { return on ? 1.0f : 0.0f; }

// The movement state of an entity with a current controller, or null.
gcMovementState* ControlledState(gcEntity* entity) {
    return entity != nullptr && entity->GetCurrentController() != nullptr ? entity->movementState : nullptr;
}

float EntityHeading(gcEntity& entity) { return entity.GetTransform().rotation.GetHeading(); }

eSimulatedController* SimulatedOf(gcEntity* entity) {
    return entity != nullptr ? eSimulatedController::Cast(entity->model.GetActiveController()) : nullptr;
}

template <class T>
T* PartialOf(gcEntity* entity, const gcDesiredEnumerationEntry& name) {
    if (entity == nullptr) return nullptr;
    // The type goes into the search as well, so an entry that names another kind of partial
    // controller gives null.
    return T::Cast(entity->FindPartialController(name.GetEntry(), nullptr, T::GetStaticType()));
}

}  // namespace

// ---- The shared chunk ----

void gcControllerVariable::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, version);
    gcLValue::Write(stream);
    target.Write(stream);
    // The entry is optional, and Read relies on the same pointer being null or set to know whether
    // its data is in the stream.
    if (entry != nullptr) entry->Write(stream);
    chunk.WriteUInt32(variable);
    WriteTail(chunk);
    chunk.End();
}

bool gcControllerVariable::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, oldestVersion, version) || !gcLValue::Read(stream, pool)) return chunk.Abandon();
    bool ok = target.Read(stream, pool);
    // The entry is read even when the target failed, because && would skip a call standing after
    // ok.
    if (entry != nullptr) ok = entry->Read(stream, pool) && ok;
    variable = chunk.ReadUInt32();
    ReadTail(chunk);
    return chunk.End() && ok;
}

void gcControllerVariable::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                           void* context2) {
    gcLValue::VisitReferences(mask, parent, callback, context, context2);
    target.VisitReferences(mask, this, callback, context, context2);
    if (entry != nullptr) entry->VisitReferences(mask, this, callback, context, context2);
}

void gcControllerVariable::CopyFrom(const cBase* other) {
    // The same class, hence the same shape.
    if (other == nullptr || other == this || other->GetType() != GetType()) return;
    const auto* from = static_cast<const gcControllerVariable*>(other);
    target.CopyFrom(&from->target);
    // Data that a subclass adds, such as part, is not copied here; the subclass overrides CopyFrom
    // for it.
    if (entry != nullptr) entry->CopyFrom(from->entry);
    variable = from->variable;
}

void gcControllerVariable::AppendVariableText(std::string& text, const char* prefix, const char* suffix) const {
    target.AppendTargetText(text);
    if (entry != nullptr) {
        text += '[';
        entry->AppendText(text, false);
        text += ']';
    }
    text += prefix;
    text += kVariableWord;
    text += suffix;
}

// ---- The movement state ----

float gcValEntityControllerVariable::Evaluate() {
    gcEntity* entity = TargetEntity(1);
    const gcMovementState* state = ControlledState(entity);
    if (state == nullptr) return 0.0f;
    switch (variable) {
        case 0: return state->targetAngles.x;
        case 1: return state->targetAngles.y;
        case 2: return state->targetAngles.z;
        case 3: return state->steeringYaw;
        case 4: return state->steeringPitch;
        // Relative to the entity's heading, unlike case 3; the matching assignment adds the
        // heading back, so 30 at a heading of 50 steers to 80.
        case 5: return AngleDifferenceDegrees(EntityHeading(*entity), state->steeringYaw);
        case 7: return state->facingFactors[0];
        case 10: return state->speedScale;
        case 11: return Flag(TracksNavMesh(*state));
        case 12: return Flag((state->moveFlags & gcMovementState::kScriptFlag) != 0);
        case 13: return state->timeScale;
        case 14: return state->pathSpeedFactor;
        // Numbers 6, 8 and 9 have no field and end up here too.
        default: return 0.0f;
    }
}

void gcValEntityControllerVariable::Assign(float x) {
    gcEntity* entity = LocalTargetEntity(1);
    gcMovementState* state = ControlledState(entity);
    if (state == nullptr) return;
    switch (variable) {
        case 0: state->targetAngles.x = WrapAngleDegrees(x); break;
        // Pitch is clamped where yaw and roll wrap: 120 becomes 89.9.
        case 1: state->targetAngles.y = ClampToRange(x, -kPitchLimit, kPitchLimit); break;
        case 2: state->targetAngles.z = WrapAngleDegrees(x); break;
        case 3: state->steeringYaw = WrapAngleDegrees(x); break;
        case 4: state->steeringPitch = ClampToRange(x, -kPitchLimit, kPitchLimit); break;
        case 5: state->steeringYaw = WrapAngleDegrees(EntityHeading(*entity) + x); break;
        case 7: state->facingFactors[0] = ClampToRange(x, 0.0f, 1.0f); break;
        case 10: state->speedScale = x; break;
        case 11: {
            const bool on = x > 0.0f;
            // Switching on and off share the reset: the moved mark and the old location go either
            // way, so assigning 1 while already on forces a fresh lookup.
            state->moveFlags &= ~(gcMovementState::kNavigates | gcMovementState::kMovedSinceNavigation);
            if (on) state->moveFlags |= gcMovementState::kNavigates;
            state->navLocation.mesh = cObjectHandle{};
            state->navLocation.triangle = 255;
            // Comes after the reset, so the location is worked out anew and not kept;
            // ControlledState has already made sure of the controller.
            if (on) entity->GetCurrentController()->UpdateNavLocation();
            break;
        }
        case 12:
            state->moveFlags = x > 0.0f ? state->moveFlags | gcMovementState::kScriptFlag : state->moveFlags & ~gcMovementState::kScriptFlag;
            break;
        // Limited, so 3 becomes 2, whereas speedScale and pathSpeedFactor take the value as given,
        // even a negative one.
        case 13: state->timeScale = ClampToRange(x, 0.0f, 2.0f); break;
        case 14: state->pathSpeedFactor = x; break;
        default: break;
    }
}

void gcValEntityControllerVariable::ToScriptText(std::string& text) const {
    AppendVariableText(text, ".EntityController[", "]");
}

// ---- Biped ----

float gcValBipedControllerVariable::Evaluate() {
    gcEntity* entity = TargetEntity(1);
    const gcBipedController* biped = entity != nullptr ? entity->GetBipedController() : nullptr;
    // The range is tested while the number is still unsigned, so the cast cannot turn a large one
    // negative.
    return biped != nullptr && variable >= 6 && variable <= 13 ? biped->GetVariable(int32_t(variable)) : 0.0f;
}

void gcValBipedControllerVariable::Assign(float value) {
    gcEntity* entity = TargetEntity(1);
    gcBipedController* biped = entity != nullptr ? entity->GetBipedController() : nullptr;
    // The readable numbers 6 to 11 are silently ignored.
    if (biped != nullptr && (variable == 12 || variable == 13)) biped->SetVariable(int32_t(variable), value);
}

void gcValBipedControllerVariable::ToScriptText(std::string& text) const {
    AppendVariableText(text, ".BipedController[", "]");
}

// ---- Flying ----

float gcValFlyingControllerVariable::Evaluate() {
    gcEntity* entity = LocalTargetEntity(1);
    gcFlyingController* flying = entity != nullptr ? entity->GetFlyingController() : nullptr;
    // The flyer that keeps the variable.
    const gcNPCFlyingController* flyer = flying != nullptr ? gcNPCFlyingController::Cast(flying) : nullptr;
    // Flying controllers of another kind, and numbers above 0, read as 0.
    return flyer != nullptr && variable == 0 ? flyer->GetVariable(0) : 0.0f;
}

void gcValFlyingControllerVariable::ToScriptText(std::string& text) const {
    AppendVariableText(text, ".FlyingController[", "]");
}

// ---- Rigid body ----

void gcValRigidBodyControllerVariable::WriteTail(cChunkWriter& chunk) const { part.Write(chunk); }

void gcValRigidBodyControllerVariable::ReadTail(gcNodeChunk& chunk) {
    if (chunk.version >= 2) {
        part.Read(chunk);
    } else {
        // Version 1 has no name, so an earlier one is cleared and not kept.
        part = cNameKey{};
    }
}

void gcValRigidBodyControllerVariable::CopyFrom(const cBase* other) {
    gcControllerVariable::CopyFrom(other);
    // The base does not report whether it copied, so the class is tested again before part is
    // taken.
    const gcValRigidBodyControllerVariable* from = Cast(other);
    if (from != nullptr && from != this) part = from->part;
}

namespace {

// The motor the named list names, or null.
eSimulatedMotor* NamedMotor(eSimulatedController& controller, const cNameKey& name) {
    eRigidBodyController* rigid = eRigidBodyController::Cast(&controller);
    // The name's index serves for the motor list too; -1 stands for a controller of another class
    // and ends the search.
    const int32_t index = rigid != nullptr ? rigid->FindIndexByName(name) : -1;
    return index >= 0 ? eSimulatedMotor::Cast(controller.motors.GetElement(uint32_t(index))) : nullptr;
}

}  // namespace

float gcValRigidBodyControllerVariable::Evaluate() {
    eSimulatedController* controller = SimulatedOf(TargetEntity(1));
    // Numbers above 8 stop here, which the indexing at the end relies on.
    if (controller == nullptr || variable > 8) return 0.0f;
    switch (variable) {
        // Numbers 3 to 6 ask about the whole controller or a motor and are answered before the
        // part lookup, so they work without a part of that name.
        case 3: return Flag(!controller->IsAsleep());
        case 4:
            for (int32_t i = 0; i < controller->GetPartCount(); ++i) {
                const eSimulatedControllerPart* live = controller->GetLivePart(i);
                // One part in fluid is enough.
                if (live != nullptr && (live->body->flags & eCollisionBody::kInFluid) != 0) return 1.0f;
            }
            return 0.0f;
        case 5: return controller->gravityScale;
        case 6: {
            const eSimulatedMotor* motor = NamedMotor(*controller, part);
            return motor != nullptr ? Flag(motor->enabled != 0) : 0.0f;
        }
        default: break;
    }
    const int32_t index = controller->FindPartByName(part);
    const eSimulatedControllerPart* live = index >= 0 ? controller->GetLivePart(index) : nullptr;
    if (live == nullptr) return 0.0f;
    switch (variable) {
        case 0: return Flag((live->body->flags & eCollisionBody::kAsleep) == 0);
        case 1: {
            float inverseMass = 0.0f;
            float inverseInertia[3] = {};
            controller->GetInverseMass(index, &inverseMass, inverseInertia);
            // The controller hands out the inverse: 0.25 is reported as a mass of 4.
            return 1.0f / inverseMass;
        }
        case 2: return Flag((live->body->flags & eCollisionBody::kInFluid) != 0);
        default: {
            cVector3 velocities[2] = {};
            controller->GetVelocities(index, &velocities[0], &velocities[1]);
            // Only 7 and 8 get this far, giving index 0 for the first vector and 1 for the second;
            // the result is its length, so the direction is lost.
            return velocities[variable - 7].Length();
        }
    }
}

void gcValRigidBodyControllerVariable::Assign(float value) {
    eSimulatedController* controller = SimulatedOf(TargetEntity(1));
    if (controller == nullptr) return;
    // 25 is stored as 10 and a negative scale as 0, so gravity cannot be reversed from here.
    if (variable == 5) controller->gravityScale = ClampToRange(value, 0.0f, 10.0f);
    if (variable == 6) {
        if (eSimulatedMotor* motor = NamedMotor(*controller, part)) motor->enabled = value > 0.0f ? 1 : 0;
    }
}

void gcValRigidBodyControllerVariable::ToScriptText(std::string& text) const {
    if (variable >= 3 && variable <= 5) {
        AppendVariableText(text, ".RigidBodyController.", "");
        return;
    }
    AppendVariableText(text, ".RigidBodyController.", "( ");
    text.append(part.text, part.length);
    text += " )";
}

// ---- Partial body ----

float gcValEntityPartialControllerVariable::Evaluate() {
    const auto* partial = PartialOf<gcPartialBodyController>(TargetEntity(1), controller);
    return partial != nullptr && variable == 0 ? partial->weight : 0.0f;
}

void gcValEntityPartialControllerVariable::Assign(float value) {
    auto* partial = PartialOf<gcPartialBodyController>(LocalTargetEntity(1), controller);
    // The weight is stored as given, without a clamp.
    if (partial != nullptr && variable == 0) partial->weight = value;
}

void gcValEntityPartialControllerVariable::ToScriptText(std::string& text) const { AppendVariableText(text, ".Variable[", "]"); }

// ---- Look-at ----

float gcValLookAtControllerVariable::Evaluate() {
    gcEntity* entity = TargetEntity(1);
    const auto* lookAt = PartialOf<gcLookAtController>(entity, controller);
    // HasSlot keeps the record index inside the model template's records.
    if (lookAt == nullptr || variable > 1 || !lookAt->HasSlot()) return 0.0f;
    const auto* own = gcLookAtControllerTemplate::Cast(lookAt->controllerTemplate);
    // Reading takes the angle from the model's aim record, while Assign goes through the
    // controller's SetLookAngle.
    const eAimRecord* record = entity->model.GetAimRecord(own->slotIndex);
    if (record == nullptr) return 0.0f;
    return variable == 0 ? record->heading : record->pitch;
}

void gcValLookAtControllerVariable::Assign(float value) {
    auto* lookAt = PartialOf<gcLookAtController>(LocalTargetEntity(1), controller);
    if (lookAt != nullptr && variable <= 1 && lookAt->HasSlot()) lookAt->SetLookAngle(int32_t(variable), value);
}

void gcValLookAtControllerVariable::ToScriptText(std::string& text) const { AppendVariableText(text, ".Variable[", "]"); }
