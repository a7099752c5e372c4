// The biped's world step, its shape sweeps and the contact callbacks.
#include "cCore/cMath.h"
#include "engine/physics/eBipedController.h"
#include "engine/physics/eCollisionHandler.h"
#include "engine/physics/eContactCollector.h"
#include "engine/physics/ePhysicsWorld.h"
#include "engine/physics/eShape.h"
#include "engine/physics/eSimulatedController.h"
#include "engine/physics/eSphereQuery.h"
#include "engine/world/eSurface.h"

#include <cmath>

namespace {

constexpr float kTickSeconds = 1.0f / 600.0f;
// Compared with squared lengths, so moves up to 0.001 units long count as none.
constexpr float kMinMove = 0.000001f;  // squared
constexpr float kSteep = 5.0f;         // degrees; flatter contacts are walls

cVector3 Zero() {
    return cVector3{0.0f, 0.0f, 0.0f, 0.0f};
}

// A contact without a surface is an ordinary solid one.
bool IsSensor(const eSurface* surface) {
    return surface != nullptr && (surface->flags & eSurface::kSensor) != 0;
}
bool Has(const eSurface* surface, uint32_t flag) {
    return surface != nullptr && (surface->flags & flag) != 0;
}

// Null also when the model call is not set; such geometry is then handled as plain, partless
// geometry.
eDynamicModel* AsModel(cBase* geometry) {
    const ePhysicsModelCalls& calls = GetPhysicsModelCalls();
    return geometry != nullptr && calls.asDynamicModel != nullptr ? calls.asDynamicModel(geometry) : nullptr;
}

// The frame of what a contact touched: its body's for a model, else its world matrix.
cTransform TouchedFrame(cBase* geometry, int32_t part) {
    const ePhysicsModelCalls& calls = GetPhysicsModelCalls();
    cTransform frame;
    // Identity remains the answer for null geometry or when the call needed is not set.
    frame.SetIdentity();
    if (AsModel(geometry) != nullptr) {
        if (calls.getBodyMatrix != nullptr) calls.getBodyMatrix(geometry, part, &frame);
    } else if (geometry != nullptr && calls.getGeomWorldMatrix != nullptr) {
        calls.getGeomWorldMatrix(geometry, &frame);
    }
    return frame;
}

// Angle of the normal above the horizontal: z of 1 gives 90 (floor), 0.5 gives 30, 0 gives 0
// (wall) and -1 gives -90 (ceiling). It is measured against world z even when the biped has a
// custom down.
float Elevation(const cVector3& normal) {
    return AsinDegrees(normal.z);
}

}  // namespace

// The sweeps exclude this geometry, since the shape starts inside its own body and would otherwise
// collide with it.
cBase* eBipedController::OwnGeometry() const {
    const ePhysicsModelCalls& calls = GetPhysicsModelCalls();
    return model != nullptr && calls.modelAsGeometry != nullptr ? calls.modelAsGeometry(model) : nullptr;
}

// A later contact replaces an earlier one, so the last walkable contact is the ground.
// groundTransform is refreshed just for models; GetPlatformMotion returns before reading it for
// other ground.
void eBipedController::TakeGround(const eHandlerContact& contact) {
    groundObject = contact.geom;
    if (AsModel(contact.geom) != nullptr) {
        groundPart = contact.partIndex;
        groundTransform = TouchedFrame(contact.geom, contact.partIndex);
    } else {
        groundPart = -1;
    }
}

// A surface that is no conveyor leaves the drift of an earlier contact in place. Heading 0 drives
// along +y and heading 90 along -x, so heading 90 at speed 2 gives (-2, 0, 0).
void eBipedController::TakeConveyor(const eHandlerContact& contact) {
    const eSurface* surface = contact.surface;
    if (!Has(surface, eSurface::kConveyor)) return;
    const float h = surface->conveyorHeading;
    cVector3 drift{-SinDegrees(h) * surface->conveyorSpeed, CosDegrees(h) * surface->conveyorSpeed, 0.0f,
                   0.0f};
    // A relative heading turns with the touched object, so the drift is rotated by that object's
    // frame.
    if (Has(surface, eSurface::kRelativeHeading)) {
        const cTransform frame = TouchedFrame(contact.geom, contact.partIndex);
        cVector3 turned;
        turned.SetRotated(drift, frame.rotation);
        drift = turned;
    }
    driftVelocity = drift;
    driftVelocity.w = 0.0f;
}

