/*
 * Replaces the program's global operator new and delete with versions built on malloc and free,
 * which add one to a shared counter for an allocation made while the switch is on. A test turns
 * the switch on around the code it measures and then reads the counter.
 */
#include "tests/game/script/CountingAllocator.h"

#include <cstddef>
#include <cstdlib>
#include <new>

bool& CountingHeapAllocations() {
    static bool counting = false;
    return counting;
}

int& CountedHeapAllocations() {
    static int count = 0;
    return count;
}

void* operator new(size_t size) {
    if (CountingHeapAllocations()) {
        ++CountedHeapAllocations();
    }
    // malloc(0) may return null, which would pass for a failure here, so a size of 0 asks for one
    // byte.
    void* memory = std::malloc(size != 0 ? size : 1);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return memory;
}
// Forwards to the single-object form, which does the counting, so an array counts once.
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, size_t) noexcept { std::free(memory); }
// The nothrow forms pair with the frees above (the standard library's
// temporary buffers use them).
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    if (CountingHeapAllocations()) ++CountedHeapAllocations();
    return std::malloc(size != 0 ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
