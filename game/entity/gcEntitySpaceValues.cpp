/*
 * Script values that measure where an entity, or one of its bones, stands in relation to something
 * else: as an angle, as a distance or as a place and size on the screen. Each Evaluate resolves
 * the target entity, takes a bone position or a vector from it to the chosen goal, and reduces
 * that to one float picked by a mode or axis. Missing entities, points, event locations or cameras
 * end the work early with a fixed number. Results are computed afresh on each call, though the nav
 * mesh height can reuse and update the location kept in the entity's movement state, and the
 * on-screen test writes to the running event's parameters.
 */
#include "game/entity/gcEntitySpaceValues.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cMath.h"
#include "cCore/cMatrix3.h"
#include "cCore/cTypeTable.h"
#include "engine/physics/eBipedController.h"
#include "engine/physics/eSimulatedController.h"
#include "engine/video/eCamera.h"
#include "engine/world/nav/eNavMesh.h"
#include "engine/world/path/ePoint.h"
#include "game/entity/gcAimSolvers.h"
#include "game/script/gcScriptFrame.h"

#include <cmath>

BRZ_IMPLEMENT_CLASS(gcValEntityDirection, gcValue, TypeId::gcValEntityDirection);
BRZ_IMPLEMENT_CLASS(gcValEntityDistance, gcValue, TypeId::gcValEntityDistance);
BRZ_IMPLEMENT_CLASS(gcValEntityScreenValue, gcValue, TypeId::gcValEntityScreenValue);

namespace {

// World up is +z; the circle offset builds its sideways axis from it.
const cVector3 kUp{0.0f, 0.0f, 1.0f, 0.0f};

// The event location of the running event, or null.
const cTransform* EventLocation() {
    const gcEventContext* context = gcScriptFrame::GetContext();
    return context != nullptr ? context->eventLocation : nullptr;
}

// found tells a missing point from one that lies at the origin, so callers must test it before
// using the zero vector.
cVector3 PointPosition(gcDesiredPoint& reference, bool& found) {
    const ePoint* point = ePoint::Cast(reference.FindTarget(1));
    found = point != nullptr;
    return found ? point->transform.translation : cVector3{0.0f, 0.0f, 0.0f, 0.0f};
}

// Turns a world vector into the axes of the frame. The frame's position plays no part in a
// rotation, so this suits directions and differences, not points.
cVector3 InverseRotated(const cVector3& v, const cTransform& frame) {
    cVector3 out;
    out.SetInverseRotated(v, frame);
    return out;
}

// The linear velocity of the model's active physics controller when it is
// a simulated or a biped controller.
bool PhysicsVelocity(const eDynamicModel& model, cVector3& out) {
    const ePhysicsController* active = model.GetActiveController();
    // Other controller types count as having no velocity, and the caller then picks its own
    // fallback.
    if (active == nullptr || (eSimulatedController::Cast(active) == nullptr && eBipedController::Cast(active) == nullptr)) {
        return false;
    }
    cVector3 angular;
    // The call delivers both velocities; the angular one is dropped.
    active->GetVelocities(0, &out, &angular);
    return true;
}

// The model's radius in world units, shared by the circle offset, the world size and the screen
// size.
float GeomSize(const eDynamicModel& model) { return model.radius * model.scale; }

// The name and the index expression's text after a ".", nothing when both are empty.
void AppendBone(std::string& text, const cNameKey& name, const gcOperand& index) {
    // The parts are joined before the dot is added, so that an empty result leaves no stray dot.
    // The name "Hand" with an index that prints as 2 gives ".Hand2".
    std::string joined(name.text, name.length);
    if (index.IsSet()) index.Get()->AppendText(joined);
    if (joined.empty()) return;
    text += '.';
    text += joined;
}

}  // namespace

// ---- gcValEntityDirection ----

void gcValEntityDirection::Write(cObjectStream& stream) const {
    // The order is the stored format. camera and bone.number stand at the end, away from the
    // fields they belong with, because Read expects them only from versions 10 and 11; moving them
    // would break the reading of older chunks.
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcValue::Write(stream);
    chunk.WriteUInt32(mode);
    target.Write(stream);
    second.Write(stream);
    bone.name.Write(chunk);
    secondBone.name.Write(chunk);
    secondBone.number.WriteInChunk(chunk);
    chunk.WriteUInt32(lead);
    speed.WriteInChunk(chunk);
    gravity.WriteInChunk(chunk);
    chunk.WriteUInt32(towards);
    point.Write(stream);
    chunk.WriteBool(relative);
    offset.WriteInChunk(chunk);
    chunk.WriteBool(highArc);
    chunk.WriteBool(arcCorrection);
    chunk.WriteUInt32(offsetMode);
    angle.WriteInChunk(chunk);
    camera.Write(stream);
    bone.number.WriteInChunk(chunk);
    chunk.End();
}

