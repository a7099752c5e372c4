/*
 * Manages a memory region for a pool, hands out pieces of it by moving a pointer upwards, and
 * tells a pool's allocator when block scopes begin, end or pause. Reserve obtains the region and
 * calls Reset, which puts the fast allocator's pointer at the start; Alloc then advances it until
 * Reset or Release. Reserve and Release call further guarded methods while holding their own
 * guard, so guards nest on one thread.
 */
#include "cCore/cMemAllocator.h"

#include "cCore/cFloatConvert.h"
#include "cCore/cMemAllocator_Local.h"
#include "cCore/cMemPool.h"
#include "platform/os/MemoryRegion.h"

#include <cstdlib>

// The external and discarded bits describe the region's state and are managed by the methods
// below, so a caller's flags cannot preset them.
cMemAllocator::cMemAllocator(const char* poolName, uint32_t flags, float growth)
    : flags(flags & ~(kAllocatorExternal | kAllocatorDiscarded)), name(poolName), growth(growth) {}

cMemAllocator::~cMemAllocator() = default;

void cMemAllocator::ReservedSlot2() {}

void cMemAllocator::Free(void*) {}

// The base class tracks no scopes, hence there is no previous one to return.
cBlockAllocation* cMemAllocator::BeginBlock(cBlockAllocation*) {
    return nullptr;
}

void cMemAllocator::EndBlock(cBlockAllocation*, cBlockAllocation*) {}

void cMemAllocator::PauseBlock(bool) {}

void cMemAllocator::KeepBlockFor(void*) {}

float cMemAllocator::ReservedSlot9() {
    return 1.0f;
}

bool cMemAllocator::Reserve(uint32_t requested, void* external, size_t externalBytes) {
    Guard guard(*this);
    if (base != nullptr) {
        Release();
    }
    // Rounds down to a multiple of 256: 1000 becomes 768, and a request below 256 becomes 0 and is
    // refused.
    uint32_t rounded = requested & ~255u;
    // The growth product is single precision on purpose: 65536 x 1.05f gives 68800.
    float product = growth * static_cast<float>(rounded);
    int32_t whole = FloatToInt32(product);
    // A product too large for an int32 arrives negative and turns into 0, which the next test
    // refuses.
    uint32_t reserved = whole < 0 ? 0 : static_cast<uint32_t>(whole) & ~31u;
    bool usable = reserved != 0 && reserved <= kMaxRegionBytes;
    // An unsuitable external buffer fails the call; no region is committed in its place.
    if (usable && external != nullptr) {
        // An external buffer must hold the whole capacity, 4-aligned.
        usable = reserved <= externalBytes && reinterpret_cast<uintptr_t>(external) % 4 == 0;
        if (usable) {
            flags |= kAllocatorExternal;
            base = static_cast<uint8_t*>(external);
        }
    } else if (usable) {
        base = static_cast<uint8_t*>(platform::CommitMemoryRegion(reserved));
        usable = base != nullptr;
    }
    if (usable) {
        size = rounded;
        capacity = reserved;
    }
    // Runs after a failure too, so that the allocator's pointer matches the null base.
    Reset();
    return usable;
}

void cMemAllocator::Release() {
    Guard guard(*this);
    // Reset poisons the region in the fast allocator, so it must come before the unpoisoning, or
    // the memory would go back poisoned.
    Reset();
    if (base != nullptr) {
        UnpoisonBytes(base, capacity);
    }
    // An external buffer stays with its owner.
    if (base != nullptr && (flags & kAllocatorExternal) == 0) {
        platform::ReleaseMemoryRegion(base, capacity);
    }
    flags &= ~kAllocatorExternal;
    size = 0;
    capacity = 0;
    base = nullptr;
}

bool cMemAllocator::Contains(const void* address) {
    Guard guard(*this);
    if ((flags & kAllocatorDiscarded) != 0 || base == nullptr) {
        return false;
    }
    auto at = reinterpret_cast<uintptr_t>(address);
    auto start = reinterpret_cast<uintptr_t>(base);
    // Comparing the offset avoids computing an end address; the byte just past the region is
    // outside.
    return at >= start && at - start < capacity;
}

void cMemAllocator::SetLocking(bool on) {
    // Takes the lock directly, whatever the locking flag says at that moment.
    lock.Lock();
    flags = on ? (flags | kAllocatorLocking) : (flags & ~kAllocatorLocking);
    lock.Unlock();
}

