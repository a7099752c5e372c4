// The dynamic allocator: boundary-tagged blocks in 96 size classes, immediate
// merging of free neighbours, and the carving of block-allocation scopes.
// Region layout: the first block's header is the region's first word, the end
// header (size 0) its last word; blocks follow one another without gaps.
#include "cCore/cMemAllocator.h"

#include "cCore/cMemAllocator_Local.h"

#include <algorithm>
#include <array>

namespace {

constexpr uint32_t kSizeMask = 0x1FFFFFFFu;
constexpr uint32_t kFreeBit = 1u << 29;
constexpr uint32_t kPreviousFreeBit = 1u << 30;
constexpr uint32_t kPaddedBit = 1u << 31;
constexpr uint32_t kNoClass = 0xFFFFFFFFu;

uint32_t PayloadBytes(const uint32_t* header) {
    return (*header & kSizeMask) * 4;
}

uint32_t* PayloadOf(uint32_t* header) {
    return header + 1;
}

uint32_t* NextHeader(uint32_t* header) {
    return header + 1 + (*header & kSizeMask);
}

uint64_t RoundUp(uint64_t value, uint64_t multiple) {
    return (value + multiple - 1) & ~(multiple - 1);
}

// A free block's back link carries bit 0. In an 8-byte free block the back
// link is also the last payload word, where the following block finds the
// previous block's size; the odd value tells it apart from a size (sizes are
// multiples of 4).
constexpr uint32_t kBackLinkBit = 1;

uint32_t BackLink(const uint32_t* payload) {
    return payload[1] & ~kBackLinkBit;
}

void SetBackLink(uint32_t* payload, uint32_t link) {
    payload[1] = link | kBackLinkBit;
}

// The payload bytes of the free block that ends right before header.
uint32_t PreviousBytes(const uint32_t* header) {
    uint32_t word = header[-1];
    return (word & kBackLinkBit) != 0 ? 8 : word;
}

// Treaps kept inside the blocks, by link: nodeOf(link) gives a node's two
// links (lower keys, higher keys), keyOf(link) its key, distinct within a tree.
// A node's priority is a bijective mix of its key, so no two nodes tie and the
// shape does not depend on the order of insertion.
uint32_t TreapPriority(uint32_t key) {
    key ^= key >> 16;
    key *= 0x7FEB352Du;
    key ^= key >> 15;
    key *= 0x846CA68Bu;
    key ^= key >> 16;
    return key;
}

// The slot holding the node of key, or the empty slot where it would go; above
// becomes the node of the next larger key on the way (when key is absent, the
// next larger key of the tree), or 0.
template <class NodeOf, class KeyOf>
uint32_t* TreapSlot(uint32_t* slot, uint32_t key, NodeOf nodeOf, KeyOf keyOf, uint64_t& steps, uint32_t& above) {
    above = 0;
    while (*slot != 0 && keyOf(*slot) != key) {
        ++steps;
        bool lower = key < keyOf(*slot);
        if (lower) {
            above = *slot;
        }
        slot = &nodeOf(*slot)[lower ? 0 : 1];
    }
    return slot;
}

// Down to where the new node's priority belongs, then the subtree there is
// split around it into its two children.
template <class NodeOf, class KeyOf>
void TreapInsert(uint32_t* slot, uint32_t item, NodeOf nodeOf, KeyOf keyOf, uint64_t& steps) {
    uint32_t key = keyOf(item);
    uint32_t priority = TreapPriority(key);
    while (*slot != 0 && TreapPriority(keyOf(*slot)) > priority) {
        ++steps;
        slot = &nodeOf(*slot)[key < keyOf(*slot) ? 0 : 1];
    }
    uint32_t* node = nodeOf(item);
    uint32_t* lower = &node[0];
    uint32_t* higher = &node[1];
    for (uint32_t at = *slot; at != 0;) {
        ++steps;
        uint32_t* links = nodeOf(at);
        if (keyOf(at) < key) {
            *lower = at;
            lower = &links[1];
            at = links[1];
        } else {
            *higher = at;
            higher = &links[0];
            at = links[0];
        }
    }
    *lower = 0;
    *higher = 0;
    *slot = item;
}

// The node in slot gives its place to the merge of its two subtrees.
template <class NodeOf, class KeyOf>
void TreapErase(uint32_t* slot, NodeOf nodeOf, KeyOf keyOf, uint64_t& steps) {
    const uint32_t* node = nodeOf(*slot);
    uint32_t lower = node[0];
    uint32_t higher = node[1];
    while (lower != 0 && higher != 0) {
        ++steps;
        if (TreapPriority(keyOf(lower)) > TreapPriority(keyOf(higher))) {
            *slot = lower;
            slot = &nodeOf(lower)[1];
            lower = *slot;
        } else {
            *slot = higher;
            slot = &nodeOf(higher)[0];
            higher = *slot;
        }
    }
    *slot = lower != 0 ? lower : higher;
}

// The subtree at item: keys strictly between low and high, priorities falling
// towards the leaves, every node accepted by valid; count adds its nodes.
template <class NodeOf, class KeyOf, class Valid>
bool TreapValid(uint32_t item, uint64_t low, uint64_t high, uint32_t depth, NodeOf nodeOf, KeyOf keyOf, Valid valid,
                uint32_t& count) {
    if (item == 0) {
        return true;
    }
    if (depth > 128 || !valid(item)) {
        return false;
    }
    uint32_t key = keyOf(item);
    if (key <= low || key >= high) {
        return false;
    }
    const uint32_t* links = nodeOf(item);
    for (uint32_t child : {links[0], links[1]}) {
        if (child != 0 && TreapPriority(keyOf(child)) > TreapPriority(key)) {
            return false;
        }
    }
    ++count;
    return TreapValid(links[0], low, key, depth + 1, nodeOf, keyOf, valid, count) &&
           TreapValid(links[1], key, high, depth + 1, nodeOf, keyOf, valid, count);
}

constexpr uint32_t FreeClassFormula(uint32_t b) {
    uint32_t k;
    if (b < 257) {
        k = b / 8 - 1;
    } else if (b <= 4352) {
        k = (b - 256) / 128 + 31;
    } else if (b <= 12544) {
        k = (b - 4352) / 512 + 63;
    } else if (b <= 45312) {
        k = (b - 12544) / 2048 + 79;
    } else {
        k = 95;
    }
    return std::min(k, 95u);
}

constexpr uint32_t RequestClassFormula(uint32_t n) {
    uint32_t k;
    if (n <= 257) {
        k = (n - 1) / 8;
    } else if (n <= 4353) {
        k = (n - 257) / 128 + 32;
    } else if (n <= 12545) {
        k = (n - 4353) / 512 + 64;
    } else if (n <= 45313) {
        k = (n - 12545) / 2048 + 80;
    } else {
        k = 95;
    }
    return std::min(k, 95u);
}

// The classes of the common sizes by table: the sizes of a workload are mixed,
// so the formulas' range tests would be mispredicted branches.
constexpr uint32_t kTabledBytes = 4352;
constexpr auto kFreeClasses = [] {
    std::array<uint8_t, kTabledBytes / 4 + 1> table{};
    for (uint32_t i = 0; i < table.size(); ++i) {
        table[i] = static_cast<uint8_t>(FreeClassFormula(i * 4));
    }
    return table;
}();
constexpr auto kRequestClasses = [] {
    std::array<uint8_t, kTabledBytes / 8 + 1> table{};
    for (uint32_t i = 0; i < table.size(); ++i) {
        table[i] = static_cast<uint8_t>(RequestClassFormula(i * 8));
    }
    return table;
}();

// b: a multiple of 4.
inline uint32_t FreeClassOf(uint32_t b) {
    return b <= kTabledBytes ? kFreeClasses[b / 4] : FreeClassFormula(b);
}

// n: a multiple of 8.
inline uint32_t RequestClassOf(uint32_t n) {
    return n <= kTabledBytes ? kRequestClasses[n / 8] : RequestClassFormula(n);
}

}  // namespace

