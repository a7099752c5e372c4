#pragma once
// Timers: script resources that count game ticks and run their events when
// they start, on every frame while they run, when they stop and when their
// duration has passed. One table of at most 200 listed timers is advanced
// once per unpaused frame; starting, stopping and compacting allocate
// nothing. Main thread only.
#include "game/script/gcResource.h"

#include <cstdint>

class cMemPool;

class gcTimer final : public cObject {
public:
    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kRunning = 0x1;
    static constexpr uint32_t kRepeat = 0x2;
    static constexpr uint32_t kStartsWithRegion = 0x4;
    static constexpr uint32_t kListed = 0x8;  // in the active-timer table

    gcEvent onStarted{this, "OnStarted"};
    gcEvent onUpdated{this, "OnUpdated"};
    gcEvent onStopped{this, "OnStopped"};
    gcEvent onCompleted{this, "OnCompleted"};
    uint32_t timerFlags = 0;
    int32_t elapsed = 0;   // ticks since the last start or reset; not stored
    int32_t duration = 0;  // ticks

    explicit gcTimer(cBase* owner = nullptr) : cObject(owner) {}
    // A timer destroyed while listed leaves the table, so it never keeps a freed timer.
    ~gcTimer() override;
    BRZ_DECLARE_CLASS(gcTimer);
    // Version 1: the object part, the whole flags word, the duration, the four events.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12

    // Start (listed first; a full table ignores the start, the reset applied
    // already) or stop; events only on a change of the running bit.
    void Activate(bool start, bool reset);
    // One running timer advanced by a frame's ticks: completion past the
    // duration (a repeating timer counts again from 0), else OnUpdated.
    void Update(int32_t ticks);
    bool IsRunning() const { return (timerFlags & kRunning) != 0; }
};

class gcTimerGroup final : public gcResourceGroup<gcTimer> {
public:
    explicit gcTimerGroup(cBase* owner = nullptr) : gcResourceGroup(owner) {}
    BRZ_DECLARE_CLASS(gcTimerGroup);
};

inline constexpr int32_t kMaxActiveTimers = 200;

// The per-frame pass: each listed running timer (those the pass's events
// list too) advanced by ticks, then the table compacted.
void UpdateTimers(int32_t ticks);
// Timers that no longer run leave the table (the last entry fills the hole);
// the number left.
int32_t CompactActiveTimers();
int32_t ActiveTimerCount();
// Every listed timer whose memory lies in the pool stops (its OnStopped
// runs), then the table is compacted: a released pool leaves none behind.
void StopTimersInPool(cMemPool* pool);
gcTimer* ActiveTimer(int32_t index);