bool gcValEntityDirection::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    // A failure here ends the read at once. Further down each Read call stands left of &&, so a
    // failed operand does not stop the ones after it from being taken off the stream.
    if (!chunk.Open(stream, kOldestVersion, kVersion) || !gcValue::Read(stream, pool)) return chunk.Abandon();
    mode = chunk.ReadUInt32();
    bool ok = target.Read(stream, pool);
    ok = second.Read(stream, pool) && ok;
    bone.name.Read(chunk);
    secondBone.name.Read(chunk);
    ok = secondBone.number.ReadInChunk(chunk) && ok;
    lead = chunk.ReadUInt32();
    ok = speed.ReadInChunk(chunk) && ok;
    ok = gravity.ReadInChunk(chunk) && ok;
    towards = chunk.ReadUInt32();
    ok = point.Read(stream, pool) && ok;
    relative = chunk.ReadBool();
    ok = offset.ReadInChunk(chunk) && ok;
    highArc = chunk.ReadBool();
    arcCorrection = chunk.ReadBool();
    offsetMode = chunk.ReadUInt32();
    ok = angle.ReadInChunk(chunk) && ok;
    if (chunk.version >= 10) {
        ok = camera.Read(stream, pool) && ok;
    } else {
        // Chunks before version 10 hold no camera, so the entity camera is chosen for them.
        camera.mode = gcDesiredCamera::kEntityCamera;
    }
    if (chunk.version >= 11) {
        ok = bone.number.ReadInChunk(chunk) && ok;
    } else {
        // Clearing matters when the value is read into again: an index from before must not
        // survive a chunk that has none.
        bone.number.Clear();
    }
    return chunk.End() && ok;
}

void gcValEntityDirection::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                           void* context2) {
    gcValue::VisitReferences(mask, parent, callback, context, context2);
    target.VisitReferences(mask, this, callback, context, context2);
    second.VisitReferences(mask, this, callback, context, context2);
    point.VisitReferences(mask, this, callback, context, context2);
    camera.VisitReferences(mask, this, callback, context, context2);
    // The list names all six operands, bone indices included; a new operand has to be added here
    // or its references go unvisited.
    for (const gcOperand* operand : {&bone.number, &secondBone.number, &speed, &gravity, &offset, &angle}) {
        VisitOperand(operand->Get(), mask, this, callback, context, context2);
    }
}

void gcValEntityDirection::CopyFrom(const cBase* other) {
    const gcValEntityDirection* from = Cast(other);
    if (from == nullptr || from == this) return;
    // Covers the same fields as Write; a field added there belongs here too.
    mode = from->mode;
    target.CopyFrom(&from->target);
    second.CopyFrom(&from->second);
    point.CopyFrom(&from->point);
    camera.CopyFrom(&from->camera);
    bone.CopyFrom(from->bone);
    secondBone.CopyFrom(from->secondBone);
    towards = from->towards;
    lead = from->lead;
    offsetMode = from->offsetMode;
    speed.Assign(from->speed);
    gravity.Assign(from->gravity);
    offset.Assign(from->offset);
    angle.Assign(from->angle);
    relative = from->relative;
    highArc = from->highArc;
    arcCorrection = from->arcCorrection;
}

