// The broad phase's pairs: the pair search of a moved body, pair records and
// their filing, removal, and the rebuild after a load.
#include "engine/physics/ePhysicsBroadPhase.h"

#include "cCore/cMemPool.h"
#include "engine/physics/eCollisionBody.h"
#include "engine/physics/eMeshShape.h"
#include "engine/physics/ePhysicsRing.h"
#include "engine/physics/ePhysicsWorld.h"

#include <new>

namespace {

using PairList = ePhysicsRing<eContactPair, &eContactPair::listNext, &eContactPair::listPrev>;
using BodyRing = ePhysicsRing<eCollisionBody, &eCollisionBody::ringNext, &eCollisionBody::ringPrev>;

// Null until SetStaticCull is called; CullPairs then looks for other bodies only.
eStaticCullFunction gStaticCull = nullptr;

// An empty box stands for bounds that are out of date. Resetting the box is therefore enough to
// have it measured again at its next use.
const cBox& FreshBox(eCollisionBody* body) {
    if (body->fatBox.IsEmpty()) body->RefreshBounds();
    return body->fatBox;
}

// Positions ordered z, then y, then x; -1, 0 or 1.
int ComparePositions(const cVector3& a, const cVector3& b) {
    // The first coordinate that differs decides: (9, 0, 1) comes before (0, 0, 2) because 1 is
    // less than 2 in z, whatever x says.
    if (a.z != b.z) return a.z < b.z ? -1 : 1;
    if (a.y != b.y) return a.y < b.y ? -1 : 1;
    if (a.x != b.x) return a.x < b.x ? -1 : 1;
    return 0;
}

// A pair with static geometry has no second body; it sorts as if that body stood at the origin.
// The static local lets a reference be returned in both cases.
const cVector3& PositionOf(const eCollisionBody* body) {
    static const cVector3 zero{0.0f, 0.0f, 0.0f, 0.0f};
    return body != nullptr ? body->transform.translation : zero;
}

// Bodies by position; equal positions by serial, so that the order depends on nothing else.
bool BodyBefore(const eCollisionBody& a, const eCollisionBody& b) {
    const int order = ComparePositions(a.transform.translation, b.transform.translation);
    return order != 0 ? order < 0 : a.serial < b.serial;
}

// Orders pairs by where their bodies are, then by part and static key. Position comes first, and
// eContactPairOrder, the key comparison, settles only what is still equal.
bool PairBefore(const eContactPair& a, const eContactPair& b) {
    int order = ComparePositions(PositionOf(a.bodyA), PositionOf(b.bodyA));
    if (order == 0) order = ComparePositions(PositionOf(a.bodyB), PositionOf(b.bodyB));
    if (order != 0) return order < 0;
    if (a.partA != b.partA) return a.partA < b.partA;
    if (a.StaticKeyWord() != b.StaticKeyWord()) return a.StaticKeyWord() < b.StaticKeyWord();
    eContactPairOrder keys;
    return keys(a, b) < 0;
}

// The elements are constructed one by one in a raw block, so the array is given back with MemFree
// and not delete[]. No destructors run, and T must not depend on one.
template <class T>
T* AllocateArray(cMemPool* pool, int32_t count) {
    void* block = PoolAllocAligned(sizeof(T) * size_t(count), alignof(T), pool);
    if (block == nullptr) return nullptr;
    T* array = static_cast<T*>(block);
    for (int32_t i = 0; i < count; ++i) ::new (&array[i]) T();
    return array;
}

}  // namespace

void SetStaticCull(eStaticCullFunction cull) { gStaticCull = cull; }
eStaticCullFunction GetStaticCull() { return gStaticCull; }

ePhysicsBroadPhase* GetBroadPhase() {
    ePhysicsWorld* world = GetPhysicsWorld();
    return world != nullptr ? &world->broadPhase : nullptr;
}

// ---- Life

uint64_t ePhysicsBroadPhase::ArrayBytes(int32_t nodeCount, int32_t pairCount) {
    // Has to match the two arrays Create allocates; widening the counts first keeps the products
    // from overflowing 32 bits.
    return uint64_t(nodeCount) * sizeof(eBroadPhaseNode) + uint64_t(pairCount) * sizeof(PairNode);
}

