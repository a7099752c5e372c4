/*
 * Lets scripts switch a viewport's camera to following an entity, change one of its settings, and
 * read or write parameters of its top mode. Evaluating a statement resolves its camera reference
 * to a viewport's gcCameraState, compares the statement's override byte with the state's
 * noTargetEvent, and then changes the state; reads skip that comparison. Nothing keeps the
 * resolved state between calls. Each class also saves and loads itself as a versioned chunk, where
 * Read must take the fields in the order Write put them.
 */
#include "game/flow/gcCameraStatements.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cObject.h"
#include "cCore/cTypeTable.h"
#include "engine/world/eConfigBase.h"
#include "game/flow/gcFlowLog.h"
#include "game/flow/gcCameraState.h"
#include "game/flow/gcViewport.h"
#include "game/script/gcTicks.h"

#include <cmath>
#include <cstdio>

BRZ_IMPLEMENT_CLASS(gcDoCameraMode, gcAction, TypeId::gcDoCameraMode);
BRZ_IMPLEMENT_CLASS(gcDoCameraFollowEntity, gcDoCameraMode, TypeId::gcDoCameraFollowEntity);
BRZ_IMPLEMENT_CLASS(gcDoCameraOp, gcAction, TypeId::gcDoCameraOp);
BRZ_IMPLEMENT_CLASS(gcValCameraIsValid, gcValue, TypeId::gcValCameraIsValid);
BRZ_IMPLEMENT_CLASS(gcValCameraVariable, gcLValue, TypeId::gcValCameraVariable);
BRZ_IMPLEMENT_CLASS(gcValCameraValue, gcValue, TypeId::gcValCameraValue);
BRZ_IMPLEMENT_CLASS(gcValCameraFollowEntity3rdVariable, gcLValue, TypeId::gcValCameraFollowEntity3rdVariable);

namespace {

// References resolve with word 1.
constexpr uint32_t kResolveWord = 1;

}  // namespace

// The state is part of its viewport, so the pointer is good only while that viewport lives;
// callers here resolve again at each evaluation. A reference to something other than a viewport
// gives null.
gcCameraState* ResolveCameraState(gcDesiredCamera& camera) {
    gcViewport* viewport = gcViewport::Cast(camera.GetCameraState(kResolveWord));
    return viewport != nullptr ? &viewport->cameraState : nullptr;
}

// ---- gcDoCameraMode ----

void gcDoCameraMode::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kBaseVersion);
    gcAction::Write(stream);
    camera.Write(stream);
    blendTime.WriteInChunk(chunk);
    chunk.WriteUInt8(override);
    chunk.End();
}

// A chunk that cannot be opened or a bad base part ends the read at once. After that, a failed
// operand is only remembered, so the later fields are still taken and the chunk is still closed.
bool gcDoCameraMode::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kBaseVersion) || !gcAction::Read(stream, pool)) return chunk.Abandon();
    bool ok = camera.Read(stream, pool);
    ok = blendTime.ReadInChunk(chunk) && ok;
    // Any non-zero byte becomes 1, since Evaluate compares for equality with a state byte that
    // kBeginOverride sets to 1; a stored 2 would not match it.
    override = chunk.ReadUInt8() != 0 ? 1 : 0;
    return chunk.End() && ok;
}

// The base gets the caller's parent, while the operands are reported with this statement as
// theirs. A reference left out here would go unseen by whoever walks the script's references.
void gcDoCameraMode::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                     void* context2) {
    gcAction::VisitReferences(mask, parent, callback, context, context2);
    camera.VisitReferences(mask, this, callback, context, context2);
    VisitOperand(blendTime.Get(), mask, this, callback, context, context2);
}

void gcDoCameraMode::CopyFrom(const cBase* other) {
    const gcDoCameraMode* from = Cast(other);
    if (from == nullptr || from == this) return;
    CopyActionFlags(*from);
    camera.CopyFrom(&from->camera);
    blendTime.Assign(from->blendTime);
    override = from->override;
}