// Finds the world vector from the source's bone to the goal that towards names, then applies the
// offset. The vector keeps its full length, since Evaluate needs the distance for the launch
// pitch. False means that the goal, or the entity a circle offset needs, is missing.
bool gcValEntityDirection::FindOffset(gcEntity& source, const cTransform& frame, const cNameKey& boneName,
                                      float launchSpeed, cVector3& out) {
    switch (towards) {
        // With no goal the bone's own forward axis stands in. It is a direction rather than a
        // distance, so an offset or a launch pitch works on a goal just ahead of the bone.
        case kForward: out = frame.rotation.row1; break;
        case kSecondEntity: {
            gcEntity* other = AsEntity(second.GetEntity(1));
            if (other == nullptr) return false;
            const cNameKey otherBone = secondBone.Resolve();
            // With lead set, the launch speed enters the aim at the other entity; otherwise the
            // straight line between the two bones is used.
            if (lead != 0) {
                (void)source.AimAtEntityPoint(boneName.text, other, otherBone.text, launchSpeed, out);
            } else {
                out = source.GetVectorToEntity(boneName, *other, otherBone);
            }
            break;
        }
        case kPoint: {
            bool found = false;
            const cVector3 at = PointPosition(point, found);
            if (!found) return false;
            out = source.GetVectorToPoint(boneName, at);
            break;
        }
        case kEventLocation: {
            const cTransform* location = EventLocation();
            if (location == nullptr) return false;
            out = source.GetVectorToPoint(boneName, location->translation);
            break;
        }
        case kCamera: {
            const eCamera* view = camera.FindCamera(1);
            if (view == nullptr) return false;
            out = source.GetVectorToPoint(boneName, view->view.translation);
            break;
        }
        default: return false;
    }
    // Offsets apply to whatever the switch produced, the forward axis included.
    if (offsetMode == kHeightOffset) {
        out.z += offset.Evaluate();
    } else if (offsetMode == kCircleOffset) {
        // The circle is sized by the second entity, which must exist even when towards names
        // another goal or offset gives the radius.
        const gcEntity* other = AsEntity(second.GetEntity(1));
        if (other == nullptr) return false;
        // An empty offset makes the circle as large as the second entity's model.
        const float radius = offset.IsSet() ? offset.Evaluate() : GeomSize(other->model);
        // A radius of zero or less leaves the vector pointing at the centre.
        if (radius > 0.0f) {
            const float around = angle.Evaluate();
            cVector3 d = out;
            // A copy is normalised, because out must keep its length while side and up need a unit
            // direction to stand square to.
            d.Normalise();
            cVector3 side;
            side.SetCross(d, kUp);
            side.Normalise();
            cVector3 up;
            up.SetCross(side, d);
            // The angle runs round a circle facing the source. With radius 2, angle 0 moves the
            // goal by 2 along up and 0 along side; angle 90 moves it by 0 along up and -2 along
            // side.
            out.AddScaled(up, CosDegrees(around) * radius);
            out.AddScaled(side, SinDegrees(-around) * radius);
        }
    }
    return true;
}

float gcValEntityDirection::Evaluate() {
    gcEntity* source = TargetEntity(1);
    if (source == nullptr) return 0.0f;
    const cNameKey boneName = bone.Resolve();
    const cTransform frame = source->GetBoneFrame(boneName);
    // Roll comes from the bone's frame alone, so it is answered before a goal is looked for and
    // works without one.
    if (mode == kRoll) return MatrixRollDegrees(frame.rotation);
    const float launchSpeed = speed.Evaluate();
    cVector3 d;
    // A missing goal gives 0.0 in the remaining modes, the physics ones included, although those
    // do not use the vector itself.
    if (!FindOffset(*source, frame, boneName, launchSpeed, d)) return 0.0f;
    // The full vector is kept before d is normalised, because the launch pitch depends on how far
    // away the goal is.
    const cVector3 reach = d;
    d.Normalise();
    if (gravity.IsSet()) {
        const float g = gravity.Evaluate();
        // An empty or zero gravity means a straight flight, so the direct direction stands.
        if (g != 0.0f) {
            cVector3 aim = frame.translation;
            // Start plus vector gives back the goal as a world position, with any offset included.
            aim.Add(reach);
            const float pitch = SolveLaunchPitch(frame.translation, aim, launchSpeed, g, highArc, arcCorrection);
            // The heading stays as it was and the solved arc replaces the pitch.
            d.SetFromHeadingPitch(Vec3HeadingDegrees(d), pitch);
        }
    }
    // This comes after the launch pitch, which is solved from world positions; turning d into the
    // bone's axes earlier would mix the two frames.
    if (relative) d = InverseRotated(d, frame);
    switch (mode) {
        case kHeading: return Vec3HeadingDegrees(d);
        case kPitch: return Vec3PitchDegrees(d);
        case kPhysicsHeading:
        case kPhysicsPitch: {
            cVector3 v;
            // Without a usable controller the heading reads 0.0 and the pitch -90.0.
            if (!PhysicsVelocity(source->model, v)) return mode == kPhysicsHeading ? 0.0f : -90.0f;
            if (relative) v = InverseRotated(v, frame);
            if (mode == kPhysicsHeading) return Vec3HeadingDegrees(v);
            // The heading does not depend on length, but the pitch is taken from a unit vector
            // here just as it is for d.
            v.Normalise();
            return Vec3PitchDegrees(v);
        }
        default: return 0.0f;
    }
}

