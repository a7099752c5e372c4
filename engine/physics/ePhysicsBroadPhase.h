#pragma once
// The broad phase: a ternary tree of axis-aligned bounds over every body of
// the world (each split node cuts one axis; its children hold the boxes that
// straddle the cut, lie below it and lie above it), the pair tree of pair
// records and the active and sleeping pair lists. Nodes and records come
// from fixed arrays made at start-up; nothing is allocated afterwards. Node
// bounds are recomputed lazily through their valid mark. Main thread only.
#include "cCore/cBox.h"
#include "cCore/cTree.h"
#include "engine/physics/eContactPair.h"
#include "engine/physics/eShape.h"

#include <cstdint>

class cMemPool;
class eDynamicModel;
struct eCollisionBody;
struct eBroadPhaseNodePool;

struct alignas(16) eBroadPhaseNode {
    static constexpr int32_t kStraddling = 0, kBelow = 1, kAbove = 2;

    cBox bounds;
    cVector3 splitPoint;
    int32_t splitAxis = 0;
    eBroadPhaseNode* parent = nullptr;
    eBroadPhaseNode* nextFree = nullptr;
    eBroadPhaseNode* children[3] = {};
    eCollisionBody* bodies = nullptr;  // ring head
    uint16_t bodyCount = 0;
    uint8_t isSplit = 0;
    uint8_t boundsValid = 0;

    eBroadPhaseNode() { Reset(); }
    // No parent, children or bodies, not split, bounds empty and invalid.
    void Reset();
    bool HasChildren() const { return children[0] != nullptr || children[1] != nullptr || children[2] != nullptr; }

    // -1 (stay) or the child a box belongs in.
    int32_t ChildIndexFor(const cBox& box);
    eBroadPhaseNode* Descend(const cBox& box, eBroadPhaseNodePool& pool);
    void Split(eBroadPhaseNodePool& pool);
    void RecomputeBounds();
    // Valid bounds, recomputed when the mark says so.
    const cBox& GetBounds();
    void AddBody(eCollisionBody* body);
    // Unlinks the body; with prune the chain's marks are cleared and the node pruned.
    void RemoveBody(eCollisionBody* body, eBroadPhaseNodePool& pool, bool prune);
    void RelocateBody(eCollisionBody* body, eBroadPhaseNodePool& pool);
    void Prune(eBroadPhaseNodePool& pool);
    void ReleaseChild(eBroadPhaseNode* child, eBroadPhaseNodePool& pool, bool prune);
    // Clears the valid mark of this node and its ancestors.
    void InvalidateChain();
    // Adds the box to the valid bounds of this node and its ancestors.
    void GrowChain(const cBox& box);
};

struct eBroadPhaseNodePool {
    eBroadPhaseNode* nodes = nullptr;
    int32_t capacity = 0;
    eBroadPhaseNode* freeHead = nullptr;
    int32_t freeCount = 0;

    void Init(eBroadPhaseNode* array, int32_t count);
    // A reset node, or null when none is free.
    eBroadPhaseNode* Take();
    void Give(eBroadPhaseNode* node);
};

// What the room box query of static geometry hands to the pair search: at
// most capacity items whose boxes meet box, for a body of model with mask.
// Nothing is gathered until collision queries install one.
using eStaticCullFunction = int32_t (*)(eDynamicModel* model, uint32_t mask, const cBox& box,
                                        eShapePrimitiveRef* outItems, int32_t capacity);
void SetStaticCull(eStaticCullFunction cull);
eStaticCullFunction GetStaticCull();

class ePhysicsBroadPhase {
public:
    using PairTree = cTree<eContactPair, eContactPairOrder>;
    using PairNode = PairTree::Node;

    static constexpr int32_t kStackCapacity = 256;
    static constexpr int32_t kGatherCapacity = 4096;
    static constexpr int32_t kStaticItemCapacity = 500;
    static constexpr int32_t kSplitCount = 4;  // bodies a node holds before a search splits it

    eContactPair* activePairs = nullptr;
    eContactPair* sleepingPairs = nullptr;
    eBroadPhaseNodePool nodePool;
    eBroadPhaseNode* root = nullptr;
    PairTree pairTree;

    // Bytes the node and pair arrays take from the pool for the counts.
    static uint64_t ArrayBytes(int32_t nodeCount, int32_t pairCount);
    // Takes its node array and pair records from pool; false when it cannot.
    [[nodiscard]] bool Create(cMemPool* pool, int32_t nodeCount, int32_t pairCount);
    // Lets every body and pair go (their links cleared) and empties both arrays.
    void Destroy();

    // Links a body below start (the root, taken from the pool by the caller).
    void Insert(eBroadPhaseNode* start, eCollisionBody* body);
    // A root, taken from the pool when there is none.
    eBroadPhaseNode* GetOrMakeRoot();
    // A placed model's body: into the tree and, unless it asks for none, its pair search.
    void InsertBody(eCollisionBody* body);
    // A leaving model's body: out of the tree, its pairs dropped, its fat box emptied.
    void RemoveBody(eCollisionBody* body);
    void CullPairs(eCollisionBody* body);
    // A pair with a part-group (mesh) body: the other body first, part 0 for
    // the mesh, made when any cluster passes the acceptance test.
    eContactPair* AddPartGroupPair(eCollisionBody* a, eCollisionBody* b, int32_t i, int32_t j);
    eContactPair* AddBodyPair(eCollisionBody* a, eCollisionBody* b, int32_t i, int32_t j);
    eContactPair* AddStaticPair(eCollisionBody* body, int32_t i, const eShapePrimitiveRef& item);
    void RemoveStalePairs(eCollisionBody* body);
    void RemoveAllPairs(eCollisionBody* body);
    // Its sleeping bodies woken when it has points; out of both rings, its
    // points freed, out of its list and the tree.
    void RemovePair(eContactPair* pair);
    void LinkPair(eContactPair* pair);
    void UnlinkPair(eContactPair* pair);
    // Refiles a pair whose filing no longer matches its bodies' sleep.
    void RefilePair(eContactPair* pair);
    void Rebuild();

    // Up to capacity pairs whose static geometry is geometry, from both lists.
    int32_t GatherGeomPairs(const cBase* geometry, eContactPair** out, int32_t capacity) const;

private:
    // The record of the key: found (its stale mark cleared), or made, linked
    // into its bodies' rings and filed; null when the tree is full.
    eContactPair* FindOrAdd(const eContactPair& key, bool sensor);
    eShapePrimitiveRef staticItems[kStaticItemCapacity];
    eContactPair* gathered[kGatherCapacity];
    eCollisionBody* rebuildBodies[kGatherCapacity];
};

// The broad phase of the world, or null without one.
ePhysicsBroadPhase* GetBroadPhase();