int32_t gcDoCameraMode::BlendTicks() const {
    return SecondsToTicks(blendTime.IsSet() ? blendTime.Evaluate() : 0.0f);
}

// ---- gcDoCameraFollowEntity ----

void gcDoCameraFollowEntity::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    // The base writes its own chunk inside this one, so kBaseVersion and kVersion can move
    // independently.
    gcDoCameraMode::Write(stream);
    target.Write(stream);
    chunk.WriteInt32(variant);
    chunk.End();
}

bool gcDoCameraFollowEntity::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, 1, kVersion) || !gcDoCameraMode::Read(stream, pool)) return chunk.Abandon();
    const bool ok = target.Read(stream, pool);
    // This differs from the kFollow a newly made statement starts with: an old script keeps
    // chasing because its chunk says nothing about the variant.
    variant = chunk.version >= 2 ? chunk.ReadInt32() : kChase;
    return chunk.End() && ok;
}

void gcDoCameraFollowEntity::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                             void* context2) {
    gcDoCameraMode::VisitReferences(mask, parent, callback, context, context2);
    target.VisitReferences(mask, this, callback, context, context2);
}

void gcDoCameraFollowEntity::CopyFrom(const cBase* other) {
    const gcDoCameraFollowEntity* from = Cast(other);
    if (from == nullptr || from == this) return;
    gcDoCameraMode::CopyFrom(from);
    target.CopyFrom(&from->target);
    variant = from->variant;
}

float gcDoCameraFollowEntity::Evaluate() {
    gcCameraState* state = ResolveCameraState(camera);
    if (state == nullptr) return 0.0f;
    cObject* entity = cObject::Cast(target.GetEntity(kResolveWord));
    if (entity == nullptr) return 0.0f;
    const cObjectHandle handle = entity->GetHandle();
    // The mode is set up with the handle alone, so the handle itself must lead back to an entity;
    // otherwise the camera would be given a target it cannot find.
    if (ResolveEntity(handle) == nullptr) return 0.0f;
    // With override 0 the statement acts while no override is running, with 1 only during one.
    // This is checked before BlendTicks, so the blend time expression is not evaluated for a
    // statement that does not act.
    if (state->noTargetEvent != override) return 0.0f;
    const int32_t ticks = BlendTicks();
    if (variant == kFollow) {
        state->SetUpFollowCamera(ticks, handle);
    } else if (variant == kChase) {
        state->SetUpChaseCamera(ticks, handle);
    }
    return 1.0f;
}

void gcDoCameraFollowEntity::ToScriptText(std::string& text) const {
    camera.AppendText(text);
    // The backslashes keep the last two question marks and the parenthesis from forming a
    // trigraph, which would turn into [ where trigraphs are enabled.
    text += ".FollowEntity\?\?\?( ";
    target.AppendTargetText(text);
    text += " )";
}

// ---- the distances ----

namespace {

// Passes both distances through the projection in use, at the present size or field of view and
// not at the goal, so a running blend is not cut short.
void RebuildProjection(gcCameraState& state, float nearDistance, float farDistance) {
    eCamera& camera = state.camera;
    if (camera.IsOrthographic()) {
        // SetOrthographic takes no distances, so they are put into the frustum planes before it is
        // called. The far plane's d is the negated distance: near 0.05 and far 600 give 0.05 and
        // -600.
        camera.localFrustum.planes[kFrustumNear].d = nearDistance;
        camera.localFrustum.planes[kFrustumFar].d = -farDistance;
        camera.SetOrthographic(state.orthoSize.current);
    } else {
        camera.SetPerspective(state.fieldOfView.current, nearDistance, farDistance);
    }
}

}  // namespace

void SetCameraNearDistance(gcCameraState& state, float distance) {
    RebuildProjection(state, distance, state.FarDistance());
}

void SetCameraFarDistance(gcCameraState& state, float distance) {
    RebuildProjection(state, state.NearDistance(), distance);
}

// This leaves near and far alone: it sets a separate device distance and then has the projection
// refreshed.
void SetCameraDrawDistance(gcCameraState& state, float distance) {
    state.camera.deviceFarDistance = distance;
    state.camera.RefreshProjection();
}

