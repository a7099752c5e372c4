/*
 * Script action that spawns an entity from a template, places it, and either launches it or
 * attaches it to another entity. Evaluate creates the entity and hands it to Place, which picks
 * the base transform; all placements but kOnEntity go on to PlaceAndLaunch, which asks
 * FindAimPoint for a target when an aim is set. A false from any of these travels back to
 * Evaluate, which discards the entity, so the helpers need not undo anything. The result slot is
 * written on success and failure alike, through the running script's event parameters.
 */
#include "game/entity/gcDoEntitySpawn.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cGUID.h"
#include "cCore/cGroup.h"
#include "cCore/cMath.h"
#include "cCore/cTypeTable.h"
#include "engine/world/path/ePoint.h"
#include "game/entity/gcAimSolvers.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/script/gcScriptFrame.h"
#include "game/script/gcTicks.h"

#include <cmath>

BRZ_IMPLEMENT_CLASS(gcDoEntitySpawn, gcAction, TypeId::gcDoEntitySpawn);

namespace {

// Tests x, y and z only; the vector's fourth component, set in the initialisers below, does not
// count. Infinity fails as well as NaN.
bool IsFinite(const cVector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool IsFinite(const cTransform& t) {
    return IsFinite(t.rotation.row0) && IsFinite(t.rotation.row1) && IsFinite(t.rotation.row2) &&
           IsFinite(t.translation);
}

// 1 - 2 u for the next unique word u scaled into [0, 1).
float SpreadDraw() {
    // The factor lies just under 1 / 2^32. A 32-bit word near the top rounds up to 2^32 as a
    // float, yet the product is still about 0.9999998, so the draw stays above -1. Word 0 gives
    // exactly 1. A spread of 10 degrees thus turns the launch by more than -10 and up to 10.
    return 1.0f - 2.0f * (float(NewUniqueWord()) * 2.3283060e-10f);
}

gcEntity* AsEntity(cBase* object) {
    return object != nullptr ? gcEntity::Cast(object) : nullptr;
}

}  // namespace

gcDoEntitySpawn::gcDoEntitySpawn(cBase* owner) : gcAction(owner) {
    aimEntity.objectSelector.kind = gcObjectSelector::kNone;
}

// ---- Stored form ----

void gcDoEntitySpawn::Write(cObjectStream& stream) const {
    // Writes every field whatever the placement or aim, so settings the current mode does not use
    // survive saving. Read depends on this exact order.
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    entityTemplate.Write(stream);
    chunk.WriteUInt32(placement);
    placementPoint.Write(stream);
    placementEntity.Write(stream);
    placementNode.Write(chunk);
    launchSpeed.WriteInChunk(chunk);
    aimEntity.Write(stream);
    aimNode.Write(chunk);
    maxHeadingChange.WriteInChunk(chunk);
    maxPitchChange.WriteInChunk(chunk);
    chunk.WriteBool(failOutsideLimits);
    chunk.WriteBool(active);
    chunk.WriteBool(storeResult);
    chunk.WriteUInt32(resultSlot);
    headingSpread.WriteInChunk(chunk);
    pitchSpread.WriteInChunk(chunk);
    chunk.WriteUInt32(predictIntercept);
    gravityScale.WriteInChunk(chunk);
    headingOffset.WriteInChunk(chunk);
    pitchOffset.WriteInChunk(chunk);
    rollOffset.WriteInChunk(chunk);
    chunk.WriteUInt32(aim);
    aimPoint.Write(stream);
    chunk.WriteBool(highArc);
    chunk.WriteBool(elevationCorrection);
    controllerSlot.WriteInChunk(chunk);
    entityHeading.WriteInChunk(chunk);
    entityPitch.WriteInChunk(chunk);
    entityRoll.WriteInChunk(chunk);
    launchHeading.WriteInChunk(chunk);
    launchPitch.WriteInChunk(chunk);
    fadeInSeconds.WriteInChunk(chunk);
    forwardOffset.WriteInChunk(chunk);
    chunk.WriteBool(liftByBaseHeight);
    chunk.End();
}

bool gcDoEntitySpawn::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kOldestVersion, kVersion) || !gcAction::Read(stream, pool)) {
        return chunk.Abandon();
    }
    const uint32_t version = chunk.version;
    // From here each read stands left of && ok, so one failure is remembered without skipping the
    // reads after it, which would shift all later fields.
    bool ok = entityTemplate.Read(stream, pool);
    placement = chunk.ReadUInt32();
    ok = placementPoint.Read(stream, pool) && ok;
    ok = placementEntity.Read(stream, pool) && ok;
    ok = placementNode.Read(chunk) && ok;
    ok = launchSpeed.ReadInChunk(chunk) && ok;
    ok = aimEntity.Read(stream, pool) && ok;
    ok = aimNode.Read(chunk) && ok;
    ok = maxHeadingChange.ReadInChunk(chunk) && ok;
    ok = maxPitchChange.ReadInChunk(chunk) && ok;
    failOutsideLimits = chunk.ReadBool();
    active = chunk.ReadBool();
    storeResult = chunk.ReadBool();
    resultSlot = chunk.ReadUInt32();
    ok = headingSpread.ReadInChunk(chunk) && ok;
    ok = pitchSpread.ReadInChunk(chunk) && ok;
    predictIntercept = chunk.ReadUInt32();
    ok = gravityScale.ReadInChunk(chunk) && ok;
    ok = headingOffset.ReadInChunk(chunk) && ok;
    ok = pitchOffset.ReadInChunk(chunk) && ok;
    ok = rollOffset.ReadInChunk(chunk) && ok;
    aim = chunk.ReadUInt32();
    ok = aimPoint.Read(stream, pool) && ok;
    highArc = chunk.ReadBool();
    elevationCorrection = chunk.ReadBool();
    ok = controllerSlot.ReadInChunk(chunk) && ok;
    ok = entityHeading.ReadInChunk(chunk) && ok;
    ok = entityPitch.ReadInChunk(chunk) && ok;
    // These three sit in the middle of the chunk, not at its end. A version 16 chunk goes from
    // entityPitch straight to fadeInSeconds, so reading them there would take the fade-in for
    // entityRoll. When skipped, the members keep the values they had.
    if (version >= 17) {
        ok = entityRoll.ReadInChunk(chunk) && ok;
        ok = launchHeading.ReadInChunk(chunk) && ok;
        ok = launchPitch.ReadInChunk(chunk) && ok;
    }
    ok = fadeInSeconds.ReadInChunk(chunk) && ok;
    ok = forwardOffset.ReadInChunk(chunk) && ok;
    // Last in the chunk, and tested separately from the block above: a version 16 chunk has this
    // flag but not the three angles.
    if (version >= 16) liftByBaseHeight = chunk.ReadBool();
    return chunk.End() && ok;
}