cDynamicMemAllocator::cDynamicMemAllocator(const char* poolName, uint32_t requested, uint32_t flags, void* external,
                                           size_t externalBytes)
    : cMemAllocator(poolName, flags, 1.05f) {
    if (requested != 0) {
        Reserve(requested, external, externalBytes);
    }
}

cDynamicMemAllocator::~cDynamicMemAllocator() {
    Release();
}

uint32_t cDynamicMemAllocator::RequestClass(uint32_t n) {
    return RequestClassFormula(n);
}

uint32_t cDynamicMemAllocator::FreeClass(uint32_t b) {
    return FreeClassFormula(b);
}

void cDynamicMemAllocator::Reset() {
    Guard guard(*this);
    std::fill(std::begin(bins), std::end(bins), nullptr);
    std::fill(std::begin(binBitmap), std::end(binBitmap), 0u);
    usedBytes = 0;
    lastBlock = nullptr;
    currentScope = nullptr;
    scopeThread = platform::kNoThreadId;
    searchSteps = 0;
    keptRoot = 0;
    sizeRoot = 0;
    std::fill(&segmentHeads[0][0], &segmentHeads[0][0] + sizeof(segmentHeads) / sizeof(segmentHeads[0][0]), 0u);
    std::fill(std::begin(segmentMasks), std::end(segmentMasks), 0u);
    std::fill(std::begin(tails), std::end(tails), 0u);
    flags &= ~kAllocatorDiscarded;
    if (base == nullptr) {
        return;
    }
    auto* first = reinterpret_cast<uint32_t*>(base);
    auto* end = reinterpret_cast<uint32_t*>(base + capacity - 4);
    *first = (capacity - 8) / 4;
    *end = 0;
    Insert(first, capacity - 8, true);
}

uint32_t cDynamicMemAllocator::GetUsedBytes() {
    Guard guard(*this);
    return usedBytes;
}

// ---- bins

// The segment (0-31) of a free block of b bytes within its sorted class k
// (32-94); sizes grow with the segment. In classes 32-62 each segment is one
// size: the class spans 128 bytes from a multiple of 128, so the segment is
// bits 2-6. Classes 63-78 span 512 bytes (4 sizes a segment), 79-94 2048 (16).
static inline uint32_t SegmentOf(uint32_t k, uint32_t b) {
    if (k < 63) [[likely]] {
        return (b >> 2) & 31u;
    }
    if (k < 79) {
        return (b - 4352 - (k - 63) * 512) / 16;
    }
    return (b - 12544 - (k - 79) * 2048) / 64;
}