bool ePhysicsBroadPhase::Create(cMemPool* pool, int32_t nodeCount, int32_t pairCount) {
    eBroadPhaseNode* nodes = AllocateArray<eBroadPhaseNode>(pool, nodeCount);
    PairNode* records = AllocateArray<PairNode>(pool, pairCount);
    // Either allocation may have failed alone, so both pointers are handed back, and the members
    // are set only once both arrays exist.
    if (nodes == nullptr || records == nullptr) {
        MemFree(records);
        MemFree(nodes);
        return false;
    }
    nodePool.Init(nodes, nodeCount);
    pairTree.Init(records, pairCount);
    activePairs = sleepingPairs = nullptr;
    root = nullptr;
    return true;
}

void ePhysicsBroadPhase::Destroy() {
    // Bodies still in the tree let go of it and of their pairs.
    for (int32_t i = 0; i < nodePool.capacity; ++i) {
        // Walks the node array instead of the tree, so bodies are found whatever the tree's form.
        // Removing a body moves the ring's head, which is what ends the inner loop.
        eBroadPhaseNode& node = nodePool.nodes[i];
        while (eCollisionBody* body = node.bodies) {
            BodyRing::Remove(node.bodies, body);
            body->node = nullptr;
            // The pair records go with the array below, so the ring is simply dropped; a pointer
            // kept here would lead into freed memory.
            body->pairRing = nullptr;
            body->flags &= uint16_t(~eCollisionBody::kMoved);
        }
    }
    MemFree(pairTree.nodes);
    MemFree(nodePool.nodes);
    pairTree.Init(nullptr, 0);
    nodePool = eBroadPhaseNodePool{};
    activePairs = sleepingPairs = nullptr;
    root = nullptr;
}

// ---- Bodies

eBroadPhaseNode* ePhysicsBroadPhase::GetOrMakeRoot() {
    // The root is taken at the first insertion. The result is null when the pool has no node left.
    if (root == nullptr) root = nodePool.Take();
    return root;
}

// The box is a reference to the body's own fatBox. It must not be reset before GrowChain has used
// it to widen the bounds along the chain of nodes.
void ePhysicsBroadPhase::Insert(eBroadPhaseNode* start, eCollisionBody* body) {
    const cBox& box = FreshBox(body);
    eBroadPhaseNode* node = start->Descend(box, nodePool);
    node->AddBody(body);
    node->GrowChain(box);
}

void ePhysicsBroadPhase::InsertBody(eCollisionBody* body) {
    // A body already in the tree stays where it is, and one for which there is no root is left out
    // without an error.
    if (body->node != nullptr) return;
    eBroadPhaseNode* start = GetOrMakeRoot();
    if (start == nullptr) return;
    Insert(start, body);
    // The flag spares the body a search of its own; it is still in the tree and may turn up in the
    // search of another. CullPairs also returns at once unless kMoved is set.
    if ((body->flags & eCollisionBody::kNoPairSearch) == 0) CullPairs(body);
}

void ePhysicsBroadPhase::RemoveBody(eCollisionBody* body) {
    // A body may have pairs without being in a node, so the pairs are removed either way.
    if (body->node != nullptr) body->node->RemoveBody(body, nodePool, true);
    RemoveAllPairs(body);
    body->fatBox.Reset();
    body->flags &= uint16_t(~eCollisionBody::kMoved);
}

// ---- Pair search

