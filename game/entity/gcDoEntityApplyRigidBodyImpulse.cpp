/*
 * Two script actions that steer an entity's motion: one sets or clears the entity it is attracted
 * to, the other pushes body 0 of its active physics controller. In both, Evaluate resolves the
 * entity first, answers 0.0 when there is nothing to act on, and otherwise evaluates the operands
 * and passes the result to the entity or its physics. Write and Read must agree on field order,
 * and CopyFrom and VisitReferences cover the same operands, so a new field has to be added to them
 * together.
 */
#include "game/entity/gcDoEntityApplyRigidBodyImpulse.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"
#include "engine/physics/ePhysicsController.h"
#include "game/entity/gcEntityStatementTargets.h"
#include "game/flow/gcFrameLoop.h"
#include "game/script/gcScriptFrame.h"
#include "game/script/gcTicks.h"
#include "game/script/gcEvaluateNode.h"

BRZ_IMPLEMENT_CLASS(gcDoEntitySetAttractor, gcAction, TypeId::gcDoEntitySetAttractor);
BRZ_IMPLEMENT_CLASS(gcDoEntityApplyRigidBodyImpulse, gcAction, TypeId::gcDoEntityApplyRigidBodyImpulse);

// ---- Attractor ----

gcDoEntitySetAttractor::gcDoEntitySetAttractor(cBase* owner) : gcAction(owner) {
    // Both selectors start as kNone, so a fresh action names neither entity until one is read,
    // copied or set.
    attractedEntity.objectSelector.kind = gcObjectSelector::kNone;
    attractor.objectSelector.kind = gcObjectSelector::kNone;
}

void gcDoEntitySetAttractor::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    chunk.WriteUInt32(attractMode);
    attractedEntity.Write(stream);
    attractor.Write(stream);
    attractorNode.Write(chunk);
    chunk.End();
}

bool gcDoEntitySetAttractor::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    // A refused version or a failed base read leaves here, before the fields below are touched.
    if (!chunk.Open(stream, kVersion) || !gcAction::Read(stream, pool)) return chunk.Abandon();
    attractMode = chunk.ReadUInt32();
    bool ok = attractedEntity.Read(stream, pool);
    // The read stands left of && so that it still runs after an earlier failure; with ok first,
    // the fields after a bad one would be skipped.
    ok = attractor.Read(stream, pool) && ok;
    ok = attractorNode.Read(chunk) && ok;
    return chunk.End() && ok;
}

void gcDoEntitySetAttractor::VisitReferences(uint32_t mask, cBase* owner, cVisitCallback callback,
                                             void* context, void* context2) {
    gcAction::VisitReferences(mask, owner, callback, context, context2);
    // The base visit gets the caller's owner, while the members are reported with this action as
    // theirs.
    attractedEntity.VisitReferences(mask, this, callback, context, context2);
    attractor.VisitReferences(mask, this, callback, context, context2);
    attractorNode.VisitReferences(mask, this, callback, context, context2);
}

void gcDoEntitySetAttractor::CopyFrom(const cBase* other) {
    const gcDoEntitySetAttractor* source = Cast(other);
    if (source == nullptr || source == this) return;
    CopyActionFlags(*source);
    attractMode = source->attractMode;
    attractedEntity.CopyFrom(&source->attractedEntity);
    attractor.CopyFrom(&source->attractor);
    attractorNode.CopyFrom(source->attractorNode);
}

float gcDoEntitySetAttractor::Evaluate() {
    gcEntity* attracted = LocalEntityOf(attractedEntity);
    if (attracted == nullptr) return 0.0f;
    if (attractMode == kAttract) {
        // A target that cannot be found leaves the present attractor in place, and the action
        // still answers 1.0. It does not act as a cancel.
        if (gcEntity* target = EntityOf(attractor))
            attracted->SetAttractor(target, attractorNode.Resolve().text);
    } else if (attractMode == kCancel) {
        // The null entity and empty node name clear the attraction; attractor and attractorNode
        // play no part in this mode.
        attracted->SetAttractor(nullptr, "");
    }
    return 1.0f;
}

