// The controllers' animation configurations: starting one, and the movement
// step that ends, replaces and plays them.
#include "engine/geometry/eAnimation.h"
#include "game/data/gcStateMachineInstance.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityAnimationConfig.h"
#include "game/entity/gcEntityController.h"
#include "game/entity/gcEntitySeams.h"
#include "game/script/gcScriptFrame.h"

namespace {
// Requests to play a configuration are recorded as pending, and the swap happens in the next
// movement step. PlayAnimationConfig stores the request, MoveStep passes the current and pending
// fields by reference to StepAnimationConfig, and that function runs the completed, stopped and
// started events and makes the pending configuration current. MoveStep then plays the animation of
// whichever configuration ended up current, so the configuration fields change before the model
// does.
constexpr int32_t kCompletedEntry = 14, kNoNextAttackEntry = 15;

void SendToInstances(gcEntity& entity, gcStateMachineInstance* instances, int32_t count, int32_t entry) {
    for (int32_t i = 0; i < count; ++i) {
        gcEventContext context;
        context.initiator = &entity;
        gcEventParams params(0.0f, 0.0f, 0.0f, 0.0f);
        instances[i].HandleMessage(GetInternalEventRef(entry), params, context);
    }
}
}  // namespace

// Returns the ticks left from startOffset, not below 0: an end tick of 900 and an offset of 300
// give 600. A null config withdraws a waiting request and returns 0.
int32_t gcEntityController::PlayAnimationConfig(gcEntityAnimationConfig* config, int32_t startOffset,
                                                bool resetAttack) {
    const gcAttackStateCalls& calls = EntitySeams().attackState;
    if (attackState != nullptr && resetAttack && calls.clear != nullptr) calls.clear(attackState);
    // Asking again for the configuration already pending keeps the offset of the first request.
    if (config != pendingConfig) {
        pendingConfig = config;
        pendingStartOffset = startOffset;
    }
    if (config == nullptr) return 0;
    if (config->Loops()) return gcEntityAnimationConfig::kLoopingTicksLeft;
    const int32_t left = config->GetEndTick() - startOffset;
    return left > 0 ? left : 0;
}

// Returns true when nothing new was started and false when at least one configuration was, which
// is MoveStep's cue to play it on the model.
bool gcEntityController::StepAnimationConfig(gcEntity& entity, int32_t ticks, gcEntityAnimationConfig*& current,
                                             gcEntityAnimationConfig*& pending, const eAnimationLayer* layer,
                                             void* attackState, gcStateMachineInstance* instances,
                                             int32_t instanceCount) {
    const gcAttackStateCalls& calls = EntitySeams().attackState;
    const bool local = entity.IsLocallyControlled();
    bool nextAttackTaken = false;
    if (current != nullptr) {
        const eAnimation* animation = current->GetAnimation();
        if (animation != nullptr && animation->loops != 0) {
            // A loop has no completion, and a request for the loop already running does not
            // restart it.
            if (pending == nullptr || pending == current) return true;
        } else if (layer != nullptr && ticks > 0) {
            const int32_t end = current->GetEndTick();
            const int32_t t = layer->Ticks();
            // True when the end tick lies within the step just played: with t at 110 and ticks at
            // 20, an end of 100 lies between 90 and 110.
            if (t - ticks <= end && end <= t) {
                current->RunEvent(&gcAnimationEvents::onCompleted, entity);
                if (local) SendToInstances(entity, instances, instanceCount, kCompletedEntry);
                if (attackState != nullptr && calls.hasCurrentAttack != nullptr && calls.hasCurrentAttack(attackState)) {
                    gcEntityAnimationConfig* next = calls.takeNextQueued != nullptr ? calls.takeNextQueued(attackState)
                                                                                   : nullptr;
                    if (next != nullptr) {
                        // The queued attack replaces whatever is pending, including a request made
                        // by the completed event.
                        pending = next;
                        nextAttackTaken = true;
                    } else if (local) {
                        SendToInstances(entity, instances, instanceCount, kNoNextAttackEntry);
                    }
                }
            }
        }
    }
    if (pending == nullptr && !nextAttackTaken) return true;
    // A configuration's events may make another pending: each is started in turn.
    while (pending != nullptr) {
        if (current != nullptr) current->RunEvent(&gcAnimationEvents::onStopped, entity);
        current = pending;
        // Cleared before the started event runs, so that a request made by that event survives and
        // the loop picks it up.
        pending = nullptr;
        if (attackState != nullptr && calls.promotePending != nullptr) calls.promotePending(attackState);
        current->PlaySound(entity);
        current->RunEvent(&gcAnimationEvents::onStarted, entity);
    }
    return false;
}

void gcEntityController::MoveStep(int32_t ticks) {
    gcEntity* entity = GetEntity();
    if (entity == nullptr) return;
    eDynamicModel& model = entity->model;
    eAnimationLayer* top = model.GetAnimationLayers();
    // The top layer names an animation that no longer resolves, so the configuration is dropped
    // here without its stopped event.
    if (top != nullptr && top->animation.value != 0 && top->animation.Get() == nullptr) currentConfig = nullptr;
    const int32_t own = entity->OwnTicks(ticks);
    const bool stays = StepAnimationConfig(*entity, own, currentConfig, pendingConfig, top, attackState, stateMachines, 2);
    const gcAttackStateCalls& calls = EntitySeams().attackState;
    if (attackState != nullptr && calls.hasCurrentAttack != nullptr && calls.hasCurrentAttack(attackState) &&
        calls.placeHitPoints != nullptr) {
        calls.placeHitPoints(attackState, *entity);
    }
    if (!stays && currentConfig != nullptr) {
        if ((currentConfig->configFlags & gcEntityAnimationConfig::kStartAlone) != 0) model.StopAnimations();
        const eAnimation* animation = currentConfig->GetAnimation();
        if (animation != nullptr) {
            int32_t length = 0;
            model.PlayAnimation(&length, currentConfig->animation, pendingStartOffset);
            // One-shot starts are counted because WriteStateBlock sends the low three bits, which
            // lets the receiver notice a restart of the same configuration.
            if (animation->loops == 0 && entity->IsLocallyControlled()) ++animationStartCount;
        }
        // Stopping or playing may have changed the layers, so the pointer fetched earlier is not
        // reused.
        top = model.GetAnimationLayers();
    }
    if (currentConfig != nullptr) gcEntity::RunAnimationEvents(*entity, *currentConfig, top, own);
}
