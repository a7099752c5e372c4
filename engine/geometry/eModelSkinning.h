#pragma once
// CPU skinning of a skinned mesh part: morph targets applied to a copy of the
// part's source vertices, then every skinned piece transformed by its bones'
// skinning matrices into the program's vertex form (16-byte packed or 32-byte
// float). Plain SSE2; sums run in one fixed order.
#include "cCore/cMatrix4.h"
#include "engine/geometry/eDynamicMesh.h"

#include <cstdint>

// The source range a part's skinning covers: from its first skinned piece's
// first vertex to the furthest end of any of its pieces. False without
// skinned pieces.
bool SkinnedPartRange(const eSkinnedPart& part, uint32_t* outFirst, uint32_t* outCount);

// Copies count source vertices from first into work and moves the vertices of
// every morph target whose mask bit is set by value x factor x its deltas.
// Deltas outside the range are passed over.
void ApplyMorphTargets(const eSkinnedGeometry& geometry, const eSkinnedPart& part, uint32_t first, uint32_t count,
                       uint32_t mask, const float* values, uint32_t valueCount, float positionScale,
                       float inversePositionScale, uint8_t* work);

// Skins every piece of part. sources holds the vertices of the part's range
// starting at first (the geometry's own or a morphed copy); out receives the
// same range, stride bytes a vertex (16: packed with positionScale; 32: floats).
void SkinPartVertices(const eSkinnedGeometry& geometry, const eSkinnedPart& part, const uint8_t* sources,
                      uint32_t first, const cMatrix4* matrices, float positionScale, float inversePositionScale,
                      uint32_t stride, uint8_t* out);
