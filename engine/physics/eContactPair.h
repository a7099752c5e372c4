#pragma once
// Pair records of the broad phase and the narrow phase that turns them into
// solver rows. A pair is two bodies, or a body and one item of static
// geometry; its key orders bodies by serial and geometry by its serial, so
// no ordering depends on addresses. A pair keeps the contact points of its
// last update, whose normal impulses warm the next substep's solver.
#include "cCore/cObjectHandle.h"
#include "cCore/cVector3.h"
#include "engine/physics/eContactSet.h"

#include <cstdint>

class cBase;
class eShape;
class eContactRowBuffer;
struct eCollisionBody;
struct eSurfacePairRecord;

// A contact remembered by a pair, drawn from the shared free list.
struct eContactPoint {
    static constexpr uint8_t kStale = 0x1;    // not yet matched in the current update
    static constexpr uint8_t kMatched = 0x2;  // matched in the current update

    eContactPoint* next = nullptr;
    float normalImpulse = 0.0f;
    eContactIdentity identity;
    uint8_t state = 0;
};

// The one free list of contact points, made with the world in its pool.
struct eContactPointPool {
    eContactPoint* points = nullptr;  // the array
    int32_t capacity = 0;
    eContactPoint* freeHead = nullptr;
    int32_t freeCount = 0;

    // Threads every record of the array, zeroed, onto the list in array order
    // (the last record ends at the head).
    void Init(eContactPoint* array, int32_t count);
    void Clear() { *this = eContactPointPool{}; }
    // The head record, or null when the list is empty.
    eContactPoint* Take();
    void Give(eContactPoint* point);
};
eContactPointPool& GetContactPointPool();

// A pair record. For a static pair the key's last word is the item's
// primitive index and body part index read together.
struct alignas(16) eContactPair {
    static constexpr uint16_t kStale = 0x0001;
    static constexpr uint16_t kAxisStored = 0x0002;  // separating axis valid
    static constexpr uint16_t kSensor = 0x0004;      // contacts reported, no rows
    static constexpr uint16_t kSleeping = 0x0008;    // filed in the sleeping list
    static constexpr uint16_t kMaxPoints = 127;

    // Set on use.
    cVector3 separatingAxis;
    eCollisionBody* bodyA;
    eCollisionBody* bodyB;        // null for a static pair
    // Zeroed on construction.
    cBase* staticGeom;            // the placed geometry of a static pair
    eShape* staticShape;          // the shape collided for it (not in the key)
    cObjectHandle staticSurface;  // the item's surface
    eContactPair* listNext;       // active or sleeping list
    eContactPair* listPrev;
    eContactPair* ringNextA;      // body A's pair ring
    eContactPair* ringPrevA;
    eContactPair* ringNextB;      // body B's pair ring
    eContactPair* ringPrevB;
    uint32_t serialA;             // the key: A, B, geometry, part A, part B and item part
    uint32_t serialB;
    uint32_t geomSerial;
    uint32_t partA;
    uint16_t partB;               // B's sub-part; a static item's primitive index
    uint16_t itemPart;            // 0; a static item's body part index
    uint16_t flags;
    uint16_t pointCount;
    uint16_t stamp;               // the step stamp of its last update
    uint16_t cluster = 0;         // a part-group B: the cluster its contacts are being made with
    eContactPoint* points;
    float accumulated[4];

    eContactPair() { EntryInit(*this); }
    // Zeroes every group but the separating axis and the two bodies.
    static void EntryInit(eContactPair& pair);

    uint32_t StaticKeyWord() const { return uint32_t(partB) | uint32_t(itemPart) << 16; }
    // A asleep and B absent or asleep: the pair belongs in the sleeping list.
    bool BelongsAsleep() const;
    bool IsStatic() const { return bodyB == nullptr; }

    // The acceptance test of a key (bodies in canonical order); *outSensor
    // tells whether the pair only reports.
    static bool Accept(const eCollisionBody* a, const eCollisionBody* b, bool* outSensor);
    // The same with B's surface given: a part-group body's cluster surface.
    static bool Accept(const eCollisionBody* a, const eCollisionBody* b, const cObjectHandle& surfaceOfB,
                       bool* outSensor);
    // The surface of a part-group body's cluster (its model's lookup of the
    // cluster's surface index); 0 past the clusters.
    static cObjectHandle ClusterSurface(const eCollisionBody* body, int32_t cluster);
    static bool AcceptStatic(const eCollisionBody* a, const cObjectHandle& itemSurface, bool* outSensor);

    bool CanSkip() const;
    // The narrow phase of one substep; true when the pair made contact.
    bool Update(uint16_t stepStamp, eContactRowBuffer* rows);
    bool ContactsToRows(eContactSet& result, eContactRowBuffer* rows);
    static constexpr int32_t kTreeWalkClusters = 10;  // meshes with fewer are scanned flat
    bool CollidePartGroup(eContactRowBuffer* rows);
    bool ApplyPushEvent(const cVector3& point, const cVector3& direction, eContactRowBuffer* rows);
    void FreeContactPoints();
    void FreeStaleContactPoints();
    // No points, the four values 0 and no stored axis.
    void ResetContacts();
    // Wakes the asleep simulated bodies of a pair that has contact points.
    void WakeTouching();
    // Each side's surface for the contact values.
    cObjectHandle SurfaceA() const;
    cObjectHandle SurfaceB() const;
};

// The key order of the pair tree: the five key words as unsigned numbers.
struct eContactPairOrder {
    int operator()(const eContactPair& a, const eContactPair& b) const;
};
