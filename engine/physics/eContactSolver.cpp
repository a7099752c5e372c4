/*
 * Turns the contacts of a substep into rows and solves them by sequential impulses. The calls go
 * in order: Begin, the Add functions, WarmStart, then ContactSolverIterate. Every Add function
 * ends in AddRow, which picks the velocity and apply functions by row kind, so that Solve runs the
 * same steps for each kind. The rows share state through the bodies, whose velocities they read
 * live and change through the controllers, and through the impulse pointers, by which friction
 * rows see the normal impulses that bound them.
 */
#include "engine/physics/eContactSolver.h"

#include "engine/physics/eCollisionBody.h"
#include "engine/physics/eGjk.h"
#include "engine/physics/ePhysicsController.h"
#include "engine/physics/ePhysicsWorld.h"
#include "engine/physics/eSimulatedController.h"
#include "engine/world/eSurfacePropertyTable.h"

#include <cmath>

namespace {

constexpr float kChangeThreshold = 0.0001f;
constexpr float kTangentEpsilon = 0.00001f;
constexpr float kPenetrationSlop = 0.001f;
constexpr float kCorrectionRate = 30.0f;  // per second and substep

cVector3 Zero() { return cVector3{0.0f, 0.0f, 0.0f, 0.0f}; }

// Component-wise product of a diagonal and a vector.
cVector3 Diagonal(const cVector3& diagonal, const cVector3& v) {
    return cVector3{diagonal.x * v.x, diagonal.y * v.y, diagonal.z * v.z, 0.0f};
}

cVector3 Cross(const cVector3& a, const cVector3& b) {
    cVector3 out;
    out.SetCross(a, b);
    return out;
}

// A direction turned into the body's frame; 0 without a body.
cVector3 InFrame(const eCollisionBody* body, const cVector3& v) {
    // Body B of a row may be null. The zero vector then gives it no arm, no inertia share and no
    // velocity, so callers need no branch of their own.
    if (body == nullptr) return Zero();
    cVector3 out;
    out.SetInverseRotated(v, body->transform.rotation);
    return out;
}

// The rotational term r x d through the inertia, and its share of K.
void AngularTerm(const eRowBodyTerms& terms, const cVector3& local, cVector3* outChange, float* outMass) {
    *outChange = Diagonal(terms.inverseInertia, Cross(terms.point, local));
    *outMass = local.Dot(Cross(*outChange, terms.point));
}

eSimulatedController* SimulatedOwner(const eCollisionBody* body) {
    return body != nullptr ? eSimulatedController::Cast(body->owner) : nullptr;
}

// Checks the three dot products and the three squared lengths against one tolerance.
// AddFrictionRows uses it to reject tangents that rounding has spoiled.
bool IsOrthonormal(const cVector3& a, const cVector3& b, const cVector3& c) {
    const float e = kTangentEpsilon;
    return std::fabs(a.Dot(b)) <= e && std::fabs(a.Dot(c)) <= e && std::fabs(b.Dot(c)) <= e &&
           std::fabs(a.LengthSquared() - 1.0f) <= e && std::fabs(b.LengthSquared() - 1.0f) <= e &&
           std::fabs(c.LengthSquared() - 1.0f) <= e;
}

}  // namespace

// ---- Body terms

void GetContactFrame(const eCollisionBody* body, const cVector3& worldPoint, eRowBodyTerms* out) {
    // The zeros stand for a body that no impulse can move. They stay for a null body, and a body
    // without an owner keeps zero mass terms but still gets its point.
    out->point = Zero();
    out->inverseMass = 0.0f;
    out->inverseInertia = Zero();
    if (body == nullptr) return;
    cVector3 offset;
    offset.SetSubtract(worldPoint, body->transform.translation);
    // The point is kept in the body's frame because the inertia is a diagonal there, which lets
    // the angular terms be component products.
    out->point.SetInverseRotated(offset, body->transform.rotation);
    out->point.w = 0.0f;
    if (body->owner != nullptr) {
        float inertia[3] = {0.0f, 0.0f, 0.0f};
        body->owner->GetInverseMass(body->controllerPart, &out->inverseMass, inertia);
        out->inverseInertia = cVector3{inertia[0], inertia[1], inertia[2], 0.0f};
    }
}

