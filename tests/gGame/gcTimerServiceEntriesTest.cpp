/*
 * Drives timers and a trigger only through the function table that TimerServiceEntries returns,
 * then checks the timers themselves and the shared table of active timers. Two timers live in two
 * pools, so stopping by pool can be told apart from stopping everything. The trigger later doubles
 * as an object of the wrong class for the timer query.
 */
#include "gGame/gcTimerServiceEntries.h"

#include "cCore/cBase.h"
#include "cCore/cMemPool.h"
#include "game/data/gcTrigger.h"
#include "game/script/gcTimer.h"

#include <gtest/gtest.h>

namespace {

// A region's pool: its timers start through the entries as the region's
// activation asks, and releasing it leaves none of them in the table.
TEST(TimerServiceEntries, RegionTimersStartAndTheirPoolsTimersLeaveTheTable) {
    const gcTimerServices entries = TimerServiceEntries();
    cDynamicMemPool regionPool("region", 1u << 16, 0);
    cDynamicMemPool otherPool("other", 1u << 16, 0);
    auto* inRegion = static_cast<gcTimer*>(CreateInPool<gcTimer>(&regionPool, nullptr));
    auto* elsewhere = static_cast<gcTimer*>(CreateInPool<gcTimer>(&otherPool, nullptr));
    inRegion->timerFlags = gcTimer::kStartsWithRegion;
    inRegion->duration = 100;
    elsewhere->duration = 100;
    EXPECT_EQ(entries.timerFlags(inRegion) & gcTimer::kStartsWithRegion, gcTimer::kStartsWithRegion);
    entries.activateTimer(inRegion, true, true);
    entries.activateTimer(elsewhere, true, true);
    entries.updateTimers(10);
    int32_t duration = 0, elapsed = 0;
    entries.timerTicks(inRegion, &duration, &elapsed);
    EXPECT_EQ(duration, 100);
    EXPECT_EQ(elapsed, 10) << "it runs";
    entries.stopTimersInPool(&regionPool);
    // ASSERT ends the test here on a wrong count, because the next check reads entry 0.
    ASSERT_EQ(ActiveTimerCount(), 1);
    EXPECT_EQ(ActiveTimer(0), elsewhere);
    EXPECT_FALSE(inRegion->IsRunning());
    // With 49 of 50 ticks elapsed, an update of 2 reaches 51, so the timer ends by itself without
    // a stop call.
    entries.setTimerTicks(elsewhere, 50, 49);
    entries.updateTimers(2);
    EXPECT_FALSE(elsewhere->IsRunning()) << "completed past the duration set";
    // Both timers are deleted while their pools, locals of this test, still exist.
    delete inRegion;
    delete elsewhere;
    EXPECT_EQ(ActiveTimerCount(), 0);

    // Triggers: the initial state, switching, the volume taken out.
    gcTrigger trigger;
    trigger.startsActive = false;
    EXPECT_FALSE(entries.triggerInitialState(&trigger));
    entries.setTriggerActive(&trigger, true);
    EXPECT_TRUE(entries.isTriggerActive(&trigger));
    entries.removeTriggerVolume(&trigger);
    EXPECT_FALSE(entries.isTriggerActive(&trigger));
    // Other classes answer nothing.
    EXPECT_EQ(entries.timerFlags(&trigger), 0u);
    EXPECT_FALSE(entries.isTriggerActive(nullptr));
}

}  // namespace