// The next-size link of the first block of its size in a segment.
static inline uint32_t& NextSize(uint32_t* payload) {
    return payload[2];
}

// Every bin is also linked backwards through the second payload word, so a
// neighbour being merged leaves its bin without a walk.
// markNext: the following block's previous-free bit is not set yet (it is when
// the block was cut from, or merged with, a free block before it).
[[gnu::always_inline]] inline void cDynamicMemAllocator::Insert(uint32_t* header, uint32_t bytes, bool markNext,
                                                                bool poison) {
    // A free block never follows a free block, so its previous-free bit is clear.
    *header = bytes / 4 | kFreeBit;
    uint32_t* payload = PayloadOf(header);
    uint32_t* next = payload + bytes / 4;
    next[-1] = bytes;
    if (markNext) {
        *next |= kPreviousFreeBit;
    }
    uint32_t k = FreeClassOf(bytes);
    // Free payload between the link words (four in the sorted classes) and the size word.
    // A block merged into a free small block before it has its links where
    // that block's payload was poisoned.
    uint32_t linkBytes = k < kFirstSortedClass ? 8 : 16;
    if (poison) {
        UnpoisonBytes(payload, linkBytes);
        if (bytes > linkBytes + 4) {
            PoisonBytes(reinterpret_cast<uint8_t*>(payload) + linkBytes, bytes - linkBytes - 4);
        }
    }
    binBitmap[k / 32] |= 1u << (k % 32);
    uint32_t link = ToLink(header);
    if (k < kFirstSortedClass) {
        // Pushed at the front.
        uint32_t* head = bins[k];
        payload[0] = ToLink(head);
        SetBackLink(payload, 0);
        if (head != nullptr) {
            SetBackLink(PayloadOf(head), link);
        }
        bins[k] = header;
        return;
    }
    InsertSorted(header, bytes, k, link);
}

// Sorted smallest first, before the first block at least as large: the first
// block that fits is also the smallest that fits. That block is found through
// the first blocks of each size, and the new block becomes the first of its size.
void cDynamicMemAllocator::InsertSorted(uint32_t* header, uint32_t bytes, uint32_t k, uint32_t link) {
    uint32_t sorted = k - kFirstSortedClass;
    uint32_t* payload = PayloadOf(header);
    uint32_t* at = nullptr;
    if (k == kLastClass) {
        uint32_t above = 0;
        uint32_t* slot = SizeSlot(bytes, above);
        if (*slot != 0) {
            // Takes the place of the first block of its size.
            at = FromLink(*slot);
            payload[2] = PayloadAt(*slot)[2];
            payload[3] = PayloadAt(*slot)[3];
            *slot = link;
        } else {
            at = FromLink(above);
            InsertSize(link);
        }
    } else {
        uint32_t segment = SegmentOf(k, bytes);
        uint32_t* slot = &segmentHeads[sorted][segment];
        while (*slot != 0 && PayloadBytes(FromLink(*slot)) < bytes) {
            ++searchSteps;
            slot = &NextSize(PayloadAt(*slot));
        }
        if (*slot != 0) {
            at = FromLink(*slot);
            NextSize(payload) = PayloadBytes(at) == bytes ? NextSize(PayloadAt(*slot)) : *slot;
        } else {
            NextSize(payload) = 0;
            // Before the head of the next non-empty segment, else last.
            uint32_t mask = segmentMasks[sorted];
            uint32_t above = segment + 1 < kSegments ? mask >> (segment + 1) : 0;
            if (above != 0) {
                at = FromLink(segmentHeads[sorted][segment + 1 + static_cast<uint32_t>(__builtin_ctz(above))]);
            }
        }
        *slot = link;
        segmentMasks[sorted] |= 1u << segment;
    }
    uint32_t previousLink = at != nullptr ? BackLink(PayloadOf(at)) : tails[sorted];
    payload[0] = ToLink(at);
    SetBackLink(payload, previousLink);
    if (at != nullptr) {
        SetBackLink(PayloadOf(at), link);
    } else {
        tails[sorted] = link;
    }
    if (previousLink != 0) {
        PayloadAt(previousLink)[0] = link;
    } else {
        bins[k] = header;
    }
}

// The slot of the segment chain that holds link, the first block of its size.
uint32_t* cDynamicMemAllocator::SegmentSlot(uint32_t k, uint32_t bytes, uint32_t link) {
    uint32_t* slot = &segmentHeads[k - kFirstSortedClass][SegmentOf(k, bytes)];
    while (*slot != link) {
        ++searchSteps;
        slot = &NextSize(PayloadAt(*slot));
    }
    return slot;
}

namespace {

// Class 95's treap: nodes in the third and fourth payload words, keyed by size.
struct SizeNodes {
    uint8_t* base;
    uint32_t* operator()(uint32_t link) const { return reinterpret_cast<uint32_t*>(base + link) + 2; }
};
struct SizeKeys {
    uint8_t* base;
    uint32_t operator()(uint32_t link) const { return PayloadBytes(reinterpret_cast<uint32_t*>(base + link) - 1); }
};

}  // namespace

