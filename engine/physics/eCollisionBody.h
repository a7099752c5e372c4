#pragma once
// The collision body of one part of a dynamic model. The model holds an array
// of them and places them from its pose; a controller drives each. Placement
// changes go to the physics world when there is one; without a world a body
// only keeps its own fields.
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
    static constexpr uint16_t kFatBoxAsleep = 0x0800;   // the keyframed drive leaves its placement alone
    static constexpr uint16_t kNeverSleeps = 0x1000;

    cTransform transform;
    cVector3 linearVelocity;   // world
    cVector3 angularVelocity;  // body frame
    cVector3 pseudoVelocity;   // world; position correction
    cBox fatBox;               // empty: minimum above maximum
    eDynamicModel* model = nullptr;
    ePhysicsController* owner = nullptr;
    uint8_t partIndex = 0;
    uint16_t flags = kAsleep;
    eContactPair* pairRing = nullptr;
    cObjectHandle surface;
    eShape* shape = nullptr;
    uint32_t collisionMask = 0;
    uint32_t siblingMask = 0;
    eCollisionBody* ringNext = nullptr;
    eCollisionBody* ringPrev = nullptr;
    eBroadPhaseNode* node = nullptr;

    eCollisionBody();

    void ResetBounds() { fatBox.Reset(); }
    // Moves the body's pairs between the world's active and resting rings when
    // their resting state changed; nothing without a world.
    void RefilePairs();
    // Sets kMoved when the model has a scene; with a broad-phase node, keeps
    // the bounds while they still hold the shape (unless asleep), else
    // recomputes them, re-inserts the body and finds its pairs again.
    void UpdatePlacement();
};
