// The AVX2 build of the sampling kernel; this source alone is compiled with -mavx2.
#include "platform/video/pipeline/SamplerKernel.h"

#include "platform/video/simd/Lanes.h"

#define BRZ_LANES platform::simd::avx2
#define BRZ_SAMPLE_QUAD SampleQuadAvx2
#define BRZ_MIP_LOG2 MipLog2Avx2
#include "platform/video/pipeline/SamplerKernel.inl"