uint32_t* cDynamicMemAllocator::SizeSlot(uint32_t bytes, uint32_t& above) {
    return TreapSlot(&sizeRoot, bytes, SizeNodes{base}, SizeKeys{base}, searchSteps, above);
}

void cDynamicMemAllocator::InsertSize(uint32_t link) {
    TreapInsert(&sizeRoot, link, SizeNodes{base}, SizeKeys{base}, searchSteps);
}

// The first block of the smallest size of at least bytes in class 95, or 0.
uint32_t cDynamicMemAllocator::LowestSizeFrom(uint32_t bytes) {
    uint32_t found = 0;
    for (uint32_t node = sizeRoot; node != 0;) {
        ++searchSteps;
        uint32_t* links = PayloadAt(node) + 2;
        if (PayloadBytes(FromLink(node)) >= bytes) {
            found = node;
            node = links[0];
        } else {
            node = links[1];
        }
    }
    return found;
}

[[gnu::always_inline]] inline void cDynamicMemAllocator::Unlink(uint32_t* header) {
    uint32_t bytes = PayloadBytes(header);
    uint32_t k = FreeClassOf(bytes);
    uint32_t* payload = PayloadOf(header);
    uint32_t nextLink = payload[0];
    // The head's back link is not kept up to date in bins 0-31 (see AllocBlock).
    bool isHead = bins[k] == header;
    uint32_t previousLink = isHead ? 0 : BackLink(payload);
    if (nextLink != 0) {
        SetBackLink(PayloadAt(nextLink), previousLink);
    } else if (k >= kFirstSortedClass) {
        tails[k - kFirstSortedClass] = previousLink;
    }
    if (!isHead) {
        PayloadAt(previousLink)[0] = nextLink;
    } else {
        bins[k] = FromLink(nextLink);
        if (nextLink == 0) {
            binBitmap[k / 32] &= ~(1u << (k % 32));
        }
    }
    if (k < kFirstSortedClass) {
        return;
    }
    // The first block of its size hands its place to the next block of that
    // size, or the size leaves the index. In classes 32-62 a segment is one
    // size, so its head is the first block of the size.
    uint32_t link = ToLink(header);
    bool first = k < 63 ? segmentHeads[k - kFirstSortedClass][SegmentOf(k, bytes)] == link
                        : previousLink == 0 || PayloadBytes(FromLink(previousLink)) != bytes;
    if (first) {
        bool sizeStays = nextLink != 0 && PayloadBytes(FromLink(nextLink)) == bytes;
        if (k == kLastClass) {
            uint32_t above = 0;
            uint32_t* slot = SizeSlot(bytes, above);
            if (sizeStays) {
                PayloadAt(nextLink)[2] = payload[2];
                PayloadAt(nextLink)[3] = payload[3];
                *slot = nextLink;
            } else {
                TreapErase(slot, SizeNodes{base}, SizeKeys{base}, searchSteps);
            }
        } else {
            uint32_t* slot = SegmentSlot(k, bytes, link);
            if (sizeStays) {
                NextSize(PayloadAt(nextLink)) = NextSize(payload);
                *slot = nextLink;
            } else {
                *slot = NextSize(payload);
            }
            uint32_t segment = SegmentOf(k, bytes);
            if (segmentHeads[k - kFirstSortedClass][segment] == 0) {
                segmentMasks[k - kFirstSortedClass] &= ~(1u << segment);
            }
        }
    }
}

// ---- allocation

bool cDynamicMemAllocator::OwnsScopes() const {
    return scopeThread == platform::kNoThreadId || scopeThread == platform::CurrentThreadId();
}

void* cDynamicMemAllocator::Alloc(size_t bytes, size_t alignment, const char*, int) {
    // Also refuses 0, which wraps.
    if (bytes - 1 >= kMaxRegionBytes) {
        return nullptr;
    }
    if (alignment <= 4) {
        alignment = 4;
    } else if (alignment > kMaxAllocAlignment || (alignment & (alignment - 1)) != 0) {
        return nullptr;
    }
    if ((flags & kAllocatorLocking) != 0 || currentScope != nullptr) [[unlikely]] {
        return AllocGuarded(bytes, alignment);
    }
    // Room for the padding as well; 64-bit so absurd sizes cannot wrap.
    uint64_t need = RoundUp(bytes, 4) + alignment - 4;
    if (base == nullptr || need > capacity) {
        return nullptr;
    }
    return AllocBlock(static_cast<uint32_t>(need), alignment);
}

