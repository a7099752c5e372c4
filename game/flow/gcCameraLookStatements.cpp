/*
 * Runs two script statements that push a new mode on a camera's mode stack, one attached to a node
 * of an entity's model and one standing at a point. Each Evaluate resolves the camera, checks the
 * override, works out the wanted eye or target and compares it with the top mode, so that a
 * repeated statement does not restart a running blend. PushMode returns the new record, and its
 * remaining fields are filled in straight after the call. Saving, loading, visiting and copying
 * handle the base part first and then the statement's own fields.
 */
#include "game/flow/gcCameraLookStatements.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cMath.h"
#include "cCore/cObject.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eDynamicGeom.h"
#include "engine/world/path/ePoint.h"
#include "game/flow/gcCameraState.h"
#include "game/flow/gcServices.h"

#include <cstdio>

BRZ_IMPLEMENT_CLASS(gcDoCameraLookFromEntityNode, gcDoCameraMode, TypeId::gcDoCameraLookFromEntityNode);
BRZ_IMPLEMENT_CLASS(gcDoCameraLookFromPoint, gcDoCameraMode, TypeId::gcDoCameraLookFromPoint);

namespace {

constexpr uint32_t kResolveWord = 1;
// Shortest distance from eye to anchor that still counts as a direction; near zero, normalising
// would give no usable angles.
constexpr float kTiny = 0.00001f;

// Compares x, y and z exactly and ignores w. An unmoved point gives the same floats again, while
// even a tiny move counts as a new place.
bool SameVector(const cVector3& a, const cVector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// The entity the reference names while its handle still resolves; null.
cObject* LiveEntity(gcDesiredEntity& reference) {
    cObject* entity = cObject::Cast(reference.GetEntity(kResolveWord));
    return entity != nullptr ? ResolveEntity(entity->GetHandle()) : nullptr;
}

}  // namespace

// ---- gcDoCameraLookFromEntityNode ----

void gcDoCameraLookFromEntityNode::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcDoCameraMode::Write(stream);
    entity.Write(stream);
    nodeName.Write(chunk);
    chunk.WriteUInt8(pullBack);
    nodeIndex.WriteInChunk(chunk);
    chunk.End();
}

bool gcDoCameraLookFromEntityNode::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    // Accepts versions 1 to 3. A field newer than the chunk keeps the value it had: a version 2
    // chunk sets pullBack but leaves nodeIndex as it was.
    if (!chunk.Open(stream, 1, kVersion) || !gcDoCameraMode::Read(stream, pool)) return chunk.Abandon();
    bool ok = entity.Read(stream, pool);
    nodeName.Read(chunk);
    if (chunk.version >= 2) pullBack = chunk.ReadUInt8() != 0 ? 1 : 0;
    // The read stands left of && so that the index is still consumed when the entity reference has
    // failed.
    if (chunk.version >= 3) ok = nodeIndex.ReadInChunk(chunk) && ok;
    return chunk.End() && ok;
}

void gcDoCameraLookFromEntityNode::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback,
                                                   void* context, void* context2) {
    gcDoCameraMode::VisitReferences(mask, parent, callback, context, context2);
    entity.VisitReferences(mask, this, callback, context, context2);
    VisitOperand(nodeIndex.Get(), mask, this, callback, context, context2);
}

void gcDoCameraLookFromEntityNode::CopyFrom(const cBase* other) {
    const gcDoCameraLookFromEntityNode* from = Cast(other);
    if (from == nullptr || from == this) return;
    gcDoCameraMode::CopyFrom(from);
    entity.CopyFrom(&from->entity);
    nodeName = from->nodeName;
    pullBack = from->pullBack;
    nodeIndex.Assign(from->nodeIndex);
}

