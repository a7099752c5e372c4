#pragma once
// A recording physics world for model and controller tests: every call is
// logged as "Call(body index or model)"; inserted bodies get a node, removed
// ones lose it; pairs are what the test declares. Installs itself as the
// world while it exists. Also a simulated controller that records wakes.
#include "engine/physics/eCollisionBody.h"
#include "engine/physics/ePhysicsController.h"
#include "engine/physics/ePhysicsWorld.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kit {

class FakePhysicsWorld final : public ePhysicsWorld {
public:
    std::vector<std::string> calls;
    std::map<const eCollisionBody*, std::vector<eCollisionBody*>> pairs;
    std::map<const eCollisionBody*, int> names;  // body -> the number its log lines carry

    FakePhysicsWorld();
    ~FakePhysicsWorld() override;

    void InsertBody(eCollisionBody* body) override;
    void FindBodyPairs(eCollisionBody* body) override;
    void RemoveBodyFromBroadPhase(eCollisionBody* body, bool tidy) override;
    void RemoveBodyPairs(eCollisionBody* body) override;
    void RefilePairs(eCollisionBody* body) override;
    uint32_t GetPairedBodies(const eCollisionBody* body, eCollisionBody** out, uint32_t capacity) override;
    void ClearControllerEntries(const eDynamicModel* model) override;

    // Controller entries (model reference and the word after it) and contact
    // pairs by geometry, for the geometry calls below.
    struct ControllerEntry {
        const void* model;
        uint32_t word;
    };
    struct GeomPair {
        const eGeom* geometry;
        bool removed = false;
    };
    std::vector<ControllerEntry> controllerEntries;
    std::vector<std::unique_ptr<GeomPair>> geomPairs;
    uint32_t largestGathering = 0;
    void ClearGeomControllerEntries(const eGeom* geometry) override;
    uint32_t GatherGeomPairs(const eGeom* geometry, eContactPair** out, uint32_t capacity) override;
    void RemovePair(eContactPair* pair) override;
    void AddGeomPairs(const eGeom* geometry, int count);
    int LivePairsOf(const eGeom* geometry) const;

    // Log lines, "|"-joined; clears them.
    std::string Take();

private:
    std::string Name(const eCollisionBody* body) const;
};

// A simulated controller that records its wakes and clears the woken body's rest.
class WakeRecorder final : public eSimulatedController {
public:
    std::vector<int32_t> woken;
    eCollisionBody* wakeBodies = nullptr;  // indexed by part
    explicit WakeRecorder(cBase* owner = nullptr) : eSimulatedController(owner) {}
    void CopyFrom(const cBase*) override {}
    void WakePart(int32_t part) override;
};

}  // namespace kit
