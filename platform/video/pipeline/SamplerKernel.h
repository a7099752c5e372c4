#pragma once
// The sampling kernels, built twice from SamplerKernel.inl: SSE2 (the baseline)
// and AVX2 (chosen at run time). Both give the same bits. They take a texture
// with at least one level; SampleQuad handles the unbound stage.
#include "platform/video/pipeline/Sampler.h"

#include <cstdint>

namespace platform::pipeline {

void SampleQuadSse2(const TextureView& texture, const SamplerState& sampler, const float u[4], const float v[4],
                    Float4 out[4], uint32_t laneMask);
void SampleQuadAvx2(const TextureView& texture, const SamplerState& sampler, const float u[4], const float v[4],
                    Float4 out[4], uint32_t laneMask);

// The kernels' log2 for the mip level, one per build, for tests: exact at powers
// of two and never decreasing; 0 gives -infinity, negative and NaN give NaN.
float MipLog2Sse2(float x);
float MipLog2Avx2(float x);

// The AVX2 kernel where the processor runs it and baselineOnly is false, else SSE2.
SampleQuadFn ChooseSampleQuad(bool baselineOnly);

}  // namespace platform::pipeline
