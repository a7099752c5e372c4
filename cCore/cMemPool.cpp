#include "cCore/cMemPool.h"

#include <cstdlib>

cMemPool* cMemPool::FindOwner(const void*) {
    return nullptr;
}

void* PoolAlloc(size_t size, cMemPool*) {
    return std::malloc(size == 0 ? 1 : size);
}

void* PoolAllocAligned(size_t size, size_t alignment, cMemPool*) {
    if (alignment < alignof(std::max_align_t)) {
        alignment = alignof(std::max_align_t);
    }
    size_t rounded = (size + alignment - 1) / alignment * alignment;
    return std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded);
}

void MemFree(void* address) {
    std::free(address);
}

cMemPool* GetGlobalMemPool() {
    return nullptr;
}
