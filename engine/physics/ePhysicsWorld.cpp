#include "engine/physics/ePhysicsWorld.h"

namespace {
ePhysicsWorld* gWorld = nullptr;
ePhysicsModelCalls gModelCalls;
}  // namespace

ePhysicsWorld* GetPhysicsWorld() { return gWorld; }
void SetPhysicsWorld(ePhysicsWorld* world) { gWorld = world; }
void SetPhysicsModelCalls(const ePhysicsModelCalls& calls) { gModelCalls = calls; }
const ePhysicsModelCalls& GetPhysicsModelCalls() { return gModelCalls; }
