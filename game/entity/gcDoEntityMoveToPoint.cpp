/*
 * Moves an unattached entity to a target, at once or over a time. Evaluate finds the entity, turns
 * the chosen target into a transform, lets BuildTransform apply the frame, offsets, lift and final
 * angles, and then sets the result on the entity or, for some moves of an entity controlled
 * elsewhere, forwards it to the owner. A lerp towards an entity node can leave earlier, handing
 * over the node itself in place of a transform. Read accepts stored versions 5 to 7 and fills the
 * fields each one has, while Write produces the newest.
 */
#include "game/entity/gcDoEntityMoveToPoint.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"
#include "engine/video/eCamera.h"
#include "engine/world/path/ePoint.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntitySeams.h"
#include "game/script/gcScriptFrame.h"
#include "game/script/gcTicks.h"

#include <cmath>

BRZ_IMPLEMENT_CLASS(gcDoEntityMoveToPoint, gcAction, TypeId::gcDoEntityMoveToPoint);

namespace {

// Tests x, y and z of the three rotation rows and of the translation, twelve numbers in all; a
// single NaN or infinity fails the whole transform.
bool IsFinite(const cTransform& t) {
    for (const cVector3* v : {&t.rotation.row0, &t.rotation.row1, &t.rotation.row2, &t.translation}) {
        if (!std::isfinite(v->x) || !std::isfinite(v->y) || !std::isfinite(v->z)) return false;
    }
    return true;
}

// Each present operand replaces its angle.
void ReplaceAngles(const gcOperand (&operands)[3], cVector3& angles) {
    float* slots[3] = {&angles.x, &angles.y, &angles.z};
    for (int i = 0; i < 3; ++i) {
        if (operands[i].IsSet()) *slots[i] = operands[i].Evaluate();
    }
}

// Through the network entry; not installed, nothing is forwarded.
void Forward(gcEntity* entity, const gcEntityMoveTo& move) {
    if (EntitySeams().network.sendEntityMoveTo == nullptr) return;
    // The lambda captures nothing, so the move travels through the untyped context pointer. Its
    // const is cast away to fit that parameter and put back inside the lambda.
    entity->SendToOwner(
        [](gcEntity* e, uint32_t connection, int32_t channel, void* context) {
            EntitySeams().network.sendEntityMoveTo(e, connection, channel, *static_cast<const gcEntityMoveTo*>(context));
        },
        const_cast<gcEntityMoveTo*>(&move), 0);
}

// Negative, NaN or out-of-range seconds move at once.
int32_t MoveTicks(const gcOperand& duration) {
    if (!duration.IsSet()) return 0;
    const float seconds = duration.Evaluate();
    // The test is negated because NaN compares false with everything, so it leaves here together
    // with zero and negative values.
    if (!(seconds > 0.0f)) return 0;
    const int32_t ticks = SecondsToTicks(seconds);
    // Evaluate casts the ticks to unsigned, where -1 would become 4294967295, so a negative result
    // has to be cut to 0 here.
    return ticks < 0 ? 0 : ticks;
}

}  // namespace

// ---- Stored form ----

void gcDoEntityMoveToPoint::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    movedEntity.Write(stream);
    targetPoint.Write(stream);
    targetEntity.Write(stream);
    duration.WriteInChunk(chunk);
    frameAngles[0].WriteInChunk(chunk);
    frameAngles[1].WriteInChunk(chunk);
    for (const gcOperand& offset : frameOffset) offset.WriteInChunk(chunk);
    chunk.WriteUInt32(target);
    chunk.WriteUInt32(moveFlags);
    targetNode.Write(chunk);
    chunk.WriteBool(net);
    chunk.WriteUInt32(frameOrientation);
    chunk.WriteUInt32(finalOrientation);
    // The third frame angle is stored apart from the first two because version 5 has only those;
    // later fields follow the older ones, which keeps the front of the layout the same for each
    // version Read accepts.
    frameAngles[2].WriteInChunk(chunk);
    for (const gcOperand& angle : finalAngles) angle.WriteInChunk(chunk);
    targetCamera.Write(stream);
    chunk.End();
}

