/*
 * Binds a template's parts to a model's bodies and carries them through a substep: forces gather
 * in each part, IntegrateForces turns them into velocity, and IntegratePart turns velocity into a
 * new placement. Initialise must come before AddToWorld, since it finds the bodies and makes the
 * motors that attaching links into the world. Linear velocity is kept in world space, angular
 * velocity and torque in the body's own frame, so methods convert between them. Waking spreads
 * through touching bodies by one queue that all controllers share.
 */
#include "engine/physics/eSimulatedController.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemPool.h"
#include "cCore/cObjectStream.h"
#include "cCore/cQuaternion.h"
#include "cCore/cTypeTable.h"
#include "engine/physics/eCollisionBody.h"
#include "engine/physics/eContactPair.h"
#include "engine/physics/ePhysicsLog.h"
#include "engine/physics/ePhysicsWorld.h"
#include "engine/physics/eShape.h"
#include "engine/physics/eSimulatedConstraint.h"
#include "engine/physics/eSimulatedControllerTemplate.h"

#include <cmath>

namespace {

constexpr float kSmallLength = 0.00001f;
constexpr float kSpinPerSubstep = 7.5f;  // radians per second and substep
constexpr int32_t kWakeCapacity = 8192;

cVector3 Zero() { return cVector3{0.0f, 0.0f, 0.0f, 0.0f}; }

// One search for all controllers; while it is null no part is marked as in fluid.
eFluidSearch fluidSearch = nullptr;

bool IsFinite(const cVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Non-finite input never reaches a body: one line and a count.
bool Refuses(const char* operation, const cVector3& a, const cVector3& b = cVector3{0.0f, 0.0f, 0.0f, 0.0f}) {
    if (IsFinite(a) && IsFinite(b)) return false;
    ++GetPhysicsCounters().rejectedInputs;
    PhysicsLog("eSimulatedController: %s with a value that is not finite, ignored", operation);
    return true;
}

// Applies an inertia held as three diagonal terms, which is why the vector passed in must be in
// the body's frame.
cVector3 Diagonal(const cVector3& diagonal, const cVector3& v) {
    return cVector3{diagonal.x * v.x, diagonal.y * v.y, diagonal.z * v.z, 0.0f};
}

void ClampLength(cVector3& v, float limit) {
    const float length = v.Length();
    // With a limit of zero or more, a zero vector never gets here, so the division is by a
    // positive length. A limit of 0 scales the vector to nothing.
    if (length > limit) v.Scale(limit / length);
}

bool IsPlaced(const eCollisionBody* body) { return (body->flags & eCollisionBody::kMoved) != 0; }

bool ModelInRoom(eDynamicModel* model) {
    const ePhysicsModelCalls& calls = GetPhysicsModelCalls();
    // Without an installed callback the answer is false, and both integration steps then hold the
    // body still.
    return model != nullptr && calls.isInRoom != nullptr && calls.isInRoom(model);
}

// The bodies whose neighbours a wake still has to reach; a wake that
// starts while one runs only adds to it.
struct WakeQueue {
    eCollisionBody* bodies[kWakeCapacity];
    int32_t count = 0;
    bool running = false;
};
// Shared by all controllers and used without a lock, so waking has to stay on one thread at a
// time.
WakeQueue gWake;

// The part of a body's simulated owner that holds it, or null.
eSimulatedControllerPart* OwnerPart(eCollisionBody* body, eSimulatedController** outOwner) {
    eSimulatedController* owner = eSimulatedController::Cast(body->owner);
    *outOwner = owner;
    if (owner == nullptr) return nullptr;
    eSimulatedControllerPart* part = owner->GetLivePart(body->controllerPart);
    // The index stored in the body is believed only if the part there still holds this same body.
    return part != nullptr && part->body == body ? part : nullptr;
}

}  // namespace

BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(eSimulatedController, ePhysicsController, TypeId::eSimulatedController);

// ---- Stored form: nothing but the nested empty chunks

void eSimulatedController::Write(cObjectStream& stream) const {
    WriteWrapperChunk(stream, kVersion, [&] { ePhysicsController::Write(stream); });
}

bool eSimulatedController::Read(cObjectStream& stream, cMemPool* pool) {
    return ReadWrapperChunk(stream, kVersion, "eSimulatedController", [&] { return ePhysicsController::Read(stream, pool); });
}

// ---- Binding

void eSimulatedController::Initialise(cMemPool* pool, uint32_t) {
    const ePhysicsControllerTemplate* source = controllerTemplate;
    // Without a template or model there is nothing to bind, so lists from an earlier call are
    // emptied.
    if (source == nullptr || model == nullptr) {
        parts.Clear();
        constraints.Clear();
        motors.Clear();
        return;
    }
    collisionMask = source->collisionMask;
    const ePhysicsModelCalls& calls = GetPhysicsModelCalls();
    const int32_t count = int32_t(source->partList.GetCount());
    if (!parts.Resize(count, eSimulatedControllerPart{})) {
        PhysicsLog("eSimulatedController: %d parts could not be had", count);
        parts.Clear();
    }
    // The parts come before the constraints and motors, because Bind checks a configured part
    // index against the controller's part count. A part whose configuration or body is not found
    // stays in the list, so indices keep matching the template's.
    for (int32_t i = 0; i < parts.GetCount(); ++i) {
        eSimulatedControllerPart& part = parts[i];
        part = eSimulatedControllerPart{};
        part.config = eSimulatedControllerConfig::Cast(source->partList.GetElement(uint32_t(i)));
        if (part.config != nullptr && calls.findBody != nullptr) part.body = calls.findBody(model, part.config->name);
        if (part.body != nullptr) {
            part.body->collisionMask = collisionMask;
            part.body->controllerPart = i;
        }
    }
    struct List {
        const cObjectArray& configs;
        cObjectArray& objects;
    };
    // Both lists go through the same steps. An entry that yields no usable object is stored as
    // null, which keeps later entries at their template index; hence the casts wherever these
    // lists are walked.
    for (List list : {List{source->constraintList, constraints}, List{source->motorList, motors}}) {
        if (!list.objects.Resize(list.configs.GetCount())) continue;
        for (uint32_t i = 0; i < list.configs.GetCount(); ++i) {
            const cBase* config = list.configs.GetElement(i);
            const ePhysicsStepConfig* stepConfig = ePhysicsStepConfig::Cast(config);
            cType* type = stepConfig != nullptr ? stepConfig->GetObjectType() : nullptr;
            cBase* made = (type != nullptr && type->factory != nullptr) ? type->factory(pool, this) : nullptr;
            ePhysicsStepObject* object = ePhysicsStepObject::Cast(made);
            // The factory made something that is neither constraint nor motor, and no list will
            // hold it, so it is deleted here.
            if (made != nullptr && object == nullptr) delete made;
            list.objects.SetElement(i, object);
            if (object != nullptr) object->Bind(config, this);
        }
    }
}

eSimulatedController::~eSimulatedController() {
    // A non-null link means the controller is still in the world's ring, which must not keep a
    // pointer to it. By now a derived class's part is gone, so its own RemoveFromWorld does not
    // run.
    if (ringNext != nullptr) eSimulatedController::RemoveFromWorld(nullptr);
}

void eSimulatedController::CopyFrom(const cBase* other) {
    const eSimulatedController* source = Cast(other);
    if (source == nullptr) return;
    controllerTemplate = source->controllerTemplate;
    model = source->model;
    noGravity = source->noGravity;
    down = source->down;
    gravityScale = source->gravityScale;
    collisionMask = source->collisionMask;
    // The copied parts point at the source's bodies, and the bodies themselves are not changed to
    // name the copy as owner.
    parts = source->parts;
    constraints.CopyFrom(source->constraints);
    motors.CopyFrom(source->motors);
    for (int32_t i = 0; i < kReportCapacity; ++i) reports[i] = source->reports[i];
    reportCount = source->reportCount;
    // The copy is in no ring of the world: the ring links and filing stay its own.
}

// ---- World attachment

void eSimulatedController::AddToWorld(eDynamicModel*) {
    ePhysicsWorld* world = GetPhysicsWorld();
    if (world == nullptr) return;
    world->LinkController(this);
    for (uint32_t i = 0; i < motors.GetCount(); ++i) {
        // Only motors are linked for updates; constraints act through ResetConstraints.
        if (ePhysicsStepObject* motor = ePhysicsStepObject::Cast(motors.GetElement(i))) world->LinkStepObject(motor);
    }
}

void eSimulatedController::RemoveFromWorld(eDynamicModel*) {
    // Reports are dropped even when there is no world to unlink from.
    reportCount = 0;
    ePhysicsWorld* world = GetPhysicsWorld();
    if (world == nullptr) return;
    world->UnlinkController(this);
    for (uint32_t i = 0; i < motors.GetCount(); ++i) {
        if (ePhysicsStepObject* motor = ePhysicsStepObject::Cast(motors.GetElement(i))) world->UnlinkStepObject(motor);
    }
}

// ---- Queries

eSimulatedControllerPart* eSimulatedController::GetLivePart(int32_t part) {
    if (part < 0 || part >= parts.GetCount() || !parts[part].IsLive()) return nullptr;
    return &parts[part];
}

const eSimulatedControllerPart* eSimulatedController::GetLivePart(int32_t part) const {
    return const_cast<eSimulatedController*>(this)->GetLivePart(part);
}

// Narrows GetLivePart to bodies that are placed and awake, the ones the integration steps may
// move.
eSimulatedControllerPart* eSimulatedController::GetMovingPart(int32_t part) {
    eSimulatedControllerPart* live = GetLivePart(part);
    return live != nullptr && IsPlaced(live->body) && !live->body->IsAsleep() ? live : nullptr;
}

const eSimulatedControllerTemplate* eSimulatedController::GetSimulatedTemplate() const {
    return eSimulatedControllerTemplate::Cast(controllerTemplate);
}

float eSimulatedController::GetGroundOffset() {
    const cVector3 up{0.0f, 0.0f, 1.0f, 0.0f};
    float lowest = 3.4028235e38f;
    for (int32_t i = 0; i < parts.GetCount(); ++i) {
        const eSimulatedControllerPart* part = GetLivePart(i);
        if (part == nullptr || part->body->shape == nullptr) continue;
        float low = 0.0f, high = 0.0f;
        // Projected with the identity transform, so the shape is measured in its own frame: a
        // lowest point at z = -0.5 gives an offset of 0.5. With no shape at all the result is
        // -3.4028235e38.
        part->body->shape->ProjectOntoAxis(up, TransformIdentity(), &low, &high);
        lowest = std::fmin(lowest, low);
    }
    return -lowest;
}

void eSimulatedController::GetVelocities(int32_t part, cVector3* outLinear, cVector3* outAngular) const {
    const eSimulatedControllerPart* live = GetLivePart(part);
    *outLinear = live != nullptr ? live->body->linearVelocity : Zero();
    *outAngular = live != nullptr ? live->body->angularVelocity : Zero();
}

void eSimulatedController::GetPointVelocity(int32_t part, const cVector3& point, cVector3* outVelocity) const {
    const eSimulatedControllerPart* live = GetLivePart(part);
    if (live == nullptr) {
        *outVelocity = Zero();
        return;
    }
    const eCollisionBody& body = *live->body;
    cVector3 spin, offset, turn;
    // The spin is stored in the body's frame and must be turned into world space before the cross
    // product with the world offset.
    spin.SetRotated(body.angularVelocity, body.transform.rotation);
    offset.SetSubtract(point, body.transform.translation);
    turn.SetCross(spin, offset);
    outVelocity->SetAdd(body.linearVelocity, turn);
}

void eSimulatedController::GetInverseMass(int32_t part, float* outInverseMass, float outInverseInertia[3]) const {
    // A part that is not live answers with zeros, the inverse mass of something that cannot be
    // moved.
    const eSimulatedControllerPart* live = GetLivePart(part);
    *outInverseMass = live != nullptr ? live->config->inverseMass : 0.0f;
    outInverseInertia[0] = live != nullptr ? live->config->inverseInertia.x : 0.0f;
    outInverseInertia[1] = live != nullptr ? live->config->inverseInertia.y : 0.0f;
    outInverseInertia[2] = live != nullptr ? live->config->inverseInertia.z : 0.0f;
}

void eSimulatedController::GetTransform(int32_t part, cTransform* outTransform) const {
    const eSimulatedControllerPart* live = GetLivePart(part);
    if (live != nullptr) {
        *outTransform = live->body->transform;
    } else {
        outTransform->SetIdentity();
    }
}

void eSimulatedController::GetPosition(int32_t part, cVector3* outPosition) const {
    const eSimulatedControllerPart* live = GetLivePart(part);
    *outPosition = live != nullptr ? live->body->transform.translation : Zero();
}

// True also when no part has a body.
bool eSimulatedController::IsAsleep() const {
    for (int32_t i = 0; i < parts.GetCount(); ++i) {
        const eCollisionBody* body = parts[i].body;
        if (body != nullptr && !body->IsAsleep()) return false;
    }
    return true;
}

bool eSimulatedController::IsInFluid() const {
    for (int32_t i = 0; i < parts.GetCount(); ++i) {
        const eCollisionBody* body = parts[i].body;
        if (body != nullptr && (body->flags & eCollisionBody::kInFluid) != 0) return true;
    }
    return false;
}

int32_t eSimulatedController::FindPartByName(const cNameKey& name) const {
    for (int32_t i = 0; i < parts.GetCount(); ++i) {
        if (parts[i].config != nullptr && parts[i].config->name.IsEqual(name)) return i;
    }
    return -1;
}

uint32_t eSimulatedController::GetCollisionMask() const { return collisionMask; }

int32_t eSimulatedController::SetCollisionMask(uint32_t mask) {
    collisionMask = mask;
    for (int32_t i = 0; i < parts.GetCount(); ++i) {
        if (eCollisionBody* body = parts[i].body) {
            body->collisionMask = mask;
            // The pairs were filed under the old mask, so each body files them again after the
            // change.
            body->RefilePairs();
        }
    }
    return parts.GetCount();
}

// ---- Changes

void eSimulatedController::WakeIfAsleep(eSimulatedControllerPart& part, int32_t index) {
    if (part.body->IsAsleep()) WakePart(index);
}

void eSimulatedController::SetPosition(int32_t part, const cVector3& position) {
    eSimulatedControllerPart* live = GetLivePart(part);
    if (live == nullptr || Refuses("SetPosition", position)) return;
    // Only x, y and z are written, leaving the fourth component alone. The call does not wake a
    // sleeping part.
    live->body->transform.translation.x = position.x;
    live->body->transform.translation.y = position.y;
    live->body->transform.translation.z = position.z;
    live->body->UpdatePlacement();
}

void eSimulatedController::AddVelocity(int32_t part, const cVector3& linear, const cVector3& angular) {
    eSimulatedControllerPart* live = GetLivePart(part);
    // A zero change returns before the wake, so repeated empty calls do not keep a body awake. NaN
    // compares unequal to zero and so goes on to Refuses.
    if (live == nullptr || (linear.LengthSquared() == 0.0f && angular.LengthSquared() == 0.0f)) return;
    if (Refuses("AddVelocity", linear, angular)) return;
    live->body->linearVelocity.Add(linear);
    live->body->angularVelocity.Add(angular);
    WakeIfAsleep(*live, part);
}

// Goes into a separate velocity that moves the body in its next IntegratePart and is then cleared,
// so it shifts the position without adding lasting speed.
void eSimulatedController::AddPseudoVelocity(int32_t part, const cVector3& velocity) {
    eSimulatedControllerPart* live = GetLivePart(part);
    if (live == nullptr || velocity.LengthSquared() == 0.0f || Refuses("AddPseudoVelocity", velocity)) return;
    live->body->pseudoVelocity.Add(velocity);
    WakeIfAsleep(*live, part);
}

void eSimulatedController::AddForce(int32_t part, const cVector3& force, const cVector3& torque) {
    eSimulatedControllerPart* live = GetLivePart(part);
    if (live == nullptr || Refuses("AddForce", force, torque)) return;
    cVector3 local;
    // The torque arrives in world space here and is turned into the body's frame; AddTorque takes
    // one already in that frame. Mixing them up shows only once the body is rotated.
    local.SetInverseRotated(torque, live->body->transform.rotation);
    live->force.Add(force);
    live->torque.Add(local);
    WakeIfAsleep(*live, part);
}

void eSimulatedController::AddForceAtPoint(int32_t part, const cVector3& force, const cVector3& point) {
    eSimulatedControllerPart* live = GetLivePart(part);
    if (live == nullptr || force.Length() < kSmallLength || Refuses("AddForceAtPoint", force, point)) return;
    cVector3 offset, turn, local;
    offset.SetSubtract(point, live->body->transform.translation);
    // A force of (0, 10, 0) at offset (1, 0, 0) from the body's origin gives a world torque of (0,
    // 0, 10).
    turn.SetCross(offset, force);
    local.SetInverseRotated(turn, live->body->transform.rotation);
    live->force.Add(force);
    live->torque.Add(local);
    WakeIfAsleep(*live, part);
}

void eSimulatedController::ApplyImpulseAtPoint(int32_t part, const cVector3& impulse, const cVector3& point) {
    eSimulatedControllerPart* live = GetLivePart(part);
    if (live == nullptr || impulse.Length() < kSmallLength || Refuses("ApplyImpulseAtPoint", impulse, point)) return;
    eCollisionBody& body = *live->body;
    cVector3 offset, turn, local;
    offset.SetSubtract(point, body.transform.translation);
    turn.SetCross(offset, impulse);
    local.SetInverseRotated(turn, body.transform.rotation);
    // An impulse changes velocity at once, with no dt: 10 on a body of inverse mass 0.5 adds 5.
    // Forces instead wait in the part for IntegrateForces.
    body.linearVelocity.AddScaled(impulse, live->config->inverseMass);
    body.angularVelocity.Add(Diagonal(live->config->inverseInertia, local));
    WakeIfAsleep(*live, part);
}

void eSimulatedController::AddTorque(int32_t part, const cVector3& torque) {
    eSimulatedControllerPart* live = GetLivePart(part);
    if (live == nullptr || Refuses("AddTorque", torque)) return;
    // Added as it is, in the body's frame; the simple motor relies on this, since its axis is
    // fixed in the part.
    live->torque.Add(torque);
    WakeIfAsleep(*live, part);
}

int32_t eSimulatedController::ResetConstraints() {
    for (uint32_t i = 0; i < constraints.GetCount(); ++i) {
        if (eSimulatedConstraint* constraint = eSimulatedConstraint::Cast(constraints.GetElement(i))) {
            constraint->Reanchor();
        }
    }
    return int32_t(constraints.GetCount());
}

void SetFluidSearch(eFluidSearch search) { fluidSearch = search; }

// ---- Substep operations

void eSimulatedController::ApplyGravityAndFluids(float, float gravity) {
    cVector3 g;
    g.SetScaled(down, gravityScale * gravity);
    const eSimulatedControllerTemplate* source = GetSimulatedTemplate();
    const float templateScale = source != nullptr ? source->gravityScale : 1.0f;
    for (int32_t i = 0; i < parts.GetCount(); ++i) {
        eSimulatedControllerPart* part = GetLivePart(i);
        // The inverse mass test also guards the division below. A sleeping part is passed over
        // whole, so its fluid flag keeps the last value.
        if (part == nullptr || part->body->IsAsleep() || part->config->inverseMass == 0.0f) continue;
        // Multiplying by mass makes all bodies fall alike: inverse mass 0.5 and gravity 9.8 give a
        // force of 19.6, which IntegrateForces turns back into 9.8 x dt. The template's scale
        // enters only here, not in the vector given to the fluid search.
        if (noGravity == 0) part->force.AddScaled(g, (1.0f / part->config->inverseMass) * templateScale);
        part->body->flags &= uint16_t(~eCollisionBody::kInFluid);
        // Runs even with gravity switched off, and has to precede IntegrateForces, which picks its
        // damping by this flag.
        if (fluidSearch != nullptr && fluidSearch(*this, i, g)) part->body->flags |= eCollisionBody::kInFluid;
    }
}

void eSimulatedController::IntegrateForces(float dt) {
    for (int32_t i = 0; i < parts.GetCount(); ++i) {
        eSimulatedControllerPart* part = GetMovingPart(i);
        if (part == nullptr) continue;
        eCollisionBody& body = *part->body;
        if (!ModelInRoom(body.model)) {
            // A body whose model is not in a room loses its velocity instead of gathering it.
            body.linearVelocity = Zero();
            body.angularVelocity = Zero();
            continue;
        }
        const eSimulatedControllerConfig& config = *part->config;
        const bool inFluid = (body.flags & eCollisionBody::kInFluid) != 0;
        const float linearDamping = inFluid ? config.fluidLinearDamping : config.airLinearDamping;
        const float angularDamping = inFluid ? config.fluidAngularDamping : config.airAngularDamping;
        // Damping is a factor per call, not scaled by dt, so changing the substep length changes
        // its effect. Velocity 10, damping 0.99, force 19.6, inverse mass 0.5 and dt 0.01 give 9.9
        // + 0.098 = 9.998. The force sum is read but not cleared.
        body.linearVelocity.SetWeightedSum(body.linearVelocity, linearDamping, part->force, config.inverseMass * dt);
        cVector3 spin;
        spin.SetScaled(config.inverseInertia, dt);
        body.angularVelocity.Scale(angularDamping);
        body.angularVelocity.Add(Diagonal(spin, part->torque));
    }
}

void eSimulatedController::IntegratePart(int32_t index, float dt, int32_t substepCount) {
    eSimulatedControllerPart* part = GetMovingPart(index);
    if (part == nullptr) return;
    eCollisionBody& body = *part->body;
    if (!ModelInRoom(body.model)) {
        body.linearVelocity = Zero();
        body.angularVelocity = Zero();
        UpdateCalmCount(index);
        return;
    }
    const float clearance = body.shape != nullptr ? body.shape->clearance : 0.0f;
    // Clearance 0.49 at dt 0.01 allows a speed of 49. No shape, zero clearance or zero dt gives
    // limit 0, which stops the body and wipes its linear velocity.
    const float limit = dt > 0.0f ? clearance / dt : 0.0f;
    cVector3 v;
    v.SetAdd(body.linearVelocity, body.pseudoVelocity);
    body.pseudoVelocity = Zero();
    // The sum that moves the body and the velocity it keeps are limited separately, so a large
    // pseudo velocity cannot eat into the lasting one.
    ClampLength(v, limit);
    ClampLength(body.linearVelocity, limit);
    cTransform& x = body.transform;
    x.translation.AddScaled(v, dt);

    // Four substeps allow 30 radians per second, one allows 7.5.
    ClampLength(body.angularVelocity, kSpinPerSubstep * float(substepCount));
    cQuaternion q;
    q.SetFromMatrix(x.rotation);
    cVector3 spin;
    spin.SetRotated(body.angularVelocity, x.rotation);
    const cQuaternion w{spin.x, spin.y, spin.z, 0.0f};
    // qdot = -0.5 (q w), the Hamilton product in that order: the core's
    // SetProduct takes its factors in the row-vector order, so (w, q).
    cQuaternion rate;
    rate.SetProduct(w, q);
    const float step = -0.5f * dt;
    q = cQuaternion{q.x + step * rate.x, q.y + step * rate.y, q.z + step * rate.z, q.w + step * rate.w};
    // The step is at right angles to q and so lengthens it: 10 radians per second at dt 0.02 gives
    // a length of about 1.005. Without this the rotation matrix would drift out of scale.
    q.Normalise();
    x.rotation.SetFromQuaternion(q);
    // Must follow both the position and rotation changes, since it works from the finished
    // transform.
    body.UpdatePlacement();
    UpdateCalmCount(index);
}

void eSimulatedController::UpdateCalmCount(int32_t index) {
    eSimulatedControllerPart* part = GetLivePart(index);
    if (part == nullptr) return;
    const eCollisionBody& body = *part->body;
    // Both speeds have to be below their limits. NaN fails the comparison and so counts as not
    // calm.
    const bool calm = body.linearVelocity.Length() < kCalmSpeed && body.angularVelocity.Length() < kCalmSpin &&
                      (body.flags & eCollisionBody::kNeverSleeps) == 0;
    // Counts calm calls in a row: one restless substep starts it again from 0.
    part->calmCount = calm ? part->calmCount + 1 : 0;
}

void eSimulatedController::AddContactReport(const cVector3& point, const cVector3& normal, cBase* touched,
                                            const cObjectHandle& surface, int32_t part, float speed, float ratio) {
    // Once the list is full, further contacts are dropped until the count is reset, as sleeping or
    // leaving the world does.
    if (reportCount >= kReportCapacity) return;
    for (int32_t i = 0; i < reportCount; ++i) {
        // One report for each pair of touched object and surface; the first one stays, even if a
        // later contact is faster.
        if (reports[i].touched == touched && reports[i].surface.value == surface.value) return;
    }
    reports[reportCount++] = eContactReport{point, normal, touched, surface, part, speed, ratio};
}

// ---- Sleeping and waking

void eSimulatedController::WakeOnePart(eSimulatedControllerPart& part) {
    part.body->flags &= uint16_t(~(eCollisionBody::kAsleep | eCollisionBody::kVisited));
    part.body->RefilePairs();
    if (ePhysicsWorld* world = GetPhysicsWorld()) world->RefileController(this);
    part.calmCount = 0;
}

void eSimulatedController::WakePart(int32_t index) {
    eSimulatedControllerPart* part = GetLivePart(index);
    if (part == nullptr) return;
    WakeOnePart(*part);
    // With the queue full the part itself is awake already, but its neighbours are not visited;
    // the counter records that.
    if (gWake.count == kWakeCapacity) {
        ++GetPhysicsCounters().stackOverflows;
        return;
    }
    gWake.bodies[gWake.count++] = part->body;
    if (gWake.running) return;  // the running wake reaches its neighbours
    gWake.running = true;
    ePhysicsWorld* world = GetPhysicsWorld();
    // A loop over a queue instead of recursion, so a tall pile cannot exhaust the call stack. A
    // neighbour is woken before it is queued and then no longer counts as asleep, so two touching
    // bodies do not queue each other forever.
    while (gWake.count > 0) {
        eCollisionBody* body = gWake.bodies[--gWake.count];
        eContactPair* first = body->pairRing;
        if (first == nullptr) continue;
        // Pair updates change no ring; the pairs present are all visited.
        eContactPair* pair = first;
        do {
            // Within a step the contact points are refreshed before being counted; outside one,
            // the count from the last update decides.
            if (world != nullptr && world->inStep != 0) pair->Update(GetStepStamp(), world->rowBuffer);
            eCollisionBody* other = pair->bodyA == body ? pair->bodyB : pair->bodyA;
            // Sleep ends only across real contact: a pair with no points, such as two bodies that
            // are merely near, passes nothing on.
            if (pair->pointCount > 0 && other != nullptr && other->IsDynamic() && other->IsAsleep()) {
                eSimulatedController* owner = nullptr;
                if (eSimulatedControllerPart* otherPart = OwnerPart(other, &owner)) {
                    owner->WakeOnePart(*otherPart);
                    if (gWake.count < kWakeCapacity) {
                        gWake.bodies[gWake.count++] = other;
                    } else {
                        ++GetPhysicsCounters().stackOverflows;
                    }
                }
            }
            pair = body->NextPair(pair);
        } while (pair != first && pair != nullptr);
    }
    gWake.running = false;
}

void eSimulatedController::PutPartToSleep(int32_t index) {
    eSimulatedControllerPart* part = GetLivePart(index);
    if (part == nullptr) return;
    eCollisionBody& body = *part->body;
    body.flags |= eCollisionBody::kAsleep;
    body.RefilePairs();
    // Cleared so that the body does not resume an old motion when it is woken.
    body.linearVelocity = Zero();
    body.angularVelocity = Zero();
    // This drops the reports of the whole controller, not just of this part.
    reportCount = 0;
    if (ePhysicsWorld* world = GetPhysicsWorld()) world->RefileController(this);
}

int32_t eSimulatedController::SetAsleep(bool asleep) {
    for (int32_t i = 0; i < parts.GetCount(); ++i) {
        if (asleep) {
            PutPartToSleep(i);
        } else {
            // Each call also wakes the sleeping bodies the part touches, which may belong to other
            // controllers.
            WakePart(i);
        }
    }
    return parts.GetCount();
}

// ---- Rigid body

BRZ_IMPLEMENT_CLASS(eRigidBodyController, eSimulatedController, TypeId::eRigidBodyController);

void eRigidBodyController::Write(cObjectStream& stream) const {
    WriteWrapperChunk(stream, kVersion, [&] { eSimulatedController::Write(stream); });
}

bool eRigidBodyController::Read(cObjectStream& stream, cMemPool* pool) {
    return ReadWrapperChunk(stream, kVersion, "eRigidBodyController", [&] { return eSimulatedController::Read(stream, pool); });
}

void eRigidBodyController::CopyFrom(const cBase* other) {
    if (const eRigidBodyController* source = Cast(other)) eSimulatedController::CopyFrom(source);
}

// The other methods index part 0 on the strength of this test: exactly one template part, live,
// with a shape whose bone index is 0.
bool eRigidBodyController::IsUsable() const {
    const eSimulatedControllerPart* part = GetLivePart(0);
    return controllerTemplate != nullptr && controllerTemplate->partList.GetCount() == 1 && part != nullptr &&
           part->body->shape != nullptr && part->body->shape->secondWord == 0;
}

void eRigidBodyController::AddToWorld(eDynamicModel* target) {
    if (!IsUsable()) return;
    eSimulatedControllerPart& part = parts[0];
    eCollisionBody& body = *part.body;
    // Forces added while the controller was out of the world are discarded here.
    part.force = Zero();
    part.torque = Zero();
    body.collisionMask = collisionMask;
    const uint32_t flags = part.config->flags;
    if ((flags & eSimulatedControllerConfig::kTouchesSensors) != 0) body.flags |= eCollisionBody::kTouchesSensors;
    if ((flags & eSimulatedControllerConfig::kReportsContacts) != 0) body.flags |= eCollisionBody::kReportsContacts;
    if ((flags & eSimulatedControllerConfig::kNeverSleeps) != 0) {
        // Such a body must not enter the world asleep, so the sleep flag goes as the other is set.
        body.flags = uint16_t((body.flags | eCollisionBody::kNeverSleeps) & ~eCollisionBody::kAsleep);
    }
    const ePhysicsModelCalls& calls = GetPhysicsModelCalls();
    eDynamicModel* owned = model != nullptr ? model : target;
    if (calls.setBodyOwner != nullptr && owned != nullptr) {
        // The model's callback, when there is one, records the owner and contact flag; otherwise
        // they are set directly on the body.
        calls.setBodyOwner(owned, &body, this, eCollisionBody::kContacts);
    } else {
        body.owner = this;
        body.flags |= eCollisionBody::kContacts;
    }
    body.controllerPart = 0;
    for (int32_t i = 0; i < parts.GetCount(); ++i) {
        if (eCollisionBody* each = parts[i].body) {
            each->linearVelocity = Zero();
            each->angularVelocity = Zero();
        }
    }
    body.fatBox.Reset();
    // The stored box is reset first, so that placement starts from the present transform and not
    // from an earlier stay in the world.
    body.UpdatePlacement();
    // Linking comes last, once the body is owned, at rest and placed.
    eSimulatedController::AddToWorld(target);
}

void eRigidBodyController::RemoveFromWorld(eDynamicModel* target) {
    eSimulatedControllerPart* part = GetLivePart(0);
    if (part == nullptr) return;
    eCollisionBody& body = *part->body;
    body.flags &= uint16_t(~(eCollisionBody::kTouchesSensors | eCollisionBody::kReportsContacts));
    body.collisionMask = 0;
    const ePhysicsModelCalls& calls = GetPhysicsModelCalls();
    eDynamicModel* owned = model != nullptr ? model : target;
    if (calls.setBodyOwner != nullptr && owned != nullptr) {
        calls.setBodyOwner(owned, &body, nullptr, 0);
    } else {
        body.owner = nullptr;
    }
    body.flags &= uint16_t(~(eCollisionBody::kContacts | eCollisionBody::kPairTest));
    if (owned != nullptr && calls.isCollidable != nullptr && calls.isCollidable(owned)) body.fatBox.Reset();
    // With -1, OwnerPart no longer finds a part for this body, so a wake passing through it stops
    // there.
    body.controllerPart = -1;
    eSimulatedController::RemoveFromWorld(target);
}

void eRigidBodyController::GetShapeTransform(cTransform* outTransform, const cTransform&) const {
    if (!IsUsable()) return;
    const eCollisionBody& body = *parts[0].body;
    const ePhysicsModelCalls& calls = GetPhysicsModelCalls();
    if ((body.flags & eCollisionBody::kNoPairSearch) != 0) {
        if (model != nullptr && calls.getTransform != nullptr) calls.getTransform(model, outTransform);
        return;
    }
    cTransform inverse;
    inverse.SetInverse(body.shape->localTransform);
    // Takes the shape's own offset back out of the body's transform: with no rotation, a shape
    // offset of x = 1 and a body at x = 5 give x = 4. An unusable controller leaves the output
    // unwritten.
    outTransform->SetProduct(inverse, body.transform);
}

void eRigidBodyController::GetBounds(cBox* outBox, cVector3* outPosition) const {
    // Set before the check, so an unusable controller still returns a reset box and a zero
    // position.
    outBox->Reset();
    *outPosition = Zero();
    if (!IsUsable()) return;
    const eCollisionBody& body = *parts[0].body;
    body.shape->GetBoundingBox(outBox, body.transform);
    *outPosition = body.transform.translation;
}

// Searches the motors alone, so the index belongs to that list; the first of two equal names wins
// and -1 means none.
int32_t eRigidBodyController::FindIndexByName(const cNameKey& name) const {
    for (uint32_t i = 0; i < motors.GetCount(); ++i) {
        const ePhysicsStepObject* motor = ePhysicsStepObject::Cast(motors.GetElement(i));
        const ePhysicsStepConfig* config = motor != nullptr ? ePhysicsStepConfig::Cast(motor->config) : nullptr;
        if (config != nullptr && config->name.IsEqual(name)) return int32_t(i);
    }
    return -1;
}
