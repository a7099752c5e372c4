/*
 * Builds the SSE2 sampling kernel by defining its lane namespace and function names before
 * including the shared body, and picks a kernel at run time.
 */
#include "platform/video/pipeline/SamplerKernel.h"

#include "platform/video/simd/Cpu.h"
#include "platform/video/simd/Lanes.h"

#define BRZ_LANES platform::simd::sse2
#define BRZ_SAMPLE_QUAD SampleQuadSse2
#define BRZ_MIP_LOG2 MipLog2Sse2
#include "platform/video/pipeline/SamplerKernel.inl"

namespace platform::pipeline {

SampleQuadFn ChooseSampleQuad(bool baselineOnly) {
    return !baselineOnly && simd::CpuHasAvx2() ? SampleQuadAvx2 : SampleQuadSse2;
}

}  // namespace platform::pipeline
