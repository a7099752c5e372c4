/*
 * Hands an entity's model to an eRigidBodyController while the entity is active, and keeps the two
 * in step. Before the physics step, Move sets gravity and steers part 0 toward the animation's
 * root motion. Afterwards PostPhysics brings the simulated pose back to the entity and reports
 * contacts to the touched surfaces. WriteMovement and ReadMovement carry the same state through a
 * bit stream using the shared vector helpers, so their field order and bit widths must stay in
 * agreement. The simulated controller is looked up from the model on each use, since activation
 * and selection replace it.
 */
#include "game/entity/gcRigidBodyController.h"

#include "cCore/cBitStream.h"
#include "cCore/cTypeTable.h"
#include "engine/physics/eCollisionBody.h"
#include "engine/physics/ePhysicsWorld.h"
#include "engine/physics/eSimulatedController.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityAnimationConfig.h"
#include "game/entity/gcEntityLog.h"
#include "game/flow/gcSurface.h"
#include "game/script/gcScriptFrame.h"
#include "game/script/gcStatementList.h"

#include <cmath>
#include <cstring>

BRZ_IMPLEMENT_CLASS(gcRigidBodyController, gcEntityController, TypeId::gcRigidBodyController);
BRZ_IMPLEMENT_CLASS(gcRigidBodyControllerTemplate, gcEntityControllerTemplate, TypeId::gcRigidBodyControllerTemplate);

