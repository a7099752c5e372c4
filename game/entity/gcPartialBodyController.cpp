/*
 * Runs an animation, and optionally attacks, in one partial slot of an entity's model. The
 * template holds the animation sets, the attack sets and the slot index. PlayAnimationConfig only
 * records a pending configuration; Update passes current and pending to StepAnimationConfig,
 * starts the animation on the model and applies the weight, and PostUpdate tests the current
 * attack's hits. The attack state is worked through the function table from EntitySeams, whose
 * entries are checked before use. SyncState carries the state through a bit stream, so
 * WriteBodyBlock and ReadBodyBlock must keep one field order.
 */
#include "game/entity/gcPartialBodyController.h"

#include "cCore/cBitStream.h"
#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObject.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eDynamicModel.h"
#include "engine/geometry/eDynamicModelTemplate.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityAnimationConfig.h"
#include "game/entity/gcEntityAnimationSets.h"
#include "game/entity/gcEntityAttack.h"
#include "game/entity/gcEntitySeams.h"
#include "game/flow/gcSyncContext.h"

BRZ_IMPLEMENT_CLASS(gcPartialBodyControllerTemplate, gcPartialEntityControllerTemplate,
                    TypeId::gcPartialBodyControllerTemplate);
BRZ_IMPLEMENT_CLASS(gcPartialBodyController, gcPartialEntityController, TypeId::gcPartialBodyController);

// ---- The template ----

void gcPartialBodyControllerTemplate::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    // The base part lies inside this chunk, ahead of the class's own fields. Read takes everything
    // in the same order, so a change here needs the same change there.
    gcPartialEntityControllerTemplate::Write(stream);
    animationSets.Write(chunk);
    chunk.WriteInt16(slotIndex);
    attackSets.Write(chunk);
    chunk.End();
}

bool gcPartialBodyControllerTemplate::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, kVersion, "gcPartialBodyControllerTemplate")) return false;
    bool ok = gcPartialEntityControllerTemplate::Read(stream, pool);
    ok = ok && animationSets.Read(chunk, gcEntityAnimationConfigSet::GetStaticType());
    slotIndex = chunk.ReadInt16();
    ok = ok && attackSets.Read(chunk, gcEntityAttackSet::GetStaticType());
    // End is called before ok is tested, so the chunk is closed even when one of the reads above
    // failed.
    return chunk.End() && ok;
}

void gcPartialBodyControllerTemplate::Initialise(cMemPool* pool, uint32_t) {
    animationSets.InitialiseAll(pool);
    attackSets.InitialiseAll(pool);
}

void gcPartialBodyControllerTemplate::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback,
                                                      void* context, void* context2) {
    gcPartialEntityControllerTemplate::VisitReferences(mask, parent, callback, context, context2);
    // Both arrays are walked alike, animation sets first; null elements are skipped, and each set
    // gets this template as its parent.
    for (const cObjectArray* sets : {&animationSets, &attackSets}) {
        for (uint32_t i = 0; i < sets->GetCount(); ++i) {
            if (cBase* set = sets->GetElement(i)) set->VisitReferences(mask, this, callback, context, context2);
        }
    }
}

void gcPartialBodyControllerTemplate::CopyFrom(const cBase* other) {
    const gcPartialBodyControllerTemplate* source = Cast(other);
    if (source == nullptr || source == this) return;
    CopyPartialFrom(*source);
    slotIndex = source->slotIndex;
    animationSets.CopyFrom(source->animationSets);
    attackSets.CopyFrom(source->attackSets);
}

cType* gcPartialBodyControllerTemplate::GetControllerType() const {
    return gcPartialBodyController::GetStaticType();
}

gcEntityAnimationConfig* gcPartialBodyControllerTemplate::FindAnimationConfig(const cEntryRef& entry) const {
    return gcEntityAnimationConfig::Cast(FindSetElement(animationSets, entry));
}

gcEntityAttack* gcPartialBodyControllerTemplate::FindAttack(const cEntryRef& entry) const {
    return gcEntityAttack::Cast(FindSetElement(attackSets, entry));
}

// ---- The controller ----

gcPartialBodyController::~gcPartialBodyController() {
    // The controller owns its attack state but did not allocate it itself, so the state goes back
    // through the same table that created it.
    const gcAttackStateCalls& calls = EntitySeams().attackState;
    if (attackState != nullptr && calls.destroy != nullptr) calls.destroy(attackState);
}

void gcPartialBodyController::Write(cObjectStream& stream) const {
    WriteKindChunk(stream);
}