// ---- gcDoCameraOp ----

void gcDoCameraOp::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    camera.Write(stream);
    // All fields are written whatever the operation, so the layout does not depend on it and the
    // reader need not look at the operation to find its way.
    chunk.WriteInt32(operation);
    chunk.WriteUInt8(override);
    value.WriteInChunk(chunk);
    time.WriteInChunk(chunk);
    chunk.WriteUInt32(mask);
    chunk.WriteUInt32(colour);
    effect.Write(chunk);
    listener.Write(stream);
    chunk.End();
}

bool gcDoCameraOp::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, 1, kVersion) || !gcAction::Read(stream, pool)) return chunk.Abandon();
    bool ok = camera.Read(stream, pool);
    operation = chunk.ReadInt32();
    override = chunk.ReadUInt8() != 0 ? 1 : 0;
    ok = value.ReadInChunk(chunk) && ok;
    ok = time.ReadInChunk(chunk) && ok;
    mask = chunk.ReadUInt32();
    colour = chunk.ReadUInt32();
    ok = effect.Read(chunk, pool) && ok;
    // A version 1 chunk ends before the listener; reading it there would run past the chunk's
    // data.
    if (chunk.version >= 2) ok = listener.Read(stream, pool) && ok;
    return chunk.End() && ok;
}

// The parameter is called visitMask because mask is a field of this class; passing the field on
// would filter the visit by collision bits.
void gcDoCameraOp::VisitReferences(uint32_t visitMask, cBase* parent, cVisitCallback callback, void* context,
                                   void* context2) {
    gcAction::VisitReferences(visitMask, parent, callback, context, context2);
    camera.VisitReferences(visitMask, this, callback, context, context2);
    VisitOperand(value.Get(), visitMask, this, callback, context, context2);
    VisitOperand(time.Get(), visitMask, this, callback, context, context2);
    VisitHandle(effect, visitMask, this, callback, context, context2);
    listener.VisitReferences(visitMask, this, callback, context, context2);
}

void gcDoCameraOp::CopyFrom(const cBase* other) {
    const gcDoCameraOp* from = Cast(other);
    if (from == nullptr || from == this) return;
    CopyActionFlags(*from);
    camera.CopyFrom(&from->camera);
    operation = from->operation;
    override = from->override;
    value.Assign(from->value);
    time.Assign(from->time);
    mask = from->mask;
    colour = from->colour;
    effect = from->effect;
    listener.CopyFrom(&from->listener);
}

// The result tells that the camera was found and the override matched; a value that Apply refuses
// still gives 1.0.
float gcDoCameraOp::Evaluate() {
    gcCameraState* state = ResolveCameraState(camera);
    if (state == nullptr || state->noTargetEvent != override) return 0.0f;
    Apply(*state);
    return 1.0f;
}