void gcDoEntitySetAttractor::ToScriptText(std::string& text) const {
    // A mode other than these two adds no text, just as Evaluate does nothing for it.
    if (attractMode == kAttract) {
        attractedEntity.AppendTargetText(text);
        text += ".AttractTo( ";
        attractor.AppendTargetText(text);
        attractorNode.AppendNodeText(text);
        text += " )";
    } else if (attractMode == kCancel) {
        attractedEntity.AppendTargetText(text);
        text += ".CancelAttract( )";
    }
}

// ---- Impulse ----

gcDoEntityApplyRigidBodyImpulse::gcDoEntityApplyRigidBodyImpulse(cBase* owner) : gcAction(owner) {
    impulseEntity.objectSelector.kind = gcObjectSelector::kNone;
}

void gcDoEntityApplyRigidBodyImpulse::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    chunk.WriteUInt32(applyKind);
    chunk.WriteUInt32(applyAt);
    applyNode.Write(chunk);
    impulseEntity.Write(stream);
    // Read takes these nine in the same order but in two groups: the first three are in both
    // versions, the last six came with version 5. Reordering the list breaks stored data.
    for (const gcOperand* operand : {&heading, &pitch, &magnitude, &angularHeading, &angularPitch,
                                     &angularRate, &linearX, &linearY, &linearZ}) {
        operand->WriteInChunk(chunk);
    }
    chunk.End();
}

bool gcDoEntityApplyRigidBodyImpulse::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kOldestVersion, kVersion) || !gcAction::Read(stream, pool))
        return chunk.Abandon();
    applyKind = chunk.ReadUInt32();
    applyAt = chunk.ReadUInt32();
    applyNode.Read(chunk);
    bool ok = impulseEntity.Read(stream, pool);
    for (gcOperand* operand : {&heading, &pitch, &magnitude}) ok = operand->ReadInChunk(chunk) && ok;
    for (gcOperand* operand : {&angularHeading, &angularPitch, &angularRate, &linearX, &linearY, &linearZ}) {
        // A version 4 chunk holds nothing for these six operands. Clearing them keeps an object
        // that is read into a second time from holding on to its earlier angular and linear
        // values.
        if (chunk.version >= kVersion) {
            ok = operand->ReadInChunk(chunk) && ok;
        } else {
            operand->Clear();
        }
    }
    return chunk.End() && ok;
}

void gcDoEntityApplyRigidBodyImpulse::VisitReferences(uint32_t mask, cBase* owner, cVisitCallback callback,
                                                      void* context, void* context2) {
    gcAction::VisitReferences(mask, owner, callback, context, context2);
    impulseEntity.VisitReferences(mask, this, callback, context, context2);
    for (gcOperand* operand : {&heading, &pitch, &magnitude, &angularHeading, &angularPitch, &angularRate,
                               &linearX, &linearY, &linearZ}) {
        VisitOperand(operand->Get(), mask, this, callback, context, context2);
    }
}

void gcDoEntityApplyRigidBodyImpulse::CopyFrom(const cBase* other) {
    const gcDoEntityApplyRigidBodyImpulse* source = Cast(other);
    if (source == nullptr || source == this) return;
    CopyActionFlags(*source);
    applyKind = source->applyKind;
    applyAt = source->applyAt;
    applyNode = source->applyNode;
    impulseEntity.CopyFrom(&source->impulseEntity);
    // Operands go through Assign, whereas the plain values and the node name above are copied by
    // ordinary assignment.
    heading.Assign(source->heading);
    pitch.Assign(source->pitch);
    magnitude.Assign(source->magnitude);
    angularHeading.Assign(source->angularHeading);
    angularPitch.Assign(source->angularPitch);
    angularRate.Assign(source->angularRate);
    linearX.Assign(source->linearX);
    linearY.Assign(source->linearY);
    linearZ.Assign(source->linearZ);
}

