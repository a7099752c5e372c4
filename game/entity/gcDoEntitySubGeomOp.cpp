/*
 * Runs, stores, copies and prints three script actions that adjust or retarget controllers an
 * entity already has. Each Evaluate first resolves its entity through LocalEntityOf, then finds
 * the controller: by list index through SubGeomControllerAt in the first two actions, by walking
 * the partial controllers that match an entry in the third. Targets resolved at run time are
 * handed over as handles made by HandleOf. Write and Read of a class must go through the fields in
 * the same order, as no field is tagged in the calls. A new stored field also needs its line in
 * CopyFrom and, if it refers to objects, in VisitReferences.
 */
#include "game/entity/gcDoEntitySubGeomOp.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eDynamicGeom.h"
#include "engine/geometry/eDynamicModelTemplate.h"
#include "game/entity/gcEntityStatementTargets.h"
#include "game/entity/gcGeomCurveController.h"
#include "game/entity/gcLookAtController.h"
#include "game/entity/gcSubGeomController.h"
#include "game/script/gcTicks.h"
#include "game/script/gcEvaluateNode.h"

BRZ_IMPLEMENT_CLASS(gcDoEntitySubGeomOp, gcAction, TypeId::gcDoEntitySubGeomOp);
BRZ_IMPLEMENT_CLASS(gcDoEntitySetGeomCurveTarget, gcAction, TypeId::gcDoEntitySetGeomCurveTarget);
BRZ_IMPLEMENT_CLASS(gcDoEntitySetLookAtTarget, gcAction, TypeId::gcDoEntitySetLookAtTarget);

namespace {

// When the cast yields no cObject the result is a default handle. Callers pass that on unchecked,
// so a target setter is still called when its target does not resolve.
cObjectHandle HandleOf(cBase* object) {
    const cObject* found = cObject::Cast(object);
    return found != nullptr ? found->GetHandle() : cObjectHandle{};
}

}  // namespace

gcSubGeomController* SubGeomControllerAt(const gcEntity& entity, int32_t index) {
    // The sign is tested before the cast to unsigned. With three controllers, 0 to 2 reach the
    // list while 3 and -1 give null. Both index-based actions rely on this check, since their
    // index comes straight from a script operand or from the stored chunk.
    if (index < 0 || uint32_t(index) >= entity.subGeomControllers.GetCount()) return nullptr;
    return gcSubGeomController::Cast(entity.subGeomControllers.GetElement(uint32_t(index)));
}

// ---- SubGeomOp ----

void gcDoEntitySubGeomOp::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    entity.Write(stream);
    index.WriteInChunk(chunk);
    point.Write(stream);
    targetEntity.Write(stream);
    node.Write(chunk);
    chunk.WriteInt32(op);
    a.WriteInChunk(chunk);
    b.WriteInChunk(chunk);
    chunk.End();
}

bool gcDoEntitySubGeomOp::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    // A chunk that does not open, or a failed base read, leaves through Abandon before the fields
    // below are touched.
    if (!chunk.Open(stream, kVersion) || !gcAction::Read(stream, pool)) return chunk.Abandon();
    bool ok = entity.Read(stream, pool);
    // The read stands to the left of ok so that it runs even after an earlier failure. The other
    // way round, a failed entity would skip the index, and the fields after it would be read from
    // the wrong place.
    ok = index.ReadInChunk(chunk) && ok;
    ok = point.Read(stream, pool) && ok;
    ok = targetEntity.Read(stream, pool) && ok;
    node.Read(chunk);
    op = chunk.ReadInt32();
    ok = a.ReadInChunk(chunk) && ok;
    ok = b.ReadInChunk(chunk) && ok;
    // End comes first so that it runs whatever ok holds; the result is true only if both hold.
    return chunk.End() && ok;
}

void gcDoEntitySubGeomOp::VisitReferences(uint32_t mask, cBase* owner, cVisitCallback callback, void* context,
                                          void* context2) {
    gcAction::VisitReferences(mask, owner, callback, context, context2);
    // Members are visited with this object as their owner, while the base call above passes on the
    // owner it was given.
    entity.VisitReferences(mask, this, callback, context, context2);
    VisitOperand(index.Get(), mask, this, callback, context, context2);
    targetEntity.VisitReferences(mask, this, callback, context, context2);
    point.VisitReferences(mask, this, callback, context, context2);
    VisitOperand(a.Get(), mask, this, callback, context, context2);
    VisitOperand(b.Get(), mask, this, callback, context, context2);
}

