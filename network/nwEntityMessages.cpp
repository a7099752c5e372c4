#include "network/nwEntityMessages.h"

#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityPass.h"

namespace {

// Destroys the spawned entities the test picks, walking the ring once.
template <class Test>
void DestroySpawned(Test&& test) {
    gcEntity* head = GetEntityRingHead();
    for (gcEntity* entity = head; entity != nullptr;) {
        gcEntity* next = entity->ringNext != head ? entity->ringNext : nullptr;
        if ((entity->entityFlags & entityflags::Spawned) != 0 && !entity->IsDestroyed() && test(*entity)) {
            entity->Destroy(0);
        }
        entity = next;
    }
    PruneInactiveEntities();
}

}  // namespace

void DestroyFlaggedEntities() {
    DestroySpawned([](gcEntity&) { return true; });
}

void DestroyReleasedEntities() {
    DestroySpawned([](gcEntity& entity) { return entity.entityTemplate.Get() == nullptr; });
}