float gcDoEntityApplyRigidBodyImpulse::Evaluate() {
    gcEntity* entity = LocalEntityOf(impulseEntity);
    ePhysicsController* physics = ActivePhysicsOf(entity);
    // The entity is used further down without a check of its own, so this test also has to cover a
    // missing entity: ActivePhysicsOf must answer null for one.
    if (physics == nullptr) return 0.0f;
    const bool impulse = applyKind == kImpulse;
    if (applyAt == kLinearAngular) {
        // The scaled ticks turned into seconds, so the angular part below follows the game's time
        // scale.
        const float frameSeconds = float(GetScaledTicks()) * kSecondsPerTick;
        cVector3 angular;
        angular.SetFromHeadingPitch(EvaluateOperand(angularHeading), EvaluateOperand(angularPitch));
        // With a rate of 4 and a step of 0.05 seconds the factor is 2 * 4 * 0.05 = 0.4. The linear
        // part is passed on without this scaling.
        angular.Scale(2.0f * EvaluateOperand(angularRate) * frameSeconds);
        const cVector3 linear{EvaluateOperand(linearX), EvaluateOperand(linearY), EvaluateOperand(linearZ),
                              0.0f};
        if (impulse) {
            // Starting from the identity keeps the rotation below defined even if GetBodyMatrix
            // were to write nothing.
            cTransform body = TransformIdentity();
            entity->model.GetBodyMatrix(0, &body);
            cVector3 local;
            // AddVelocity gets the angular part turned by the inverse of the body's rotation, into
            // the body's own frame; AddForce below gets it unrotated.
            local.SetInverseRotated(angular, body);
            physics->AddVelocity(0, linear, local);
        } else {
            physics->AddForce(0, linear, angular);
        }
        // Leaving here means heading, pitch and magnitude are not evaluated in this mode.
        return 1.0f;
    }
    cVector3 push;
    push.SetFromHeadingPitch(EvaluateOperand(heading), EvaluateOperand(pitch));
    // Lane by lane: the direction was just stored lane by lane.
    const float size = EvaluateOperand(magnitude);
    // A direction of (0.6, 0, 0.8) with magnitude 10 gives (6, 0, 8); the fourth lane is set to 0
    // whatever the direction held there.
    push = cVector3{push.x * size, push.y * size, push.z * size, 0.0f};
    cVector3 point;
    if (applyAt == kAtEventLocation) {
        const gcEventContext* context = gcScriptFrame::GetContext();
        // Without an event location no push is applied, although the three operands have been
        // evaluated by now.
        if (context == nullptr || context->eventLocation == nullptr) return 0.0f;
        point = context->eventLocation->translation;
    } else {
        // An empty name finds no bone: the origin, without the look-up.
        const int32_t bone = applyNode.length != 0 ? entity->model.FindBone(applyNode.text, 0) : -1;
        // Bone 0 is treated like the -1 of a failed look-up: both push at the translation of the
        // model's world matrix.
        if (bone > 0) {
            cTransform matrix;
            entity->model.GetBoneMatrix(bone, matrix);
            point = matrix.translation;
        } else {
            point = entity->model.GetWorldMatrix().translation;
        }
    }
    // Kinds other than kImpulse count as a force, here as in the linear and angular branch.
    if (impulse) {
        physics->ApplyImpulseAtPoint(0, push, point);
    } else {
        physics->AddForceAtPoint(0, push, point);
    }
    return 1.0f;
}

void gcDoEntityApplyRigidBodyImpulse::ToScriptText(std::string& text) const {
    impulseEntity.AppendTargetText(text);
    text += ".Apply";
    text += applyKind == kImpulse ? "Impulse" : "Force";
    text += "At";
    text += applyAt == kAtEventLocation ? "EventLocation" : applyAt == kAtHelper ? "Helper" : "LinearAngular";
    text += "( ";
    if (applyAt != kAtEventLocation) text += applyNode.text;
    text += " )";
}
