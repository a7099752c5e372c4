#include "engine/geometry/eModelSkinning.h"

#include "cCore/cFloatConvert.h"
#include "engine/geometry/eMesh.h"

#include <emmintrin.h>

#include <cstring>

namespace {

constexpr uint32_t kSourceSize = 16;

int16_t GetInt16(const uint8_t* p) { return int16_t(uint16_t(p[0] | (p[1] << 8))); }

void PutInt16(uint8_t* p, int32_t value) {
    p[0] = uint8_t(value);
    p[1] = uint8_t(uint32_t(value) >> 8);
}

// p x M (w = 1) and n x M (rotation rows), scaled by weight and added to the sums.
inline void Accumulate(const cMatrix4& m, __m128 px, __m128 py, __m128 pz, __m128 nx, __m128 ny, __m128 nz,
                       float weight, __m128& position, __m128& normal) {
    const __m128 r0 = m.LoadRow(0), r1 = m.LoadRow(1), r2 = m.LoadRow(2), r3 = m.LoadRow(3);
    const __m128 p = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(px, r0), _mm_mul_ps(py, r1)), _mm_mul_ps(pz, r2)), r3);
    const __m128 n = _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, r0), _mm_mul_ps(ny, r1)), _mm_mul_ps(nz, r2));
    const __m128 w = _mm_set1_ps(weight);
    position = _mm_add_ps(position, _mm_mul_ps(p, w));
    normal = _mm_add_ps(normal, _mm_mul_ps(n, w));
}

struct SkinContext {
    const eSkinnedGeometry& geometry;
    const uint8_t* sources;
    uint32_t first;
    const cMatrix4* matrices;
    float positionScale;
    float inversePositionScale;
    uint32_t stride;
    uint8_t* out;
};

// Skins vertex index (absolute) with its stored bones and weights; a one-bone
// vertex takes runBone, the bone of its run's first vertex.
inline void SkinVertex(const SkinContext& c, uint32_t index, uint32_t boneCount, uint8_t runBone) {
    const uint8_t* s = c.sources + size_t(index - c.first) * kSourceSize;
    const __m128 px = _mm_set1_ps(float(GetInt16(s + 0)) * c.inversePositionScale);
    const __m128 py = _mm_set1_ps(float(GetInt16(s + 2)) * c.inversePositionScale);
    const __m128 pz = _mm_set1_ps(float(GetInt16(s + 4)) * c.inversePositionScale);
    const __m128 nx = _mm_set1_ps(float(int8_t(s[8])) * (1.0f / 64.0f));
    const __m128 ny = _mm_set1_ps(float(int8_t(s[9])) * (1.0f / 64.0f));
    const __m128 nz = _mm_set1_ps(float(int8_t(s[10])) * (1.0f / 64.0f));
    __m128 position = _mm_setzero_ps(), normal = _mm_setzero_ps();
    if (boneCount == 1) {
        Accumulate(c.matrices[runBone], px, py, pz, nx, ny, nz, 1.0f, position, normal);
    } else {
        const uint8_t bones[4] = {s[6], s[7], s[11], s[15]};
        float weights[4] = {float(s[12]) / 255.0f, float(s[13]) / 255.0f, float(s[14]) / 255.0f, 0.0f};
        if (boneCount == 4) weights[3] = 1.0f - ((weights[0] + weights[1]) + weights[2]);
        for (uint32_t k = 0; k < boneCount; ++k) {
            Accumulate(c.matrices[bones[k]], px, py, pz, nx, ny, nz, weights[k], position, normal);
        }
    }
    alignas(16) float p[4], n[4];
    _mm_store_ps(p, position);
    _mm_store_ps(n, normal);
    const int16_t* uvSource = c.geometry.texCoords + size_t(index) * 2;
    const float uv[2] = {float(uvSource[0]) / 1024.0f, float(uvSource[1]) / 1024.0f};
    uint8_t* target = c.out + size_t(index - c.first) * c.stride;
    if (c.stride == kShaderVertexSize) {
        PackShaderVertex(p, n, uv, c.positionScale, target);
    } else {
        PackFixedVertex(p, n, uv, target);
    }
}

}  // namespace

bool SkinnedPartRange(const eSkinnedPart& part, uint32_t* outFirst, uint32_t* outCount) {
    if (part.skinnedCount == 0 || part.skinned == nullptr) {
        return false;
    }
    const uint32_t first = part.skinned[0].firstSourceVertex;
    uint32_t end = first + part.skinned[0].vertexCount;
    for (uint32_t i = 1; i < part.skinnedCount; ++i) {
        const uint32_t pieceEnd = uint32_t(part.skinned[i].firstSourceVertex) + part.skinned[i].vertexCount;
        if (pieceEnd > end) end = pieceEnd;
    }
    *outFirst = first;
    *outCount = end - first;
    return true;
}

void ApplyMorphTargets(const eSkinnedGeometry& geometry, const eSkinnedPart& part, uint32_t first, uint32_t count,
                       uint32_t mask, const float* values, uint32_t valueCount, float positionScale,
                       float inversePositionScale, uint8_t* work) {
    std::memcpy(work, geometry.sourceVertices + size_t(first) * kSourceSize, size_t(count) * kSourceSize);
    for (uint32_t k = 0; k < part.morphCount && k < 32 && k < valueCount; ++k) {
        if ((mask & (1u << k)) == 0) continue;
        const eMorphTarget& target = part.morphs[k];
        const float w = values[k] * target.factor;
        for (uint32_t d = 0; d < target.deltaCount; ++d) {
            const eMorphDelta& delta = target.deltas[d];
            if (delta.vertex >= count) continue;
            uint8_t* v = work + size_t(delta.vertex) * kSourceSize;
            for (int axis = 0; axis < 3; ++axis) {
                const float moved = float(GetInt16(v + axis * 2)) * inversePositionScale + float(delta.delta[axis]) * w;
                PutInt16(v + axis * 2, FloatToInt32(moved * positionScale));
            }
        }
    }
}

void SkinPartVertices(const eSkinnedGeometry& geometry, const eSkinnedPart& part, const uint8_t* sources,
                      uint32_t first, const cMatrix4* matrices, float positionScale, float inversePositionScale,
                      uint32_t stride, uint8_t* out) {
    const SkinContext c{geometry, sources, first, matrices, positionScale, inversePositionScale, stride, out};
    for (uint32_t p = 0; p < part.skinnedCount; ++p) {
        const eSkinnedPiece& piece = part.skinned[p];
        uint32_t index = piece.firstSourceVertex;
        const uint32_t oneBoneEnd = index + piece.boneCounts[0];
        while (index < oneBoneEnd) {
            const uint8_t* s = sources + size_t(index - first) * kSourceSize;
            const uint32_t run = uint32_t(s[12]) | (uint32_t(s[13]) << 8) | (uint32_t(s[14]) << 16) |
                                 (uint32_t(s[15]) << 24);
            const uint32_t runEnd = (run == 0 || index + run > oneBoneEnd) ? oneBoneEnd : index + run;
            const uint8_t bone = s[6];
            for (; index < runEnd; ++index) SkinVertex(c, index, 1, bone);
        }
        for (uint32_t bones = 2; bones <= 4; ++bones) {
            const uint32_t end = index + piece.boneCounts[bones - 1];
            for (; index < end; ++index) SkinVertex(c, index, bones, 0);
        }
    }
}