bool gcDoEntityMoveToPoint::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kOldestVersion, kVersion) || !gcAction::Read(stream, pool)) {
        return chunk.Abandon();
    }
    const uint32_t version = chunk.version;
    bool ok = movedEntity.Read(stream, pool);
    ok = targetPoint.Read(stream, pool) && ok;
    ok = targetEntity.Read(stream, pool) && ok;
    ok = duration.ReadInChunk(chunk) && ok;
    ok = frameAngles[0].ReadInChunk(chunk) && ok;
    ok = frameAngles[1].ReadInChunk(chunk) && ok;
    for (gcOperand& offset : frameOffset) ok = offset.ReadInChunk(chunk) && ok;
    target = chunk.ReadUInt32();
    moveFlags = chunk.ReadUInt32();
    ok = targetNode.Read(chunk) && ok;
    net = chunk.ReadBool();
    // A version 5 chunk holds none of these fields, so reading them would take data that is not
    // there. Skipped fields keep the values they had, which in a new node are the header's
    // defaults.
    if (version >= 6) {
        frameOrientation = chunk.ReadUInt32();
        finalOrientation = chunk.ReadUInt32();
        ok = frameAngles[2].ReadInChunk(chunk) && ok;
        for (gcOperand& angle : finalAngles) ok = angle.ReadInChunk(chunk) && ok;
    } else if ((moveFlags & kKeepOrientation) != 0) {
        // Version 5 has no stored frame orientation, so it is derived from the keep flag: when
        // set, the offsets run along the entity's own axes. Without the flag a new node stays at
        // kTargetAngles.
        frameOrientation = kCurrent;
    }
    if (version >= 7) ok = targetCamera.Read(stream, pool) && ok;
    // End comes first in the expression so that the chunk is closed even when one of the parts
    // failed.
    return chunk.End() && ok;
}

void gcDoEntityMoveToPoint::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                            void* context2) {
    gcAction::VisitReferences(mask, parent, callback, context, context2);
    movedEntity.VisitReferences(mask, this, callback, context, context2);
    targetPoint.VisitReferences(mask, this, callback, context, context2);
    targetEntity.VisitReferences(mask, this, callback, context, context2);
    targetCamera.VisitReferences(mask, this, callback, context, context2);
    // Operands are visited through the expression each one holds, and a new operand must be added
    // to this list as well as to Write, Read and CopyFrom.
    for (const gcOperand* operand : {&duration, &frameAngles[0], &frameAngles[1], &frameAngles[2], &frameOffset[0],
                                     &frameOffset[1], &frameOffset[2], &finalAngles[0], &finalAngles[1],
                                     &finalAngles[2]}) {
        VisitOperand(operand->Get(), mask, this, callback, context, context2);
    }
    targetNode.VisitReferences(mask, this, callback, context, context2);
}

void gcDoEntityMoveToPoint::CopyFrom(const cBase* other) {
    const gcDoEntityMoveToPoint* source = Cast(other);
    if (source == nullptr || source == this) return;
    CopyActionFlags(*source);
    movedEntity.CopyFrom(&source->movedEntity);
    targetPoint.CopyFrom(&source->targetPoint);
    targetEntity.CopyFrom(&source->targetEntity);
    targetCamera.CopyFrom(&source->targetCamera);
    duration.Assign(source->duration);
    for (int i = 0; i < 3; ++i) {
        frameAngles[i].Assign(source->frameAngles[i]);
        frameOffset[i].Assign(source->frameOffset[i]);
        finalAngles[i].Assign(source->finalAngles[i]);
    }
    target = source->target;
    frameOrientation = source->frameOrientation;
    finalOrientation = source->finalOrientation;
    moveFlags = source->moveFlags;
    targetNode.CopyFrom(source->targetNode);
    net = source->net;
}

// ---- Running ----

void gcDoEntityMoveToPoint::BuildTransform(gcEntity& entity, const cVector3& current, cTransform& x) const {
    cVector3 targetAngles{0.0f, 0.0f, 0.0f, 0.0f};
    // The target's angles must be saved now, since the rotation in x is overwritten twice below.
    x.rotation.GetEulerVector(targetAngles);
    // Any frameOrientation other than kCurrent starts from the target's angles, kFrame included,
    // as there is no frame yet to refer to.
    cVector3 frame = frameOrientation == kCurrent ? current : targetAngles;
    ReplaceAngles(frameAngles, frame);
    // Puts the frame into x for the time being, so that its rows serve as the axes for the offsets
    // and the lift.
    x.rotation.SetFromEulerVector(frame);
    for (int i = 0; i < 3; ++i) {
        if (frameOffset[i].IsSet()) {
            const cVector3* rows[3] = {&x.rotation.row0, &x.rotation.row1, &x.rotation.row2};
            // Moves along the frame's axis, not the world's: when row 0 is (0, 1, 0), an offset of
            // 2 along it takes a target at (10, 0, 0) to (10, 2, 0).
            x.translation.AddScaled(*rows[i], frameOffset[i].Evaluate());
        }
    }
    // The two lifts are independent and add up. With a base height of 1 and row 2 at (0, 0, 1),
    // setting both flags raises z by 2.
    if ((moveFlags & (kLiftAlongUp | kLiftZ)) != 0) {
        const float lift = entity.model.GetBaseHeight();
        if ((moveFlags & kLiftAlongUp) != 0) x.translation.AddScaled(x.rotation.row2, lift);
        if ((moveFlags & kLiftZ) != 0) x.translation.z += lift;
    }
    cVector3 final = current;
    // With the keep flag the entity's present angles stand and finalAngles are not evaluated.
    // Otherwise a finalOrientation other than kCurrent or kTargetAngles takes the frame's angles,
    // including any replaced by frameAngles.
    if ((moveFlags & kKeepOrientation) == 0) {
        final = finalOrientation == kCurrent ? current : finalOrientation == kTargetAngles ? targetAngles : frame;
        ReplaceAngles(finalAngles, final);
    }
    // The final rotation goes in last, because the offsets and the lift along row 2 need the
    // frame's rows until then.
    x.rotation.SetFromEulerVector(final);
}

