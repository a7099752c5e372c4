/*
 * Loads and saves the biped's records, ties a controller to its model's collision bodies and
 * answers for the active body's place, velocity and mass. Initialise turns the template's parts
 * into candidates; after that most methods go through GetActiveBody and return a neutral result or
 * do nothing when it gives null. AddToWorld takes the body over and joins the world's biped ring,
 * and RemoveFromWorld or the destructor leaves it. SetVelocity and SetDesiredRotation just store
 * their input for the next Step, while IsGrounded, IsFalling and IsSliding read the state the last
 * Step left.
 */
#include "engine/physics/eBipedController.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemPool.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/physics/ePhysicsLog.h"
#include "engine/physics/ePhysicsWorld.h"
#include "engine/physics/eShape.h"

#include <cmath>

namespace {

cVector3 Zero() {
    return cVector3{0.0f, 0.0f, 0.0f, 0.0f};
}

// w is not tested; SetVelocity and PlaceBody set it themselves.
bool IsFinite(const cVector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

// ---- Records

BRZ_IMPLEMENT_CLASS(eBipedControllerConfig, ePhysicsControllerConfig, TypeId::eBipedControllerConfig);

// The base record is nested inside this chunk and comes before the mass; Read depends on that
// order.
void eBipedControllerConfig::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    ePhysicsControllerConfig::Write(stream);
    chunk.WriteFloat(mass);
    chunk.End();
}

// Values are read into locals and stored after IsOk has passed, so a damaged chunk leaves mass and
// the template's mask as they were. The name is put back by hand because the base Read may already
// have replaced it.
bool eBipedControllerConfig::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) return false;
    const uint32_t version = chunk.version;
    if (version < kOldestVersion || version > kVersion) {
        PhysicsLog("eBipedControllerConfig: version %u unknown, skipped", version);
        chunk.Skip();
        return false;
    }
    const cNameKey oldName = name;
    if (!ePhysicsControllerConfig::Read(stream, pool)) {
        name = oldName;
        chunk.Skip();
        return false;
    }
    // The mask comes before the mass in the stream: version 2 holds a mask alone, version 3 a mask
    // then a mass, version 4 a mass alone. Swapping these two reads would misread version 3.
    const bool hasLegacyMask = version <= 3;
    const uint32_t legacyMask = hasLegacyMask ? chunk.ReadUInt32() : 0;
    const float readMass = version >= 3 ? chunk.ReadFloat() : 1.0f;
    if (!chunk.IsOk()) {
        PhysicsLog("eBipedControllerConfig: chunk damaged");
        name = oldName;
        chunk.Skip();
        return false;
    }
    mass = readMass;
    if (hasLegacyMask) {
        if (ePhysicsControllerTemplate* t = ePhysicsControllerTemplate::Cast(owner)) {
            // A mask that is no longer 1 stays. Parts with masks 1, 6 and 12 read in turn under
            // one template leave it at 6: the 1 changes nothing, the 6 is taken, the 12 is
            // dropped.
            if (t->collisionMask == 1) t->collisionMask = legacyMask;
        }
    }
    return chunk.End();
}

// An object of another class is ignored and leaves this one unchanged.
void eBipedControllerConfig::CopyFrom(const cBase* other) {
    if (const eBipedControllerConfig* source = Cast(other)) {
        ePhysicsControllerConfig::CopyFrom(source);
        mass = source->mass;
    }
}

BRZ_IMPLEMENT_CLASS(eBipedControllerTemplate, ePhysicsControllerTemplate, TypeId::eBipedControllerTemplate);

void eBipedControllerTemplate::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    ePhysicsControllerTemplate::Write(stream);
    chunk.WriteFloat(gravityScale);
    chunk.WriteFloat(slopeLimit);
    chunk.End();
}

// Scale and limit are held back until IsOk has passed, so a damaged chunk changes neither of them.
// Versions 3 and 4 are read alike.
bool eBipedControllerTemplate::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) return false;
    if (chunk.version < kOldestVersion || chunk.version > kVersion) {
        PhysicsLog("eBipedControllerTemplate: version %u unknown, skipped", chunk.version);
        chunk.Skip();
        return false;
    }
    if (!ePhysicsControllerTemplate::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    const float scale = chunk.ReadFloat();
    const float limit = chunk.ReadFloat();
    if (!chunk.IsOk()) {
        PhysicsLog("eBipedControllerTemplate: chunk damaged");
        chunk.Skip();
        return false;
    }
    gravityScale = scale;
    slopeLimit = limit;
    return chunk.End();
}