void ePhysicsBroadPhase::CullPairs(eCollisionBody* body) {
    // Finds the pairs of a moved body by mark and sweep. Old pairs are marked stale, each one met
    // again loses the mark in FindOrAdd, and those still marked at the end are removed. Surviving
    // pairs thus keep their records from one search to the next.
    if ((body->flags & eCollisionBody::kMoved) == 0 || body->shape == nullptr) return;
    // Comes after the early return: marks set without a search to clear them would cost the body
    // pairs that still hold.
    body->MarkPairsStale();
    const cBox& box = FreshBox(body);
    const int32_t parts = body->shape->GetPartCount();
    struct Entry {
        eBroadPhaseNode* node;
        int32_t state;  // 0 disjoint, 1 overlapping, 2 node inside the box
    };
    // An explicit stack of fixed size in place of recursion. The root enters as overlapping so
    // that its bounds are tested.
    Entry stack[kStackCapacity];
    int32_t depth = 0;
    if (root != nullptr) stack[depth++] = Entry{root, 1};
    while (depth > 0) {
        Entry entry = stack[--depth];
        eBroadPhaseNode* node = entry.node;
        // State 2 is handed down to the children, since what lies in a node inside the box is
        // inside too. Such nodes skip both the bounds test and the split.
        if (entry.state != 2) {
            // Crowded nodes are split when a search comes by. It happens before the bodies and
            // children are visited, so bodies moved to a child are still met in this search.
            if (node->isSplit == 0 && node->bodyCount >= kSplitCount) node->Split(nodePool);
            entry.state = box.TestBox(node->GetBounds());
        }
        // Leaves out the whole subtree, which is right only as long as a node's bounds enclose
        // everything below it.
        if (entry.state == 0) continue;
        if (eCollisionBody* other = node->bodies) {
            do {
                // Bodies are tested one by one even in state 2; a body without a shape has no
                // parts to pair.
                if (other != body && other->shape != nullptr && box.TestBox(FreshBox(other)) != 0) {
                    const int32_t otherParts = other->shape->GetPartCount();
                    for (int32_t i = 0; i < parts; ++i) {
                        // Each part meets each part: 2 parts against 3 make six calls. Any
                        // exchange of the two bodies is left to AddBodyPair.
                        for (int32_t j = 0; j < otherParts; ++j) AddBodyPair(body, other, i, j);
                    }
                }
                other = other->ringNext;
            } while (other != node->bodies);
        }
        for (eBroadPhaseNode* child : node->children) {
            if (child == nullptr) continue;
            // With the stack full, the child is passed over with all below it, and the counter
            // records that.
            if (depth == kStackCapacity) {
                ++GetPhysicsCounters().stackOverflows;
                continue;
            }
            stack[depth++] = Entry{child, entry.state};
        }
    }
    if (eStaticCullFunction cull = gStaticCull) {
        const ePhysicsModelCalls& calls = GetPhysicsModelCalls();
        // The cull is handed the model, so its transform is brought up to date first.
        if (body->model != nullptr && calls.updateTransform != nullptr) calls.updateTransform(body->model);
        int32_t count = cull(body->model, body->collisionMask, body->fatBox, staticItems, kStaticItemCapacity);
        // The cull may report more items than the array holds; only the stored ones may be read.
        if (count > kStaticItemCapacity) count = kStaticItemCapacity;
        for (int32_t k = 0; k < count; ++k) {
            for (int32_t i = 0; i < parts; ++i) AddStaticPair(body, i, staticItems[k]);
        }
    }
    // Must follow both searches: run before the static one, it would remove static pairs that had
    // not yet had their mark cleared.
    RemoveStalePairs(body);
}

// One step for new and known pairs. A known one only loses its stale mark; a new one is entered in
// the ring of each body and in the active or sleeping list.
eContactPair* ePhysicsBroadPhase::FindOrAdd(const eContactPair& key, bool sensor) {
    bool isNew = false;
    PairNode* node = pairTree.Insert(key, false, true, &isNew);
    if (node == nullptr) {
        ++GetPhysicsCounters().pairTreeFull;
        return nullptr;
    }
    eContactPair* pair = &node->record;
    if (!isNew) {
        pair->flags &= uint16_t(~eContactPair::kStale);
        return pair;
    }
    // Set only when the record is made; a pair found again keeps the mark it has.
    if (sensor) pair->flags |= eContactPair::kSensor;
    pair->bodyA->AddPair(pair);
    if (pair->bodyB != nullptr) pair->bodyB->AddPair(pair);
    LinkPair(pair);
    return pair;
}

namespace {

// The key of a pair of two bodies, in the order given.
eContactPair BodyPairKey(eCollisionBody* a, eCollisionBody* b, int32_t i, int32_t j) {
    // The static fields keep their defaults. The second part is narrowed to 16 bits, so indices
    // from 65536 on would wrap.
    eContactPair key;
    key.separatingAxis = cVector3{0.0f, 0.0f, 0.0f, 0.0f};
    key.bodyA = a;
    key.bodyB = b;
    key.serialA = a->serial;
    key.serialB = b->serial;
    key.partA = uint32_t(i);
    key.partB = uint16_t(j);
    return key;
}

}  // namespace

