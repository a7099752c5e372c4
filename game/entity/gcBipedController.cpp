/*
 * Turns the root motion of an animation into movement, frame by frame. Move computes the wanted
 * transform through MoveRootMotion and ApplyRootMotion, which also refresh facing; the PC kind
 * passes it to the physics biped as a velocity and a rotation, and its PostPhysics takes the
 * biped's shape transform back, so Move belongs before the physics step and PostPhysics after it.
 * ReadMovement leaves networkTarget and correctionSteps in the movement state, and ApplyRootMotion
 * works them off over the next frames. Activation and selection switch the biped on, their
 * opposites switch it off, so the other methods check for it on each use.
 */
#include "game/entity/gcBipedController.h"

#include "cCore/cBitStream.h"
#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMath.h"
#include "cCore/cQuaternion.h"
#include "cCore/cTypeTable.h"
#include "engine/physics/eBipedController.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityAnimationConfig.h"
#include "game/entity/gcEntityLog.h"
#include "game/flow/gcSurface.h"
#include "game/script/gcScriptFrame.h"
#include "game/script/gcScriptGlobals.h"
#include "game/script/gcStatementList.h"

#include <cmath>

BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(gcBipedController, gcCreatureController, TypeId::gcBipedController);
BRZ_IMPLEMENT_CLASS(gcNPCBipedController, gcBipedController, TypeId::gcNPCBipedController);
BRZ_IMPLEMENT_CLASS(gcPCBipedController, gcBipedController, TypeId::gcPCBipedController);
BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(gcBipedControllerTemplate, gcCreatureControllerTemplate,
                                    TypeId::gcBipedControllerTemplate);
BRZ_IMPLEMENT_CLASS(gcNPCBipedControllerTemplate, gcBipedControllerTemplate, TypeId::gcNPCBipedControllerTemplate);
BRZ_IMPLEMENT_CLASS(gcPCBipedControllerTemplate, gcBipedControllerTemplate, TypeId::gcPCBipedControllerTemplate);

gcBipedController* gcEntity::GetBipedController() const {
    return gcBipedController::Cast(GetCurrentController());
}

namespace {
constexpr float kNearOne = 0.00001f;
constexpr float kBlendNear = 0.0009765625f;  // 1/1024
constexpr float kBlendFar = 1.5f;

const char* const kNPCChunks[] = {"gcNPCBipedController", "gcBipedController", "gcCreatureController"};
const char* const kPCChunks[] = {"gcPCBipedController", "gcBipedController", "gcCreatureController"};

uint32_t ConfigFlags(const gcEntityAnimationConfig* config) {
    return config != nullptr ? config->configFlags : 0;
}

bool InNetworkSession() {
    return (NetworkSessionFlags & NetworkSessionRunning) != 0;
}
}  // namespace

// ---- Templates ----

void gcBipedControllerTemplate::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcCreatureControllerTemplate::Write(stream);
    chunk.WriteUInt8(keepsOrientation);
    chunk.End();
}

bool gcBipedControllerTemplate::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) return false;
    if (chunk.version != 1 && chunk.version != kVersion) return chunk.SkipUnknownVersion("gcBipedControllerTemplate");
    const bool ok = gcCreatureControllerTemplate::Read(stream, pool);
    // A version 1 chunk sets the byte to 0 instead of leaving it, so reading into a used object
    // gives the same result as into a new one.
    keepsOrientation = chunk.version >= 2 ? chunk.ReadUInt8() : 0;
    // End stands first so that the chunk is closed even when the base part failed to read.
    return chunk.End() && ok;
}

void gcBipedControllerTemplate::CopyBipedTemplateFrom(const gcBipedControllerTemplate& source) {
    CopyTemplateFrom(source);
    keepsOrientation = source.keepsOrientation;
}

void gcNPCBipedControllerTemplate::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcBipedControllerTemplate::Write(stream);
    chunk.WriteUInt32(value);
    chunk.End();
}

bool gcNPCBipedControllerTemplate::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, kVersion, "gcNPCBipedControllerTemplate")) return false;
    const bool ok = gcBipedControllerTemplate::Read(stream, pool);
    value = chunk.ReadUInt32();
    return chunk.End() && ok;
}