void gcDoEntitySubGeomOp::CopyFrom(const cBase* other) {
    const gcDoEntitySubGeomOp* source = Cast(other);
    if (source == nullptr || source == this) return;
    CopyActionFlags(*source);
    op = source->op;
    entity.CopyFrom(&source->entity);
    index.Assign(source->index);
    targetEntity.CopyFrom(&source->targetEntity);
    point.CopyFrom(&source->point);
    node = source->node;
    a.Assign(source->a);
    b.Assign(source->b);
}

float gcDoEntitySubGeomOp::Evaluate() {
    gcEntity* owner = LocalEntityOf(entity);
    if (owner == nullptr) return 0.0f;
    // The index is an expression worked out on each run, so one statement can reach different
    // controllers. Its float result becomes a whole number before the range check.
    gcSubGeomController* controller = SubGeomControllerAt(*owner, FloatToInt32(EvaluateOperand(index)));
    if (controller == nullptr) return 0.0f;
    // Either cast may fail. The particle and scale operations then do nothing, while the level and
    // angle operations work on any sub-geometry controller.
    auto* particles = gcParticleSystemController::Cast(controller);
    const bool model = gcDynamicModelController::Cast(controller) != nullptr;
    switch (op) {
        case kLevel: {
            // C++ leaves the order of arguments in a call open, so B is taken into a local first;
            // that fixes the order for operands whose evaluation has effects. B is in seconds, but
            // SetLevel gets ticks.
            const int32_t ticks = SecondsToTicks(EvaluateOperand(b));  // B before A
            controller->SetLevel(EvaluateOperand(a), ticks);
            break;
        }
        case kTargetPoint:
            if (particles != nullptr) {
                particles->SetPointTarget(HandleOf(point.FindTarget(1)));
            }
            break;
        case kTargetEntityNode:
            if (particles != nullptr) particles->SetTarget(HandleOf(EntityOf(targetEntity)), node.text);
            break;
        case kScaleAll:
        case kScaleX:
        case kScaleY:
        case kScaleZ:
            if (model && controller->geometry != nullptr) {
                // Ops 3 to 6 are the axes choices 0 (all), 1, 2 and 3.
                const float value = a.IsSet() ? EvaluateOperand(a) : 0.0f;  // raised to the least scale
                // The subtraction needs the four scale values of Op to stay consecutive: kScaleY
                // gives 5 - 3 = 2, kScaleZ gives 6 - 3 = 3.
                controller->geometry->SetScale(value, ScaleAxisBits(op == kScaleAll ? 0 : op - kScaleAll));
            }
            break;
        case kHeadingPitch:
            // The stored roll is passed back in so that a new heading and pitch keep it. After
            // kRoll with 30, running this with 90 and 10 hands over 90, 10 and 30.
            controller->SetPlacementAngles(EvaluateOperand(a), EvaluateOperand(b),
                                           controller->placementAngles[2]);
            break;
        case kRoll:
            // The roll alone does not mark the placement changed: it shows
            // with the next heading and pitch.
            controller->placementAngles[2] = EvaluateOperand(a);
            break;
        default:
            break;
    }
    return 1.0f;
}

void gcDoEntitySubGeomOp::ToScriptText(std::string& text) const {
    entity.AppendTargetText(text);
    text += "[SubGeom(";
    gcExpression::AppendOptionalText(index, text);
    text += ")].???";
    // An op outside the enum adds nothing more, so its text ends at the question marks without an
    // argument list.
    switch (op) {
        case kLevel:
            text += "( ";
            gcExpression::AppendOptionalText(a, text);
            text += ", over ";
            gcExpression::AppendOptionalText(b, text);
            text += " sec )";
            break;
        case kTargetPoint:
            text += "( ";
            point.AppendTargetText(text);
            text += " )";
            break;
        case kTargetEntityNode:
            text += "( ";
            targetEntity.AppendTargetText(text);
            text += " node ";
            text += node.text;
            text += " )";
            break;
        case kScaleAll:
        case kScaleX:
        case kScaleY:
        case kScaleZ:
            text += "( ";
            gcExpression::AppendOptionalText(a, text);
            text += " )";
            break;
        case kHeadingPitch:
            text += "( H = ";
            gcExpression::AppendOptionalText(a, text);
            text += ", P = ";
            gcExpression::AppendOptionalText(b, text);
            text += " )";
            break;
        case kRoll:
            text += "( R = ";
            gcExpression::AppendOptionalText(a, text);
            text += " )";
            break;
        default:
            break;
    }
}

