#pragma once
// Memory allocators: each owns one contiguous region of address space (committed
// memory or a buffer handed in by its creator), so the owner of an address is
// found by comparing it with the regions. The fast allocator bumps a pointer and
// is emptied whole; the dynamic allocator keeps boundary-tagged blocks in 96 size
// classes and carves block-allocation scopes. While flag 0x08 is set every
// operation runs under the allocator's lock; a pool-ring lock is always taken
// before it.
#include "platform/os/RecursiveMutex.h"
#include "platform/os/ThreadId.h"

#include <cstddef>
#include <cstdint>

class cMemPool;
class cBlockAllocation;

// Reservations measured on a 32-bit build (scope sizes, the pool "Global") are
// enlarged by this factor on our 64-bit build. Stored sizes stay unchanged.
inline constexpr uint32_t kMemoryScale = 2;

// Allocator flag bits; the other bits are carried for the creator.
inline constexpr uint32_t kAllocatorLocking = 0x08;
inline constexpr uint32_t kAllocatorExternal = 0x10;
inline constexpr uint32_t kAllocatorDiscarded = 0x20;

// Largest region an allocator takes: block sizes are 29-bit word counts.
inline constexpr uint32_t kMaxRegionBytes = 0x80000000u;
// Largest alignment Alloc accepts (a power of two); larger requests give null.
inline constexpr size_t kMaxAllocAlignment = 65536;

class cMemAllocator {
public:
    uint32_t size = 0;         // requested size, rounded down to a multiple of 256
    uint32_t capacity = 0;     // bytes reserved: growth x size, rounded down to 32
    uint8_t* base = nullptr;   // first byte of the region, null when none
    uint32_t flags = 0;
    const char* name = nullptr;  // the owning pool's name
    float growth = 1.0f;
    platform::RecursiveMutex lock;  // used only while kAllocatorLocking is set

    virtual ~cMemAllocator();
    virtual void Reset() = 0;
    virtual void ReservedSlot2();
    virtual uint32_t GetUsedBytes() = 0;
    // sourceFile and sourceLine (-1 for none) describe the caller; unused here.
    virtual void* Alloc(size_t size, size_t alignment, const char* sourceFile, int sourceLine) = 0;
    virtual void Free(void* address);
    virtual cBlockAllocation* BeginBlock(cBlockAllocation* scope);
    virtual void EndBlock(cBlockAllocation* scope, cBlockAllocation* previous);
    virtual void PauseBlock(bool pause);
    virtual float ReservedSlot9();
    // object, carved from a block another object starts, lives on its own: the
    // block stays until both are released.
    virtual void KeepBlockFor(void* object);

    // Reserves the region of about size bytes, from the external buffer when one
    // is given (externalBytes long). False, with no region set, when the capacity
    // is 0, above kMaxRegionBytes, larger than the external buffer, or refused.
    bool Reserve(uint32_t size, void* external, size_t externalBytes);
    // Empties the allocator and gives back its region (unless external).
    void Release();
    // False while the region is discarded (flag 0x20).
    bool Contains(const void* address);
    // Switches locking on or off, under the lock.
    void SetLocking(bool on);

    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* address);

protected:
    cMemAllocator(const char* poolName, uint32_t flags, float growth);
    cMemAllocator(const cMemAllocator&) = delete;
    cMemAllocator& operator=(const cMemAllocator&) = delete;

    // Takes the lock for its lifetime when locking is on.
    class Guard {
    public:
        explicit Guard(cMemAllocator& allocator)
            : allocator(allocator), held((allocator.flags & kAllocatorLocking) != 0) {
            if (held) {
                allocator.lock.Lock();
            }
        }
        ~Guard() {
            if (held) {
                allocator.lock.Unlock();
            }
        }

    private:
        cMemAllocator& allocator;
        bool held;
    };
};

// Bump allocator: blocks are never freed one by one; Reset empties it whole.
class cFastMemAllocator final : public cMemAllocator {
public:
    uint8_t* current = nullptr;  // next free byte