void gcValEntityDirection::ToScriptText(std::string& text) const {
    // WordOf picks by mode, so the words must stay in the order of the mode numbers. A relative
    // heading to the event location reads as the target followed by ".RelativeHeadingTo(
    // EventLocation )".
    static const char* const kWords[] = {"Heading", "Pitch", "Roll", "PhysicsHeading", "PhysicsPitch"};
    target.AppendTargetText(text);
    AppendBone(text, bone.name, bone.number);
    text += '.';
    if (relative) text += "Relative";
    text += WordOf(kWords, mode);
    // The forward direction has no goal to name, so the text ends before "To(".
    if (towards == kForward) return;
    text += "To( ";
    switch (towards) {
        case kSecondEntity:
            second.AppendTargetText(text);
            AppendBone(text, secondBone.name, secondBone.number);
            break;
        case kPoint: point.AppendTargetText(text); break;
        case kEventLocation: text += "EventLocation"; break;
        case kCamera:
            text += "Camera[ ";
            camera.AppendText(text);
            text += " ]";
            break;
        default: text += "???"; break;
    }
    text += " )";
}

// ---- gcValEntityDistance ----

void gcValEntityDistance::Write(cObjectStream& stream) const {
    // The order differs from that of gcValEntityDirection: point comes before towards, and both
    // bone indices come last. Read follows it step by step.
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcValue::Write(stream);
    target.Write(stream);
    second.Write(stream);
    point.Write(stream);
    chunk.WriteUInt32(towards);
    bone.name.Write(chunk);
    secondBone.name.Write(chunk);
    chunk.WriteBool(squared);
    chunk.WriteUInt32(axis);
    chunk.WriteBool(relative);
    bone.number.WriteInChunk(chunk);
    secondBone.number.WriteInChunk(chunk);
    chunk.End();
}

bool gcValEntityDistance::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcValue::Read(stream, pool)) return chunk.Abandon();
    bool ok = target.Read(stream, pool);
    ok = second.Read(stream, pool) && ok;
    ok = point.Read(stream, pool) && ok;
    towards = chunk.ReadUInt32();
    bone.name.Read(chunk);
    secondBone.name.Read(chunk);
    squared = chunk.ReadBool();
    axis = chunk.ReadUInt32();
    relative = chunk.ReadBool();
    ok = bone.number.ReadInChunk(chunk) && ok;
    ok = secondBone.number.ReadInChunk(chunk) && ok;
    return chunk.End() && ok;
}

void gcValEntityDistance::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                          void* context2) {
    gcValue::VisitReferences(mask, parent, callback, context, context2);
    target.VisitReferences(mask, this, callback, context, context2);
    second.VisitReferences(mask, this, callback, context, context2);
    point.VisitReferences(mask, this, callback, context, context2);
    VisitOperand(bone.number.Get(), mask, this, callback, context, context2);
    VisitOperand(secondBone.number.Get(), mask, this, callback, context, context2);
}

void gcValEntityDistance::CopyFrom(const cBase* other) {
    const gcValEntityDistance* from = Cast(other);
    if (from == nullptr || from == this) return;
    // Each field that Write stores is copied, both bone indices through CopyFrom of their bones.
    target.CopyFrom(&from->target);
    second.CopyFrom(&from->second);
    point.CopyFrom(&from->point);
    bone.CopyFrom(from->bone);
    secondBone.CopyFrom(from->secondBone);
    towards = from->towards;
    axis = from->axis;
    squared = from->squared;
    relative = from->relative;
}