// Keeps the first point and normal for each pair of owner and surface, up to kMaxContacts, and
// asks the world to push simulated bodies. The push does not depend on the list: a contact already
// known, or one that no longer fits, still pushes.
void eBipedController::RecordContacts(eContactBlock*, void* context, eHandlerContact* list, int32_t count) {
    eBipedController& biped = *static_cast<eBipedController*>(context);
    const ePhysicsModelCalls& calls = GetPhysicsModelCalls();
    for (int32_t i = 0; i < count; ++i) {
        const eHandlerContact& c = list[i];
        bool known = false;
        for (int32_t k = 0; k < biped.contactCount && !known; ++k) {
            known = biped.contacts[k].owner == c.owner && biped.contacts[k].surface == c.surface;
        }
        if (!known && biped.contactCount < kMaxContacts) {
            biped.contacts[biped.contactCount++] = ContactRecord{c.point, c.normal, c.owner, c.surface};
        }
        eDynamicModel* touched = AsModel(c.geom);
        cArray<eCollisionBody>* bodies =
            touched != nullptr && calls.getBodies != nullptr ? calls.getBodies(touched) : nullptr;
        // Geometry that is no model, or a part index outside the model's bodies, has nothing to
        // push.
        if (bodies == nullptr || c.partIndex < 0 || c.partIndex >= bodies->GetCount()) continue;
        eCollisionBody& body = (*bodies)[c.partIndex];
        if (eSimulatedController::Cast(body.owner) == nullptr) continue;
        // The push is queued with the world instead of changing the other body in the middle of a
        // sweep.
        if (ePhysicsWorld* world = GetPhysicsWorld())
            world->QueueContactPush(biped.GetActiveBody(), &body, c.point, c.normal);
    }
}

// Called by a running sweep with the contacts it met. It records them, sorts them into ground,
// steep or wall by their elevation, and may add planes to the block that change how the sweep
// slides on.
void eBipedController::OnMoveContacts(eContactBlock* block, void* context, eHandlerContact* list,
                                      int32_t count) {
    eBipedController& biped = *static_cast<eBipedController*>(context);
    RecordContacts(block, context, list, count);
    // The limit is a slope angle but contacts are judged by their normal: a limit of 50 makes
    // normals from 40 degrees upward walkable.
    const float walkable = 90.0f - biped.slopeLimit;
    for (int32_t i = 0; i < count; ++i) {
        const eHandlerContact& c = list[i];
        // Sensors are recorded above but neither carry nor block anything here.
        if (IsSensor(c.surface)) continue;
        if (biped.customDown != 0 && !Has(c.surface, eSurface::kNoCustomDown))
            biped.accumulatedNormals.Add(c.normal);
        biped.TakeConveyor(c);
        const float a = Elevation(c.normal);
        // With the limit at 50, a normal at 60 degrees is ground, 20 is steep, 2 is a wall and
        // sets nothing, and -30, an overhang, also counts as steep.
        if (a >= walkable) {
            biped.TakeGround(c);
            if (Has(c.surface, eSurface::kSpecial)) {
                biped.specialSurfaceFlag = 1;
                biped.specialSurface = c.surface;
            }
        } else if (std::fabs(a) >= kSteep) {
            biped.steepContact = 1;
        }
    }
    // The length test avoids normalising a zero sum, which opposite normals can give. With a
    // custom down, or on a special surface, no slope planes are added.
    if (biped.customDown != 0) {
        if (biped.accumulatedNormals.LengthSquared() > 0.0f) biped.accumulatedNormals.Normalise();
    } else if (block != nullptr && biped.specialSurfaceFlag == 0) {
        // Walkable slopes act as flat floor, steeper ones as walls.
        block->AddSlopePlanes(walkable, 90.0f, 90.0f, true);
        block->AddSlopePlanes(0.0f, walkable, 0.0f, true);
    }
}

// Looks for walkable ground alone: unlike OnMoveContacts it records no contacts, pushes nothing
// and leaves the steep and special flags as the fall set them.
void eBipedController::OnProbeContacts(eContactBlock*, void* context, eHandlerContact* list, int32_t count) {
    eBipedController& biped = *static_cast<eBipedController*>(context);
    const float walkable = 90.0f - biped.slopeLimit;
    for (int32_t i = 0; i < count; ++i) {
        const eHandlerContact& c = list[i];
        if (IsSensor(c.surface) || Elevation(c.normal) < walkable) continue;
        biped.TakeGround(c);
        biped.TakeConveyor(c);
    }
}