void eBipedControllerTemplate::CopyFrom(const cBase* other) {
    if (const eBipedControllerTemplate* source = Cast(other)) {
        ePhysicsControllerTemplate::CopyFrom(source);
        gravityScale = source->gravityScale;
        slopeLimit = source->slopeLimit;
    }
}

cType* eBipedControllerTemplate::GetControllerType() const {
    return eBipedController::GetStaticType();
}

// The record is created in the pool that holds this template and gets the template as its owner,
// which is where eBipedControllerConfig::Read looks when it has an old mask to pass on.
ePhysicsControllerConfig* eBipedControllerTemplate::NewPartConfig() {
    return static_cast<ePhysicsControllerConfig*>(
        CreateInPool<eBipedControllerConfig>(cMemPool::FindOwner(this), this));
}

// ---- The controller

BRZ_IMPLEMENT_CLASS(eBipedController, ePhysicsController, TypeId::eBipedController);

// These two have no initialiser in the class, and Step copies desiredRotation into the body even
// if SetDesiredRotation was never called.
eBipedController::eBipedController(cBase* owner) : ePhysicsController(owner) {
    groundTransform.SetIdentity();
    desiredRotation.SetIdentity();
}

eBipedController::~eBipedController() {
    ePhysicsWorld* world = GetPhysicsWorld();
    // A set bipedNext marks a biped that is still in the ring; destroying it without unlinking
    // would leave its neighbours pointing at freed memory.
    if (bipedNext != nullptr && world != nullptr) world->UnlinkBiped(this);
}

// Makes one candidate per template part at the same index, so the index given to SetShape is a
// part number. A part with a foreign config or no matching body still takes its slot, with a null
// in it, and GetActiveBody turns it down later. The template and model must be set before this
// runs.
void eBipedController::Initialise(cMemPool*, uint32_t) {
    const ePhysicsControllerTemplate* t = controllerTemplate;
    const ePhysicsModelCalls& calls = GetPhysicsModelCalls();
    const int32_t count = t != nullptr ? int32_t(t->partList.GetCount()) : 0;
    if (!candidates.Resize(count)) return;
    // With a template of another class the slope limit keeps the value it had, 50 degrees by
    // default.
    if (const eBipedControllerTemplate* biped = eBipedControllerTemplate::Cast(t))
        slopeLimit = biped->slopeLimit;
    if (t != nullptr) collisionMask = t->collisionMask;
    for (int32_t i = 0; i < count; ++i) {
        const eBipedControllerConfig* config =
            eBipedControllerConfig::Cast(t->partList.GetElement(uint32_t(i)));
        eCollisionBody* body = config != nullptr && model != nullptr && calls.findBody != nullptr
                                   ? calls.findBody(model, config->name)
                                   : nullptr;
        // An unusable mass is just logged here and the candidate is kept; GetInverseMass then
        // answers 0 for it, which acts as infinite mass.
        if (config != nullptr && !(std::isfinite(config->mass) && config->mass > 0.0f)) {
            PhysicsLog("eBipedController: mass %g of part %d is not usable, inverse mass 0",
                       double(config->mass), i);
        }
        candidates[i] = Candidate{body, config};
        if (body != nullptr) body->collisionMask = collisionMask;
    }
}

// The ring links are left out, because the copy has not been linked into the world. Candidates are
// copied as pointers, so the copy refers to the same bodies as its source until Initialise builds
// its own list.
void eBipedController::CopyFrom(const cBase* other) {
    const eBipedController* source = Cast(other);
    if (source == nullptr || source == this) return;
    controllerTemplate = source->controllerTemplate;
    model = source->model;
    activeCandidate = source->activeCandidate;
    noGravity = source->noGravity;
    ghost = source->ghost;
    down = source->down;
    if (candidates.Resize(source->candidates.GetCount())) {
        for (int32_t i = 0; i < source->candidates.GetCount(); ++i) candidates[i] = source->candidates[i];
    }
    steepContact = source->steepContact;
    specialSurfaceFlag = source->specialSurfaceFlag;
    specialSurface = source->specialSurface;
    probeGround = source->probeGround;
    probeGap = source->probeGap;
    groundObject = source->groundObject;
    groundPart = source->groundPart;
    groundTransform = source->groundTransform;
    verticalSpeed = source->verticalSpeed;
    velocity = source->velocity;
    desiredRotation = source->desiredRotation;
    customDown = source->customDown;
    driftVelocity = source->driftVelocity;
    accumulatedNormals = source->accumulatedNormals;
    slopeLimit = source->slopeLimit;
    collisionMask = source->collisionMask;
    contactCount = source->contactCount;
    for (int32_t i = 0; i < kMaxContacts; ++i) contacts[i] = source->contacts[i];
}

