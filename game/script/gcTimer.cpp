/*
 * Timers are advanced through a fixed table of pointers that does not own them. Activate lists a
 * timer and sets its running bit, UpdateTimers advances the running entries, and
 * CompactActiveTimers drops the stopped ones. Listed and running are separate bits: a stopped
 * timer keeps its entry until the next compaction, so a stop made by an event does not move
 * entries during a pass. The listed bit must agree with the table, since both Activate and the
 * destructor rely on it.
 */
#include "game/script/gcTimer.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemPool.h"
#include "cCore/cTypeTable.h"
#include "game/script/gcScriptFrame.h"
#include "game/script/gcTicks.h"

BRZ_IMPLEMENT_CLASS(gcTimer, cObject, TypeId::gcTimer);
BRZ_IMPLEMENT_CLASS(gcTimerGroup, cGroup, TypeId::gcTimerGroup);

namespace {

// Entries 0 to activeCount - 1 are in use and hold no gaps; removal moves the last entry into the
// hole, so the order of timers is not kept.
gcTimer* activeTimers[kMaxActiveTimers] = {};
int32_t activeCount = 0;

void RunTimerEvent(gcTimer& timer, gcEvent& event, float p1, float p2) {
    gcEventContext context;
    // The timer itself is the initiator of its events, and the two arguments carry elapsed and
    // duration in seconds where they apply.
    context.initiator = &timer;
    gcEventParams params;
    params.InitWithArguments(p1, p2, 0.0f, 0.0f);
    static_cast<void>(gcStatementList::RunWithArgs(&event, &context, &params));
}

}  // namespace

gcTimer::~gcTimer() {
    if ((timerFlags & kListed) == 0) return;
    for (int32_t i = 0; i < activeCount; ++i) {
        if (activeTimers[i] != this) continue;
        activeTimers[i] = activeTimers[--activeCount];
        activeTimers[activeCount] = nullptr;
        break;
    }
}

void gcTimer::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    cObject::Write(stream);
    chunk.WriteUInt32(timerFlags);
    chunk.WriteInt32(duration);
    for (const gcEvent* event : {&onStarted, &onUpdated, &onStopped, &onCompleted}) event->Write(stream);
    chunk.End();
}

bool gcTimer::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!OpenResourceChunk(chunk, *this, stream, pool)) return false;
    // Being listed is run-time state: a stored or copied bit would keep the
    // timer out of the table for good.
    timerFlags = chunk.ReadUInt32() & ~kListed;
    duration = chunk.ReadInt32();
    // The events are read with the pool that owns this timer, not with the pool passed in.
    cMemPool* own = cMemPool::FindOwner(this);
    bool ok = true;
    // Each read comes before && ok, so one failed event does not stop the later ones from being
    // read in their stored order.
    for (gcEvent* event : {&onStarted, &onUpdated, &onStopped, &onCompleted}) ok = event->Read(stream, own) && ok;
    return chunk.End() && ok;
}

void gcTimer::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context, void* context2) {
    cObject::VisitReferences(mask, parent, callback, context, context2);
    for (gcEvent* event : {&onStarted, &onUpdated, &onStopped, &onCompleted}) {
        event->VisitReferences(mask, this, callback, context, context2);
    }
}

void gcTimer::CopyFrom(const cBase* other) {
    const gcTimer* source = Cast(other);
    if (source == nullptr || source == this) return;
    cObject::CopyFrom(source);
    gcEvent* mine[] = {&onStarted, &onUpdated, &onStopped, &onCompleted};
    const gcEvent* theirs[] = {&source->onStarted, &source->onUpdated, &source->onStopped, &source->onCompleted};
    for (int i = 0; i < 4; ++i) {
        // Only the list and the name are copied; each event remains a member of this timer.
        mine[i]->list.Assign(theirs[i]->list);
        mine[i]->name = theirs[i]->name;
    }
    timerFlags = source->timerFlags & ~kListed;
    elapsed = source->elapsed;
    duration = source->duration;
}

void gcTimer::Activate(bool start, bool reset) {
    if (!start) {
        if (!IsRunning()) return;
        RunTimerEvent(*this, onStopped, 0.0f, 0.0f);
        timerFlags &= ~kRunning;
        return;
    }
    if (reset) elapsed = 0;
    if ((timerFlags & kListed) == 0) {
        if (activeCount == kMaxActiveTimers) return;
        activeTimers[activeCount++] = this;
        timerFlags |= kListed;
    }
    // A timer whose running bit was already set, for example from stored flags, is listed above
    // but gets no OnStarted.
    if (IsRunning()) return;
    timerFlags |= kRunning;
    RunTimerEvent(*this, onStarted, TicksToSeconds(elapsed), TicksToSeconds(duration));
}

void gcTimer::Update(int32_t ticks) {
    if (ticks == 0) return;
    // Saturates: a duration near the i32 limit then never completes, as stored.
    elapsed = ticks > 0 && elapsed > INT32_MAX - ticks ? INT32_MAX : elapsed + ticks;
    // The duration itself does not complete the timer, only passing it does: with duration 600 and
    // 10 ticks a frame, elapsed 600 still runs OnUpdated and 610 completes.
    if (elapsed > duration) {
        if ((timerFlags & kRepeat) != 0) {
            // The overshoot is dropped: after 610 of 600 the next round begins at 0, not at 10.
            elapsed = 0;
        } else {
            // OnStopped therefore runs before OnCompleted, and elapsed keeps its value until a
            // start with reset.
            Activate(false, false);
        }
        RunTimerEvent(*this, onCompleted, 0.0f, TicksToSeconds(duration));
        return;
    }
    RunTimerEvent(*this, onUpdated, TicksToSeconds(elapsed), TicksToSeconds(duration));
}

void UpdateTimers(int32_t ticks) {
    // activeCount is read again on each step, because events may append timers during the pass.
    for (int32_t i = 0; i < activeCount; ++i) {
        if (activeTimers[i]->IsRunning()) activeTimers[i]->Update(ticks);
    }
    static_cast<void>(CompactActiveTimers());
}

int32_t CompactActiveTimers() {
    for (int32_t i = 0; i < activeCount;) {
        gcTimer* timer = activeTimers[i];
        if (timer->IsRunning()) {
            ++i;
            continue;
        }
        --activeCount;
        // The index stays put, since the entry moved in must be checked too: with A stopped and B
        // and C running, the table A, B, C becomes C, B.
        if (i != activeCount) activeTimers[i] = activeTimers[activeCount];
        activeTimers[activeCount] = nullptr;
        // Without clearing the bit, a later start would take the timer for listed and never put it
        // back in the table.
        timer->timerFlags &= ~gcTimer::kListed;
    }
    return activeCount;
}

void StopTimersInPool(cMemPool* pool) {
    if (pool == nullptr || pool->allocator == nullptr) return;
    // A stopping timer's event may start or stop others: the table is walked by index.
    for (int32_t i = 0; i < activeCount; ++i) {
        gcTimer* timer = activeTimers[i];
        if (pool->allocator->Contains(timer)) timer->Activate(false, false);
    }
    static_cast<void>(CompactActiveTimers());
}

int32_t ActiveTimerCount() {
    return activeCount;
}

gcTimer* ActiveTimer(int32_t index) {
    return index >= 0 && index < activeCount ? activeTimers[index] : nullptr;
}