void gcDoEntitySpawn::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                      void* context2) {
    gcAction::VisitReferences(mask, parent, callback, context, context2);
    entityTemplate.VisitReferences(mask, this, callback, context, context2);
    placementPoint.VisitReferences(mask, this, callback, context, context2);
    placementEntity.VisitReferences(mask, this, callback, context, context2);
    VisitOperand(launchSpeed.Get(), mask, this, callback, context, context2);
    aimEntity.VisitReferences(mask, this, callback, context, context2);
    aimNode.VisitReferences(mask, this, callback, context, context2);
    // Together with launchSpeed above and the second list below, this covers every operand that
    // Write stores. A new operand needs a place in one of the lists as well as in Write, Read and
    // CopyFrom.
    for (const gcOperand* operand : {&maxHeadingChange, &maxPitchChange, &headingSpread, &pitchSpread,
                                     &gravityScale, &headingOffset, &pitchOffset, &rollOffset}) {
        VisitOperand(operand->Get(), mask, this, callback, context, context2);
    }
    aimPoint.VisitReferences(mask, this, callback, context, context2);
    placementNode.VisitReferences(mask, this, callback, context, context2);
    for (const gcOperand* operand : {&controllerSlot, &entityHeading, &entityPitch, &entityRoll, &launchHeading,
                                     &launchPitch, &fadeInSeconds, &forwardOffset}) {
        VisitOperand(operand->Get(), mask, this, callback, context, context2);
    }
}

