/*
 * Turns the statement's operands into one physics query and the query's hit into a number.
 * Evaluate calls SetUpCast, which picks start, direction and length by origin, and then fills
 * either a ray or a sphere query; both share one query head for exclusions, flags and the hit. A
 * hit becomes an event context and parameters for the surface's event and then for onCollide,
 * whose result replaces the distance. Write and Read must keep the same field order, and a new
 * field has to be carried through Write, Read and CopyFrom, and through VisitReferences if it can
 * refer to objects.
 */
#include "game/entity/gcDoEntityCastRay.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cMath.h"
#include "cCore/cObject.h"
#include "cCore/cTypeTable.h"
#include "engine/physics/eCollisionQuery.h"
#include "engine/physics/eSphereQuery.h"
#include "engine/video/eCamera.h"
#include "engine/world/path/ePoint.h"
#include "game/data/gcDataServices.h"
#include "game/data/gcDesiredEventParams.h"
#include "game/data/gcDesiredObject.h"
#include "game/data/gcObjectSelector.h"
#include "game/data/gcTrigger.h"
#include "game/entity/gcCastHitFrame.h"
#include "game/entity/gcEntity.h"
#include "game/flow/gcSurface.h"
#include "game/script/gcScriptFrame.h"
#include "game/script/gcStatementList.h"

#include <cmath>

BRZ_IMPLEMENT_CLASS(gcDoEntityCastRay, gcAction, TypeId::gcDoEntityCastRay);

namespace {

// Looks at x, y and z only, so whatever stands in w cannot reject a vector.
bool IsFinite(const cVector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// start += o expressed in frame: x along row 0, y along row 1, z along row 2.
void AddInFrame(cVector3& start, const cVector3& o, const cMatrix3& frame) {
    // A zero offset leaves start untouched. The comparison is false for NaN, so a NaN offset goes
    // on into start and is caught by the IsFinite test in Evaluate.
    if (o.LengthSquared() <= 0.0f) return;
    start.AddScaled(frame.row0, o.x);
    start.AddScaled(frame.row1, o.y);
    start.AddScaled(frame.row2, o.z);
}

cVector3 Offset(const gcOperand& x, const gcOperand& y, const gcOperand& z) {
    // The braces fix the order of evaluation as x, y, z, which a plain function call would not;
    // this matters when operands have side effects.
    return cVector3{x.Evaluate(), y.Evaluate(), z.Evaluate(), 0.0f};
}

// The entity's world matrix, or with a node name the node's matrix (the
// model's own for a name it lacks) with its forward row normalised.
cTransform CasterFrame(gcEntity& entity, const gcNodeRef& node) {
    const cNameKey name = node.Resolve();
    if (name.length == 0) return entity.GetTransform();
    cTransform m;
    entity.model.GetBoneMatrix(entity.model.FindBone(name.text, 0), m);
    // Only the forward row is brought to unit length. The other two rows keep the scale of the
    // node, which shows in the towards origins, where AddInFrame moves the start along all three
    // rows.
    m.rotation.row1.Normalise();
    return m;
}

// The direction of the frame's heading + dh (wrapped) and pitch + dp (held
// short of vertical). Unturned and within the pitch limit that is the
// frame's forward row itself, taken without the angles.
cVector3 FrameDirection(const cMatrix3& frame, float dh, float dp) {
    constexpr float kSinPitchLimit = 0.99999848f;  // sin 89.9 degrees
    cVector3 d = frame.row1;
    d.w = 0.0f;
    if (dh == 0.0f && dp == 0.0f) {
        d.Normalise();
        // For a unit vector z is the sine of the pitch. A frame that looks steeper than the limit,
        // such as a forward row of (0, 0, 1), falls through to the angles below and is clamped
        // like a turned one.
        if (std::fabs(d.z) < kSinPitchLimit) return d;
    }
    float h = 0.0f, p = 0.0f;
    frame.GetHeadingPitch(h, p);
    // Heading 350 with dh 20 makes 370 and wraps to 10; pitch 80 with dp 15 makes 95 and is held
    // at 89.9. Without the clamp the pitch could pass the vertical and the direction would flip
    // over to the other side.
    d.SetFromHeadingPitch(WrapAngleDegrees(h + dh), ClampToRange(p + dp, -89.9f, 89.9f));
    return d;
}

// An unset operand is shown as 0, so the text keeps its shape and a null operand is not followed.
void AppendOperand(std::string& text, const gcOperand& operand) {
    if (operand.IsSet()) {
        operand.Get()->AppendText(text);
    } else {
        text += "0";
    }
}

}  // namespace

gcDoEntityCastRay::gcDoEntityCastRay(cBase* owner) : gcAction(owner) {}

// ---- Stored form ----

void gcDoEntityCastRay::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    // The chunk is begun before the base class writes, so the base data lies inside it. Read has
    // to open the chunk first and call gcAction::Read second to match.
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    casterEntity.Write(stream);
    casterNode.name.Write(chunk);
    casterCamera.Write(stream);
    maxDistance.WriteInChunk(chunk);
    onCollide.Write(stream);
    chunk.WriteUInt32(origin);
    headingOffset.WriteInChunk(chunk);
    pitchOffset.WriteInChunk(chunk);
    towards.Write(chunk);
    towardsNode.name.Write(chunk);
    eventParams.Write(chunk);
    exclusions.Write(chunk);
    for (const gcOperand* operand : {&offsetX, &offsetY, &offsetZ, &targetOffsetX, &targetOffsetY, &targetOffsetZ}) {
        operand->WriteInChunk(chunk);
    }
    chunk.WriteUInt32(collisionMask);
    chunk.WriteBool(notifySurface);
    chunk.WriteBool(stopAtFirstHit);
    surfaceEntry.Write(stream);
    // The numbers of the two node references are stored far behind their names, so each reference
    // is written in two halves. Read follows the same split, and moving either half would shift
    // the fields after it.
    casterNode.number.WriteInChunk(chunk);
    towardsNode.number.WriteInChunk(chunk);
    // The fields from here to the end, apart from the last, are read from version 18 on and the
    // last from 19. A further field belongs after them, with a higher kVersion and its own version
    // test in Read.
    sphereRadius.WriteInChunk(chunk);
    slides.WriteInChunk(chunk);
    chunk.WriteBool(contactPoint);
    chunk.WriteBool(includeFlaggedSurfaces);
    chunk.End();
}

