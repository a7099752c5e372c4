// The nodes of the broad phase: lazy bounds, descent, splits, relocation
// and pruning. A box stays in a node when it is larger than an eighth of
// the node's volume or straddles its cut.
#include "engine/physics/eCollisionBody.h"
#include "engine/physics/ePhysicsBroadPhase.h"
#include "engine/physics/ePhysicsRing.h"

namespace {

float Volume(const cBox& box) {
    return ((box.max.x - box.min.x) * (box.max.y - box.min.y)) * (box.max.z - box.min.z);
}

// Overlapping, with min and max within outer on every axis (inclusive).
bool Inside(const cBox& inner, const cBox& outer) { return outer.TestBox(inner) == 2; }

// Strictly inside on all six faces.
bool StrictlyInside(const cBox& inner, const cBox& outer) {
    return outer.min.x < inner.min.x && outer.min.y < inner.min.y && outer.min.z < inner.min.z &&
           inner.max.x < outer.max.x && inner.max.y < outer.max.y && inner.max.z < outer.max.z;
}

bool SameBox(const cBox& a, const cBox& b) {
    return a.min.x == b.min.x && a.min.y == b.min.y && a.min.z == b.min.z && a.max.x == b.max.x &&
           a.max.y == b.max.y && a.max.z == b.max.z;
}

// Only an empty fat box is refreshed, so emptying it is what makes the next call here compute it
// again.
const cBox& FreshBox(eCollisionBody* body) {
    if (body->fatBox.IsEmpty()) body->RefreshBounds();
    return body->fatBox;
}

using BodyRing = ePhysicsRing<eCollisionBody, &eCollisionBody::ringNext, &eCollisionBody::ringPrev>;

// Runs until removal leaves ring null, so it must not be the target's own ring. The source's
// bodyCount is left alone; Split and Prune zero it.
void MoveRing(eCollisionBody*& ring, eBroadPhaseNode* target) {
    while (eCollisionBody* body = ring) {
        BodyRing::Remove(ring, body);
        target->AddBody(body);
    }
}

}  // namespace

void eBroadPhaseNode::Reset() {
    bounds.Reset();
    splitPoint = cVector3{0.0f, 0.0f, 0.0f, 0.0f};
    splitAxis = 0;
    parent = nullptr;
    nextFree = nullptr;
    children[0] = children[1] = children[2] = nullptr;
    bodies = nullptr;
    bodyCount = 0;
    isSplit = 0;
    boundsValid = 0;
}

void eBroadPhaseNodePool::Init(eBroadPhaseNode* array, int32_t count) {
    nodes = array;
    capacity = count;
    freeHead = nullptr;
    freeCount = 0;
    // Pushed last to first, so Take hands nodes out in array order: with count 3 the pushes are 2,
    // 1, 0 and array[0] leaves first.
    for (int32_t i = count - 1; i >= 0; --i) Give(&array[i]);
}

eBroadPhaseNode* eBroadPhaseNodePool::Take() {
    eBroadPhaseNode* node = freeHead;
    if (node == nullptr) return nullptr;
    freeHead = node->nextFree;
    --freeCount;
    node->Reset();
    return node;
}

void eBroadPhaseNodePool::Give(eBroadPhaseNode* node) {
    node->Reset();
    node->nextFree = freeHead;
    freeHead = node;
    ++freeCount;
}

const cBox& eBroadPhaseNode::GetBounds() {
    if (boundsValid == 0) RecomputeBounds();
    return bounds;
}

int32_t eBroadPhaseNode::ChildIndexFor(const cBox& box) {
    if (isSplit == 0) return -1;
    // An 8 by 8 by 8 node has volume 512 and a limit of 64: a 4 by 4 by 4 box (64) may go down, a
    // 5 by 4 by 4 box (80) stays. Both cut tests are strict, so a box that just touches the cut
    // goes to the straddling child.
    if (Volume(box) > Volume(GetBounds()) * 0.125f) return -1;
    const float cut = splitPoint.Get(splitAxis);
    if (box.max.Get(splitAxis) < cut) return kBelow;
    if (box.min.Get(splitAxis) > cut) return kAbove;
    return kStraddling;
}

