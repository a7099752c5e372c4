/*
 * Flies a projectile one step at a time and saves, loads and copies the template that tunes it.
 * Move lets gravity bend the velocity, sweeps a ray or sphere along the step's straight path,
 * answers at most one hit, lets Home bend the result toward the attractor, then hands the new
 * transform to TransformStep. From the sweep on, direction and speed travel apart, as the unit
 * vector u and the scalar s, and are multiplied together only when the velocity is stored. Hit
 * events run in the middle of the step and can destroy the entity, so its state is tested again
 * after them.
 */
#include "game/entity/gcProjectileController.h"

#include "cCore/cChunkReader.h"
#include "cCore/cGUID.h"
#include "cCore/cRandom.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eDynamicGeom.h"
#include "engine/physics/eCollisionQuery.h"
#include "engine/physics/eSphereQuery.h"
#include "game/entity/gcAimSolvers.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityLog.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcSurface.h"
#include "game/script/gcScriptFrame.h"
#include "game/script/gcStatementList.h"

#include <cmath>

BRZ_IMPLEMENT_CLASS(gcProjectileController, gcEntityController, TypeId::gcProjectileController);
BRZ_IMPLEMENT_CLASS(gcProjectileControllerTemplate, gcEntityControllerTemplate, TypeId::gcProjectileControllerTemplate);

namespace {
// Serves both as a speed and as a length: slower projectiles don't fly, and shorter paths are
// neither swept nor moved along. At speed 0.24 a step of 10 ticks covers 0.004, so the position
// holds while the velocity is still updated.
constexpr float kRestSpeed = 0.005f;
constexpr int32_t kProjectileHitEntry = 13;

float Length(const cVector3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

cVector3 Scaled(const cVector3& v, float k) {
    return cVector3{v.x * k, v.y * k, v.z * k, 0.0f};
}

cVector3 Sum(const cVector3& a, const cVector3& b) {
    return cVector3{a.x + b.x, a.y + b.y, a.z + b.z, 0.0f};
}

// The top-most geometry of the entity's model, for the query's exclusions.
cBase* RootOf(gcEntity* entity) {
    return entity != nullptr ? static_cast<cBase*>(entity->model.GetRoot()) : nullptr;
}
}  // namespace

// ---- Template ----

void gcProjectileControllerTemplate::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcEntityControllerTemplate::Write(stream);
    chunk.WriteUInt32(collisionMask);
    chunk.WriteUInt32(projectileFlags);
    // The order in the braces is the order in the stream. Read walks the same five fields, so a
    // change here needs the same change there and a new version.
    for (const float v : {gravityScale, restitution, homingAcceleration, homingStrength, sphereRadius}) {
        chunk.WriteFloat(v);
    }
    chunk.WriteUInt8(queryFlag);
    chunk.End();
}

bool gcProjectileControllerTemplate::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) return false;
    // Only versions 10 to 12 go on; any other leaves through the chunk's own skip, before a field
    // is touched.
    if (chunk.version < 10 || chunk.version > kVersion) return chunk.SkipUnknownVersion("gcProjectileControllerTemplate");
    // A failed base read is remembered rather than returned at once, so that this chunk is still
    // read through and closed.
    bool ok = gcEntityControllerTemplate::Read(stream, pool);
    collisionMask = chunk.ReadUInt32();
    projectileFlags = chunk.ReadUInt32();
    bool refused = false;
    for (float* field : {&gravityScale, &restitution, &homingAcceleration, &homingStrength, &sphereRadius}) {
        // The value is taken from the stream before it is judged, so a refused one still moves the
        // reader on to the next field.
        const float value = chunk.ReadFloat();
        if (std::isfinite(value)) {
            *field = value;
        } else {
            refused = true;
        }
    }
    // These factors aren't read in this chunk, so they are checked after the base has loaded. One
    // that is not finite becomes 0.85.
    for (float* factor : {&facingFactors[0], &facingFactors[1], &facingFactors[2], &steeringFactors[0],
                          &steeringFactors[1]}) {
        if (!std::isfinite(*factor)) {
            *factor = 0.85f;
            refused = true;
        }
    }
    if (refused) EntityLog("projectile template: a value that is not a number was refused; the default stays");
    // Older chunks end before this byte; they get 0, which makes the sweep skip sensors.
    queryFlag = chunk.version >= 12 ? chunk.ReadUInt8() : 0;
    // End stands first because && would skip it after a failed base read, leaving the chunk open.
    ok = chunk.End() && ok;
    return ok;
}

void gcProjectileControllerTemplate::CopyFrom(const cBase* other) {
    const gcProjectileControllerTemplate* source = Cast(other);
    // An object of another class changes nothing, and a copy onto itself stops before the base
    // copy.
    if (source == nullptr || source == this) return;
    CopyTemplateFrom(*source);
    projectileFlags = source->projectileFlags;
    gravityScale = source->gravityScale;
    restitution = source->restitution;
    homingAcceleration = source->homingAcceleration;
    homingStrength = source->homingStrength;
    sphereRadius = source->sphereRadius;
    collisionMask = source->collisionMask;
    queryFlag = source->queryFlag;
}

