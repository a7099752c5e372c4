#pragma once
// A recursive mutual-exclusion lock: every critical section of the engine is one.
#include <mutex>

namespace platform {

class RecursiveMutex {
public:
    void Lock() { mutex.lock(); }
    void Unlock() { mutex.unlock(); }
    bool TryLock() { return mutex.try_lock(); }
    // Standard lockable names, so std::lock_guard and std::scoped_lock work.
    void lock() { Lock(); }
    void unlock() { Unlock(); }
    bool try_lock() { return TryLock(); }

private:
    std::recursive_mutex mutex;
};

using ScopedLock = std::lock_guard<RecursiveMutex>;

}  // namespace platform