// Missing children are made on the way down. A new child is not split, so the walk ends there in a
// still empty node, to which RelocateBody then adds its body. When the pool has no node left, the
// walk stops at the parent instead.
eBroadPhaseNode* eBroadPhaseNode::Descend(const cBox& box, eBroadPhaseNodePool& pool) {
    eBroadPhaseNode* node = this;
    for (int32_t index = node->ChildIndexFor(box); index >= 0; index = node->ChildIndexFor(box)) {
        eBroadPhaseNode*& child = node->children[index];
        if (child == nullptr) {
            child = pool.Take();
            if (child == nullptr) break;
            child->parent = node;
        }
        node = child;
    }
    return node;
}

void eBroadPhaseNode::AddBody(eCollisionBody* body) {
    BodyRing::Append(bodies, body);
    body->node = this;
    ++bodyCount;
}

// Marks are cleared up to the root because GetBounds stops at a valid node and would not look at a
// changed descendant.
void eBroadPhaseNode::InvalidateChain() {
    for (eBroadPhaseNode* n = this; n != nullptr; n = n->parent) n->boundsValid = 0;
}

void eBroadPhaseNode::GrowChain(const cBox& box) {
    for (eBroadPhaseNode* n = this; n != nullptr; n = n->parent) {
        // Nodes without valid bounds are passed over, as their next GetBounds gathers everything
        // below them anyway.
        if (n->boundsValid != 0) n->bounds.AddBox(box);
    }
}

void eBroadPhaseNode::RecomputeBounds() {
    bounds.Reset();
    if (eCollisionBody* body = bodies) {
        do {
            bounds.AddBox(FreshBox(body));
            body = body->ringNext;
        } while (body != bodies);
    }
    for (eBroadPhaseNode* child : children) {
        if (child != nullptr) bounds.AddBox(child->GetBounds());
    }
    boundsValid = 1;
}

// The cut is the mean of the body centres: boxes spanning 0 to 2 and 6 to 8 on the chosen axis
// have centres 1 and 7, so it lies at 4.
void eBroadPhaseNode::Split(eBroadPhaseNodePool& pool) {
    cVector3 sum{0.0f, 0.0f, 0.0f, 0.0f};
    if (eCollisionBody* body = bodies) {
        do {
            const cBox& box = FreshBox(body);
            cVector3 centre;
            centre.SetAdd(box.min, box.max);
            sum.AddScaled(centre, 0.5f);
            body = body->ringNext;
        } while (body != bodies);
    }
    splitPoint.SetScaled(sum, bodyCount > 0 ? 1.0f / float(bodyCount) : 0.0f);
    isSplit = 1;
    // Bounds must be valid before the ring is emptied below, or ChildIndexFor would recompute them
    // without the bodies already taken out.
    const cBox& box = GetBounds();
    const float ex = box.max.x - box.min.x, ey = box.max.y - box.min.y, ez = box.max.z - box.min.z;
    splitAxis = (ex > ey && ex > ez) ? 0 : (ey > ex && ey > ez) ? 1 : 2;

    // Rings 0 to 2 by child index; ring 3 stays here.
    eCollisionBody* rings[4] = {};
    while (eCollisionBody* body = bodies) {
        BodyRing::Remove(bodies, body);
        const int32_t index = ChildIndexFor(body->fatBox);
        BodyRing::Append(rings[index < 0 ? 3 : index], body);
    }
    bodyCount = 0;
    MoveRing(rings[3], this);
    const int32_t filled = (rings[0] != nullptr) + (rings[1] != nullptr) + (rings[2] != nullptr);
    for (int32_t i = 0; i < 3; ++i) {
        eBroadPhaseNode* target = this;
        // A single group would only move down one level together, so it stays here. A group also
        // stays when no child can be taken from the pool.
        if (filled > 1 && rings[i] != nullptr) {
            if (children[i] == nullptr && (children[i] = pool.Take()) != nullptr) children[i]->parent = this;
            if (children[i] != nullptr) target = children[i];
        }
        MoveRing(rings[i], target);
    }
    // AddBody does not touch bounds, so the children are measured again; this node still covers
    // the same bodies and keeps its box.
    for (eBroadPhaseNode* child : children) {
        if (child != nullptr) child->RecomputeBounds();
    }
}