// ---- SetGeomCurveTarget ----

void gcDoEntitySetGeomCurveTarget::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    entity.Write(stream);
    // Here the index is a plain integer fixed in the statement, not an operand, so it is stored
    // directly and needs no visit in VisitReferences.
    chunk.WriteInt32(index);
    chunk.WriteInt32(target);
    point.Write(stream);
    targetEntity.Write(stream);
    node.Write(chunk);
    chunk.End();
}

bool gcDoEntitySetGeomCurveTarget::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcAction::Read(stream, pool)) return chunk.Abandon();
    bool ok = entity.Read(stream, pool);
    index = chunk.ReadInt32();
    target = chunk.ReadInt32();
    ok = point.Read(stream, pool) && ok;
    ok = targetEntity.Read(stream, pool) && ok;
    node.Read(chunk);
    return chunk.End() && ok;
}

void gcDoEntitySetGeomCurveTarget::VisitReferences(uint32_t mask, cBase* owner, cVisitCallback callback,
                                                   void* context, void* context2) {
    gcAction::VisitReferences(mask, owner, callback, context, context2);
    entity.VisitReferences(mask, this, callback, context, context2);
    point.VisitReferences(mask, this, callback, context, context2);
    targetEntity.VisitReferences(mask, this, callback, context, context2);
}

void gcDoEntitySetGeomCurveTarget::CopyFrom(const cBase* other) {
    const gcDoEntitySetGeomCurveTarget* source = Cast(other);
    if (source == nullptr || source == this) return;
    CopyActionFlags(*source);
    entity.CopyFrom(&source->entity);
    index = source->index;
    target = source->target;
    point.CopyFrom(&source->point);
    targetEntity.CopyFrom(&source->targetEntity);
    node = source->node;
}

float gcDoEntitySetGeomCurveTarget::Evaluate() {
    gcEntity* owner = LocalEntityOf(entity);
    if (owner == nullptr) return 0.0f;
    gcSubGeomController* found = SubGeomControllerAt(*owner, index);
    // Only the curve's own class: a controller of another class under it is refused.
    if (found == nullptr || found->GetType() != gcGeomCurveController::GetStaticType()) return 0.0f;
    // The exact type test above is what makes this unchecked cast valid.
    auto* curve = static_cast<gcGeomCurveController*>(found);
    // A target value other than these two changes nothing, yet the statement still answers 1.0.
    if (target == kPoint) {
        curve->SetPointTarget(HandleOf(point.FindTarget(1)));
    } else if (target == kEntityNode) {
        curve->SetTarget(HandleOf(EntityOf(targetEntity)), node.text);
    }
    return 1.0f;
}

void gcDoEntitySetGeomCurveTarget::ToScriptText(std::string& text) const {
    entity.AppendTargetText(text);
    // With any other target value only the entity's text is written. With index 2 and kPoint the
    // text goes on with "[SubGeom2].SetTargetPoint( " and the point.
    if (target == kEntityNode) {
        text += "[SubGeom" + std::to_string(index) + "].SetTargetEntityNode( ";
        targetEntity.AppendTargetText(text);
        text += ".";
        text += node.text;
        text += " )";
    } else if (target == kPoint) {
        text += "[SubGeom" + std::to_string(index) + "].SetTargetPoint( ";
        point.AppendTargetText(text);
        text += " )";
    }
}

// ---- SetLookAtTarget ----

void gcDoEntitySetLookAtTarget::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    entity.Write(stream);
    controller.Write(stream);
    chunk.WriteInt32(target);
    // The point is a bare object handle here, not a selector as in the other two actions, so it
    // goes through the chunk and is visited with VisitHandle.
    point.Write(chunk);
    targetEntity.Write(stream);
    node.Write(chunk);
    chunk.End();
}

