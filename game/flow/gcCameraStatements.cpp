#include "game/flow/gcCameraStatements.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cObject.h"
#include "cCore/cTypeTable.h"
#include "game/flow/gcCameraState.h"
#include "game/flow/gcViewport.h"
#include "game/script/gcTicks.h"

BRZ_IMPLEMENT_CLASS(gcDoCameraMode, gcAction, TypeId::gcDoCameraMode);
BRZ_IMPLEMENT_CLASS(gcDoCameraFollowEntity, gcDoCameraMode, TypeId::gcDoCameraFollowEntity);
BRZ_IMPLEMENT_CLASS(gcValCameraIsValid, gcValue, TypeId::gcValCameraIsValid);
BRZ_IMPLEMENT_CLASS(gcValCameraValue, gcValue, TypeId::gcValCameraValue);
BRZ_IMPLEMENT_CLASS(gcValCameraFollowEntity3rdVariable, gcLValue, TypeId::gcValCameraFollowEntity3rdVariable);

namespace {

// References resolve with word 1.
constexpr uint32_t kResolveWord = 1;

}  // namespace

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

bool gcDoCameraMode::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kBaseVersion) || !gcAction::Read(stream, pool)) return chunk.Abandon();
    bool ok = camera.Read(stream, pool);
    ok = blendTime.ReadInChunk(chunk) && ok;
    override = chunk.ReadUInt8() != 0 ? 1 : 0;
    return chunk.End() && ok;
}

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
    gcDoCameraMode::Write(stream);
    target.Write(stream);
    chunk.WriteInt32(variant);
    chunk.End();
}

bool gcDoCameraFollowEntity::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, 1, kVersion) || !gcDoCameraMode::Read(stream, pool)) return chunk.Abandon();
    const bool ok = target.Read(stream, pool);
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
    if (ResolveEntity(handle) == nullptr) return 0.0f;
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
    text += ".FollowEntity\?\?\?( ";
    target.AppendTargetText(text);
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

float gcValCameraIsValid::Evaluate() { return ResolveCameraState(camera) != nullptr ? 1.0f : 0.0f; }

void gcValCameraIsValid::ToScriptText(std::string& text) const {
    camera.AppendText(text);
    text += ".IsValid( )";
}

// ---- the old values ----

void gcValCameraValue::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcValue::Write(stream);
    chunk.End();
}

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
