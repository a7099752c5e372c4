/*
 * Checks an entity's current controller slot before handing out its model's active physics
 * controller, and turns a scale-axes choice into geometry flag bits.
 */
#include "game/entity/gcEntityStatementTargets.h"

#include "engine/physics/ePhysicsController.h"

bool HasCurrentController(const gcEntity& entity) {
    const int32_t index = entity.currentController;
    return index >= 0 && uint32_t(index) < entity.controllers.GetCount() &&
           entity.controllers.GetElement(uint32_t(index)) != nullptr;
}

ePhysicsController* ActivePhysicsOf(const gcEntity* entity) {
    if (entity == nullptr || !HasCurrentController(*entity)) return nullptr;
    return entity->model.GetActiveController();
}

uint8_t ScaleAxisBits(int32_t axes) {
    // x 0x20, y 0x40, z 0x80: all, x, y, z, xy, yz, xz.
    static constexpr uint8_t kBits[7] = {0xE0, 0x20, 0x40, 0x80, 0x60, 0xC0, 0xA0};
    // Choice 4 gives 0x60, x and y together; 0, 7 or -1 give 0xE0.
    return axes >= 1 && axes <= 6 ? kBits[axes] : kBits[0];
}
