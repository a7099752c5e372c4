#include "tests/kit/kitPhysics.h"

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