void gcNPCBipedControllerTemplate::CopyFrom(const cBase* other) {
    const gcNPCBipedControllerTemplate* source = Cast(other);
    if (source == nullptr || source == this) return;
    CopyBipedTemplateFrom(*source);
    value = source->value;
}

void gcPCBipedControllerTemplate::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, 1);
    gcBipedControllerTemplate::Write(stream);
    chunk.End();
}

bool gcPCBipedControllerTemplate::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, 1, "gcPCBipedControllerTemplate")) return false;
    const bool ok = gcBipedControllerTemplate::Read(stream, pool);
    return chunk.End() && ok;
}

void gcPCBipedControllerTemplate::CopyFrom(const cBase* other) {
    const gcPCBipedControllerTemplate* source = Cast(other);
    if (source != nullptr && source != this) CopyBipedTemplateFrom(*source);
}

// ---- Controllers: chunks and copies ----

void gcNPCBipedController::Write(cObjectStream& stream) const {
    WriteNestedChunks(stream, 3);
}

bool gcNPCBipedController::Read(cObjectStream& stream, cMemPool* pool) {
    return ReadNestedChunks(stream, pool, kNPCChunks, 3);
}

void gcPCBipedController::Write(cObjectStream& stream) const {
    WriteNestedChunks(stream, 3);
}

bool gcPCBipedController::Read(cObjectStream& stream, cMemPool* pool) {
    return ReadNestedChunks(stream, pool, kPCChunks, 3);
}

void gcBipedController::CopyBipedFrom(const gcBipedController& source) {
    CopyControllerFrom(source);
    word = source.word;
    facing = source.facing;
    airborneTicks = source.airborneTicks;
    verticalSpeed = source.verticalSpeed;
    verticalScale = source.verticalScale;
}

void gcNPCBipedController::CopyFrom(const cBase* other) {
    const gcNPCBipedController* source = Cast(other);
    if (source != nullptr && source != this) CopyBipedFrom(*source);
}

void gcPCBipedController::CopyFrom(const cBase* other) {
    const gcPCBipedController* source = Cast(other);
    if (source == nullptr || source == this) return;
    CopyBipedFrom(*source);
    vector = source->vector;
}

// ---- Physics biped ----

eBipedController* gcBipedController::GetPhysicsBiped() const {
    // Looked up on each call and not kept, because SwitchPhysicsOn and SwitchPhysicsOff change the
    // model's active controller; null is an ordinary result that callers have to test for.
    gcEntity* entity = GetEntity();
    return entity != nullptr ? eBipedController::Cast(entity->model.GetActiveController()) : nullptr;
}

bool gcBipedController::KeepsOrientation() const {
    const gcBipedControllerTemplate* shared = gcBipedControllerTemplate::Cast(controllerTemplate);
    return shared != nullptr && shared->keepsOrientation != 0;
}

void gcBipedController::SwitchPhysicsOn() {
    gcEntity* entity = GetEntity();
    if (entity == nullptr) return;
    // The flag is dropped first and raised again only once the biped is found active, so a switch
    // that does not take leaves kAfterPhysics clear.
    controllerFlags &= uint8_t(~kAfterPhysics);
    entity->model.SetActiveController(eBipedController::GetStaticType());
    if (GetPhysicsBiped() != nullptr) controllerFlags |= kAfterPhysics;
}

void gcBipedController::SwitchPhysicsOff() {
    controllerFlags &= uint8_t(~kAfterPhysics);
    if (gcEntity* entity = GetEntity()) entity->model.SetActiveController(nullptr);
}

void gcBipedController::OnActivated() {
    // Physics goes on before the base handler here and off after it in OnDeactivated, so both base
    // handlers run with the biped switched on.
    SwitchPhysicsOn();
    gcEntityController::OnActivated();
}

void gcBipedController::OnDeactivated() {
    gcEntityController::OnDeactivated();
    SwitchPhysicsOff();
}

void gcBipedController::OnSelected() {
    gcEntity* entity = GetEntity();
    if (entity != nullptr && entity->IsActive()) SwitchPhysicsOn();
    gcEntityController::OnSelected();
    const eBipedController* biped = GetPhysicsBiped();
    // The pitch and roll targets are cleared for an upright body; a biped with its own down
    // direction keeps them, since it may stand tilted.
    if (entity != nullptr && entity->movementState != nullptr && (biped == nullptr || biped->customDown == 0)) {
        entity->movementState->targetAngles.y = 0.0f;
        entity->movementState->targetAngles.z = 0.0f;
    }
}