void GetBodyPointVelocity(const eCollisionBody* body, const cVector3& localPoint, cVector3* out) {
    if (body == nullptr) {
        *out = Zero();
        return;
    }
    cVector3 turn;
    // The angular velocity is held in the body's own frame, like localPoint, so the cross product
    // is taken there and just its result is turned to world space.
    turn.SetRotated(Cross(body->angularVelocity, localPoint), body->transform.rotation);
    out->SetAdd(body->linearVelocity, turn);
}

// ---- Rows

// d . (v + R (w x r)) = d . v + w . (r x R^T d): the arm is made with the row,
// since no body moves while the rows are solved.
float eContactRow::PointVelocity(const eContactRow& row) {
    // A's velocity minus B's. With a normal that points from B toward A, a positive result means
    // the bodies are parting and a negative one that they approach.
    float v = row.direction.Dot(row.bodyA->linearVelocity) + row.armA.Dot(row.bodyA->angularVelocity);
    if (row.bodyB != nullptr) {
        v -= row.direction.Dot(row.bodyB->linearVelocity) + row.armB.Dot(row.bodyB->angularVelocity);
    }
    return v;
}

float eContactRow::PseudoVelocity(const eContactRow& row) {
    // Bodies that are not dynamic count as still, which matches ApplyPseudoVelocity, where they
    // receive nothing.
    float v = row.bodyA->IsDynamic() ? row.direction.Dot(row.bodyA->pseudoVelocity) : 0.0f;
    if (row.bodyB != nullptr && row.bodyB->IsDynamic()) v -= row.direction.Dot(row.bodyB->pseudoVelocity);
    return v;
}

float eContactRow::AngularVelocity(const eContactRow& row) {
    // Each body keeps its spin in its own frame, so both are turned to world space before they are
    // subtracted and measured along the world direction.
    cVector3 out;
    out.SetRotated(row.bodyA->angularVelocity, row.bodyA->transform.rotation);
    if (row.bodyB != nullptr) {
        cVector3 b;
        b.SetRotated(row.bodyB->angularVelocity, row.bodyB->transform.rotation);
        out.Subtract(b);
    }
    return row.direction.Dot(out);
}

// Gives A the impulse and B its opposite. The row already holds the velocity change per unit
// impulse, so scaling is all that is left; the linear part is in world space and the angular part
// in each body's frame. A body without an owner is left as it is.
void eContactRow::ApplyVelocity(const eContactRow& row, float impulse) {
    cVector3 linear, angular;
    if (row.bodyA->owner != nullptr) {
        linear.SetScaled(row.linearA, impulse);
        angular.SetScaled(row.angularA, impulse);
        row.bodyA->owner->AddVelocity(row.bodyA->controllerPart, linear, angular);
    }
    if (row.bodyB != nullptr && row.bodyB->owner != nullptr) {
        linear.SetScaled(row.linearB, -impulse);
        angular.SetScaled(row.angularB, -impulse);
        row.bodyB->owner->AddVelocity(row.bodyB->controllerPart, linear, angular);
    }
}

// The counterpart of ApplyVelocity for position correction. It hands over a linear part only, so
// correction never turns a body, and it reaches just those dynamic bodies whose owner casts to
// eSimulatedController.
void eContactRow::ApplyPseudoVelocity(const eContactRow& row, float impulse) {
    cVector3 linear;
    if (row.bodyA->IsDynamic()) {
        if (eSimulatedController* owner = SimulatedOwner(row.bodyA)) {
            linear.SetScaled(row.linearA, impulse);
            owner->AddPseudoVelocity(row.bodyA->controllerPart, linear);
        }
    }
    if (row.bodyB != nullptr && row.bodyB->IsDynamic()) {
        if (eSimulatedController* owner = SimulatedOwner(row.bodyB)) {
            linear.SetScaled(row.linearB, -impulse);
            owner->AddPseudoVelocity(row.bodyB->controllerPart, linear);
        }
    }
}