void gcDoCameraOp::Apply(gcCameraState& state) {
    eCamera& view = state.camera;
    // Value and time are evaluated before the switch for whatever operation is set, so their
    // expressions run once even where the operation does not use them.
    const float amount = value.IsSet() ? value.Evaluate() : 0.0f;
    const float seconds = time.IsSet() ? time.Evaluate() : 0.0f;
    const int32_t ticks = SecondsToTicks(seconds);
    // A distance without a value is the configured one.
    auto distance = [&](float configured, float fallback) {
        // A set value wins, then the configured distance, then the fallback: an unset far distance
        // without a configuration gives 600.
        return value.IsSet() ? amount : GetEngineConfiguration() != nullptr ? configured : fallback;
    };
    // It returns nothing, so a case can log and leave with one return statement, before the state
    // is touched.
    auto refuse = [&](const char* what, float number) {
        FlowLog("gcDoCameraOp: operation %d refuses %s %f", int(operation), what, double(number));
    };
    // These three blend over the time, so a NaN or infinite time is turned away before any goal is
    // set.
    const bool timed = operation == kSetFogColor || operation == kSetFieldOfView || operation == kSetOrthographicSize;
    if (timed && !std::isfinite(seconds)) return refuse("the time", seconds);
    switch (operation) {
        case kSetFogColor: {
            // Each byte becomes 0 to 1 and the top byte is ignored: 0x00FF8000 gives 1.0, 128 /
            // 255 = 0.502 and 0.
            const cVector3 goal = {float((colour >> 16) & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                                   float(colour & 0xFF) / 255.0f, 0.0f};
            // The goal goes to the state's tintColour; fogColour and its own smoothing are not
            // touched.
            state.tintColour.SetGoal(goal, ticks);
            return;
        }
        case kSetFieldOfView:
            // Negated so that NaN, for which both comparisons are false, is refused too. An unset
            // value counts as 0 and is refused as well.
            if (!(amount > 0.0f && amount < 180.0f)) return refuse("the field of view", amount);
            state.SetFieldOfView(amount, ticks);
            return;
        case kSetOrthographicSize:
            // Infinity passes the first test, hence the second.
            if (!(amount > 0.0f) || !std::isfinite(amount)) return refuse("the size", amount);
            state.orthoSize.SetGoal(amount, ticks);
            state.orthographic = 1;
            if (!view.IsOrthographic()) view.SetOrthographic(state.orthoSize.current);
            return;
        case kSetFarDistance:
        case kSetNearDistance:
        case kSetDrawDistance: {
            const eConfigBase* config = GetEngineConfiguration();
            // Arguments are evaluated before the lambda chooses, so config needs its own null
            // check here; the 0 is never the distance chosen, because the lambda then takes the
            // value or the fallback.
            const float chosen = operation == kSetFarDistance    ? distance(config ? config->farPlane : 0, 600.0f)
                                 : operation == kSetNearDistance ? distance(config ? config->nearPlane : 0, 0.05f)
                                                                 : distance(config ? config->cameraDistance : 0, 2048.0f);
            if (!(chosen > 0.0f) || !std::isfinite(chosen)) return refuse("the distance", chosen);
            if (operation == kSetFarDistance) SetCameraFarDistance(state, chosen);
            if (operation == kSetNearDistance) SetCameraNearDistance(state, chosen);
            if (operation == kSetDrawDistance) SetCameraDrawDistance(state, chosen);
            return;
        }
        case kSetMaterialSetIndex: view.spareWord = FloatToInt32(amount); return;
        case kSetCollisionMask: state.castMask = int32_t(mask); return;
        // Begin and end pass the same check in Evaluate as the other operations. After a begin the
        // state holds 1, so statements with override 0 stop acting, and the end must itself carry
        // override 1 to get through.
        case kBeginOverride: state.noTargetEvent = 1; return;
        case kEndOverride: state.noTargetEvent = 0; return;
        case kStartEffect:
        case kStopEffect: {
            // Compared unsigned: negative slots and NaN (0x80000000) are refused.
            const uint32_t slot = static_cast<uint32_t>(FloatToInt32(amount));
            // Slots are 0 to 7; -1 turns into 0xFFFFFFFF and fails here. Unlike the refusals
            // above, this one logs nothing.
            if (slot > 7) return;
            view.SetEffectSlot(slot, operation == kStartEffect, ticks, effect);
            return;
        }
        case kSetSecondaryCollisionMask: state.eyeCastMask = int32_t(mask); return;
        case kSetListenerEntity: {
            cObject* entity = cObject::Cast(listener.GetEntity(kResolveWord));
            // A listener that resolves to nothing clears the earlier one instead of keeping it.
            state.ownerEntity = entity != nullptr ? entity->GetHandle() : cObjectHandle{};
            return;
        }
        case kClearViewFlag: view.flags &= ~eCamera::kFlagNearFade; return;
        case kSetViewFlag: view.flags |= eCamera::kFlagNearFade; return;
        default: return;
    }
}

// Prints just the operands the chosen operation uses; the parentheses stay empty for the others,
// such as kBeginOverride.
void gcDoCameraOp::ToScriptText(std::string& text) const {
    camera.AppendText(text);
    text += ".\?\?\?( ";
    auto expression = [&](const gcOperand& operand) { gcExpression::AppendOptionalText(operand, text); };
    switch (operation) {
        case kSetFogColor: {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08x, ", colour);
            text += hex;
            expression(time);
            break;
        }
        case kSetFieldOfView:
        case kSetOrthographicSize:
            expression(value);
            text += ", ";
            expression(time);
            break;
        case kSetFarDistance:
        case kSetNearDistance:
        case kSetDrawDistance:
            // An unset value stands for the configured or fallback distance that Apply would pick,
            // hence the word.
            if (value.IsSet()) {
                expression(value);
            } else {
                text += "Reset";
            }
            break;
        case kSetMaterialSetIndex: expression(value); break;
        case kSetCollisionMask:
        case kSetSecondaryCollisionMask: {
            if (mask == 0) text += "<none>";
            bool first = true;
            // Bits are printed counting from 1: mask 0x5 gives 1, 3.
            for (int32_t bit = 0; bit < 32; ++bit) {
                if ((mask & (1u << bit)) == 0) continue;
                if (!first) text += ", ";
                text += std::to_string(bit + 1);
                first = false;
            }
            break;
        }
        case kStartEffect:
        case kStopEffect: {
            expression(value);
            text += ", ";
            expression(time);
            text += ", ";
            cObject* object = effect.Get();
            char name[256] = "none";
            if (object != nullptr) object->GetDisplayName(name);
            text += name;
            break;
        }
        case kSetListenerEntity: listener.AppendTargetText(text); break;
        default: break;
    }
    text += " )";
}

// ---- gcValCameraIsValid ----

void gcValCameraIsValid::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcValue::Write(stream);
    camera.Write(stream);
    chunk.End();
}

