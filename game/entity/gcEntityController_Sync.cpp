// The controller's block of the entity's replicated state and how an
// animation configuration is named on the wire.
#include "cCore/cBitStream.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityAnimationConfig.h"
#include "game/entity/gcEntityAnimationSets.h"
#include "game/entity/gcEntityController.h"
#include "game/entity/gcEntityLog.h"
#include "game/entity/gcEntitySeams.h"
#include "game/flow/gcSyncContext.h"

namespace {
// Packs a controller's attack and animation state into a replicated block and unpacks it on the
// receiving side. WriteStateBlock and ReadStateBlock must handle the same fields in the same
// order, since the fields follow each other unlabelled. A forced block also carries both state
// machines and the pending configuration. WriteAnimationRef names a configuration by a custom
// animation's handle, by its place in the template's animation sets or as the attack's current
// one, and ReadAnimationRef resolves that name against the receiver's own data.
constexpr int32_t kSetIndexBits = 5, kElementIndexBits = 6;
// Five and six bits allow sets 0 to 31 and elements 0 to 63.
constexpr int32_t kSetLimit = 1 << kSetIndexBits, kElementLimit = 1 << kElementIndexBits;

// The top layer's 31-bit tick count, sign-extended; 0 without a layer.
int32_t TopLayerTime(gcEntity& entity) {
    const eAnimationLayer* top = entity.model.GetAnimationLayers();
    // The left shift drops bit 31 and the right shift fills it again from bit 30, so 0x7FFFFFFF
    // becomes -1.
    return top != nullptr ? int32_t(top->time << 1) >> 1 : 0;
}
}  // namespace

void WriteTimeOutsideChecksum(cBitStream& stream, int32_t time) {
    // The time changes every frame: it stays out of the block's checksum.
    stream.GetCrc();
    const uint8_t crcWas = stream.crcEnabled;
    stream.crcEnabled = 0;
    // Only the low 16 bits travel, so a time arrives unchanged from -32768 to 32767, about 54
    // seconds at 600 ticks a second.
    stream.WriteInt(int16_t(time), 16, true);
    // Moves the checksum's position past the time just written. The GetCrc call, whose result is
    // unused, has to come before this, or earlier bits not yet counted would be skipped too.
    stream.crcPosition = stream.position;
    stream.crcEnabled = crcWas;
}

void gcEntityController::WriteAnimationRef(cBitStream& stream, const gcEntityAnimationConfig* config) const {
    WriteAnimationRef(stream, controllerTemplate != nullptr ? &controllerTemplate->animationSets : nullptr, attackState,
                      config, name.text);
}

gcEntityAnimationConfig* gcEntityController::ReadAnimationRef(cBitStream& stream, bool* ok) const {
    return ReadAnimationRef(stream, controllerTemplate != nullptr ? &controllerTemplate->animationSets : nullptr,
                            attackState, ok);
}

// Writes up to three bits, where the first 1 tells which name follows: custom handle, set and
// element, or attack. Set 2, element 5 takes a 0, a 1, five bits for the set and six for the
// element, 13 in all; three zeros mean no configuration.
void gcEntityController::WriteAnimationRef(cBitStream& stream, const cObjectArray* animationSets,
                                           const void* attackState, const gcEntityAnimationConfig* config,
                                           const char* owner) {
    const gcEntityCustomAnimation* custom =
        config != nullptr ? gcEntityCustomAnimation::Cast(config->owner) : nullptr;
    stream.WriteBit(custom != nullptr);
    if (custom != nullptr) {
        custom->GetHandle().WriteBits(stream);
        return;
    }
    int32_t set = -1, element = -1;
    if (config != nullptr && animationSets != nullptr) {
        for (uint32_t i = 0; i < animationSets->GetCount() && set < 0; ++i) {
            const gcEntityAnimationConfigSet* held = gcEntityAnimationConfigSet::Cast(animationSets->GetElement(i));
            element = held != nullptr ? held->IndexOf(config) : -1;
            if (element >= 0) set = int32_t(i);
        }
    }
    const bool inSets = set >= 0 && set < kSetLimit && element < kElementLimit;
    stream.WriteBit(inSets);
    if (inSets) {
        stream.WriteInt(set, kSetIndexBits, true);
        stream.WriteInt(element, kElementIndexBits, true);
        return;
    }
    const gcAttackStateCalls& calls = EntitySeams().attackState;
    // The attack bit carries no index: the reader takes the current configuration of its own
    // attack state, which is why the block sends the attack state before any reference.
    const bool attack = config != nullptr && set < 0 && attackState != nullptr && calls.currentConfig != nullptr &&
                        calls.currentConfig(attackState) == config;
    stream.WriteBit(attack);
    if (set >= 0 && !inSets) {
        EntityLog("controller \"%s\": configuration %i of set %i cannot be named on the wire; sent as none", owner,
                  element, set);
    }
}

