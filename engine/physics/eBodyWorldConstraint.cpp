/*
 * Holds a point of a simulated part at an anchor in the world and can stop an axis of the part
 * from swinging further out of a cone. Bind must come first: it looks up the part, stores its
 * inverse mass and inertia and sets the anchor through Reanchor. Update then reads the transform
 * and point velocity from the controller, works out an impulse in the body frame and hands it back
 * as velocity changes through ApplyImpulse. The configuration keeps the settings and stores them
 * in a versioned chunk, while the constraint object stores no fields of its own.
 */
#include "engine/physics/eBodyWorldConstraint.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"
#include "engine/physics/eCollisionBody.h"
#include "engine/physics/ePhysicsController.h"
#include "engine/physics/ePhysicsLog.h"
#include "engine/physics/eSimulatedController.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr uint32_t kObjectVersion = 1;
// Distance from the attached point at which KeepInCone samples the velocity and applies its
// impulse, which gives the impulse a long lever to turn the part by.
constexpr float kLeverLength = 100.0f;

cVector3 Diagonal(const cVector3& diagonal, const cVector3& v) {
    return cVector3{diagonal.x * v.x, diagonal.y * v.y, diagonal.z * v.z, 0.0f};
}

// The error left once the free play is taken off each axis.
float BeyondPlay(float error, float play) {
    // With a play of 0.2 an error of 0.5 leaves 0.3 and one of -0.5 leaves -0.3; a play of 0
    // leaves the error as it is.
    if (std::fabs(error) < play) return 0.0f;
    return error > 0.0f ? error - play : error + play;
}

// The part's effective inverse mass along the body-frame direction d
// applied at the body-frame lever r: m + d . ((I (r x d)) x r).
float EffectiveInverseMass(float m, const cVector3& inertia, const cVector3& r, const cVector3& d) {
    cVector3 turn, back;
    turn.SetCross(r, d);
    back.SetCross(Diagonal(inertia, turn), r);
    // The term m stands for m d . d, so d must have unit length.
    return m + d.Dot(back);
}

float Determinant(const cVector3& a, const cVector3& b, const cVector3& c) {
    cVector3 cross;
    cross.SetCross(b, c);
    return a.Dot(cross);
}

// The body-frame impulse J at lever r that changes the point's velocity by
// change: K J = change, column i of K being the effective inverse mass
// response to the unit impulse e_i. False when K is singular (an immovable
// part).
bool SolvePointImpulse(float m, const cVector3& inertia, const cVector3& r, const cVector3& change, cVector3* outJ) {
    cVector3 k[3];
    for (int axis = 0; axis < 3; ++axis) {
        cVector3 unit{0.0f, 0.0f, 0.0f, 0.0f}, turn, back;
        unit.Set(axis, 1.0f);
        turn.SetCross(r, unit);
        back.SetCross(Diagonal(inertia, turn), r);
        k[axis].SetAddScaled(back, unit, m);
    }
    // Cramer's rule: each component of J is the determinant with change in place of that column,
    // divided by det. With r at zero K is m times the identity and J is change / m.
    const float det = Determinant(k[0], k[1], k[2]);
    if (!(std::fabs(det) > 1e-12f) || !std::isfinite(det)) return false;
    *outJ = cVector3{Determinant(change, k[1], k[2]) / det, Determinant(k[0], change, k[2]) / det,
                     Determinant(k[0], k[1], change) / det, 0.0f};
    // outJ is already written when this returns false, so the caller may use it only on true.
    return std::isfinite(outJ->x) && std::isfinite(outJ->y) && std::isfinite(outJ->z);
}

}  // namespace

// ---- Configuration

BRZ_IMPLEMENT_CLASS(eBodyWorldConstraintConfig, ePhysicsConstraintConfig, TypeId::eBodyWorldConstraintConfig);

void eBodyWorldConstraintConfig::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    // The base's data lies inside this chunk, ahead of the fields; Read takes everything in this
    // same order, so the two must change together.
    WriteBase(stream);
    axis.Write(chunk);
    chunk.WriteFloat(coneAngle);
    localPoint.Write(chunk);
    freePlay.Write(chunk);
    chunk.WriteUInt32(partIndex);
    chunk.WriteUInt8(positionEnabled);
    chunk.WriteUInt8(coneEnabled);
    chunk.End();
}