// Alloc under the lock when locking is on, and with the current scope.
[[gnu::noinline]] void* cDynamicMemAllocator::AllocGuarded(size_t bytes, size_t alignment) {
    Guard guard(*this);
    uint64_t need = RoundUp(bytes, 4) + alignment - 4;
    if (base == nullptr || need > capacity) {
        return nullptr;
    }
    cBlockAllocation* scope = currentScope;
    if (scope != nullptr && scope->pauseCount == 0 && scope->gather != 0 && scope->releaseAtEnd == 0 &&
        scope->block != nullptr && OwnsScopes()) {
        auto* start = static_cast<uint8_t*>(scope->block) + scope->sizeUsed;
        if (static_cast<uint64_t>(KeptEnd(LinkOf(scope->block)) - start) >= need) {
            scope->sizeUsed += static_cast<uint32_t>(need);
            return reinterpret_cast<void*>(RoundUp(reinterpret_cast<uintptr_t>(start), alignment));
        }
        if (scope->sizeUsed == 0) {
            // The first allocation frees the block when it goes; one too large
            // for it (a load size from damaged data) would leave the block to
            // nothing: it goes back now and the scope gathers no more.
            EraseKept(LinkOf(scope->block));
            FreeBlock(scope->block);
            scope->block = nullptr;
        }
    }
    return AllocBlock(static_cast<uint32_t>(need), alignment);
}

[[gnu::always_inline]] inline void* cDynamicMemAllocator::AllocBlock(uint32_t need, size_t alignment) {
    uint32_t need8 = static_cast<uint32_t>(RoundUp(need, 8));
    uint32_t k = RequestClassOf(need8);
    uint32_t* block = bins[k];
    if (k < 32 && block != nullptr) {
        // The head of an unsorted bin: popped without its class being worked out
        // again, and without touching the new head, whose back link is left as
        // it was: a head is known by the bin pointing at it.
        uint32_t nextLink = PayloadOf(block)[0];
        bins[k] = FromLink(nextLink);
        if (nextLink == 0) {
            binBitmap[k / 32] &= ~(1u << (k % 32));
        }
    } else {
        block = nullptr;
        // Allocations made one after another stay next to each other.
        if (lastBlock != nullptr) {
            uint32_t* next = NextHeader(lastBlock);
            if ((*next & kFreeBit) != 0 && PayloadBytes(next) >= need8) {
                block = next;
            }
        }
        if (block == nullptr) {
            if (bins[k] == nullptr) {
                // Lowest non-empty class above the request's, through the bitmap.
                uint32_t from = k + 1;
                k = kNoClass;
                for (uint32_t word = from / 32; word < 3 && from < kClassCount; ++word) {
                    uint32_t bits = binBitmap[word];
                    if (word == from / 32) {
                        bits &= ~0u << (from % 32);
                    }
                    if (bits != 0) {
                        k = word * 32 + static_cast<uint32_t>(__builtin_ctz(bits));
                        break;
                    }
                }
                if (k == kNoClass) {
                    return nullptr;
                }
            }
            // Every block of the other classes fits their requests; class 95
            // holds smaller blocks too.
            block = k == kLastClass ? FromLink(LowestSizeFrom(need8)) : bins[k];
            if (block == nullptr) {
                return nullptr;
            }
        }
        Unlink(block);
    }

    uint32_t bytes = PayloadBytes(block);
    if (bytes >= need8 + 12) {
        // Only what is handed out and the rest's header and links become
        // addressable: the rest's payload is still poisoned from its freeing,
        // so a cut costs the same whatever the size of the free block.
        uint32_t restBytes = bytes - need8 - 4;
        UnpoisonBytes(PayloadOf(block), need8 + 4 + std::min(restBytes, 16u));
        auto* rest = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(PayloadOf(block)) + need8);
        *block = (*block & kPreviousFreeBit) | (need8 / 4);
        Insert(rest, restBytes, false, false);
        bytes = need8;
    } else {
        UnpoisonBytes(PayloadOf(block), bytes);
        *block &= kSizeMask | kPreviousFreeBit;
        *NextHeader(block) &= ~kPreviousFreeBit;
    }

    auto* payload = reinterpret_cast<uint8_t*>(PayloadOf(block));
    auto* result = reinterpret_cast<uint8_t*>(RoundUp(reinterpret_cast<uintptr_t>(payload), alignment));
    if (result != payload) {
        uint32_t mark = kPaddedBit | static_cast<uint32_t>(result - payload);
        PayloadOf(block)[0] = mark;
        reinterpret_cast<uint32_t*>(result)[-1] = mark;
        *block |= kPaddedBit;
    }
    usedBytes += bytes + 4;
    lastBlock = block;
    return result;
}

// ---- free

[[gnu::always_inline]] inline uint32_t* cDynamicMemAllocator::HeaderOf(void* address) const {
    auto* at = static_cast<uint8_t*>(address);
    // Below the base the offset wraps and fails the capacity test (base is 4-aligned).
    uintptr_t offset = reinterpret_cast<uintptr_t>(at) - reinterpret_cast<uintptr_t>(base);
    if (offset < 4 || offset >= capacity || offset % 4 != 0) {
        return nullptr;
    }
    uint32_t word = reinterpret_cast<uint32_t*>(at)[-1];
    if ((word & kPaddedBit) != 0) {
        uint32_t padding = word & ~kPaddedBit;
        if (padding >= kMaxAllocAlignment || padding % 4 != 0 || padding > static_cast<size_t>(at - base - 4)) {
            return nullptr;
        }
        at -= padding;
    }
    auto* header = reinterpret_cast<uint32_t*>(at) - 1;
    // A header of a used block that ends inside the region; anything else is not
    // an address this allocator handed out (or it was freed already).
    if ((*header & kFreeBit) != 0 || (*header & kSizeMask) == 0 ||
        PayloadBytes(header) > static_cast<size_t>(base + capacity - 4 - at)) {
        return nullptr;
    }
    return header;
}

