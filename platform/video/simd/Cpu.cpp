/*
 * Reports whether AVX2 can run here and whether an environment variable asks for the baseline
 * kernels instead.
 */
#include "platform/video/simd/Cpu.h"

#include <cstdlib>
#include <cstring>

namespace platform::simd {

bool CpuHasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

bool BaselineForced() {
    const char* text = std::getenv("BRAZENFALL_VIDEO_BASELINE");
    return text != nullptr && std::strcmp(text, "1") == 0;
}

}  // namespace platform::simd