bool gcDoEntitySetLookAtTarget::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcAction::Read(stream, pool)) return chunk.Abandon();
    bool ok = entity.Read(stream, pool);
    ok = controller.Read(stream, pool) && ok;
    target = chunk.ReadInt32();
    ok = point.Read(chunk, pool) && ok;
    ok = targetEntity.Read(stream, pool) && ok;
    node.Read(chunk);
    return chunk.End() && ok;
}

void gcDoEntitySetLookAtTarget::VisitReferences(uint32_t mask, cBase* owner, cVisitCallback callback,
                                                void* context, void* context2) {
    gcAction::VisitReferences(mask, owner, callback, context, context2);
    entity.VisitReferences(mask, this, callback, context, context2);
    controller.VisitReferences(mask, this, callback, context, context2);
    VisitHandle(point, mask, this, callback, context, context2);
    targetEntity.VisitReferences(mask, this, callback, context, context2);
}

void gcDoEntitySetLookAtTarget::CopyFrom(const cBase* other) {
    const gcDoEntitySetLookAtTarget* source = Cast(other);
    if (source == nullptr || source == this) return;
    CopyActionFlags(*source);
    entity.CopyFrom(&source->entity);
    controller.CopyFrom(&source->controller);
    target = source->target;
    point = source->point;
    targetEntity.CopyFrom(&source->targetEntity);
    node = source->node;
}

float gcDoEntitySetLookAtTarget::Evaluate() {
    gcEntity* owner = LocalEntityOf(entity);
    if (owner == nullptr) return 0.0f;
    const gcEnumerationEntryRef entry = controller.GetEntry();
    const gcPartialEntityController* after = nullptr;
    // Each search resumes behind the controller found last, and the loop ends when no further
    // look-at controller matches the entry. If none matches at all, the result is still 1.0.
    while (gcPartialEntityController* found =
               owner->FindPartialController(entry, after, gcLookAtController::GetStaticType())) {
        // This moves on before the cast is tested. Below the continue, a controller that fails the
        // cast would be found again without end.
        after = found;
        auto* lookAt = gcLookAtController::Cast(found);
        if (lookAt == nullptr) continue;
        // A look slot the model template has no aim node for ends the walk.
        const auto* slotTemplate = gcLookAtControllerTemplate::Cast(lookAt->controllerTemplate);
        const eDynamicModelTemplate* model = lookAt->GetModelTemplate();
        const int32_t slot = slotTemplate != nullptr ? slotTemplate->slotIndex : -1;
        // Both sides are signed, so the -1 used without a template is below any count and passes.
        // With two aim settings, slots 0 and 1 pass and slot 2 ends the walk; without a model the
        // count is 0, so slot 0 already ends it. Controllers handled earlier in the walk keep
        // their new target.
        if (slot >= int32_t(model != nullptr ? model->aimSettings.GetCount() : 0)) break;
        if (target == kAlignToEntityNode) {
            // Aligning takes only the node name; targetEntity plays no part.
            lookAt->SetAheadOf(node.text);
        } else if (target == kLookAtPoint) {
            lookAt->SetPointTarget(point);
        } else if (target == kLookAtEntityNode) {
            lookAt->SetTarget(HandleOf(EntityOf(targetEntity)), node.text);
        }
    }
    return 1.0f;
}

void gcDoEntitySetLookAtTarget::ToScriptText(std::string& text) const {
    entity.AppendTargetText(text);
    // This guard lets the last else below stand for kAlignToEntityNode. Without it an unknown
    // value would be printed as an alignment.
    if (target < kLookAtEntityNode || target > kAlignToEntityNode) return;
    text += "[";
    controller.AppendTextWithIndex(text, true);
    text += "].";
    if (target == kLookAtEntityNode) {
        text += "LookAtEntityNode( ";
        targetEntity.AppendTargetText(text);
        text += ".";
        text += node.text;
    } else if (target == kLookAtPoint) {
        text += "LookAtPoint( ";
        text += point.GetName();
    } else {
        text += "AlignToEntityNode( ";
        text += node.text;
    }
    text += " )";
}