// The end of the memory that belongs with address: the kept block holding it,
// else the block it starts.
uint8_t* cDynamicMemAllocator::ExtentEnd(void* address) {
    if (uint32_t kept = keptRoot != 0 ? FindKept(address) : 0) {
        return KeptEnd(kept) + kKeptNodeBytes;
    }
    uint32_t* header = HeaderOf(address);
    return header == nullptr ? static_cast<uint8_t*>(address)
                             : reinterpret_cast<uint8_t*>(PayloadOf(header)) + PayloadBytes(header);
}

void cDynamicMemAllocator::Free(void* address) {
    if (address == nullptr) {
        return;
    }
    if ((flags & kAllocatorLocking) != 0 || currentScope != nullptr || keptRoot != 0) [[unlikely]] {
        FreeGuarded(address);
        return;
    }
    FreeBlock(address);
}

// Free under the lock when locking is on, minding scopes and kept blocks.
[[gnu::noinline]] void cDynamicMemAllocator::FreeGuarded(void* address) {
    Guard guard(*this);
    cBlockAllocation* scope = currentScope;
    if (scope != nullptr && scope->gather != 0 && scope->block != nullptr && OwnsScopes()) {
        auto* at = static_cast<uint8_t*>(address);
        auto* start = static_cast<uint8_t*>(scope->block);
        if (at >= start && at < ExtentEnd(start)) {
            return;  // freed with the block as a whole
        }
    }
    if (uint32_t kept = keptRoot != 0 ? FindKept(address) : 0) {
        if (base + kept == address) {
            ReleaseInKept(kept, true);
        }
        return;  // carved memory returns with its block
    }
    FreeBlock(address);
}

[[gnu::always_inline]] inline void cDynamicMemAllocator::FreeBlock(void* address) {
    uint32_t* header = HeaderOf(address);
    if (header == nullptr) {
        return;
    }
    uint32_t words = *header & kSizeMask;
    usedBytes -= words * 4 + 4;
    lastBlock = nullptr;
    uint32_t* next = header + 1 + words;
    bool nextFree = (*next & kFreeBit) != 0;
    if (nextFree) {
        Unlink(next);
        words += (*next & kSizeMask) + 1;
    }
    if ((*header & kPreviousFreeBit) != 0) {
        // This header stays behind inside the merged block, sized and unmarked.
        *header = (*header & ~(kPaddedBit | kSizeMask)) | words;
        uint32_t* previous = header - 1 - PreviousBytes(header) / 4;
        Unlink(previous);
        words += (*previous & kSizeMask) + 1;
        header = previous;
    }
    Insert(header, words * 4, !nextFree);
}

// ---- scopes

cBlockAllocation* cDynamicMemAllocator::BeginBlock(cBlockAllocation* scope) {
    Guard guard(*this);
    if (!OwnsScopes()) {
        return nullptr;  // another thread's scopes: this one stays inactive
    }
    if (scope->gather != 0 && scope->releaseAtEnd == 0 && scope->sizeUsed > 0) {
        // Sizes come from data: 64-bit, scaled; too large leaves the scope without a block.
        uint64_t want = static_cast<uint64_t>(scope->sizeUsed) * kMemoryScale + 12;
        // The 12 bytes beyond the rounded size hold the kept block's links.
        scope->block = want <= capacity ? AllocBlock(static_cast<uint32_t>(RoundUp(want, 4) + 12), 16) : nullptr;
        if (scope->block != nullptr) {
            KeptNode(LinkOf(scope->block))[2] = 0;
            InsertKept(LinkOf(scope->block));
        }
    }
    scope->sizeUsed = 0;
    cBlockAllocation* previous = currentScope;
    currentScope = scope;
    scopeThread = platform::CurrentThreadId();
    return previous;
}

void cDynamicMemAllocator::EndBlock(cBlockAllocation* scope, cBlockAllocation* previous) {
    Guard guard(*this);
    if (scopeThread != platform::CurrentThreadId() || scope != currentScope) {
        return;
    }
    if (scope->gather != 0 && scope->block != nullptr) {
        uint32_t start = LinkOf(scope->block);
        if (scope->releaseAtEnd != 0) {
            // An object carved inside a kept block goes with that block.
            if (uint32_t kept = keptRoot != 0 ? FindKept(scope->block) : 0) {
                ReleaseInKept(kept, kept == start);
            } else {
                FreeBlock(scope->block);
            }
        } else if (scope->sizeUsed == 0) {
            EraseKept(start);  // nothing was built in it
            FreeBlock(scope->block);
        } else {
            GiveBackTail(scope->block, scope->sizeUsed);
        }
    }
    currentScope = previous;
    if (previous == nullptr) {
        scopeThread = platform::kNoThreadId;
    }
}

void cDynamicMemAllocator::PauseBlock(bool pause) {
    Guard guard(*this);
    if (currentScope == nullptr || scopeThread != platform::CurrentThreadId()) {
        return;
    }
    if (pause) {
        ++currentScope->pauseCount;
    } else if (currentScope->pauseCount > 0) {
        --currentScope->pauseCount;
    }
}

