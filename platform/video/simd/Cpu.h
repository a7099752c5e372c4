#pragma once
// Which instruction path the software device's kernels take.

namespace platform::simd {

// True when the processor and the operating system run AVX2.
bool CpuHasAvx2();

// True when BRAZENFALL_VIDEO_BASELINE is "1": the SSE2 kernels are used even
// where AVX2 runs (the results are the same; this checks it).
bool BaselineForced();

}  // namespace platform::simd