void gcDoEntitySpawn::CopyFrom(const cBase* other) {
    const gcDoEntitySpawn* source = Cast(other);
    // Nothing is changed when the cast gives null or the source is this node.
    if (source == nullptr || source == this) return;
    CopyActionFlags(*source);
    entityTemplate.CopyFrom(&source->entityTemplate);
    placement = source->placement;
    placementPoint.CopyFrom(&source->placementPoint);
    placementEntity.CopyFrom(&source->placementEntity);
    placementNode.CopyFrom(source->placementNode);
    launchSpeed.Assign(source->launchSpeed);
    aimEntity.CopyFrom(&source->aimEntity);
    aimNode.CopyFrom(source->aimNode);
    maxHeadingChange.Assign(source->maxHeadingChange);
    maxPitchChange.Assign(source->maxPitchChange);
    failOutsideLimits = source->failOutsideLimits;
    active = source->active;
    storeResult = source->storeResult;
    resultSlot = source->resultSlot;
    headingSpread.Assign(source->headingSpread);
    pitchSpread.Assign(source->pitchSpread);
    predictIntercept = source->predictIntercept;
    gravityScale.Assign(source->gravityScale);
    headingOffset.Assign(source->headingOffset);
    pitchOffset.Assign(source->pitchOffset);
    rollOffset.Assign(source->rollOffset);
    aim = source->aim;
    aimPoint.CopyFrom(&source->aimPoint);
    highArc = source->highArc;
    elevationCorrection = source->elevationCorrection;
    controllerSlot.Assign(source->controllerSlot);
    entityHeading.Assign(source->entityHeading);
    entityPitch.Assign(source->entityPitch);
    entityRoll.Assign(source->entityRoll);
    launchHeading.Assign(source->launchHeading);
    launchPitch.Assign(source->launchPitch);
    fadeInSeconds.Assign(source->fadeInSeconds);
    forwardOffset.Assign(source->forwardOffset);
    liftByBaseHeight = source->liftByBaseHeight;
}

// ---- Running ----

void gcDoEntitySpawn::StoreInSlot(cBase* object) const {
    gcEventParams* params = gcScriptFrame::GetParams();
    // Only the five temporary objects: another slot names nothing and is left alone.
    if (!storeResult || params == nullptr || resultSlot >= gcEventParams::kTempObjectCount) return;
    params->tempObject[resultSlot] = object;
}

float gcDoEntitySpawn::Evaluate() {
    gcEntityTemplate* t = gcEntityTemplate::Cast(entityTemplate.GetTemplate(1));
    if (t == nullptr) {
        // Clearing the slot on each failure keeps later actions from taking an object left there
        // earlier for the one this action spawned.
        StoreInSlot(nullptr);
        return 0.0f;
    }
    // -1 stands for no controller slot given.
    const int32_t slot = controllerSlot.IsSet() ? FloatToInt32(controllerSlot.Evaluate()) : -1;
    gcEntity* entity = t->Spawn(cGUID{}, slot, -1);
    if (entity == nullptr) {
        StoreInSlot(nullptr);
        return 0.0f;
    }
    // Set before placement, because Place may activate the entity. An empty operand gives a fade
    // of 0 ticks.
    entity->SetFadeIn(fadeInSeconds.IsSet() ? SecondsToTicks(fadeInSeconds.Evaluate()) : 0, true);
    if (!Place(entity)) {
        entity->Discard();
        StoreInSlot(nullptr);
        return 0.0f;
    }
    // Stored only after Place has succeeded, so the slot never receives an entity that this method
    // discards.
    StoreInSlot(entity);
    return 1.0f;
}

// Chooses the base transform by placement. False means the entity could not be placed and leaves
// it to Evaluate to discard it.
bool gcDoEntitySpawn::Place(gcEntity* entity) {
    const cVector3 still{0.0f, 0.0f, 0.0f, 0.0f};
    switch (placement) {
        case kEventLocation: {
            const gcEventContext* context = gcScriptFrame::GetContext();
            if (context == nullptr || context->eventLocation == nullptr) return false;
            // Passes zero as the source velocity, as a location or point does not move; only the
            // intercept calculation uses it.
            return PlaceAndLaunch(entity, *context->eventLocation, still);
        }
        case kPoint: {
            cBase* found = placementPoint.FindTarget(1);
            const ePoint* point = found != nullptr ? ePoint::Cast(found) : nullptr;
            return point != nullptr && PlaceAndLaunch(entity, point->transform, still);
        }
        case kOnEntity: {
            gcEntity* on = AsEntity(placementEntity.GetEntity(1));
            if (on == nullptr) return false;
            entity->sourceEntity = on->GetHandle();
            // Attaching replaces the launch: speed, aim, angles, offsets and spreads are not read
            // for this placement. The active flag goes to AttachToNode, since PlaceAndLaunch,
            // which otherwise applies it, is not called.
            entity->AttachToNode(on, placementNode.Resolve(), active);
            return true;
        }
        case kFromEntityNode: {
            gcEntity* source = AsEntity(placementEntity.GetEntity(1));
            // The source has to be active here, whereas kOnEntity only requires that the entity
            // exists.
            if (source == nullptr || !source->IsActive()) return false;
            cNameKey node = placementNode.Resolve();
            // Without a node name, the bone named by the spawned entity's own template is used,
            // looked up in the source's model.
            if (node.length == 0) {
                if (const gcEntityTemplate* own = entity->GetTemplate()) node = own->soundBoneName;
            }
            const int32_t bone = source->model.FindBone(node.text, 0);
            // A name the model lacks fails the spawn. If the name is still empty after the
            // fallback, the index from FindBone is used as it is.
            if (node.length != 0 && bone < 0) return false;
            cTransform base;
            source->model.GetBoneMatrix(bone, base);
            // Takes scale and skew out of the bone's rotation. PlaceAndLaunch reads angles from it
            // and multiplies forwardOffset by one of its rows, so with a scale of 2 left in, an
            // offset of 3 would move the start by 6.
            base.rotation.Orthonormalise();
            cVector3 velocity;
            source->GetVelocity(velocity);
            if (!PlaceAndLaunch(entity, base, velocity)) return false;
            entity->sourceEntity = source->GetHandle();
            return true;
        }
        default: return false;
    }
}

