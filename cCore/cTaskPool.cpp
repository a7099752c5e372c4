/*
 * Runs queued functions on a worker thread and on any thread that calls RunOneTask. QueueTask
 * takes a record from a free list, enters its key in a sorted index and puts it into a heap of
 * ready tasks or on the dependent list of an earlier task. RunOneTask takes a ready record, calls
 * its function with no lock held, then readies the dependents and frees the record. queueLock
 * guards records, index and heap, and workerLock the list of idle workers; where both are held,
 * queueLock is taken first.
 */
#include "cCore/cTaskPool.h"

#include <memory>

namespace {

constexpr uint32_t kNoRecord = 0xFFFFFFFFu;

std::unique_ptr<cTaskPool> taskPool;

}  // namespace

cTaskPool::cTaskThread::cTaskThread(cTaskPool* servedPool) : cThread(1, 0, 0, 0), pool(servedPool) {}

cTaskPool::cTaskThread::~cTaskThread() {
    Stop();  // DoWork reads the pool: end the round before this goes
}

// The round ends when nothing is ready, even if tasks still wait for one that is running on
// another thread.
void cTaskPool::cTaskThread::DoWork() {
    while (pool->RunOneTask(true)) {
    }
}

void cTaskPool::cTaskThread::OnWorkDone() {
    platform::ScopedLock lock(pool->workerLock);
    next = pool->freeWorkers;
    pool->freeWorkers = this;
}

cTaskPool::cTaskPool() : worker(this) {
    for (uint32_t i = 0; i < kTaskCapacity; ++i) {
        records[i] = {};
        // In a free record, key holds the number of the next free record; the last one ends the
        // list.
        records[i].key = i + 1 < kTaskCapacity ? i + 1 : kNoRecord;
    }
    freeWorkers = &worker;
}

cTaskPool::~cTaskPool() {
    // worker, the last member, is destroyed first and ends its thread.
    indexCount = 0;
}

// Binary search for the first entry whose key is not below the given one. With keys 3, 7, 9, key 7
// gives 1 and key 8 gives 2, its place for insertion. The result can be indexCount, so callers
// check the range before comparing keys.
uint32_t cTaskPool::FindIndexSlot(uint32_t key) const {
    uint32_t low = 0;
    uint32_t high = indexCount;
    while (low < high) {
        uint32_t middle = (low + high) / 2;
        if (index[middle].key < key) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

// Sifts the record up a heap with the highest priority at ready[0]. The caller holds queueLock.
void cTaskPool::PushReady(uint32_t record) {
    uint32_t at = readyCount++;
    while (at > 0) {
        uint32_t parent = (at - 1) / 2;
        if (records[ready[parent]].priority >= records[record].priority) break;
        ready[at] = ready[parent];
        at = parent;
    }
    ready[at] = record;
}

// Needs at least one ready record. The last entry fills the gap at the top and sinks until no
// child has a higher priority.
uint32_t cTaskPool::PopTop() {
    uint32_t top = ready[0];
    uint32_t moving = ready[--readyCount];
    uint32_t at = 0;
    for (;;) {
        uint32_t child = at * 2 + 1;
        if (child >= readyCount) break;
        if (child + 1 < readyCount && records[ready[child + 1]].priority > records[ready[child]].priority) ++child;
        if (records[ready[child]].priority <= records[moving].priority) break;
        ready[at] = ready[child];
        at = child;
    }
    if (readyCount > 0) ready[at] = moving;
    return top;
}

void cTaskPool::StartFreeWorker() {
    platform::ScopedLock lock(workerLock);
    cTaskThread* free = freeWorkers;
    if (!free) return;
    // Unlinked before Run, so a worker cannot be picked twice; OnWorkDone puts it back.
    freeWorkers = free->next;
    free->next = nullptr;
    free->Run();
}

// All refusals come before the first change, so a false result leaves the pool as it was. A key
// can be used again once its task has finished, and afterKey must name a task that has not.
bool cTaskPool::QueueTask(uint32_t key, cTaskFunction function, uintptr_t argument1, uintptr_t argument2,
                          int32_t priority, const uint32_t* afterKey) {
    if (!function) return false;
    platform::ScopedLock lock(queueLock);
    if (firstFree == kNoRecord) return false;
    uint32_t slot = FindIndexSlot(key);
    if (slot < indexCount && index[slot].key == key) return false;
    uint32_t parent = kNoRecord;
    if (afterKey) {
        uint32_t parentSlot = FindIndexSlot(*afterKey);
        if (parentSlot >= indexCount || index[parentSlot].key != *afterKey) return false;
        parent = index[parentSlot].record;
    }

    uint32_t record = firstFree;
    // The link must be read before the next lines overwrite the record.
    firstFree = records[record].key;
    ++recordCount;
    records[record] = {key, function, argument1, argument2, priority, kNoRecord, kNoRecord};
    for (uint32_t i = indexCount; i > slot; --i) index[i] = index[i - 1];
    index[slot] = {key, record};
    ++indexCount;

    if (parent == kNoRecord) {
        PushReady(record);
    } else {
        // Appended, so dependents become ready in the order they were queued.
        uint32_t* link = &records[parent].firstDependent;
        while (*link != kNoRecord) link = &records[*link].nextDependent;
        *link = record;
    }
    return true;
}

bool cTaskPool::RunOneTask(bool byPriority) {
    uint32_t record;
    cTaskRecord task;
    {
        platform::ScopedLock lock(queueLock);
        if (readyCount == 0) return false;
        // The last heap entry is a leaf, so taking it needs no reordering; it is not necessarily
        // the lowest priority.
        record = byPriority ? PopTop() : ready[--readyCount];
        // Copied because the function runs unlocked. The record and its index entry stay in place
        // meanwhile, so the key remains taken and further dependents can still be attached.
        task = records[record];
    }
    task.function(this, task.key, task.argument1, task.argument2);

    platform::ScopedLock lock(queueLock);
    for (uint32_t dependent = records[record].firstDependent; dependent != kNoRecord;
         dependent = records[dependent].nextDependent) {
        PushReady(dependent);
        StartFreeWorker();
    }
    // Searched afresh, since other threads or the task itself may have shifted the index during
    // the call.
    uint32_t slot = FindIndexSlot(task.key);
    if (slot < indexCount && index[slot].record == record) {
        for (uint32_t i = slot; i + 1 < indexCount; ++i) index[i] = index[i + 1];
        --indexCount;
    }
    records[record] = {};
    records[record].key = firstFree;
    firstFree = record;
    --recordCount;
    return true;
}

uint32_t cTaskPool::TaskCount() {
    platform::ScopedLock lock(queueLock);
    // Counts waiting, ready and running tasks, as a record is freed only after its function
    // returns.
    return recordCount;
}

bool CreateTaskPool() {
    // A repeated call keeps the existing pool and its tasks.
    if (!taskPool) taskPool = std::make_unique<cTaskPool>();
    return taskPool->Worker().IsStarted();
}

void DestroyTaskPool() {
    taskPool.reset();
}

cTaskPool* GetTaskPool() {
    return taskPool.get();
}
