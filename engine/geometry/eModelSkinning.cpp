#include "engine/geometry/eModelSkinning.h"

#include "cCore/cFloatConvert.h"
#include "engine/geometry/eMesh.h"

#include <emmintrin.h>

#include <cstring>

namespace {

constexpr uint32_t kSourceSize = 16;

// A stored weight byte as a float, w / 255, looked up instead of divided.
struct WeightTable {
    float values[256];
    constexpr WeightTable() : values{} {
        for (int i = 0; i < 256; ++i) values[i] = float(i) / 255.0f;
    }
};
constexpr WeightTable kWeights;

struct SkinContext {
    const eSkinnedGeometry& geometry;
    const uint8_t* sources;
    uint32_t first;
    const cMatrix4* matrices;
    float positionScale;
    float inversePositionScale;
    uint8_t* out;
};

// A source vertex's position (times the inverse scale) and normal (times 1/64),
// each coordinate spread over the four lanes.
struct SourceVertex {
    __m128 px, py, pz, nx, ny, nz;
};

inline SourceVertex Unpack(const uint8_t* s, __m128 inverseScale) {
    const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    // i16 x, y, z in bytes 0-5 and i8 nx, ny, nz in bytes 8-10, each sign-extended to 32 bits.
    const __m128i words = _mm_srai_epi32(_mm_unpacklo_epi16(raw, raw), 16);
    const __m128i high = _mm_srli_si128(raw, 8);
    const __m128i byteWords = _mm_unpacklo_epi8(high, high);
    const __m128i bytes = _mm_srai_epi32(_mm_unpacklo_epi16(byteWords, byteWords), 24);
    const __m128 p = _mm_mul_ps(_mm_cvtepi32_ps(words), inverseScale);
    const __m128 n = _mm_mul_ps(_mm_cvtepi32_ps(bytes), _mm_set1_ps(1.0f / 64.0f));
    return {_mm_shuffle_ps(p, p, 0x00), _mm_shuffle_ps(p, p, 0x55), _mm_shuffle_ps(p, p, 0xAA),
            _mm_shuffle_ps(n, n, 0x00), _mm_shuffle_ps(n, n, 0x55), _mm_shuffle_ps(n, n, 0xAA)};
}

// p x M (w = 1) and n x M (rotation rows), scaled by weight and added to the sums.
inline void Accumulate(const cMatrix4& m, const SourceVertex& v, __m128 weight, __m128& position, __m128& normal) {
    const __m128 r0 = m.LoadRow(0), r1 = m.LoadRow(1), r2 = m.LoadRow(2), r3 = m.LoadRow(3);
    const __m128 p =
        _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(v.px, r0), _mm_mul_ps(v.py, r1)), _mm_mul_ps(v.pz, r2)), r3);
    const __m128 n = _mm_add_ps(_mm_add_ps(_mm_mul_ps(v.nx, r0), _mm_mul_ps(v.ny, r1)), _mm_mul_ps(v.nz, r2));
    position = _mm_add_ps(position, _mm_mul_ps(p, weight));
    normal = _mm_add_ps(normal, _mm_mul_ps(n, weight));
}

// The low 16 bits of each lane, sign-extended: the wrap of a 32-to-16-bit cast.
inline __m128i Wrap16(__m128i v) { return _mm_srai_epi32(_mm_slli_epi32(v, 16), 16); }

// Writes the skinned vertex in the program's form. The conversions truncate
// and give 0x80000000 for NaN and values beyond 32 bits, as FloatToInt32
// does, so the result equals PackShaderVertex and PackFixedVertex bit for bit.
template <uint32_t kStride>
inline void Store(const SkinContext& c, uint32_t index, __m128 position, __m128 normal) {
    const int16_t* uv = c.geometry.texCoords + size_t(index) * 2;
    uint8_t* target = c.out + size_t(index - c.first) * kStride;
    if constexpr (kStride == kShaderVertexSize) {
        // u x 1024 and v x 1024 give the stored coordinates back exactly.
        const __m128i p = Wrap16(_mm_cvttps_epi32(_mm_mul_ps(position, _mm_set1_ps(c.positionScale))));
        const __m128i n = Wrap16(_mm_cvttps_epi32(_mm_mul_ps(normal, _mm_set1_ps(16384.0f))));
        __m128i packed = _mm_packs_epi32(p, n);
        packed = _mm_insert_epi16(packed, uv[0], 3);
        packed = _mm_insert_epi16(packed, uv[1], 7);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target), packed);
    } else {
        const float coordinates[2] = {float(uv[0]) / 1024.0f, float(uv[1]) / 1024.0f};
        // Each store runs into the next field, which the following store writes.
        _mm_storeu_ps(reinterpret_cast<float*>(target), position);
        _mm_storeu_ps(reinterpret_cast<float*>(target + 12), normal);
        std::memcpy(target + 24, coordinates, 8);
    }
}