// Finds the world position to aim at, called only when an aim is set. False makes the whole spawn
// fail; there is no fallback to an unaimed launch.
bool gcDoEntitySpawn::FindAimPoint(const cVector3& start, const cVector3& sourceVelocity, float speed,
                                   cVector3& out) {
    switch (aim) {
        case kAimEntity: {
            gcEntity* target = AsEntity(aimEntity.GetEntity(1));
            // An inactive target counts as none.
            if (target == nullptr || !target->IsActive()) return false;
            const cNameKey node = aimNode.Resolve();
            cTransform at;
            target->model.GetBoneMatrix(target->model.FindBone(node.text, 0), at);
            // Set before the prediction, so out holds the node's present position when the solver
            // starts. The solver's result is dropped on purpose: the aim counts as found either
            // way.
            out = at.translation;
            if (predictIntercept != 0) {
                cVector3 targetVelocity;
                target->GetVelocity(targetVelocity);
                static_cast<void>(SolveInterceptPoint(start, sourceVelocity, at.translation, targetVelocity, speed, out));
            }
            return true;
        }
        case kAimPoint: {
            cBase* found = aimPoint.FindTarget(1);
            const ePoint* point = found != nullptr ? ePoint::Cast(found) : nullptr;
            if (point == nullptr) return false;
            out = point->transform.translation;
            return true;
        }
        case kAimEventLocation: {
            const gcEventContext* context = gcScriptFrame::GetContext();
            if (context == nullptr || context->eventLocation == nullptr) return false;
            out = context->eventLocation->translation;
            return true;
        }
        default: return false;  // no aim direction beyond the four kinds
    }
}