// The end of a keeping scope: the block keeps what was carved from it and its
// links; the rest, when it can hold a block, returns to the bins, merged with a
// free block that follows.
void cDynamicMemAllocator::GiveBackTail(void* start, uint32_t carved) {
    uint32_t link = LinkOf(start);
    uint32_t* header = KeptHeader(link);
    uint32_t bytes = PayloadBytes(header);
    auto* payload = reinterpret_cast<uint8_t*>(PayloadOf(header));
    auto keep = static_cast<uint32_t>(RoundUp(static_cast<uint64_t>(static_cast<uint8_t*>(start) - payload) + carved +
                                                  kKeptNodeBytes, 8));
    if (bytes < keep + 12) {
        return;
    }
    const uint32_t* node = KeptNode(link);
    uint32_t left = node[0];
    uint32_t right = node[1];
    uint32_t owners = node[2];
    uint32_t* next = NextHeader(header);
    bool nextFree = (*next & kFreeBit) != 0;
    uint32_t restBytes = bytes - keep - 4;
    if (nextFree) {
        Unlink(next);
        restBytes += PayloadBytes(next) + 4;
    }
    *header = (*header & ~kSizeMask) | keep / 4;
    uint32_t* moved = KeptNode(link);
    moved[0] = left;
    moved[1] = right;
    moved[2] = owners;
    usedBytes -= bytes - keep;
    lastBlock = nullptr;
    Insert(reinterpret_cast<uint32_t*>(payload + keep), restBytes, !nextFree);
}

// ---- kept blocks

uint32_t* cDynamicMemAllocator::KeptHeader(uint32_t start) const {
    uint8_t* at = base + start;
    uint32_t word = reinterpret_cast<uint32_t*>(at)[-1];
    if ((word & kPaddedBit) != 0) {
        at -= word & ~kPaddedBit;
    }
    return reinterpret_cast<uint32_t*>(at) - 1;
}

uint32_t* cDynamicMemAllocator::KeptNode(uint32_t start) const {
    return NextHeader(KeptHeader(start)) - kKeptNodeBytes / 4;
}

// Kept blocks never overlap: below a block's start go left, past its end right.
uint32_t cDynamicMemAllocator::FindKept(const void* address) {
    auto* at = static_cast<const uint8_t*>(address);
    if (at < base || at >= base + capacity) {
        return 0;
    }
    uint32_t offset = LinkOf(at);
    uint32_t node = keptRoot;
    while (node != 0) {
        ++searchSteps;
        const uint32_t* links = KeptNode(node);
        if (offset < node) {
            node = links[0];
        } else if (offset < LinkOf(links) + kKeptNodeBytes) {
            return node;
        } else {
            node = links[1];
        }
    }
    return 0;
}

void cDynamicMemAllocator::KeepBlockFor(void* object) {
    Guard guard(*this);
    uint32_t kept = keptRoot != 0 ? FindKept(object) : 0;
    if (kept != 0 && base + kept != object) {
        ++KeptNode(kept)[2];
    }
}

void cDynamicMemAllocator::ReleaseInKept(uint32_t kept, bool start) {
    uint32_t& owners = KeptNode(kept)[2];
    if (start) {
        owners |= kStartReleased;
    } else if ((owners & ~kStartReleased) != 0) {
        --owners;
    }
    if (owners == kStartReleased) {
        EraseKept(kept);
        FreeBlock(base + kept);
    }
}

namespace {

// The kept blocks' treap: keyed by the link of the start.
struct KeptKeys {
    uint32_t operator()(uint32_t link) const { return link; }
};

}  // namespace

void cDynamicMemAllocator::InsertKept(uint32_t start) {
    TreapInsert(&keptRoot, start, [this](uint32_t link) { return KeptNode(link); }, KeptKeys{}, searchSteps);
}

void cDynamicMemAllocator::EraseKept(uint32_t start) {
    auto nodeOf = [this](uint32_t link) { return KeptNode(link); };
    uint32_t above = 0;
    uint32_t* slot = TreapSlot(&keptRoot, start, nodeOf, KeptKeys{}, searchSteps, above);
    if (*slot != 0) {
        TreapErase(slot, nodeOf, KeptKeys{}, searchSteps);
    }
}

// ---- checks

// Each segment's head is its first block and the mask marks the non-empty
// segments; the next-size links run through the first block of each size.
bool cDynamicMemAllocator::CheckSegments(uint32_t k) const {
    uint32_t mask = 0;
    const uint32_t* heads = segmentHeads[k - kFirstSortedClass];
    uint32_t lastSegment = kSegments;
    uint32_t lastFirst = 0;  // first block of the size before
    const uint32_t* previous = nullptr;
    for (uint32_t* at = bins[k]; at != nullptr; previous = at, at = FromLink(PayloadOf(at)[0])) {
        uint32_t bytes = PayloadBytes(at);
        uint32_t segment = SegmentOf(k, bytes);
        if (segment != lastSegment) {
            if ((lastFirst != 0 && NextSize(PayloadAt(lastFirst)) != 0) || (mask >> segment & 1u) != 0 ||
                heads[segment] != ToLink(at)) {
                return false;
            }
            mask |= 1u << segment;
            lastSegment = segment;
            lastFirst = ToLink(at);
        } else if (PayloadBytes(previous) != bytes) {
            if (NextSize(PayloadAt(lastFirst)) != ToLink(at)) {
                return false;
            }
            lastFirst = ToLink(at);
        }
    }
    if ((lastFirst != 0 && NextSize(PayloadAt(lastFirst)) != 0) || mask != segmentMasks[k - kFirstSortedClass]) {
        return false;
    }
    for (uint32_t segment = 0; segment < kSegments; ++segment) {
        if ((mask >> segment & 1u) == 0 && heads[segment] != 0) {
            return false;
        }
    }
    return true;
}

