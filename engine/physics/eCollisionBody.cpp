#include "engine/physics/eCollisionBody.h"

#include "engine/physics/ePhysicsWorld.h"
#include "engine/physics/eShape.h"

eCollisionBody::eCollisionBody() {
    transform.SetIdentity();
    linearVelocity = cVector3{0.0f, 0.0f, 0.0f, 0.0f};
    angularVelocity = cVector3{0.0f, 0.0f, 0.0f, 0.0f};
    pseudoVelocity = cVector3{0.0f, 0.0f, 0.0f, 0.0f};
    fatBox.Reset();
}

void eCollisionBody::RefilePairs() {
    if (ePhysicsWorld* world = GetPhysicsWorld()) {
        world->RefilePairs(this);
    }
}

void eCollisionBody::UpdatePlacement() {
    const ePhysicsModelCalls& calls = GetPhysicsModelCalls();
    if (model != nullptr && calls.hasScene != nullptr && calls.hasScene(model)) {
        flags |= kMoved;
    }
    ePhysicsWorld* world = GetPhysicsWorld();
    if (node == nullptr || world == nullptr) {
        return;
    }
    if ((flags & kAsleep) == 0 && !fatBox.IsEmpty() && shape != nullptr) {
        cBox now;
        shape->GetBoundingBox(&now, transform);
        if (fatBox.Contains(now.min) && fatBox.Contains(now.max)) {
            return;
        }
    }
    if (shape != nullptr) {
        shape->GetBoundingBox(&fatBox, transform);
    } else {
        fatBox.Reset();
    }
    world->RemoveBodyFromBroadPhase(this, false);
    world->InsertBody(this);
    world->FindBodyPairs(this);
}