namespace {
// Bit widths of one fixed-point component, before and after the binary point.
struct VectorForm {
    int32_t integerBits;
    int32_t fractionBits;
};
// Writing and reading both take their widths from these constants, so a change here alters the
// stream layout on both sides. With 11 fraction bits a position moves in steps of 1/2048, and with
// 10 a velocity moves in steps of 1/1024.
constexpr VectorForm kPositionForm{14, 11};
constexpr VectorForm kRowForm{9, 2};
constexpr VectorForm kVelocityForm{12, 10};

// Three raw floats with exact, else clamped fixed point; true when one was clamped.
bool WriteVector(cBitStream& stream, const cVector3& v, bool exact, const VectorForm& form) {
    // The exact form has no range limit, so it never reports clamping.
    if (exact) {
        const float values[3] = {v.x, v.y, v.z};
        stream.WriteBytes(int32_t(sizeof values), values);
        return false;
    }
    bool clamped = false;
    // The |= does not short-circuit: the remaining components are still written after one was
    // clamped, which keeps the stream layout fixed.
    for (const float value : {v.x, v.y, v.z}) {
        clamped |= stream.WriteFixedSaturated(value, form.integerBits, form.fractionBits, false);
    }
    return clamped;
}

// Mirror of WriteVector. The vector is zeroed first, so a raw read that fails leaves zeros rather
// than old values. False means the stream could not supply all the components.
bool ReadVector(cBitStream& stream, cVector3& v, bool exact, const VectorForm& form) {
    v = cVector3{0.0f, 0.0f, 0.0f, 0.0f};
    if (exact) {
        float values[3] = {};
        if (!stream.ReadBytes(int32_t(sizeof values), values)) return false;
        v = cVector3{values[0], values[1], values[2], 0.0f};
        return true;
    }
    bool ok = stream.ReadFixed(&v.x, form.integerBits, form.fractionBits, false);
    // The read stands before "&& ok" so that it runs even after an earlier one failed; swapping
    // the operands would skip fields.
    ok = stream.ReadFixed(&v.y, form.integerBits, form.fractionBits, false) && ok;
    ok = stream.ReadFixed(&v.z, form.integerBits, form.fractionBits, false) && ok;
    return ok;
}

// Raw floats from an exact stream can hold infinities or NaN, so values are tested before they
// reach a body. The fourth component is not looked at, as ReadVector sets it to zero.
bool IsFinite(const cVector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The translation goes first, then the three rotation rows; ReadTransform relies on this order.
// Returns true when at least one of the four vectors was clamped.
bool WriteTransform(cBitStream& stream, const cTransform& transform, bool exact) {
    bool clamped = WriteVector(stream, transform.translation, exact, kPositionForm);
    for (int32_t r = 0; r < 3; ++r) clamped |= WriteVector(stream, transform.rotation.Row(r), exact, kRowForm);
    return clamped;
}

// False when the stream ran out; finite tells whether every value is a number.
bool ReadTransform(cBitStream& stream, cTransform& transform, bool exact, bool& finite) {
    bool ok = ReadVector(stream, transform.translation, exact, kPositionForm);
    finite = IsFinite(transform.translation);
    for (int32_t r = 0; r < 3; ++r) {
        // All the rows are read even when an earlier value was not finite, so the stream stands at
        // the next field and the caller can drop just this transform.
        ok = ReadVector(stream, transform.rotation.Row(r), exact, kRowForm) && ok;
        finite = finite && IsFinite(transform.rotation.Row(r));
    }
    return ok;
}
}  // namespace

// An object of another class gives a null cast and leaves this controller as it was.
void gcRigidBodyController::CopyFrom(const cBase* other) {
    if (const gcRigidBodyController* source = Cast(other)) CopyControllerFrom(*source);
}

void gcRigidBodyControllerTemplate::CopyFrom(const cBase* other) {
    if (const gcRigidBodyControllerTemplate* source = Cast(other)) CopyTemplateFrom(*source);
}

// Null without an entity, or when the active physics controller is of another kind. Callers have
// to test the result on each use.
eSimulatedController* gcRigidBodyController::GetSimulated() const {
    gcEntity* entity = GetEntity();
    return entity != nullptr ? eSimulatedController::Cast(entity->model.GetActiveController()) : nullptr;
}

// The flag is cleared first and set again only if the model really ended up with an
// eRigidBodyController, so kAfterPhysics does not stay set when the switch had no effect.
void gcRigidBodyController::SwitchPhysicsOn() {
    gcEntity* entity = GetEntity();
    if (entity == nullptr) return;
    controllerFlags &= uint8_t(~kAfterPhysics);
    entity->model.SetActiveController(eRigidBodyController::GetStaticType());
    if (eRigidBodyController::Cast(entity->model.GetActiveController()) != nullptr) controllerFlags |= kAfterPhysics;
}

// The flag is dropped even when there is no entity left to take the physics controller from.
void gcRigidBodyController::SwitchPhysicsOff() {
    controllerFlags &= uint8_t(~kAfterPhysics);
    if (gcEntity* entity = GetEntity()) entity->model.SetActiveController(nullptr);
}

// Physics comes on before the base class reacts, so the base step already finds the new physics
// controller. OnDeactivated runs in the opposite order.
void gcRigidBodyController::OnActivated() {
    SwitchPhysicsOn();
    gcEntityController::OnActivated();
}

void gcRigidBodyController::OnDeactivated() {
    gcEntityController::OnDeactivated();
    SwitchPhysicsOff();
}

// Being selected on an inactive entity leaves physics off; OnActivated turns it on later.
void gcRigidBodyController::OnSelected() {
    gcEntity* entity = GetEntity();
    if (entity != nullptr && entity->IsActive()) SwitchPhysicsOn();
    gcEntityController::OnSelected();
}

void gcRigidBodyController::OnDeselected() {
    gcEntityController::OnDeselected();
    SwitchPhysicsOff();
}

// Steers by velocity instead of placing the entity: the physics step does the moving and
// PostPhysics fetches the result. An entity with a parent gets the movement step alone.
void gcRigidBodyController::Move(int32_t ticks) {
    MoveStep(ticks);
    gcEntity* entity = GetEntity();
    eSimulatedController* simulated = GetSimulated();
    if (entity == nullptr || entity->parent != nullptr || simulated == nullptr) return;
    const uint32_t flags = currentConfig != nullptr ? currentConfig->configFlags : 0;
    // Assigned on each pass, not only when set, so gravity returns as soon as a configuration
    // without the flag, or none at all, is current.
    simulated->noGravity = (flags & gcEntityAnimationConfig::kOwnVerticalMotion) != 0 ? 1 : 0;
    const uint32_t driven = gcEntityAnimationConfig::kModelAxes | gcEntityAnimationConfig::kRootRotation;
    // Without driven axes or rotation the body keeps its simulated velocities. The test on ticks
    // also protects the division below.
    if ((flags & driven) == 0 || ticks <= 0) return;
    cTransform target;
    cVector3 facing{0.0f, 0.0f, 0.0f, 0.0f};
    ApplyFreeRootMotion(ticks, target, &facing);
    const cTransform& current = entity->GetTransform();
    // There are 600 ticks in a second. A step of 20 ticks gives a factor of 30, so a target 0.1
    // units away asks for 3 units per second.
    const float perSecond = 600.0f / float(ticks);
    const cVector3 linear{(target.translation.x - current.translation.x) * perSecond,
                          (target.translation.y - current.translation.y) * perSecond,
                          (target.translation.z - current.translation.z) * perSecond, 0.0f};
    cMatrix3 turn;
    turn.SetProductTransposed(target.rotation, current.rotation);
    cVector3 axis{0.0f, 0.0f, 0.0f, 0.0f};
    float angle = 0.0f;
    turn.GetAxisAngle(axis, angle);
    const cVector3 angular{axis.x * angle * 0.5f, axis.y * angle * 0.5f, axis.z * angle * 0.5f, 0.0f};
    cVector3 nowLinear{0.0f, 0.0f, 0.0f, 0.0f}, nowAngular{0.0f, 0.0f, 0.0f, 0.0f};
    // The present velocities are subtracted because AddVelocity takes a change: with 1 unit per
    // second now and 3 wanted, 2 are added. Passing the wanted velocity itself would build up
    // speed with each step.
    simulated->GetVelocities(0, &nowLinear, &nowAngular);
    simulated->AddVelocity(0,
                           cVector3{linear.x - nowLinear.x, linear.y - nowLinear.y, linear.z - nowLinear.z, 0.0f},
                           cVector3{angular.x - nowAngular.x, angular.y - nowAngular.y, angular.z - nowAngular.z,
                                    0.0f});
}

// Takes the simulated pose over into the entity, then runs the contact events. The transform step
// comes first, so scripts started by a contact see the entity after that step.
void gcRigidBodyController::PostPhysics(int32_t ticks) {
    gcEntity* entity = GetEntity();
    if (entity == nullptr) return;
    ePhysicsController* physics = entity->model.GetActiveController();
    // Starts from the entity's own transform, which is what the transform step receives when no
    // physics controller is active.
    cTransform pose = entity->GetTransform();
    if (physics != nullptr) physics->GetShapeTransform(&pose, pose);
    TransformStep(ticks, pose);
    eSimulatedController* simulated = eSimulatedController::Cast(physics);
    // Contact events run only where the entity is controlled locally; the pose above is taken over
    // in either case.
    if (simulated == nullptr || !entity->IsLocallyControlled()) return;
    // Limits the loop to the size of the report array, whatever the counter says.
    const int32_t count = simulated->reportCount < eSimulatedController::kReportCapacity
                              ? simulated->reportCount
                              : eSimulatedController::kReportCapacity;
    for (int32_t i = 0; i < count; ++i) {
        const eContactReport& report = simulated->reports[i];
        gcSurface* surface = gcSurface::Cast(report.surface.Get());
        // A contact whose surface reference does not resolve to a gcSurface has no event to run.
        if (surface == nullptr) continue;
        // The event's place is the contact point, with a rotation built from the contact normal.
        cTransform at;
        at.rotation.SetFromDirection(report.normal);
        at.translation = report.point;
        gcEventContext context(entity, report.touched, &at);
        gcEventParams params;
        // The script receives the contact's speed and ratio as its first two arguments; the other
        // two are zero.
        params.InitWithArguments(report.speed, report.ratio, 0.0f, 0.0f);
        gcStatementList::RunWithArgs(&surface->events[gcSurface::OnTouchedRigidBody], &context, &params);
    }
}

void gcRigidBodyController::WriteMovement(cBitStream& stream, bool exact) {
    eSimulatedController* simulated = GetSimulated();
    gcEntity* entity = GetEntity();
    // This bit tells the reader whether anything follows. ReadMovement stops right after it when
    // it is 0.
    stream.WriteBit(simulated != nullptr && entity != nullptr);
    if (simulated == nullptr || entity == nullptr) return;
    bool clamped = WriteTransform(stream, entity->GetTransform(), exact);
    // The count travels in 8 bits, so at most 255 parts are sent: a controller with 300 parts
    // writes 255, and the rest are left out.
    const int32_t parts = simulated->GetPartCount() < 255 ? simulated->GetPartCount() : 255;
    stream.WriteInt(parts, 8, true);
    for (int32_t i = 0; i < parts; ++i) {
        const eSimulatedControllerPart* part = simulated->GetLivePart(i);
        // A missing part still takes one bit, so the reader's index keeps matching the part's
        // index here.
        stream.WriteBit(part != nullptr);
        if (part == nullptr) continue;
        const eCollisionBody& body = *part->body;
        clamped |= WriteTransform(stream, body.transform, exact);
        cVector3 linear{}, angular{};
        simulated->GetVelocities(i, &linear, &angular);
        clamped |= WriteVector(stream, linear, exact, kVelocityForm);
        clamped |= WriteVector(stream, angular, exact, kVelocityForm);
        stream.WriteBit((body.flags & eCollisionBody::kAsleep) != 0);
    }
    // Logs once per controller, as the same condition could otherwise produce a line with every
    // write.
    if (clamped && !movementClampLogged) {
        movementClampLogged = true;
        EntityLog("entity \"%s\": rigid-body movement beyond what the stream carries was clamped", entity->name.text);
    }
}

// Applies what WriteMovement wrote. The entity is placed first, then each part the local model
// also has. Values are read before it is decided whether to use them, because skipping a read
// would shift the fields that follow.
void gcRigidBodyController::ReadMovement(cBitStream& stream, bool exact) {
    uint8_t hasSimulated = 0;
    if (!stream.ReadBit(&hasSimulated) || hasSimulated == 0) return;
    gcEntity* entity = GetEntity();
    bool anyNonFinite = false;
    cTransform placed;
    bool finite = true;
    if (!ReadTransform(stream, placed, exact, finite)) return;
    if (finite && entity != nullptr) {
        entity->SetTransform(placed, false);
    } else {
        // A missing entity alone is not reported; only values that are not finite lead to the log
        // line.
        anyNonFinite = !finite;
    }
    eSimulatedController* simulated = GetSimulated();
    ePhysicsWorld* world = GetPhysicsWorld();
    uint32_t parts = 0;
    if (!stream.ReadUInt(&parts, 8, true)) return;
    for (uint32_t i = 0; i < parts; ++i) {
        uint8_t hasBody = 0;
        if (!stream.ReadBit(&hasBody)) return;
        if (hasBody == 0) continue;
        cTransform transform;
        cVector3 linear{}, angular{};
        uint8_t asleep = 0;
        bool partFinite = true;
        bool ok = ReadTransform(stream, transform, exact, partFinite);
        // Each read runs even after a failure, and the combined result is tested once before the
        // body is touched, so a body never gets half of its fields.
        ok = ReadVector(stream, linear, exact, kVelocityForm) && ok;
        ok = ReadVector(stream, angular, exact, kVelocityForm) && ok;
        ok = stream.ReadBit(&asleep) && ok;
        if (!ok) return;
        partFinite = partFinite && IsFinite(linear) && IsFinite(angular);
        // Only this part is dropped. Its fields are already consumed, so the loop can go on with
        // the next one.
        if (!partFinite) {
            anyNonFinite = true;
            continue;
        }
        // A part unknown to the local model was read to keep the stream aligned and is now
        // discarded.
        eSimulatedControllerPart* part = simulated != nullptr ? simulated->GetLivePart(int32_t(i)) : nullptr;
        if (part == nullptr) continue;
        eCollisionBody& body = *part->body;
        body.transform = transform;
        body.linearVelocity = linear;
        body.angularVelocity = angular;
        if (asleep == 0) {
            simulated->WakePart(int32_t(i));
        } else {
            simulated->PutPartToSleep(int32_t(i));
        }
        // The transform was written straight into the body, so its bounds and placement have to be
        // brought up to date afterwards.
        body.ResetBounds();
        body.UpdatePlacement();
        body.flags |= eCollisionBody::kMoved;
    }
    // Done once after the loop, when the bodies have their new places, rather than once per part.
    if (simulated != nullptr && world != nullptr) world->RefileController(simulated);
    if (anyNonFinite && !nonFiniteLogged) {
        nonFiniteLogged = true;
        EntityLog("entity \"%s\": rigid-body movement with values that are not numbers was not applied",
                  entity != nullptr ? entity->name.text : "");
    }
}