    cFastMemAllocator(const char* poolName, uint32_t size, uint32_t flags, void* external = nullptr,
                      size_t externalBytes = 0);
    ~cFastMemAllocator() override;
    void Reset() override;
    uint32_t GetUsedBytes() override;
    void* Alloc(size_t size, size_t alignment, const char* sourceFile, int sourceLine) override;
};

// General allocator. Each block is a u32 header (bits 0-28 payload words, 29
// free, 30 previous block free, 31 payload starts with alignment padding)
// followed by its payload; a free block keeps its bin links (32-bit offsets
// from the region base, the back link with bit 0 set) in its first two payload
// words and its size in its last. No memory outside the region is used.
class cDynamicMemAllocator final : public cMemAllocator {
public:
    static constexpr uint32_t kClassCount = 96;

    uint32_t* bins[kClassCount] = {};  // header of each class's first free block
    uint32_t binBitmap[3] = {};        // bit k: bin k is not empty
    uint32_t usedBytes = 0;            // payload plus 4 bytes per used block
    uint32_t* lastBlock = nullptr;     // header of the block handed out last
    cBlockAllocation* currentScope = nullptr;
    platform::ThreadId scopeThread = platform::kNoThreadId;
    // Blocks looked at by list and tree walks since the last Reset: a count
    // that shows how the work of a sequence grows with its length.
    uint64_t searchSteps = 0;

    cDynamicMemAllocator(const char* poolName, uint32_t size, uint32_t flags, void* external = nullptr,
                         size_t externalBytes = 0);
    ~cDynamicMemAllocator() override;
    void Reset() override;
    uint32_t GetUsedBytes() override;
    void* Alloc(size_t size, size_t alignment, const char* sourceFile, int sourceLine) override;
    void Free(void* address) override;
    cBlockAllocation* BeginBlock(cBlockAllocation* scope) override;
    void EndBlock(cBlockAllocation* scope, cBlockAllocation* previous) override;
    void PauseBlock(bool pause) override;
    void KeepBlockFor(void* object) override;

    // Walks the region, the bins and the kept blocks; true when every invariant holds.
    bool CheckHeap();

    // Class of a request of need8 bytes (a multiple of 8), and of a free block.
    static uint32_t RequestClass(uint32_t need8);
    static uint32_t FreeClass(uint32_t payloadBytes);

private:
    // Blocks reserved by scopes are kept: memory carved from them has no
    // header, so frees inside one (past its first byte) are ignored. They form
    // a treap by start address whose two links sit in the block's last twelve
    // payload bytes, past the room carving may use, with a third word: the
    // objects carved there that live on their own (KeepBlockFor) and are not
    // released yet, and whether the object at the start is. The block is freed
    // when the last of them is released.
    static constexpr uint32_t kKeptNodeBytes = 12;
    static constexpr uint32_t kStartReleased = 1u << 31;
    uint32_t keptRoot = 0;  // link of the kept block at the treap's root

    // Search aids of the sorted bins (classes 32-95), as block links, so a
    // block finds its place without a walk. Classes 32-94: each bin's sizes
    // fall into 32 segments of at most 16 sizes; a mask marks the non-empty
    // segments, and the first block of each size in a segment links to the
    // first of the next larger size there (third payload word), starting from
    // the segment's head. Class 95: the first block of each size is a node of
    // a treap by size (third and fourth payload words).
    static constexpr uint32_t kFirstSortedClass = 32;
    static constexpr uint32_t kLastClass = kClassCount - 1;
    static constexpr uint32_t kSegments = 32;
    uint32_t segmentHeads[kLastClass - kFirstSortedClass][kSegments] = {};
    uint32_t segmentMasks[kLastClass - kFirstSortedClass] = {};
    uint32_t sizeRoot = 0;  // class 95's treap
    uint32_t tails[kClassCount - kFirstSortedClass] = {};  // each bin's last block