// ok reports whether the bits could be read, not whether a configuration was found: null with ok
// true means that none was sent or that the name does not resolve here.
gcEntityAnimationConfig* gcEntityController::ReadAnimationRef(cBitStream& stream, const cObjectArray* animationSets,
                                                             const void* attackState, bool* ok) {
    uint8_t bit = 0;
    *ok = stream.ReadBit(&bit);
    if (!*ok) return nullptr;
    if (bit != 0) {
        cObjectHandle handle;
        *ok = handle.ReadBits(stream);
        const gcEntityCustomAnimation* custom = gcEntityCustomAnimation::Cast(handle.Get());
        return custom != nullptr ? custom->GetConfig() : nullptr;
    }
    *ok = stream.ReadBit(&bit);
    if (!*ok) return nullptr;
    if (bit != 0) {
        uint32_t set = 0, element = 0;
        *ok = stream.ReadUInt(&set, kSetIndexBits, true);
        *ok = stream.ReadUInt(&element, kElementIndexBits, true) && *ok;
        // The set index comes from the stream, so it is checked against this side's count before
        // use.
        const gcEntityAnimationConfigSet* held = *ok && animationSets != nullptr && set < animationSets->GetCount()
                                                     ? gcEntityAnimationConfigSet::Cast(animationSets->GetElement(set))
                                                     : nullptr;
        return held != nullptr ? held->GetConfig(int32_t(element)) : nullptr;
    }
    *ok = stream.ReadBit(&bit);
    const gcAttackStateCalls& calls = EntitySeams().attackState;
    if (!*ok || bit == 0 || attackState == nullptr || calls.currentConfig == nullptr) return nullptr;
    return calls.currentConfig(attackState);
}

void gcEntityController::WriteStateBlock(gcSyncContext& context) {
    cBitStream* stream = context.BeginWriteBlock(replicationRecord, 0);
    if (stream == nullptr) return;
    gcEntity* entity = GetEntity();
    const bool force = context.force != 0;
    // An unforced block from a controller that is not current shrinks to a single 0 bit.
    const bool active = entity != nullptr && (force || IsCurrent());
    stream->WriteBit(active);
    if (active) {
        if (force) {
            stateMachines[0].WriteState(*stream);
            stateMachines[1].WriteState(*stream);
        }
        const gcAttackStateCalls& calls = EntitySeams().attackState;
        const bool hasAttack = attackState != nullptr && calls.write != nullptr && controllerTemplate != nullptr;
        stream->WriteBit(hasAttack);
        if (hasAttack) calls.write(attackState, *stream, controllerTemplate->attackSets, force);
        stream->WriteBit(currentConfig != nullptr);
        if (currentConfig != nullptr) {
            // The reader compares just these three bits with its own count, so a count of 9 goes
            // out as 1.
            stream->WriteInt(animationStartCount & 7, 3, true);
            WriteTimeOutsideChecksum(*stream, TopLayerTime(*entity));
            WriteAnimationRef(*stream, currentConfig);
        }
        if (force) {
            stream->WriteBit(pendingConfig != nullptr);
            if (pendingConfig != nullptr) {
                stream->WriteInt(int16_t(pendingStartOffset), 16, true);
                WriteAnimationRef(*stream, pendingConfig);
            }
        }
        const gcMovementState* state = entity->movementState;
        stream->WriteFixedSaturated(state != nullptr ? state->timeScale : 1.0f, 3, 8, true);
        for (int32_t i = 0; i < 3; ++i) {
            // A factor equal to the template's, or to 0.85 without a template, costs one bit;
            // other values follow it in steps of 1/256.
            const float own = controllerTemplate != nullptr ? controllerTemplate->facingFactors[i] : 0.85f;
            const float factor = state != nullptr ? state->facingFactors[i] : own;
            stream->WriteBit(factor == own);
            if (factor != own) stream->WriteFixedSaturated(factor, 2, 8, true);
        }
    }
    context.EndWriteBlock();
}