bool gcValCameraIsValid::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcValue::Read(stream, pool)) return chunk.Abandon();
    const bool ok = camera.Read(stream, pool);
    return chunk.End() && ok;
}

void gcValCameraIsValid::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                         void* context2) {
    gcValue::VisitReferences(mask, parent, callback, context, context2);
    camera.VisitReferences(mask, this, callback, context, context2);
}

void gcValCameraIsValid::CopyFrom(const cBase* other) {
    const gcValCameraIsValid* from = Cast(other);
    if (from == nullptr || from == this) return;
    camera.CopyFrom(&from->camera);
}

// No override is involved: the answer is 1.0 as soon as the reference leads to a viewport.
float gcValCameraIsValid::Evaluate() { return ResolveCameraState(camera) != nullptr ? 1.0f : 0.0f; }

void gcValCameraIsValid::ToScriptText(std::string& text) const {
    camera.AppendText(text);
    text += ".IsValid( )";
}

// ---- gcValCameraVariable ----

gcCameraVariableField CameraVariableField(gcCameraMode& mode, uint32_t index) {
    // The index is what a saved script stores, so renumbering a case would change the meaning of
    // existing scripts.
    gcCameraTarget& target = mode.target;
    auto value = [](float& field, bool readOnly = false) { return gcCameraVariableField{&field, nullptr, readOnly}; };
    auto flag = [](uint8_t& field) { return gcCameraVariableField{nullptr, &field, false}; };
    switch (index) {
        // Writable vectors are exposed through their goal, so an assigned value is approached by
        // the smoothing instead of jumping.
        case 3: return value(mode.offsetAngles.goal.x);
        case 4: return value(mode.offsetAngles.goal.y);
        case 5: return value(mode.offsetAngles.goal.z);
        case 6: return value(target.turnRate.goal.x);
        case 7: return value(target.turnRate.goal.y);
        case 8: return flag(target.headingGoalOn);
        case 9: return value(target.viewAngles.goal.x);
        case 10: return value(target.viewAngles.goal.y);
        case 11: return value(target.heightOffset.goal);
        case 12: return value(target.desiredDistance);
        case 13: return value(mode.offsetAngles.current.x, true);
        case 14: return value(mode.offsetAngles.current.y, true);
        case 15: return value(mode.offsetAngles.current.z, true);
        case 16: return value(target.radiusMinimum);
        case 17: return value(mode.offsetAngles.maxSpeed);
        case 18: return value(target.viewAngles.maxSpeed);
        case 19: return value(target.turnRate.maxSpeed);
        case 20: return value(target.distance.maxSpeed);
        case 21: return flag(target.anglesHeld);
        case 22: return flag(target.supportedRiseOnly);
        case 23: return value(target.viewAngles.acceleration);
        case 24: return value(target.viewAngles.gain);
        case 25: return value(target.minimumDistance);
        case 26: return value(target.viewAngles.current.x, true);
        case 27: return value(target.viewAngles.current.y, true);
        case 28: return value(target.orbitOffset.goal.x);
        case 29: return value(target.orbitOffset.goal.y);
        case 30: return value(target.orbitOffset.maxSpeed);
        case 31: return value(target.orbitOffset.acceleration);
        case 32: return value(target.orbitOffset.gain);
        // 0 to 2 end here too; Evaluate answers them before it asks for a field.
        default: return {};
    }
}

