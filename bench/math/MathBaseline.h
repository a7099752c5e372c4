#pragma once
// Plain scalar forms of the math hot paths, compiled without auto-vectorisation,
// against which the benchmark measures the engine's routines. They take raw
// floats (four per row) and keep the engine's summation order, so that their
// results can be compared with the engine's bit for bit.
#include <cstdint>

// out = v * R + T for four lanes; rows holds row0, row1, row2, T.
void BaselineTransformPoints(const float* in, float* out, int count, const float rows[4][4]);
// Frustum tests over all six planes, no mask skipping. The mask starts at seed.
uint32_t BaselineTestSphere(const float planes[6][4], const float sphere[4], uint32_t seed);
uint32_t BaselineTestBox(const float planes[6][4], const float boxMin[4], const float boxMax[4],
                         uint32_t seed);
// Nearest hit of one ray against an indexed triangle list (one-sided, limit as given).
bool BaselineIntersectTriangles(const float origin[4], const float direction[4], float limit,
                                const float (*vertices)[4], const uint16_t* indices, int triangleCount,
                                float& distance, int32_t& triangle);
