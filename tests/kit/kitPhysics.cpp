#include "tests/kit/kitPhysics.h"

#include <algorithm>

namespace kit {

namespace {
eBroadPhaseNode* FakeNode() { return reinterpret_cast<eBroadPhaseNode*>(uintptr_t(0x10)); }
}  // namespace

FakePhysicsWorld::FakePhysicsWorld() { SetPhysicsWorld(this); }
FakePhysicsWorld::~FakePhysicsWorld() { SetPhysicsWorld(nullptr); }

std::string FakePhysicsWorld::Name(const eCollisionBody* body) const {
    auto it = names.find(body);
    return it != names.end() ? std::to_string(it->second) : "?";
}

void FakePhysicsWorld::InsertBody(eCollisionBody* body) {
    body->node = FakeNode();
    calls.push_back("Insert(" + Name(body) + ")");
}
void FakePhysicsWorld::FindBodyPairs(eCollisionBody* body) { calls.push_back("FindPairs(" + Name(body) + ")"); }
void FakePhysicsWorld::RemoveBodyFromBroadPhase(eCollisionBody* body, bool tidy) {
    body->node = nullptr;
    calls.push_back("RemoveBroad(" + Name(body) + (tidy ? ",tidy)" : ")"));
}
void FakePhysicsWorld::RemoveBodyPairs(eCollisionBody* body) { calls.push_back("RemovePairs(" + Name(body) + ")"); }
void FakePhysicsWorld::RefilePairs(eCollisionBody* body) { calls.push_back("Refile(" + Name(body) + ")"); }

uint32_t FakePhysicsWorld::GetPairedBodies(const eCollisionBody* body, eCollisionBody** out, uint32_t capacity) {
    auto it = pairs.find(body);
    if (it == pairs.end()) return 0;
    uint32_t count = 0;
    for (eCollisionBody* other : it->second) {
        if (count < capacity) out[count++] = other;
    }
    return count;
}

void FakePhysicsWorld::ClearControllerEntries(const eDynamicModel*) { calls.push_back("ClearEntries"); }

void FakePhysicsWorld::ClearGeomControllerEntries(const eGeom* geometry) {
    calls.push_back("ClearGeomEntries");
    for (ControllerEntry& entry : controllerEntries) {
        if (entry.model == geometry) entry = ControllerEntry{nullptr, 0};
    }
}

uint32_t FakePhysicsWorld::GatherGeomPairs(const eGeom* geometry, eContactPair** out, uint32_t capacity) {
    uint32_t count = 0;
    for (const std::unique_ptr<GeomPair>& pair : geomPairs) {
        if (count == capacity) break;
        if (!pair->removed && pair->geometry == geometry) out[count++] = reinterpret_cast<eContactPair*>(pair.get());
    }
    largestGathering = std::max(largestGathering, count);
    calls.push_back("GatherPairs(" + std::to_string(count) + ")");
    return count;
}

void FakePhysicsWorld::RemovePair(eContactPair* pair) { reinterpret_cast<GeomPair*>(pair)->removed = true; }

void FakePhysicsWorld::AddGeomPairs(const eGeom* geometry, int count) {
    for (int i = 0; i < count; ++i) geomPairs.push_back(std::make_unique<GeomPair>(GeomPair{geometry}));
}

int FakePhysicsWorld::LivePairsOf(const eGeom* geometry) const {
    int count = 0;
    for (const std::unique_ptr<GeomPair>& pair : geomPairs) count += !pair->removed && pair->geometry == geometry;
    return count;
}

std::string FakePhysicsWorld::Take() {
    std::string joined;
    for (const std::string& call : calls) {
        if (!joined.empty()) joined += "|";
        joined += call;
    }
    calls.clear();
    return joined;
}

void WakeRecorder::WakePart(int32_t part) {
    woken.push_back(part);
    if (wakeBodies != nullptr) wakeBodies[part].flags &= uint16_t(~eCollisionBody::kAsleep);
}

}  // namespace kit