void gcBipedController::OnDeselected() {
    gcEntityController::OnDeselected();
    gcEntity* entity = GetEntity();
    if (entity != nullptr && entity->IsActive()) SwitchPhysicsOff();
}

void gcBipedController::OnTransformSet(const cTransform& transform, bool teleport) {
    gcEntityController::OnTransformSet(transform, teleport);
    // The speed from before the jump would otherwise still be read as variable 9 until the next
    // PostPhysics.
    if (teleport) verticalSpeed = 0.0f;
}

void gcPCBipedController::OnTransformSet(const cTransform& transform, bool teleport) {
    gcBipedController::OnTransformSet(transform, teleport);
    if (teleport) vector = cVector3{0.0f, 0.0f, 0.0f, 0.0f};
}

// ---- Root motion ----

void gcBipedController::ApplyRootMotion(int32_t ticks, cTransform& transform, cVector3& outFacing) {
    gcEntity* entity = GetEntity();
    if (entity == nullptr) return;
    transform = entity->GetTransform();
    gcMovementState* state = entity->movementState;
    const int32_t scaled = entity->OwnTicks(ticks);
    cVector3 motion{0.0f, 0.0f, 0.0f, 0.0f};
    cQuaternion turn{0.0f, 0.0f, 0.0f, 1.0f};
    entity->model.GetBoneMotion(scaled, 0, &motion, &turn);
    const uint32_t flags = ConfigFlags(currentConfig);
    if ((flags & gcEntityAnimationConfig::kModelAxes) == 0) {
        if (state != nullptr) {
            const float length = std::sqrt(motion.x * motion.x + motion.y * motion.y);
            // The animation supplies only the distance, the steering yaw the direction. The angle
            // is taken relative to the heading because the vector is rotated by the entity's
            // rotation further down. With a motion of (0, 2), heading 30 and steering yaw 120, d
            // is 90 degrees and the motion becomes (-2, 0); with equal angles it stays (0, 2),
            // straight ahead.
            const float d = WrapAngleDegrees(state->steeringYaw - transform.rotation.GetHeading()) * kDegreesToRadians;
            motion.x = -std::sin(d) * length;
            motion.y = std::cos(d) * length;
        }
        if (std::fabs(speedScale - 1.0f) > kNearOne) {
            motion.x *= speedScale;
            motion.y *= speedScale;
        }
        if (std::fabs(verticalScale - 1.0f) > kNearOne) motion.z *= verticalScale;
    }
    cVector3 world{0.0f, 0.0f, 0.0f, 0.0f};
    world.SetRotated(motion, transform.rotation);
    world.w = 0.0f;
    const bool local = !InNetworkSession() || entity->IsLocallyControlled();
    if (!local && state != nullptr && state->correctionSteps > 0) {
        const float n = float(state->correctionSteps);
        // The owner keeps moving while the correction runs, so the target is pushed ahead once, by
        // three frames of the present motion. With the entity at 0, the target at 3 and a step of
        // 0.1, the target becomes 3.3 and the frames move (3.3 - 0) / 3, (3.3 - 1.1) / 2 and (3.3
        // - 2.2) / 1, each 1.1.
        if (state->correctionSteps == 3) {
            state->networkTarget.x += 3.0f * world.x;
            state->networkTarget.y += 3.0f * world.y;
            state->networkTarget.z += 3.0f * world.z;
        }
        const cVector3& at = transform.translation;
        // The correction replaces the root motion and does not add to it; n is above 0 here, and
        // at 1 the step lands on the target.
        world = cVector3{(state->networkTarget.x - at.x) / n, (state->networkTarget.y - at.y) / n,
                         (state->networkTarget.z - at.z) / n, 0.0f};
        --state->correctionSteps;
    }
    transform.translation.x += world.x;
    transform.translation.y += world.y;
    transform.translation.z += world.z;
    cVector3 current{0.0f, 0.0f, 0.0f, 0.0f};
    transform.rotation.GetEulerVector(current);
    current.w = 0.0f;
    if (local && (flags & gcEntityAnimationConfig::kRootRotation) != 0) {
        cVector3 delta{0.0f, 0.0f, 0.0f, 0.0f};
        turn.GetEuler(delta);
        outFacing = cVector3{WrapAngleDegrees(current.x + delta.x), current.y + delta.y,
                             WrapAngleDegrees(current.z + delta.z), 0.0f};
        transform.rotation.SetFromEulerVector(outFacing);
        // The target moves with the turn the animation made, so it does not lag behind the new
        // facing once kRootRotation ends.
        if (state != nullptr) state->targetAngles = outFacing;
        return;
    }
    outFacing = current;
    SmoothFacingFrom(current, outFacing);
    outFacing.w = 0.0f;
    // A facing that stays keeps the rotation exactly as it is.
    if (outFacing.x != current.x || outFacing.y != current.y || outFacing.z != current.z) {
        transform.rotation.SetFromEulerVector(outFacing);
    }
}