bool eBodyWorldConstraintConfig::Read(cObjectStream& stream, cMemPool*) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) return false;
    if (chunk.version != kVersion) {
        PhysicsLog("eBodyWorldConstraintConfig: version %u unknown, skipped", chunk.version);
        chunk.Skip();
        return false;
    }
    // Reading into a local object keeps half-read values out of this one when the base or a field
    // fails.
    eBodyWorldConstraintConfig read;
    if (!ReadBase(stream, &read.name)) {
        chunk.Skip();
        return false;
    }
    read.axis.Read(chunk);
    read.coneAngle = chunk.ReadFloat();
    read.localPoint.Read(chunk);
    read.freePlay.Read(chunk);
    read.partIndex = chunk.ReadUInt32();
    // Any non-zero byte becomes 1, so a stored 7 reads as 1.
    read.positionEnabled = chunk.ReadUInt8() != 0 ? 1 : 0;
    read.coneEnabled = chunk.ReadUInt8() != 0 ? 1 : 0;
    if (!chunk.IsOk()) {
        PhysicsLog("eBodyWorldConstraintConfig: chunk damaged");
        chunk.Skip();
        return false;
    }
    name = read.name;
    CopyFrom(&read);
    return chunk.End();
}

void eBodyWorldConstraintConfig::CopyFrom(const cBase* other) {
    const eBodyWorldConstraintConfig* source = Cast(other);
    if (source == nullptr) return;
    name = source->name;
    axis = source->axis;
    localPoint = source->localPoint;
    freePlay = source->freePlay;
    coneAngle = source->coneAngle;
    partIndex = source->partIndex;
    positionEnabled = source->positionEnabled;
    coneEnabled = source->coneEnabled;
}

// The type of the constraint this configuration is for, not the configuration's own type.
cType* eBodyWorldConstraintConfig::GetObjectType() const { return eBodyWorldConstraint::GetStaticType(); }

// ---- The objects' stored form

void WriteEmptyStepObject(cObjectStream& stream) {
    WriteWrapperChunk(stream, kObjectVersion, [&] {
        cChunkWriter base;
        base.Begin(stream, kObjectVersion);
        base.End();
    });
}

bool ReadEmptyStepObject(cObjectStream& stream, const char* className) {
    return ReadWrapperChunk(stream, kObjectVersion, className, [&] {
        cChunkReader base;
        return BeginWrapperChunk(base, stream, kObjectVersion, className) && base.End();
    });
}

// ---- Constraint

BRZ_IMPLEMENT_CLASS(eBodyWorldConstraint, eSimulatedConstraint, TypeId::eBodyWorldConstraint);

void eBodyWorldConstraint::Write(cObjectStream& stream) const { WriteEmptyStepObject(stream); }

bool eBodyWorldConstraint::Read(cObjectStream& stream, cMemPool*) {
    return ReadEmptyStepObject(stream, "eBodyWorldConstraint");
}

// The copy points at the same configuration and controller as the source and takes over its
// anchor; neither object is duplicated.
void eBodyWorldConstraint::CopyFrom(const cBase* other) {
    const eBodyWorldConstraint* source = Cast(other);
    if (source == nullptr) return;
    config = source->config;
    controller = source->controller;
    part = source->part;
    inverseMass = source->inverseMass;
    inverseInertia = source->inverseInertia;
    anchor = source->anchor;
    // The ring links stay the copy's own: a copy is in no ring.
}

const eBodyWorldConstraintConfig* eBodyWorldConstraint::GetConfig() const {
    return eBodyWorldConstraintConfig::Cast(config);
}

// Returns 1 even when no part is found; part is then -1 and the masses and anchor keep their
// earlier values.
uint8_t eBodyWorldConstraint::Bind(const cBase* configuration, eSimulatedController* bound) {
    config = configuration;
    controller = bound;
    const eBodyWorldConstraintConfig* c = GetConfig();
    part = c != nullptr ? BindPart("eBodyWorldConstraint", c->partIndex, bound) : -1;
    if (part < 0) return 1;
    float inertia[3];
    // Read once here, so a later change of the part's mass is not seen until the next Bind.
    bound->GetInverseMass(part, &inverseMass, inertia);
    inverseInertia = cVector3{inertia[0], inertia[1], inertia[2], 0.0f};
    Reanchor();
    return 1;
}

// Without a configuration or a live part the old anchor stays.
void eBodyWorldConstraint::Reanchor() {
    const eBodyWorldConstraintConfig* c = GetConfig();
    if (c == nullptr || controller == nullptr || controller->GetLivePart(part) == nullptr) return;
    cTransform x;
    controller->GetTransform(part, &x);
    anchor.SetTransformed(c->localPoint, x);
}

