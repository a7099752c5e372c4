/*
 * Implements two script statements that act on the world: one changes a physics setting or the
 * gravity, the other adds a decal where the running event took place. Both evaluate their operand
 * at run time and look up the current world or map on each call, so they hold no pointer to either
 * between calls. When the world or map is absent they skip the work and still report 1.0. In both
 * classes Read mirrors the field order of Write, and CopyFrom duplicates the settings for a second
 * node.
 */
#include "game/entity/gcDoPhysicsOp.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cObject.h"
#include "cCore/cTypeTable.h"
#include "engine/physics/ePhysicsWorld.h"
#include "engine/geometry/eDecalSystem.h"
#include "game/flow/gcMap.h"
#include "game/script/gcScriptFrame.h"
#include "game/script/gcScriptLog.h"
#include "game/script/gcEvaluateNode.h"

#include <cmath>

BRZ_IMPLEMENT_CLASS(gcDoPhysicsOp, gcAction, TypeId::gcDoPhysicsOp);
BRZ_IMPLEMENT_CLASS(gcDoDecalSpawn, gcAction, TypeId::gcDoDecalSpawn);

namespace {

// The value clipped to the count's maximum, with one line when it was above.
float Clipped(float value, int32_t maximum, const char* setting) {
    // The negated test also lets a NaN through unchanged, because every comparison with NaN is
    // false. With a maximum of 64, a value of 100 logs a line and gives 64, while 64, 0.5 and -3
    // are returned as they are; the lower bound is not applied here.
    if (!(value > float(maximum))) return value;
    ScriptLog("gcDoPhysicsOp: %s %g clipped to %d", setting, double(value), maximum);
    return float(maximum);
}

}  // namespace

// ---- PhysicsOp ----

void gcDoPhysicsOp::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    chunk.WriteInt32(op);
    value.WriteInChunk(chunk);
    chunk.End();
}

bool gcDoPhysicsOp::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcAction::Read(stream, pool)) return chunk.Abandon();
    op = chunk.ReadInt32();
    // The operand is read into a separate result so that the chunk is still closed by End below
    // when it fails.
    const bool ok = value.ReadInChunk(chunk);
    return chunk.End() && ok;
}

void gcDoPhysicsOp::VisitReferences(uint32_t mask, cBase* owner, cVisitCallback callback, void* context,
                                    void* context2) {
    gcAction::VisitReferences(mask, owner, callback, context, context2);
    VisitOperand(value.Get(), mask, this, callback, context, context2);
}

void gcDoPhysicsOp::CopyFrom(const cBase* other) {
    const gcDoPhysicsOp* source = Cast(other);
    if (source == nullptr || source == this) return;
    CopyActionFlags(*source);
    op = source->op;
    value.Assign(source->value);
}

float gcDoPhysicsOp::Evaluate() {
    // Evaluated before the switch, so any side effects of the operand's expression happen even
    // without a physics world or with an unknown op.
    const float operand = EvaluateOperand(value);
    ePhysicsWorld* world = GetPhysicsWorld();
    switch (op) {
        case kSubsteps:
            if (world != nullptr) world->SetSubstepCount(Clipped(operand, kMaxSubsteps, "substeps"));
            break;
        case kSolverPasses:
            if (world != nullptr) world->SetSolverPassLimit(Clipped(operand, kMaxPasses, "solver passes"));
            break;
        case kReservedPasses:
            if (world != nullptr) world->SetReservedPassCount(Clipped(operand, kMaxPasses, "passes"));
            break;
        case kGravity:
            // A NaN or infinite gravity would reach every body and the peers.
            if (!std::isfinite(operand)) {
                ScriptLog("gcDoPhysicsOp: gravity %g is not finite, left as it is", double(operand));
                break;
            }
            // The map and the world each keep their own gravity, so both are set here and either
            // may be absent. An operand of -9.8 gives the map the vector (0, 0, -9.8).
            if (gcMap* map = GetCurrentMap()) {
                map->gravity[0] = 0.0f;
                map->gravity[1] = 0.0f;
                map->gravity[2] = operand;
            }
            if (world != nullptr) world->SetGravity(operand);
            break;
        default:
            break;
    }
    return 1.0f;
}

void gcDoPhysicsOp::ToScriptText(std::string& text) const {
    text += "Physics.???";
    text += "( ";
    gcExpression::AppendOptionalText(value, text);
    text += " )";
}

// ---- DecalSpawn ----

void gcDoDecalSpawn::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    chunk.WriteUInt8(randomRotation);
    chunk.WriteFloat(size);
    decal.Write(chunk);
    angle.WriteInChunk(chunk);
    chunk.End();
}

bool gcDoDecalSpawn::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcAction::Read(stream, pool)) return chunk.Abandon();
    // Any non-zero byte becomes 1, so the flag holds just 0 or 1 after loading and is written back
    // in that form.
    randomRotation = chunk.ReadUInt8() != 0 ? 1 : 0;
    size = chunk.ReadFloat();
    bool ok = decal.Read(chunk, pool);
    // The angle is read even if the decal handle failed, which keeps the reader in step with the
    // stored field order.
    ok = angle.ReadInChunk(chunk) && ok;
    return chunk.End() && ok;
}

void gcDoDecalSpawn::VisitReferences(uint32_t mask, cBase* owner, cVisitCallback callback, void* context,
                                     void* context2) {
    gcAction::VisitReferences(mask, owner, callback, context, context2);
    VisitHandle(decal, mask, this, callback, context, context2);
    VisitOperand(angle.Get(), mask, this, callback, context, context2);
}

void gcDoDecalSpawn::CopyFrom(const cBase* other) {
    const gcDoDecalSpawn* source = Cast(other);
    if (source == nullptr || source == this) return;
    CopyActionFlags(*source);
    size = source->size;
    randomRotation = source->randomRotation;
    decal = source->decal;
    angle.Assign(source->angle);
}

float gcDoDecalSpawn::Evaluate() {
    const gcEventContext* context = gcScriptFrame::GetContext();
    // The event is tested before the map: without a location the result is 0.0 whether or not a
    // map exists.
    if (context == nullptr || context->eventLocation == nullptr) return 0.0f;
    gcMap* map = GetCurrentMap();
    if (map == nullptr || map->decals == nullptr) return 1.0f;
    // The angle operand is evaluated only once a decal system is known to exist, so its side
    // effects do not occur on the early returns above.
    map->decals->AddDecal(*context->eventLocation, size, randomRotation != 0, EvaluateOperand(angle), decal);
    return 1.0f;
}

void gcDoDecalSpawn::ToScriptText(std::string& text) const {
    text += "DecalSpawn( ";
    text += decal.Get() != nullptr ? decal.GetName() : "<none>";
    text += " )";
}
