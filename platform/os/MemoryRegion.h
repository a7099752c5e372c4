#pragma once
// Committed memory regions: read-write address ranges taken whole from the
// system and given back whole. The allocators of the core carve them up.
#include <cstddef>

namespace platform {

// A zero-filled read-write region of at least bytes bytes (rounded up to whole
// pages), or null when bytes is 0 or the system refuses.
void* CommitMemoryRegion(size_t bytes);

// Gives back a region from CommitMemoryRegion; bytes is the size asked for.
void ReleaseMemoryRegion(void* base, size_t bytes);

}  // namespace platform