// Class 95's treap holds exactly the first block of each size.
bool cDynamicMemAllocator::CheckSizes() const {
    uint32_t sizes = 0;
    const uint32_t* previous = nullptr;
    for (uint32_t* at = bins[kLastClass]; at != nullptr; previous = at, at = FromLink(PayloadOf(at)[0])) {
        sizes += previous == nullptr || PayloadBytes(previous) != PayloadBytes(at) ? 1 : 0;
    }
    auto valid = [this](uint32_t link) {
        if (link < 4 || link >= capacity || link % 4 != 0) {
            return false;
        }
        const uint32_t* header = FromLink(link);
        uint32_t backLink = BackLink(PayloadAt(link));
        return (*header & kFreeBit) != 0 && FreeClass(PayloadBytes(header)) == kLastClass &&
               (backLink == 0 || PayloadBytes(FromLink(backLink)) != PayloadBytes(header));
    };
    uint32_t nodes = 0;
    return TreapValid(sizeRoot, 0, uint64_t{1} << 32, 0, SizeNodes{base}, SizeKeys{base}, valid, nodes) &&
           nodes == sizes;
}

bool cDynamicMemAllocator::CheckHeap() {
    Guard guard(*this);
    if (base == nullptr) {
        return usedBytes == 0;
    }
    auto* header = reinterpret_cast<uint32_t*>(base);
    auto* end = reinterpret_cast<uint32_t*>(base + capacity - 4);
    uint64_t used = 0;
    uint32_t freeBlocks = 0;
    bool previousFree = false;
    while (header < end) {
        uint32_t words = *header & kSizeMask;
        bool isFree = (*header & kFreeBit) != 0;
        if (words == 0 || words > static_cast<uint32_t>(end - header - 1)) {
            return false;
        }
        if (((*header & kPreviousFreeBit) != 0) != previousFree || (isFree && previousFree)) {
            return false;  // wrong previous-free bit, or two free neighbours left unmerged
        }
        uint32_t* next = header + 1 + words;
        if (isFree) {
            if (PreviousBytes(next) != words * 4 || (*header & kPaddedBit) != 0) {
                return false;
            }
            ++freeBlocks;
        } else {
            used += words * 4 + 4;
        }
        previousFree = isFree;
        header = next;
    }
    if (header != end || (*end & ~kPreviousFreeBit) != 0 || ((*end & kPreviousFreeBit) != 0) != previousFree) {
        return false;
    }
    if (used != usedBytes) {
        return false;
    }
    uint32_t listed = 0;
    for (uint32_t k = 0; k < kClassCount; ++k) {
        bool bit = (binBitmap[k / 32] >> (k % 32) & 1u) != 0;
        if (bit != (bins[k] != nullptr)) {
            return false;
        }
        uint32_t previousBytes = 0;
        uint32_t* previous = nullptr;
        for (uint32_t* at = bins[k]; at != nullptr; previous = at, at = FromLink(PayloadOf(at)[0])) {
            if (at < reinterpret_cast<uint32_t*>(base) || at >= end || (*at & kFreeBit) == 0 ||
                FreeClass(PayloadBytes(at)) != k || ++listed > freeBlocks) {
                return false;
            }
            if ((PayloadOf(at)[1] & kBackLinkBit) == 0 ||
                ((previous != nullptr || k >= kFirstSortedClass) && FromLink(BackLink(PayloadOf(at))) != previous)) {
                return false;  // backward link (the head's counts only in sorted bins)
            }
            if (k >= 32 && PayloadBytes(at) < previousBytes) {
                return false;
            }
            previousBytes = PayloadBytes(at);
        }
        if (k >= kFirstSortedClass) {
            if (tails[k - kFirstSortedClass] != ToLink(previous)) {
                return false;
            }
            if (!(k == kLastClass ? CheckSizes() : CheckSegments(k))) {
                return false;
            }
        }
    }
    auto keptValid = [this](uint32_t start) {
        if (start >= capacity || start % 4 != 0) {
            return false;
        }
        const uint32_t* header = KeptHeader(start);
        return reinterpret_cast<const uint8_t*>(header) >= base && (*header & kFreeBit) == 0 &&
               PayloadBytes(header) >= kKeptNodeBytes;
    };
    uint32_t kept = 0;
    return listed == freeBlocks && TreapValid(keptRoot, 0, capacity, 0, [this](uint32_t link) { return KeptNode(link); },
                                              KeptKeys{}, keptValid, kept);
}
