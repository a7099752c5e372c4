/*
 * Packs what creature controllers share in two forms: nested versioned chunks for object streams,
 * and a fixed-point movement head for bit streams. The head carries no field tags, so writer and
 * reader must agree on order, widths and when steering angles follow. A received head is decoded
 * into a plain struct first and reaches the entity's movement state in a separate step.
 */
#include "game/entity/gcCreatureController.h"

#include "cCore/cBitStream.h"
#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"
#include "game/entity/gcEntity.h"

#include <cmath>

BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(gcCreatureController, gcEntityController, TypeId::gcCreatureController);
BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(gcCreatureControllerTemplate, gcEntityControllerTemplate,
                                    TypeId::gcCreatureControllerTemplate);

void RegisterCreatureRecords() {
    RegisterTableType(TypeId::NoClass571, gcCreatureControllerTemplate::GetStaticType(), nullptr);
    RegisterTableType(TypeId::NoClass572, gcCreatureController::GetStaticType(), nullptr);
}

void gcCreatureControllerTemplate::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcEntityControllerTemplate::Write(stream);
    chunk.End();
}

bool gcCreatureControllerTemplate::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, kVersion, "gcCreatureControllerTemplate")) return false;
    const bool ok = gcEntityControllerTemplate::Read(stream, pool);
    return chunk.End() && ok;
}

void gcCreatureController::WriteNestedChunks(cObjectStream& stream, int32_t levels) const {
    // Each level opens a chunk and recurses before closing it: levels 2 gives a chunk in a chunk
    // around the base controller's own. At 0 or below only the base chunk is written.
    if (levels <= 0) {
        gcEntityController::Write(stream);
        return;
    }
    cChunkWriter chunk;
    chunk.Begin(stream, 1);
    WriteNestedChunks(stream, levels - 1);
    chunk.End();
}

bool gcCreatureController::ReadNestedChunks(cObjectStream& stream, cMemPool* pool, const char* const* names,
                                            int32_t levels) {
    if (levels <= 0) return gcEntityController::Read(stream, pool);
    cChunkReader chunk;
    // Each level uses names[0] and passes the rest inward, so names needs at least levels entries,
    // outermost first.
    if (!chunk.BeginVersion(stream, 1, names[0])) return false;
    const bool ok = ReadNestedChunks(stream, pool, names + 1, levels - 1);
    return chunk.End() && ok;
}

namespace {
// Whole bits, then fraction bits: positions go in steps of 1/2048, angles of 1/4, speeds of 1/256.
// Both directions use these pairs, so changing one changes the stream format.
constexpr int32_t kPositionBits[2] = {14, 11};
constexpr int32_t kAngleBits[2] = {9, 2};
constexpr int32_t kSpeedBits[2] = {3, 8};
}  // namespace

bool gcCreatureController::WriteMovementHead(cBitStream& stream, bool useCurrentRotation) {
    gcEntity* entity = GetEntity();
    // Nothing has been written at this point, yet the result is the same false as for a head that
    // needed no clamping.
    if (entity == nullptr) return false;
    const cTransform& transform = entity->GetTransform();
    const gcMovementState* state = entity->movementState;
    cVector3 angles{0.0f, 0.0f, 0.0f, 0.0f};
    if (useCurrentRotation || state == nullptr) {
        transform.rotation.GetEulerVector(angles);
    } else {
        angles = state->targetAngles;
    }
    bool clamped = false;
    for (const float v : {transform.translation.x, transform.translation.y, transform.translation.z}) {
        clamped |= stream.WriteFixedSaturated(v, kPositionBits[0], kPositionBits[1], false);
    }
    for (const float v : {angles.x, angles.y, angles.z}) {
        clamped |= stream.WriteFixedSaturated(v, kAngleBits[0], kAngleBits[1], true);
    }
    const float speed = state != nullptr ? state->speedScale : 1.0f;
    clamped |= stream.WriteFixedSaturated(speed, kSpeedBits[0], kSpeedBits[1], true);
    // The value as written: below 1/512 in magnitude it travels as 0.
    if (std::fabs(speed) >= 1.0f / 512.0f) {
        const float yaw = state != nullptr ? state->steeringYaw : 0.0f;
        const float pitch = state != nullptr ? state->steeringPitch : 0.0f;
        clamped |= stream.WriteFixedSaturated(yaw, kAngleBits[0], kAngleBits[1], true);
        clamped |= stream.WriteFixedSaturated(pitch, kAngleBits[0], kAngleBits[1], true);
    }
    return clamped;
}

bool gcCreatureController::ReadMovementHead(cBitStream& stream, MovementHead& head) {
    bool ok = true;
    for (float* v : {&head.position.x, &head.position.y, &head.position.z}) {
        // The read stands left of && so that it still runs after an earlier failure.
        ok = stream.ReadFixed(v, kPositionBits[0], kPositionBits[1], false) && ok;
    }
    for (float* v : {&head.angles.x, &head.angles.y, &head.angles.z}) {
        ok = stream.ReadFixed(v, kAngleBits[0], kAngleBits[1], true) && ok;
    }
    ok = stream.ReadFixed(&head.speedScale, kSpeedBits[0], kSpeedBits[1], true) && ok;
    head.steers = head.speedScale != 0.0f;
    if (head.steers) {
        ok = stream.ReadFixed(&head.steeringYaw, kAngleBits[0], kAngleBits[1], true) && ok;
        ok = stream.ReadFixed(&head.steeringPitch, kAngleBits[0], kAngleBits[1], true) && ok;
    }
    return ok;
}

void gcCreatureController::TakeSpeedAndSteering(const MovementHead& head) {
    gcEntity* entity = GetEntity();
    gcMovementState* state = entity != nullptr ? entity->movementState : nullptr;
    if (state == nullptr) return;
    state->speedScale = head.speedScale;
    // Without sent angles the state keeps its earlier steering instead of taking the head's
    // defaults.
    if (!head.steers) return;
    state->steeringYaw = head.steeringYaw;
    state->steeringPitch = head.steeringPitch;
}
