/*
 * Answers where an object stands on the navigation meshes, taking the location an entity already
 * keeps when TracksNavMesh allows it and otherwise placing the object's position anew, and stores
 * locations into a movement state.
 */
#include "game/entity/gcObjectNavLocation.h"

#include "cCore/cBase.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcObjectLocation.h"

// With the bit values the header gives, flags of 4 and 21 (4 + 1 + 16) pass, while 5 (4 + 1)
// fails.
bool TracksNavMesh(const gcMovementState& state) {
    const uint32_t f = state.moveFlags;
    return (f & gcMovementState::kNavigates) != 0 &&
           ((f & gcMovementState::kFollowsPath) == 0 || (f & gcMovementState::kNavigationTargetLocated) != 0);
}

bool GetObjectNavLocation(cBase* object, eNavLocation& out, const char* boneName) {
    const gcEntity* entity = object != nullptr ? gcEntity::Cast(object) : nullptr;
    if (entity != nullptr && entity->movementState != nullptr && TracksNavMesh(*entity->movementState)) {
        const eNavLocation& stored = entity->movementState->navLocation;
        if (stored.IsValid()) {  // a live mesh holding the triangle
            out = stored;
            return true;
        }
    }
    // Placement works on a local, so out stays unchanged when either step fails.
    eNavLocation placed;
    if (!GetObjectLocation(object, boneName, &placed.position, nullptr) || !placed.Resolve()) return false;
    out = placed;
    return true;
}

void SetMoveRecordLocation(gcMovementState& state, const eNavLocation& location, bool own) {
    if (!own) {
        state.navDestination = location;
    } else if ((state.moveFlags & gcMovementState::kNavigates) != 0) {
        state.navLocation = location;
        state.moveFlags |= gcMovementState::kMovedSinceNavigation;
    }
}