// Returns at the first failed read, and what was applied before that stays applied. An inactive
// block changes nothing.
void gcEntityController::ReadStateBlock(gcSyncContext& context) {
    cBitStream* stream = context.BeginReadBlock(replicationRecord);
    gcEntity* entity = GetEntity();
    if (stream == nullptr || entity == nullptr) return;
    uint8_t active = 0;
    if (!stream->ReadBit(&active) || active == 0) return;
    const bool force = context.force != 0;
    if (force) {
        stateMachines[0].ReadState(*stream);
        stateMachines[1].ReadState(*stream);
    }
    uint8_t hasAttack = 0;
    if (!stream->ReadBit(&hasAttack)) return;
    if (hasAttack != 0) {
        const gcAttackStateCalls& calls = EntitySeams().attackState;
        if (attackState == nullptr || calls.read == nullptr || controllerTemplate == nullptr) {
            // Its length is the attacks' own: the rest of the block cannot be found.
            EntityLog("controller \"%s\": an attack state arrived for a controller without one; block dropped",
                      name.text);
            return;
        }
        if (!calls.read(attackState, *stream, controllerTemplate->attackSets, force)) return;
    }
    eDynamicModel& model = entity->model;
    uint8_t hasCurrent = 0;
    if (!stream->ReadBit(&hasCurrent)) return;
    if (hasCurrent != 0) {
        uint8_t count = 0;
        int16_t time = 0;
        bool ok = stream->ReadUInt8(&count, 3, true);
        ok = stream->ReadInt16(&time, 16, true) && ok;
        bool refOk = false;
        gcEntityAnimationConfig* received = ReadAnimationRef(*stream, &refOk);
        if (!ok || !refOk) return;
        // The fields had to be read to reach the rest of the block, but a controller that is not
        // current leaves the model alone and just keeps the count.
        if (!IsCurrent()) {
            animationStartCount = count;
        } else if (force) {
            // A forced block sets the model and currentConfig directly, bypassing the stopped and
            // started events of StepAnimationConfig.
            model.StopAnimations();
            if (received != nullptr && received->GetAnimation() != nullptr) {
                int32_t length = 0;
                model.PlayAnimation(&length, received->animation, time);
            }
            currentConfig = received;
            animationStartCount = count;
        } else {
            // Another configuration or another start count means a new start: with a local count
            // of 9, a received 1 matches and a 2 does not. The request goes through
            // PlayAnimationConfig, so MoveStep makes the switch and the events run.
            if (received != nullptr && (received != currentConfig || count != (animationStartCount & 7))) {
                PlayAnimationConfig(received, time, true);
            }
            animationStartCount = count;
            if (received == nullptr && currentConfig != nullptr) {
                model.StopAnimations();
                currentConfig = nullptr;
            }
        }
    } else {
        currentConfig = nullptr;
        // The model belongs to the entity, so a controller that is not current must not stop what
        // another one plays.
        if (IsCurrent()) model.StopAnimations();
    }
    if (force) {
        uint8_t hasPending = 0;
        if (!stream->ReadBit(&hasPending)) return;
        // Cleared before the reference is read, so a failed read leaves nothing pending instead of
        // an old request.
        pendingConfig = nullptr;
        pendingStartOffset = 0;
        if (hasPending != 0) {
            int16_t offset = 0;
            bool refOk = false;
            const bool ok = stream->ReadInt16(&offset, 16, true);
            gcEntityAnimationConfig* received = ReadAnimationRef(*stream, &refOk);
            if (!ok || !refOk) return;
            pendingConfig = received;
            pendingStartOffset = offset;
        }
    }
    float timeScale = 1.0f;
    if (!stream->ReadFixed(&timeScale, 3, 8, true)) return;
    gcMovementState* state = entity->movementState;
    // The value is read even without a movement state, which keeps the stream in step for the
    // factors after it.
    if (state != nullptr) state->timeScale = timeScale;
    for (int32_t i = 0; i < 3; ++i) {
        uint8_t same = 0;
        if (!stream->ReadBit(&same)) return;
        // A set bit has no value behind it, so reading one here would consume the next axis's
        // bits.
        if (same != 0) continue;
        float factor = 0.0f;
        if (!stream->ReadFixed(&factor, 2, 8, true)) return;
        if (state != nullptr) state->facingFactors[i] = factor;
    }
}