float gcDoEntityMoveToPoint::Evaluate() {
    cBase* found = movedEntity.GetEntity(1);
    gcEntity* entity = found != nullptr ? gcEntity::Cast(found) : nullptr;
    if (entity == nullptr || entity->parent != nullptr) return 0.0f;
    const bool lerp = (moveFlags & kLerp) != 0;
    const bool keep = (moveFlags & kKeepOrientation) != 0;
    // The duration is evaluated only for a lerp, and before the target is resolved, so its
    // expression runs even when the target turns out to be missing.
    const int32_t ticks = lerp ? MoveTicks(duration) : 0;
    cVector3 current{0.0f, 0.0f, 0.0f, 0.0f};
    entity->GetTransform().rotation.GetEulerVector(current);
    cTransform x = TransformIdentity();
    switch (target) {
        case kToPoint: {
            cBase* point = targetPoint.FindTarget(1);
            ePoint* resolved = point != nullptr ? ePoint::Cast(point) : nullptr;
            if (resolved == nullptr) return 0.0f;
            x = resolved->transform;
            break;
        }
        case kToEntityNode: {
            cBase* other = targetEntity.GetEntity(1);
            gcEntity* node = other != nullptr ? gcEntity::Cast(other) : nullptr;
            if (node == nullptr) return 0.0f;
            // A bone of -1 stands for the entity itself; it stays so when no node name is given,
            // and the entity's own transform is then the target.
            int16_t bone = -1;
            const cNameKey name = targetNode.Resolve();
            if (name.text[0] == '\0') {
                x = node->GetTransform();
            } else {
                bone = static_cast<int16_t>(node->model.FindBone(name.text, 0));
                node->model.GetBoneMatrix(bone, x);
            }
            // Without kFixedTarget the lerp is given the target entity and bone rather than a
            // finished transform. It returns before BuildTransform, so of the orientation settings
            // only the keep flag has an effect here.
            if (lerp && (moveFlags & kFixedTarget) == 0) {
                if (entity->IsLocallyControlled()) {
                    entity->SetMoveTarget(node, bone, static_cast<uint32_t>(ticks), keep);
                } else if (net) {
                    gcEntityMoveTo move;
                    // Kind 1 marks a move described by target and bone; the forwarded snap further
                    // down leaves kind at its default and fills in a transform instead.
                    move.kind = 1;
                    move.target = node;
                    move.pointIndex = bone;
                    move.ticks = ticks;
                    move.keep = keep;
                    Forward(entity, move);
                }
                return 1.0f;
            }
            break;
        }
        case kToEventLocation: {
            const gcEventContext* context = gcScriptFrame::GetContext();
            if (context == nullptr || context->eventLocation == nullptr) return 0.0f;
            x = *context->eventLocation;
            break;
        }
        case kToCamera: {
            const eCamera* camera = targetCamera.FindCamera(1);
            if (camera == nullptr) return 0.0f;
            x = camera->view;
            break;
        }
        default: return 0.0f;
    }
    // From here x changes from the target's transform to the one the entity should end at.
    BuildTransform(*entity, current, x);
    // A target that comes out not finite moves nothing and sends nothing.
    if (!IsFinite(x)) return 1.0f;
    if (lerp) {
        if (entity->IsLocallyControlled()) entity->SetMoveTransform(x, static_cast<uint32_t>(ticks), keep);
    } else if (entity->IsLocallyControlled()) {
        entity->SetTransform(x, true);
    } else if (net) {
        // A snap has no duration, so only the transform is filled in and the other members keep
        // their defaults.
        gcEntityMoveTo move;
        move.transform = x;
        Forward(entity, move);
    }
    return 1.0f;
}

// ---- Text ----

void gcDoEntityMoveToPoint::ToScriptText(std::string& text) const {
    movedEntity.AppendTargetText(text);
    text += '.';
    // With net, kLerp and kToEventLocation set, the text after the entity reads
    // ".NetLerpToEventLocation over", then the duration and "seconds".
    if (net) text += "Net";
    text += (moveFlags & kLerp) != 0 ? "Lerp" : "Snap";
    switch (target) {
        case kToPoint:
            text += "ToPoint( ";
            targetPoint.AppendTargetText(text);
            text += " )";
            break;
        case kToEntityNode:
            text += "ToEntityNode( ";
            targetEntity.AppendTargetText(text);
            targetNode.AppendNodeText(text);
            text += " )";
            break;
        case kToEventLocation: text += "ToEventLocation"; break;
        case kToCamera:
            text += "ToCamera( ";
            targetCamera.AppendText(text);
            text += " )";
            break;
        default: break;
    }
    if ((moveFlags & kLerp) != 0) {
        text += " over ";
        gcExpression::AppendOptionalText(duration, text);
        text += " seconds";
    }
}