void gcProjectileController::CopyFrom(const cBase* other) {
    // The controller has no fields of its own, so the base copy is the whole job.
    if (const gcProjectileController* source = Cast(other)) CopyControllerFrom(*source);
}

// ---- Flight ----

void gcProjectileController::Home(const gcProjectileControllerTemplate& shared, const cVector3& at, float dt,
                                  cVector3& u, float& s) const {
    // Move has already made sure that the entity and its movement state exist. Both u and s are in
    // and out: they come in as the velocity after any bounce and leave with the pull added.
    gcEntity* entity = GetEntity();
    gcEntity* target = gcEntity::Cast(entity->movementState->attractor.Get());
    if (target == nullptr || target == entity) return;
    const cTransform& point = target->GetTransform();  // index -1: the model's own transform
    cVector3 r;
    // The offset from the target is turned into the target's own axes, because the pull below is
    // stronger along one of them.
    r.SetInverseRotated(cVector3{at.x - point.translation.x, at.y - point.translation.y, at.z - point.translation.z,
                                 0.0f},
                        point.rotation);
    r.w = 0.0f;
    // On the target point there is no direction, so no pull.
    if (!(r.Normalise() > 0.0f)) return;
    const float q = UnitFromWord(NewUniqueWord());
    // The minus turns the offset from the target into a pull toward it, and q varies its strength
    // from step to step. With homingStrength 2 and q 0.5, k is -(2 / 2) * 1.5 = -1.5.
    const float k = -(shared.homingStrength / 2.0f) * (1.0f + q);
    // The local z part counts one and a half times, so height error in the target's axes is closed
    // faster than the other two.
    cVector3 pull{r.x * k, r.y * k, r.z * k * 1.5f, 0.0f};
    cVector3 world;
    world.SetRotated(pull, point.rotation);
    const float scale = dt * shared.homingAcceleration;
    const cVector3 v{u.x * s + world.x * scale, u.y * s + world.y * scale, u.z * s + world.z * scale, 0.0f};
    s = Length(v);
    // A pull that cancels the velocity keeps the direction it had.
    if (s > 0.0f && std::isfinite(s)) {
        u = Scaled(v, 1.0f / s);
    } else if (!std::isfinite(s)) {
        // An overflowed or NaN speed becomes zero, so it can't reach the stored velocity; u keeps
        // its last direction.
        s = 0.0f;
    }
}

