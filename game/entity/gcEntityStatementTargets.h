#pragma once
// What the effect statements share when they look for their target: the
// entity a reference names (any, or only one this machine controls) and the
// active physics controller of an entity that runs a current controller.
#include "game/data/gcDesiredEntity.h"
#include "game/entity/gcEntity.h"

class ePhysicsController;

inline gcEntity* EntityOf(gcDesiredEntity& reference) { return gcEntity::Cast(reference.GetEntity(1)); }
inline gcEntity* LocalEntityOf(gcDesiredEntity& reference) { return gcEntity::Cast(reference.GetLocalEntity(1)); }

// The entity's controller index is in its array and the slot is filled.
bool HasCurrentController(const gcEntity& entity);

// The active physics controller of the entity's model; null without an
// entity, a current controller or an active physics controller.
ePhysicsController* ActivePhysicsOf(const gcEntity* entity);

// The scale-axis bits (bits 5 to 7 of a geometry's flags) of an axes choice:
// 1 to 6 one or two axes, every other value all three.
uint8_t ScaleAxisBits(int32_t axes);