bool gcDoEntityCastRay::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    // The base is read only once the chunk has opened. Failure of either step gives up the chunk
    // before a member of this class has been changed.
    if (!chunk.Open(stream, kOldestVersion, kVersion) || !gcAction::Read(stream, pool)) {
        return chunk.Abandon();
    }
    const uint32_t version = chunk.version;
    bool ok = casterEntity.Read(stream, pool);
    casterNode.name.Read(chunk);
    // The read stands to the left of the && here and below, so it runs even after an earlier one
    // has failed. With the operands swapped a failure would skip reads and leave later fields at
    // the wrong position.
    ok = casterCamera.Read(stream, pool) && ok;
    ok = maxDistance.ReadInChunk(chunk) && ok;
    ok = onCollide.Read(stream, pool) && ok;
    origin = chunk.ReadUInt32();
    ok = headingOffset.ReadInChunk(chunk) && ok;
    ok = pitchOffset.ReadInChunk(chunk) && ok;
    ok = towards.Read(chunk, gcDesiredObject::GetStaticType()) && ok;
    towardsNode.name.Read(chunk);
    ok = eventParams.Read(chunk, gcDesiredEventParams::GetStaticType()) && ok;
    // An element of another version keeps its defaults and no object.
    static_cast<void>(exclusions.Read(chunk));
    // The result of the exclusion list was dropped above, so this check is what still catches a
    // chunk that broke while the list was being read.
    ok = chunk.IsOk() && ok;
    for (gcOperand* operand : {&offsetX, &offsetY, &offsetZ, &targetOffsetX, &targetOffsetY, &targetOffsetZ}) {
        ok = operand->ReadInChunk(chunk) && ok;
    }
    collisionMask = chunk.ReadUInt32();
    notifySurface = chunk.ReadBool();
    stopAtFirstHit = chunk.ReadBool();
    ok = surfaceEntry.Read(stream, pool) && ok;
    ok = casterNode.number.ReadInChunk(chunk) && ok;
    ok = towardsNode.number.ReadInChunk(chunk) && ok;
    // Older data leaves these members as they were, which in a new object means the defaults of
    // the header: no radius, hence a ray. Version 18 data passes this test but not the next one,
    // and keeps includeFlaggedSurfaces as it is.
    if (version >= 18) {
        ok = sphereRadius.ReadInChunk(chunk) && ok;
        ok = slides.ReadInChunk(chunk) && ok;
        contactPoint = chunk.ReadBool();
    }
    if (version >= 19) includeFlaggedSurfaces = chunk.ReadBool();
    // End is called first so that the chunk is closed even when ok is already false.
    return chunk.End() && ok;
}