// A non-null result promises a valid activeCandidate, a config and a shape, and callers such as
// GetInverseMass and GetGroundOffset use these without testing again. With an empty list the
// default index 0 is already out of range and gives null.
eCollisionBody* eBipedController::GetActiveBody() const {
    if (activeCandidate < 0 || activeCandidate >= candidates.GetCount()) return nullptr;
    const Candidate& c = candidates[activeCandidate];
    if (c.body == nullptr || c.config == nullptr || c.body->shape == nullptr ||
        !c.body->shape->HasSphereHandlers()) {
        return nullptr;
    }
    return c.body;
}

// Callers pass computed sums whose w can be anything, so it is forced to 1, as a point needs.
// UpdatePlacement has to follow the new translation; the rotation is left to the caller.
void eBipedController::PlaceBody(eCollisionBody* body, const cVector3& position) {
    body->transform.translation = position;
    body->transform.translation.w = 1.0f;
    body->UpdatePlacement();
}

void eBipedController::SetBodyOwner(eDynamicModel* owned, eCollisionBody* body, ePhysicsController* driver) {
    const ePhysicsModelCalls& calls = GetPhysicsModelCalls();
    // Without a model, or without the call, the owner is written straight into the body.
    if (calls.setBodyOwner != nullptr && owned != nullptr) {
        calls.setBodyOwner(owned, body, driver, 0);
    } else {
        body->owner = driver;
    }
    // Handing a body back ends here, leaving its flags and mask alone. A body taken over needs
    // kNoPairSearch cleared, since Step returns early while that flag is set.
    if (driver == nullptr) return;
    body->flags &= uint16_t(~(eCollisionBody::kAsleep | eCollisionBody::kNoPairSearch));
    body->collisionMask = collisionMask;
}

void eBipedController::AddToWorld(eDynamicModel* target) {
    eCollisionBody* body = GetActiveBody();
    if (body == nullptr) return;
    // The controller's own model wins over the one passed in, which serves when none is set.
    eDynamicModel* owned = model != nullptr ? model : target;
    SetBodyOwner(owned, body, this);
    // The body takes its place from the model's transform now: once driven
    // here it no longer follows the pose, so a model moved while another
    // controller (or none) was active would leave it where it last stood.
    const ePhysicsModelCalls& calls = GetPhysicsModelCalls();
    if (owned != nullptr && calls.getTransform != nullptr) {
        // The model's transform is brought up to date before it is read. For example, a shape
        // offset of (0, 0, 1) and an unrotated model at (5, 0, 0) place the body at (5, 0, 1).
        if (calls.updateTransform != nullptr) calls.updateTransform(owned);
        cTransform at;
        calls.getTransform(owned, &at);
        body->transform.SetProduct(body->shape->localTransform, at);
    }
    body->UpdatePlacement();
    if (ePhysicsWorld* world = GetPhysicsWorld()) world->LinkBiped(this);
}

// Forgetting the ground and leaving the ring come before the body test, so a biped without a
// usable body is still unlinked.
void eBipedController::RemoveFromWorld(eDynamicModel* target) {
    groundObject = nullptr;
    groundPart = -1;
    if (ePhysicsWorld* world = GetPhysicsWorld()) world->UnlinkBiped(this);
    eCollisionBody* body = GetActiveBody();
    if (body == nullptr) return;
    body->flags &= uint16_t(~(eCollisionBody::kContacts | eCollisionBody::kPairTest));
    const ePhysicsModelCalls& calls = GetPhysicsModelCalls();
    eDynamicModel* owned = model != nullptr ? model : target;
    // The body goes back to the template's mask, but the controller's collisionMask keeps what
    // SetCollisionMask stored, and SetBodyOwner applies that again on the next AddToWorld.
    if (controllerTemplate != nullptr) body->collisionMask = controllerTemplate->collisionMask;
    if (owned != nullptr && calls.isCollidable != nullptr && calls.isCollidable(owned)) body->fatBox.Reset();
}