// ---- Frame ----

void gcBipedController::Update(int32_t ticks) {
    gcEntityController::Update(ticks);
    const eBipedController* biped = GetPhysicsBiped();
    if (biped != nullptr && biped->IsGrounded()) {
        airborneTicks = 0;
    } else if (ticks > 0) {
        // A missing biped counts as airborne too, so the time grows for as long as physics is off.
        // Zero or negative ticks add nothing, which keeps the cast from wrapping to a huge value.
        airborneTicks += uint32_t(ticks);
    }
    gcEntity* entity = GetEntity();
    if (entity == nullptr || entity->movementState == nullptr) return;
    // Without an own down direction or the template's byte, the targets go back to 0 each frame,
    // so a target pitch or roll set by a script lasts only until the next Update.
    if ((biped != nullptr && biped->customDown != 0) || KeepsOrientation()) return;
    entity->movementState->targetAngles.y = 0.0f;
    entity->movementState->targetAngles.z = 0.0f;
}

bool gcBipedController::MoveRootMotion(int32_t ticks, cTransform& scratch) {
    // The movement step runs for an attached entity too; only the root motion is left out, and
    // false tells the caller to stop there.
    MoveStep(ticks);
    gcEntity* entity = GetEntity();
    if (entity == nullptr || entity->parent != nullptr) return false;
    ApplyRootMotion(ticks, scratch, facing);
    return true;
}

void gcBipedController::MarkNavigationMoved() {
    gcEntity* entity = GetEntity();
    gcMovementState* state = entity != nullptr ? entity->movementState : nullptr;
    if (state == nullptr || (state->moveFlags & gcMovementState::kNavigates) == 0) return;
    const uint32_t pathFlags = gcMovementState::kFollowsPath | gcMovementState::kNavigationTargetLocated;
    // The two bits are compared together: kFollowsPath alone skips the mark, while both bits, or
    // kFollowsPath clear, let it through.
    if ((state->moveFlags & pathFlags) == gcMovementState::kFollowsPath) return;
    state->moveFlags |= gcMovementState::kMovedSinceNavigation;
}

void gcNPCBipedController::Move(int32_t ticks) {
    cTransform scratch;
    if (!MoveRootMotion(ticks, scratch)) return;
    gcEntity* entity = GetEntity();
    // A copy of another machine's entity takes the corrected step towards
    // the owner's position (placed as the frame's step: setting the
    // transform would end the correction).
    if (InNetworkSession() && !entity->IsLocallyControlled()) entity->model.SetTransform(scratch);
    if ((entity->movementState != nullptr && (entity->movementState->moveFlags & gcMovementState::kPathUsesGroundOffset) != 0)) {
        FollowPathHeight(scratch.translation);
    }
}

void gcNPCBipedController::PostPhysics(int32_t ticks) {
    gcEntity* entity = GetEntity();
    if (entity == nullptr) return;
    // Taken ahead of TransformStep, so variable 9 reports the speed from before this frame's step.
    if (entity->movementState != nullptr) verticalSpeed = entity->movementState->velocity.z;
    cTransform transform = entity->GetTransform();
    TransformStep(ticks, transform);
    MarkNavigationMoved();
}