// The 12 extra characters hold the longest 32-bit number, the 11 characters of -2147483648, and
// the terminator. The name "seat" with an index that evaluates to 2 gives "seat2". The index is an
// expression and is evaluated anew at each call.
void gcDoCameraLookFromEntityNode::NodeName(char (&out)[cNameKey::kTextSize + 12]) {
    if (nodeIndex.IsSet()) {
        std::snprintf(out, sizeof out, "%s%i", nodeName.text, int(FloatToInt32(nodeIndex.Evaluate())));
    } else {
        std::snprintf(out, sizeof out, "%s", nodeName.text);
    }
}

float gcDoCameraLookFromEntityNode::Evaluate() {
    gcCameraState* state = ResolveCameraState(camera);
    // The two flags must be equal: an override statement acts only while noTargetEvent is set, and
    // a plain one only while it is clear.
    if (state == nullptr || state->noTargetEvent != override) return 0.0f;
    cObject* found = LiveEntity(entity);
    if (found == nullptr) return 0.0f;
    char name[cNameKey::kTextSize + 12];
    NodeName(name);
    eDynamicGeom* model = eDynamicGeom::Cast(Call(FlowServices().entities.model, nullptr, found));
    // An entity without a model gets node -1, and the mode is still pushed.
    const int32_t node = model != nullptr ? model->FindBone(name, 0) : -1;
    const cObjectHandle handle = found->GetHandle();
    const int32_t ticks = BlendTicks();
    // A repeat leaves the running mode alone unless it asks for a shorter blend. If the top mode
    // blends over 30 ticks, a request for 30 or 40 changes nothing, while one for 10 pushes a new
    // mode.
    const gcCameraMode& top = state->Top();
    if (top.kind == gcCameraMode::kAttach && top.target.entity == handle && top.target.node == node &&
        ticks >= top.blendTicks)
        return 1.0f;
    // From here on only the returned record is used; top was read before the push and describes
    // the earlier mode.
    gcCameraMode& mode = state->PushMode(gcCameraMode::kAttach, ticks, handle);
    mode.pullBack = pullBack;
    mode.target.node = node;
    return 1.0f;
}

void gcDoCameraLookFromEntityNode::ToScriptText(std::string& text) const {
    camera.AppendText(text);
    text += ".LookFromEntityNode( ";
    entity.AppendTargetText(text);
    text += ", '";
    text += nodeName.text;
    // The index text goes in before the closing quote, so it reads as part of the node name.
    if (nodeIndex.IsSet()) gcExpression::AppendOptionalText(nodeIndex, text);
    text += "' )";
}

// ---- gcDoCameraLookFromPoint ----

void gcDoCameraLookFromPoint::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcDoCameraMode::Write(stream);
    point.Write(stream);
    lookAt.Write(stream);
    chunk.End();
}

bool gcDoCameraLookFromPoint::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcDoCameraMode::Read(stream, pool)) return chunk.Abandon();
    bool ok = point.Read(stream, pool);
    // The look-at reference is read even when the point failed, because the read stands left of
    // &&.
    ok = lookAt.Read(stream, pool) && ok;
    return chunk.End() && ok;
}

void gcDoCameraLookFromPoint::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                              void* context2) {
    gcDoCameraMode::VisitReferences(mask, parent, callback, context, context2);
    point.VisitReferences(mask, this, callback, context, context2);
    lookAt.VisitReferences(mask, this, callback, context, context2);
}

void gcDoCameraLookFromPoint::CopyFrom(const cBase* other) {
    const gcDoCameraLookFromPoint* from = Cast(other);
    if (from == nullptr || from == this) return;
    gcDoCameraMode::CopyFrom(from);
    point.CopyFrom(&from->point);
    lookAt.CopyFrom(&from->lookAt);
}

bool gcDoCameraLookFromPoint::HasLookAt() const {
    // Evaluate and ToScriptText both ask this. The constructor sets the selector to kNone, so a
    // new statement has no look-at until one is assigned.
    return lookAt.GetRelationship() != nullptr || lookAt.objectSelector.kind != gcObjectSelector::kNone;
}

