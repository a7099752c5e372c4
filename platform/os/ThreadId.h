#pragma once
// Thread identities: a small number per thread, stable for the thread's life;
// the one record of which thread is the main thread; the process's id.
#include <cstdint>

namespace platform {

using ThreadId = uint64_t;

// Never the id of a live thread.
inline constexpr ThreadId kNoThreadId = 0;

// The calling thread's id (the kernel's thread id), never kNoThreadId.
ThreadId CurrentThreadId();

// The main thread is the thread that ran the static initialisers until
// start-up records the thread that runs it. Every rule that depends on the
// main thread (message boxes of fatal errors, disk errors of failed opens)
// asks IsMainThread.
void RecordMainThread();
bool IsMainThread();

// The process's id: no other running program has it (names of temporary files).
uint32_t CurrentProcessId();

}  // namespace platform