// Finds the impulse that would bring the row's velocity to its target, clamps the running total
// rather than the step, and applies the difference. With old 2, target 0, velocity 1 and
// inverseMass 3 the total would be -1; it becomes 0 and a change of -2 is applied. A later pass
// can thus take back what an earlier one gave too much.
bool eContactRow::Solve() {
    const float vn = velocity(*this);
    const float old = *impulse;
    float value = old + (target - vn) * inverseMass;
    // A row without an owner row may push but not pull, so its total stays at 0 or above.
    if (ownerRow == nullptr) {
        value = value > 0.0f ? value : 0.0f;
    } else {
        // The bound is read afresh at each update, since the owner rows' impulses change between
        // passes. ownerRow must point at the first of ownerCount rows that lie side by side in the
        // array. Owner impulses 1, 2, 1 and 0 with friction 0.5 give a limit of 2, so a value of
        // -3 becomes -2.
        float sum = 0.0f;
        for (uint16_t i = 0; i < ownerCount; ++i) sum += *ownerRow[i].impulse;
        const float limit = friction * sum;
        value = value < -limit ? -limit : (value > limit ? limit : value);
    }
    // The stored impulse bounds friction and warms the next substep, so every
    // change reaches the bodies; the threshold only tells a pass that settled.
    *impulse = value;
    const float change = value - old;
    if (change != 0.0f) apply(*this, change);
    return std::fabs(change) > kChangeThreshold;
}

// ---- Buffer

int32_t eContactRowBuffer::CapacityFor(int32_t pointCount) {
    // The product is formed in 64 bits so that a large point count cannot overflow it. 400 points
    // give 1200 rows and return 1500; 600 points return 1800.
    const int64_t rows = int64_t(pointCount) * kRowsPerPoint;
    return rows > kLeastCapacity ? int32_t(rows) : kLeastCapacity;
}

void eContactRowBuffer::Init(eContactRow* array, int32_t arrayCapacity) {
    rows = array;
    // A null array leaves capacity 0, so AddRow refuses every row instead of writing through it.
    capacity = array != nullptr ? arrayCapacity : 0;
    count = 0;
    dropped = 0;
}

// Must run before the first row of a substep: AddNormalRow and AddPenetrationRow use the gravity
// and substep count stored here. Row pointers from the substep before are stale afterwards, as
// their places are filled again.
void eContactRowBuffer::Begin(float worldGravity, int32_t worldSubsteps) {
    count = 0;
    dropped = 0;
    gravity = worldGravity;
    substepCount = worldSubsteps;
}