bool eBodyWorldConstraint::Update(float dt) {
    const eBodyWorldConstraintConfig* c = GetConfig();
    const eSimulatedControllerPart* live = controller != nullptr ? controller->GetLivePart(part) : nullptr;
    // A sleeping part gets no velocity from the constraint; this still counts as a successful
    // update.
    if (c == nullptr || live == nullptr || live->body->IsAsleep()) return true;
    if (c->positionEnabled != 0) CorrectPosition(*c, dt);
    if (c->coneEnabled != 0) KeepInCone(*c);
    return true;
}

void eBodyWorldConstraint::CorrectPosition(const eBodyWorldConstraintConfig& c, float dt) {
    // The error is divided by dt below; the negated test turns away NaN as well as zero and
    // negative steps.
    if (!(dt > 0.0f)) return;
    cTransform x;
    controller->GetTransform(part, &x);
    cVector3 p, e;
    p.SetTransformed(c.localPoint, x);
    e.SetSubtract(p, anchor);
    e = cVector3{BeyondPlay(e.x, c.freePlay.x), BeyondPlay(e.y, c.freePlay.y), BeyondPlay(e.z, c.freePlay.z), 0.0f};
    // Within the free play nothing is done, not even to the point's velocity.
    if (!(e.LengthSquared() > 0.0f)) return;
    cVector3 u;
    controller->GetPointVelocity(part, p, &u);
    // The velocity to take away so that the point is back at the edge of its play after dt. Moving
    // outward at 1 with an error of 0.02 and dt 0.01 gives u = 1 + 2 = 3; removing it leaves -2,
    // which covers 0.02 in one step.
    u.AddScaled(e, 1.0f / dt);
    if (!(u.LengthSquared() > 0.0f)) return;
    // The one impulse that stops the point's velocity and error in every
    // direction at once: a single impulse along u would also drive the point
    // across u through the part's turn, which grows without bound when the
    // lever is long beside the part's inertia.
    cVector3 change, impulse;
    // The inverse inertia is diagonal only in the body frame, so the impulse is solved there.
    change.SetInverseRotated(u, x);
    change.SetNegated(change);
    if (SolvePointImpulse(inverseMass, inverseInertia, c.localPoint, change, &impulse)) {
        ApplyImpulse(x, c.localPoint, impulse);
    }
}

void eBodyWorldConstraint::ApplyImpulse(const cTransform& x, const cVector3& lever, const cVector3& impulse) {
    cVector3 world, linear, turn;
    world.SetRotated(impulse, x);
    linear.SetScaled(world, inverseMass);
    // The linear change goes to the controller in world axes, the angular one in body axes.
    turn.SetCross(lever, impulse);
    controller->AddVelocity(part, linear, Diagonal(inverseInertia, turn));
}

void eBodyWorldConstraint::KeepInCone(const eBodyWorldConstraintConfig& c) {
    cTransform x;
    controller->GetTransform(part, &x);
    cVector3 a;
    // The rest direction is the configured axis read as a world direction, so the angle is 0 while
    // the part is unrotated.
    a.SetRotated(c.axis, x);
    // Rounding can push the dot product just past 1, where acos gives NaN. The axis must have unit
    // length for the angle to be right.
    const float angle = std::acos(std::clamp(a.Dot(c.axis), -1.0f, 1.0f)) * (180.0f / std::numbers::pi_v<float>);
    if (angle <= c.coneAngle) return;
    cVector3 across, d;
    across.SetCross(a, c.axis);
    // For a unit a this is the part of the rest direction at right angles to a, so d points the
    // way the axis must swing to come back. It vanishes when the two are opposite, and no impulse
    // is given then.
    d.SetCross(across, a);
    if (d.Normalise() == 0.0f) return;
    cVector3 p, q;
    p.SetTransformed(c.localPoint, x);
    q.SetAddScaled(p, d, kLeverLength);
    cVector3 v, lever, leverLocal, axisLocal;
    controller->GetPointVelocity(part, q, &v);
    lever.SetSubtract(q, x.translation);
    leverLocal.SetInverseRotated(lever, x);
    axisLocal.SetInverseRotated(a, x);
    const float k = EffectiveInverseMass(inverseMass, inverseInertia, leverLocal, axisLocal);
    if (!(k > 0.0f)) return;
    // The point q lies on the side of d, so a turn that carries the axis outward moves q along +a.
    // With v . a = 2 and k = 0.5, j is -4 and cancels that motion; with v . a = -2, j is 4 and the
    // return is left alone.
    const float j = -v.Dot(a) / k;
    if (!(j < 0.0f)) return;
    cVector3 impulse;
    impulse.SetScaled(axisLocal, j);
    ApplyImpulse(x, leverLocal, impulse);
}