void gcPCBipedController::Move(int32_t ticks) {
    cTransform scratch;
    if (!MoveRootMotion(ticks, scratch)) return;
    eBipedController* biped = GetPhysicsBiped();
    if (biped == nullptr) return;
    gcEntity* entity = GetEntity();
    const uint32_t flags = ConfigFlags(currentConfig);
    // Both bytes are written each frame, so they go back to 0 as soon as a configuration without
    // the bits becomes current.
    biped->noGravity = (flags & gcEntityAnimationConfig::kOwnVerticalMotion) != 0 ? 1 : 0;
    biped->ghost = (flags & gcEntityAnimationConfig::kSecondBipedFlag) != 0 ? 1 : 0;
    if (ticks > 0) {
        const cVector3& at = entity->GetTransform().translation;
        // 600 ticks make a second. A wanted offset of 0.1 in 20 ticks gives 600 / 20 = 30 and a
        // velocity of 3 units per second. The guard keeps zero ticks from dividing; the biped is
        // then given no new velocity.
        const float perSecond = 600.0f / float(ticks);
        biped->SetVelocity(cVector3{(scratch.translation.x - at.x) * perSecond, (scratch.translation.y - at.y) * perSecond,
                                    (scratch.translation.z - at.z) * perSecond, 0.0f});
    }
    cMatrix3 rotation;
    rotation.SetFromEulerVector(facing);
    biped->SetDesiredRotation(rotation);
}

void gcPCBipedController::PostPhysics(int32_t ticks) {
    gcEntity* entity = GetEntity();
    if (entity == nullptr) return;
    if (entity->movementState != nullptr) verticalSpeed = entity->movementState->velocity.z;
    eBipedController* biped = GetPhysicsBiped();
    if (biped == nullptr) {
        entity->GetTransform();
        return;
    }
    cTransform result = entity->GetTransform();
    biped->GetShapeTransform(&result, result);
    // The biped's rotation gives way to the facing ApplyRootMotion computed; the position stays
    // the biped's.
    if (KeepsOrientation()) result.rotation.SetFromEulerVector(facing);
    // Contacts run scripts only where the entity is controlled, so that in a session the event is
    // not run again for the copies on other machines.
    if (entity->IsLocallyControlled()) {
        const int32_t count = biped->contactCount < eBipedController::kMaxContacts ? biped->contactCount
                                                                                    : eBipedController::kMaxContacts;
        for (int32_t i = 0; i < count; ++i) {
            const eBipedController::ContactRecord& contact = biped->contacts[i];
            gcSurface* surface = const_cast<gcSurface*>(gcSurface::Cast(contact.surface));
            if (surface == nullptr) continue;
            cTransform at;
            at.rotation.SetFromDirection(contact.normal);
            at.translation = contact.point;
            gcEventContext context(entity, contact.owner, &at);
            gcEventParams params;
            params.InitWithArguments(0.0f, 0.0f, 0.0f, 0.0f);
            gcStatementList::RunWithArgs(&surface->events[gcSurface::OnTouched], &context, &params);
        }
    }
    // The result was fixed before the handlers ran and is committed after them, so scripts run
    // with the entity still at its old place.
    TransformStep(ticks, result);
    MarkNavigationMoved();
}

// ---- Variables ----

float gcBipedController::GetVariable(int32_t index) const {
    const eBipedController* biped = GetPhysicsBiped();
    // A configuration waiting to take over already decides the answers, ahead of the current one.
    const gcEntityAnimationConfig* config = pendingConfig != nullptr ? pendingConfig : currentConfig;
    const bool ownVertical = (ConfigFlags(config) & gcEntityAnimationConfig::kOwnVerticalMotion) != 0;
    switch (index) {
    // Vertical motion owned by the animation is not a fall, so falling and sliding both read 0
    // then; grounded is reported regardless.
    case 6: return !ownVertical && biped != nullptr && biped->IsFalling() ? 1.0f : 0.0f;
    case 7: return biped != nullptr ? float(biped->activeCandidate) : 0.0f;
    case 8: return float(airborneTicks) / 600.0f;
    case 9: return verticalSpeed;
    case 10: return !ownVertical && biped != nullptr && biped->IsSliding() ? 1.0f : 0.0f;
    case 11: return biped != nullptr && biped->IsGrounded() ? 1.0f : 0.0f;
    case 12: return biped != nullptr && biped->customDown != 0 ? 1.0f : 0.0f;
    case 13: return verticalScale;
    default: return 0.0f;
    }
}

void gcBipedController::SetVariable(int32_t index, float value) {
    if (index == 12) {
        // Any nonzero value switches it on, negative ones included; with no biped the assignment
        // is lost.
        if (eBipedController* biped = GetPhysicsBiped()) biped->SetCustomDown(value != 0.0f);
    } else if (index == 13) {
        verticalScale = value;
    }
}

