#pragma once
// Memory pools: named owners of one allocator each, linked in one ring so the
// pool that owns any address can be found. A null pool means the C heap, and
// MemFree of an address in no pool goes to the C heap.
//
// Until the allocators exist every pool is the C heap: FindOwner answers null.
#include <cstddef>
#include <cstdint>

class cBase;
class cMemAllocator;

class cMemPool {
public:
    uint32_t nameChecksum = 0;
    char name[32] = {};
    cMemAllocator* allocator = nullptr;
    cBase* ownerFactory = nullptr;  // the factory whose objects live here

    virtual ~cMemPool() = default;

    // The pool whose region contains the address, or null.
    static cMemPool* FindOwner(const void* address);
};

// Allocation with the pool's default alignment; a null pool allocates from the C heap.
void* PoolAlloc(size_t size, cMemPool* pool);

// Factory allocation of an object with the type's alignment.
void* PoolAllocAligned(size_t size, size_t alignment, cMemPool* pool);

// The global free: nothing for null, else the owning pool's allocator, else the C heap.
void MemFree(void* address);

// The pool "Global"; null (the C heap) until the allocators exist.
cMemPool* GetGlobalMemPool();