// Gives the nav location's height minus the point's height, so a point above it gives a negative
// number: location at 10, point at 12, result -2, or 4 when squared. Failure is -1.0, which a
// squared height can never be but a plain one can.
float gcValEntityDistance::HeightOverNavMesh(gcEntity& entity, const cNameKey& boneName) const {
    eNavLocation fresh;
    eNavLocation* location = &fresh;
    cVector3 p;
    gcMovementState* movement = entity.GetCurrentController() != nullptr ? entity.movementState : nullptr;
    // The movement state's location serves only when no bone is named, since the height is then
    // measured from the entity's own position. LocatePoint below then works on the shared location
    // itself, not on a copy.
    if (movement != nullptr && movement->navLocation.IsValid() && boneName.length == 0) {
        location = &movement->navLocation;  // placed again in place
        p = entity.GetTransform().translation;
    } else {
        p = entity.GetBoneFrame(boneName).translation;
        // The search starts at the entity's position even when a bone is named; the bone supplies
        // just the height that is compared.
        fresh.position = entity.GetTransform().translation;
        if (!fresh.Update()) return -1.0f;
    }
    const eNavMesh* mesh = location->GetMesh();
    bool inside = false;
    if (mesh == nullptr || !mesh->LocatePoint(*location, true, inside)) return -1.0f;
    const float height = location->position.z - p.z;
    return squared ? height * height : height;
}

float gcValEntityDistance::Evaluate() {
    gcEntity* entity = TargetEntity(1);
    if (entity == nullptr) return 0.0f;
    const cNameKey boneName = bone.Resolve();
    cVector3 d;
    switch (towards) {
        case kSecondEntity: {
            gcEntity* other = AsEntity(second.GetEntity(1));
            if (other == nullptr) return 0.0f;
            d = entity->GetVectorToEntity(boneName, *other, secondBone.Resolve());
            break;
        }
        case kPoint: {
            bool found = false;
            const cVector3 at = PointPosition(point, found);
            if (!found) return 0.0f;
            d = entity->GetVectorToPoint(boneName, at);
            break;
        }
        case kEventLocation: {
            const cTransform* location = EventLocation();
            if (location == nullptr) return 0.0f;
            d = entity->GetVectorToPoint(boneName, location->translation);
            break;
        }
        // Returns directly, so axis and relative have no effect on this form; squared is applied
        // inside.
        case kHeightOverNavMesh: return HeightOverNavMesh(*entity, boneName);
        default: return 0.0f;
    }
    // The axes are those of the entity, not of the bone as in gcValEntityDirection. Turning the
    // vector leaves its full length unchanged, so this shows in X, Y, Z and XY.
    if (relative) d = InverseRotated(d, entity->GetTransform());
    // A plain component keeps its sign, while squaring loses it: -3 stays -3 or becomes 9.
    const auto result = [this](float component) { return squared ? component * component : component; };
    switch (axis) {
        case kX: return result(d.x);
        case kY: return result(d.y);
        case kZ: return result(d.z);
        // For the vector (3, 4, 12) this gives 13, or 169 squared; the horizontal form below gives
        // 5, or 25.
        case kLength: return squared ? d.LengthSquared() : d.Length();
        case kHorizontalLength:
            // Dropped after the turn above, so with relative set the plane is the entity's own and
            // not the world's.
            d.z = 0.0f;
            return squared ? d.LengthSquared() : d.Length();
        default: return 0.0f;
    }
}

void gcValEntityDistance::ToScriptText(std::string& text) const {
    // The words follow the axis numbers, and the full length has an empty one: it prints
    // "DistanceTo( ", the horizontal form "DistanceToXY( ".
    static const char* const kAxes[] = {"X", "Y", "Z", "", "XY"};
    target.AppendTargetText(text);
    AppendBone(text, bone.name, bone.number);
    text += '.';
    if (relative) text += "Relative";
    text += squared ? "SquaredDistanceTo" : "DistanceTo";
    text += WordOf(kAxes, axis);
    text += "( ";
    switch (towards) {
        case kSecondEntity:
            second.AppendTargetText(text);
            AppendBone(text, secondBone.name, secondBone.number);
            break;
        case kPoint: point.AppendTargetText(text); break;
        case kEventLocation: text += "EventLocation"; break;
        case kHeightOverNavMesh: text += "HeightOverNavMesh"; break;
        default: text += "???"; break;
    }
    text += " )";
}

// ---- gcValEntityScreenValue ----

void gcValEntityScreenValue::Write(cObjectStream& stream) const {
    // The operands mix two routes, target and camera through the stream and the rest through the
    // chunk, so Read must switch between them at the same places.
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcValue::Write(stream);
    target.Write(stream);
    bone.Write(chunk);
    camera.Write(stream);
    chunk.WriteUInt32(mode);
    chunk.WriteUInt32(lead);
    speed.WriteInChunk(chunk);
    reserved.WriteInChunk(chunk);
    height.WriteInChunk(chunk);
    chunk.End();
}