eContactRow* eContactRowBuffer::AddRow(const cVector3& direction, float target, float inverseMass, float friction,
                                       float* storage, const eContactRow* owner, uint16_t ownerCount, eRowKind kind,
                                       eCollisionBody* a, eCollisionBody* b, const cVector3& linearA,
                                       const cVector3& linearB, const cVector3& angularA, const cVector3& angularB,
                                       const cVector3& pointA, const cVector3& pointB) {
    // Body a is used without a null check here and in the row functions, so the body that may be
    // absent must be passed as b.
    if (count >= capacity) {
        // Without the row the bodies would sink into what they touch.
        a->flags |= eCollisionBody::kHeld;
        if (b != nullptr) b->flags |= eCollisionBody::kHeld;
        ++dropped;
        ++GetPhysicsCounters().droppedRows;
        return nullptr;
    }
    eContactRow& row = rows[count++];
    row.linearA = linearA;
    row.linearB = linearB;
    row.angularA = angularA;
    row.angularB = angularB;
    row.pointA = pointA;
    row.pointB = pointB;
    row.direction = direction;
    row.armA = Zero();
    row.armB = Zero();
    // PointVelocity alone reads the arms, so the other kinds keep zero.
    if (kind == eRowKind::Normal || kind == eRowKind::Tangent) {
        row.armA = Cross(pointA, InFrame(a, direction));
        row.armB = Cross(pointB, InFrame(b, direction));
    }
    row.target = target;
    row.inverseMass = inverseMass;
    row.friction = friction;
    row.ownImpulse = 0.0f;
    // With storage the total lives outside the row and can outlast it, which is what a warm start
    // needs. Without it the total starts at 0 inside the row, and the pointer then refers to this
    // place in the array, so a copied row would still write to the first one.
    row.impulse = storage != nullptr ? storage : &row.ownImpulse;
    row.ownerRow = owner;
    row.ownerCount = ownerCount;
    row.spare = 0;
    row.kind = kind;
    row.bodyA = a;
    row.bodyB = b;
    switch (kind) {
        case eRowKind::Normal:
        case eRowKind::Tangent:
            row.velocity = &eContactRow::PointVelocity;
            row.apply = &eContactRow::ApplyVelocity;
            break;
        case eRowKind::Penetration:
            row.velocity = &eContactRow::PseudoVelocity;
            row.apply = &eContactRow::ApplyPseudoVelocity;
            break;
        case eRowKind::Angular:
            row.velocity = &eContactRow::AngularVelocity;
            row.apply = &eContactRow::ApplyVelocity;
            break;
    }
    return &row;
}

namespace {

// The point row of direction d: linear and angular changes, and K.
struct PointRowTerms {
    cVector3 linearA, linearB, angularA, angularB;
    float k;
};

// Builds what one unit of impulse along d does to each body. K is the change in relative velocity
// along d: both inverse masses plus both turning shares. For r = (1,0,0), d = (0,1,0) and an
// inverse inertia of 0.5 about z, the angular change is (0,0,0.5) and its share of K is 0.5.
PointRowTerms MakePointRow(const eCollisionBody* a, const eCollisionBody* b, const eRowBodyTerms& ta,
                           const eRowBodyTerms& tb, const cVector3& d) {
    PointRowTerms out;
    out.linearA.SetScaled(d, ta.inverseMass);
    out.linearB.SetScaled(d, tb.inverseMass);
    float angularMassA = 0.0f, angularMassB = 0.0f;
    AngularTerm(ta, InFrame(a, d), &out.angularA, &angularMassA);
    AngularTerm(tb, InFrame(b, d), &out.angularB, &angularMassB);
    out.k = ((ta.inverseMass + tb.inverseMass) + angularMassA) + angularMassB;
    return out;
}

// K is 0 when neither body can respond. The 0 returned then makes Solve compute no step instead of
// dividing by zero.
float InverseOf(float k) { return k != 0.0f ? 1.0f / k : 0.0f; }

// K of a row that only turns: |d . I d| of each side, in its frame.
float AngularK(const eCollisionBody* a, const eCollisionBody* b, const eRowBodyTerms& ta, const eRowBodyTerms& tb,
               const cVector3& d, cVector3* outAngularA, cVector3* outAngularB) {
    const cVector3 localA = InFrame(a, d), localB = InFrame(b, d);
    *outAngularA = Diagonal(ta.inverseInertia, localA);
    *outAngularB = Diagonal(tb.inverseInertia, localB);
    return std::fabs(localA.Dot(*outAngularA)) + std::fabs(localB.Dot(*outAngularB));
}

}  // namespace

