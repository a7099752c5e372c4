#pragma once
// The filtering kernels of the sampler, built twice from SamplerKernel.inl:
// SSE2 (the baseline) and AVX2 (chosen at run time). Both give the same bits.
#include "platform/video/pipeline/Sampler.h"

#include <cstdint>

namespace platform::pipeline {

// What a quad's footprint decided, for the kernel to filter.
struct QuadFootprint {
    float u[4], v[4];      // safe coordinates per lane
    int32_t probes = 1;    // > 1: anisotropic probes along (axisU, axisV)
    float axisU = 0.0f, axisV = 0.0f;
    int32_t first = 0, second = 0;
    float blend = 0.0f;    // weight of level second; 0: first alone
    bool linear = false;   // bilinear within a level
};

void FilterQuadSse2(const TextureView& texture, const SamplerState& sampler, const QuadFootprint& footprint,
                    Float4 out[4], uint32_t laneMask);
void FilterQuadAvx2(const TextureView& texture, const SamplerState& sampler, const QuadFootprint& footprint,
                    Float4 out[4], uint32_t laneMask);

// The AVX2 kernel where the processor runs it and baselineOnly is false, else SSE2.
FilterQuadFn ChooseFilterQuad(bool baselineOnly);

}  // namespace platform::pipeline
