#pragma once
// The calling thread's floating-point control: SSE flush-to-zero and the
// exception masks of SSE and x87. Each call changes only the thread it runs on.
#include <cstdint>

namespace platform {

void SetFlushToZero(bool on);
bool IsFlushToZeroOn();
// Clears pending exceptions; x87 traps overflow, zero-divide, invalid and
// denormal (inexact and underflow stay masked); SSE traps divide-by-zero only.
void UnmaskFloatExceptions();
// The SSE control and status word, for tests.
uint32_t ReadSseControl();
void WriteSseControl(uint32_t value);

}  // namespace platform