// Works out where the shape gets to and leaves the body where it is; Step chains these results and
// places the body once at the end. The collector must already hold the geometry to test against.
cVector3 eBipedController::SweepShape(const eContactCollector* collector, const cVector3& start,
                                      const cVector3& displacement, bool sliding,
                                      void (*callback)(eContactBlock*, void*, eHandlerContact*, int32_t),
                                      const cBase* extraObject, int32_t extraPart) {
    const eCollisionBody* body = GetActiveBody();
    // Displacements of 0.001 or less are dropped. In a step of 10 ticks (1/60 s) that means speeds
    // up to 0.06 units per second do not move the shape.
    if (body == nullptr || displacement.LengthSquared() <= kMinSweep * kMinSweep) return start;
    auto* handler = static_cast<eSweptVolumeCollisionHandler*>(body->shape->GetSweptHandler(start));
    if (handler == nullptr) return start;
    handler->Prepare(sliding ? eCollisionHandler::kSliding : 0u, collector, callback, this);
    handler->AddExclusion(OwnGeometry(), -1, 1);
    // Used while a platform carries the biped, so that the platform cannot block the motion it
    // causes.
    if (extraObject != nullptr) handler->AddExclusion(extraObject, extraPart, 1);
    cVector3 end;
    end.SetAdd(start, displacement);
    handler->SetSegment(start, end);
    handler->Run();
    // Run advances the handler's start to the place reached, so it is read back from there.
    cVector3 reached = handler->start;
    reached.w = start.w;
    return reached;
}

// Finds overlap with geometry that is not static and moves the shape out of it. Step has already
// checked the active body, which is used here without a test.
cVector3 eBipedController::Depenetrate(const eContactCollector* collector, const cVector3& position) {
    const eCollisionBody* body = GetActiveBody();
    auto* handler = static_cast<eEmbedVolumeCollisionHandler*>(body->shape->GetEmbedHandler(position));
    if (handler == nullptr) return position;
    handler->Prepare(eCollisionHandler::kSkipStatic, collector, &eBipedController::RecordContacts, this);
    handler->AddExclusion(OwnGeometry(), -1, 1);
    if (handler->Run() == 0) return position;
    const cVector3 push = handler->GetPush();
    if (push.LengthSquared() <= kMinMove) return position;
    // The push is itself swept, so leaving one object does not carry the shape through another.
    return SweepShape(collector, position, push, true, &eBipedController::OnMoveContacts, nullptr, -1);
}

// Treats p as fixed to the ground part and works out how far, and by what turn, the part has
// carried it since groundTransform was taken. Both results stay neutral when nothing carries the
// biped.
void eBipedController::GetPlatformMotion(const cVector3& p, cVector3* outDisplacement,
                                         cMatrix3* outRotation) const {
    *outDisplacement = Zero();
    outRotation->SetIdentity();
    const ePhysicsModelCalls& calls = GetPhysicsModelCalls();
    if (AsModel(groundObject) == nullptr || down.z > 0.0f || calls.getGeomController == nullptr) return;
    const ePhysicsController* driver = calls.getGeomController(groundObject);
    // Ground driven by a simulation or by another biped does not carry.
    if (eSimulatedController::Cast(driver) != nullptr || eBipedController::Cast(driver) != nullptr) return;
    cTransform before = groundTransform, now = TouchedFrame(groundObject, groundPart);
    // Without scale or skew in the rotations, the transpose further down is a true inverse.
    before.rotation.Orthonormalise();
    now.rotation.Orthonormalise();
    cVector3 local, carried;
    // A part that went from (0, 0, 0) to (1, 0, 0) without turning takes p = (3, 0, 2) to (4, 0,
    // 2), a displacement of (1, 0, 0).
    local.SetInverseTransformed(p, before);
    now.TransformPoint(local, carried);
    outDisplacement->SetSubtract(carried, p);
    outDisplacement->w = 0.0f;
    cMatrix3 inverse;
    inverse.SetTranspose(before.rotation);
    // Undoing the old rotation and applying the new one leaves just the turn made since the touch.
    outRotation->SetProduct(inverse, now.rotation);
}

