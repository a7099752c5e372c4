/*
 * Implements the flying controllers, their templates and the entity's access to a flying
 * controller. Each simulation step, Move advances the creature movement and refreshes the facing,
 * while PostPhysics runs the transform step and marks navigating entities as moved. WriteMovement
 * and ReadMovement carry position, angles, speed and steering through a bit stream. The templates
 * store themselves as chunks nested inside one another, one per class level, and Read must take
 * the fields in the order Write put them.
 */
#include "game/entity/gcFlyingController.h"

#include "cCore/cBitStream.h"
#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityLog.h"

BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(gcFlyingController, gcCreatureController, TypeId::gcFlyingController);
BRZ_IMPLEMENT_CLASS(gcNPCFlyingController, gcFlyingController, TypeId::gcNPCFlyingController);
BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(gcFlyingControllerTemplate, gcCreatureControllerTemplate,
                                    TypeId::gcFlyingControllerTemplate);
BRZ_IMPLEMENT_CLASS(gcNPCFlyingControllerTemplate, gcFlyingControllerTemplate, TypeId::gcNPCFlyingControllerTemplate);

gcFlyingController* gcEntity::GetFlyingController() const {
    // Null when the current controller is of another kind, so callers must test the result.
    return gcFlyingController::Cast(GetCurrentController());
}

namespace {
// Chunk names for the nested read, from the most derived class to the base; the count of 3 passed
// by Read must match this list.
const char* const kChunks[] = {"gcNPCFlyingController", "gcFlyingController", "gcCreatureController"};
}  // namespace

void gcFlyingControllerTemplate::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, 1);
    gcCreatureControllerTemplate::Write(stream);
    chunk.End();
}

bool gcFlyingControllerTemplate::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, 1, "gcFlyingControllerTemplate")) return false;
    const bool ok = gcCreatureControllerTemplate::Read(stream, pool);
    // End stands left of the && so that the chunk is closed even when the base class failed to
    // read.
    return chunk.End() && ok;
}

void gcNPCFlyingControllerTemplate::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcFlyingControllerTemplate::Write(stream);
    // The value follows the complete base chunk, so Read must let the base class finish before
    // taking it.
    chunk.WriteUInt32(value);
    chunk.End();
}

bool gcNPCFlyingControllerTemplate::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, kVersion, "gcNPCFlyingControllerTemplate")) return false;
    const bool ok = gcFlyingControllerTemplate::Read(stream, pool);
    value = chunk.ReadUInt32();
    return chunk.End() && ok;
}

void gcNPCFlyingControllerTemplate::CopyFrom(const cBase* other) {
    const gcNPCFlyingControllerTemplate* source = Cast(other);
    if (source == nullptr || source == this) return;
    CopyTemplateFrom(*source);
    value = source->value;
}

void gcNPCFlyingController::Write(cObjectStream& stream) const {
    // No field of the flyer is handed over, so words, bytes and facing are not saved; CopyFrom is
    // what carries them to another controller.
    WriteNestedChunks(stream, 3);
}

bool gcNPCFlyingController::Read(cObjectStream& stream, cMemPool* pool) {
    return ReadNestedChunks(stream, pool, kChunks, 3);
}

void gcNPCFlyingController::CopyFrom(const cBase* other) {
    const gcNPCFlyingController* source = Cast(other);
    if (source == nullptr || source == this) return;
    CopyControllerFrom(*source);
    words[0] = source->words[0];
    words[1] = source->words[1];
    for (int32_t i = 0; i < 3; ++i) bytes[i] = source->bytes[i];
    lastWord = source->lastWord;
    facing = source->facing;
}

void gcNPCFlyingController::Move(int32_t ticks) {
    MoveStep(ticks);
    gcEntity* entity = GetEntity();
    // An entity attached to a parent still gets its movement step but no root motion, so its
    // facing stays unchanged.
    if (entity == nullptr || entity->parent != nullptr) return;
    cTransform scratch;
    // The scratch transform is thrown away at the end; of the two outputs only the facing lasts
    // beyond this call.
    ApplyFreeRootMotion(ticks, scratch, &facing);
    if (entity->movementState != nullptr &&
        (entity->movementState->moveFlags & gcMovementState::kPathUsesGroundOffset) != 0) {
        FollowPathHeight(scratch.translation);
    }
}

void gcNPCFlyingController::PostPhysics(int32_t ticks) {
    gcEntity* entity = GetEntity();
    if (entity == nullptr) return;
    cTransform transform = entity->GetTransform();
    // The step works on a local copy, and this method does not set it back on the entity.
    TransformStep(ticks, transform);
    gcMovementState* state = entity->movementState;
    if (state == nullptr || (state->moveFlags & gcMovementState::kNavigates) == 0) return;
    const uint32_t pathFlags = gcMovementState::kFollowsPath | gcMovementState::kNavigationTargetLocated;
    // A navigating entity is left unmarked in one case only: it follows a path and its navigation
    // target is not located. With both flags set, with neither, or with the located flag alone, it
    // is marked.
    if ((state->moveFlags & pathFlags) == gcMovementState::kFollowsPath) return;
    state->moveFlags |= gcMovementState::kMovedSinceNavigation;
}

void gcNPCFlyingController::WriteMovement(cBitStream& stream, bool useCurrentRotation) {
    gcEntity* entity = GetEntity();
    if (entity == nullptr) return;
    // The write must stay left of the &&: the other way round, nothing would be sent once the
    // clamp had been logged. The flag limits the message to one per controller.
    if (WriteMovementHead(stream, useCurrentRotation) && !movementClampLogged) {
        movementClampLogged = true;
        EntityLog("entity \"%s\": flyer movement beyond what the stream carries was clamped", entity->name.text);
    }
}

void gcNPCFlyingController::ReadMovement(cBitStream& stream, bool teleport) {
    MovementHead head;
    // The head is read before the entity is checked, so its bits are consumed even when there is
    // no entity to place.
    const bool ok = ReadMovementHead(stream, head);
    gcEntity* entity = GetEntity();
    if (!ok || entity == nullptr) return;
    TakeSpeedAndSteering(head);
    cTransform placed = entity->GetTransform();
    if (teleport) placed.rotation.SetFromEulerVector(head.angles);
    placed.translation = head.position;
    entity->SetTransform(placed, true);
    // Without a teleport the position jumps but the rotation does not; the received angles become
    // targets to turn toward.
    if (!teleport && entity->movementState != nullptr) entity->movementState->targetAngles = head.angles;
}

float gcNPCFlyingController::GetVariable(int32_t index) const {
    // The 16 bits are reinterpreted as signed before the conversion, so a stored 65535 reads as
    // -1.0.
    return index == 0 ? float(int16_t(words[1])) : 0.0f;
}