// ---- Network movement ----

void gcBipedController::WriteMovement(cBitStream& stream, bool useCurrentRotation) {
    gcEntity* entity = GetEntity();
    if (entity == nullptr) return;
    bool clamped = WriteMovementHead(stream, useCurrentRotation);
    const eBipedController* biped = GetPhysicsBiped();
    // This bit tells the reader whether the fields below follow; their order and widths have to
    // match ReadMovement.
    stream.WriteBit(biped != nullptr);
    if (biped != nullptr) {
        stream.WriteBit(biped->customDown != 0);
        stream.WriteInt(biped->activeCandidate, 4, true);
        stream.WriteInt(int32_t(biped->GetCollisionMask()), 32, true);
        float heading = 0.0f, pitch = 0.0f;
        Vec3YawPitchDegrees(biped->down, heading, pitch);
        // The direction goes as two angles, so its length is not sent. The compound assignment
        // runs the write whatever clamped holds; a short-circuit could skip a field and shift the
        // rest of the stream.
        clamped |= stream.WriteFixedSaturated(heading, 9, 2, true);
        clamped |= stream.WriteFixedSaturated(pitch, 9, 2, true);
    }
    if (clamped && !movementClampLogged) {
        movementClampLogged = true;
        EntityLog("entity \"%s\": biped movement beyond what the stream carries was clamped", entity->name.text);
    }
}

void gcBipedController::ReadMovement(cBitStream& stream, bool teleport) {
    MovementHead head;
    bool ok = ReadMovementHead(stream, head);
    uint8_t hasBiped = 0;
    // The read stands before the test of ok so that it is made whatever happened earlier.
    ok = stream.ReadBit(&hasBiped) && ok;
    uint8_t customDown = 0;
    uint32_t shape = 0, mask = 0;
    float downHeading = 0.0f, downPitch = 0.0f;
    if (ok && hasBiped != 0) {
        ok = stream.ReadBit(&customDown);
        ok = stream.ReadUInt(&shape, 4, true) && ok;
        ok = stream.ReadUInt(&mask, 32, true) && ok;
        ok = stream.ReadFixed(&downHeading, 9, 2, true) && ok;
        ok = stream.ReadFixed(&downPitch, 9, 2, true) && ok;
    }
    gcEntity* entity = GetEntity();
    // Everything is read before anything is applied, so a message cut short leaves entity and
    // biped as they were.
    if (!ok || entity == nullptr) return;
    gcMovementState* state = entity->movementState;
    TakeSpeedAndSteering(head);
    if (state != nullptr) state->networkTarget = head.position;
    cTransform received = entity->GetTransform();
    // Without a teleport the entity keeps its rotation, even when it is placed at once, and turns
    // toward the target angles set below.
    if (teleport) received.rotation.SetFromEulerVector(head.angles);
    const cVector3& at = received.translation;
    const float dx = head.position.x - at.x, dy = head.position.y - at.y, dz = head.position.z - at.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    // At a distance of 0.5 the entity blends, at 0.0005 or 2 it is placed. A distance of exactly 0
    // blends as well, so the position is not set anew.
    const bool blends = !teleport && (d == 0.0f || (d >= kBlendNear && d <= kBlendFar));
    if (blends) {
        // A message arriving in the middle of a correction starts the count again at 3 with the
        // new target.
        if (state != nullptr) state->correctionSteps = 3;
    } else {
        received.translation = head.position;
        entity->SetTransform(received, true);
        if (state != nullptr) state->correctionSteps = 0;
    }
    if (state != nullptr) state->targetAngles = head.angles;
    eBipedController* biped = GetPhysicsBiped();
    if (hasBiped == 0 || biped == nullptr) return;
    biped->SetCustomDown(customDown != 0);
    biped->SetShape(int32_t(shape), cVector3{0.0f, 0.0f, 0.0f, 0.0f});
    biped->SetCollisionMask(mask);
    cVector3 down{0.0f, 0.0f, 0.0f, 0.0f};
    down.SetFromHeadingPitch(downHeading, downPitch);
    // Stored after SetCustomDown and SetShape, so the received direction is what remains whatever
    // those calls set.
    biped->down = down;
}
