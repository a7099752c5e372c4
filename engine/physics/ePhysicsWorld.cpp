#include "engine/physics/ePhysicsWorld.h"

namespace {
ePhysicsWorld* gWorld = nullptr;
ePhysicsModelCalls gModelCalls;
}  // namespace

ePhysicsWorld* GetPhysicsWorld() { return gWorld; }
void SetPhysicsWorld(ePhysicsWorld* world) { gWorld = world; }
void SetPhysicsModelCalls(const ePhysicsModelCalls& calls) { gModelCalls = calls; }
const ePhysicsModelCalls& GetPhysicsModelCalls() { return gModelCalls; }

void ePhysicsWorld::RemoveStaticModelPairs(const eGeom* geometry) {
    eContactPair* gathered[kPairGatherCapacity];
    for (;;) {
        const uint32_t count = GatherGeomPairs(geometry, gathered, kPairGatherCapacity);
        if (count == 0) return;
        for (uint32_t i = 0; i < count && i < kPairGatherCapacity; ++i) RemovePair(gathered[i]);
    }
}