// Being noexcept, this returns null when memory runs out; the new expression then skips the
// constructor and yields null, which the caller has to test.
void* cMemAllocator::operator new(size_t bytes) noexcept {
    return std::malloc(bytes);
}

void cMemAllocator::operator delete(void* address) {
    MemFree(address);
}

// ---- fast allocator

cFastMemAllocator::cFastMemAllocator(const char* poolName, uint32_t requested, uint32_t flags, void* external,
                                     size_t externalBytes)
    : cMemAllocator(poolName, flags, 1.0f) {
    // A failed reservation is not reported here: the base stays null and Alloc returns null.
    if (requested != 0) {
        Reserve(requested, external, externalBytes);
    }
}

cFastMemAllocator::~cFastMemAllocator() {
    // Must happen here and not in the base destructor, because Release calls Reset and this
    // class's version is out of reach by then.
    Release();
}

void cFastMemAllocator::Reset() {
    Guard guard(*this);
    // Gives back the whole region at once; pointers handed out earlier become invalid.
    current = base;
    flags &= ~kAllocatorDiscarded;
    if (base != nullptr) {
        PoisonBytes(base, capacity);
    }
}

uint32_t cFastMemAllocator::GetUsedBytes() {
    Guard guard(*this);
    // Counts alignment padding as well as the bytes asked for.
    return static_cast<uint32_t>(current - base);
}

void* cFastMemAllocator::Alloc(size_t bytes, size_t alignment, const char*, int) {
    if (bytes == 0) {
        return nullptr;
    }
    alignment = alignment < 4 ? 4 : alignment;
    if (alignment > kMaxAllocAlignment || (alignment & (alignment - 1)) != 0) {
        return nullptr;
    }
    Guard guard(*this);
    if (base == nullptr || bytes > capacity) {
        return nullptr;
    }
    // 64-bit arithmetic: bytes < 2^31 and alignment <= 2^16 here.
    uint64_t mask = alignment - 1;
    // Start and length are both rounded up. With current at 0x1004, 20 bytes aligned to 16 start
    // at 0x1010, take 32 and leave current at 0x1030.
    uint64_t start = (reinterpret_cast<uintptr_t>(current) + mask) & ~mask;
    uint64_t length = (static_cast<uint64_t>(bytes) + mask) & ~mask;
    if (start + length > reinterpret_cast<uintptr_t>(base) + capacity) {
        return nullptr;
    }
    current = reinterpret_cast<uint8_t*>(start + length);
    UnpoisonBytes(reinterpret_cast<void*>(start), length);
    return reinterpret_cast<void*>(start);
}

// ---- scopes

namespace {

// Null for a missing pool or a pool without an allocator; the scopes below then do nothing.
cMemAllocator* AllocatorOf(cMemPool* pool) {
    return pool != nullptr ? pool->allocator : nullptr;
}

}  // namespace

cBlockAllocation::cBlockAllocation() = default;

cBlockAllocation::cBlockAllocation(cMemPool* pool, uint32_t size) : sizeUsed(size), pool(pool) {
    if (cMemAllocator* allocator = AllocatorOf(pool)) {
        // The scope returned here is handed back by the destructor, so scopes on one pool must end
        // in reverse order of beginning.
        previousScope = allocator->BeginBlock(this);
    }
}

cBlockAllocation::~cBlockAllocation() {
    if (cMemAllocator* allocator = AllocatorOf(pool)) {
        allocator->EndBlock(this, previousScope);
    }
}

// For a scope that has not begun: pool and previousScope are overwritten, and an earlier scope's
// values would be lost. The destructor ends it like any other.
void cBlockAllocation::BeginForObject(void* object) {
    block = object;
    sizeUsed = 0;
    gather = 1;
    releaseAtEnd = 1;
    pool = cMemPool::FindOwner(object);
    if (cMemAllocator* allocator = AllocatorOf(pool)) {
        previousScope = allocator->BeginBlock(this);
    }
}

void KeepBlockForObject(void* object) {
    if (cMemAllocator* allocator = AllocatorOf(cMemPool::FindOwner(object))) {
        allocator->KeepBlockFor(object);
    }
}

// The pause lasts as long as this object, and the stored pool lets the destructor resume the same
// allocator.
cBlockAllocationPause::cBlockAllocationPause(cMemPool* pool) : pool(pool) {
    if (cMemAllocator* allocator = AllocatorOf(pool)) {
        allocator->PauseBlock(true);
    }
}

cBlockAllocationPause::~cBlockAllocationPause() {
    if (cMemAllocator* allocator = AllocatorOf(pool)) {
        allocator->PauseBlock(false);
    }
}