    bool OwnsScopes() const;
    void* AllocGuarded(size_t size, size_t alignment);
    void* AllocBlock(uint32_t need, size_t alignment);
    void FreeGuarded(void* address);
    void FreeBlock(void* address);
    uint32_t* HeaderOf(void* address) const;
    uint8_t* ExtentEnd(void* address);
    // poison: the free payload is not poisoned yet (a cut-off rest already is).
    void Insert(uint32_t* header, uint32_t bytes, bool markNext, bool poison = true);
    void InsertSorted(uint32_t* header, uint32_t bytes, uint32_t k, uint32_t link);
    void Unlink(uint32_t* header);
    void GiveBackTail(void* start, uint32_t usedBytes);

    // The kept blocks, by the link of their start (the address scopes carve from).
    uint32_t* KeptHeader(uint32_t start) const;
    uint32_t* KeptNode(uint32_t start) const;  // left, right, owners
    // One of the kept block's objects is released: the start's (its first byte), or another's.
    void ReleaseInKept(uint32_t kept, bool start);
    uint8_t* KeptEnd(uint32_t start) const { return reinterpret_cast<uint8_t*>(KeptNode(start)); }
    uint32_t FindKept(const void* address);  // the kept block holding address, or 0
    void InsertKept(uint32_t start);
    void EraseKept(uint32_t start);
    // The first block of each size: in the segment chains and class 95's treap.
    uint32_t* SegmentSlot(uint32_t k, uint32_t bytes, uint32_t link);
    uint32_t* SizeSlot(uint32_t bytes, uint32_t& above);
    uint32_t LowestSizeFrom(uint32_t bytes);
    void InsertSize(uint32_t link);
    bool CheckSegments(uint32_t k) const;
    bool CheckSizes() const;

    uint32_t* PayloadAt(uint32_t link) const {
        return reinterpret_cast<uint32_t*>(base + link);
    }
    uint32_t* FromLink(uint32_t link) const {
        return link == 0 ? nullptr : reinterpret_cast<uint32_t*>(base + link - 4);
    }
    uint32_t ToLink(const uint32_t* header) const {
        return header == nullptr ? 0 : static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(header + 1) - base);
    }
    uint32_t LinkOf(const void* address) const {
        return static_cast<uint32_t>(static_cast<const uint8_t*>(address) - base);
    }
};

// A block-allocation scope: while it is current on its thread, that thread's
// allocations from the pool are carved from one block reserved in advance.
// Scopes nest strictly and end in their destructor.
class cBlockAllocation {
public:
    void* block = nullptr;  // the reserved block; for a release scope the object
    uint32_t sizeUsed = 0;  // bytes to reserve, then the bytes handed out
    uint32_t pauseCount = 0;
    uint8_t gather = 1;
    uint8_t releaseAtEnd = 0;
    cMemPool* pool = nullptr;
    cBlockAllocation* previousScope = nullptr;

    cBlockAllocation();  // inactive until BeginForObject
    cBlockAllocation(cMemPool* pool, uint32_t size);
    ~cBlockAllocation();
    cBlockAllocation(const cBlockAllocation&) = delete;
    cBlockAllocation& operator=(const cBlockAllocation&) = delete;

    // Makes this unbegun scope a release scope on the object: frees inside the
    // object's block are ignored until the scope ends, which frees it once.
    void BeginForObject(void* object);
};

// Marks object as one that lives on its own when it was carved inside another
// object's kept block (an object of another group built while that one loads):
// the block then stays until both have been released.
void KeepBlockForObject(void* object);

// Lets allocations of the pool's current scope go the normal way meanwhile.
class cBlockAllocationPause {
public:
    cMemPool* pool = nullptr;

    explicit cBlockAllocationPause(cMemPool* pool);
    ~cBlockAllocationPause();
    cBlockAllocationPause(const cBlockAllocationPause&) = delete;
    cBlockAllocationPause& operator=(const cBlockAllocationPause&) = delete;
};