void gcProjectileController::Move(int32_t ticks) {
    // Runs before the tests, so an attached or resting projectile still gets its movement step.
    MoveStep(ticks);
    gcEntity* entity = GetEntity();
    if (entity == nullptr || entity->parent != nullptr || entity->movementState == nullptr || ticks <= 0) return;
    const gcProjectileControllerTemplate* shared = gcProjectileControllerTemplate::Cast(controllerTemplate);
    if (shared == nullptr) return;
    gcMovementState& state = *entity->movementState;
    // Velocities are per 600 ticks: a step of 10 ticks gives dt = 1/60, and speed 30 then covers
    // 0.5.
    const float dt = float(ticks) / 600.0f;
    cVector3 v = state.velocity;
    float s = Length(v);
    // Tested before gravity is added, so gravity alone never sets a resting projectile moving. The
    // negated form also turns away a NaN speed.
    if (!(s > kRestSpeed)) return;
    const cTransform& current = entity->GetTransform();
    if ((shared->projectileFlags & gcProjectileControllerTemplate::kReaimsAlongFacing) != 0) {
        // Only the direction is replaced; the speed is kept, and gravity is added afterwards so
        // that it still bends this step's path.
        v = Scaled(current.rotation.Row(1), s);
    }
    v = Sum(v, Scaled(MapGravity(), dt * shared->gravityScale));
    s = Length(v);
    gcEntity* shooter = gcEntity::Cast(entity->sourceEntity.Get());
    // Without a source the entity stands in as its own shooter, which lets prepare exclude it once
    // instead of twice.
    if (shooter == nullptr) shooter = entity;

    const cVector3 p0 = current.translation;
    const cVector3 p1 = Sum(p0, Scaled(v, dt));
    cVector3 u{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z, 0.0f};
    float length = Length(u);
    // A path of zero length has no direction; the zero vector avoids dividing by zero.
    u = length > 0.0f ? Scaled(u, 1.0f / length) : cVector3{0.0f, 0.0f, 0.0f, 0.0f};
    cVector3 at = p0;
    if (length > kRestSpeed) {
        const bool sphere = (shared->projectileFlags & gcProjectileControllerTemplate::kSweepsSphere) != 0;
        eQueryHit hit;
        bool found = false;
        // A model outside any scene casts in the map's.
        const gcMap* map = GetCurrentMap();
        eScene* scene = entity->model.scene != nullptr ? entity->model.scene : map != nullptr ? map->scene : nullptr;
        // The room goes along only with the model's own scene; a cast in the map's scene gets
        // none.
        eRoom* room = entity->model.scene != nullptr ? entity->model.room : nullptr;
        auto prepare = [&](eQueryHead& head) {
            // Without these exclusions the sweep could hit the shooter or the projectile itself,
            // as it starts inside or near them.
            head.AddExclusion(RootOf(shooter));
            if (shooter != entity) head.AddExclusion(RootOf(entity));
            head.skipSensors = shared->queryFlag == 0 ? 1 : 0;
        };
        if (sphere) {
            eSphereQuery query;
            eSphereCast(query, p0, p1, shared->sphereRadius, shared->collisionMask, eSphereQuery::kModeCast);
            prepare(query);
            found = query.Cast(scene, room);
            hit = query.hit;
        } else {
            eCollisionQuery query;
            query.InitRay(p0, p1, shared->collisionMask, false);
            prepare(query);
            found = query.CastRay(scene, room);
            hit = query.hit;
        }
        // With kIgnoresHits the sweep still runs, but its result is dropped: no event is sent and
        // the full path is flown.
        if (!found || (shared->projectileFlags & gcProjectileControllerTemplate::kIgnoresHits) != 0) {
            at = p1;
        } else {
            cTransform contact;
            contact.rotation.SetFromDirection(hit.normal);
            contact.translation = hit.point;
            cObjectHandle surfaceHandle;
            surfaceHandle.value = hit.surfaceHandle;
            gcSurface* surface = gcSurface::Cast(surfaceHandle.Get());
            cBase* touched = hit.geom != nullptr && hit.geom->owner != nullptr ? hit.geom->owner : hit.geom;
            gcEventContext context(entity, touched, &contact);
            // The surface's event runs only where the entity is locally controlled, while the
            // entity's own hit event below is sent either way.
            if (surface != nullptr && entity->IsLocallyControlled()) {
                gcEventParams params;
                params.InitWithArguments(0.0f, 0.0f, 0.0f, 0.0f);
                gcStatementList::RunWithArgs(&surface->events[gcSurface::OnTouchedProjectile], &context, &params);
            }
            gcEventParams params;
            // The first argument is the cosine between normal and path: -1 for a head-on hit, near
            // 0 for a graze.
            params.InitWithArguments(hit.normal.Dot(u), 0.0f, 0.0f, 0.0f);
            entity->SendInternalEvent(true, 2, kProjectileHitEntry, context, params);
            // A sensor surface gets its events but doesn't stop or slow the projectile.
            if (surface != nullptr && (surface->eSurface::flags & eSurface::kSensor) != 0) {
                at = p1;
            } else {
                // The sphere's centre at contact lies the hit distance along the path.
                at = sphere ? Sum(p0, Scaled(u, hit.distance)) : Sum(hit.point, Scaled(hit.normal, 0.0005f));
                s *= shared->restitution;
                if (std::fabs(s) <= kRestSpeed) s = 0.0f;
                if (entity->IsDestroyed()) {
                    s = 0.0f;
                } else {
                    // Mirrors the direction at the surface. With u (0.6, 0, -0.8) and normal (0,
                    // 0, 1), k is -1.6 and u becomes (0.6, 0, 0.8).
                    const float k = 2.0f * u.Dot(hit.normal);
                    u = cVector3{u.x - k * hit.normal.x, u.y - k * hit.normal.y, u.z - k * hit.normal.z, 0.0f};
                }
            }
        }
    }
    // Covers the sensor branch too, where the events may also have destroyed the entity. Neither
    // homing nor the transform step runs after that.
    if (entity->IsDestroyed()) {
        state.velocity = cVector3{0.0f, 0.0f, 0.0f, 0.0f};
        return;
    }
    Home(*shared, at, dt, u, s);
    cTransform transform = current;
    if ((shared->projectileFlags & gcProjectileControllerTemplate::kFacesTravel) != 0) {
        // A zero direction can't give a rotation, so the current one stays.
        if (u.x != 0.0f || u.y != 0.0f || u.z != 0.0f) transform.rotation.SetFromDirection(u);
    } else {
        cVector3 angles{0.0f, 0.0f, 0.0f, 0.0f};
        SmoothFacing(angles, ticks);
        transform.rotation.SetFromEulerVector(angles);
    }
    const cVector3 moved{at.x - p0.x, at.y - p0.y, at.z - p0.z, 0.0f};
    // Tiny shifts are dropped and the exact start is kept, so a projectile held against a surface
    // doesn't creep.
    transform.translation = Length(moved) <= kRestSpeed ? p0 : at;
    TransformStep(ticks, transform);
    // Stored last, so whatever the hit events or TransformStep wrote to this velocity is
    // overwritten.
    state.velocity = Scaled(u, s);
}
