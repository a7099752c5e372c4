/*
 * Moves bodies to poses given from outside and derives their velocities from the change of pose.
 * Initialise fetches the model's body array; the velocity queries search it by part number, while
 * DriveBody takes a position in the array. Without an array those queries answer zero and driving
 * does nothing. DriveBody also puts a body to sleep when it is given the same pose again, and
 * wakes sleeping simulated neighbours when it moves on. The config and template classes stream
 * their base's data inside a versioned chunk.
 */
#include "engine/physics/eKeyframedController.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/physics/ePhysicsLog.h"
#include "engine/physics/eContactPair.h"
#include "engine/physics/ePhysicsWorld.h"
#include "engine/physics/eSimulatedController.h"
#include "engine/physics/eShape.h"

namespace {

cVector3 Zero() { return cVector3{0.0f, 0.0f, 0.0f, 0.0f}; }

}  // namespace

BRZ_IMPLEMENT_CLASS(eKeyframedControllerConfig, ePhysicsControllerConfig, TypeId::eKeyframedControllerConfig);

void eKeyframedControllerConfig::Write(cObjectStream& stream) const {
    WriteWrapperChunk(stream, kVersion, [&] { ePhysicsControllerConfig::Write(stream); });
}

bool eKeyframedControllerConfig::Read(cObjectStream& stream, cMemPool* pool) {
    return ReadWrapperChunk(stream, kVersion, "eKeyframedControllerConfig", [&] { return ePhysicsControllerConfig::Read(stream, pool); });
}

void eKeyframedControllerConfig::CopyFrom(const cBase* other) {
    if (const eKeyframedControllerConfig* source = Cast(other)) {
        ePhysicsControllerConfig::CopyFrom(source);
    }
}

BRZ_IMPLEMENT_CLASS(eKeyframedControllerTemplate, ePhysicsControllerTemplate, TypeId::eKeyframedControllerTemplate);

void eKeyframedControllerTemplate::Write(cObjectStream& stream) const {
    WriteWrapperChunk(stream, kVersion, [&] { ePhysicsControllerTemplate::Write(stream); });
}

bool eKeyframedControllerTemplate::Read(cObjectStream& stream, cMemPool* pool) {
    return ReadWrapperChunk(stream, kVersion, "eKeyframedControllerTemplate", [&] { return ePhysicsControllerTemplate::Read(stream, pool); });
}

void eKeyframedControllerTemplate::CopyFrom(const cBase* other) {
    if (const eKeyframedControllerTemplate* source = Cast(other)) {
        ePhysicsControllerTemplate::CopyFrom(source);
    }
}

cType* eKeyframedControllerTemplate::GetControllerType() const { return eKeyframedController::GetStaticType(); }

ePhysicsControllerConfig* eKeyframedControllerTemplate::NewPartConfig() {
    // The pool is looked up from the template itself, and the template is passed along as the new
    // config's owner.
    return static_cast<ePhysicsControllerConfig*>(
        CreateInPool<eKeyframedControllerConfig>(cMemPool::FindOwner(this), this));
}

BRZ_IMPLEMENT_CLASS(eKeyframedController, ePhysicsController, TypeId::eKeyframedController);

void eKeyframedController::Initialise(cMemPool*, uint32_t) {
    const ePhysicsModelCalls& calls = GetPhysicsModelCalls();
    // The array stays the model's; only a pointer is kept, so it must not outlive the model's
    // bodies.
    bodies = (model != nullptr && calls.getBodies != nullptr) ? calls.getBodies(model) : nullptr;
}

void eKeyframedController::CopyFrom(const cBase* other) {
    if (const eKeyframedController* source = Cast(other)) {
        controllerTemplate = source->controllerTemplate;
        model = source->model;
        // Shares the pointer rather than the bodies: driving through the copy moves the same
        // bodies as the source.
        bodies = source->bodies;
        activePart = source->activePart;
    }
}

float eKeyframedController::GetGroundOffset() {
    const ePhysicsControllerConfig* config =
        controllerTemplate != nullptr ? controllerTemplate->GetPartConfig(activePart) : nullptr;
    const ePhysicsModelCalls& calls = GetPhysicsModelCalls();
    if (config == nullptr || model == nullptr || calls.findBody == nullptr) {
        return 0.0f;
    }
    // Found by the config's name through the model, so this works without the bodies array.
    const eCollisionBody* body = calls.findBody(model, config->name);
    if (body == nullptr || body->shape == nullptr) {
        return 0.0f;
    }
    const cVector3 up{0.0f, 0.0f, 1.0f, 0.0f};
    float low = 0.0f, high = 0.0f;
    body->shape->ProjectOntoAxis(up, TransformIdentity(), &low, &high);
    // The shape is projected on z with an identity transform, so the body's own pose plays no
    // part. A sphere of radius 0.5 about its origin has low = -0.5 and gives 0.5, the height that
    // rests it on the ground.
    return -low;
}

const eCollisionBody* eKeyframedController::FindPartBody(int32_t part) const {
    if (bodies == nullptr) {
        return nullptr;
    }
    for (int32_t i = 0; i < bodies->GetCount(); ++i) {
        // Part numbers need not match array positions, hence the search; the first match wins.
        if ((*bodies)[i].partIndex == part) {
            return &(*bodies)[i];
        }
    }
    return nullptr;
}