// A run of one-bone vertices [index, end) moved by one matrix.
template <uint32_t kStride>
void SkinRun(const SkinContext& c, uint32_t index, uint32_t end, const cMatrix4& m) {
    const __m128 inverseScale = _mm_set1_ps(c.inversePositionScale);
    const __m128 one = _mm_set1_ps(1.0f);
    for (; index < end; ++index) {
        const SourceVertex v = Unpack(c.sources + size_t(index - c.first) * kSourceSize, inverseScale);
        __m128 position = _mm_setzero_ps(), normal = _mm_setzero_ps();
        Accumulate(m, v, one, position, normal);
        Store<kStride>(c, index, position, normal);
    }
}

// Vertices [index, end) with kBones stored bones and weights each; the fourth
// weight of a four-bone vertex is what the other three leave, never below 0.
template <uint32_t kStride, uint32_t kBones>
void SkinWeighted(const SkinContext& c, uint32_t index, uint32_t end) {
    const __m128 inverseScale = _mm_set1_ps(c.inversePositionScale);
    for (; index < end; ++index) {
        const uint8_t* s = c.sources + size_t(index - c.first) * kSourceSize;
        const SourceVertex v = Unpack(s, inverseScale);
        const uint8_t bones[4] = {s[6], s[7], s[11], s[15]};
        float weights[4] = {kWeights.values[s[12]], kWeights.values[s[13]], kWeights.values[s[14]], 0.0f};
        if constexpr (kBones == 4) {
            const float rest = 1.0f - ((weights[0] + weights[1]) + weights[2]);
            weights[3] = rest > 0.0f ? rest : 0.0f;
        }
        __m128 position = _mm_setzero_ps(), normal = _mm_setzero_ps();
        for (uint32_t k = 0; k < kBones; ++k) {
            Accumulate(c.matrices[bones[k]], v, _mm_set1_ps(weights[k]), position, normal);
        }
        Store<kStride>(c, index, position, normal);
    }
}

template <uint32_t kStride>
void SkinPart(const SkinContext& c, const eSkinnedPart& part) {
    for (uint32_t p = 0; p < part.skinnedCount; ++p) {
        const eSkinnedPiece& piece = part.skinned[p];
        uint32_t index = piece.firstSourceVertex;
        const uint32_t oneBoneEnd = index + piece.boneCounts[0];
        while (index < oneBoneEnd) {
            // A run takes its first vertex's bone; that vertex's last four bytes hold the run length.
            const uint8_t* s = c.sources + size_t(index - c.first) * kSourceSize;
            const uint32_t run = uint32_t(s[12]) | (uint32_t(s[13]) << 8) | (uint32_t(s[14]) << 16) |
                                 (uint32_t(s[15]) << 24);
            const uint32_t runEnd = (run == 0 || index + run > oneBoneEnd) ? oneBoneEnd : index + run;
            SkinRun<kStride>(c, index, runEnd, c.matrices[s[6]]);
            index = runEnd;
        }
        uint32_t end = index + piece.boneCounts[1];
        SkinWeighted<kStride, 2>(c, index, end);
        index = end;
        end = index + piece.boneCounts[2];
        SkinWeighted<kStride, 3>(c, index, end);
        index = end;
        end = index + piece.boneCounts[3];
        SkinWeighted<kStride, 4>(c, index, end);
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
                const float moved =
                    float(LoadInt16(v + axis * 2)) * inversePositionScale + float(delta.delta[axis]) * w;
                StoreInt16(v + axis * 2, int16_t(FloatToInt32(moved * positionScale)));
            }
        }
    }
}

void SkinPartVertices(const eSkinnedGeometry& geometry, const eSkinnedPart& part, const uint8_t* sources,
                      uint32_t first, const cMatrix4* matrices, float positionScale, float inversePositionScale,
                      uint32_t stride, uint8_t* out) {
    const SkinContext c{geometry, sources, first, matrices, positionScale, inversePositionScale, out};
    if (stride == kShaderVertexSize) {
        SkinPart<kShaderVertexSize>(c, part);
    } else {
        SkinPart<kFixedVertexSize>(c, part);
    }
}