void eBipedController::GetShapeTransform(cTransform* outTransform, const cTransform& source) const {
    const eCollisionBody* body = GetActiveBody();
    if (body == nullptr) {
        outTransform->SetIdentity();
        return;
    }
    // SetBodyOwner clears this flag on a body it takes over, so a body that carries it is not
    // being driven here and the caller's transform passes through unchanged.
    if ((body->flags & eCollisionBody::kNoPairSearch) != 0) {
        *outTransform = source;
        return;
    }
    // The body stands where its shape is (the shape's local transform times
    // the model's); the model's transform is that with the local one undone.
    cTransform inverse;
    // Reverses the product in AddToWorld: a body at (5, 0, 1) with a shape offset of (0, 0, 1)
    // gives the model (5, 0, 0).
    inverse.SetInverse(body->shape->localTransform);
    outTransform->SetProduct(inverse, body->transform);
}

float eBipedController::GetGroundOffset() {
    const eCollisionBody* body = GetActiveBody();
    if (body == nullptr) return 0.0f;
    const cVector3 up{0.0f, 0.0f, 1.0f, 0.0f};
    float low = 0.0f, high = 0.0f;
    body->shape->ProjectOntoAxis(up, body->shape->localTransform, &low, &high);
    return -low;
}

// The angular part is zero because Step sets the rotation outright instead of integrating a spin.
// For the same reason GetPointVelocity gives one velocity whatever the point.
void eBipedController::GetVelocities(int32_t, cVector3* outLinear, cVector3* outAngular) const {
    const eCollisionBody* body = GetActiveBody();
    *outLinear = body != nullptr ? body->linearVelocity : Zero();
    *outAngular = Zero();
}

void eBipedController::GetPointVelocity(int32_t, const cVector3&, cVector3* outVelocity) const {
    const eCollisionBody* body = GetActiveBody();
    *outVelocity = body != nullptr ? body->linearVelocity : Zero();
}

// Zero inverse inertia means that no impulse can turn the biped. A mass of 80 gives an inverse
// mass of 0.0125; a missing body or an unusable mass gives 0.
void eBipedController::GetInverseMass(int32_t, float* outInverseMass, float outInverseInertia[3]) const {
    outInverseInertia[0] = outInverseInertia[1] = outInverseInertia[2] = 0.0f;
    *outInverseMass = 0.0f;
    if (GetActiveBody() == nullptr) return;
    const float mass = candidates[activeCandidate].config->mass;
    if (std::isfinite(mass) && mass > 0.0f) *outInverseMass = 1.0f / mass;
}

void eBipedController::GetTransform(int32_t, cTransform* outTransform) const {
    const eCollisionBody* body = GetActiveBody();
    if (body != nullptr) {
        *outTransform = body->transform;
    } else {
        outTransform->SetIdentity();
    }
}

void eBipedController::GetPosition(int32_t, cVector3* outPosition) const {
    const eCollisionBody* body = GetActiveBody();
    *outPosition = body != nullptr ? body->transform.translation : Zero();
}

// The position is that of the body, with the shape's local offset included, and not the model's
// origin. The body is put there at once, without a sweep.
void eBipedController::SetPosition(int32_t, const cVector3& position) {
    eCollisionBody* body = GetActiveBody();
    if (body == nullptr) return;
    if (!IsFinite(position)) {
        ++GetPhysicsCounters().rejectedInputs;
        PhysicsLog("eBipedController: position not finite, ignored");
        return;
    }
    PlaceBody(body, position);
}

// Adds to the body's own velocity, not to the wanted velocity that Step moves by; the next Step
// that moves the body by sweeping overwrites the sum.
void eBipedController::AddVelocity(int32_t, const cVector3& linear, const cVector3&) {
    eCollisionBody* body = GetActiveBody();
    if (body == nullptr) return;
    if (!IsFinite(linear)) {
        ++GetPhysicsCounters().rejectedInputs;
        PhysicsLog("eBipedController: velocity not finite, ignored");
        return;
    }
    body->linearVelocity.Add(linear);
}

