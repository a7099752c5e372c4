#pragma once
// A recursive mutual-exclusion lock: every critical section of the engine is one.
#include <mutex>
#include <new>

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

// A process-wide object, one per (T, Tag): made on first use and never
// destroyed, so exit handlers and static destructors (pools released, objects
// unregistered, files closed at exit) can still use it whatever order the
// statics go in.
template <class T, class Tag>
T& ProcessWide() {
    alignas(T) static unsigned char storage[sizeof(T)];
    static T* object = ::new (storage) T;
    return *object;
}

// A process-wide lock, one per Tag type, of the kind above. Every
// process-wide lock of the engine is one.
template <class Tag>
RecursiveMutex& ProcessLock() {
    return ProcessWide<RecursiveMutex, Tag>();
}

}  // namespace platform
