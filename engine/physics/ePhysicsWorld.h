#pragma once
// The physics world as models see it: the broad phase, the contact pairs and
// the controller entries. The world keeps its own root node, node pool and
// pair structures. GetPhysicsWorld is null until the world is created; every
// caller works without it. Calls back into models go through ePhysicsModelCalls,
// which the geometry layer installs.
#include <cstdint>

struct cNameKey;
class eDynamicModel;
class eGeom;
struct eContactPair;
struct eCollisionBody;
template <class T>
class cArray;

class ePhysicsWorld {
public:
    virtual ~ePhysicsWorld() = default;
    // Links the body into the broad phase below the root (taken from the node
    // pool when the world has none); empty bounds are refreshed first.
    virtual void InsertBody(eCollisionBody* body) = 0;
    // For a body in the world (kMoved), makes pairs with the bodies whose
    // bounds overlap its own.
    virtual void FindBodyPairs(eCollisionBody* body) = 0;
    // Unlinks the body from its node and clears its node; tidy tidies the tree.
    virtual void RemoveBodyFromBroadPhase(eCollisionBody* body, bool tidy) = 0;
    // Frees the body's pairs and takes them out of both bodies and the world.
    virtual void RemoveBodyPairs(eCollisionBody* body) = 0;
    // Moves each pair whose resting bit differs from its bodies' state to the other ring.
    virtual void RefilePairs(eCollisionBody* body) = 0;
    // The other bodies of the body's pairs, at most capacity; their count.
    virtual uint32_t GetPairedBodies(const eCollisionBody* body, eCollisionBody** out, uint32_t capacity) = 0;
    // Clears the model reference and the word after it in every controller entry that refers to model.
    virtual void ClearControllerEntries(const eDynamicModel* model) = 0;
    // The same for any geometry (static models leave the world through it).
    virtual void ClearGeomControllerEntries(const eGeom* geometry) = 0;
    // Up to capacity contact pairs whose geometry is geometry; their count.
    virtual uint32_t GatherGeomPairs(const eGeom* geometry, eContactPair** out, uint32_t capacity) = 0;
    // Takes the pair out of its bodies' rings and the world's ring and tree;
    // its contact records go back to the free list.
    virtual void RemovePair(eContactPair* pair) = 0;

    static constexpr uint32_t kPairGatherCapacity = 4096;
    // Removes every contact pair whose geometry is geometry, one gathering of
    // at most kPairGatherCapacity at a time until none is left.
    void RemoveStaticModelPairs(const eGeom* geometry);
};

ePhysicsWorld* GetPhysicsWorld();
void SetPhysicsWorld(ePhysicsWorld* world);  // null: no world

// What physics asks of the model that holds a body.
struct ePhysicsModelCalls {
    bool (*hasScene)(const eDynamicModel* model) = nullptr;
    eCollisionBody* (*findBody)(eDynamicModel* model, const cNameKey& name) = nullptr;
    cArray<eCollisionBody>* (*getBodies)(eDynamicModel* model) = nullptr;
};
void SetPhysicsModelCalls(const ePhysicsModelCalls& calls);
const ePhysicsModelCalls& GetPhysicsModelCalls();