bool gcPartialBodyController::Read(cObjectStream& stream, cMemPool* pool) {
    return ReadKindChunk(stream, pool, "gcPartialBodyController");
}

void gcPartialBodyController::Initialise(cMemPool* pool, uint32_t flag) {
    gcPartialEntityController::Initialise(pool, flag);
    const gcAttackStateCalls& calls = EntitySeams().attackState;
    const gcPartialBodyControllerTemplate* own = BodyTemplate();
    // An attack state belongs only to a template with attack sets; when the template is gone or
    // has none, a state from an earlier call is removed here.
    if (own == nullptr || own->attackSets.GetCount() == 0) {
        if (attackState != nullptr && calls.destroy != nullptr) calls.destroy(attackState);
        attackState = nullptr;
        return;
    }
    // A repeated initialisation reuses the existing state and clears it, so create is called only
    // when there is none.
    if (attackState == nullptr && calls.create != nullptr) attackState = calls.create(pool);
    if (attackState != nullptr && calls.clear != nullptr) calls.clear(attackState);
}

void gcPartialBodyController::ClearReferences(cMemPool* pool, uint32_t mask) {
    // The configurations are borrowed pointers, so they must be dropped once their memory is
    // released; Update would otherwise play from a dangling one.
    if (currentConfig != nullptr && IsReferenceReleased(currentConfig, pool, mask)) currentConfig = nullptr;
    if (pendingConfig != nullptr && IsReferenceReleased(pendingConfig, pool, mask)) pendingConfig = nullptr;
    const gcAttackStateCalls& calls = EntitySeams().attackState;
    // The attack state itself stays allocated; it is emptied as a whole as soon as it refers to
    // something released.
    if (attackState != nullptr && calls.refersToReleased != nullptr && calls.refersToReleased(attackState, pool, mask) &&
        calls.clear != nullptr) {
        calls.clear(attackState);
    }
}

void gcPartialBodyController::CopyFrom(const cBase* other) {
    const gcPartialBodyController* source = Cast(other);
    if (source == nullptr || source == this) return;
    gcPartialEntityController::CopyFrom(source);
    // The attack state is left out of the copy because it is owned: with a copied pointer, both
    // destructors would hand the same state to destroy. The configurations are borrowed, so
    // copying their pointers is enough.
    currentConfig = source->currentConfig;
    pendingConfig = source->pendingConfig;
    animationStartCount = source->animationStartCount;
    weight = source->weight;
    bodyRecord = source->bodyRecord;
}

const gcPartialBodyControllerTemplate* gcPartialBodyController::BodyTemplate() const {
    return gcPartialBodyControllerTemplate::Cast(controllerTemplate);
}

int32_t gcPartialBodyController::SlotIndex() const {
    const gcPartialBodyControllerTemplate* own = BodyTemplate();
    const eDynamicModelTemplate* model = GetModelTemplate();
    // With three slots in the model, indices 0 to 2 pass, while 3 or a negative index gives -1,
    // which the callers take as having no slot to work on.
    if (own == nullptr || model == nullptr || own->slotIndex < 0 || uint32_t(own->slotIndex) >= model->partialSlotCount) {
        return -1;
    }
    return own->slotIndex;
}

// Asks for an animation without touching the model, which waits for Update. The result is 0 for no
// configuration, a constant for a looping one, and otherwise the end tick with negative values
// raised to 0.
int32_t gcPartialBodyController::PlayAnimationConfig(gcEntityAnimationConfig* config, bool resetAttack) {
    const gcAttackStateCalls& calls = EntitySeams().attackState;
    if (attackState != nullptr && resetAttack && calls.clear != nullptr) calls.clear(attackState);
    if (config != pendingConfig) {
        pendingConfig = config;
        // Only animations that do not loop are counted, and only when the request changes: asking
        // again for the configuration already pending leaves the count alone.
        if (config != nullptr && !config->Loops()) ++animationStartCount;
    }
    if (config == nullptr) return 0;
    if (config->Loops()) return gcEntityAnimationConfig::kLoopingTicksLeft;
    const int32_t left = config->GetEndTick();
    return left > 0 ? left : 0;
}

