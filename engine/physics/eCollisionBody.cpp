/*
 * Keeps a body's box and node in the broad phase up to date and maintains the circular ring of
 * contact pairs it takes part in. UpdatePlacement does the work after a move: unless the fat box
 * still serves, it rebuilds the box, relocates the body's node and then culls pairs. A pair
 * carries two sets of links, one for each body's ring, and comparing its bodyA with the body picks
 * the set. Its bodies must therefore be set before AddPair and stay the same until RemovePair.
 */
#include "engine/physics/eCollisionBody.h"

#include "engine/physics/eContactPair.h"
#include "engine/physics/ePhysicsBroadPhase.h"
#include "engine/physics/ePhysicsWorld.h"
#include "engine/physics/eShape.h"

#include <cmath>

namespace {

constexpr float kFatMargin = 0.1f;
// The box is stretched by a tenth of the speed, up to kSweepLimit: speed 3 gives 0.3, and from
// speed 5 upwards it stays at 0.5.
constexpr float kSweepFactor = 0.1f;
constexpr float kSweepLimit = 0.5f;

cVector3 Zero() { return cVector3{0.0f, 0.0f, 0.0f, 0.0f}; }

}  // namespace

uint32_t eCollisionBody::NextSerial() {
    static uint32_t next = 0;
    // Incremented before use, so the first body gets 1.
    return ++next;
}

eCollisionBody::eCollisionBody() : serial(NextSerial()) {
    transform.SetIdentity();
    linearVelocity = Zero();
    angularVelocity = Zero();
    pseudoVelocity = Zero();
    fatBox.Reset();
}

eCollisionBody::eCollisionBody(const eCollisionBody& other) : serial(NextSerial()) { CopyFields(other); }

// The serial is not among the copied fields: the target of an assignment keeps its own, and a
// copy-constructed body draws a new one.
eCollisionBody& eCollisionBody::operator=(const eCollisionBody& other) {
    if (this != &other) CopyFields(other);
    return *this;
}

void eCollisionBody::CopyFields(const eCollisionBody& other) {
    transform = other.transform;
    linearVelocity = other.linearVelocity;
    angularVelocity = other.angularVelocity;
    pseudoVelocity = other.pseudoVelocity;
    fatBox = other.fatBox;
    model = other.model;
    owner = other.owner;
    partIndex = other.partIndex;
    flags = other.flags;
    pairRing = other.pairRing;
    surface = other.surface;
    shape = other.shape;
    collisionMask = other.collisionMask;
    siblingMask = other.siblingMask;
    ringNext = other.ringNext;
    ringPrev = other.ringPrev;
    node = other.node;
    controllerPart = other.controllerPart;
}

eContactPair* eCollisionBody::NextPair(const eContactPair* pair) const {
    return pair->bodyA == this ? pair->ringNextA : pair->ringNextB;
}

namespace {

// The links of body's ring in pair.
eContactPair*& NextLink(eContactPair* pair, const eCollisionBody* body) {
    return pair->bodyA == body ? pair->ringNextA : pair->ringNextB;
}
eContactPair*& PrevLink(eContactPair* pair, const eCollisionBody* body) {
    return pair->bodyA == body ? pair->ringPrevA : pair->ringPrevB;
}

}  // namespace

void eCollisionBody::AddPair(eContactPair* pair) {
    if (pairRing == nullptr) {
        pairRing = pair;
        // A lone pair links to itself, so ring walks need no null check past the head.
        NextLink(pair, this) = PrevLink(pair, this) = pair;
        return;
    }
    // The new pair goes between the last one and the head, so walks meet pairs in the order they
    // were added.
    eContactPair* last = PrevLink(pairRing, this);
    NextLink(pair, this) = pairRing;
    PrevLink(pair, this) = last;
    NextLink(last, this) = pair;
    PrevLink(pairRing, this) = pair;
}

void eCollisionBody::RemovePair(eContactPair* pair) {
    eContactPair*& next = NextLink(pair, this);
    eContactPair*& prev = PrevLink(pair, this);
    // Null links mean the pair is not in this ring, which makes a second removal harmless. The
    // references point into the pair itself, so they are cleared last, after the neighbours have
    // been joined through them.
    if (next == nullptr) return;
    if (next == pair) {
        if (pairRing == pair) pairRing = nullptr;
    } else {
        if (pairRing == pair) pairRing = next;
        NextLink(prev, this) = next;
        PrevLink(next, this) = prev;
    }
    next = prev = nullptr;
}

void eCollisionBody::MarkPairsStale() {
    eContactPair* pair = pairRing;
    if (pair == nullptr) return;
    do {
        pair->flags |= eContactPair::kStale;
        pair = NextPair(pair);
    } while (pair != pairRing);
}

void eCollisionBody::RefreshBounds() {
    if (shape == nullptr) {
        fatBox.Reset();
        return;
    }
    // A sleeping body gets its exact bounds, with neither margin nor sweep.
    if (IsAsleep()) {
        flags |= kFatBoxAsleep;
        shape->GetBoundingBox(&fatBox, transform);
        return;
    }
    flags &= uint16_t(~kFatBoxAsleep);
    shape->GetBoundingBox(&fatBox, transform);
    const cVector3 margin{kFatMargin, kFatMargin, kFatMargin, 0.0f};
    fatBox.min.Subtract(margin);
    fatBox.max.Add(margin);
    cVector3 direction = linearVelocity;
    const float speed = direction.Normalise();
    const float distance = std::fmin(kSweepFactor * speed, kSweepLimit);
    if (distance > 0.0f) {
        cBox swept = fatBox;
        swept.min.AddScaled(direction, distance);
        // Moving both corners and merging with the unmoved box extends it only towards the motion.
        swept.max.AddScaled(direction, distance);
        fatBox.AddBox(swept);
    }
}

void eCollisionBody::RefilePairs() {
    ePhysicsBroadPhase* broadPhase = GetBroadPhase();
    if (broadPhase == nullptr || pairRing == nullptr) return;
    // Refiling moves pairs between the lists, never out of this ring.
    eContactPair* pair = pairRing;
    do {
        // The next pair is read before the refile call, so the walk does not depend on what that
        // call does to the pair.
        eContactPair* next = NextPair(pair);
        broadPhase->RefilePair(pair);
        pair = next;
    } while (pair != pairRing);
}

void eCollisionBody::UpdatePlacement() {
    const ePhysicsModelCalls& calls = GetPhysicsModelCalls();
    if (model == nullptr || calls.hasScene == nullptr || !calls.hasScene(model)) return;
    // Set before the early returns below, so the move is recorded even when the box and node stay
    // as they are.
    flags |= kMoved;
    ePhysicsBroadPhase* broadPhase = GetBroadPhase();
    if (node == nullptr || broadPhase == nullptr || shape == nullptr) return;
    // Sleeping bodies bypass this shortcut, so their box is always rebuilt to the exact bounds.
    if (!IsAsleep() && !fatBox.IsEmpty()) {
        cBox now;
        shape->GetBoundingBox(&now, transform);
        if (fatBox.TestBox(now) == 2) return;
    }
    // The box is renewed first, so the node and the culling are handed a body with current bounds.
    RefreshBounds();
    node->RelocateBody(this, broadPhase->nodePool);
    broadPhase->CullPairs(this);
}
