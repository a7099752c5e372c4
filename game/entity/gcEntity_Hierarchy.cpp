// The attachment hierarchy: a parent's children form a ring through their
// sibling links; a child is active only while its parent is, and follows it
// through the pass.
#include "game/entity/gcEntity.h"

#include "game/entity/gcEntityPass.h"
#include "game/entity/gcEntitySeams.h"
#include "game/flow/gcMap.h"
#include "game/script/gcScriptGlobals.h"

// Takes a snapshot of the ring, so callers can attach, detach or destroy children while looping.
// The array must hold kActiveEntityCapacity pointers. Callers test each child's parent again,
// because handling one child may have moved another.
int32_t gcEntity::GatherChildren(gcEntity** out) const {
    int32_t count = 0;
    gcEntity* child = firstChild;
    while (child != nullptr && count < kActiveEntityCapacity) {
        out[count++] = child;
        child = child->siblingNext;
        // The ring has no null end, so coming back to the first child is what finishes the walk.
        if (child == firstChild) break;
    }
    return count;
}

// The entity must be outside any ring, since its old links are overwritten.
void gcEntity::JoinParentRing(gcEntity* newParent) {
    if (newParent->firstChild == nullptr) {
        newParent->firstChild = siblingNext = siblingPrev = this;
    } else {
        // Joins at the end: with children A and B, C gets next A and previous B, and A stays
        // first. The old last child must be read from A before A's previous link changes.
        siblingNext = newParent->firstChild;
        siblingPrev = newParent->firstChild->siblingPrev;
        siblingPrev->siblingNext = this;
        siblingNext->siblingPrev = this;
    }
    parent = newParent;
}

void gcEntity::LeaveParentRing() {
    if (parent == nullptr) return;
    // Linked to itself means an only child, so the parent is left with none.
    if (siblingNext == this) {
        parent->firstChild = nullptr;
    } else {
        // Removing A from A, B, C makes B the first child before C and B are linked to each other.
        if (parent->firstChild == this) parent->firstChild = siblingNext;
        siblingPrev->siblingNext = siblingNext;
        siblingNext->siblingPrev = siblingPrev;
    }
    siblingNext = siblingPrev = nullptr;
    parent = nullptr;
}

bool gcEntity::IsSelfOrAncestorOf(const gcEntity* other) const {
    // The step limit ends the climb even if the parent links form a loop.
    for (int32_t steps = 0; other != nullptr && steps <= kActiveEntityCapacity; ++steps, other = other->parent) {
        if (other == this) return true;
    }
    return false;
}

void gcEntity::AttachTo(gcEntity* newParent, int16_t atBone, bool activate) {
    // Asking for the present parent and bone does nothing, so the activate argument has no effect
    // in that case.
    if (newParent == parent && atBone == bone) return;
    // An entity hung below itself would make every walk over the children endless.
    if (newParent == nullptr || IsSelfOrAncestorOf(newParent)) return;
    const gcMap* map = GetCurrentMap();
    const bool localCinematic =
        map != nullptr && (map->mapFlags & (gcMap::kStreamedCinematicState | gcMap::kCinematicLocal)) ==
                              (gcMap::kStreamedCinematicState | gcMap::kCinematicLocal);
    const gcEntityNetworkCalls& network = EntitySeams().network;
    // A replicated, non-player entity moving under a parent with another owner takes this path
    // during a session. Only the machine in control may do it; on others the call returns with
    // nothing changed.
    if ((NetworkSessionFlags & 0x1) != 0 && (NetworkSessionFlags & 0x8) == 0 && player < 0 && !localCinematic &&
        (entityFlags & entityflags::RoleReplicated) != 0 && networkOwner != newParent->networkOwner) {
        if (!IsLocallyControlled()) return;
        const bool client = (NetworkSessionFlags & 0x2) != 0;
        uint32_t connection = 0;
        if (network.connectionToPlayer != nullptr) {
            connection = network.connectionToPlayer(client ? 0 : newParent->networkOwner);
        }
        // The owner changes before Detach because its hand-back step tests the owner. The second
        // AssignControl sends the state again, this time to the looked-up connection.
        AssignControl(newParent->networkOwner, 0);
        Detach(false, false);
        AssignControl(newParent->networkOwner, connection);
        if (network.sendAttachEntity != nullptr) network.sendAttachEntity(this, newParent, atBone, activate);
        JoinParentRing(newParent);
        return;
    }
    if (movementState != nullptr) movementState->ClearMoveTarget();
    // With the same owner on both sides control is kept, so Detach does not hand it to owner 0 in
    // between.
    Detach(false, networkOwner == newParent->networkOwner);
    JoinParentRing(newParent);
    // An identity local matrix puts the entity exactly on the bone, dropping any earlier offset.
    model.localMatrix.SetIdentity();
    bone = atBone;
    UpdateActiveState();
    // UpdateActiveState attaches the model itself when it switches the entity on. This covers an
    // entity that was active already, where that call returned early.
    if (IsActive() && model.parent == nullptr) {
        newParent->model.AttachGeom(&model, bone);
        if (!HasStarted()) {
            model.SetFlags(0, geomflags::Active | geomflags::Collidable);
        } else {
            model.UpdateTransformTree();
        }
    }
    InheritFade();
    SendInternalEvent(false, 2, kAttachedEntry);
    // Sets the wish to be active; under an inactive parent it waits until UpdateActiveState runs
    // for that parent.
    if (activate && GetTemplate() != nullptr && !IsDestroyed() && (entityFlags & entityflags::Wanted) == 0) {
        entityFlags |= entityflags::Wanted;
        UpdateActiveState();
    }
}