void gcDoEntityCastRay::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                        void* context2) {
    // The base gets the caller's parent, while the members below get this object as their parent,
    // since it is what holds them.
    gcAction::VisitReferences(mask, parent, callback, context, context2);
    onCollide.VisitReferences(mask, this, callback, context, context2);
    casterEntity.VisitReferences(mask, this, callback, context, context2);
    casterCamera.VisitReferences(mask, this, callback, context, context2);
    for (const gcOperand* operand : {&maxDistance, &headingOffset, &pitchOffset}) {
        VisitOperand(operand->Get(), mask, this, callback, context, context2);
    }
    VisitOperand(towards.Get(), mask, this, callback, context, context2);
    VisitOperand(eventParams.Get(), mask, this, callback, context, context2);
    for (int32_t i = 0; i < exclusions.GetCount(); ++i) {
        // Only the handle of an exclusion refers to an object; its flags are plain numbers and
        // need no visit.
        VisitHandle(exclusions[i].handle, mask, this, callback, context, context2);
    }
    for (const gcOperand* operand : {&offsetX, &offsetY, &offsetZ, &targetOffsetX, &targetOffsetY, &targetOffsetZ}) {
        VisitOperand(operand->Get(), mask, this, callback, context, context2);
    }
    surfaceEntry.VisitReferences(mask, this, callback, context, context2);
    casterNode.VisitReferences(mask, this, callback, context, context2);
    towardsNode.VisitReferences(mask, this, callback, context, context2);
    VisitOperand(sphereRadius.Get(), mask, this, callback, context, context2);
    VisitOperand(slides.Get(), mask, this, callback, context, context2);
}

void gcDoEntityCastRay::CopyFrom(const cBase* other) {
    const gcDoEntityCastRay* source = Cast(other);
    // An object of another class changes nothing, and copying from itself stops before a member
    // would be assigned from itself.
    if (source == nullptr || source == this) return;
    CopyActionFlags(*source);
    casterNode.CopyFrom(source->casterNode);
    towardsNode.CopyFrom(source->towardsNode);
    onCollide.CopyFrom(&source->onCollide);
    casterEntity.CopyFrom(&source->casterEntity);
    casterCamera.CopyFrom(&source->casterCamera);
    origin = source->origin;
    maxDistance.Assign(source->maxDistance);
    headingOffset.Assign(source->headingOffset);
    pitchOffset.Assign(source->pitchOffset);
    towards.Assign(source->towards);
    eventParams.Assign(source->eventParams);
    exclusions = source->exclusions;
    offsetX.Assign(source->offsetX);
    offsetY.Assign(source->offsetY);
    offsetZ.Assign(source->offsetZ);
    targetOffsetX.Assign(source->targetOffsetX);
    targetOffsetY.Assign(source->targetOffsetY);
    targetOffsetZ.Assign(source->targetOffsetZ);
    collisionMask = source->collisionMask;
    notifySurface = source->notifySurface;
    stopAtFirstHit = source->stopAtFirstHit;
    includeFlaggedSurfaces = source->includeFlaggedSurfaces;
    surfaceEntry.CopyFrom(&source->surfaceEntry);
    sphereRadius.Assign(source->sphereRadius);
    slides.Assign(source->slides);
    contactPoint = source->contactPoint;
}

// ---- Running ----

