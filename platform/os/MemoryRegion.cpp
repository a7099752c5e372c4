/*
 * Takes private anonymous pages from mmap and returns them with munmap.
 */
#include "platform/os/MemoryRegion.h"

#include <sys/mman.h>

namespace platform {

void* CommitMemoryRegion(size_t bytes) {
    if (bytes == 0) {
        return nullptr;
    }
    // MAP_NORESERVE asks for no swap to be set aside for the region.
    void* base = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    // mmap reports failure as MAP_FAILED, not null, so it is translated for callers.
    return base == MAP_FAILED ? nullptr : base;
}

void ReleaseMemoryRegion(void* base, size_t bytes) {
    if (base != nullptr && bytes != 0) {
        munmap(base, bytes);
    }
}

}  // namespace platform