void eKeyframedController::GetVelocities(int32_t part, cVector3* outLinear, cVector3* outAngular) const {
    const eCollisionBody* body = FindPartBody(part);
    *outLinear = body != nullptr ? body->linearVelocity : Zero();
    *outAngular = body != nullptr ? body->angularVelocity : Zero();
}

void eKeyframedController::GetPointVelocity(int32_t part, const cVector3& point, cVector3* outVelocity) const {
    const eCollisionBody* body = FindPartBody(part);
    if (body == nullptr) {
        *outVelocity = Zero();
        return;
    }
    cVector3 angular, offset, turn;
    // The stored angular velocity is turned by the body's rotation to share the frame of the
    // offset. A turned value of (0, 0, 2) and an offset of (3, 0, 0) add (0, 6, 0) to the linear
    // velocity.
    angular.SetRotated(body->angularVelocity, body->transform.rotation);
    offset.SetSubtract(point, body->transform.translation);
    turn.SetCross(angular, offset);
    outVelocity->SetAdd(body->linearVelocity, turn);
}

void eKeyframedController::DriveBody(int32_t index, const cTransform& target, int32_t ticks) {
    if (bodies == nullptr || index < 0 || index >= bodies->GetCount()) {
        return;
    }
    eCollisionBody& body = (*bodies)[index];
    const cVector3& from = body.transform.translation;
    const cVector3& to = target.translation;
    // The position must match exactly, so even a tiny change counts as a move and keeps the body
    // awake.
    if (to.x == from.x && to.y == from.y && to.z == from.z && target.rotation.Equals(body.transform.rotation)) {
        body.linearVelocity = Zero();
        body.angularVelocity = Zero();
        body.transform = target;
        // Pairs are refiled only on the step that falls asleep, not on every still step after it.
        if ((body.flags & eCollisionBody::kAsleep) == 0) {
            body.flags |= eCollisionBody::kAsleep;
            body.RefilePairs();
        }
        // Placement goes on being updated on still steps until this flag is set, which does not
        // happen in this function itself.
        if ((body.flags & eCollisionBody::kFatBoxAsleep) == 0) {
            body.UpdatePlacement();
        }
        return;
    }
    // A body without kMoved keeps its velocities: its first move is a placement, and the jump from
    // the earlier pose must not become speed. The flag is set below, so the next move does derive
    // them.
    if ((body.flags & eCollisionBody::kMoved) != 0) {
        const float dt = float(ticks) * 0.0016666667f;
        // With 10 ticks dt is about 0.016667 and s about 60, so a move of 0.5 gives a velocity of
        // 30. Zero or negative ticks give zero velocity instead of a division by zero.
        const float s = ticks > 0 ? 1.0f / dt : 0.0f;
        body.linearVelocity.SetSubtract(to, from);
        body.linearVelocity.Scale(s);
        cMatrix3 relative;
        relative.SetProductTransposed(target.rotation, body.transform.rotation);
        cVector3 axis;
        float angle = 0.0f;
        relative.GetAxisAngle(axis, angle);
        body.angularVelocity.SetScaled(axis, angle * 0.5f);
    }
    const bool wasResting = (body.flags & eCollisionBody::kAsleep) != 0;
    if (wasResting) {
        body.RefilePairs();
        // Neighbours are gathered first and woken afterwards, so the ring is not being walked
        // while WakePart runs. The buffer is static and shared by all controllers, so calls of
        // DriveBody must not overlap.
        static eCollisionBody* neighbours[kMaxWoken];
        const uint16_t restingSimulated = eCollisionBody::kContacts | eCollisionBody::kAsleep;
        uint32_t count = 0;
        if (eContactPair* first = body.pairRing) {
            eContactPair* pair = first;
            // The ring is circular, so the walk ends on returning to first. Both flags in the mask
            // must be set for a neighbour to be taken, and a full buffer takes no more.
            do {
                eCollisionBody* other = pair->bodyA == &body ? pair->bodyB : pair->bodyA;
                if (other != nullptr && (other->flags & restingSimulated) == restingSimulated && count < kMaxWoken) {
                    neighbours[count++] = other;
                }
                pair = body.NextPair(pair);
            } while (pair != first);
        }
        for (uint32_t i = 0; i < count; ++i) {
            eCollisionBody* other = neighbours[i];
            // Waking one part may already have woken this one through its pairs.
            eSimulatedController* owner = eSimulatedController::Cast(other->owner);
            if (owner != nullptr && (other->flags & eCollisionBody::kAsleep) != 0) owner->WakePart(other->controllerPart);
        }
    }
    // Assigned only now because from refers into body.transform, and the velocities above need the
    // old pose. UpdatePlacement follows so that it works from the new one.
    body.transform = target;
    body.UpdatePlacement();
    body.flags = uint16_t((body.flags & ~eCollisionBody::kAsleep) | eCollisionBody::kMoved);
    // Pairs the placement filed while the body still rested follow its waking.
    if (wasResting) body.RefilePairs();
}