void gcPartialBodyController::Update(int32_t ticks) {
    gcPartialEntityController::Update(ticks);
    gcEntity* entity = GetEntity();
    const int32_t slot = SlotIndex();
    if (entity == nullptr || slot < 0) return;
    eDynamicModel& model = entity->model;
    ePartialSlot* partial = model.GetPartialAnimationSlot(slot);
    // A false result makes the block below start the current configuration's animation from tick
    // 0.
    const bool stays = gcEntityController::StepAnimationConfig(*entity, ticks, currentConfig, pendingConfig,
                                                               partial != nullptr ? &partial->layers[0] : nullptr,
                                                               attackState, &stateMachine, 1);
    if (currentConfig != nullptr && !IsInactive()) {
        const bool alone = (currentConfig->configFlags & gcEntityAnimationConfig::kStartAlone) != 0;
        if (!stays) {
            // A configuration with this flag empties the slot before it plays and then takes full
            // weight; others start without the stop and keep the present weight.
            if (alone) model.StopPartialAnimation(slot);
            int32_t length = 0;
            model.PlayPartialAnimation(&length, currentConfig->animation, slot, 0);
            // Starting an animation may change the slot, so it is looked up again; the events and
            // the weight below would otherwise work with a pointer from before the start.
            partial = model.GetPartialAnimationSlot(slot);
            if (alone && partial != nullptr) weight = 1.0f;
        }
        gcEntity::RunAnimationEvents(*entity, *currentConfig, partial != nullptr ? &partial->layers[0] : nullptr,
                                     ticks);
    }
    const gcAttackStateCalls& calls = EntitySeams().attackState;
    if (attackState != nullptr && calls.hasCurrentAttack != nullptr && calls.hasCurrentAttack(attackState) &&
        calls.placeHitPoints != nullptr) {
        calls.placeHitPoints(attackState, *entity);
    }
    // The weight is applied last, so that an animation started in this same call already gets it.
    // A layer whose animation value is 0 holds none and is left alone.
    if (partial != nullptr && partial->layers[0].animation.value != 0) partial->layers[0].weight = weight;
}

void gcPartialBodyController::PostUpdate(int32_t ticks) {
    gcEntity* entity = GetEntity();
    const int32_t slot = SlotIndex();
    const gcAttackStateCalls& calls = EntitySeams().attackState;
    // Hits are tested only for a current attack, whose hit points Update places. The slot must
    // also hold an animation, because its ticks are the time handed to testHits.
    if (entity == nullptr || slot < 0 || attackState == nullptr || calls.hasCurrentAttack == nullptr ||
        !calls.hasCurrentAttack(attackState) || calls.testHits == nullptr) {
        return;
    }
    const ePartialSlot* partial = entity->model.GetPartialAnimationSlot(slot);
    if (partial == nullptr || partial->layers[0].animation.value == 0) return;
    calls.testHits(attackState, *entity, partial->layers[0].Ticks(), ticks);
}

int32_t gcPartialBodyController::SyncState(gcSyncContext& context) {
    // The base class goes first in every mode, so its data comes ahead of the body block for
    // writer and reader alike.
    gcPartialEntityController::SyncState(context);
    if (context.mode == gcSyncContext::kReset) {
        static_cast<void>(context.BeginWriteBlock(bodyRecord, 1));
    } else if (context.IsWriting()) {
        WriteBodyBlock(context);
    } else if (context.IsReading()) {
        ReadBodyBlock(context);
    }
    return 0;
}

void gcPartialBodyController::WriteBodyBlock(gcSyncContext& context) {
    cBitStream* stream = context.BeginWriteBlock(bodyRecord, 0);
    if (stream == nullptr) return;
    const bool force = context.force != 0;
    // A forced write sends the full state even for an inactive controller. Otherwise an inactive
    // one sends a single 0 bit, on which the reader leaves its own state as it is.
    const bool active = force || !IsInactive();
    stream->WriteBit(active);
    const gcPartialBodyControllerTemplate* own = BodyTemplate();
    gcEntity* entity = GetEntity();
    if (active) {
        const gcAttackStateCalls& calls = EntitySeams().attackState;
        const bool hasAttack = attackState != nullptr && calls.write != nullptr && own != nullptr;
        stream->WriteBit(hasAttack);
        if (hasAttack) calls.write(attackState, *stream, own->attackSets, force);
        const cObjectArray* sets = own != nullptr ? &own->animationSets : nullptr;
        stream->WriteBit(currentConfig != nullptr);
        if (currentConfig != nullptr) {
            // Only the low three bits travel, enough to show that a new start took place: a count
            // of 9 goes out as 1, and after the next start as 2.
            stream->WriteInt(int32_t(animationStartCount & 7), 3, true);
            const int32_t slot = SlotIndex();
            const ePartialSlot* partial =
                entity != nullptr && slot >= 0 ? entity->model.GetPartialAnimationSlot(slot) : nullptr;
            // Without a slot the time is 0 but is still written, since the reader expects its 16
            // bits at this place.
            WriteTimeOutsideChecksum(*stream, partial != nullptr ? partial->layers[0].Ticks() : 0);
            gcEntityController::WriteAnimationRef(*stream, sets, attackState, currentConfig, GetType()->name);
            stream->WriteFixedSaturated(weight, 1, 10, true);
        }
        // The pending configuration travels only with a forced write. The reader tests the force
        // value of its own context, so both sides must agree on it to find the same end of the
        // block.
        if (force) {
            stream->WriteBit(pendingConfig != nullptr);
            if (pendingConfig != nullptr) {
                gcEntityController::WriteAnimationRef(*stream, sets, attackState, pendingConfig, GetType()->name);
            }
        }
    }
    context.EndWriteBlock();
}

