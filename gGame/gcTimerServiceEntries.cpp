/*
 * Fills the game flow's table of timer and trigger entries with small adapters. The flow passes
 * plain cObject pointers, so each adapter casts first; when the cast fails, setters do nothing and
 * getters answer 0 or false. Updating the timers and stopping those of a pool need no cast and go
 * into the table directly.
 */
#include "gGame/gcTimerServiceEntries.h"

#include "game/data/gcTrigger.h"
#include "game/script/gcTimer.h"

namespace {

void ActivateTimer(cObject* object, bool start, bool reset) {
    if (gcTimer* timer = gcTimer::Cast(object)) timer->Activate(start, reset);
}

uint32_t TimerFlags(cObject* object) {
    const gcTimer* timer = gcTimer::Cast(object);
    return timer != nullptr ? timer->timerFlags : 0u;
}

// Writes both outputs even when the cast fails, so the caller never reads an unset value; neither
// pointer may be null.
void TimerTicks(cObject* object, int32_t* duration, int32_t* elapsed) {
    const gcTimer* timer = gcTimer::Cast(object);
    *duration = timer != nullptr ? timer->duration : 0;
    *elapsed = timer != nullptr ? timer->elapsed : 0;
}

// Sets the two counts directly, without Activate, and leaves timerFlags alone.
void SetTimerTicks(cObject* object, int32_t duration, int32_t elapsed) {
    if (gcTimer* timer = gcTimer::Cast(object)) {
        timer->duration = duration;
        timer->elapsed = elapsed;
    }
}

void SetTriggerActive(cObject* object, bool active) {
    if (gcTrigger* trigger = gcTrigger::Cast(object)) trigger->SetActive(active);
}

bool IsTriggerActive(cObject* object) {
    const gcTrigger* trigger = gcTrigger::Cast(object);
    return trigger != nullptr && trigger->IsActive();
}

bool TriggerInitialState(cObject* object) {
    const gcTrigger* trigger = gcTrigger::Cast(object);
    return trigger != nullptr && trigger->startsActive;
}

// Works on the volume itself and does not go through SetActive.
void RemoveTriggerVolume(cObject* object) {
    if (gcTrigger* trigger = gcTrigger::Cast(object)) trigger->volume.SetFlags(0, eVolume::kActive);
}

}  // namespace

gcTimerServices TimerServiceEntries() {
    gcTimerServices timers;
    timers.updateTimers = UpdateTimers;
    timers.activateTimer = ActivateTimer;
    timers.timerFlags = TimerFlags;
    timers.timerTicks = TimerTicks;
    timers.setTimerTicks = SetTimerTicks;
    timers.stopTimersInPool = StopTimersInPool;
    timers.setTriggerActive = SetTriggerActive;
    timers.isTriggerActive = IsTriggerActive;
    timers.triggerInitialState = TriggerInitialState;
    timers.removeTriggerVolume = RemoveTriggerVolume;
    return timers;
}