void gcEntity::Detach(bool withChildren, bool keepControl) {
    if (parent != nullptr) {
        LeaveParentRing();
        model.Detach();
        bone = -1;
        SendInternalEvent(false, 2, kDetachedEntry);
        AppendActiveEntity(this);
        // With the parent gone the entity's own wish decides, so one held back by an inactive
        // parent becomes active here.
        UpdateActiveState();
        InheritFade();
        if (IsActive() && parent == nullptr) {
            RefreshModel();
            const cVector3 at = model.worldMatrix.translation;
            UpdateTriggers(at, at, kTriggersArrive);
        }
        const gcMap* map = GetCurrentMap();
        const gcEntityNetworkCalls& network = EntitySeams().network;
        // Gives control of a replicated entity back to owner 0 while the map runs. Players,
        // destroyed entities and local cinematic ones are left out, as are callers that keep
        // control.
        if (!keepControl && (NetworkSessionFlags & 0x1) != 0 && (NetworkSessionFlags & 0x8) == 0 &&
            (entityFlags & (entityflags::Destroyed | entityflags::LocalCinematic)) == 0 &&
            (entityFlags & entityflags::RoleReplicated) != 0 && IsLocallyControlled() && networkOwner > 0 &&
            player < 0 && map != nullptr && (map->mapFlags & gcMap::kRunning) != 0) {
            // Must come before AssignControl, while this machine still controls the entity.
            ApplyControllerSwitch();
            AssignControl(0, network.serverConnection != nullptr ? network.serverConnection() : 0);
        }
    }
    // Reached without a parent too, so a root can shed its children. Each goes with withChildren
    // false and keeps its own children.
    if (!withChildren) return;
    gcEntity* children[kActiveEntityCapacity];
    const int32_t count = GatherChildren(children);
    for (int32_t i = 0; i < count; ++i) {
        if (children[i]->parent == this) children[i]->Detach(false, false);
    }
}

void gcEntity::InheritFade() {
    if (parent != nullptr && !IsDestroyed()) {
        // Direction bits, position and length are copied together, as GetOpacity needs a matching
        // set. A destroyed entity keeps its own fade and passes that one down.
        entityFlags = (entityFlags & ~entityflags::Fading) | (parent->entityFlags & entityflags::Fading);
        fade = parent->fade;
        fadeLength = parent->fadeLength;
    }
    gcEntity* children[kActiveEntityCapacity];
    const int32_t count = GatherChildren(children);
    for (int32_t i = 0; i < count; ++i) {
        if (children[i]->parent == this) children[i]->InheritFade();
    }
}