void gcValCameraVariable::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcLValue::Write(stream);
    camera.Write(stream);
    chunk.WriteUInt8(override);
    chunk.WriteInt32(index);
    chunk.End();
}

bool gcValCameraVariable::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcLValue::Read(stream, pool)) return chunk.Abandon();
    const bool ok = camera.Read(stream, pool);
    override = chunk.ReadUInt8() != 0 ? 1 : 0;
    index = chunk.ReadInt32();
    return chunk.End() && ok;
}

void gcValCameraVariable::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                          void* context2) {
    gcLValue::VisitReferences(mask, parent, callback, context, context2);
    camera.VisitReferences(mask, this, callback, context, context2);
}

void gcValCameraVariable::CopyFrom(const cBase* other) {
    const gcValCameraVariable* from = Cast(other);
    if (from == nullptr || from == this) return;
    camera.CopyFrom(&from->camera);
    override = from->override;
    index = from->index;
}

float gcValCameraVariable::Evaluate() {
    gcCameraState* state = ResolveCameraState(camera);
    // The index is compared unsigned: a negative one is outside the table.
    const uint32_t at = static_cast<uint32_t>(index);
    if (state == nullptr || at > kLastIndex) return 0.0f;
    // Relies on x, y and z lying next to each other as floats: index 2 reads z.
    if (at < 3) return (&state->poseAngles.x)[at];
    const gcCameraVariableField field = CameraVariableField(state->Top(), at);
    // Every index from 3 to 32 has a case that fills one pointer, so without a flag the value is
    // set. Raising kLastIndex without adding a case would dereference null below.
    if (field.flag != nullptr) return *field.flag != 0 ? 1.0f : 0.0f;
    return *field.value;
}

void gcValCameraVariable::Assign(float value) {
    gcCameraState* state = ResolveCameraState(camera);
    if (state == nullptr || state->noTargetEvent != override) return;
    // No range check is needed: 0 to 2, negative and too large indices give a field with both
    // pointers null, and neither branch below runs.
    const gcCameraVariableField field = CameraVariableField(state->Top(), static_cast<uint32_t>(index));
    if (field.readOnly) return;
    if (field.flag != nullptr) {
        *field.flag = value != 0.0f ? 1 : 0;
    } else if (field.value != nullptr) {
        *field.value = value;
    }
}

void gcValCameraVariable::ToScriptText(std::string& text) const {
    camera.AppendText(text);
    text += ".\?\?\?";
}

// ---- the old values ----

void gcValCameraValue::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcValue::Write(stream);
    chunk.End();
}

// The chunk holds just the base part, so a script that still contains this value loads and the
// stream moves on past it.
bool gcValCameraValue::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcValue::Read(stream, pool)) return chunk.Abandon();
    return chunk.End();
}

void gcValCameraFollowEntity3rdVariable::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcLValue::Write(stream);
    chunk.End();
}

bool gcValCameraFollowEntity3rdVariable::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcLValue::Read(stream, pool)) return chunk.Abandon();
    return chunk.End();
}
