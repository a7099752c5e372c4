#pragma once
// Thread identities: a small number per thread, stable for the thread's life.
#include <cstdint>

namespace platform {

using ThreadId = uint64_t;

// Never the id of a live thread.
inline constexpr ThreadId kNoThreadId = 0;

// The calling thread's id (the kernel's thread id), never kNoThreadId.
ThreadId CurrentThreadId();

}  // namespace platform
