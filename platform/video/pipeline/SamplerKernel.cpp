#include "platform/video/pipeline/SamplerKernel.h"

#include "platform/video/simd/Cpu.h"
#include "platform/video/simd/Lanes.h"

#define BRZ_LANES platform::simd::sse2
#define BRZ_FILTER_QUAD FilterQuadSse2
#include "platform/video/pipeline/SamplerKernel.inl"

namespace platform::pipeline {

FilterQuadFn ChooseFilterQuad(bool baselineOnly) {
    return !baselineOnly && simd::CpuHasAvx2() ? FilterQuadAvx2 : FilterQuadSse2;
}

}  // namespace platform::pipeline
