/*
 * Links pools into a circular list and uses it to route a bare address back to the allocator that
 * must free it. A pool enters the ring while its base class is constructed, and a pool that
 * contains its allocator attaches it afterwards. MemFree asks FindOwner for the owner and falls
 * back to the C heap, which also holds pool objects made with new. Pools from CreateStaticMemPool
 * sit on a second list that ShutDownMemPools empties before it deletes the global pool. One lock
 * guards both lists and the global pool pointer.
 */
#include "cCore/cMemPool.h"

#include "cCore/cCrc32.h"
#include "platform/os/RecursiveMutex.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

struct RingLockTag;

// Pools may be destroyed by exit handlers after every other static is gone.
platform::RecursiveMutex& RingLock() {
    // The lock must be recursive: GetGlobalMemPool and ShutDownMemPools hold it while a pool's
    // constructor or destructor takes it again in Link or Unlink.
    return platform::ProcessLock<RingLockTag>();
}

cMemPool* ringHead = nullptr;
cStaticMemPool* globalPool = nullptr;
cStaticMemPool* staticPools = nullptr;  // newest first

constexpr uint32_t kGlobalPoolBytes = 16384 * kMemoryScale;

}  // namespace

cMemPool::cMemPool() : cMemPool(nullptr, "") {}

cMemPool::cMemPool(cMemAllocator* allocator, const char* poolName) : allocator(allocator) {
    // At most 31 characters are kept, leaving room for the terminator; a null name counts as
    // empty.
    size_t length = poolName == nullptr ? 0 : strnlen(poolName, sizeof(name) - 1);
    std::memcpy(name, poolName == nullptr ? "" : poolName, length);
    name[length] = '\0';
    // The checksum covers the stored name, so two long names that share their first 31 characters
    // get the same value.
    nameChecksum = Crc32(name, length, 0xFFFFFFFFu);
    Link();
}

cMemPool::~cMemPool() {
    Unlink();
    if (allocator != nullptr) {
        allocator->Release();
    }
}

void cMemPool::Link() {
    platform::ScopedLock guard(RingLock());
    if (ringHead == nullptr) {
        ringHead = this;
        ringNext = this;
        ringPrevious = this;
    } else {
        // Just before the head: the end of the ring.
        ringNext = ringHead;
        ringPrevious = ringHead->ringPrevious;
        ringPrevious->ringNext = this;
        ringHead->ringPrevious = this;
    }
}

void cMemPool::Unlink() {
    platform::ScopedLock guard(RingLock());
    // A null ringNext marks a pool outside the ring. The derived destructors unlink first and the
    // base destructor calls this again, so the second call must stop here.
    if (ringNext == nullptr) {
        return;
    }
    if (ringNext == this) {
        ringHead = nullptr;
    } else {
        // The head moves on before the neighbours are joined, or ringHead would keep pointing at a
        // dead pool.
        if (ringHead == this) {
            ringHead = ringNext;
        }
        ringPrevious->ringNext = ringNext;
        ringNext->ringPrevious = ringPrevious;
    }
    ringNext = nullptr;
    ringPrevious = nullptr;
}

void cMemPool::AttachAllocator(cMemAllocator* own) {
    platform::ScopedLock guard(RingLock());
    allocator = own;
}

cMemPool* cMemPool::FindOwner(const void* address) {
    platform::ScopedLock guard(RingLock());
    cMemPool* pool = ringHead;
    if (pool == nullptr) {
        return nullptr;
    }
    do {
        // A pool is already in the ring before AttachAllocator runs, so its allocator can still be
        // null here.
        if (pool->allocator != nullptr && pool->allocator->Contains(address)) {
            return pool;
        }
        pool = pool->ringNext;
    } while (pool != ringHead);
    return nullptr;
}

bool cMemPool::SetProperty(const cGUID& key, uintptr_t value) {
    // Searching before the capacity check lets an existing key be updated even when all eight
    // slots are taken.
    for (uint32_t i = 0; i < propertyCount; ++i) {
        if (propertyKeys[i] == key) {
            propertyValues[i] = value;
            return true;
        }
    }
    if (propertyCount == kMaxProperties) {
        return false;
    }
    propertyKeys[propertyCount] = key;
    propertyValues[propertyCount] = value;
    ++propertyCount;
    return true;
}

