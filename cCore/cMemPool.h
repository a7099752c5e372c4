#pragma once
// Memory pools: named owners of one allocator each, linked in one ring so the
// pool that owns any address can be found. A null pool means the C heap, and
// MemFree of an address in no pool goes to the C heap. The ring has its own
// lock, always taken before an allocator's lock.
#include "cCore/cGUID.h"
#include "cCore/cMemAllocator.h"

#include <cstddef>
#include <cstdint>

class cBase;

// Properties with a fixed meaning; their values are pool pointers.
inline constexpr cGUID kRenderDataPoolProperty{0x812D2B72u, 0xB1E8A1F9u};  // device-side data
inline constexpr cGUID kSoundDataPoolProperty{0x912D2B72u, 0xB1E8A1FAu};   // sound sample data

class cMemPool {
public:
    static constexpr uint32_t kMaxProperties = 8;

    uint32_t nameChecksum = 0;  // CRC-32 of the name
    char name[32] = {};
    cMemAllocator* allocator = nullptr;
    cBase* ownerFactory = nullptr;  // the factory whose objects live here
    cMemPool* ringNext = nullptr;
    cMemPool* ringPrevious = nullptr;
    cGUID propertyKeys[kMaxProperties] = {};
    uintptr_t propertyValues[kMaxProperties] = {};
    uint32_t propertyCount = 0;

    cMemPool();  // no allocator, empty name
    // Keeps the allocator (not owned; released with the pool) and at most 31
    // characters of the name, and links the pool into the ring.
    cMemPool(cMemAllocator* allocator, const char* name);
    // Unlinks the pool and releases its allocator's region.
    virtual ~cMemPool();
    cMemPool(const cMemPool&) = delete;
    cMemPool& operator=(const cMemPool&) = delete;

    // The pool whose region contains the address, or null.
    static cMemPool* FindOwner(const void* address);

    // Replaces the value of an equal key, else appends the pair; false (and
    // nothing stored) for a ninth distinct key.
    [[nodiscard]] bool SetProperty(const cGUID& key, uintptr_t value);
    // True and the value when the key is present; false and 0 otherwise.
    bool GetProperty(const cGUID& key, uintptr_t* value) const;

    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* address);

protected:
    // Sets the allocator under the ring lock, for pools that contain their own.
    void AttachAllocator(cMemAllocator* own);
    // Takes the pool out of the ring (again harmless).
    void Unlink();

private:
    void Link();
};

// A pool with its own bump allocator.
class cStaticMemPool final : public cMemPool {
public:
    cFastMemAllocator fastAllocator;
    cStaticMemPool* shutDownNext = nullptr;  // pools torn down by ShutDownMemPools

    cStaticMemPool(const char* name, uint32_t size, uint32_t flags, void* external = nullptr,
                   size_t externalBytes = 0);
    ~cStaticMemPool() override;
};

// A pool with its own dynamic allocator.
class cDynamicMemPool final : public cMemPool {
public:
    cDynamicMemAllocator dynamicAllocator;

    cDynamicMemPool(const char* name, uint32_t size, uint32_t flags, void* external = nullptr,
                    size_t externalBytes = 0);
    ~cDynamicMemPool() override;
};

// Allocation with the pool's default alignment; a null pool allocates from the C heap.
void* PoolAlloc(size_t size, cMemPool* pool);

// Factory allocation of an object with the type's alignment.
void* PoolAllocAligned(size_t size, size_t alignment, cMemPool* pool);

// The global free: nothing for null, else the owning pool's allocator, else the C heap.
void MemFree(void* address);

// The pool "Global" (16384 x kMemoryScale bytes), created on the first call.
cMemPool* GetGlobalMemPool();

// Core start-up and shutdown of the static pools: start-up builds "Global";
// shutdown destroys the pools made by CreateStaticMemPool, newest first, then
// "Global".
void StartUpMemPools();
void ShutDownMemPools();

// A static pool that ShutDownMemPools destroys; the size is taken as given.
cStaticMemPool* CreateStaticMemPool(const char* name, uint32_t size, uint32_t flags);