// Works out the start, the launch angles and the entity's own angles, then applies them.
// Everything that can fail comes before the first change to the entity's transform, velocity or
// active state.
bool gcDoEntitySpawn::PlaceAndLaunch(gcEntity* entity, const cTransform& base, const cVector3& sourceVelocity) {
    const float speed = launchSpeed.Evaluate();
    float h = 0.0f, p = 0.0f, r = 0.0f;
    base.rotation.GetEuler(h, p, r);
    // The overrides replace the base angles before any aiming, so the turn limits below are
    // measured from them and not from the base.
    if (launchHeading.IsSet()) h = launchHeading.Evaluate();
    if (launchPitch.IsSet()) p = launchPitch.Evaluate();
    cVector3 start = base.translation;
    // Moves along the base's own axis: launchHeading and launchPitch do not alter where the entity
    // starts.
    start.AddScaled(base.rotation.row1, forwardOffset.Evaluate());
    r += rollOffset.Evaluate();
    if (aim == kAimNone) {
        // The helper is called as (from, to), and adding its result to h gives the wanted heading.
        // Without an aim, neither turn limit applies.
        h += AngleDifferenceDegrees(h, h + headingOffset.Evaluate());
        p += pitchOffset.Evaluate();
    } else {
        cVector3 target;
        if (!FindAimPoint(start, sourceVelocity, speed, target)) return false;
        cVector3 d;
        d.SetSubtract(target, start);
        d.Normalise();
        float ah = 0.0f, ap = 0.0f;
        // With the target exactly at the start there is no direction to convert, and both angles
        // stay 0.
        if (d.LengthSquared() != 0.0f) Vec3YawPitchDegrees(d, ah, ap);
        if (gravityScale.IsSet()) {
            const float scale = gravityScale.Evaluate();
            // Gravity replaces only the pitch; the heading still points straight at the target. An
            // empty or zero scale keeps the straight line.
            if (scale != 0.0f) ap = SolveLaunchPitch(start, target, speed, scale, highArc, elevationCorrection);
        }
        // Offsets are added before the limits are checked, so they use up part of the allowed
        // turn. With p at 5, an aimed pitch of 20 and an offset of 2, dp is 17.
        const float dh = AngleDifferenceDegrees(h, ah + headingOffset.Evaluate());
        const float dp = ap - p + pitchOffset.Evaluate();
        const float hMax = maxHeadingChange.Evaluate();
        const float pMax = maxPitchChange.Evaluate();
        // A change equal to the limit still passes. With a dp of 17 and a limit of 10, the spawn
        // fails if failOutsideLimits is set; otherwise the pitch turns by 10, from 5 to 15.
        if (failOutsideLimits && (std::fabs(dh) > hMax || std::fabs(dp) > pMax)) return false;
        h += ClampToRange(dh, -hMax, hMax);
        p += ClampToRange(dp, -pMax, pMax);
    }
    cTransform placed;
    // Facing and flight are separate: these overrides turn the entity but not its velocity, and
    // the spreads below turn the velocity but not the entity.
    placed.rotation.SetFromEuler(entityHeading.IsSet() ? entityHeading.Evaluate() : h,
                                 entityPitch.IsSet() ? entityPitch.Evaluate() : p,
                                 entityRoll.IsSet() ? entityRoll.Evaluate() : r);
    placed.translation = start;
    // Raised only after aiming, so the direction was worked out from the start without the lift.
    if (liftByBaseHeight) placed.translation.z += entity->model.GetBaseHeight();
    // Both draws are taken whatever the spreads, heading first.
    const float h2 = h + headingSpread.Evaluate() * SpreadDraw();
    const float p2 = p + pitchSpread.Evaluate() * SpreadDraw();
    cVector3 velocity{0.0f, 0.0f, 0.0f, 0.0f};
    velocity.SetFromHeadingPitch(h2, p2);
    velocity.Scale(speed);
    // One non-finite operand is enough to spoil the transform or velocity; stopping here keeps
    // such values from reaching the entity.
    if (!IsFinite(placed) || !IsFinite(velocity)) return false;
    entity->SetTransform(placed, false);
    // An entity without a movement state is still placed and counts as spawned; its launch
    // velocity is simply not stored.
    if (entity->movementState != nullptr) entity->movementState->velocity = velocity;
    // Comes last, so the entity already has its transform and velocity when it becomes active.
    entity->SetActive(active);
    return true;
}

// ---- Text ----

void gcDoEntitySpawn::ToScriptText(std::string& text) const {
    if (storeResult) text += "??? = ";
    text += "SpawnEntity( ";
    entityTemplate.AppendTargetText(text);
    if (controllerSlot.IsSet()) {
        text += "[Controller slot ";
        controllerSlot.Get()->AppendText(text);
        text += "]";
    }
    text += " ";
    // The wording shows whether a launch speed is set: "from EventLocation" with one, "at
    // EventLocation" without. The two entity placements below use fixed words instead.
    const char* verb = launchSpeed.IsSet() ? "from" : "at";
    switch (placement) {
        case kEventLocation:
            text += verb;
            text += " EventLocation";
            break;
        case kPoint:
            text += verb;
            text += " ";
            placementPoint.AppendTargetText(text);
            break;
        case kOnEntity:
            text += "on ";
            placementEntity.AppendTargetText(text);
            placementNode.AppendNodeText(text);
            break;
        case kFromEntityNode:
            text += "from ";
            placementEntity.AppendTargetText(text);
            placementNode.AppendNodeText(text);
            break;
        default: break;
    }
    // Depends on the aim alone, whatever the placement. An event location aim adds " to
    // EventLocation".
    if (aim != kAimNone) {
        text += " to ";
        switch (aim) {
            case kAimEntity:
                if (aimEntity.objectSelector.kind == gcObjectSelector::kNone) {
                    text += "<none>";
                } else {
                    aimEntity.AppendTargetText(text);
                    aimNode.AppendNodeText(text);
                }
                break;
            case kAimPoint: aimPoint.AppendTargetText(text); break;
            case kAimEventLocation: text += "EventLocation"; break;
            default: break;
        }
    }
    // Left out when empty, which Evaluate treats as no fade.
    if (fadeInSeconds.IsSet()) {
        text += ", over ";
        fadeInSeconds.Get()->AppendText(text);
        text += " seconds";
    }
    text += " )";
}
