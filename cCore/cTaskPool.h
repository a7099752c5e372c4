#pragma once
// A queue of tasks ordered by priority and worked off by pooled worker
// threads. A task runs after the task it depends on; finishing a task makes
// its dependents ready and wakes a free worker for each. Locks: the queue
// lock (records, index, ready queue) is taken before the worker lock (the
// free-worker list) when both are held.
#include "cCore/cThread.h"

#include "platform/os/RecursiveMutex.h"

#include <cstdint>

class cTaskPool;

using cTaskFunction = void (*)(cTaskPool* pool, uint32_t key, uintptr_t argument1, uintptr_t argument2);

inline constexpr uint32_t kTaskCapacity = 100;

class cTaskPool {
public:
    class cTaskThread final : public cThread {
    public:
        explicit cTaskThread(cTaskPool* pool);
        ~cTaskThread() override;
        // Runs tasks by priority until the queue is empty.
        void DoWork() override;
        // Back at the head of the pool's free-worker list.
        void OnWorkDone() override;

        cTaskPool* pool;
        cTaskThread* next = nullptr;  // next free worker
    };

    cTaskPool();
    ~cTaskPool();
    cTaskPool(const cTaskPool&) = delete;
    cTaskPool& operator=(const cTaskPool&) = delete;

    // Queues a task under a key not in use. With afterKey it joins the
    // dependents of that queued task and becomes ready when that one has
    // run; otherwise it is ready at once. No worker is woken here: ready
    // tasks wait for RunOneTask or for a worker woken by a finished task.
    // False for a null function, a key in use, an unknown afterKey or a
    // full pool.
    [[nodiscard]] bool QueueTask(uint32_t key, cTaskFunction function, uintptr_t argument1, uintptr_t argument2,
                                 int32_t priority, const uint32_t* afterKey = nullptr);

    // Takes a ready task (the highest priority when byPriority, else the
    // heap's last slot), runs it outside the lock, then makes its dependents
    // ready and frees its record. False when nothing is ready.
    bool RunOneTask(bool byPriority);

    // Tasks queued and not yet finished.
    uint32_t TaskCount();
    // The pool's one worker.
    cTaskThread& Worker() { return worker; }

private:
    struct cTaskRecord {
        uint32_t key;  // while free: index of the next free record
        cTaskFunction function;
        uintptr_t argument1;
        uintptr_t argument2;
        int32_t priority;
        uint32_t firstDependent;
        uint32_t nextDependent;
    };
    struct cIndexEntry {
        uint32_t key;
        uint32_t record;
    };

    uint32_t FindIndexSlot(uint32_t key) const;  // first entry with a key not below key
    void PushReady(uint32_t record);
    uint32_t PopTop();
    void StartFreeWorker();

    platform::RecursiveMutex queueLock;
    platform::RecursiveMutex workerLock;
    cTaskRecord records[kTaskCapacity];
    uint32_t firstFree = 0;
    uint32_t recordCount = 0;
    cIndexEntry index[kTaskCapacity];  // sorted by key
    uint32_t indexCount = 0;
    uint32_t ready[kTaskCapacity];     // max-heap on priority
    uint32_t readyCount = 0;
    cTaskThread* freeWorkers = nullptr;
    cTaskThread worker;  // last: it ends before the rest goes
};

// The program's task pool, built and ended with the core.
bool CreateTaskPool();
void DestroyTaskPool();
cTaskPool* GetTaskPool();