eContactRow* eContactRowBuffer::AddNormalRow(eCollisionBody* a, eCollisionBody* b, const eSurfacePairRecord& surface,
                                             const cVector3& n, const cVector3& pointA, const cVector3& pointB,
                                             float* storage) {
    eRowBodyTerms ta, tb;
    GetContactFrame(a, pointA, &ta);
    GetContactFrame(b, pointB, &tb);
    // The masses and points come first, since K and the velocities below are built from the
    // body-frame points in ta and tb.
    const PointRowTerms terms = MakePointRow(a, b, ta, tb, n);
    cVector3 va, vb;
    GetBodyPointVelocity(a, ta.point, &va);
    GetBodyPointVelocity(b, tb.point, &vb);
    va.Subtract(vb);
    const float vn = n.Dot(va);
    // Only an approach at least this fast bounces; slower ones get target 0 and come to rest.
    // Gravity 9.8 and 2 substeps give -39.2 / 60, about -0.653. At restitution 0.5 a velocity of
    // -1 gives target 0.5, while -0.5 gives 0.
    const float threshold = -(4.0f * gravity) / (30.0f * float(substepCount));
    const float target = vn <= threshold ? -vn * surface.restitution : 0.0f;
    return AddRow(n, target, InverseOf(terms.k), 0.0f, storage, nullptr, 0, eRowKind::Normal, a, b, terms.linearA,
                  terms.linearB, terms.angularA, terms.angularB, ta.point, tb.point);
}

eContactRow* eContactRowBuffer::AddPenetrationRow(eCollisionBody* a, eCollisionBody* b, const cVector3& n,
                                                  const cVector3& pointA, const cVector3& pointB, float depth) {
    eRowBodyTerms ta, tb;
    GetContactFrame(a, pointA, &ta);
    GetContactFrame(b, pointB, &tb);
    // Depth up to the slop earns no correction. With 2 substeps a depth of 0.011 leaves an excess
    // of 0.01 and a target pseudo velocity of 2 * 30 * 0.01 = 0.6.
    const float excess = depth - kPenetrationSlop;
    const float target = float(substepCount) * kCorrectionRate * (excess > 0.0f ? excess : 0.0f);
    cVector3 linearA, linearB;
    linearA.SetScaled(n, ta.inverseMass);
    linearB.SetScaled(n, tb.inverseMass);
    // K holds the inverse masses alone because the row does not turn the bodies. Null storage
    // makes each substep's correction start from 0.
    return AddRow(n, target, InverseOf(ta.inverseMass + tb.inverseMass), 0.0f, nullptr, nullptr, 0,
                  eRowKind::Penetration, a, b, linearA, linearB, Zero(), Zero(), ta.point, tb.point);
}