bool cMemPool::GetProperty(const cGUID& key, uintptr_t* value) const {
    for (uint32_t i = 0; i < propertyCount; ++i) {
        if (propertyKeys[i] == key) {
            if (value != nullptr) {
                *value = propertyValues[i];
            }
            return true;
        }
    }
    if (value != nullptr) {
        *value = 0;
    }
    return false;
}

void* cMemPool::operator new(size_t bytes) noexcept {
    // Because this operator is noexcept, a null result makes the new expression yield null without
    // running the constructor.
    return std::malloc(bytes);
}

void cMemPool::operator delete(void* address) {
    MemFree(address);
}

// ---- pools with their own allocator

cStaticMemPool::cStaticMemPool(const char* poolName, uint32_t size, uint32_t flags, void* external,
                               size_t externalBytes)
    : cMemPool(nullptr, poolName), fastAllocator(name, size, flags, external, externalBytes) {
    // The base is built before fastAllocator, so it starts with a null allocator and receives the
    // pointer only once the member exists.
    AttachAllocator(&fastAllocator);
}

cStaticMemPool::~cStaticMemPool() {
    // Out of the ring before the contained allocator goes.
    Unlink();
    // Clearing the pointer keeps the base destructor, which runs after fastAllocator is destroyed,
    // from calling Release on a dead object.
    allocator = nullptr;
    fastAllocator.Release();
}

cDynamicMemPool::cDynamicMemPool(const char* poolName, uint32_t size, uint32_t flags, void* external,
                                 size_t externalBytes)
    : cMemPool(nullptr, poolName), dynamicAllocator(name, size, flags, external, externalBytes) {
    AttachAllocator(&dynamicAllocator);
}

cDynamicMemPool::~cDynamicMemPool() {
    Unlink();
    allocator = nullptr;
    dynamicAllocator.Release();
}

// ---- global functions

void* PoolAlloc(size_t size, cMemPool* pool) {
    if (pool == nullptr) {
        // A zero size becomes one byte, so null from this branch means failure and not an empty
        // request.
        return std::malloc(size == 0 ? 1 : size);
    }
    return pool->allocator == nullptr ? nullptr : pool->allocator->Alloc(size, 0, nullptr, -1);
}

void* PoolAllocAligned(size_t size, size_t alignment, cMemPool* pool) {
    if (pool == nullptr) {
        if (alignment < alignof(std::max_align_t)) {
            alignment = alignof(std::max_align_t);
        }
        // aligned_alloc expects a size that is a multiple of the alignment: 20 bytes at alignment
        // 16 become 35 / 16 * 16 = 32. Zero stays zero here and is raised to one alignment unit
        // below.
        size_t rounded = (size + alignment - 1) / alignment * alignment;
        return std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded);
    }
    return pool->allocator == nullptr ? nullptr : pool->allocator->Alloc(size, alignment, nullptr, 0);
}

void MemFree(void* address) {
    if (address == nullptr) {
        return;
    }
    // The ring lock is released before the allocator's own Free runs.
    cMemPool* pool = cMemPool::FindOwner(address);
    if (pool == nullptr) {
        std::free(address);
    } else {
        pool->allocator->Free(address);
    }
}

cMemPool* GetGlobalMemPool() {
    platform::ScopedLock guard(RingLock());
    if (globalPool == nullptr) {
        globalPool = new cStaticMemPool("Global", kGlobalPoolBytes, 0);
    }
    return globalPool;
}

void StartUpMemPools() {
    GetGlobalMemPool();
}

void ShutDownMemPools() {
    platform::ScopedLock guard(RingLock());
    while (staticPools != nullptr) {
        cStaticMemPool* pool = staticPools;
        // The next link is read before the delete, since it lives inside the pool being destroyed.
        staticPools = pool->shutDownNext;
        delete pool;
    }
    delete globalPool;
    globalPool = nullptr;
}

cStaticMemPool* CreateStaticMemPool(const char* name, uint32_t size, uint32_t flags) {
    auto* pool = new cStaticMemPool(name, size, flags);
    if (pool != nullptr) {
        platform::ScopedLock guard(RingLock());
        pool->shutDownNext = staticPools;
        staticPools = pool;
    }
    return pool;
}
