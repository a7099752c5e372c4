/*
 * Queues tasks that record their key and thread in a shared Log, then checks the order in which
 * the pool ran them and on which thread. The test thread drains ready tasks itself through
 * RunOneTask, while tasks released by a finished one can also run on the pool's worker. Where the
 * worker takes part, a test waits for allDone and then for the worker to go idle before it reads
 * the results.
 */
#include "cCore/cTaskPool.h"

#include "platform/os/Event.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// What the tasks did, in order, and on which thread.
struct Log {
    std::mutex lock;
    std::vector<uint32_t> keys;
    std::vector<std::thread::id> threads;
    std::atomic<int> count{0};
    int expected = 0;
    platform::Event allDone{platform::EventReset::Manual};

    // The Log travels as an integer in argument1, so it must still exist when the task runs. The
    // second argument is tied to the key, which shows that the pool hands each task its own
    // arguments.
    static void Task(cTaskPool*, uint32_t key, uintptr_t argument1, uintptr_t argument2) {
        Log* log = reinterpret_cast<Log*>(argument1);
        EXPECT_EQ(argument2, key * 10u);
        {
            std::lock_guard<std::mutex> guard(log->lock);
            log->keys.push_back(key);
            log->threads.push_back(std::this_thread::get_id());
        }
        // fetch_add gives the count before this task, hence the + 1: with expected at 3, the task
        // that sees 2 sets the event. The key is stored first, so a waiter finds it in the list.
        // With expected left at 0 the event is never set.
        if (log->count.fetch_add(1) + 1 == log->expected) log->allDone.Set();
    }
    bool Queue(cTaskPool& pool, uint32_t key, int32_t priority, const uint32_t* afterKey = nullptr) {
        return pool.QueueTask(key, Task, reinterpret_cast<uintptr_t>(this), key * 10u, priority, afterKey);
    }
};

TEST(cTaskPool, RunsReadyTasksInPriorityOrder) {
    cTaskPool pool;
    Log log;
    const int32_t kPriorities[] = {3, 9, 1, 7, 5, -2, 8};
    for (uint32_t i = 0; i < 7; ++i) ASSERT_TRUE(log.Queue(pool, 100 + i, kPriorities[i]));
    EXPECT_EQ(pool.TaskCount(), 7u);
    while (pool.RunOneTask(true)) {
    }
    EXPECT_EQ(log.keys, (std::vector<uint32_t>{101, 106, 103, 104, 100, 102, 105}));
    EXPECT_EQ(pool.TaskCount(), 0u);
    EXPECT_FALSE(pool.RunOneTask(false));
}

TEST(cTaskPool, NotByPriorityTakesTheHeapsLastSlot) {
    cTaskPool pool;
    Log log;
    ASSERT_TRUE(log.Queue(pool, 1, 5));
    ASSERT_TRUE(log.Queue(pool, 2, 3));
    ASSERT_TRUE(log.Queue(pool, 3, 9));  // heap now 3, 2, 1
    // Passing false takes the end of the heap array, so the task with priority 9, at the root,
    // runs last.
    EXPECT_TRUE(pool.RunOneTask(false));
    EXPECT_TRUE(pool.RunOneTask(false));
    EXPECT_TRUE(pool.RunOneTask(false));
    EXPECT_EQ(log.keys, (std::vector<uint32_t>{1, 2, 3}));
}

TEST(cTaskPool, FinishedTaskMakesDependentsReadyAndWakesTheFreeWorker) {
    cTaskPool pool;
    Log log;
    log.expected = 3;
    const uint32_t parent = 1;
    ASSERT_TRUE(log.Queue(pool, parent, 0));
    ASSERT_TRUE(log.Queue(pool, 2, 2, &parent));
    ASSERT_TRUE(log.Queue(pool, 3, 8, &parent));
    EXPECT_TRUE(pool.RunOneTask(true)) << "only the parent is ready";
    log.allDone.Wait();
    // allDone is set inside the last task, before that task has returned to the pool, so the task
    // count is settled only once the worker is idle.
    pool.Worker().WaitUntilIdle();
    EXPECT_EQ(log.keys, (std::vector<uint32_t>{1, 3, 2})) << "dependents by priority";
    EXPECT_EQ(log.threads[0], std::this_thread::get_id());
    EXPECT_NE(log.threads[1], std::this_thread::get_id());
    EXPECT_EQ(log.threads[1], log.threads[2]);
    EXPECT_EQ(pool.TaskCount(), 0u);

    // The worker went back to the free list: the next dependent wakes it again.
    Log again;
    again.expected = 2;
    ASSERT_TRUE(again.Queue(pool, 7, 0));
    const uint32_t seven = 7;
    ASSERT_TRUE(again.Queue(pool, 8, 0, &seven));
    EXPECT_TRUE(pool.RunOneTask(true));
    again.allDone.Wait();
    pool.Worker().WaitUntilIdle();
    EXPECT_EQ(again.threads[1], log.threads[1]);
}

TEST(cTaskPool, RefusesBadTasksAndReusesRecords) {
    cTaskPool pool;
    Log log;
    log.expected = kTaskCapacity;
    EXPECT_FALSE(pool.QueueTask(1, nullptr, 0, 0, 0));
    // Half ready under scattered keys, half each after one of them.
    for (uint32_t i = 0; i < kTaskCapacity / 2; ++i) ASSERT_TRUE(log.Queue(pool, (i * 37) % 50 + 1000, 0));
    EXPECT_FALSE(log.Queue(pool, 1037, 0)) << "key in use";
    const uint32_t unknown = 5;
    EXPECT_FALSE(log.Queue(pool, 5000, 0, &unknown));
    for (uint32_t i = 0; i < kTaskCapacity / 2; ++i) {
        const uint32_t after = 1049 - i;
        ASSERT_TRUE(log.Queue(pool, 2000 + i, 0, &after)) << after;
    }
    EXPECT_FALSE(log.Queue(pool, 9999, 0)) << "all records in use";
    EXPECT_EQ(pool.TaskCount(), kTaskCapacity);

    while (pool.RunOneTask(true)) {
    }
    log.allDone.Wait();
    pool.Worker().WaitUntilIdle();
    EXPECT_EQ(pool.TaskCount(), 0u);
    for (uint32_t i = 0; i < kTaskCapacity / 2; ++i) {
        std::lock_guard<std::mutex> guard(log.lock);
        auto position = [&](uint32_t key) { return std::find(log.keys.begin(), log.keys.end(), key) - log.keys.begin(); };
        EXPECT_LT(position(1049 - i), position(2000 + i)) << "a dependent runs after its task";
    }
    // The count is already positive and only grows, so it cannot match -1.
    log.expected = -1;
    for (uint32_t i = 0; i < kTaskCapacity; ++i) ASSERT_TRUE(log.Queue(pool, i, 0)) << "records are free again";
}

TEST(cTaskPool, GlobalPoolLivesBetweenCreateAndDestroy) {
    EXPECT_EQ(GetTaskPool(), nullptr);
    ASSERT_TRUE(CreateTaskPool());
    ASSERT_NE(GetTaskPool(), nullptr);
    EXPECT_FALSE(GetTaskPool()->RunOneTask(true)) << "nothing queued";
    DestroyTaskPool();
    EXPECT_EQ(GetTaskPool(), nullptr);
}

}  // namespace
