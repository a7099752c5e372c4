#include "game/entity/gcEntityStatementTargets.h"

#include "engine/physics/ePhysicsController.h"

ePhysicsController* ActivePhysicsOf(const gcEntity* entity) {
    if (entity == nullptr || entity->GetCurrentController() == nullptr) return nullptr;
    return entity->model.GetActiveController();
}

uint8_t ScaleAxisBits(int32_t axes) {
    constexpr uint8_t kX = 0x20, kY = 0x40, kZ = 0x80;
    switch (axes) {
        case 1: return kX;
        case 2: return kY;
        case 3: return kZ;
        case 4: return kX | kY;
        case 5: return kY | kZ;
        case 6: return kX | kZ;
        default: return kX | kY | kZ;
    }
}