eContactRow* eContactRowBuffer::AddFrictionRows(eCollisionBody* a, eCollisionBody* b,
                                                const eSurfacePairRecord& surface, const cVector3& n,
                                                const cVector3& pointA, const cVector3& pointB, float* storage,
                                                float twistScale, const eContactRow* owner, uint16_t ownerCount) {
    // Makes the friction of one patch at a single pair of points: a twist row about n and two
    // tangent rows. owner must name the normal rows that carry the patch, because with a null
    // owner Solve would treat these as push-only rows.
    eRowBodyTerms ta, tb;
    GetContactFrame(a, pointA, &ta);
    GetContactFrame(b, pointB, &tb);
    cVector3 v, vb;
    GetBodyPointVelocity(a, ta.point, &v);
    GetBodyPointVelocity(b, tb.point, &vb);
    v.Subtract(vb);

    cVector3 t1 = Zero(), t2 = Zero();
    bool found = false;
    const cVector3* along = nullptr;
    cVector3 u;
    // The first tangent follows the slip at the contact point, so one row takes the whole of it.
    // When the point hardly moves, the bodies' linear velocities are tried instead.
    if (std::fabs(v.x) > kTangentEpsilon || std::fabs(v.y) > kTangentEpsilon || std::fabs(v.z) > kTangentEpsilon) {
        along = &v;
    } else {
        u.SetSubtract(a->linearVelocity, b != nullptr ? b->linearVelocity : Zero());
        if (std::fabs(u.Dot(n)) > kTangentEpsilon) along = &u;
    }
    if (along != nullptr) {
        // Removes the part along n and reverses the rest, so that t1 opposes the slip. With v =
        // (3,0,-1) and n = (0,0,1) this leaves (-3,0,0), t1 = (-1,0,0) and t2 = (0,-1,0).
        t1.SetAddScaled(*along, n, -along->Dot(n));
        t1.Scale(-1.0f);
        // A motion almost parallel to n leaves next to nothing here, too little to give a
        // direction, and the fallback below is used.
        if (t1.Normalise() > kTangentEpsilon) {
            t2 = Cross(n, t1);
            t2.Normalise();
            found = IsOrthonormal(t1, t2, n);
        }
    }
    if (!found) {
        // Without a usable slip any tangent pair will do, so it is derived from n alone.
        t1 = PerpendicularTo(n);
        t1.Normalise();
        t2 = Cross(n, t1);
        t2.Normalise();
    }
    t1.w = t2.w = 0.0f;

    cVector3 angularA, angularB;
    const float twistK = AngularK(a, b, ta, tb, n, &angularA, &angularB);
    // The storage holds three floats: 0 and 1 for the tangents, 2 for the twist. twistScale turns
    // the bound on a force into a bound on a turning impulse.
    eContactRow* first = AddRow(n, 0.0f, InverseOf(twistK), surface.friction * twistScale,
                                storage != nullptr ? storage + 2 : nullptr, owner, ownerCount, eRowKind::Angular, a, b,
                                Zero(), Zero(), angularA, angularB, ta.point, tb.point);
    const cVector3* tangents[2] = {&t1, &t2};
    for (int32_t i = 0; i < 2; ++i) {
        const PointRowTerms terms = MakePointRow(a, b, ta, tb, *tangents[i]);
        eContactRow* row = AddRow(*tangents[i], 0.0f, InverseOf(terms.k), surface.friction,
                                  storage != nullptr ? storage + i : nullptr, owner, ownerCount, eRowKind::Tangent, a,
                                  b, terms.linearA, terms.linearB, terms.angularA, terms.angularB, ta.point, tb.point);
        if (first == nullptr) first = row;
    }
    return first;
}

eContactRow* eContactRowBuffer::AddRollingRow(eCollisionBody* a, eCollisionBody* b, const eSurfacePairRecord& surface,
                                              const cVector3& axis, const cVector3& pointA, const cVector3& pointB,
                                              float* storage, float rollingLength, const eContactRow* owner,
                                              uint16_t ownerCount) {
    // Resists turning about the given axis in the same way as the twist row, with rollingFriction
    // * rollingLength as the factor on the owners' summed impulse.
    eRowBodyTerms ta, tb;
    GetContactFrame(a, pointA, &ta);
    GetContactFrame(b, pointB, &tb);
    cVector3 angularA, angularB;
    const float k = AngularK(a, b, ta, tb, axis, &angularA, &angularB);
    return AddRow(axis, 0.0f, InverseOf(k), surface.rollingFriction * rollingLength, storage, owner, ownerCount,
                  eRowKind::Angular, a, b, Zero(), Zero(), angularA, angularB, ta.point, tb.point);
}

void eContactRowBuffer::WarmStart() {
    for (int32_t i = 0; i < count; ++i) {
        // ApplyStoredImpulse adds to the real velocities, so a penetration row must be left out or
        // its correction would become lasting motion.
        if (rows[i].kind != eRowKind::Penetration) rows[i].ApplyStoredImpulse();
    }
}

int32_t ContactSolverIterate(eContactRowBuffer& buffer, int32_t passLimit) {
    int32_t passes = 0;
    eContactRow* rows = buffer.Rows();
    // An empty buffer returns 0 passes. Rows are solved in the order they were added, each seeing
    // the velocities the rows before it left.
    bool changed = buffer.count > 0;
    while (changed && passes < passLimit) {
        changed = false;
        // The |= evaluates Solve for every row, also once changed is true; a short-circuiting ||
        // would skip the rest of the pass.
        for (int32_t i = 0; i < buffer.count; ++i) changed |= rows[i].Solve();
        ++passes;
    }
    return passes;
}