// Without prune the bounds may stay larger than needed and the node may be left empty. With prune
// this node may be back in the pool on return.
void eBroadPhaseNode::RemoveBody(eCollisionBody* body, eBroadPhaseNodePool& pool, bool prune) {
    BodyRing::Remove(bodies, body);
    --bodyCount;
    body->node = nullptr;
    if (prune) {
        InvalidateChain();
        Prune(pool);
    }
}

void eBroadPhaseNode::RelocateBody(eCollisionBody* body, eBroadPhaseNodePool& pool) {
    const cBox& box = FreshBox(body);
    if (SameBox(box, bounds)) return;
    eBroadPhaseNode* start = this;
    start->GetBounds();
    // Climbs to the nearest ancestor containing the box; the root is accepted even when it does
    // not.
    while (start->parent != nullptr && !Inside(box, start->bounds)) {
        start = start->parent;
        start->GetBounds();
    }
    eBroadPhaseNode* target = start->Descend(box, pool);
    if (target == this) {
        GrowChain(box);
        for (eBroadPhaseNode* n = this; n != nullptr; n = n->parent) {
            // A box touching a face may alone hold that face out, so the node is measured again on
            // demand; strictly inside, the stored bounds still contain it.
            if (!StrictlyInside(box, n->bounds)) n->boundsValid = 0;
        }
        return;
    }
    BodyRing::Remove(bodies, body);
    --bodyCount;
    InvalidateChain();
    target->AddBody(body);
    target->GrowChain(box);
    Prune(pool);
}

// An empty leaf is released through its parent, which prunes itself in turn, so a chain of emptied
// nodes goes up to the root, which stays and only loses its split. A non-root node with one child
// is spliced out: its bodies move up and the child takes its slot. Callers must not touch the node
// afterwards, since it may have been given back.
void eBroadPhaseNode::Prune(eBroadPhaseNodePool& pool) {
    if (bodies == nullptr && !HasChildren()) {
        if (parent != nullptr) {
            parent->ReleaseChild(this, pool, true);
        } else {
            isSplit = 0;
            children[0] = children[1] = children[2] = nullptr;
        }
        return;
    }
    int32_t childCount = 0;
    int32_t only = -1;
    for (int32_t i = 0; i < 3; ++i) {
        if (children[i] != nullptr) {
            ++childCount;
            only = i;
        }
    }
    if (childCount != 1 || parent == nullptr) return;
    eBroadPhaseNode* up = parent;
    MoveRing(bodies, up);
    bodyCount = 0;
    up->InvalidateChain();
    eBroadPhaseNode* child = children[only];
    for (eBroadPhaseNode*& slot : up->children) {
        if (slot == this) slot = child;
    }
    child->parent = up;
    pool.Give(this);
}

void eBroadPhaseNode::ReleaseChild(eBroadPhaseNode* child, eBroadPhaseNodePool& pool, bool prune) {
    for (eBroadPhaseNode*& slot : children) {
        if (slot == child) slot = nullptr;
    }
    pool.Give(child);
    // Without children the old cut is dropped, so ChildIndexFor keeps boxes here until another
    // split.
    if (!HasChildren()) isSplit = 0;
    if (prune) Prune(pool);
}