bool gcDoEntityCastRay::IsSphere() const {
    // An unset, zero, negative or NaN radius all give false, and the cast is then a plain ray.
    return sphereRadius.IsSet() && sphereRadius.Evaluate() > 0.0f;
}

// Resolves towards to an entity, a path point or a trigger volume and adds the target offset in
// that object's own axes. With no target, or one of another class, it returns false and leaves out
// unwritten.
bool gcDoEntityCastRay::FindTargetPoint(cVector3& out) {
    gcDesiredObject* reference = gcDesiredObject::Cast(towards.Get());
    cBase* target = reference != nullptr ? reference->FindTarget(1) : nullptr;
    if (target == nullptr) return false;
    cTransform at;
    if (gcEntity* entity = gcEntity::Cast(target)) {
        const cNameKey name = towardsNode.Resolve();
        if (name.length == 0) {
            at = entity->GetTransform();
        } else {
            entity->model.GetBoneMatrix(entity->model.FindBone(name.text, 0), at);
        }
        // Removes the scale of the entity or node, so a target offset of 2 moves the point by 2
        // units even on a model drawn at double size.
        at.rotation.Orthonormalise();
    } else if (const ePoint* point = ePoint::Cast(target)) {
        at = point->transform;
    } else if (const gcTrigger* trigger = gcTrigger::Cast(target)) {
        at = trigger->volume.transform;
    } else {
        return false;
    }
    out = at.translation;
    AddInFrame(out, Offset(targetOffsetX, targetOffsetY, targetOffsetZ), at.rotation);
    return true;
}

bool gcDoEntityCastRay::SetUpCast(CastSetUp& cast) {
    // The operands are evaluated before the origin is looked at, so their side effects occur for
    // each origin, including those that make no use of the heading or pitch.
    const float dh = headingOffset.Evaluate();
    const float dp = pitchOffset.Evaluate();
    const cVector3 offset = Offset(offsetX, offsetY, offsetZ);
    cast.length = maxDistance.Evaluate();
    // Both are cleared here because only some origins set them: the room comes from kFromEntity
    // alone, the caster from the two entity origins. After a camera cast the event context
    // therefore has a null caster.
    cast.room = nullptr;
    cast.caster = nullptr;
    switch (origin) {
        case kFromEntity: {
            gcEntity* caster = gcEntity::Cast(casterEntity.GetLocalEntity(1));
            if (caster == nullptr) return false;
            cast.caster = caster;
            cast.room = caster->model.GetRoom();
            const cTransform frame = CasterFrame(*caster, casterNode);
            cast.start = frame.translation;
            cast.direction = FrameDirection(frame.rotation, dh, dp);
            if (!(offset.LengthSquared() <= 0.0f)) {  // a NaN offset goes on to fail the cast
                cMatrix3 along;
                // The offset follows the turned direction and not the caster's own axes, so a
                // heading or pitch offset swings the start point round as well.
                along.SetFromDirection(cast.direction);
                AddInFrame(cast.start, offset, along);
            }
            return true;
        }
        case kFromCamera: {
            const eCamera* camera = casterCamera.FindCamera(1);
            if (camera == nullptr) return false;
            cast.direction = FrameDirection(camera->view.rotation, dh, dp);
            cast.start = camera->view.translation;
            // Here the offset is added in world axes, unlike the entity origin: (0, 0, 2) raises
            // the start by 2 along world z whichever way the camera looks.
            cast.start.Add(offset);
            return true;
        }
        case kScreenPoint: {
            const eCamera* camera = casterCamera.FindCamera(1);
            if (camera == nullptr) return false;
            camera->ScreenToWorld(offset.x, offset.y, &cast.start);
            // Orthographic rays run parallel to the camera's forward row, so the screen point
            // shifts only the start. In perspective they fan out from the camera position, and the
            // direction is the line from there through the point.
            if (camera->IsOrthographic()) {
                cast.direction = camera->view.rotation.row1;
            } else {
                cast.direction.SetSubtract(cast.start, camera->view.translation);
            }
            cast.direction.Normalise();
            // MaxDistance has no effect from this origin, as the value taken above is overwritten.
            cast.length = -1.0f;
            return true;
        }
        // The two origins differ only in where the frame comes from; offset, target and length are
        // handled alike.
        case kEntityTowards:
        case kCameraTowards: {
            cTransform frame;
            if (origin == kCameraTowards) {
                const eCamera* camera = casterCamera.FindCamera(1);
                if (camera == nullptr) return false;
                frame = camera->view;
            } else {
                gcEntity* caster = gcEntity::Cast(casterEntity.GetLocalEntity(1));
                if (caster == nullptr) return false;
                cast.caster = caster;
                frame = CasterFrame(*caster, casterNode);
            }
            cVector3 target;
            if (!FindTargetPoint(target)) return false;
            cast.start = frame.translation;
            AddInFrame(cast.start, offset, frame.rotation);
            // Measured from the start after its offset, so the cast still points at the target
            // when the start has been moved aside.
            cast.direction.SetSubtract(target, cast.start);
            // The distance has to be taken before Normalise, which discards the length.
            const float d = std::sqrt(cast.direction.LengthSquared());
            cast.direction.Normalise();
            // A cast towards a target ends just past it; MaxDistance can only shorten it.
            if (!(cast.length > 0.0f && cast.length <= d)) cast.length = d + 1e-5f;
            return true;
        }
        // Read stores origin unchecked, so a number outside 1 to 5 ends here and the statement
        // yields 0.
        default: return false;
    }
}

