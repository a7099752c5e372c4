#pragma once
// The collision body of one part of a dynamic model. The model holds an array
// of them and places them from its pose; a controller drives each. A body in
// the world sits in one node of the broad phase and heads a ring of the pair
// records it takes part in. Bodies are ordered by their serial, never by
// address: a copied body takes a new serial, an assigned one keeps its own.
#include "cCore/cBox.h"
#include "cCore/cObjectHandle.h"
#include "cCore/cTransform.h"
#include "cCore/cVector3.h"

#include <cstdint>

class eDynamicModel;
class ePhysicsController;
class eShape;
struct eContactPair;
struct eBroadPhaseNode;

struct alignas(16) eCollisionBody {
    // Flag bits.
    static constexpr uint16_t kMoved = 0x0001;          // in the world: a pair search is due
    static constexpr uint16_t kContacts = 0x0002;       // takes part in contact generation (simulated)
    static constexpr uint16_t kPairTest = 0x0004;       // tested with kContacts when pairs are accepted
    static constexpr uint16_t kInFluid = 0x0010;
    static constexpr uint16_t kNoPairSearch = 0x0020;   // no pair search on insertion: placed from the pose
    static constexpr uint16_t kAsleep = 0x0040;
    static constexpr uint16_t kVisited = 0x0080;        // island search
    static constexpr uint16_t kTouchesSensors = 0x0100;
    static constexpr uint16_t kReportsContacts = 0x0200;
    static constexpr uint16_t kPartGroup = 0x0400;      // a mesh-shape body, collided per cluster
    static constexpr uint16_t kFatBoxAsleep = 0x0800;   // the fat box was last taken while asleep
    static constexpr uint16_t kNeverSleeps = 0x1000;
    static constexpr uint16_t kHeld = 0x2000;           // a row of its contacts was refused: not moved this substep

    // Sibling sets hold indices below this; higher indices are never in one.
    static constexpr uint32_t kSiblingLimit = 32;

    cTransform transform;
    cVector3 linearVelocity;   // world
    cVector3 angularVelocity;  // body frame
    cVector3 pseudoVelocity;   // world; position correction, cleared at each integration
    cBox fatBox;               // empty: maximum below minimum
    eDynamicModel* model = nullptr;
    ePhysicsController* owner = nullptr;
    uint8_t partIndex = 0;     // the body's index in its model's collision set
    uint16_t flags = kAsleep;
    eContactPair* pairRing = nullptr;
    cObjectHandle surface;
    eShape* shape = nullptr;
    uint32_t collisionMask = 0;
    uint32_t siblingMask = 0;  // bit i: may touch the model's body i
    eCollisionBody* ringNext = nullptr;  // in the node's body ring
    eCollisionBody* ringPrev = nullptr;
    eBroadPhaseNode* node = nullptr;
    uint32_t serial;                 // stable order of bodies in pair keys
    int32_t controllerPart = -1;     // the part of the owning simulated controller that holds the body

    eCollisionBody();
    eCollisionBody(const eCollisionBody& other);
    eCollisionBody& operator=(const eCollisionBody& other);

    bool IsAsleep() const { return (flags & kAsleep) != 0; }
    bool IsDynamic() const { return (flags & kContacts) != 0; }
    void ResetBounds() { fatBox.Reset(); }
    // Whether the set holds index; indices of kSiblingLimit and above never are.
    bool MayTouchSibling(uint32_t index) const { return index < kSiblingLimit && (siblingMask >> index & 1u) != 0; }

    // The next pair of this body's ring after pair (through A's or B's links).
    eContactPair* NextPair(const eContactPair* pair) const;
    // Links the pair at the end of this body's ring, or takes it out (the head moves on).
    void AddPair(eContactPair* pair);
    void RemovePair(eContactPair* pair);
    void MarkPairsStale();
    // The fat box: the shape's bounds, grown by 0.1 and swept along the
    // velocity by up to 0.5 while awake; exactly the bounds while asleep.
    void RefreshBounds();
    // Refiles every pair of the ring whose filing no longer matches its bodies' sleep.
    void RefilePairs();
    // For a body of a placed model: marks it moved and, when it is in the
    // tree and its shape left the fat box (or it sleeps), re-takes the fat
    // box, relocates the body and searches its pairs again.
    void UpdatePlacement();

private:
    static uint32_t NextSerial();
    // Every field but the serial.
    void CopyFields(const eCollisionBody& other);
};