// Matters when the last ground was found by the probe, with a gap below the shape; a biped
// touching its ground directly is carried in full. If the platform and the wanted move do not both
// rise, the platform's motion is dropped.
void eBipedController::LimitPlatformRise(cVector3* displacement, cVector3* platform) const {
    if (probeGround == 0) return;
    if (platform->z > 0.0f && displacement->z > 0.0f) {
        // The platform first closes the gap and just the rest counts against the wanted rise: a
        // platform rise of 0.5, a gap of 0.2 and a wanted rise of 1.0 leave 0.7.
        const float beyond = platform->z - probeGap;
        if (beyond > 0.0f) displacement->z -= beyond;
        if (displacement->z < 0.0f) displacement->z = 0.0f;
        platform->z = 0.0f;
        return;
    }
    *platform = Zero();
}

// The sweeps run in a fixed order, each starting where the previous one ended: platform, push out,
// wanted move, fall, probe. Ground, drift and special surface from the last step are used first
// and then cleared, so that the later sweeps can set them afresh.
void eBipedController::Step(int32_t ticks, float gravity) {
    if (ticks <= 0) return;
    eCollisionBody* body = GetActiveBody();
    if (body == nullptr || (body->flags & eCollisionBody::kMoved) == 0 ||
        (body->flags & eCollisionBody::kNoPairSearch) != 0) {
        return;
    }
    // Only a world steps its bipeds; its collector holds what the step may touch.
    ePhysicsWorld* world = GetPhysicsWorld();
    if (world == nullptr) return;
    const ePhysicsModelCalls& calls = GetPhysicsModelCalls();
    if (model != nullptr && calls.updateTransform != nullptr) calls.updateTransform(model);
    contactCount = 0;
    const float dt = float(ticks) * kTickSeconds;
    const cVector3 p = body->transform.translation;

    // 1, 2: the target; a ghost goes there through everything.
    cVector3 target = p;
    target.AddScaled(velocity, dt);
    target.AddScaled(driftVelocity, dt);
    // A ghost keeps no ground and no fall speed, and since contactCount was cleared above it
    // reports no contacts.
    if (ghost != 0) {
        verticalSpeed = 0.0f;
        PlaceBody(body, target);
        body->transform.rotation = desiredRotation;
        groundObject = nullptr;
        groundPart = -1;
        return;
    }

    // 3, 4: the platform's motion and the wanted one.
    cVector3 platform;
    cMatrix3 platformRotation;
    // Needs groundObject, groundPart and groundTransform from the last step, so it must run before
    // they are cleared below.
    GetPlatformMotion(p, &platform, &platformRotation);
    cVector3 d;
    d.SetSubtract(target, p);
    d.w = 0.0f;
    LimitPlatformRise(&d, &platform);

    // 5: what the whole step may reach.
    cVector3 m = d;
    // Gravity enters whole here, not times dt, which gives the reach room: at rest with gravity
    // 9.8 and dt 1/60 this allows 0.163 units, while the fall at normal scale is about 0.003.
    m.AddScaled(down, dt * (verticalSpeed + gravity));
    eContactCollector* collector = &world->bipedContacts;
    collector->Clear();
    eScene* scene = nullptr;
    eRoom* room = nullptr;
    if (model != nullptr && calls.getModelPlace != nullptr) calls.getModelPlace(model, &scene, &room);
    eQueryHead exclusions;
    exclusions.InitHead(collisionMask);
    exclusions.AddExclusion(OwnGeometry());
    cVector3 centre = p;
    centre.Add(m);
    // Centred on the end of the move with twice its length as margin, so the sphere also covers
    // the shape at its start.
    const cSphere reach{centre.x, centre.y, centre.z, 2.0f * m.Length() + body->shape->boundingRadius};
    // Fills the collector that the sweeps below share; they do not search the world again.
    CullSphere(scene, room, reach, collisionMask, 0, &exclusions, collector);

    // 6 to 9: carried, pushed out, then the wanted move.
    cVector3 at = p;
    if (platform.LengthSquared() > 0.0f) {
        at = SweepShape(collector, at, platform, true, &OnMoveContacts, groundObject, groundPart);
    }
    at = Depenetrate(collector, at);
    // Cleared after the platform sweep has used them, so that ground counts as found just when the
    // wanted move, the fall or the probe meets it.
    groundObject = nullptr;
    groundPart = -1;
    if (customDown != 0) accumulatedNormals = Zero();
    // On a special surface the wanted move is skipped, leaving the biped to gravity.
    if (specialSurfaceFlag == 0) at = SweepShape(collector, at, d, true, &OnMoveContacts, nullptr, -1);

    // 10: gravity.
    if (noGravity != 0) {
        verticalSpeed = 0.0f;
    } else {
        float g = gravity;
        if (specialSurfaceFlag != 0 && specialSurface != nullptr) g *= specialSurface->gravityFactor;
        const float scale = eBipedControllerTemplate::Cast(controllerTemplate) != nullptr
                                ? eBipedControllerTemplate::Cast(controllerTemplate)->gravityScale
                                : 1.0f;
        // Positive speed runs along down: with gravity 9.8, scale 1 and dt 1/60 each step adds
        // about 0.163.
        verticalSpeed += dt * scale * g;
        if (specialSurfaceFlag != 0 && specialSurface != nullptr) {
            verticalSpeed = std::fmax(verticalSpeed, dt * specialSurface->minimumFallSpeed);
        }
    }
    // Gravity above still needed the old special surface. From here on the fall and the probe
    // decide what the next step, IsFalling and IsSliding will see.
    steepContact = 0;
    specialSurfaceFlag = 0;
    specialSurface = nullptr;
    driftVelocity = Zero();

    // 11 to 13: the fall, the new down and the speed actually fallen.
    const cVector3 q = at;
    // Saved because the fall gathers and normalises its own sum; the two are joined below with
    // equal weight.
    const cVector3 sideNormals = accumulatedNormals;
    if (customDown != 0) accumulatedNormals = Zero();
    // Kept because verticalSpeed is soon replaced by the speed actually fallen, while the body's
    // velocity is to show this one.
    const float usedSpeed = verticalSpeed;
    cVector3 fall;
    fall.SetScaled(down, dt * verticalSpeed);
    at = SweepShape(collector, at, fall, true, &OnMoveContacts, nullptr, -1);
    if (customDown != 0) {
        cVector3 sum;
        sum.SetAdd(sideNormals, accumulatedNormals);
        sum.w = 0.0f;
        // Down turns against the surfaces touched: normals (0, 0, 1) and (1, 0, 0) give about
        // (-0.71, 0, -0.71). With no contact the sum is zero and down stays as it was.
        if (sum.Normalise() > 0.0f) down.SetNegated(sum);
    }
    if (noGravity == 0) {
        cVector3 fallen;
        fallen.SetSubtract(at, q);
        // Takes the speed from the distance really covered, so gravity does not build up while the
        // biped stands: a blocked fall gives 0, and 0.05 units in 1/60 s gives 3.
        verticalSpeed = std::fabs(down.Dot(fallen)) * down.Length() / dt;
    }

    // 14: the ground probe, downward by the shape's radius.
    probeGap = 0.0f;
    probeGround = 0;
    // Runs when neither the wanted move nor the fall found ground. It goes along world -z, even
    // with a custom down.
    if (groundObject == nullptr) {
        float radius = body->shape->boundingRadius;
        body->shape->GetRadius(&radius);
        const cVector3 probe{0.0f, 0.0f, -radius, 0.0f};
        // The end is used just to measure the gap, for example 2.0 - 1.8 = 0.2; the biped itself
        // stays at the height it reached.
        const cVector3 end = SweepShape(collector, at, probe, false, &OnProbeContacts, nullptr, -1);
        if (groundObject != nullptr) {
            probeGround = 1;
            probeGap = at.z - end.z;
        }
    }

    // 15: the body's new place.
    cVector3 moved;
    moved.SetSubtract(at, p);
    moved.w = 0.0f;
    // A total move of 0.001 or less is not applied, so the body keeps its place and is just
    // turned.
    if (moved.LengthSquared() > kMinMove) {
        // This is the wanted velocity plus the fall speed before blocking, not the distance
        // covered over time.
        body->linearVelocity = velocity;
        body->linearVelocity.AddScaled(down, usedSpeed);
        body->linearVelocity.w = 0.0f;
        PlaceBody(body, at);
        cMatrix3 rotation;
        rotation.SetProduct(platformRotation, desiredRotation);
        // With the ordinary down just the heading survives, so a tilting platform turns the biped
        // but does not lean it over; with a custom down the full rotation stays.
        if (customDown == 0) rotation.SetFromHeading(rotation.GetHeading());
        body->transform.rotation = rotation;
    } else {
        body->transform.rotation = desiredRotation;
    }
}
