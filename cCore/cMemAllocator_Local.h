#pragma once
// Under AddressSanitizer the allocators poison memory nobody owns (free
// payloads, the unused rest of a bump region), so stray reads and writes into
// it are reported; elsewhere these do nothing.
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
inline void PoisonBytes(const void* start, size_t bytes) {
    ASAN_POISON_MEMORY_REGION(start, bytes);
}
inline void UnpoisonBytes(const void* start, size_t bytes) {
    ASAN_UNPOISON_MEMORY_REGION(start, bytes);
}
#else
inline void PoisonBytes(const void*, size_t) {}
inline void UnpoisonBytes(const void*, size_t) {}
#endif