// Clears fall speed, ground and contacts; the wanted velocity, rotation, down direction and drift
// are kept.
void eBipedController::Reset() {
    verticalSpeed = 0.0f;
    groundObject = nullptr;
    groundPart = -1;
    contactCount = 0;
}

uint32_t eBipedController::GetCollisionMask() const {
    return collisionMask;
}

int32_t eBipedController::SetCollisionMask(uint32_t mask) {
    collisionMask = mask;
    // Inactive candidates get the mask too, not just the body being driven.
    for (int32_t i = 0; i < candidates.GetCount(); ++i) {
        if (eCollisionBody* body = candidates[i].body) {
            body->collisionMask = mask;
            body->fatBox.Reset();
            body->UpdatePlacement();
        }
    }
    return 0;
}

void eBipedController::SetVelocity(const cVector3& wanted) {
    if (!IsFinite(wanted)) {
        ++GetPhysicsCounters().rejectedInputs;
        PhysicsLog("eBipedController: velocity not finite, ignored");
        return;
    }
    velocity = wanted;
    // Step adds this vector to positions and copies it into the body's velocity, so a stray w must
    // not travel along.
    velocity.w = 0.0f;
}

void eBipedController::SetDesiredRotation(const cMatrix3& rotation) {
    if (!IsFinite(rotation.row0) || !IsFinite(rotation.row1) || !IsFinite(rotation.row2)) {
        ++GetPhysicsCounters().rejectedInputs;
        PhysicsLog("eBipedController: rotation not finite, ignored");
        return;
    }
    desiredRotation = rotation;
}

// The tests come first, so a refused switch changes nothing. After that the old body is handed
// back before activeCandidate moves on, and the new one is taken over and placed.
bool eBipedController::SetShape(int32_t index, const cVector3& offset) {
    if (index < 0 || index >= candidates.GetCount() || candidates[index].body == nullptr ||
        candidates[index].config == nullptr) {
        return false;
    }
    if (!IsFinite(offset)) {
        ++GetPhysicsCounters().rejectedInputs;
        PhysicsLog("eBipedController: shape offset not finite, ignored");
        return false;
    }
    if (activeCandidate >= 0 && activeCandidate < candidates.GetCount()) {
        eCollisionBody* current = candidates[activeCandidate].body;
        if (current != nullptr && current->shape != nullptr && current->shape->GetFlags() != 0) return false;
        if (current != nullptr) SetBodyOwner(model, current, nullptr);
    }
    activeCandidate = index;
    eCollisionBody* body = candidates[index].body;
    SetBodyOwner(model, body, this);
    cVector3 moved;
    // The offset counts from where the new body stands, not from the old one: a body at (2, 0, 1)
    // with offset (0, 0, 0.5) ends at (2, 0, 1.5). Choosing the active index again applies the
    // offset as well.
    moved.SetAdd(body->transform.translation, offset);
    PlaceBody(body, moved);
    return true;
}

// Switching on keeps the present down until a step gathers contact normals; switching off restores
// straight down at once.
void eBipedController::SetCustomDown(bool on) {
    customDown = on ? 1 : 0;
    if (!on) down = {0.0f, 0.0f, -1.0f, 0.0f};
}

namespace {

// A ground that is itself a biped does not count as standing.
bool GroundIsBiped(const cBase* ground) {
    const ePhysicsModelCalls& calls = GetPhysicsModelCalls();
    if (ground == nullptr || calls.getGeomController == nullptr) return false;
    return eBipedController::Cast(calls.getGeomController(ground)) != nullptr;
}

}  // namespace

// probeGap is 0 when the fall itself touched ground, and otherwise the distance the probe
// measured. The limits here and in IsFalling differ on purpose of a margin: a gap of 0.0015 is
// neither grounded nor falling.
bool eBipedController::IsGrounded() const {
    return groundObject != nullptr && probeGap < 0.001f && !GroundIsBiped(groundObject);
}

// A positive verticalSpeed points along down. A steep contact rules out falling and lets IsSliding
// answer instead.
bool eBipedController::IsFalling() const {
    return !(groundObject != nullptr && probeGap < 0.002f) && verticalSpeed > 0.0f && steepContact == 0;
}

bool eBipedController::IsSliding() const {
    return !IsGrounded() && verticalSpeed > 0.0f && (steepContact != 0 || specialSurfaceFlag != 0);
}