// Makes one pair for a whole part group instead of one for each of its parts. The group becomes
// bodyB with part 0 whatever the serials say, so a group of five parts met by one part gives five
// calls that all end at the same record.
eContactPair* ePhysicsBroadPhase::AddPartGroupPair(eCollisionBody* a, eCollisionBody* b, int32_t i, int32_t j) {
    eCollisionBody* group = (a->flags & eCollisionBody::kPartGroup) != 0   ? a
                            : (b->flags & eCollisionBody::kPartGroup) != 0 ? b
                                                                            : nullptr;
    const eMeshShape* mesh = group != nullptr ? eMeshShape::Cast(group->shape) : nullptr;
    if (mesh == nullptr) return nullptr;
    eCollisionBody* other = group == a ? b : a;
    // The first cluster the other body may touch makes the pair.
    bool sensor = false, accepted = false;
    // The scan stops at the first accepted cluster, and that cluster alone decides whether the
    // pair is a sensor.
    for (int32_t c = 0; c < mesh->clusters.GetCount() && !accepted; ++c) {
        accepted = eContactPair::Accept(other, group, eContactPair::ClusterSurface(group, c), &sensor);
    }
    if (!accepted) return nullptr;
    // The part kept is the other body's: j when a is the group, otherwise i.
    return FindOrAdd(BodyPairKey(other, group, group == a ? j : i, 0), sensor);
}

eContactPair* ePhysicsBroadPhase::AddBodyPair(eCollisionBody* a, eCollisionBody* b, int32_t i, int32_t j) {
    // The lower serial always goes first and the parts move with their bodies, so both bodies'
    // searches reach the same record. Serial 7 part 2 against serial 3 part 0 becomes 3/0 with
    // 7/2.
    if (b->serial < a->serial) {
        eCollisionBody* body = a;
        a = b;
        b = body;
        const int32_t part = i;
        i = j;
        j = part;
    }
    const uint16_t both = eCollisionBody::kContacts | eCollisionBody::kPartGroup;
    // The two flags may come from different bodies or both from one.
    if (((a->flags | b->flags) & both) == both) return AddPartGroupPair(a, b, i, j);
    bool sensor = false;
    // A refused pair is not looked up, so a record left from earlier keeps its stale mark and goes
    // in the sweep.
    if (!eContactPair::Accept(a, b, &sensor)) return nullptr;
    return FindOrAdd(BodyPairKey(a, b, i, j), sensor);
}

eContactPair* ePhysicsBroadPhase::AddStaticPair(eCollisionBody* body, int32_t i, const eShapePrimitiveRef& item) {
    const ePhysicsModelCalls& calls = GetPhysicsModelCalls();
    if (item.geom == nullptr || item.shape == nullptr || calls.getGeomSerial == nullptr ||
        calls.getGeomSurface == nullptr) {
        return nullptr;
    }
    bool sensor = false;
    // The surface is looked up first because it decides acceptance; it is then stored in the key.
    const cObjectHandle surface = calls.getGeomSurface(item.geom, item.surfaceKey);
    if (!eContactPair::AcceptStatic(body, surface, &sensor)) return nullptr;
    eContactPair key;
    key.separatingAxis = cVector3{0.0f, 0.0f, 0.0f, 0.0f};
    key.bodyA = body;
    key.bodyB = nullptr;
    key.staticGeom = item.geom;
    key.staticShape = item.shape;
    key.serialA = body->serial;
    key.geomSerial = calls.getGeomSerial(item.geom);
    key.partA = uint32_t(i);
    // Mind the crossing of names: partB takes the item's primitive index, while its part index
    // goes to itemPart.
    key.partB = item.primitiveIndex;
    key.itemPart = item.partIndex;
    key.staticSurface = surface;
    return FindOrAdd(key, sensor);
}

void ePhysicsBroadPhase::RemoveStalePairs(eCollisionBody* body) {
    int32_t count = 0;
    if (eContactPair* pair = body->pairRing) {
        do {
            // Pairs are gathered first and removed afterwards, because RemovePair unlinks them
            // from the very ring being walked. Any beyond the capacity keep their mark and stay
            // until a later search.
            if ((pair->flags & eContactPair::kStale) != 0) {
                if (count == kGatherCapacity) {
                    ++GetPhysicsCounters().gatherLimits;
                    break;
                }
                gathered[count++] = pair;
            }
            // A pair hangs in the rings of both its bodies, so the next one depends on whose ring
            // is followed.
            pair = body->NextPair(pair);
        } while (pair != body->pairRing);
    }
    for (int32_t k = 0; k < count; ++k) RemovePair(gathered[k]);
}

// Each removal takes the head off the ring, and an empty ring ends the loop.
void ePhysicsBroadPhase::RemoveAllPairs(eCollisionBody* body) {
    while (eContactPair* pair = body->pairRing) RemovePair(pair);
}