bool gcValEntityScreenValue::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcValue::Read(stream, pool)) return chunk.Abandon();
    bool ok = target.Read(stream, pool);
    bone.Read(chunk);
    ok = camera.Read(stream, pool) && ok;
    mode = chunk.ReadUInt32();
    lead = chunk.ReadUInt32();
    ok = speed.ReadInChunk(chunk) && ok;
    ok = reserved.ReadInChunk(chunk) && ok;
    ok = height.ReadInChunk(chunk) && ok;
    return chunk.End() && ok;
}

void gcValEntityScreenValue::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                             void* context2) {
    gcValue::VisitReferences(mask, parent, callback, context, context2);
    target.VisitReferences(mask, this, callback, context, context2);
    camera.VisitReferences(mask, this, callback, context, context2);
    for (const gcOperand* operand : {&speed, &reserved, &height}) {
        VisitOperand(operand->Get(), mask, this, callback, context, context2);
    }
}

void gcValEntityScreenValue::CopyFrom(const cBase* other) {
    const gcValEntityScreenValue* from = Cast(other);
    if (from == nullptr || from == this) return;
    target.CopyFrom(&from->target);
    bone = from->bone;
    camera.CopyFrom(&from->camera);
    mode = from->mode;
    lead = from->lead;
    speed.Assign(from->speed);
    reserved.Assign(from->reserved);
    height.Assign(from->height);
}

float gcValEntityScreenValue::Evaluate() {
    gcEntity* entity = TargetEntity(1);
    // The fallback is -1.0 here, not 0.0 as in the other two classes. The on-screen mode therefore
    // has three results: 1, 0 and -1 when the entity or camera is missing.
    if (entity == nullptr) return -1.0f;
    // Answered before the camera is looked up, as the world size needs none.
    if (mode == kWorldSize) return GeomSize(entity->model);
    eCamera* view = camera.FindCamera(1);
    if (view == nullptr) return -1.0f;
    cVector3 p = entity->GetBoneFrame(bone).translation;
    // Lead and height exclude each other: with lead set, height is not evaluated.
    if (lead != 0) {
        cVector3 velocity;
        entity->GetVelocity(velocity);
        cVector3 met;
        // The camera acts as a shooter at rest, and met is where a shot at the given speed reaches
        // the moving bone. Without a solution the bone's present position stays in use.
        if (SolveInterceptPoint(view->view.translation, cVector3{0.0f, 0.0f, 0.0f, 0.0f}, p, velocity,
                                speed.Evaluate(), met)) {
            p = met;
        }
    } else {
        p.z += height.Evaluate();
    }
    cVector3 screen;
    // The coordinates are returned in the X and Y modes whether or not the point is inside the
    // view.
    const bool inside = view->WorldToScreen(p, &screen, -1, -1);
    switch (mode) {
        case kScreenX: return screen.x;
        case kScreenY: return screen.y;
        case kWidth:
        case kHeight: {
            float horizontal = 0.0f, vertical = 0.0f;
            view->localFrustum.GetFieldOfView(horizontal, vertical);
            const bool wide = mode == kWidth;
            const float half = TanDegrees((wide ? horizontal : vertical) * 0.5f);
            const float pixels = float(view->viewport[wide ? 2 : 3]);
            // The radius over half the view's extent, times the full pixel count, gives the
            // model's diameter in pixels. Radius 1 at distance 10, a 90 degree field and 1280
            // pixels give 1 / 1 / 10 * 1280 = 128.
            return GeomSize(entity->model) / half / view->GetDistance(p) * pixels;
        }
        case kOnScreen:
            // Asking whether the point is on screen also leaves its coordinates in the event's
            // first three temp values, even when the answer is 0. Without event parameters this
            // step is skipped.
            if (gcEventParams* params = gcScriptFrame::GetParams()) {
                params->temp[0] = screen.x;
                params->temp[1] = screen.y;
                params->temp[2] = screen.z * view->lodScale;
            }
            return inside ? 1.0f : 0.0f;
        default: return -1.0f;
    }
}

void gcValEntityScreenValue::ToScriptText(std::string& text) const {
    // The words follow the mode numbers and come right after ".Screen", so the width reads
    // ".ScreenWidth".
    static const char* const kWords[] = {"X", "Y", "Width", "Height", "IsOnScreen", "WorldSize"};
    target.AppendTargetText(text);
    text += ".Screen";
    text += WordOf(kWords, mode);
}