float gcDoEntityCastRay::Evaluate() {
    CastSetUp cast;
    if (!SetUpCast(cast)) return 0.0f;
    // Keeps NaN and infinity from operands or matrices out of the collision query. A negative
    // length is finite and passes.
    if (!IsFinite(cast.start) || !IsFinite(cast.direction) || !std::isfinite(cast.length)) return 0.0f;
    // Decided once and kept, because the choice of query, head, cast and contact handling must
    // agree; asking IsSphere again could evaluate the operand to something else.
    const bool sphere = IsSphere();
    const float radius = sphere ? sphereRadius.Evaluate() : 0.0f;
    eCollisionQuery ray;
    eSphereQuery sweep;
    if (sphere) {
        cVector3 end = cast.start;
        // The sweep takes two points instead of a direction and a length: from (0, 0, 0) along (0,
        // 1, 0) with length 5 the end is (0, 5, 0).
        end.AddScaled(cast.direction, cast.length);
        eSphereCast(sweep, cast.start, end, radius, collisionMask,
                    slides.IsSet() ? uint32_t(FloatToInt32(slides.Evaluate())) : 0u);
    } else {
        ray.InitHead(collisionMask);
        ray.start = cast.start;
        ray.direction = cast.direction;
        ray.length = cast.length;
        ray.firstHit = stopAtFirstHit ? 1 : 0;
    }
    // Refers to the base part of whichever query is in use, so the exclusions and flags set
    // through it reach the cast below and the hit is read back from the same place.
    eQueryHead& head = sphere ? static_cast<eQueryHead&>(sweep) : static_cast<eQueryHead&>(ray);
    for (int32_t i = 0; i < exclusions.GetCount(); ++i) {
        const cFlaggedRef& element = exclusions[i];
        gcObjectSelector selector;
        selector.kind = element.flags[0];
        selector.firstRelation = element.flags[1];
        selector.secondRelation = element.flags[2];
        selector.object = element.handle;
        // The exclusion is the root of the entity's model. A selector that resolves to nothing, or
        // to something other than an entity, is passed over without failing the cast.
        if (gcEntity* entity = gcEntity::Cast(selector.ResolveWithRelations(1))) head.AddExclusion(entity->model.GetRoot());
    }
    head.skipSensors = includeFlaggedSurfaces ? 0 : 1;
    eScene* scene = gcFlowServices::CurrentMapScene();
    const bool hit = sphere ? sweep.Cast(scene, cast.room) : ray.CastRay(scene, cast.room);
    if (!hit) return 0.0f;

    float r = head.hit.distance;
    cVector3 x = head.hit.point;
    const cVector3 n = head.hit.normal;
    // Moves the point from the sphere's centre to the surface and measures the distance again from
    // the start. Dropping from z 5 with radius 1 onto a floor at z 0, the centre stops at z 1
    // after 4 units; the contact is at z 0 and r becomes 5.
    if (sphere && contactPoint) {
        x.AddScaled(n, -radius);
        r = cast.start.Distance(x);
    }
    // Without an event to run the hit's context and parameters go unused.
    if (onCollide.list.IsEmpty() && !notifySurface) return r;
    // The context is given the address of this local, so it has to stay in scope until both events
    // have run.
    cTransform location;
    location.rotation = CastHitFrame(n);
    location.translation = x;
    cBase* hitOwner = head.hit.geom != nullptr ? head.hit.geom->owner : nullptr;
    // The second entity is null when the hit geometry has no owner or an owner that is not an
    // entity, so event code can meet a hit without one.
    gcEventContext context(cast.caster, hitOwner != nullptr ? gcEntity::Cast(hitOwner) : nullptr, &location);
    gcEventParams params(r, 0.0f, 0.0f, 0.0f);
    // Declared outside the branch so that text written by the overrides lives as long as the
    // parameters the events receive.
    char16_t eventString[kEventStringSize];
    if (const gcDesiredEventParams* overrides = gcDesiredEventParams::Cast(eventParams.Get())) {
        eventString[0] = 0;
        overrides->Evaluate(context, params, eventString, kEventStringSize);
    }
    if (notifySurface) {
        cObjectHandle surfaceHandle;
        surfaceHandle.value = head.hit.surfaceHandle;
        cObject* found = surfaceHandle.Get();
        if (gcSurface* surface = found != nullptr ? gcSurface::Cast(found) : nullptr) {
            CopyEnumerationEntryRef(params.enumParam[0], surfaceEntry.GetEntry());
            // The surface's event runs before onCollide with the same context and parameters, so
            // the entry put in enumParam[0], and changes the event makes to the parameters, are
            // there for onCollide too. Its own result is dropped.
            static_cast<void>(gcStatementList::RunWithArgs(&surface->events[gcSurface::OnTouchedCastRay], &context,
                                                           &params));
        }
    }
    if (onCollide.list.IsEmpty()) return r;
    return gcStatementList::RunWithArgs(&onCollide, &context, &params);
}