float gcDoCameraLookFromPoint::Evaluate() {
    gcCameraState* state = ResolveCameraState(camera);
    if (state == nullptr || state->noTargetEvent != override) return 0.0f;
    const ePoint* place = ePoint::Cast(point.FindTarget(kResolveWord));
    // Without a point the eye stays where the camera's pose has it now.
    cVector3 eye = place != nullptr ? place->transform.translation : state->posePosition;
    eye.w = 0.0f;
    const int32_t ticks = BlendTicks();
    const gcCameraMode& top = state->Top();
    // A look-at that is named but no longer live also gives null here, so the statement falls
    // through to the fixed-angle mode below instead of failing.
    if (cObject* target = HasLookAt() ? LiveEntity(lookAt) : nullptr) {
        const cObjectHandle handle = target->GetHandle();
        // The eye is part of this repeat test: the same entity watched from another point is a new
        // mode. The view angles are left out, since they follow from the eye and the target.
        if (top.kind == gcCameraMode::kLookAt && top.blendTicks <= ticks && SameVector(top.position, eye) &&
            top.target.entity == handle)
            return 1.0f;
        gcCameraMode& mode = state->PushMode(gcCameraMode::kLookAt, ticks, handle);
        gcCameraTarget& aim = mode.target;
        mode.position = eye;
        // Here and below, current is set equal to goal, so the smoothed values have no distance to
        // cover when the mode starts.
        aim.heightOffset.current = aim.heightOffset.goal;
        const cVector3 anchor = aim.GetAnchorPosition();
        aim.anchorHeight.current = aim.anchorHeight.goal = anchor.z;
        cVector3 direction;
        direction.SetSubtract(anchor, eye);
        direction.w = 0.0f;
        // The present heading and pitch are the fallback for an eye that sits on the anchor, where
        // no direction exists.
        cVector3 angles = {state->poseAngles.x, state->poseAngles.y, 0.0f, 0.0f};
        if (direction.Length() > kTiny) {
            // The arcsine needs a unit vector, whose z lies in [-1, 1]. With the eye at (0, 0, 0)
            // and the anchor at (0, 3, 4) the length is 5, the direction (0, 0.6, 0.8) and the
            // pitch about 53.13 degrees.
            direction.Normalise();
            angles.x = HeadingDegreesFromXY(direction.x, direction.y);
            angles.y = AsinDegrees(direction.z);
        }
        aim.viewAngles.current = aim.viewAngles.goal = angles;
        // Later turns want half of the remaining angle per second, capped at 180 degrees per
        // second; the first 0.5 lets the speed change by half that cap, 90 degrees per second,
        // within one second.
        aim.viewAngles.SetFactors(0.5f, 0.5f, 180.0f);
        return 1.0f;
    }
    cVector3 angles = state->poseAngles;
    // Overwrites the pose angles with the point's rotation; without a point they stay, so the
    // camera holds its present view.
    if (place != nullptr) place->transform.rotation.GetEulerVector(angles);
    angles.w = 0.0f;
    if (top.kind == gcCameraMode::kFixed && top.blendTicks <= ticks && SameVector(top.position, eye) &&
        SameVector(top.baseAngles, angles))
        return 1.0f;
    // The empty handle means that this mode follows no entity; position and angles alone describe
    // it.
    gcCameraMode& mode = state->PushMode(gcCameraMode::kFixed, ticks, {});
    mode.position = eye;
    mode.baseAngles = angles;
    return 1.0f;
}

void gcDoCameraLookFromPoint::ToScriptText(std::string& text) const {
    camera.AppendText(text);
    // Asked once, so the method name and the argument list agree: a look-at gives
    // ".LookFromPointAtEntity( " with two arguments, none gives ".LookFromPoint( " with one. A
    // named entity that is no longer live still prints the first form.
    const bool atEntity = HasLookAt();
    text += atEntity ? ".LookFromPointAtEntity( " : ".LookFromPoint( ";
    point.AppendTargetText(text);
    if (atEntity) {
        text += ", ";
        lookAt.AppendTargetText(text);
    }
    text += " )";
}