void gcPartialBodyController::ReadBodyBlock(gcSyncContext& context) {
    cBitStream* stream = context.BeginReadBlock(bodyRecord);
    gcEntity* entity = GetEntity();
    const gcPartialBodyControllerTemplate* own = BodyTemplate();
    uint8_t active = 0, hasAttack = 0, hasCurrent = 0;
    if (stream == nullptr || entity == nullptr || !stream->ReadBit(&active) || active == 0) return;
    const bool force = context.force != 0;
    if (!stream->ReadBit(&hasAttack)) return;
    if (hasAttack != 0) {
        const gcAttackStateCalls& calls = EntitySeams().attackState;
        // Its length is the attacks' own: without a state the rest cannot be found.
        if (attackState == nullptr || calls.read == nullptr || own == nullptr) return;
        if (!calls.read(attackState, *stream, own->attackSets, force)) return;
    }
    const cObjectArray* sets = own != nullptr ? &own->animationSets : nullptr;
    const int32_t slot = SlotIndex();
    if (!stream->ReadBit(&hasCurrent)) return;
    if (hasCurrent != 0) {
        // The animation's fields are all read before one is applied, so a failure here leaves
        // animation, weight and count as they were, although attack data may already have been
        // taken in.
        uint32_t count = 0;
        int32_t time = 0;
        float received = 1.0f;
        bool ok = stream->ReadUInt(&count, 3, true);
        ok = ok && stream->ReadInt(&time, 16, true);
        gcEntityAnimationConfig* config = ok ? gcEntityController::ReadAnimationRef(*stream, sets, attackState, &ok) : nullptr;
        if (!ok || !stream->ReadFixed(&received, 1, 10, true)) return;
        // A forced read puts the animation straight onto the model at the received time instead of
        // going through the pending configuration. The stop also runs when no configuration came
        // out of the reference, which leaves the slot empty.
        if (!IsInactive() && force) {
            if (slot >= 0) {
                entity->model.StopPartialAnimation(slot);
                int32_t length = 0;
                if (config != nullptr) entity->model.PlayPartialAnimation(&length, config->animation, slot, time);
            }
            currentConfig = config;
        } else if (!IsInactive() && config != nullptr && (config != currentConfig || count != (animationStartCount & 7))) {
            PlayAnimationConfig(config, true);
        }
        weight = received;
        // This replaces any step PlayAnimationConfig has just added, so both sides go on from one
        // count. Values of 0 to 7 are enough because comparisons use the low bits: after 7 the
        // next start gives 8, which compares as 0.
        animationStartCount = count;
    } else if (!IsInactive()) {
        if (slot >= 0) entity->model.StopPartialAnimation(slot);
        currentConfig = nullptr;
    }
    if (!force) return;
    uint8_t hasPending = 0;
    if (!stream->ReadBit(&hasPending)) return;
    // Clearing comes before the reference is read, so one that fails leaves no pending
    // configuration rather than an outdated one.
    pendingConfig = nullptr;
    if (hasPending != 0) {
        bool ok = false;
        gcEntityAnimationConfig* config = gcEntityController::ReadAnimationRef(*stream, sets, attackState, &ok);
        if (ok) pendingConfig = config;
    }
}

void gcPartialBodyController::OnDeactivated() {
    gcEntity* entity = GetEntity();
    // Without an entity nothing is reset, and both configurations stay set.
    if (entity == nullptr) return;
    const int32_t slot = SlotIndex();
    if (slot >= 0) entity->model.StopPartialAnimation(slot);
    // The stop event is called through currentConfig, so it must run before the pointer is
    // cleared. Both configurations are then dropped, so that a later Update does not carry on from
    // them.
    if (currentConfig != nullptr) currentConfig->RunEvent(&gcAnimationEvents::onStopped, *entity);
    currentConfig = nullptr;
    pendingConfig = nullptr;
}