void ePhysicsBroadPhase::RemovePair(eContactPair* pair) {
    // Whatever rested on the pair's contacts would otherwise sleep on in the air.
    pair->WakeTouching();
    pair->bodyA->RemovePair(pair);
    if (pair->bodyB != nullptr) pair->bodyB->RemovePair(pair);
    pair->FreeContactPoints();
    UnlinkPair(pair);
    // Last, because the record lives inside the tree node and the pointer is dead afterwards. Find
    // goes by the pair's keys, which must not change while it is in the tree.
    if (PairNode* node = pairTree.Find(*pair)) pairTree.Remove(node);
}

// ---- Filing

void ePhysicsBroadPhase::LinkPair(eContactPair* pair) {
    // The flag records which list holds the pair; UnlinkPair relies on it, so it is changed only
    // while the pair is in neither.
    if (pair->BelongsAsleep()) {
        pair->flags |= eContactPair::kSleeping;
        PairList::Append(sleepingPairs, pair);
    } else {
        pair->flags &= uint16_t(~eContactPair::kSleeping);
        PairList::Append(activePairs, pair);
    }
}

void ePhysicsBroadPhase::UnlinkPair(eContactPair* pair) {
    PairList::Remove((pair->flags & eContactPair::kSleeping) != 0 ? sleepingPairs : activePairs, pair);
}

void ePhysicsBroadPhase::RefilePair(eContactPair* pair) {
    // Nothing to do while flag and state agree. Otherwise the pair is unlinked by its old flag
    // before LinkPair sets the new one.
    if (pair->BelongsAsleep() == ((pair->flags & eContactPair::kSleeping) != 0)) return;
    UnlinkPair(pair);
    LinkPair(pair);
}

int32_t ePhysicsBroadPhase::GatherGeomPairs(const cBase* geometry, eContactPair** out, int32_t capacity) const {
    int32_t count = 0;
    for (eContactPair* head : {activePairs, sleepingPairs}) {
        PairList::ForEachPresent(head, [&](eContactPair* pair) {
            // Matches past the capacity are passed over, so a result equal to capacity may mean
            // there were more.
            if (count < capacity && pair->staticGeom == geometry) out[count++] = pair;
        });
    }
    return count;
}

// ---- Rebuild

void ePhysicsBroadPhase::Rebuild() {
    if (root != nullptr) {
        // Leaves first: each gives its bodies to the root and goes back to the pool.
        while (root->HasChildren()) {
            // Each round goes down to one leaf and frees it. As the root still has children, the
            // leaf is not the root and has a parent.
            eBroadPhaseNode* node = root;
            while (node->HasChildren()) {
                for (eBroadPhaseNode* child : node->children) {
                    if (child != nullptr) {
                        node = child;
                        break;
                    }
                }
            }
            while (eCollisionBody* body = node->bodies) {
                node->RemoveBody(body, nodePool, false);
                root->AddBody(body);
            }
            node->parent->ReleaseChild(node, nodePool, false);
        }
        // Sorting by position removes what the earlier tree left in the order, so equal bodies are
        // placed again in equal order.
        root->bodies = BodyRing::Sort(root->bodies, BodyBefore);
        root->boundsValid = 0;

        int32_t count = 0;
        if (eCollisionBody* body = root->bodies) {
            do {
                // The bodies are copied to an array because placing them may change the ring.
                // Those past the limit stay in the root as they are.
                if (count == kGatherCapacity) {
                    ++GetPhysicsCounters().gatherLimits;
                    break;
                }
                rebuildBodies[count++] = body;
                body = body->ringNext;
            } while (body != root->bodies);
        }
        // All boxes are emptied before the first body is placed, so that no placement can meet a
        // later body's old box.
        for (int32_t k = 0; k < count; ++k) rebuildBodies[k]->fatBox.Reset();
        for (int32_t k = 0; k < count; ++k) rebuildBodies[k]->UpdatePlacement();
    }
    // Sorted after the placements, which may add or drop pairs; the heads are read again below
    // because sorting changes them.
    activePairs = PairList::Sort(activePairs, PairBefore);
    sleepingPairs = PairList::Sort(sleepingPairs, PairBefore);
    for (eContactPair* head : {activePairs, sleepingPairs}) {
        PairList::ForEachPresent(head, [](eContactPair* pair) { pair->ResetContacts(); });
    }
}
