#pragma once
// The contact solver of one substep: rows of one direction between two
// bodies, solved by sequential impulses. Non-penetration rows only push,
// position-correction rows move the pseudo velocities only, friction rows
// (tangent, twist, rolling) are bounded by the normal impulses of the rows
// they name. Impulses reach the bodies through their controllers. The
// buffer lives in the world and is emptied at the start of every substep.
#include "cCore/cVector3.h"

#include <cstdint>

struct eCollisionBody;
struct eSurfacePairRecord;
struct eContactRow;

// The relative velocity of a row's bodies along its direction.
using eRowVelocityFunction = float (*)(const eContactRow& row);
using eRowApplyFunction = void (*)(const eContactRow& row, float impulse);

enum class eRowKind : uint8_t { Normal = 0, Penetration = 1, Tangent = 2, Angular = 3 };

struct alignas(16) eContactRow {
    cVector3 linearA;    // change of A's linear velocity per unit impulse (world)
    cVector3 linearB;
    cVector3 angularA;   // change of A's angular velocity per unit impulse (A's frame)
    cVector3 angularB;
    cVector3 pointA;     // rA in A's frame
    cVector3 pointB;
    cVector3 direction;  // world
    cVector3 armA;       // point rows: rA x d in A's frame, so that w . armA is the turn's share along d
    cVector3 armB;
    float target = 0.0f;
    float inverseMass = 0.0f;   // 1 / K, 0 when K is 0
    float friction = 0.0f;      // bound factor of a bounded row
    float ownImpulse = 0.0f;
    float* impulse = nullptr;   // a contact point's normal impulse, or ownImpulse
    const eContactRow* ownerRow = nullptr;  // null: unbounded
    uint16_t ownerCount = 0;
    uint16_t spare = 0;
    eRowKind kind = eRowKind::Normal;
    eCollisionBody* bodyA = nullptr;
    eCollisionBody* bodyB = nullptr;
    eRowVelocityFunction velocity = nullptr;
    eRowApplyFunction apply = nullptr;

    static float PointVelocity(const eContactRow& row);
    static float PseudoVelocity(const eContactRow& row);
    static float AngularVelocity(const eContactRow& row);
    static void ApplyVelocity(const eContactRow& row, float impulse);
    static void ApplyPseudoVelocity(const eContactRow& row, float impulse);

    // Applies the stored impulse as a velocity change.
    void ApplyStoredImpulse() const { ApplyVelocity(*this, *impulse); }
    // One row update, its change applied; true when the impulse changed by
    // more than 0.0001.
    bool Solve();
};

// The per-body terms of a row: the point in the body's frame and the body's
// inverse mass and inertia; zeros for an absent body.
struct eRowBodyTerms {
    cVector3 point;
    float inverseMass = 0.0f;
    cVector3 inverseInertia;
};

class eContactRowBuffer {
public:
    // Rows a world holds at least; past that three per contact point, since a
    // face contact of four points makes four normal rows and five of its patch.
    static constexpr int32_t kLeastCapacity = 1500;
    static constexpr int32_t kRowsPerPoint = 3;
    static int32_t CapacityFor(int32_t pointCount);

    int32_t count = 0;
    int32_t capacity = 0;
    int32_t dropped = 0;  // rows refused this substep for want of room
    float gravity = 9.8f;
    int32_t substepCount = 2;

    // Writes into the array of arrayCapacity rows, which it does not own.
    void Init(eContactRow* array, int32_t arrayCapacity);
    // Empties the buffer for a substep of the world's gravity and substep count.
    void Begin(float worldGravity, int32_t worldSubsteps);
    eContactRow* AddRow(const cVector3& direction, float target, float inverseMass, float friction, float* storage,
                        const eContactRow* owner, uint16_t ownerCount, eRowKind kind, eCollisionBody* a,
                        eCollisionBody* b, const cVector3& linearA, const cVector3& linearB, const cVector3& angularA,
                        const cVector3& angularB, const cVector3& pointA, const cVector3& pointB);
    // A full buffer refuses the row and marks both bodies held (kHeld).
    // n points from B toward A.
    eContactRow* AddNormalRow(eCollisionBody* a, eCollisionBody* b, const eSurfacePairRecord& surface,
                              const cVector3& n, const cVector3& pointA, const cVector3& pointB, float* storage);
    eContactRow* AddPenetrationRow(eCollisionBody* a, eCollisionBody* b, const cVector3& n, const cVector3& pointA,
                                   const cVector3& pointB, float depth);
    // The twist row, then the two tangent rows; the first row made.
    eContactRow* AddFrictionRows(eCollisionBody* a, eCollisionBody* b, const eSurfacePairRecord& surface,
                                 const cVector3& n, const cVector3& pointA, const cVector3& pointB, float* storage,
                                 float twistScale, const eContactRow* owner, uint16_t ownerCount);
    eContactRow* AddRollingRow(eCollisionBody* a, eCollisionBody* b, const eSurfacePairRecord& surface,
                               const cVector3& axis, const cVector3& pointA, const cVector3& pointB, float* storage,
                               float rollingLength, const eContactRow* owner, uint16_t ownerCount);
    void WarmStart();

    eContactRow* Rows() { return rows; }
    const eContactRow& operator[](int32_t i) const { return rows[i]; }

private:
    eContactRow* rows = nullptr;
};

// Passes over the rows until one changes nothing or passLimit passes were
// made; the number of passes.
int32_t ContactSolverIterate(eContactRowBuffer& buffer, int32_t passLimit);

// A body's point in its frame and its masses, through its controller.
void GetContactFrame(const eCollisionBody* body, const cVector3& worldPoint, eRowBodyTerms* out);
// The velocity of a body at a point of its frame: v + R (w x r); 0 without a body.
void GetBodyPointVelocity(const eCollisionBody* body, const cVector3& localPoint, cVector3* out);
