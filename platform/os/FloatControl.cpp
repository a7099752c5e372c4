/*
 * Reads and changes the SSE control word and the x87 control word of the running thread. Setting a
 * mask bit silences an exception, clearing it lets the exception trap.
 */
#include "platform/os/FloatControl.h"

#include <xmmintrin.h>

namespace platform {

namespace {

constexpr uint32_t kSseFlushToZero = 0x8000;
constexpr uint32_t kSseExceptionFlags = 0x3F;
constexpr uint32_t kSseAllMasks = 0x1F80;
constexpr uint32_t kSseZeroDivideMask = 0x200;
// x87 control word masks: invalid 0x1, denormal 0x2, zero-divide 0x4, overflow 0x8.
constexpr uint16_t kX87Trapped = 0x1 | 0x2 | 0x4 | 0x8;

}  // namespace

void SetFlushToZero(bool on) {
    const uint32_t csr = _mm_getcsr();
    // Changes only this bit, so rounding mode and exception masks survive.
    _mm_setcsr(on ? (csr | kSseFlushToZero) : (csr & ~kSseFlushToZero));
}

bool IsFlushToZeroOn() {
    return (_mm_getcsr() & kSseFlushToZero) != 0;
}

void UnmaskFloatExceptions() {
    // Must come before fldcw: an exception still pending from earlier code would trap once its
    // mask is cleared.
    __asm__ volatile("fnclex");
    uint16_t control = 0;
    __asm__ volatile("fnstcw %0" : "=m"(control));
    // For example 0x37F becomes 0x370: precision and rounding stay as they were.
    control = uint16_t(control & ~kX87Trapped);
    __asm__ volatile("fldcw %0" : : "m"(control));
    // Drops the sticky flags and masks everything, then the next line opens zero-divide alone:
    // 0x1F80 ends as 0x1D80.
    const uint32_t csr = (_mm_getcsr() & ~kSseExceptionFlags) | kSseAllMasks;
    _mm_setcsr(csr & ~kSseZeroDivideMask);
}

uint32_t ReadSseControl() {
    return _mm_getcsr();
}

void WriteSseControl(uint32_t value) {
    _mm_setcsr(value);
}

}  // namespace platform