// ---- Text ----

void gcDoEntityCastRay::ToScriptText(std::string& text) const {
    const bool fromEntity = origin == kFromEntity || origin == kEntityTowards;
    if (fromEntity) {
        casterEntity.AppendTargetText(text);
        casterNode.AppendNodeText(text);
    } else {
        casterCamera.AppendText(text);
    }
    // The text goes by whether a radius is present, while running goes by its value in IsSphere.
    // An entity ray with no distance and no event reads ".CastRay( 0m )" after the caster's text.
    const bool sphere = sphereRadius.IsSet();
    text += sphere ? ".CastSphere( " : ".CastRay( ";
    if (origin != kFromEntity && origin != kFromCamera && origin != kScreenPoint) text += "max_dist=";
    AppendOperand(text, maxDistance);
    text += "m";
    if (sphere) {
        text += contactPoint ? ", [contact]" : ", [center]";
        if (slides.IsSet()) {
            const float count = slides.Evaluate();
            if (count > 0.0f) {
                text += ", ";
                text += std::to_string(FloatToInt32(count));
                text += " slides";
            }
        }
    }
    if (origin == kScreenPoint) {
        text += ", X=";
        AppendOperand(text, offsetX);
        text += ", Y=";
        AppendOperand(text, offsetY);
    }
    if (!onCollide.list.IsEmpty()) text += ", onCollide";
    text += " )";
    // Heading and pitch are shown only for the two origins whose direction SetUpCast turns by
    // them.
    if (origin == kFromEntity || origin == kFromCamera) {
        if (headingOffset.IsSet()) {
            text += ", offset_heading[";
            headingOffset.Get()->AppendText(text);
            text += "]";
        }
        if (pitchOffset.IsSet()) {
            text += ", offset_pitch[";
            pitchOffset.Get()->AppendText(text);
            text += "]";
        }
    }
    if (const gcDesiredObject* reference = gcDesiredObject::Cast(towards.Get())) {
        text += ", towards( ";
        reference->AppendDisplayName(text);
        towardsNode.AppendNodeText(text);
        text += " )";
    }
}
